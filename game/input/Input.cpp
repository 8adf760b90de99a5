/*
 * Reads keyboard, mouse and gamepad once per Poll and answers questions about keys and buttons by
 * comparing the new state with the one before. Init creates the two devices, and either may be
 * missing: its read then counts as good, so the game runs on without it. Poll saves the old state,
 * reads the devices, lets the tap see or replace the result, and adds the gamepad last. With
 * padPointer set, pad buttons are written into the mouse and key state, so the menus need no pad
 * code of their own.
 */
#include "game/input/Input.h"

#include <cmath>
#include <cstring>

#include "game/core/Log.h"

using input::DeviceKind;
using input::Result;

Input::Input() = default;

Input::~Input()
{
    if (mouse) {
        LogInfo("Fuckovani mysky...");
        // The mouse is held exclusively, so it is given back before the device is deleted.
        mouse->Unacquire();
        delete mouse;
        mouse = nullptr;
    }
    if (keyboard) {
        LogInfo("Fuckovani klavesnice...");
        keyboard->Unacquire();
        delete keyboard;
        keyboard = nullptr;
    }
    if (api) {
        api = nullptr;
        LogInfo("DirectInput uvolnen.");
    }
}

input::Device* Input::CreateDevice(DeviceKind kind, window::Window* window)
{
    bool isKeyboard = kind == DeviceKind::Keyboard;
    LogInfo(isKeyboard ? "&nbsp;&nbsp;&nbsp;&nbsp;Inicializace klavesnice..."
                       : "&nbsp;&nbsp;&nbsp;&nbsp;Inicializace mysky...");
    input::Device* device = nullptr;
    if (input::Result r = api->CreateDevice(kind, &device); r != Result::Ok || !device) {
        // Covers a device handed out together with an error result; deleting null does nothing.
        delete device;
        LogInfo(isKeyboard ? "Chyba inicializace klavesnice." : "Chyba inicializace mysky.");
        return nullptr;
    }
    // A device that cannot be set up is let go: the game runs without it rather than failing
    // every read of an unformatted device.
    LogInfo(isKeyboard ? "&nbsp;&nbsp;&nbsp;&nbsp;SetDataFormat klavesnice..."
                       : "&nbsp;&nbsp;&nbsp;&nbsp;SetDataFormat mysky...");
    if (device->SetDataFormat(kind) != Result::Ok) {
        LogInfo("Chyba funkce SetDataFormat.");
        delete device;
        return nullptr;
    }
    LogInfo(isKeyboard ? "&nbsp;&nbsp;&nbsp;&nbsp;CetCooperativeLevel klavesnice..."
                       : "&nbsp;&nbsp;&nbsp;&nbsp;CetCooperativeLevel mysky...");
    // Foreground access is lost when the window loses focus, which is why the read methods have to
    // be able to acquire the device again.
    uint32_t coop = isKeyboard ? (input::Coop::NonExclusive | input::Coop::Foreground)
                               : (input::Coop::Exclusive | input::Coop::Foreground);
    if (device->SetCooperativeLevel(window, coop) != Result::Ok) {
        LogInfo("Chyba funkce SetCooperativeLevel.");
        delete device;
        return nullptr;
    }
    // The result is not needed: a device that cannot be acquired yet is acquired by a later read.
    device->Acquire();
    LogInfo(isKeyboard ? "&nbsp;&nbsp;&nbsp;&nbsp;Klavesnice OK." : "&nbsp;&nbsp;&nbsp;&nbsp;Myska OK.");
    return device;
}

bool Input::Init(input::Api* inputApi, window::Window* window)
{
    LogInfo("Inicializace DirectInput:");
    if (!inputApi) {
        LogInfo("Nepodarilo s inicializovat DirectInput.");
        return false;
    }
    api = inputApi;
    keyboard = CreateDevice(DeviceKind::Keyboard, window);
    mouse = CreateDevice(DeviceKind::Mouse, window);
    LogInfo("Inicializace DirectInput OK.");
    return true;
}

Result Input::ReadKeyboard()
{
    if (!keyboard) return Result::Ok;
    Result r = keyboard->GetDeviceState(sizeof keys, keys);
    int retries = 0;
    // A lost device is acquired and read again up to RetryLimit times in one poll, so a device
    // that stays lost cannot hang the main loop. NotAcquired gets a single further try below.
    while (r == Result::InputLost && retries < RetryLimit) {
        keyboard->Acquire();
        r = keyboard->GetDeviceState(sizeof keys, keys);
        ++retries;
    }
    if (retries == RetryLimit) LogWarning("Chyba - zacykleni pri obnovovani klavesnice.");
    if (r == Result::NotAcquired) {
        keyboard->Acquire();
        r = keyboard->GetDeviceState(sizeof keys, keys);
    }
    // A failed read clears every key, so one held when the device was lost does not stay down.
    if (r != Result::Ok) std::memset(keys, 0, sizeof keys);
    return r;
}

Result Input::ReadMouse()
{
    if (!mouse) return Result::Ok;
    Result r = mouse->GetDeviceState(sizeof mouseState, &mouseState);
    int retries = 0;
    while (r == Result::InputLost && retries < RetryLimit) {
        mouse->Acquire();
        r = mouse->GetDeviceState(sizeof mouseState, &mouseState);
        ++retries;
    }
    if (retries == RetryLimit) LogWarning("Chyba - zacykleni pri obnovovani klavesnice.");
    if (r == Result::NotAcquired) {
        mouse->Acquire();
        r = mouse->GetDeviceState(sizeof mouseState, &mouseState);
    }
    return r;
}

bool Input::Poll()
{
    // Has to come before the reads, which overwrite the state in place; otherwise old and new
    // would be equal and no press or release would be seen.
    std::memcpy(lastKeys, keys, sizeof keys);
    lastMouseState = mouseState;
    // A failed keyboard read skips the mouse. Its state then equals the copy just made, so no
    // mouse edge appears.
    bool ok = ReadKeyboard() == Result::Ok && ReadMouse() == Result::Ok;
    // The tap is called after a failed read too, and its answer replaces the result, so a recorded
    // read can stand in for a failed one.
    if (tap) ok = tap->Tapped(keys, &mouseState, ok);
    if (!ok) return false;
    mouseX = mouseState.x;
    mouseY = mouseState.y;
    mouseZ = mouseState.z;
    // Runs after the tap, which therefore does not see what the pad adds in this poll, and after
    // the mouse movement is set, because the stick's motion is added to it.
    ReadGamepad();
    return true;
}

void Input::ReadGamepad()
{
    // Copied even without a gamepad, so that both states become equal and no button goes on
    // counting as just pressed.
    lastPad = pad;
    if (!gamepad) return;
    gamepad->Read(&pad);
    if (pad.connected != lastPad.connected) LogInfo(pad.connected ? "Gamepad pripojen." : "Gamepad odpojen.");
    if (!padPointer || !pad.connected) return;
    namespace Pad = input::Pad;
    // Written into the mouse state itself, so the next Poll copies it to the previous state and
    // holding A gives one click, not one in every poll.
    if (pad.buttons[Pad::A]) mouseState.buttons[0] = 0x80;
    if (pad.buttons[Pad::B] || pad.buttons[Pad::Start]) keys[input::Key::Escape] |= 0x80;
    // Up to 8 pointer units a pass past the dead zone, slow near it.
    auto motion = [&](int axis) {
        const float v = PadAxis(axis), a = std::fabs(v);
        if (a <= padDeadZone) return 0;
        const float t = (a - padDeadZone) / (1.0f - padDeadZone);
        // With dead zone 0.25, axis 0.625 gives t = 0.5 and 2 units, and full deflection gives 8.
        // Rounding keeps the pointer still until t reaches 0.25, at axis 0.4375.
        return static_cast<int32_t>(std::lround(std::copysign(8.0f * t * t, v)));
    };
    // Added to the mouse's own movement, so both can drive the pointer in the same pass.
    mouseX += motion(input::Pad::LeftX);
    mouseY += motion(input::Pad::LeftY);
}

bool Input::PadDown(int button) const
{
    return button >= 0 && button < input::Pad::Buttons && pad.buttons[button];
}

bool Input::LastPadDown(int button) const
{
    return button >= 0 && button < input::Pad::Buttons && lastPad.buttons[button];
}

bool Input::PadPressed(int button) const
{
    // PadDown comes first because its range check also guards the index into lastPad.
    return PadDown(button) && !lastPad.buttons[button];
}

namespace {
float AxisValue(const input::PadState& s, int axis)
{
    if (axis < 0 || axis >= input::Pad::Axes) return 0;
    const float v = static_cast<float>(s.axes[axis]) / 32767.0f;
    // A 16-bit axis reaches one step further on the negative side: -32768 / 32767 is just below -1
    // and is cut to -1.
    return v < -1.0f ? -1.0f : v;
}
} // namespace

float Input::PadAxis(int axis) const     { return AxisValue(pad, axis); }
float Input::LastPadAxis(int axis) const { return AxisValue(lastPad, axis); }

bool Input::KeyPressed(int key) const
{
    // The cast keeps any key number inside the 256 entries. Bit 0x80 of an entry is the one that
    // means down, so the other bits are masked out.
    uint8_t k = static_cast<uint8_t>(key);
    return (keys[k] & 0x80) && !(lastKeys[k] & 0x80);
}

bool Input::KeyReleased(int key) const
{
    uint8_t k = static_cast<uint8_t>(key);
    return !(keys[k] & 0x80) && (lastKeys[k] & 0x80);
}

bool Input::KeyDown(int key) const { return (keys[static_cast<uint8_t>(key)] & 0x80) != 0; }

bool Input::MousePressed(int button) const
{
    uint8_t b = static_cast<uint8_t>(button);
    // A negative number turns into a large one in the cast (-1 becomes 255) and fails the test
    // against the four buttons, which has to come before the array is read.
    return b < 4 && mouseState.buttons[b] && !lastMouseState.buttons[b];
}

bool Input::MouseDown(int button) const
{
    uint8_t b = static_cast<uint8_t>(button);
    return b < 4 && mouseState.buttons[b];
}

bool Input::MouseReleased(int button) const
{
    uint8_t b = static_cast<uint8_t>(button);
    return b < 4 && !mouseState.buttons[b] && lastMouseState.buttons[b];
}
