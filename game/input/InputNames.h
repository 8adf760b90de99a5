// The names torv.cfg gives the actions and the inputs they are bound to. Plain tables and no
// dependency on the game, so the setup tool's controls page reads and writes the same names.
#pragma once
#include <cstdint>

enum class Action : uint8_t {
    Forward, Back, Left, Right, Jump, Fire,
    Weapon1, Weapon2, Weapon3, Weapon4, Weapon5,
    Music, Screenshot, Console, Menu,
    Count
};
constexpr int BoundActions = static_cast<int>(Action::Count);

// An input: 1-255 a scan code, MouseInput + 0..3 a mouse button, PadInput + a gamepad button or
// one of the pad's directions below; 0 none.
using InputCode = uint16_t;
constexpr InputCode MouseInput = 0x100;
constexpr int       MouseButtons = 4;
constexpr InputCode PadInput = 0x200;
constexpr InputCode PadLeftTrigger = PadInput + 15, PadRightTrigger = PadInput + 16;
constexpr InputCode PadStickUp = PadInput + 17, PadStickDown = PadInput + 18, PadStickLeft = PadInput + 19,
                    PadStickRight = PadInput + 20;   // the left stick past the dead zone

const char* ActionName(Action a);                    // "forward", "weapon3", ...
bool        FindAction(const char* name, Action* out);   // exact, lower case
const char* InputName(InputCode code);               // "w", "up", "mouse1", "pad_a", ...; "" when it has none
bool        FindInput(const char* name, InputCode* out); // a key, mouse or pad name, any letter case

// The game's own keys and the pad's for each action, at most four each, 0-terminated.
const InputCode* DefaultKeys(Action a);
const InputCode* DefaultPad(Action a);
