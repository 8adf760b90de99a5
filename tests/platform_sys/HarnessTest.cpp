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
        harness::Harness h;
        ASSERT_TRUE(h.Ready());
        inside = Cwd();
        EXPECT_EQ(inside, h.directory);
        EXPECT_NE(inside, before);
        EXPECT_TRUE(std::filesystem::is_empty(inside));
        ASSERT_TRUE(h.WriteFile("data/scores.dat", std::string("abc", 3)));
        EXPECT_EQ(h.ReadFile("data/scores.dat"), "abc");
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
    record[0] = char(0x80);
    record[1] = 0x02;                                  // 640
    h.system.EmulateProgram("setup", "setup.dat", record, 0, 1);
    std::string setup = h.system.ProgramDirectory() + "/setup";
    const char* argv[] = {setup.c_str(), nullptr};

    EXPECT_FALSE(h.Exists("setup.dat"));
    EXPECT_EQ(h.platform.system->RunAndWait(setup.c_str(), argv), 0);
    EXPECT_EQ(h.ReadFile("setup.dat"), record);
    std::remove("setup.dat");
    EXPECT_EQ(h.platform.system->RunAndWait(setup.c_str(), argv), 0);   // the user cancelled this time
    EXPECT_FALSE(h.Exists("setup.dat"));
    EXPECT_EQ(h.system.RunsOf("setup"), 2);
    ASSERT_EQ(h.system.runs.size(), 2u);
    EXPECT_EQ(h.system.runs[0].program, setup);
    EXPECT_EQ(h.system.runs[0].argv, std::vector<std::string>{setup});

    const char* other[] = {"browser", nullptr};
    EXPECT_EQ(h.platform.system->RunAndWait("/usr/bin/browser", other), -1);

    EXPECT_TRUE(h.platform.system->OpenUrl("http://scores.example/sendscore.php?jmeno=x"));
    h.system.openUrlResult = false;
    EXPECT_FALSE(h.platform.system->OpenUrl("http://b"));
    EXPECT_EQ(h.system.urls, (std::vector<std::string>{"http://scores.example/sendscore.php?jmeno=x", "http://b"}));
}

// Reads the scripted devices as the game's input does once per pass.
struct Reader {
    std::unique_ptr<input::Device> keyboard, mouse;
    uint8_t keys[256] = {};
    input::MouseState m{};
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
        ASSERT_EQ(keyboard->GetDeviceState(256, keys), input::Result::Ok);
        ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), input::Result::Ok);
    }
};

TEST(FrameScript, EachPassGetsItsTimeAndInput)
{
    harness::Harness h;
    namespace Key = input::Key;
    h.script.Add(harness::Frame::Keys({Key::W, Key::LShift}, 20).Mouse(5, -3), 2)
        .Add(harness::Frame::Idle(35).Button(0))
        .Tap(Key::Grave)
        .Idle(3, 10);
    ASSERT_EQ(h.script.Count(), 8u);
    EXPECT_EQ(h.script.TotalMs(), 20u + 20 + 35 + 17 + 17 + 30);

    Reader in(h.platform.input);
    struct Want { uint64_t ms; bool w, shift, grave, left; int dx; };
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

TEST(FrameScript, KeysHeldByHandStay)
{
    harness::Harness h;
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
    EXPECT_FALSE(h.script.Apply(2));
}

TEST(FrameScript, FramesHoldAtMostTheirKeys)
{
    harness::Frame f;
    for (int k = 1; k <= 20; ++k)
        f.Hold(uint8_t(k));
    EXPECT_EQ(f.keyCount, harness::Frame::MaxKeys);
    EXPECT_EQ(f.keys[15], 16);
}

} // namespace
