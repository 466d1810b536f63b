#pragma once
// The window-message language of the client: message ids, virtual-key codes, mouse-key flags
// and parameter packing, with the numbers the Windows API gives them. SDL events are
// translated into these, and the verification runs send them directly.

#include <cstdint>

namespace talq {

using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;

enum : std::uint32_t {
    WM_NCCREATE = 0x0081,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_CLOSE = 0x0010,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_GETMINMAXINFO = 0x0024,
    WM_INPUT = 0x00FF,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_MOUSEFIRST = 0x0200,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_MOUSELAST = 0x020E,
    WM_CAPTURECHANGED = 0x0215,
};

enum : std::uint32_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
};

enum : std::uint32_t {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};

enum : std::uint32_t {
    SIZE_RESTORED = 0,
    SIZE_MINIMIZED = 1,
    HTCLIENT = 1,
    RIM_TYPEMOUSE = 0,
};

// Low word x, high word y, as the mouse and size messages pack them.
inline LPARAM makeLParam(int low, int high)
{
    return static_cast<LPARAM>(static_cast<std::uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
inline int lowWord(LPARAM value) { return static_cast<int>(static_cast<std::uint64_t>(value) & 0xFFFF); }
inline int highWord(LPARAM value) { return static_cast<int>((static_cast<std::uint64_t>(value) >> 16) & 0xFFFF); }
// Signed co-ordinates of a mouse message.
inline int lparamX(LPARAM value) { return static_cast<std::int16_t>(lowWord(value)); }
inline int lparamY(LPARAM value) { return static_cast<std::int16_t>(highWord(value)); }

// Key messages: bit 30 of LPARAM is set on auto-repeat.
constexpr LPARAM keyRepeatFlag = LPARAM(1) << 30;

// One window message as handed to the Player.
struct WindowMessage {
    std::uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The 48-byte raw mouse packet of WM_INPUT: header type, then the relative motion.
struct RawMousePacket {
    std::uint32_t type = RIM_TYPEMOUSE;
    std::uint32_t size = 48;
    std::int32_t lastX = 0;
    std::int32_t lastY = 0;
};

} // namespace talq
