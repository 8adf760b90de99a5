// A gamepad through SDL's game controller layer: the first one plugged in, opened when it
// appears and let go when it is pulled out, read as a whole state once per poll.
#pragma once
#include <cstdint>

namespace input {

namespace Pad {                                      // buttons, in the controller layer's order
constexpr int A = 0, B = 1, X = 2, Y = 3, Back = 4, Guide = 5, Start = 6, LeftStick = 7, RightStick = 8,
              LeftShoulder = 9, RightShoulder = 10, DpadUp = 11, DpadDown = 12, DpadLeft = 13, DpadRight = 14;
constexpr int Buttons = 15;
constexpr int LeftX = 0, LeftY = 1, RightX = 2, RightY = 3, LeftTrigger = 4, RightTrigger = 5;
constexpr int Axes = 6;
}

struct PadState {
    bool    connected = false;
    int16_t axes[Pad::Axes] = {};                    // sticks -32768..32767 (y down), triggers 0..32767
    uint8_t buttons[Pad::Buttons] = {};              // non-zero while down
};

class Gamepad {
public:
    virtual ~Gamepad() = default;
    virtual void Read(PadState* out) = 0;            // the pad now; not connected when none is plugged in
};

Gamepad* CreateSdlGamepad();                         // caller deletes; null when SDL's controllers fail

} // namespace input
