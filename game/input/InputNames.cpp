/*
 * Translates between the names of actions and inputs and their codes, and supplies the default
 * bindings of each action for keyboard with mouse and for the gamepad. Every answer comes from a
 * linear scan or an index into constant tables, so there is no state to set up and no order of
 * calls, and returned pointers refer to static storage that callers must not free. Both directions
 * of a lookup read the same table, so a name got from a code leads back to that code. A failed
 * search by name returns false and leaves the output as it was.
 */
#include "game/input/InputNames.h"

#include <strings.h>

#include <cstring>

#include "platform/input/Input.h"

namespace {

namespace Key = input::Key;

// The position is the enum value, so the order must follow Action: "weapon3" is entry 8, as
// Action::Weapon3 is 8. A new action without a name here would leave a null last entry for strcmp
// to read.
constexpr const char* ActionNames[BoundActions] = {
    "forward", "back", "left", "right", "jump", "fire",
    "weapon1", "weapon2", "weapon3", "weapon4", "weapon5",
    "music", "screenshot", "console", "menu",
};

struct NamedInput {
    const char* name;
    InputCode   code;
};

// Names must differ by more than letter case, since FindInput takes the first match. "left" may
// also be an action name, because the two tables are searched separately.
constexpr NamedInput InputNames[] = {
    {"a", Key::A}, {"b", Key::B}, {"c", Key::C}, {"d", Key::D}, {"e", Key::E}, {"f", Key::F}, {"g", Key::G},
    {"h", Key::H}, {"i", Key::I}, {"j", Key::J}, {"k", Key::K}, {"l", Key::L}, {"m", Key::M}, {"n", Key::N},
    {"o", Key::O}, {"p", Key::P}, {"q", Key::Q}, {"r", Key::R}, {"s", Key::S}, {"t", Key::T}, {"u", Key::U},
    {"v", Key::V}, {"w", Key::W}, {"x", Key::X}, {"y", Key::Y}, {"z", Key::Z},
    {"0", Key::D0}, {"1", Key::D1}, {"2", Key::D2}, {"3", Key::D3}, {"4", Key::D4},
    {"5", Key::D5}, {"6", Key::D6}, {"7", Key::D7}, {"8", Key::D8}, {"9", Key::D9},
    {"f1", Key::F1}, {"f2", Key::F2}, {"f3", Key::F3}, {"f4", Key::F4}, {"f5", Key::F5}, {"f6", Key::F6},
    {"f7", Key::F7}, {"f8", Key::F8}, {"f9", Key::F9}, {"f10", Key::F10}, {"f11", Key::F11}, {"f12", Key::F12},
    {"up", Key::Up}, {"down", Key::Down}, {"left", Key::Left}, {"right", Key::Right},
    {"space", Key::Space}, {"enter", Key::Return}, {"escape", Key::Escape}, {"tab", Key::Tab},
    {"backspace", Key::Back}, {"grave", Key::Grave}, {"minus", Key::Minus}, {"equals", Key::Equals},
    {"lbracket", Key::LBracket}, {"rbracket", Key::RBracket}, {"semicolon", Key::Semicolon},
    {"apostrophe", Key::Apostrophe}, {"backslash", Key::Backslash}, {"comma", Key::Comma},
    {"period", Key::Period}, {"slash", Key::Slash},
    {"lshift", Key::LShift}, {"rshift", Key::RShift}, {"lctrl", Key::LControl}, {"rctrl", Key::RControl},
    {"lalt", Key::LMenu}, {"ralt", Key::RMenu}, {"capslock", Key::Capital},
    {"insert", Key::Insert}, {"delete", Key::Delete}, {"home", Key::Home}, {"end", Key::End},
    {"pageup", Key::Prior}, {"pagedown", Key::Next},
    {"kp0", Key::Numpad0}, {"kp1", Key::Numpad1}, {"kp2", Key::Numpad2}, {"kp3", Key::Numpad3},
    {"kp4", Key::Numpad4}, {"kp5", Key::Numpad5}, {"kp6", Key::Numpad6}, {"kp7", Key::Numpad7},
    {"kp8", Key::Numpad8}, {"kp9", Key::Numpad9}, {"kpenter", Key::NumpadEnter}, {"kpplus", Key::Add},
    {"kpminus", Key::Subtract}, {"kpmultiply", Key::Multiply}, {"kpdivide", Key::Divide}, {"kpperiod", Key::Decimal},
    {"mouse1", MouseInput + 0}, {"mouse2", MouseInput + 1}, {"mouse3", MouseInput + 2}, {"mouse4", MouseInput + 3},
    {"pad_a", PadInput + 0}, {"pad_b", PadInput + 1}, {"pad_x", PadInput + 2}, {"pad_y", PadInput + 3},
    {"pad_back", PadInput + 4}, {"pad_guide", PadInput + 5}, {"pad_start", PadInput + 6},
    {"pad_lstick", PadInput + 7}, {"pad_rstick", PadInput + 8}, {"pad_lb", PadInput + 9}, {"pad_rb", PadInput + 10},
    {"pad_up", PadInput + 11}, {"pad_down", PadInput + 12}, {"pad_left", PadInput + 13}, {"pad_right", PadInput + 14},
    {"pad_lt", PadLeftTrigger}, {"pad_rt", PadRightTrigger},
    {"pad_stickup", PadStickUp}, {"pad_stickdown", PadStickDown}, {"pad_stickleft", PadStickLeft},
    {"pad_stickright", PadStickRight},
};

struct DefaultBinding {
    Action    action;
    // Unlisted slots are filled with 0, which ends the list: Jump's four keys leave codes[4] as
    // the terminator. A fifth code would still compile, but readers would run past the array.
    InputCode codes[5];                              // 0-terminated
};

constexpr DefaultBinding Keys[] = {
    {Action::Forward, {Key::Up, Key::W}},
    {Action::Back, {Key::Down, Key::S}},
    {Action::Left, {Key::Left, Key::A}},
    {Action::Right, {Key::Right, Key::D}},
    {Action::Jump, {Key::LShift, Key::RShift, Key::Space, MouseInput + 1}},
    {Action::Fire, {MouseInput + 0}},
    {Action::Weapon1, {Key::D1}}, {Action::Weapon2, {Key::D2}}, {Action::Weapon3, {Key::D3}},
    {Action::Weapon4, {Key::D4}}, {Action::Weapon5, {Key::D5}},
    {Action::Music, {Key::M}},
    {Action::Screenshot, {Key::F12}},
    {Action::Console, {Key::Grave}},
    {Action::Menu, {Key::Escape}},
};

// Screenshot and Console have no row, so DefaultPad gives the empty list for them.
constexpr DefaultBinding Pads[] = {
    {Action::Forward, {PadStickUp, PadInput + 11}},
    {Action::Back, {PadStickDown, PadInput + 12}},
    {Action::Left, {PadStickLeft, PadInput + 13}},
    {Action::Right, {PadStickRight, PadInput + 14}},
    {Action::Jump, {PadInput + 0}},
    {Action::Fire, {PadRightTrigger, PadLeftTrigger}},
    {Action::Weapon1, {PadInput + 2}}, {Action::Weapon2, {PadInput + 3}}, {Action::Weapon3, {PadInput + 1}},
    {Action::Weapon4, {PadInput + 9}}, {Action::Weapon5, {PadInput + 10}},
    {Action::Music, {PadInput + 4}},
    {Action::Menu, {PadInput + 6}},
};

// A list holding just the terminator, so callers can loop over any result without a null test.
constexpr InputCode None[1] = {0};

// Rows are matched by their action, not by position, so the tables may be in any order and may
// leave actions out.
const InputCode* Find(const DefaultBinding* table, size_t count, Action a)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].action == a) return table[i].codes;
    return None;
}

} // namespace

const char* ActionName(Action a)
{
    const int i = static_cast<int>(a);
    // Action::Count, used as a value, also ends up with the empty string.
    return i >= 0 && i < BoundActions ? ActionNames[i] : "";
}

bool FindAction(const char* name, Action* out)
{
    for (int i = 0; i < BoundActions; ++i)
        if (std::strcmp(name, ActionNames[i]) == 0) {
            *out = static_cast<Action>(i);
            return true;
        }
    return false;
}

const char* InputName(InputCode code)
{
    for (const NamedInput& n : InputNames)
        if (n.code == code) return n.name;
    // Code 0, no input, ends here too.
    return "";
}

bool FindInput(const char* name, InputCode* out)
{
    for (const NamedInput& n : InputNames)
        if (strcasecmp(name, n.name) == 0) {
            *out = n.code;
            return true;
        }
    return false;
}

// The element count is taken here because Find sees the table as a bare pointer, for which sizeof
// would not give it.
const InputCode* DefaultKeys(Action a) { return Find(Keys, sizeof Keys / sizeof Keys[0], a); }
const InputCode* DefaultPad(Action a)  { return Find(Pads, sizeof Pads / sizeof Pads[0], a); }
