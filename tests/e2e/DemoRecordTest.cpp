// A demo made and played in the real torv as a player would: in level 1 the console's "record
// walk", a few seconds of walking, turning and firing, "stop"; then "playdemo walk" plays it back
// on the screen and reports it in sync, and the game goes on at the level selection.
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
