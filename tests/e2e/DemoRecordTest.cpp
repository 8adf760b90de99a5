// A demo made and played in the real torv as a player would: in level 1 the console's "record
// walk", a few seconds of walking, turning and firing, "stop"; then "playdemo walk" plays it back
// on the screen and reports it in sync, and the game goes on at the level selection. And a demo
// of the regression set given on the command line, "torv --playdemo FILE".
#include <gtest/gtest.h>

#include <cstring>

#include "game/demo/DemoFile.h"
#include "tests/e2e/Session.h"

namespace {

using e2e::Wait;
namespace fs = std::filesystem;

class DemoRecord : public e2e::Session {
protected:
    DemoRecord() : Session("demorecord") {}

    // The first row that starts with prefix, or empty.
    std::string RowStarting(const std::string& prefix) const
    {
        for (const std::string& row : LogRows())
            if (row.rfind(prefix, 0) == 0) return row;
        return "";
    }
    bool WaitForPrefix(const std::string& prefix, int seconds)
    {
        for (int i = 0; i < seconds * 10; ++i) {
            if (!RowStarting(prefix).empty()) return true;
            Wait(100);
        }
        return false;
    }

    // Pixels whose colour differs by more than a little between two pictures of one size.
    static int Differing(const e2e::Picture& a, const e2e::Picture& b)
    {
        if (a.width != b.width || a.height != b.height) return a.width * a.height;
        int n = 0;
        for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
            n += std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) + std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 24;
        return n;
    }
};

TEST_F(DemoRecord, RecordStopAndPlaydemoInTheConsolePlaysItBackInSync)
{
    ASSERT_TRUE(StartTorv());
    ASSERT_TRUE(IntoLevelOne()) << "level 1 did not start";
    Wait(900);

    Grave();
    Enter("record walk");
    ASSERT_TRUE(WaitFor("demo walk: recording level 1 stage 1", 5));
    Grave();
    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);   // towards the exits
    torv.KeyDown("w");
    Wait(1200);
    torv.MoveMouse(-60, 0);
    torv.Click();
    Wait(800);
    torv.MoveMouse(80, 10);
    Wait(700);
    torv.KeyUp("w");
    Wait(300);
    Grave();
    Enter("stop");
    ASSERT_TRUE(WaitForPrefix("demo walk: written, ", 5));
    EXPECT_TRUE(fs::exists(dir / "demos" / "walk.dem"));
    {
        // The size of the stream of passes, for the bytes a minute of play takes: it follows the
        // header's 129 bytes and the checkpoint, each behind its 32-bit length.
        const std::string file = e2e::Slurp(dir / "demos" / "walk.dem");
        uint32_t checkpoint = 0, stream = 0;
        if (file.size() > 133) std::memcpy(&checkpoint, file.data() + 129, 4);
        if (file.size() >= 137ull + checkpoint) std::memcpy(&stream, file.data() + 133 + checkpoint, 4);
        std::printf("%s: stream %u bytes\n", RowStarting("demo walk: written, ").c_str(), stream);
    }
    Step("01_recorded");

    Enter("playdemo walk");
    ASSERT_TRUE(WaitForPrefix("demo walk: playing level 1 stage 1, ", 5));
    Wait(1500);
    EXPECT_GT(Step("02_playing"), 50000);            // the level on the screen as it plays
    ASSERT_TRUE(WaitForPrefix("demo walk: in sync to its end (", 30)) << RowStarting("demo walk: out of sync");
    EXPECT_EQ(RowStarting("Error: "), "");
    Wait(1500);
    EXPECT_GT(Step("03_level_selection"), 50000);
    EXPECT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
}

TEST_F(DemoRecord, PlaydemoOnTheCommandLinePlaysTheStageInSyncAndStaysOnTheLevelSelection)
{
    const std::string file = e2e::Slurp(std::string(TORV_SOURCE_DIR) + "/tests/fixtures/demos/normal-level1.dem");
    DemoReader r;
    std::string error;
    ASSERT_TRUE(r.Load(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &error)) << error;
    ASSERT_EQ(r.EndKind(), DemoEnd::LevelCompleted);
    std::ofstream(dir / "level1run.dem", std::ios::binary) << file;

    ASSERT_TRUE(StartTorv({"--playdemo", "level1run.dem"}));
    ASSERT_TRUE(WaitForPrefix("demo level1run: playing ", 10));
    EXPECT_EQ(RowStarting("demo level1run: playing "), "demo level1run: playing level 1 stage 1, " +
                                                           std::to_string(r.Passes()) + " passes, " +
                                                           std::to_string(r.TotalMs() / 1000) + " s");
    ASSERT_TRUE(WaitFor("Inicializace hry OK.", 20));
    Wait(1500);
    Step("04_cmdline_playing");
    const e2e::Picture early = last;
    Wait(2500);
    const int lit = Step("05_cmdline_playing");
    const e2e::Picture later = last;

    const std::string end = "demo level1run: in sync to its end (" + std::to_string(r.Seconds()) +
                            " s, level result " + std::to_string(r.EndResult()) + ")";
    ASSERT_TRUE(WaitFor(end, 30 + int(r.TotalMs() / 1000))) << RowStarting("Error: demo");
    EXPECT_EQ(RowStarting("Error: demo"), "");       // the demo's sound may find no audio device here
    Wait(3000);
    EXPECT_TRUE(torv.Running());
    const int menuLit = Step("06_cmdline_level_selection");
    const e2e::Picture menu = last;
    EXPECT_GT(menuLit, 50000);                       // the level selection, not a blank window

    // The stage while it played: lit, unlike the level selection's picture, and moving.
    const int pixels = menu.width * menu.height;
    std::printf("playing: %d lit; %d of %d differ from the level selection, %d between 1.5 s and 4 s\n", lit,
                Differing(later, menu), pixels, Differing(early, later));
    EXPECT_GT(lit, pixels / 2);
    EXPECT_GT(Differing(early, menu), pixels / 2);
    EXPECT_GT(Differing(later, menu), pixels / 2);
    EXPECT_GT(Differing(early, later), pixels / 20);
    EXPECT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
}

}  // namespace

