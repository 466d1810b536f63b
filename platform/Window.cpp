/*
 * Opens an SDL window with an OpenGL 4.5 core context, or an EGL context without a window, and
 * turns SDL events into Windows-style messages for a handler. Both kinds share NativeWindow, and
 * hasWindow tells them apart so that window operations can return early on a headless one.
 * Creation runs the shader cache guard before the driver loads and leaves the new context current.
 * dispatchMessages first delivers a close asked for through postClose, then empties the SDL queue.
 * The message boxes fall back to stderr when no dialog can be shown.
 */
#include "platform/Window.h"

#include "platform/Dialogs.h"
#include "platform/ShaderCache.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace talq {

// Either the SDL pair or the EGL pair is filled, not both. The others keep their null values,
// which lets destroyWindow clean up an object whose creation failed half-way.
struct NativeWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
    // Set by the first showWindow and not cleared when the window is minimised; isMinimised asks
    // SDL for that.
    bool shown = false;
    bool closeRequested = false;
    // Storage for the packet whose address WM_INPUT carries. The next relative motion overwrites
    // it, so a handler must copy what it wants to keep.
    RawMousePacket motion;
};

namespace {

[[noreturn]] void cannotOpen() { throw std::runtime_error("Could not open TALQ"); }

// Starts SDL video on first need. A failed attempt leaves it shut down, so a later call tries
// again.
bool videoReady()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    // SDL asks X11 window managers to bypass the compositor by default; "0" stops that and has to
    // be set before a window is made.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // Only a real desktop counts; the offscreen and dummy drivers have no screen to show on.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        // Without this, SDL_WasInit above would report success on the next call.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// Reversed depth in 0..1 and row 0 at the top, for every context we make.
void configureContext() { glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE); }

// SDL scancode-independent key to Windows virtual-key code; 0 when it has none.
std::uint32_t virtualKey(SDL_Keycode key)
{
    // SDL letters are lower case and virtual keys upper case: SDLK_c gives 'A' + 2, which is 'C'.
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + static_cast<std::uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + static_cast<std::uint32_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + static_cast<std::uint32_t>(key - SDLK_F1);
    // SDL places keypad 0 after 9, so it is handled in the switch. Keypad 3 gives 0x60 + 1 + 2 =
    // 0x63.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<std::uint32_t>(key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    // Left and right modifiers fold into the common code, so the handler cannot tell the sides
    // apart.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    // Punctuation goes by the keycode of the user's layout and takes the code that character's key
    // has on a US keyboard.
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    // dispatchMessages sends no key message for 0.
    default: return 0;
    }
}

// Takes an SDL button mask and adds the modifiers held at the time of the call: the left button
// with Shift gives 0x0001 | 0x0004 = 0x0005.
WPARAM mouseKeys(std::uint32_t buttons)
{
    WPARAM keys = 0;
    if (buttons & SDL_BUTTON_LMASK)
        keys |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        keys |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        keys |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        keys |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        keys |= MK_CONTROL;
    return keys;
}

} // namespace

WorkArea displayWorkArea()
{
    if (!videoReady())
        cannotOpen();
    SDL_Rect bounds{};
    // Usable bounds leave out space reserved by desktop panels; only the first display is asked.
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0)
        cannotOpen();
    return {bounds.x, bounds.y, bounds.w, bounds.h};
}

NativeWindow* createWindow(const char* title, int x, int y, int clientWidth, int clientHeight)
{
    // Has to precede videoReady and context creation, as the variable it may set is of no use once
    // the driver has read its settings.
    guardShaderCacheOnce();
    if (!videoReady())
        cannotOpen();
    // SDL applies these attributes when it creates the window and context, so they come first.
    // Version 4.5 is the one that brought glClipControl into core OpenGL.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // No depth buffer is requested for the window itself; depth testing needs a framebuffer with
    // its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    auto* native = new NativeWindow;
    native->window = SDL_CreateWindow(title, x, y, clientWidth, clientHeight,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (native->window)
        native->context = SDL_GL_CreateContext(native->window);
    // Covers both failures, since without a window the context stays null too. The object is freed
    // first because cannotOpen throws.
    if (!native->context) {
        destroyWindow(native);
        cannotOpen();
    }
    // glClipControl acts on the current context, so configureContext must follow this.
    SDL_GL_MakeCurrent(native->window, native->context);
    configureContext();
    return native;
}

NativeWindow* createHeadlessContext()
{
    guardShaderCacheOnce();
    auto* native = new NativeWindow;
    // The surfaceless platform needs no display server.
    native->eglDisplay = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (native->eglDisplay == EGL_NO_DISPLAY || !eglInitialize(native->eglDisplay, &major, &minor) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        destroyWindow(native);
        cannotOpen();
    }
    // Name and value pairs run on across the line break: the core profile bit is the value of the
    // profile mask, and EGL_NONE ends the list.
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,        EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE,
    };
    // With no surface there is no config to match, and drawing has to go to framebuffer objects.
    native->eglContext = eglCreateContext(native->eglDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (native->eglContext == EGL_NO_CONTEXT ||
        !eglMakeCurrent(native->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, native->eglContext)) {
        destroyWindow(native);
        cannotOpen();
    }
    configureContext();
    return native;
}

void destroyWindow(NativeWindow* native)
{
    if (!native)
        return;
    // The context goes before the window it was created for.
    if (native->context)
        SDL_GL_DeleteContext(native->context);
    if (native->window)
        SDL_DestroyWindow(native->window);
    if (native->eglContext != EGL_NO_CONTEXT) {
        // EGL puts off destroying a context that is still current, so it is released first. The
        // calling thread is left with no current EGL context.
        eglMakeCurrent(native->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(native->eglDisplay, native->eglContext);
    }
    // The EGL display stays initialised: other contexts of this process may share it.
    delete native;
}

bool hasWindow(const NativeWindow* native) { return native && native->window; }

void setWindowIcon(NativeWindow* native, int width, int height, const unsigned char* rgba)
{
    if (!hasWindow(native))
        return;
    // The surface borrows rgba without copying or writing to it, hence the const_cast. RGBA32
    // means bytes in R, G, B, A order on either endianness. SDL keeps its own copy of the icon, so
    // the surface can be freed at once.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(native->window, icon);
        SDL_FreeSurface(icon);
    }
}

bool relativeMouseAvailable(NativeWindow* native)
{
    if (!hasWindow(native))
        return false;
    // Relative mode works where the driver can either confine or warp the pointer.
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
        return false;
    // The trial leaves relative mode off, so it would end a capture started by setCursorCaptured.
    SDL_SetRelativeMouseMode(SDL_FALSE);
    return true;
}

void makeCurrent(NativeWindow* native)
{
    if (!native)
        return;
    if (native->window)
        SDL_GL_MakeCurrent(native->window, native->context);
    else
        eglMakeCurrent(native->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, native->eglContext);
}

void showWindow(NativeWindow* native)
{
    // Later calls do nothing, so the window is not raised over others again.
    if (!hasWindow(native) || native->shown)
        return;
    SDL_ShowWindow(native->window);
    SDL_RaiseWindow(native->window);
    native->shown = true;
}

bool isWindowShown(const NativeWindow* native) { return native && native->shown; }

bool isMinimised(const NativeWindow* native)
{
    return hasWindow(native) && (SDL_GetWindowFlags(native->window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool hasFocus(const NativeWindow* native)
{
    return hasWindow(native) && (SDL_GetWindowFlags(native->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void setMinimumSize(NativeWindow* native, int width, int height)
{
    if (hasWindow(native))
        SDL_SetWindowMinimumSize(native->window, width, height);
}

void clientSize(const NativeWindow* native, int& width, int& height)
{
    // A headless context reports 0 by 0.
    width = 0;
    height = 0;
    if (hasWindow(native))
        SDL_GL_GetDrawableSize(native->window, &width, &height);
}

bool presentWindow(NativeWindow* native, int interval)
{
    // Having nothing to swap counts as success.
    if (!hasWindow(native))
        return true;
    // The interval belongs to the current context, so this window's context must be current here.
    SDL_GL_SetSwapInterval(interval);
    SDL_GL_SwapWindow(native->window);
    return true;
}

// The handler runs inside this call and must not destroy native, which is used again afterwards.
// Events are not matched by window id, which suits a process with one SDL window.
void dispatchMessages(NativeWindow* native, const std::function<void(const WindowMessage&)>& handler)
{
    if (native && native->closeRequested) {
        // Cleared before the handler runs, so a postClose made inside it is kept for the next
        // call. This comes before the window check so that headless contexts can be closed too.
        native->closeRequested = false;
        handler({WM_CLOSE, 0, 0});
    }
    if (!hasWindow(native))
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        // Closing the last window can yield both its close event and SDL_QUIT, so the handler may
        // see WM_CLOSE twice.
        case SDL_QUIT: handler({WM_CLOSE, 0, 0}); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: handler({WM_CLOSE, 0, 0}); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                int w = 0;
                int h = 0;
                // The size is read back in drawable pixels, not taken from the event. 1280 by 720
                // is packed as 0x02D00500.
                clientSize(native, w, h);
                handler({WM_SIZE, SIZE_RESTORED, makeLParam(w, h)});
                break;
            }
            case SDL_WINDOWEVENT_MINIMIZED: handler({WM_SIZE, SIZE_MINIMIZED, 0}); break;
            case SDL_WINDOWEVENT_MOVED:
                // A position left of the main display is negative: -5 is packed as 0xFFFB, and
                // lparamX gives -5 again.
                handler({WM_MOVE, 0, makeLParam(event.window.data1, event.window.data2)});
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: handler({WM_ACTIVATEAPP, 1, 0}); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: handler({WM_ACTIVATEAPP, 0, 0}); break;
            default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            std::uint32_t vk = virtualKey(event.key.keysym.sym);
            if (vk == 0)
                break;
            // The low word is a repeat count of 1 and bits 16 to 23 hold SDL's scancode, not the
            // Windows one. Escape, scancode 41, gives 0x00290001.
            LPARAM lParam = 1 | (static_cast<LPARAM>(event.key.keysym.scancode & 0xFF) << 16);
            // A release sets bit 30 (was down) and bit 31 (going up), so keyRepeatFlag means
            // auto-repeat only in WM_KEYDOWN.
            if (event.type == SDL_KEYUP)
                lParam |= keyRepeatFlag | (LPARAM(1) << 31);
            else if (event.key.repeat)
                lParam |= keyRepeatFlag;
            handler({event.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, lParam});
            // Keys that produce control characters in WM_CHAR.
            if (event.type == SDL_KEYDOWN && (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB))
                handler({WM_CHAR, vk, lParam});
            break;
        }
        case SDL_TEXTINPUT:
            for (const char* c = event.text.text; *c; ++c) {
                auto byte = static_cast<unsigned char>(*c);
                // Characters outside 7-bit ASCII arrive as '?': the client folds them anyway.
                handler({WM_CHAR, byte < 128 ? byte : static_cast<WPARAM>('?'), 1});
                // Skips the UTF-8 continuation bytes so that one character gives one '?': for C3
                // A9 the first byte sends it and A9 is passed over. The closing zero is no
                // continuation byte, so the scan stops there.
                if (byte >= 128)
                    while ((static_cast<unsigned char>(c[1]) & 0xC0) == 0x80)
                        ++c;
            }
            break;
        case SDL_MOUSEMOTION:
            // Under capture only the distance moved matters, so it goes out as raw input instead
            // of a position.
            if (SDL_GetRelativeMouseMode()) {
                native->motion = RawMousePacket{RIM_TYPEMOUSE, 48, event.motion.xrel, event.motion.yrel};
                handler({WM_INPUT, 0, reinterpret_cast<LPARAM>(&native->motion)});
            } else {
                handler({WM_MOUSEMOVE, mouseKeys(event.motion.state), makeLParam(event.motion.x, event.motion.y)});
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // Stays 0 for side buttons, which send nothing.
            std::uint32_t message = 0;
            if (event.button.button == SDL_BUTTON_LEFT)
                message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            else if (event.button.button == SDL_BUTTON_RIGHT)
                message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            else if (event.button.button == SDL_BUTTON_MIDDLE)
                message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            // Button events carry no mask of the buttons held, so SDL's present state is used.
            if (message != 0)
                handler({message, mouseKeys(SDL_GetMouseState(nullptr, nullptr)),
                         makeLParam(event.button.x, event.button.y)});
            break;
        }
        case SDL_MOUSEWHEEL:
            // One notch is 120 in the high word: y of 1 gives 0x00780000 and -1 gives 0xFF880000,
            // whose high word is -120 when read as signed. No pointer position is sent.
            handler({WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint32_t>(event.wheel.y * 120) << 16), 0});
            break;
        default: break;
        }
    }
}

void postClose(NativeWindow* native)
{
    // Several requests before the next dispatchMessages merge into one WM_CLOSE.
    if (native)
        native->closeRequested = true;
}

void setCursorCaptured(NativeWindow* native, bool captured)
{
    if (!hasWindow(native))
        return;
    // The grab confines the pointer to the window. Relative mode hides it and switches
    // dispatchMessages from WM_MOUSEMOVE to WM_INPUT.
    SDL_SetWindowGrab(native->window, captured ? SDL_TRUE : SDL_FALSE);
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}

void warpCursor(NativeWindow* native, int x, int y)
{
    // SDL reports the jump as mouse motion, so the handler can receive a WM_MOUSEMOVE the user did
    // not make.
    if (hasWindow(native))
        SDL_WarpMouseInWindow(native->window, x, y);
}

void showErrorBox(const std::string& text)
{
    // Has no owner, so it can be used before a window exists or after opening one failed.
    MessageBoxRequest box{"TALQ", text, DialogButtons::Ok, DialogIcon::Error};
    if (showMessageBox(nullptr, box) == 0) // no display
        std::fprintf(stderr, "TALQ: %s\n", text.c_str());
}

void showInformationBox(NativeWindow* owner, const std::string& text, const std::string& caption)
{
    MessageBoxRequest box{caption, text, DialogButtons::Ok, DialogIcon::Information};
    if (showMessageBox(owner, box) == 0) // no display
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

} // namespace talq
