// Keyboard and mouse, polled once per pass of the main loop. The previous state is kept beside
// the current one, so "pressed" means down now and up at the last poll; a key that goes down and
// up between two polls is not seen. Keys are scan codes (input::Key), buttons 0-3.
#pragma once
#include <cstdint>

#include "game/core/Base.h"
#include "platform/input/Gamepad.h"
#include "platform/input/Input.h"

// Sees every read after the devices and before the game uses it: a demo records it there, or puts
// its recorded read in its place. Returns the read's result.
class InputTap {
public:
    virtual ~InputTap() = default;
    virtual bool Tapped(uint8_t keys[256], input::MouseState* mouse, bool readOk) = 0;
};

class Input : public Base {
public:
    Input();                                         // every pointer and state byte zero
    ~Input() override;                               // releases the mouse, the keyboard, the api (logged)

    bool Init(input::Api* api, window::Window* window);  // false only without an api; devices may fail
    bool Poll();                                     // reads both; false when a read failed

    bool KeyPressed(int key) const;                  // down now, up at the last poll
    bool KeyDown(int key) const;                     // down now
    bool KeyReleased(int key) const;                 // up now, down at the last poll
    bool MousePressed(int button) const;             // down now, up at the last poll
    bool MouseDown(int button) const;                // down now
    bool MouseReleased(int button) const;            // up now, down at the last poll

    // The gamepad, read with every poll. In the menus (padPointer) it stands in for the mouse and
    // keys the menus read: the left stick moves the pointer, A clicks, B and Start are Escape.
    void SetGamepad(input::Gamepad* pad) { gamepad = pad; }   // not owned; null: none
    bool  PadDown(int button) const;                 // down now
    bool  PadPressed(int button) const;              // down now, up at the last poll
    bool  LastPadDown(int button) const;             // down at the last poll
    float PadAxis(int axis) const;                   // -1..1 (sticks, y down), 0..1 (triggers)
    float LastPadAxis(int axis) const;               // the same at the last poll
    bool  PadConnected() const { return pad.connected; }
    bool  padPointer = false;                        // the menus are up: the pad drives the pointer
    float padDeadZone = 0.25f;                       // of the stick moving the pointer

    bool HasKeyboard() const { return keyboard != nullptr; }
    bool HasMouse() const    { return mouse != nullptr; }

    int32_t mouseX = 0;                              // movement of the last good poll
    int32_t mouseY = 0;
    int32_t mouseZ = 0;                              // wheel

    static constexpr int RetryLimit = 100;           // re-acquires of a lost device per read

    InputTap* tap = nullptr;                         // not owned; null: reads go straight to the game

private:
    input::Device* CreateDevice(input::DeviceKind kind, window::Window* window);
    input::Result  ReadKeyboard();
    input::Result  ReadMouse();
    void           ReadGamepad();

    input::Api*       api      = nullptr;            // the platform's; "released" by forgetting it
    input::Device*    keyboard = nullptr;            // owned
    input::Device*    mouse    = nullptr;            // owned
    uint8_t           keys[256]     = {};
    uint8_t           lastKeys[256] = {};
    input::MouseState mouseState     = {};
    input::MouseState lastMouseState = {};
    input::Gamepad*   gamepad = nullptr;
    input::PadState   pad     = {};
    input::PadState   lastPad = {};
};
