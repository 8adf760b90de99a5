// What each action of the player is bound to: keys (scan codes) and mouse buttons, a few for
// each action. The defaults are the game's fixed keys; torv.cfg's "bind" replaces an action's
// defaults with the keys named in the file, "unbind" takes a key from every action.
#pragma once
#include <cstdint>

class Input;

#include "game/input/InputNames.h"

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
