/*
 * Tests Input's set-up, polling and release against a scripted input api, together with the log
 * rows written on the way. A test changes the scripted devices and then calls Poll, which is when
 * the key and button queries take the change over. Checks read both Input's answers and the
 * script's own record of acquires, reads and live devices. Settings, the time clock and the log
 * are shared by the whole program, so the fixture sets them before each test and puts them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "game/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/system/ManualClock.h"
#include "platform/window/HeadlessWindow.h"
#include "tests/core/LogRows.h"

namespace {

using input::DeviceKind;
namespace Key = input::Key;
using input::Result;

const std::string N = Nb4;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSettings = SettingsDefaults();
        // The manual clock goes in before the two log calls, so the log never starts on the real
        // one.
        SetTimeClock(&clock);
        LogMarkProgramStart();
        LogStart();
    }
    void TearDown() override
    {
        // Input was handed pointers to api and window, so it goes while those members still exist.
        // Deleting null is harmless, which covers tests that deleted it themselves.
        delete in;
        gSettings.logging = 0;
        LogStart();
        // The clock is a member of the fixture and dies with it; leaving it installed would leave
        // a dangling pointer.
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
    }
    void Start()
    {
        in = new Input;
        // A failed assertion here returns from Start alone; the calling test carries on with an
        // Input whose Init failed.
        ASSERT_TRUE(in->Init(&api, &window));
    }
    TestDir                dir;
    sys::ManualClock       clock{0};
    window::HeadlessWindow window;
    input::ScriptedInput   api;
    // Owned by the fixture. A test that deletes it early must set it to null, or TearDown deletes
    // it a second time.
    Input*                 in = nullptr;
};

// The whole log of a successful Init, compared letter for letter, so the spelling matters. Row 0
// is the heading, 1 to 4 the keyboard, 5 to 8 the mouse and 9 the result; the failure test relies
// on the mouse starting at 5. N must stay defined above, since both are initialised in order of
// definition.
const std::vector<std::string> InitRows = {
    "Inicializace DirectInput:",
    N + "Inicializace klavesnice...", N + "SetDataFormat klavesnice...", N + "CetCooperativeLevel klavesnice...",
    N + "Klavesnice OK.",
    N + "Inicializace mysky...", N + "SetDataFormat mysky...", N + "CetCooperativeLevel mysky...", N + "Myska OK.",
    "Inicializace DirectInput OK.",
};

TEST_F(InputTest, InitSetsUpBothDevicesWithTheirRows)
{
    Start();
    EXPECT_EQ(LogRows(), InitRows);
    const auto& kb = api.Record(DeviceKind::Keyboard);
    const auto& ms = api.Record(DeviceKind::Mouse);
    EXPECT_TRUE(kb.formatSet && kb.acquired);
    EXPECT_TRUE(ms.formatSet && ms.acquired);
    EXPECT_EQ(kb.coopFlags, input::Coop::NonExclusive | input::Coop::Foreground);
    EXPECT_EQ(ms.coopFlags, input::Coop::Exclusive | input::Coop::Foreground);
    EXPECT_EQ(kb.coopWindow, &window);
}

TEST_F(InputTest, TheDestructorReleasesMouseThenKeyboard)
{
    Start();
    delete in;
    in = nullptr;
    std::vector<std::string> rows = LogRows();
    // Init alone has logged ten rows by now, so stepping back three from the end stays inside the
    // vector.
    std::vector<std::string> tail(rows.end() - 3, rows.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Fuckovani mysky...", "Fuckovani klavesnice...", "DirectInput uvolnen."}));
    EXPECT_EQ(api.Record(DeviceKind::Keyboard).alive, 0u);
    EXPECT_EQ(api.Record(DeviceKind::Mouse).alive, 0u);
    EXPECT_EQ(api.Record(DeviceKind::Mouse).unacquireCalls, 1u);
}

TEST_F(InputTest, WithoutAnApiInitFails)
{
    in = new Input;
    EXPECT_FALSE(in->Init(nullptr, &window));
    delete in;
    in = nullptr;
    // Compared after the delete: an Input that never got its devices logs no release rows.
    EXPECT_EQ(LogRows(), (std::vector<std::string>{"Inicializace DirectInput:", "Nepodarilo s inicializovat DirectInput."}));
}

TEST_F(InputTest, FailedDeviceSetUpsLeaveTheDeviceAbsent)
{
    // Each case breaks one later step of the keyboard's set-up, so its rows run one step further
    // before the error row, which has no indent.
    const struct {
        const char* name;
        void (*fail)(input::ScriptedInput&);
        std::vector<std::string> keyboardRows;
    } cases[] = {
        {"create", [](input::ScriptedInput& a) { a.FailCreate(DeviceKind::Keyboard, Result::Fail); },
         {N + "Inicializace klavesnice...", "Chyba inicializace klavesnice."}},
        {"format", [](input::ScriptedInput& a) { a.FailDataFormat(DeviceKind::Keyboard, Result::Fail); },
         {N + "Inicializace klavesnice...", N + "SetDataFormat klavesnice...", "Chyba funkce SetDataFormat."}},
        {"coop", [](input::ScriptedInput& a) { a.FailCooperativeLevel(DeviceKind::Keyboard, Result::Fail); },
         {N + "Inicializace klavesnice...", N + "SetDataFormat klavesnice...", N + "CetCooperativeLevel klavesnice...",
          "Chyba funkce SetCooperativeLevel."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input::ScriptedInput local;
        c.fail(local);
        gSettings.logging = 1;
        // The log starts afresh for each case, because the comparison below covers all of its
        // rows.
        LogStart();
        // Declared after local, so it is destroyed first, while the api it uses still exists.
        Input i;
        // A missing keyboard doesn't fail Init; the mouse is still set up and the closing OK row
        // still written.
        ASSERT_TRUE(i.Init(&local, &window));
        std::vector<std::string> expected = {"Inicializace DirectInput:"};
        expected.insert(expected.end(), c.keyboardRows.begin(), c.keyboardRows.end());
        // Skips the heading and the four keyboard rows, leaving the mouse's rows and the result.
        expected.insert(expected.end(), InitRows.begin() + 5, InitRows.end());
        EXPECT_EQ(LogRows(), expected);
        EXPECT_FALSE(i.HasKeyboard());
        EXPECT_TRUE(i.HasMouse());
        local.SetKey(Key::A, true);
        EXPECT_TRUE(i.Poll());                       // no keyboard reads as nothing pressed
        EXPECT_FALSE(i.KeyDown(Key::A));
    }
}

TEST_F(InputTest, AHeldKeyIsPressedOnceAndHeldOnEveryPoll)
{
    Start();
    ASSERT_TRUE(in->Poll());
    api.SetKey(Key::Space, true);
    for (int poll = 0; poll < 5; ++poll) {
        ASSERT_TRUE(in->Poll());
        EXPECT_EQ(in->KeyPressed(Key::Space), poll == 0) << poll;
        EXPECT_TRUE(in->KeyDown(Key::Space));
    }
    api.SetKey(Key::Space, false);
    ASSERT_TRUE(in->Poll());
    EXPECT_FALSE(in->KeyDown(Key::Space));
    api.SetKey(Key::Space, true);
    ASSERT_TRUE(in->Poll());
    EXPECT_TRUE(in->KeyPressed(Key::Space));         // pressed again after a release
}

TEST_F(InputTest, NothingIsPressedAfterTheTwoInitialPolls)
{
    // Both are down before Init. What the first Poll says about a press is left unchecked; by the
    // second they count as held.
    api.SetKey(Key::Grave, true);
    api.SetButton(0, true);
    Start();
    ASSERT_TRUE(in->Poll());
    ASSERT_TRUE(in->Poll());
    EXPECT_FALSE(in->KeyPressed(Key::Grave));
    EXPECT_TRUE(in->KeyDown(Key::Grave));
    EXPECT_FALSE(in->MousePressed(0));
    EXPECT_TRUE(in->MouseDown(0));
}

TEST_F(InputTest, AFailedKeyboardReadReportsEveryKeyUp)
{
    Start();
    api.SetKey(Key::W, true);
    api.SetKey(Key::LShift, true);
    ASSERT_TRUE(in->Poll());
    ASSERT_TRUE(in->KeyDown(Key::W));
    // Just one read fails, so the Poll after it sees the still held W again.
    api.InjectReadResult(DeviceKind::Keyboard, Result::Fail, 1);
    EXPECT_FALSE(in->Poll());
    for (int k = 0; k < 256; ++k) ASSERT_FALSE(in->KeyDown(k)) << k;
    EXPECT_TRUE(in->Poll());
    // The failed read counted W as up, so finding it down again makes a new press although it was
    // never let go.
    EXPECT_TRUE(in->KeyPressed(Key::W));             // back after the failed read
}

TEST_F(InputTest, ALostKeyboardIsReacquiredByTheRead)
{
    Start();
    api.SetKey(Key::D, true);
    api.LoseDevice(DeviceKind::Keyboard);
    EXPECT_TRUE(in->Poll());
    EXPECT_TRUE(in->KeyDown(Key::D));
    EXPECT_TRUE(api.Record(DeviceKind::Keyboard).acquired);
    EXPECT_EQ(LogRows(), InitRows);                  // no warning
}

TEST_F(InputTest, ADeviceLostForeverStopsAfterAHundredRetries)
{
    Start();
    api.SetKey(Key::D, true);
    uint32_t readsBefore = api.Record(DeviceKind::Keyboard).reads;
    // Far more failures than the retry limit, so the limit ends the loop and not the script
    // running out.
    api.InjectReadResult(DeviceKind::Keyboard, Result::InputLost, 1000);
    EXPECT_FALSE(in->Poll());
    // The first read plus 100 retries.
    EXPECT_EQ(api.Record(DeviceKind::Keyboard).reads - readsBefore, 101u);
    EXPECT_FALSE(in->KeyDown(Key::D));
    std::vector<std::string> expected = InitRows;
    expected.push_back("Warning: Chyba - zacykleni pri obnovovani klavesnice.");
    EXPECT_EQ(LogRows(), expected);
}

TEST_F(InputTest, AnUnfocusedKeyboardEndsItsRetriesAfterOneFailedAcquire)
{
    Start();
    api.SetKey(Key::D, true);
    uint32_t readsBefore = api.Record(DeviceKind::Keyboard).reads;
    api.LoseDevice(DeviceKind::Keyboard);
    // Every acquire this test can reach is refused, so the device stays lost.
    api.InjectAcquireResult(DeviceKind::Keyboard, Result::OtherAppHasPriority, 1000);
    EXPECT_FALSE(in->Poll());
    // lost, then "not acquired" after the refused acquire, then once more after the second one
    EXPECT_EQ(api.Record(DeviceKind::Keyboard).reads - readsBefore, 3u);
    EXPECT_FALSE(in->KeyDown(Key::D));
    EXPECT_EQ(LogRows(), InitRows);                  // no retry warning, pass after pass
    EXPECT_FALSE(in->Poll());
    EXPECT_EQ(LogRows(), InitRows);
}

TEST_F(InputTest, ANotAcquiredReadAcquiresAndReadsOnceMore)
{
    Start();
    api.SetKey(Key::E, true);
    // One refusal: the first read fails, the read after the acquire succeeds.
    api.InjectReadResult(DeviceKind::Keyboard, Result::NotAcquired, 1);
    EXPECT_TRUE(in->Poll());
    EXPECT_TRUE(in->KeyDown(Key::E));
    // Two refusals use up both the first read and its single repeat, so the Poll fails and the key
    // reads as up.
    api.InjectReadResult(DeviceKind::Keyboard, Result::NotAcquired, 2);
    EXPECT_FALSE(in->Poll());                        // only one more try
    EXPECT_FALSE(in->KeyDown(Key::E));
}

TEST_F(InputTest, TheMouseReportsMotionAndButtons)
{
    Start();
    api.AddMouseMotion(5, -3, 120);
    api.SetButton(1, true);
    ASSERT_TRUE(in->Poll());
    EXPECT_EQ(in->mouseX, 5);
    EXPECT_EQ(in->mouseY, -3);
    EXPECT_EQ(in->mouseZ, 120);
    EXPECT_TRUE(in->MousePressed(1));
    EXPECT_TRUE(in->MouseDown(1));
    EXPECT_FALSE(in->MouseReleased(1));
    ASSERT_TRUE(in->Poll());
    EXPECT_EQ(in->mouseX, 0);                        // motion is per read
    EXPECT_FALSE(in->MousePressed(1));
    EXPECT_TRUE(in->MouseDown(1));
    api.SetButton(1, false);
    ASSERT_TRUE(in->Poll());
    EXPECT_TRUE(in->MouseReleased(1));
    EXPECT_FALSE(in->MouseDown(1));
}

TEST_F(InputTest, APressThatBeganAndEndedSinceTheLastPollIsPressedForOnePoll)
{
    Start();
    ASSERT_TRUE(in->Poll());
    api.SetButton(0, true);
    // The button is already up when Poll reads, so its state alone would miss the click; the press
    // has to be remembered until that read.
    api.SetButton(0, false);
    api.SetKey(Key::Return, true);
    api.SetKey(Key::Return, false);
    ASSERT_TRUE(in->Poll());
    EXPECT_TRUE(in->MousePressed(0));
    EXPECT_TRUE(in->KeyPressed(Key::Return));
    ASSERT_TRUE(in->Poll());
    // The release is reported one Poll later than the press, so a quick click still gives both, in
    // order.
    EXPECT_TRUE(in->MouseReleased(0));
    EXPECT_FALSE(in->MouseDown(0));
    EXPECT_FALSE(in->KeyDown(Key::Return));
    ASSERT_TRUE(in->Poll());
    EXPECT_FALSE(in->MouseReleased(0));
    EXPECT_FALSE(in->MousePressed(0));

    // Released and pressed again between two polls while held: still held, no new press.
    api.SetKey(Key::Space, true);
    ASSERT_TRUE(in->Poll());
    api.SetKey(Key::Space, false);
    api.SetKey(Key::Space, true);
    ASSERT_TRUE(in->Poll());
    EXPECT_TRUE(in->KeyDown(Key::Space));
    EXPECT_FALSE(in->KeyPressed(Key::Space));
}

TEST_F(InputTest, AFailedMouseReadFailsThePollButKeepsTheKeys)
{
    Start();
    api.SetKey(Key::S, true);
    api.AddMouseMotion(7, 7);
    ASSERT_TRUE(in->Poll());
    api.AddMouseMotion(9, 9);
    api.InjectReadResult(DeviceKind::Mouse, Result::Fail, 1);
    EXPECT_FALSE(in->Poll());
    // False from Poll doesn't mean that the keys are gone: here the keyboard read succeeded and
    // only the mouse's failed.
    EXPECT_TRUE(in->KeyDown(Key::S));
    EXPECT_EQ(in->mouseX, 7);                        // the last good movement stays
}

TEST_F(InputTest, CodesAndButtonsAreReducedToTheirLowByte)
{
    Start();
    api.SetKey(Key::A, true);
    ASSERT_TRUE(in->Poll());
    // Adding 256 or 512 leaves the low byte alone, so both name the same key.
    EXPECT_TRUE(in->KeyDown(Key::A + 256));
    EXPECT_TRUE(in->KeyPressed(Key::A + 512));
    EXPECT_FALSE(in->MouseDown(4));                  // only four buttons
    // The low byte of -1 is 255, beyond the four buttons, so it reads as up.
    EXPECT_FALSE(in->MouseDown(-1));
}

} // namespace
