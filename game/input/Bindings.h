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

// An input: 1-255 a scan code, MouseInput + 0..3 a mouse button; 0 none.
using InputCode = uint16_t;
constexpr InputCode MouseInput = 0x100;
constexpr int       MouseButtons = 4;

const char* ActionName(Action a);                    // "forward", "weapon3", ...
bool        FindAction(const char* name, Action* out);   // exact, lower case
const char* InputName(InputCode code);               // "w", "up", "mouse1", ...; "" when it has none
bool        FindInput(const char* name, InputCode* out); // a key or mouse button name, any letter case

struct Bindings {
    static constexpr int PerAction = 4;

    InputCode inputs[BoundActions][PerAction] = {};   // 0 = free slot
    bool      replaced[BoundActions] = {};            // a bind has dropped the defaults

    static Bindings Defaults();                      // the game's own keys

    bool Bind(InputCode code, Action a);             // the first bind of an action drops its defaults, and the
                                                     // key leaves any other action; false: no free slot
    void Unbind(InputCode code);                     // from every action
    bool Has(Action a, InputCode code) const;
    bool operator==(const Bindings&) const = default;
};

// The state of an action on the last poll. With the console open (typing), the keys the console
// types (letters, digits, space) act for nothing but the console action.
bool ActionDown(const Input& in, const Bindings& b, Action a, bool typing);      // any input held
bool ActionPressed(const Input& in, const Bindings& b, Action a, bool typing);   // any input went down
bool ActionReleased(const Input& in, const Bindings& b, Action a, bool typing);  // one went up, none held
