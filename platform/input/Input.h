// Polled keyboard and mouse. The keyboard state is 256 bytes indexed by the classic scan codes,
// bit 7 set while a key is down; the mouse state is relative motion, wheel and four buttons.
#pragma once
#include <cstdint>

namespace window { class Window; }

namespace input {

enum class Result : int32_t { Ok = 0, Fail, InputLost, NotAcquired, OtherAppHasPriority };
const char* ResultName(Result r);

// Scan codes.
namespace Key {
constexpr uint8_t Escape = 0x01;
constexpr uint8_t D1 = 0x02, D2 = 0x03, D3 = 0x04, D4 = 0x05, D5 = 0x06, D6 = 0x07, D7 = 0x08, D8 = 0x09,
                  D9 = 0x0A, D0 = 0x0B;
constexpr uint8_t Minus = 0x0C, Equals = 0x0D, Back = 0x0E, Tab = 0x0F;
constexpr uint8_t Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17,
                  O = 0x18, P = 0x19;
constexpr uint8_t LBracket = 0x1A, RBracket = 0x1B, Return = 0x1C, LControl = 0x1D;
constexpr uint8_t A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25, L = 0x26;
constexpr uint8_t Semicolon = 0x27, Apostrophe = 0x28, Grave = 0x29, LShift = 0x2A, Backslash = 0x2B;
constexpr uint8_t Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32;
constexpr uint8_t Comma = 0x33, Period = 0x34, Slash = 0x35, RShift = 0x36, Multiply = 0x37;
constexpr uint8_t LMenu = 0x38, Space = 0x39, Capital = 0x3A;                // LMenu = left Alt
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                  F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x57, F12 = 0x58;
constexpr uint8_t Numpad7 = 0x47, Numpad8 = 0x48, Numpad9 = 0x49, Subtract = 0x4A, Numpad4 = 0x4B,
                  Numpad5 = 0x4C, Numpad6 = 0x4D, Add = 0x4E, Numpad1 = 0x4F, Numpad2 = 0x50,
                  Numpad3 = 0x51, Numpad0 = 0x52, Decimal = 0x53;
constexpr uint8_t NumpadEnter = 0x9C, RControl = 0x9D, Divide = 0xB5, RMenu = 0xB8;   // RMenu = right Alt
constexpr uint8_t Numlock = 0x45, Scroll = 0x46, Oem102 = 0x56, SysRq = 0xB7, Pause = 0xC5;
constexpr uint8_t LWin = 0xDB, RWin = 0xDC, Apps = 0xDD;
constexpr uint8_t Home = 0xC7, Up = 0xC8, Prior = 0xC9, Left = 0xCB, Right = 0xCD, End = 0xCF,
                  Down = 0xD0, Next = 0xD1, Insert = 0xD2, Delete = 0xD3;
}

struct MouseState {
    int32_t x, y, z;                                 // motion since the last read; z = wheel
    uint8_t buttons[4];                              // non-zero while down
};
static_assert(sizeof(MouseState) == 16);

enum class DeviceKind : uint32_t { Keyboard, Mouse };

namespace Coop {                                     // cooperative level, bit set
constexpr uint32_t Exclusive    = 0x1;
constexpr uint32_t NonExclusive = 0x2;
constexpr uint32_t Foreground   = 0x4;
constexpr uint32_t Background   = 0x8;
}

class Device {
public:
    virtual ~Device() = default;
    virtual Result SetDataFormat(DeviceKind kind) = 0;
    virtual Result SetCooperativeLevel(window::Window* window, uint32_t flags) = 0;
    virtual Result Acquire() = 0;
    virtual Result Unacquire() = 0;
    virtual Result GetDeviceState(uint32_t size, void* data) = 0;  // 256 bytes or a MouseState
};

class Api {
public:
    virtual ~Api() = default;
    virtual Result CreateDevice(DeviceKind kind, Device** out) = 0;  // caller deletes
};

} // namespace input
