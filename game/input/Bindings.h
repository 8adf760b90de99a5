// What each action of the player is bound to: keys (scan codes) and mouse buttons, a few for
// each action. The defaults are the game's fixed keys; torv.cfg's "bind" replaces an action's
// defaults with the keys named in the file, "unbind" takes a key from every action.
#pragma once
#include <cstdint>

class Input;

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

struct Bindings {
    static constexpr int PerAction = 4;

    InputCode inputs[BoundActions][PerAction] = {};   // keys and mouse buttons; 0 = free slot
    bool      replaced[BoundActions] = {};            // a bind has dropped the defaults
    InputCode pad[BoundActions][PerAction] = {};      // the gamepad's, the same way
    bool      padReplaced[BoundActions] = {};
    float     padDeadZone = 0.25f;                    // of the stick's directions, 0..1

    static Bindings Defaults();                      // the game's own keys, and the pad's

    bool Bind(InputCode code, Action a);             // the first bind of an action drops its defaults, and the
                                                     // input leaves any other action; false: no free slot;
                                                     // a pad input goes to the pad's table
    void Unbind(InputCode code);                     // from every action
    bool Has(Action a, InputCode code) const;
    bool operator==(const Bindings&) const = default;
};

// The state of an action on the last poll. With the console open (typing), the keys the console
// types (letters, digits, space) act for nothing but the console action.
bool ActionDown(const Input& in, const Bindings& b, Action a, bool typing);      // any input held
bool ActionPressed(const Input& in, const Bindings& b, Action a, bool typing);   // any input went down
bool ActionReleased(const Input& in, const Bindings& b, Action a, bool typing);  // one went up, none held

// The pad's right stick for turning: -1..1 past the dead zone, squared for fine aim near it.
float PadLook(float axis, float deadZone);
