/*
 * Tests the harness that other tests run the game in: its temporary folder, the platform services
 * it bundles, the recording system and the frame scripts. A script frame sets the input and moves
 * the manual clock together, so the tests apply a frame first and only then let a Reader poll the
 * devices. The clock starts at 10000 ms, and expected times are that plus the lengths of the
 * frames applied so far.
 */
#include "tests/harness/CountingAllocator.h"
#include "tests/harness/Harness.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>


namespace {

std::string Cwd() { return std::filesystem::current_path().string(); }

TEST(Harness, RunsInAFreshFolderThatGoesAwayAfterwards)
{
    std::string before = Cwd();
    std::string inside;
    {
        // The inner scope ends the harness's life before the last two checks, which look at what
        // its destructor restored and removed.
        harness::Harness h;
        ASSERT_TRUE(h.Ready());
        inside = Cwd();
        EXPECT_EQ(inside, h.directory);
        EXPECT_NE(inside, before);
        EXPECT_TRUE(std::filesystem::is_empty(inside));
        // The folder was empty a line ago, so writing must also create the data subfolder.
        ASSERT_TRUE(h.WriteFile("data/scores.dat", std::string("abc", 3)));
        EXPECT_EQ(h.ReadFile("data/scores.dat"), "abc");
        // The name differs in case and uses a backslash, so this also checks that lookup bridges
        // both differences.
        EXPECT_TRUE(sys::FileExists("Data\\Scores.dat"));    // relative names see the folder
        EXPECT_EQ(h.platform.system->CurrentDirectory(), inside);
    }
    EXPECT_EQ(Cwd(), before);
    EXPECT_FALSE(std::filesystem::exists(inside));
}

TEST(Harness, BundlesTheTestBackends)
{
    harness::Harness h;
    const Platform& p = h.platform;
    EXPECT_EQ(p.clock, &h.clock);
    EXPECT_EQ(p.system, &h.system);
    EXPECT_EQ(p.window, h.headless);
    EXPECT_EQ(p.graphics, h.recorder.get());
    EXPECT_NE(p.graphics, nullptr);
    EXPECT_EQ(p.input, &h.input);
    EXPECT_NE(p.sound, nullptr);
    EXPECT_NE(p.music, nullptr);
    EXPECT_EQ(h.clock.NowMs(), 10000u);

    harness::Options bare;
    // Graphics, sound and music are on unless switched off, as the first harness showed.
    bare.graphics = bare.sound = bare.music = false;
    bare.realSystem = true;
    harness::Harness none(bare);
    EXPECT_EQ(none.platform.graphics, nullptr);
    EXPECT_EQ(none.platform.sound, nullptr);
    EXPECT_EQ(none.platform.music, nullptr);
    EXPECT_EQ(none.platform.system, sys::RealSystem());
}

TEST(Harness, RecordingSystemActsAsTheSetupTool)
{
    harness::Harness h;
    std::string record(48, '\0');
    // The bytes 80 02 are 0x0280 with the low byte first.
    record[0] = char(0x80);
    record[1] = 0x02;                                  // 640
    // The emulated program writes the record on its first run only; both runs return 0, so a
    // caller can tell them apart only by the file.
    h.system.EmulateProgram("setup", "setup.dat", record, 0, 1);
    std::string setup = h.system.ProgramDirectory() + "/setup";
    const char* argv[] = {setup.c_str(), nullptr};

    EXPECT_FALSE(h.Exists("setup.dat"));
    EXPECT_EQ(h.platform.system->RunAndWait(setup.c_str(), argv), 0);
    EXPECT_EQ(h.ReadFile("setup.dat"), record);
    // Removed so that the second run can be seen to write nothing.
    std::remove("setup.dat");
    EXPECT_EQ(h.platform.system->RunAndWait(setup.c_str(), argv), 0);   // the user cancelled this time
    EXPECT_FALSE(h.Exists("setup.dat"));
    EXPECT_EQ(h.system.RunsOf("setup"), 2);
    ASSERT_EQ(h.system.runs.size(), 2u);
    EXPECT_EQ(h.system.runs[0].program, setup);
    EXPECT_EQ(h.system.runs[0].argv, std::vector<std::string>{setup});

    const char* other[] = {"browser", nullptr};
    // A program that was not set up for emulation gives -1.
    EXPECT_EQ(h.platform.system->RunAndWait("/usr/bin/browser", other), -1);

    EXPECT_TRUE(h.platform.system->OpenUrl("http://scores.example/sendscore.php?jmeno=x"));
    // Changes only the answer: the refused address is still recorded, as the last check shows.
    h.system.openUrlResult = false;
    EXPECT_FALSE(h.platform.system->OpenUrl("http://b"));
    EXPECT_EQ(h.system.urls, (std::vector<std::string>{"http://scores.example/sendscore.php?jmeno=x", "http://b"}));
}

// Reads the scripted devices as the game's input does once per pass.
struct Reader {
    // The reader owns both devices. In the tests it is declared after the harness, so it is
    // destroyed first, while the input api still exists.
    std::unique_ptr<input::Device> keyboard, mouse;
    uint8_t keys[256] = {};
    input::MouseState m{};
    // One raw pointer serves both creations, and each device is handed to its owner before the
    // pointer is reused. The data format is set before Acquire, and states are read only after
    // that.
    explicit Reader(input::Api* api)
    {
        input::Device* d = nullptr;
        api->CreateDevice(input::DeviceKind::Keyboard, &d);
        keyboard.reset(d);
        api->CreateDevice(input::DeviceKind::Mouse, &d);
        mouse.reset(d);
        keyboard->SetDataFormat(input::DeviceKind::Keyboard);
        mouse->SetDataFormat(input::DeviceKind::Mouse);
        keyboard->Acquire();
        mouse->Acquire();
    }
    void Read()
    {
        // A failed ASSERT here leaves only Read, not the calling test, which goes on with the old
        // state.
        ASSERT_EQ(keyboard->GetDeviceState(256, keys), input::Result::Ok);
        ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), input::Result::Ok);
    }
};

TEST(FrameScript, EachPassGetsItsTimeAndInput)
{
    harness::Harness h;
    namespace Key = input::Key;
    // Makes 2 + 1 + 2 + 3 = 8 frames: the first is added twice, and a tap is one frame with the
    // key down and one with it up, 17 ms each.
    h.script.Add(harness::Frame::Keys({Key::W, Key::LShift}, 20).Mouse(5, -3), 2)
        .Add(harness::Frame::Idle(35).Button(0))
        .Tap(Key::Grave)
        .Idle(3, 10);
    ASSERT_EQ(h.script.Count(), 8u);
    EXPECT_EQ(h.script.TotalMs(), 20u + 20 + 35 + 17 + 17 + 30);

    Reader in(h.platform.input);
    struct Want { uint64_t ms; bool w, shift, grave, left; int dx; };
    // Each time is the one before plus that frame's length: 10000 + 20, + 20, + 35, + 17, + 17 and
    // three times 10. Mouse movement belongs to its frame and is back at 0 in the next one that
    // has none.
    const Want want[] = {
        {10020, true,  true,  false, false, 5},
        {10040, true,  true,  false, false, 5},
        {10075, false, false, false, true,  0},
        {10092, false, false, true,  false, 0},
        {10109, false, false, false, false, 0},
        {10119, false, false, false, false, 0},
        {10129, false, false, false, false, 0},
        {10139, false, false, false, false, 0},
    };
    for (size_t pass = 0; pass < 8; ++pass) {
        ASSERT_TRUE(h.script.ApplyNext()) << pass;
        in.Read();
        const Want& x = want[pass];
        EXPECT_EQ(h.clock.NowMs(), x.ms) << pass;
        EXPECT_EQ(in.keys[Key::W] != 0, x.w) << pass;
        EXPECT_EQ(in.keys[Key::LShift] != 0, x.shift) << pass;
        EXPECT_EQ(in.keys[Key::Grave] != 0, x.grave) << pass;
        EXPECT_EQ(in.m.buttons[0] != 0, x.left) << pass;
        EXPECT_EQ(in.m.x, x.dx) << pass;
    }
    EXPECT_FALSE(h.script.ApplyNext());              // past the end nothing moves
    EXPECT_EQ(h.clock.NowMs(), 10139u);
    EXPECT_EQ(h.script.Applied(), 8u);
}

TEST(FrameScript, ApplyingFramesAllocatesNothing)
{
    harness::Harness h;
    ASSERT_TRUE(h.script.Parse("50 17 W D mouse 2 1\n50 16 button 1 Space\n"));
    // Taken after parsing, which is free to allocate; only applying the frames must not.
    size_t before = AllocationCount();
    EXPECT_GT(before, 0u);                             // the counter sees the harness being built
    // The body is empty so that nothing but ApplyNext can change the count.
    while (h.script.ApplyNext()) {
    }
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(h.script.Applied(), 100u);
    EXPECT_EQ(h.clock.NowMs(), 10000u + 50 * 17 + 50 * 16);
}

TEST(FrameScript, KeysHeldByHandStay)
{
    harness::Harness h;
    // Set directly on the input, not by a frame. Moving on to the idle frame must release A, which
    // the script pressed, without touching Escape.
    h.input.SetKey(input::Key::Escape, true);
    h.script.Add(harness::Frame::Keys({input::Key::A})).Idle(1);
    Reader in(h.platform.input);
    h.script.Apply(0);
    in.Read();
    EXPECT_TRUE(in.keys[input::Key::A] && in.keys[input::Key::Escape]);
    h.script.Apply(1);
    in.Read();
    EXPECT_FALSE(in.keys[input::Key::A]);
    EXPECT_TRUE(in.keys[input::Key::Escape]);
    // The script has frames 0 and 1, so index 2 is past the end and is refused.
    EXPECT_FALSE(h.script.Apply(2));
}

TEST(FrameScript, FramesHoldAtMostTheirKeys)
{
    harness::Frame f;
    for (int k = 1; k <= 20; ++k)
        f.Hold(uint8_t(k));
    // Keys 1 to 16 are kept in order and 17 to 20 are dropped silently, so keys[15] holds 16.
    EXPECT_EQ(f.keyCount, harness::Frame::MaxKeys);
    EXPECT_EQ(f.keys[15], 16);
}

TEST(FrameScript, ParsesWrittenScripts)
{
    harness::Harness h;
    std::string error;
    // A line is a repeat count, a length in milliseconds, then the input held. Text after # and
    // blank lines add no frame, which leaves 2 + 1 + 1 = 4.
    ASSERT_TRUE(h.script.Parse("# walk in, turn, fire\n"
                               "2 17 W LShift mouse 4 -1\n"
                               "\n"
                               "1 35 button 0 wheel -120   # fire\n"
                               "1 0 0x29 Numpad4\n",
                               &error))
        << error;
    ASSERT_EQ(h.script.Count(), 4u);
    // Index 1 is the second copy of the first line, so this also shows that the count repeats the
    // whole frame.
    const harness::Frame& walk = h.script.At(1);
    EXPECT_EQ(walk.ms, 17u);
    ASSERT_EQ(walk.keyCount, 2);
    EXPECT_EQ(walk.keys[0], input::Key::W);
    EXPECT_EQ(walk.keys[1], input::Key::LShift);
    EXPECT_EQ(walk.dx, 4);
    EXPECT_EQ(walk.dy, -1);
    const harness::Frame& fire = h.script.At(2);
    EXPECT_EQ(fire.ms, 35u);
    // Buttons are bits, so button 0 is the value 1.
    EXPECT_EQ(fire.buttons, 1);
    EXPECT_EQ(fire.wheel, -120);
    const harness::Frame& keys = h.script.At(3);
    EXPECT_EQ(keys.ms, 0u);
    ASSERT_EQ(keys.keyCount, 2);
    // A key may be given by its code in hex as well as by name.
    EXPECT_EQ(keys.keys[0], input::Key::Grave);
    EXPECT_EQ(keys.keys[1], input::Key::Numpad4);
    // 2 x 17 + 35 + 0.
    EXPECT_EQ(h.script.TotalMs(), 69u);
}

TEST(FrameScript, BadLinesAddNothing)
{
    struct Case { const char* text; const char* error; };
    // The first case has a good line before the bad one. The count must still be 0 afterwards, so
    // a script is taken whole or not at all.
    const Case cases[] = {
        {"1 17 W\nx 17\n",        "line 2: frame count expected, got \"x\""},
        {"0 17\n",                 "line 1: frame count expected, got \"0\""},
        {"1\n",                    "line 1: milliseconds expected"},
        {"1 -5\n",                 "line 1: milliseconds expected"},
        {"1 17 Jump\n",            "line 1: unknown key \"Jump\""},
        {"1 17 0x100\n",           "line 1: unknown key \"0x100\""},
        {"1 17 button 4\n",        "line 1: button 0 to 3 expected"},
        {"1 17 mouse 3\n",         "line 1: mouse DX DY expected"},
        {"1 17 wheel up\n",        "line 1: wheel amount expected"},
        {"1 17 A B C D E F G H I J K L M N O P Q\n", "line 1: more than 16 keys"},
    };
    for (const Case& c : cases) {
        harness::Harness h;
        std::string error;
        EXPECT_FALSE(h.script.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(h.script.Count(), 0u) << c.text;
    }
}

TEST(FrameScript, KeyNamesAreTheConstantNames)
{
    struct Case { const char* name; uint8_t code; };
    // Zero means no such key: names are matched by case, so "grave" fails, and so do an empty
    // name, "0x" without digits and the code zero itself.
    const Case cases[] = {
        {"Escape", 0x01}, {"D1", 0x02}, {"D0", 0x0B}, {"Grave", 0x29}, {"M", 0x32}, {"LMenu", 0x38},
        {"RMenu", 0xB8}, {"Return", 0x1C}, {"NumpadEnter", 0x9C}, {"F12", 0x58}, {"Up", 0xC8},
        {"Next", 0xD1}, {"0x1c", 0x1C}, {"grave", 0}, {"", 0}, {"0x", 0}, {"0x0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(harness::KeyFromName(c.name), c.code) << c.name;
}

} // namespace
