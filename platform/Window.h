#pragma once
// The client's window and its OpenGL 4.5 core context, or a context with no window at all
// (test mode: no X server needed). Main thread only.

#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace talq {

struct NativeWindow;

struct WorkArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The usable area of the primary display; throws "Could not open TALQ" without a display.
WorkArea displayWorkArea();

// A hidden, resizable window titled `title` with a client area of the given size, centred at
// (x, y) of the work area, and its GL context made current. Throws "Could not open TALQ".
NativeWindow* createWindow(const char* title, int x, int y, int clientWidth, int clientHeight);

// A GL context with no window or display (EGL surfaceless); throws "Could not open TALQ".
NativeWindow* createHeadlessContext();

void destroyWindow(NativeWindow* window);

// Sets the window's icon from RGBA pixels, top row first.
void setWindowIcon(NativeWindow* window, int width, int height, const unsigned char* rgba);

// Whether relative (raw) mouse motion can be delivered to the window.
bool relativeMouseAvailable(NativeWindow* window);

bool hasWindow(const NativeWindow* window);
void makeCurrent(NativeWindow* window);
void showWindow(NativeWindow* window);
bool isWindowShown(const NativeWindow* window);
bool isMinimised(const NativeWindow* window);
bool hasFocus(const NativeWindow* window);
void setMinimumSize(NativeWindow* window, int width, int height);
void clientSize(const NativeWindow* window, int& width, int& height);

// Shows the default framebuffer; `interval` 1 waits for vertical sync, 0 does not.
// Returns false when the platform refuses to present.
bool presentWindow(NativeWindow* window, int interval);

// Takes every waiting platform event and hands it, translated, to `handler`.
void dispatchMessages(NativeWindow* window, const std::function<void(const WindowMessage&)>& handler);

// Asks for WM_CLOSE to arrive with the next dispatch.
void postClose(NativeWindow* window);

// Relative mouse mode: the cursor is hidden and confined; motion arrives as WM_INPUT.
void setCursorCaptured(NativeWindow* window, bool captured);
void warpCursor(NativeWindow* window, int x, int y);

// The error message box captioned "TALQ"; without a display the text goes to standard error.
void showErrorBox(const std::string& text);
// An information box with its own caption; without a display the text goes to standard error.
void showInformationBox(NativeWindow* owner, const std::string& text, const std::string& caption);

} // namespace talq
