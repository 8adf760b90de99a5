/*
 * Keeps the table of inputs for each action and answers whether an action is held, went down or
 * was released. One code space holds all inputs: scan codes lie below MouseInput, mouse buttons
 * start there, and pad inputs start at PadInput, so the pad has to be tested first. Bind and
 * Unbind edit the slots, and the three action queries walk them through AnyInput with their own
 * test for a single input. Both the current and the previous state come from Input, so the queries
 * hold no state and answer for its last poll.
 */
#include "game/input/Bindings.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "game/input/Input.h"

namespace {

namespace Key = input::Key;

// The keys the console types while it is open.
bool TypedByConsole(InputCode code)
{
    if (code >= MouseInput) return false;
    // Scan codes follow the rows of the keyboard, not the alphabet, so each range is one row: Q to
    // P, A to L, Z to M, and 1 to 0 for the digits.
    return code == Key::Space || (code >= Key::D1 && code <= Key::D0) || (code >= Key::Q && code <= Key::P) ||
           (code >= Key::A && code <= Key::L) || (code >= Key::Z && code <= Key::M);
}

template <typename Test>
bool AnyInput(const Bindings& b, Action a, bool typing, Test test)
{
    for (InputCode code : b.inputs[static_cast<int>(a)]) {
        // Free slots can lie between used ones after Unbind, so the search goes on past a zero.
        if (code == 0) continue;
        // The console action is exempt, so its own key works even when it is a letter. Pad inputs
        // are not filtered at all while typing.
        if (typing && a != Action::Console && TypedByConsole(code)) continue;
        if (test(code)) return true;
    }
    for (InputCode code : b.pad[static_cast<int>(a)])
        if (code != 0 && test(code)) return true;
    return false;
}

// A pad input held in a state: buttons, triggers past half way, stick directions past the dead zone.
bool PadHeld(InputCode code, float deadZone, bool (*button)(const Input&, int), float (*axis)(const Input&, int),
             const Input& in)
{
    namespace Pad = input::Pad;
    const int i = code - PadInput;
    // Button n has the code PadInput + n; the triggers and stick directions have codes of their
    // own below.
    if (i < Pad::Buttons) return button(in, i);
    switch (code) {
    case PadLeftTrigger:  return axis(in, Pad::LeftTrigger) > 0.5f;
    case PadRightTrigger: return axis(in, Pad::RightTrigger) > 0.5f;
    // The stick's y axis grows downwards, so up is the negative side.
    case PadStickUp:      return axis(in, Pad::LeftY) < -deadZone;
    case PadStickDown:    return axis(in, Pad::LeftY) > deadZone;
    case PadStickLeft:    return axis(in, Pad::LeftX) < -deadZone;
    case PadStickRight:   return axis(in, Pad::LeftX) > deadZone;
    default:              return false;
    }
}

bool PadNow(const Input& in, InputCode code, float dz)
{
    return PadHeld(code, dz, [](const Input& p, int b) { return p.PadDown(b); },
                   [](const Input& p, int a) { return p.PadAxis(a); }, in);
}

bool PadBefore(const Input& in, InputCode code, float dz)
{
    // Uses the same thresholds as PadNow on the previous poll's state. That lets a trigger or
    // stick direction have press and release edges like a button.
    return PadHeld(code, dz, [](const Input& p, int b) { return p.LastPadDown(b); },
                   [](const Input& p, int a) { return p.LastPadAxis(a); }, in);
}

} // namespace

Bindings Bindings::Defaults()
{
    Bindings b;
    for (int a = 0; a < BoundActions; ++a) {
        const InputCode* keys = DefaultKeys(static_cast<Action>(a));
        const InputCode* pad = DefaultPad(static_cast<Action>(a));
        // The default list ends at its first zero or after PerAction entries. The replaced flags
        // stay false, which is how Bind knows that these are still defaults.
        for (int i = 0; i < PerAction && keys[i]; ++i) b.inputs[a][i] = keys[i];
        for (int i = 0; i < PerAction && pad[i]; ++i) b.pad[a][i] = pad[i];
    }
    return b;
}

bool Bindings::Bind(InputCode code, Action a)
{
    const int i = static_cast<int>(a);
    const bool onPad = code >= PadInput;
    auto& table = onPad ? pad : inputs;
    bool& dropped = onPad ? padReplaced[i] : replaced[i];
    // Taking the input from another action leaves that action's replaced flag alone, so its
    // remaining defaults stay until it gets a bind of its own.
    for (int other = 0; other < BoundActions; ++other)   // an input does one thing
        if (other != i)
            for (InputCode& c : table[other])
                if (c == code) c = 0;
    // Only the first bind clears the action's slots; later ones add to them. An action with two
    // defaults holds just the new key after one bind and both new keys after a second. Keys and
    // pad have separate flags, so binding a key keeps the pad defaults.
    if (!dropped) {
        for (InputCode& c : table[i]) c = 0;
        dropped = true;
    }
    // All slots are searched for the input before a free one is taken, since a gap may come before
    // the slot that already holds it.
    for (InputCode c : table[i])
        if (c == code) return true;
    for (InputCode& c : table[i])
        if (c == 0) {
            c = code;
            return true;
        }
    return false;
}

void Bindings::Unbind(InputCode code)
{
    for (auto& action : code >= PadInput ? pad : inputs)
        for (InputCode& c : action)
            if (c == code) c = 0;
}

bool Bindings::Has(Action a, InputCode code) const
{
    for (InputCode c : (code >= PadInput ? pad : inputs)[static_cast<int>(a)])
        if (c == code) return true;
    return false;
}

bool ActionDown(const Input& in, const Bindings& b, Action a, bool typing)
{
    return AnyInput(b, a, typing, [&](InputCode c) {
        if (c >= PadInput) return PadNow(in, c, b.padDeadZone);
        return c >= MouseInput ? in.MouseDown(c - MouseInput) : in.KeyDown(c);
    });
}

bool ActionPressed(const Input& in, const Bindings& b, Action a, bool typing)
{
    // Each input is judged alone: a second key of the same action going down counts as a press
    // even while the first is held.
    return AnyInput(b, a, typing, [&](InputCode c) {
        if (c >= PadInput) return PadNow(in, c, b.padDeadZone) && !PadBefore(in, c, b.padDeadZone);
        return c >= MouseInput ? in.MousePressed(c - MouseInput) : in.KeyPressed(c);
    });
}

bool ActionReleased(const Input& in, const Bindings& b, Action a, bool typing)
{
    const bool released = AnyInput(b, a, typing, [&](InputCode c) {
        if (c >= PadInput) return !PadNow(in, c, b.padDeadZone) && PadBefore(in, c, b.padDeadZone);
        return c >= MouseInput ? in.MouseReleased(c - MouseInput) : in.KeyReleased(c);
    });
    // With two keys on one action, letting go of one while the other is held is no release. The
    // release comes when the last one goes up.
    return released && !ActionDown(in, b, a, typing);
}

float PadLook(float axis, float deadZone)
{
    const float a = std::fabs(axis);
    // A dead zone of 1 or more turns the stick off and keeps the division below from reaching
    // zero.
    if (a <= deadZone || deadZone >= 1.0f) return 0.0f;
    // Rescaled so that motion starts from 0 at the edge of the dead zone instead of jumping. With
    // dead zone 0.25, axis 0.625 gives t = 0.5 and a result of 0.25; copysign restores the sign
    // that squaring loses.
    const float t = (a - deadZone) / (1.0f - deadZone);
    return std::copysign(t > 1.0f ? 1.0f : t * t, axis);
}
