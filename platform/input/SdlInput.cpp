/*
 * Turns SDL events and key state into polled keyboard and mouse devices. Each device registers an
 * event watch for its lifetime; as SDL queues events, the watch adds up mouse motion and latches
 * presses in atomics, and GetDeviceState pumps SDL, checks the focus and hands the totals over. A
 * device needs SetDataFormat before Acquire, and a foreground device that lost the focus must be
 * acquired again. Keyboard reads combine SDL's current key array with the latched presses, both
 * translated through keyTable.
 */
#include "platform/input/SdlInput.h"
#include "platform/input/PressLatch.h"
#include "platform/window/Window.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace input {
namespace {

struct KeyPair { SDL_Scancode sdl; uint8_t code; };

// Every key of a 105-key board that has a classic scan code.
constexpr KeyPair keyTable[] = {
    {SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDL_SCANCODE_1, Key::D1}, {SDL_SCANCODE_2, Key::D2}, {SDL_SCANCODE_3, Key::D3}, {SDL_SCANCODE_4, Key::D4},
    {SDL_SCANCODE_5, Key::D5}, {SDL_SCANCODE_6, Key::D6}, {SDL_SCANCODE_7, Key::D7}, {SDL_SCANCODE_8, Key::D8},
    {SDL_SCANCODE_9, Key::D9}, {SDL_SCANCODE_0, Key::D0},
    {SDL_SCANCODE_MINUS, Key::Minus}, {SDL_SCANCODE_EQUALS, Key::Equals},
    {SDL_SCANCODE_BACKSPACE, Key::Back}, {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_Q, Key::Q}, {SDL_SCANCODE_W, Key::W}, {SDL_SCANCODE_E, Key::E}, {SDL_SCANCODE_R, Key::R},
    {SDL_SCANCODE_T, Key::T}, {SDL_SCANCODE_Y, Key::Y}, {SDL_SCANCODE_U, Key::U}, {SDL_SCANCODE_I, Key::I},
    {SDL_SCANCODE_O, Key::O}, {SDL_SCANCODE_P, Key::P},
    {SDL_SCANCODE_LEFTBRACKET, Key::LBracket}, {SDL_SCANCODE_RIGHTBRACKET, Key::RBracket},
    {SDL_SCANCODE_RETURN, Key::Return}, {SDL_SCANCODE_LCTRL, Key::LControl},
    {SDL_SCANCODE_A, Key::A}, {SDL_SCANCODE_S, Key::S}, {SDL_SCANCODE_D, Key::D}, {SDL_SCANCODE_F, Key::F},
    {SDL_SCANCODE_G, Key::G}, {SDL_SCANCODE_H, Key::H}, {SDL_SCANCODE_J, Key::J}, {SDL_SCANCODE_K, Key::K},
    {SDL_SCANCODE_L, Key::L},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon}, {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    {SDL_SCANCODE_GRAVE, Key::Grave}, {SDL_SCANCODE_LSHIFT, Key::LShift},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash}, {SDL_SCANCODE_NONUSHASH, Key::Backslash},
    {SDL_SCANCODE_Z, Key::Z}, {SDL_SCANCODE_X, Key::X}, {SDL_SCANCODE_C, Key::C}, {SDL_SCANCODE_V, Key::V},
    {SDL_SCANCODE_B, Key::B}, {SDL_SCANCODE_N, Key::N}, {SDL_SCANCODE_M, Key::M},
    {SDL_SCANCODE_COMMA, Key::Comma}, {SDL_SCANCODE_PERIOD, Key::Period}, {SDL_SCANCODE_SLASH, Key::Slash},
    {SDL_SCANCODE_RSHIFT, Key::RShift}, {SDL_SCANCODE_KP_MULTIPLY, Key::Multiply},
    {SDL_SCANCODE_LALT, Key::LMenu}, {SDL_SCANCODE_SPACE, Key::Space}, {SDL_SCANCODE_CAPSLOCK, Key::Capital},
    {SDL_SCANCODE_F1, Key::F1}, {SDL_SCANCODE_F2, Key::F2}, {SDL_SCANCODE_F3, Key::F3}, {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5}, {SDL_SCANCODE_F6, Key::F6}, {SDL_SCANCODE_F7, Key::F7}, {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9}, {SDL_SCANCODE_F10, Key::F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key::Numlock}, {SDL_SCANCODE_SCROLLLOCK, Key::Scroll},
    {SDL_SCANCODE_KP_7, Key::Numpad7}, {SDL_SCANCODE_KP_8, Key::Numpad8}, {SDL_SCANCODE_KP_9, Key::Numpad9},
    {SDL_SCANCODE_KP_MINUS, Key::Subtract},
    {SDL_SCANCODE_KP_4, Key::Numpad4}, {SDL_SCANCODE_KP_5, Key::Numpad5}, {SDL_SCANCODE_KP_6, Key::Numpad6},
    {SDL_SCANCODE_KP_PLUS, Key::Add},
    {SDL_SCANCODE_KP_1, Key::Numpad1}, {SDL_SCANCODE_KP_2, Key::Numpad2}, {SDL_SCANCODE_KP_3, Key::Numpad3},
    {SDL_SCANCODE_KP_0, Key::Numpad0}, {SDL_SCANCODE_KP_PERIOD, Key::Decimal},
    {SDL_SCANCODE_NONUSBACKSLASH, Key::Oem102},
    {SDL_SCANCODE_F11, Key::F11}, {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_KP_ENTER, Key::NumpadEnter}, {SDL_SCANCODE_RCTRL, Key::RControl},
    {SDL_SCANCODE_KP_DIVIDE, Key::Divide}, {SDL_SCANCODE_PRINTSCREEN, Key::SysRq},
    {SDL_SCANCODE_RALT, Key::RMenu}, {SDL_SCANCODE_PAUSE, Key::Pause},
    {SDL_SCANCODE_HOME, Key::Home}, {SDL_SCANCODE_UP, Key::Up}, {SDL_SCANCODE_PAGEUP, Key::Prior},
    {SDL_SCANCODE_LEFT, Key::Left}, {SDL_SCANCODE_RIGHT, Key::Right}, {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_DOWN, Key::Down}, {SDL_SCANCODE_PAGEDOWN, Key::Next},
    {SDL_SCANCODE_INSERT, Key::Insert}, {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_LGUI, Key::LWin}, {SDL_SCANCODE_RGUI, Key::RWin}, {SDL_SCANCODE_APPLICATION, Key::Apps},
};

// SDL button numbers to the four classic mouse buttons: left, right, middle, fourth.
int ButtonIndex(uint8_t sdlButton)
{
    // SDL numbers the middle button 2 and the right one 3, while this order puts right before
    // middle, so the number can't just be reduced by one. Further buttons give -1 and are ignored
    // by OnEvent.
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:   return 0;
    case SDL_BUTTON_RIGHT:  return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1:     return 3;
    default:                return -1;
    }
}

constexpr int32_t WheelStep = 120;                   // one notch, as the classic mouse reports it

class SdlApi;

class SdlDevice final : public Device {
public:
    SdlDevice(window::Window* appWindow, DeviceKind kind) : appWindow_(appWindow), kind_(kind)
    {
        SDL_AddEventWatch(&SdlDevice::Watch, this);
    }
    ~SdlDevice() override
    {
        // Removed before the rest is torn down, so that no event reaches a half-destroyed device;
        // Unacquire then gives back relative mouse mode if this device turned it on.
        SDL_DelEventWatch(&SdlDevice::Watch, this);
        Unacquire();
    }

    Result SetDataFormat(DeviceKind kind) override
    {
        if (kind != kind_)
            return Result::Fail;
        formatSet_ = true;
        return Result::Ok;
    }

    Result SetCooperativeLevel(window::Window* window, uint32_t flags) override
    {
        bool exclusive = flags & Coop::Exclusive, nonExclusive = flags & Coop::NonExclusive;
        bool foreground = flags & Coop::Foreground, background = flags & Coop::Background;
        if (exclusive == nonExclusive || foreground == background)
            return Result::Fail;                     // exactly one of each pair
        if (exclusive && background)
            return Result::Fail;                     // an exclusive device follows the focus
        // A null window keeps the one set before; with none set, Focus() falls back to the window
        // given to the constructor.
        if (window)
            window_ = window;
        exclusive_  = exclusive;
        foreground_ = foreground;
        return Result::Ok;
    }

    Result Acquire() override
    {
        if (!formatSet_)
            return Result::Fail;
        if (foreground_ && !HasFocus()) {
            lost_ = false;                           // the next read is "not acquired", not "lost" again
            return Result::OtherAppHasPriority;
        }
        // Totals are cleared only on the way from unacquired to acquired; a repeated Acquire on a
        // held device keeps the motion and presses waiting for the next read.
        if (!acquired_) {
            dx_ = dy_ = dz_ = 0;
            buttons_ = 0;
            pressedButtons_.Clear();
            pressedKeys_.Clear();
        }
        acquired_ = true;
        lost_     = false;
        focusLostSeen_ = false;
        // Has to follow acquired_ = true, since SetRelative turns the mode on only for an acquired
        // device.
        SetRelative(true);
        return Result::Ok;
    }

    Result Unacquire() override
    {
        acquired_ = false;
        SetRelative(false);
        return Result::Ok;
    }

    Result GetDeviceState(uint32_t size, void* data) override
    {
        uint32_t want = kind_ == DeviceKind::Keyboard ? 256u : uint32_t(sizeof(MouseState));
        if (size != want || !data)
            return Result::Fail;
        SDL_PumpEvents();                            // fresh key state; events go through the watch
        // The pump above may just have delivered a focus loss. focusLostSeen_ also catches a loss
        // that was followed by a return of focus before this read, which HasFocus() alone would
        // miss; background devices skip the test.
        if (acquired_ && foreground_ && (focusLostSeen_ || !HasFocus())) {
            acquired_ = false;
            lost_     = true;
            SetRelative(false);
        }
        // Stays set until Acquire is called, so repeated reads keep returning InputLost.
        if (lost_)
            return Result::InputLost;
        if (!acquired_)
            return Result::NotAcquired;
        if (kind_ == DeviceKind::Keyboard)
            ReadKeyboard(static_cast<uint8_t*>(data));
        else
            ReadMouse(static_cast<MouseState*>(data));
        return Result::Ok;
    }

private:
    window::Window* Focus() const { return window_ ? window_ : appWindow_; }
    // Without any window there is no focus, so a foreground device can't be acquired then.
    bool HasFocus() const { return Focus() && Focus()->IsForeground(); }

    SDL_Window* NativeWindow() const { return Focus() ? static_cast<SDL_Window*>(Focus()->NativeHandle()) : nullptr; }

    void SetRelative(bool on)
    {
        // Only an exclusive mouse with a native window touches SDL's relative mode, which is
        // global to the program. relative_ remembers whether this device switched it on, so
        // releasing a device that did not leaves the mode alone.
        if (kind_ != DeviceKind::Mouse || !exclusive_ || !NativeWindow())
            return;
        bool want = on && acquired_;
        if (want == relative_)
            return;
        relative_ = want;
        SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
    }

    void ReadKeyboard(uint8_t* keys)
    {
        int count = 0;
        const uint8_t* state = SDL_GetKeyboardState(&count);
        memset(keys, 0, 256);
        // Keys are only set here, not cleared, because two SDL keys can share one code: with
        // SDL_SCANCODE_BACKSLASH down and SDL_SCANCODE_NONUSHASH up, writing 0 for the second
        // would erase the first.
        for (const KeyPair& k : keyTable) {
            if (int(k.sdl) < count && state[k.sdl])
                keys[k.code] = 0x80;
        }
        pressedKeys_.ApplyTo(keys);
    }

    void ReadMouse(MouseState* out)
    {
        MouseState m{};
        // exchange takes the total and zeroes it in one step; a separate load and store could drop
        // motion added in between by an event on another thread.
        m.x = dx_.exchange(0);
        m.y = dy_.exchange(0);
        m.z = dz_.exchange(0);
        // Buttons are a held state, so they are loaded and not reset: a mask of 5 gives 0x80 in
        // buttons[0] and buttons[2].
        uint32_t buttons = buttons_.load();
        for (int i = 0; i < 4; ++i)
            m.buttons[i] = (buttons & (1u << i)) ? 0x80 : 0;
        pressedButtons_.ApplyTo(m.buttons);
        *out = m;
    }

    // Called by SDL as each event enters its queue (from SDL_PumpEvents or SDL_PushEvent).
    static int SDLCALL Watch(void* self, SDL_Event* event)
    {
        static_cast<SdlDevice*>(self)->OnEvent(*event);
        // SDL ignores what an event watch returns, so this does not filter the event.
        return 1;
    }

    void OnEvent(const SDL_Event& e)
    {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            SDL_Window* own = NativeWindow();
            // With no native window to compare, a focus loss of any of the program's windows
            // counts.
            if (!own || e.window.windowID == SDL_GetWindowID(own)) {
                focusLostSeen_ = acquired_.load();
                buttons_ = 0;                        // releases happen elsewhere now
                pressedButtons_.Clear();
                pressedKeys_.Clear();
            }
            return;
        }
        if (!acquired_)
            return;
        if (kind_ == DeviceKind::Keyboard) {
            // Auto-repeat is skipped, or a key held across a read would latch again and read as
            // down once more after its release. Code 0 stands for no key, which works because
            // keyTable has no entry with code 0.
            uint8_t code = e.type == SDL_KEYDOWN && !e.key.repeat ? ScanCodeFromSdl(e.key.keysym.scancode) : 0;
            if (code)
                pressedKeys_.Press(code);
            return;
        }
        switch (e.type) {
        case SDL_MOUSEMOTION:
            dx_ += e.motion.xrel;
            dy_ += e.motion.yrel;
            break;
        case SDL_MOUSEWHEEL: {
            // With a flipped wheel SDL reports the opposite sign, so it is turned back: y = -2
            // flipped becomes 2 notches and adds 240 to dz_.
            int32_t notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            dz_ += notches * WheelStep;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int i = ButtonIndex(e.button.button);
            if (i < 0)
                break;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                buttons_ |= 1u << i;
                pressedButtons_.Press(i);
            }
            else
                buttons_ &= ~(1u << i);
            break;
        }
        default:
            break;
        }
    }

    window::Window*       appWindow_;
    window::Window*       window_     = nullptr;
    DeviceKind            kind_;
    bool                  formatSet_  = false;
    bool                  exclusive_  = false;
    bool                  foreground_ = false;
    bool                  relative_   = false;
    bool                  lost_       = false;
    // Atomic because SDL runs the watch on the thread that adds the event, which need not be the
    // one that reads.
    std::atomic<bool>     acquired_{false};
    std::atomic<bool>     focusLostSeen_{false};
    std::atomic<int32_t>  dx_{0}, dy_{0}, dz_{0};
    std::atomic<uint32_t> buttons_{0};
    PressLatch<256>       pressedKeys_;              // presses since the last read, so a quick
    PressLatch<4>         pressedButtons_;           // tap between two reads is not lost
};

class SdlApi final : public Api {
public:
    explicit SdlApi(window::Window* window) : window_(window) {}
    // Balances the SDL_InitSubSystem in CreateSdlInput; SDL counts these calls, so other users of
    // its events keep them.
    ~SdlApi() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    Result CreateDevice(DeviceKind kind, Device** out) override
    {
        if (!out)
            return Result::Fail;
        *out = new SdlDevice(window_, kind);
        return Result::Ok;
    }

private:
    window::Window* window_;
};

} // namespace

Api* CreateSdlInput(window::Window* window)
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "torv: cannot read the keyboard and mouse: %s\n", SDL_GetError());
        return nullptr;
    }
    return new SdlApi(window);
}

uint8_t ScanCodeFromSdl(int sdlScancode)
{
    // Linear search; keys missing from the table give 0, which OnEvent takes as nothing to latch.
    for (const KeyPair& k : keyTable) {
        if (int(k.sdl) == sdlScancode)
            return k.code;
    }
    return 0;
}

} // namespace input
