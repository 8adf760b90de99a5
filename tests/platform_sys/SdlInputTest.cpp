// The SDL keyboard and mouse without a display: SDL's event queue alone, a headless window
// standing in for the focus.
#include "platform/input/SdlInput.h"
#include "platform/window/HeadlessWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

using input::DeviceKind;
namespace Key = input::Key;
using input::Result;

// Checks the table one way, from SDL key to expected byte. The letters are compared with the Key
// constants, the rest with literal bytes, so a slip in the mapping can't hide behind a shared
// name. Keys that come in pairs differ by the high bit: Return is 0x1C and keypad Enter 0x9C (0x1C
// + 0x80), left Ctrl 0x1D and right Ctrl 0x9D, slash 0x35 and keypad divide 0xB5, keypad 8 0x48
// and the up arrow 0xC8.
TEST(SdlScanCodes, EveryKeyTheGameReads)
{
    struct Case { SDL_Scancode sdl; uint8_t code; };
    const Case cases[] = {
        {SDL_SCANCODE_A, Key::A}, {SDL_SCANCODE_B, Key::B}, {SDL_SCANCODE_C, Key::C}, {SDL_SCANCODE_D, Key::D},
        {SDL_SCANCODE_E, Key::E}, {SDL_SCANCODE_F, Key::F}, {SDL_SCANCODE_G, Key::G}, {SDL_SCANCODE_H, Key::H},
        {SDL_SCANCODE_I, Key::I}, {SDL_SCANCODE_J, Key::J}, {SDL_SCANCODE_K, Key::K}, {SDL_SCANCODE_L, Key::L},
        {SDL_SCANCODE_M, Key::M}, {SDL_SCANCODE_N, Key::N}, {SDL_SCANCODE_O, Key::O}, {SDL_SCANCODE_P, Key::P},
        {SDL_SCANCODE_Q, Key::Q}, {SDL_SCANCODE_R, Key::R}, {SDL_SCANCODE_S, Key::S}, {SDL_SCANCODE_T, Key::T},
        {SDL_SCANCODE_U, Key::U}, {SDL_SCANCODE_V, Key::V}, {SDL_SCANCODE_W, Key::W}, {SDL_SCANCODE_X, Key::X},
        {SDL_SCANCODE_Y, Key::Y}, {SDL_SCANCODE_Z, Key::Z},
        {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
        {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
        {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
        {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
        {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
        {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
        {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34},
        {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},
    };
    // Guards the table itself: insert reports false for a byte already in the set, so a row copied
    // without changing its code fails here even if the mapping agrees with it.
    std::set<uint8_t> codes;
    for (const Case& c : cases) {
        EXPECT_EQ(input::ScanCodeFromSdl(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
        EXPECT_TRUE(codes.insert(c.code).second) << "two keys give " << int(c.code);
    }
    // Keys without a classic code read as nothing.
    EXPECT_EQ(input::ScanCodeFromSdl(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(input::ScanCodeFromSdl(SDL_SCANCODE_F20), 0);
    EXPECT_EQ(input::ScanCodeFromSdl(SDL_SCANCODE_AUDIOPLAY), 0);
}

// The converse of the table test: walks SDL's whole scancode range, unnamed gaps included, and
// counts how many keys land on each byte. A new mapping that reuses a taken code raises its count
// to 2 and fails with that code's number.
TEST(SdlScanCodes, NoTwoSdlKeysShareACodeButTheBackslashes)
{
    int owners[256] = {};
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        uint8_t code = input::ScanCodeFromSdl(s);
        // Code 0 means no key and is shared by every unmapped scancode, so it is not counted. The
        // non-US hash key is left out because it gives the same code as the backslash on purpose;
        // counted, it would bring that entry to 2.
        if (code && s != SDL_SCANCODE_NONUSHASH)
            ++owners[code];
    }
    for (int c = 0; c < 256; ++c)
        EXPECT_LE(owners[c], 1) << "code " << c;
    EXPECT_EQ(input::ScanCodeFromSdl(SDL_SCANCODE_NONUSHASH), Key::Backslash);
}

// Gives each test a mouse and a keyboard that are configured but not yet acquired, so the tests
// call Acquire themselves. Input is made by pushing SDL events, and focus is changed through the
// headless window or through pushed window events.
class SdlInputFixture : public ::testing::Test {
protected:
    // The ASSERT macros return from here on the first failure and gtest then skips the test body,
    // so the tests can use both devices without checking for null.
    void SetUp() override
    {
        api.reset(input::CreateSdlInput(&window));
        ASSERT_NE(api, nullptr);
        // One raw pointer serves both creations: the mouse is handed to its unique_ptr before the
        // second call overwrites d.
        input::Device* d = nullptr;
        ASSERT_EQ(api->CreateDevice(DeviceKind::Mouse, &d), Result::Ok);
        mouse.reset(d);
        ASSERT_EQ(api->CreateDevice(DeviceKind::Keyboard, &d), Result::Ok);
        keyboard.reset(d);
        ASSERT_EQ(mouse->SetDataFormat(DeviceKind::Mouse), Result::Ok);
        ASSERT_EQ(keyboard->SetDataFormat(DeviceKind::Keyboard), Result::Ok);
        // Both devices start as foreground ones, which the focus tests rely on; the background
        // test changes the keyboard's level itself.
        ASSERT_EQ(mouse->SetCooperativeLevel(&window, input::Coop::Exclusive | input::Coop::Foreground), Result::Ok);
        ASSERT_EQ(keyboard->SetCooperativeLevel(&window, input::Coop::NonExclusive | input::Coop::Foreground),
                  Result::Ok);
    }
    void TearDown() override
    {
        // The devices go before the api that created them. This order is spelled out because the
        // members' own destruction would also run in reverse order of declaration, but only after
        // this method.
        mouse.reset();
        keyboard.reset();
        api.reset();
    }
    // SDL_PushEvent wants a non-const event, hence the copy; it returns 1 when the event was
    // queued, 0 when a filter dropped it and a negative number on error. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    static void Push(const SDL_Event& e)
    {
        SDL_Event copy = e;
        ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    }
    static void Motion(int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    static void Button(uint8_t button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        Push(e);
    }
    static void Wheel(int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }
    // Reads the mouse, checks the result and then empties the SDL queue whatever the result was.
    // The flush covers every event type, so pending key and window events go as well as the
    // mouse's.
    input::MouseState ReadMouse(Result expect = Result::Ok)
    {
        input::MouseState m{};
        EXPECT_EQ(mouse->GetDeviceState(sizeof m, &m), expect);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);   // the window pump's part
        return m;
    }

    // Declared first and so destroyed last: the api and the devices were given its address.
    window::HeadlessWindow          window;
    std::unique_ptr<input::Api>     api;
    std::unique_ptr<input::Device>  mouse, keyboard;
};

TEST_F(SdlInputFixture, ReadsNeedAcquiring)
{
    input::MouseState m{};
    uint8_t keys[256];
    EXPECT_EQ(mouse->GetDeviceState(sizeof m, &m), Result::NotAcquired);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::NotAcquired);
    ASSERT_EQ(keyboard->Acquire(), Result::Ok);
    // The filler shows that the read writes the whole array: an entry left alone would still be
    // 0x55 and fail the check for 0.
    memset(keys, 0x55, sizeof keys);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(keys[i], 0) << i;                   // nobody is typing on SDL's keyboard here
    // The device is acquired at this point, so the failure comes from the size, 16 instead of 256.
    EXPECT_EQ(keyboard->GetDeviceState(16, keys), Result::Fail);
    EXPECT_EQ(keyboard->Unacquire(), Result::Ok);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::NotAcquired);
}

TEST_F(SdlInputFixture, RelativeMotionAddsUpBetweenReads)
{
    Motion(5, 0);                                     // before acquiring: not counted
    ASSERT_EQ(mouse->Acquire(), Result::Ok);
    // The values of this read are dropped; it is here so that the sums below start from an empty
    // queue.
    ReadMouse();
    Motion(3, -2);
    Motion(4, 7);
    Motion(-1, 1);
    Wheel(1);
    Wheel(2);
    input::MouseState m = ReadMouse();
    // x is 3 + 4 - 1 = 6 and y is -2 + 7 + 1 = 6. The wheel counts 120 a notch, so 1 + 2 notches
    // give 360.
    EXPECT_EQ(m.x, 6);
    EXPECT_EQ(m.y, 6);
    EXPECT_EQ(m.z, 360);
    // Reading uses the motion up: with no new events the second read is zero on all three axes.
    m = ReadMouse();
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.z, 0);
}

TEST_F(SdlInputFixture, ButtonsAreHeldStates)
{
    ASSERT_EQ(mouse->Acquire(), Result::Ok);
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_X1, true);
    input::MouseState m = ReadMouse();
    // The state's order differs from SDL's, which numbers left, middle, right, X1 as 1 to 4: here
    // left is 0, right 1, middle 2 and X1 3. A pressed button reads 0x80.
    EXPECT_EQ(m.buttons[0], 0x80);
    EXPECT_EQ(m.buttons[1], 0);
    EXPECT_EQ(m.buttons[2], 0);
    EXPECT_EQ(m.buttons[3], 0x80);
    m = ReadMouse();
    EXPECT_EQ(m.buttons[0], 0x80);                   // still held
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_MIDDLE, true);
    m = ReadMouse();
    EXPECT_EQ(m.buttons[0], 0);
    EXPECT_EQ(m.buttons[2], 0x80);
}

TEST_F(SdlInputFixture, APressThatCameAndWentBetweenReadsReadsAsDownOnce)
{
    ASSERT_EQ(mouse->Acquire(), Result::Ok);
    ASSERT_EQ(keyboard->Acquire(), Result::Ok);
    uint8_t keys[256];
    // Both devices are read once before any event is pushed, so what follows can come only from
    // the events below.
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
    ReadMouse();
    Button(SDL_BUTTON_RIGHT, true);                  // a click quicker than a frame
    Button(SDL_BUTTON_RIGHT, false);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    Push(e);
    // The same event is reused, so the release carries the Escape scancode set for the press.
    e.type = SDL_KEYUP;
    Push(e);
    e.type = SDL_KEYDOWN;                            // a repeat is no new press
    e.key.repeat = 1;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    Push(e);
    // The keyboard is read first because ReadMouse flushes the whole queue, key events included.
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
    input::MouseState m = ReadMouse();
    EXPECT_EQ(m.buttons[1], 0x80);
    EXPECT_EQ(m.buttons[0], 0);
    EXPECT_EQ(keys[Key::Escape], 0x80);
    EXPECT_EQ(keys[Key::A], 0);
    // The next read has it up again: the release follows.
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
    m = ReadMouse();
    EXPECT_EQ(m.buttons[1], 0);
    EXPECT_EQ(keys[Key::Escape], 0);
}

TEST_F(SdlInputFixture, LosingTheFocusLosesTheDevices)
{
    ASSERT_EQ(mouse->Acquire(), Result::Ok);
    ASSERT_EQ(keyboard->Acquire(), Result::Ok);
    window.SetForeground(false);
    uint8_t keys[256];
    // The first read after the loss reports InputLost; once an Acquire has been refused, the reads
    // below report NotAcquired instead.
    ReadMouse(Result::InputLost);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::InputLost);
    // Re-acquiring fails while another window has the focus; the reads are then "not acquired".
    EXPECT_EQ(mouse->Acquire(), Result::OtherAppHasPriority);
    EXPECT_EQ(keyboard->Acquire(), Result::OtherAppHasPriority);
    ReadMouse(Result::NotAcquired);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::NotAcquired);
    window.SetForeground(true);
    ReadMouse(Result::NotAcquired);                  // until acquired again
    EXPECT_EQ(mouse->Acquire(), Result::Ok);
    EXPECT_EQ(keyboard->Acquire(), Result::Ok);
    ReadMouse(Result::Ok);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
}

// The window itself stays in the foreground here, so asking it at read time would show nothing;
// only the two queued focus events tell of the loss.
TEST_F(SdlInputFixture, FocusLostAndBackBetweenReadsStillCounts)
{
    ASSERT_EQ(mouse->Acquire(), Result::Ok);
    Button(SDL_BUTTON_LEFT, true);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(e);
    ReadMouse(Result::InputLost);
    ASSERT_EQ(mouse->Acquire(), Result::Ok);
    input::MouseState m = ReadMouse();
    // No release was ever pushed, so a 0 here means that the press from before the loss was
    // forgotten.
    EXPECT_EQ(m.buttons[0], 0);                      // the release went to another window
}

TEST_F(SdlInputFixture, BackgroundDevicesIgnoreTheFocus)
{
    ASSERT_EQ(keyboard->SetCooperativeLevel(&window, input::Coop::NonExclusive | input::Coop::Background),
              Result::Ok);
    // With the foreground level this Acquire would give OtherAppHasPriority, as the focus test
    // shows.
    window.SetForeground(false);
    ASSERT_EQ(keyboard->Acquire(), Result::Ok);
    uint8_t keys[256];
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
}

// A level needs one of Exclusive and NonExclusive together with one of Foreground and Background.
// The cases lack the second half, name both of the first, and pair Exclusive with Background,
// which is refused although both halves are there.
TEST_F(SdlInputFixture, CooperativeLevelsMustBeWhole)
{
    using namespace input::Coop;
    EXPECT_EQ(mouse->SetCooperativeLevel(&window, Exclusive), Result::Fail);
    EXPECT_EQ(mouse->SetCooperativeLevel(&window, Exclusive | NonExclusive | Foreground), Result::Fail);
    EXPECT_EQ(mouse->SetCooperativeLevel(&window, Exclusive | Background), Result::Fail);
    EXPECT_EQ(mouse->SetCooperativeLevel(&window, NonExclusive | Background), Result::Ok);
    // A data format must match the kind of device: the mouse turns down the keyboard's.
    EXPECT_EQ(mouse->SetDataFormat(DeviceKind::Keyboard), Result::Fail);
}

} // namespace
