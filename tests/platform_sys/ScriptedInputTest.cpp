/*
 * Drives a scripted keyboard and mouse through the device interface that a game polls, and checks
 * what each read returns. A test sets keys, buttons, motion or failures on the ScriptedInput
 * object, and they show up in the results of later calls on the devices it created. Those devices
 * need a data format first, then Acquire, and only then do reads succeed. Devices does this set-up
 * and keeps the last two polls, from which presses and releases are worked out.
 */
#include "platform/input/ScriptedInput.h"
#include "platform/window/HeadlessWindow.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using input::DeviceKind;
using input::Result;

// A keyboard and a mouse ready for reading. api is declared first and so destroyed last: it keeps
// count of the living devices and must outlive them.
struct Devices {
    input::ScriptedInput api;
    std::unique_ptr<input::Device> keyboard, mouse;
    uint8_t keys[256] = {}, previousKeys[256] = {};
    input::MouseState state{}, previousState{};

    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and does not
    // compile in a constructor.
    Devices()
    {
        input::Device* d = nullptr;
        EXPECT_EQ(api.CreateDevice(DeviceKind::Keyboard, &d), Result::Ok);
        // Takes ownership before d is used again for the mouse.
        keyboard.reset(d);
        EXPECT_EQ(api.CreateDevice(DeviceKind::Mouse, &d), Result::Ok);
        mouse.reset(d);
        EXPECT_EQ(keyboard->SetDataFormat(DeviceKind::Keyboard), Result::Ok);
        EXPECT_EQ(mouse->SetDataFormat(DeviceKind::Mouse), Result::Ok);
        EXPECT_EQ(keyboard->Acquire(), Result::Ok);
        EXPECT_EQ(mouse->Acquire(), Result::Ok);
    }
    // One poll as the game makes it: the current state becomes the previous one first.
    void Poll()
    {
        memcpy(previousKeys, keys, 256);
        previousState = state;
        ASSERT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
        ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), Result::Ok);
    }
    // A key is down when the top bit of its byte is set. Pressed and released compare two polls,
    // so each holds for just the one poll in which the bit changed.
    bool KeyPressed(uint8_t k) const  { return (keys[k] & 0x80) && !(previousKeys[k] & 0x80); }
    bool KeyDown(uint8_t k) const     { return keys[k] & 0x80; }
    bool KeyReleased(uint8_t k) const { return !(keys[k] & 0x80) && (previousKeys[k] & 0x80); }
    bool MousePressed(int b) const    { return state.buttons[b] && !previousState.buttons[b]; }
    bool MouseDown(int b) const       { return state.buttons[b]; }
    bool MouseReleased(int b) const   { return !state.buttons[b] && previousState.buttons[b]; }
};

TEST(ScriptedInput, PressedHeldReleasedOverTwoReads)
{
    struct Case { bool before, now, pressed, down, released; };
    const Case cases[] = {
        {false, false, false, false, false},
        {false, true,  true,  true,  false},
        {true,  true,  false, true,  false},
        {true,  false, false, false, true},
    };
    for (const Case& c : cases) {
        // Fresh devices for each row, so nothing carries over. Two polls fill both states: for the
        // second row the first poll reads 0, the second moves that to previousKeys and reads 0x80,
        // which makes pressed and down true.
        Devices in;
        in.api.SetKey(input::Key::Grave, c.before);
        in.api.SetButton(0, c.before);
        in.Poll();
        in.api.SetKey(input::Key::Grave, c.now);
        in.api.SetButton(0, c.now);
        in.Poll();
        SCOPED_TRACE(testing::Message() << "before " << c.before << " now " << c.now);
        EXPECT_EQ(in.KeyPressed(input::Key::Grave), c.pressed);
        EXPECT_EQ(in.KeyDown(input::Key::Grave), c.down);
        EXPECT_EQ(in.KeyReleased(input::Key::Grave), c.released);
        // The whole byte is compared, so no bit but the top one may be set.
        EXPECT_EQ(in.keys[input::Key::Grave], c.now ? 0x80 : 0);
        EXPECT_EQ(in.MousePressed(0), c.pressed);
        EXPECT_EQ(in.MouseDown(0), c.down);
        EXPECT_EQ(in.MouseReleased(0), c.released);
    }
}

TEST(ScriptedInput, KeysStayAsSetAcrossReads)
{
    Devices in;
    in.api.SetKey(input::Key::W, true);
    in.api.SetKey(input::Key::LShift, true);
    for (int i = 0; i < 3; ++i) {
        in.Poll();
        EXPECT_TRUE(in.KeyDown(input::Key::W));
        // Pressed only at i == 0, when the previous state is still all zero; from then on both
        // polls hold 0x80.
        EXPECT_EQ(in.KeyPressed(input::Key::W), i == 0);
    }
    // Counts every non-zero byte, to show that setting two keys touched no others.
    int down = 0;
    for (uint8_t k : in.keys)
        down += k != 0;
    EXPECT_EQ(down, 2);
    in.api.ReleaseAllKeys();
    in.Poll();
    EXPECT_TRUE(in.KeyReleased(input::Key::W));
    EXPECT_TRUE(in.KeyReleased(input::Key::LShift));
}

// Motion is relative where keys are levels: the calls add up to 3 + 10 = 13 and -4 + 1 = -3, and a
// read takes the sum away, so the next one gives zeros.
TEST(ScriptedInput, MouseMotionAddsUpUntilTheNextRead)
{
    Devices in;
    in.api.AddMouseMotion(3, -4);
    in.api.AddMouseMotion(10, 1, 120);
    in.Poll();
    EXPECT_EQ(in.state.x, 13);
    EXPECT_EQ(in.state.y, -3);
    EXPECT_EQ(in.state.z, 120);
    in.Poll();
    EXPECT_EQ(in.state.x, 0);
    EXPECT_EQ(in.state.y, 0);
    EXPECT_EQ(in.state.z, 0);
}

TEST(ScriptedInput, ReadsNeedAnAcquiredDevice)
{
    input::ScriptedInput api;
    input::Device* raw = nullptr;
    ASSERT_EQ(api.CreateDevice(DeviceKind::Keyboard, &raw), Result::Ok);
    std::unique_ptr<input::Device> keyboard(raw);
    uint8_t keys[256];
    // Each step is tried too early or wrongly before it is done right: acquiring without a format,
    // the format of the other device, reading before acquiring, then a buffer of the wrong size.
    EXPECT_EQ(keyboard->Acquire(), Result::Fail);            // no data format yet
    EXPECT_EQ(keyboard->SetDataFormat(DeviceKind::Mouse), Result::Fail);
    EXPECT_EQ(keyboard->SetDataFormat(DeviceKind::Keyboard), Result::Ok);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::NotAcquired);
    EXPECT_EQ(keyboard->Acquire(), Result::Ok);
    EXPECT_EQ(keyboard->GetDeviceState(16, keys), Result::Fail);   // wrong size
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::Ok);
    EXPECT_EQ(keyboard->Unacquire(), Result::Ok);
    EXPECT_EQ(keyboard->GetDeviceState(256, keys), Result::NotAcquired);

    window::HeadlessWindow window;
    EXPECT_EQ(keyboard->SetCooperativeLevel(&window, input::Coop::NonExclusive | input::Coop::Foreground),
              Result::Ok);
    const auto& rec = api.Record(DeviceKind::Keyboard);
    EXPECT_EQ(rec.coopFlags, input::Coop::NonExclusive | input::Coop::Foreground);
    EXPECT_EQ(rec.coopWindow, &window);
    // Failed calls count as well: two acquires, of which the first failed, and four reads, of
    // which only the one with the right size on the acquired device was good.
    EXPECT_EQ(rec.acquireCalls, 2u);
    EXPECT_EQ(rec.reads, 4u);
    EXPECT_EQ(rec.goodReads, 1u);
    EXPECT_EQ(rec.alive, 1u);
    // The record stays with api after its device is gone: alive falls to 0 while created keeps its
    // 1.
    keyboard.reset();
    EXPECT_EQ(api.Record(DeviceKind::Keyboard).alive, 0u);
    EXPECT_EQ(api.Record(DeviceKind::Keyboard).created, 1u);
}

TEST(ScriptedInput, InjectedResultsLastForTheirReads)
{
    Devices in;
    in.api.SetKey(input::Key::A, true);
    in.api.InjectReadResult(DeviceKind::Keyboard, Result::InputLost, 2);
    uint8_t keys[256];
    // A filler that is neither 0 nor 0x80, so a failed read that wrote to the buffer would show.
    memset(keys, 0x11, sizeof keys);
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::InputLost);
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::InputLost);
    EXPECT_EQ(keys[0], 0x11);                                 // untouched by a failed read
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::Ok);
    // The key set before the two failures is still down: failed reads use up the injected results,
    // not the key state.
    EXPECT_EQ(keys[input::Key::A], 0x80);

    in.api.InjectReadResult(DeviceKind::Mouse, Result::Fail, 1);
    input::MouseState m{};
    EXPECT_EQ(in.mouse->GetDeviceState(sizeof m, &m), Result::Fail);
    EXPECT_EQ(in.mouse->GetDeviceState(sizeof m, &m), Result::Ok);
    // Keyboard injections do not touch the mouse.
    in.api.InjectReadResult(DeviceKind::Keyboard, Result::NotAcquired, 1);
    // The mouse is read while the keyboard's injected result is still waiting; the keyboard then
    // gets it, although it is acquired.
    EXPECT_EQ(in.mouse->GetDeviceState(sizeof m, &m), Result::Ok);
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::NotAcquired);
}

// Unlike an injected result, which runs out after its count of reads, a loss lasts until Acquire
// is called.
TEST(ScriptedInput, LostDeviceComesBackWithAcquire)
{
    Devices in;
    in.api.LoseDevice(DeviceKind::Keyboard);
    uint8_t keys[256];
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::InputLost);
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::InputLost);
    // The refused acquire changes the answer of the next read from InputLost to NotAcquired. The
    // second one succeeds without setting the data format again.
    in.api.InjectAcquireResult(DeviceKind::Keyboard, Result::OtherAppHasPriority, 1);
    EXPECT_EQ(in.keyboard->Acquire(), Result::OtherAppHasPriority);
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::NotAcquired);   // as the failed acquire left it
    EXPECT_EQ(in.keyboard->Acquire(), Result::Ok);
    EXPECT_EQ(in.keyboard->GetDeviceState(256, keys), Result::Ok);
}

TEST(ScriptedInput, SetUpFailures)
{
    input::ScriptedInput api;
    api.FailCreate(DeviceKind::Mouse, Result::Fail);
    api.FailDataFormat(DeviceKind::Keyboard, Result::Fail);
    api.FailCooperativeLevel(DeviceKind::Keyboard, Result::Fail);
    // Starts out non-null, so the check below proves that a failed CreateDevice writes null; the
    // pointer itself is never followed.
    input::Device* raw = reinterpret_cast<input::Device*>(1);
    EXPECT_EQ(api.CreateDevice(DeviceKind::Mouse, &raw), Result::Fail);
    EXPECT_EQ(raw, nullptr);
    ASSERT_EQ(api.CreateDevice(DeviceKind::Keyboard, &raw), Result::Ok);
    std::unique_ptr<input::Device> keyboard(raw);
    EXPECT_EQ(keyboard->SetDataFormat(DeviceKind::Keyboard), Result::Fail);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, input::Coop::Foreground), Result::Fail);
}

TEST(InputResult, Names)
{
    EXPECT_STREQ(input::ResultName(Result::Ok), "DI_OK");
    EXPECT_STREQ(input::ResultName(Result::InputLost), "DIERR_INPUTLOST");
    EXPECT_STREQ(input::ResultName(Result::NotAcquired), "DIERR_NOTACQUIRED");
    EXPECT_STREQ(input::ResultName(Result::OtherAppHasPriority), "DIERR_OTHERAPPHASPRIO");
    EXPECT_STREQ(input::ResultName(Result::Fail), "E_FAIL");
    // A value without a name still gives a printable string.
    EXPECT_STREQ(input::ResultName(Result(99)), "Unknown");
}

} // namespace
