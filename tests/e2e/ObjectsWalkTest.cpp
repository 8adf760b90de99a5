// The real torv on the demo campaign with its objects, played through X as a person would: level 1
// starts with its models and sky box, the door across the first corridor opens for a player who
// walks up to it (the only way on to stage 2), Alt+Enter keeps the picture with its objects, and
// the shut-down releases the objects. Screenshots beside the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Driver.h"

namespace {

namespace fs = std::filesystem;

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class ObjectsWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        dir = fs::absolute("objectswalk");
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string demo = std::string(TORV_BINARY_DIR) + "/tools/demo/torvdemo";
        ASSERT_EQ(e2e::Tool({demo, dir.string()}).find("error"), std::string::npos);
        // 640 x 480 in a window, sky box on, sound and music off, logging high.
        const uint8_t record[48] = {0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0,
                                    1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1,
                                    0, 0, 2, 2, 2, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0};
        std::ofstream(dir / "setup.dat", std::ios::binary).write(reinterpret_cast<const char*>(record), 48);
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // A screenshot beside the test; the count of pixels that are not black.
    int Step(const char* name, e2e::Picture* out = nullptr)
    {
        e2e::Picture p;
        const std::string png = std::string(TORV_BINARY_DIR) + "/tests/e2e/objects_" + name + ".png";
        if (!torv.Shot(png, &p)) {
            ADD_FAILURE() << "no screenshot at " << name;
            return 0;
        }
        int lit = 0;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) lit += p.rgb[i] > 16 || p.rgb[i + 1] > 16 || p.rgb[i + 2] > 16;
        if (out) *out = p;
        return lit;
    }
    bool WaitFor(const std::string& row, int seconds) { return e2e::WaitForRow(dir.string(), row, seconds); }

    fs::path  dir;
    e2e::Torv torv;
};

TEST_F(ObjectsWalk, TheFirstDoorOpensForAPlayerWalkingUpToIt)
{
    ASSERT_TRUE(torv.Start(std::string(TORV_BINARY_DIR) + "/game/torv", dir.string()));
    Wait(800);
    for (int i = 0; i < 5; ++i) {
        torv.Key("space");
        Wait(700);
    }
    Wait(800);
    torv.Point(150, 300);                            // "New Game"
    torv.Click();
    Wait(700);
    torv.Point(325, 300);                            // "Normal"
    torv.Click();
    Wait(1300);
    torv.Point(122, 170);                            // level 1
    torv.Click();
    Wait(1300);
    torv.Point(542, 261);                            // the shop's play item
    torv.Click();
    ASSERT_TRUE(WaitFor("Inicializace hry OK.", 20)) << "level 1 did not start";
    const std::vector<std::string> start = e2e::GameLogRows(dir.string());
    for (const char* row : {"Loadmodels ok.", "Nahravam Skybox...", "Skybox nahrany OK..."})
        EXPECT_NE(std::find(start.begin(), start.end(), row), start.end()) << row;
    Wait(900);

    // Face the corridor (a quarter turn to the right): its door stands closed at the far end.
    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);
    Wait(300);
    e2e::Picture ahead;
    EXPECT_GT(Step("1_door_ahead", &ahead), 50000);
    // The closed door's yellow band across the corridor's end, at the centre of the picture.
    int yellow = 0;
    for (int y = 180; y < 230 && ahead.width == 640; ++y)
        for (int x = 280; x < 360; ++x) {
            const uint8_t* c = ahead.At(x, y);
            yellow += c[0] > 150 && c[1] > 100 && c[2] < 80;
        }
    EXPECT_GT(yellow, 300);
    EXPECT_FALSE(e2e::GameLogged(dir.string(), "New stage loaded."));

    // Walk: the door rises as the player comes near, and stage 1's exit lies behind it.
    torv.KeyDown("w");
    const bool through = WaitFor("New stage loaded.", 20);
    torv.KeyUp("w");
    EXPECT_TRUE(through) << "the door did not let the player through";
    Wait(800);
    e2e::Picture before;
    EXPECT_GT(Step("2_stage2", &before), 50000);

    // Alt+Enter to full screen and back: the picture comes back.
    torv.Key("alt+Return");
    ASSERT_TRUE(WaitFor("Prepnuti na celou obrazovku!", 5));
    Wait(1200);
    torv.Key("alt+Return");
    ASSERT_TRUE(WaitFor("Prepnuti do okna!", 5));
    Wait(1500);
    EXPECT_GT(Step("3_after_alt_enter"), 50000);

    ASSERT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
    const std::vector<std::string> rows = e2e::GameLogRows(dir.string());
    for (const std::string& r : rows) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
    auto released = std::find(rows.begin(), rows.end(), "Objekty uvolneny z pameti.");
    auto panels = std::find(rows.begin(), rows.end(), "Textury panelu odstraneny.");
    EXPECT_NE(released, rows.end());
    EXPECT_LT(released, panels);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
}

} // namespace
