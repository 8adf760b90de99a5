// A session of the real torv on a fresh demo campaign: the folder with the campaign and the setup
// tool's record, screenshots beside the test, the game log read back as rows.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Driver.h"
#include "tests/harness/CampaignFolder.h"
#include "tools/formats/Texts.h"

namespace e2e {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The demo's levels 1 and 7 start the player at (150, 0, 384) facing +z, his eye 90 above the floor;
// the mouse turns him by 0.002 rad a unit, a positive x to the right (from +x towards -z).
constexpr int StartX = 150, StartZ = 384, Eye = 90;

// Mouse units that turn the view by an angle.
inline int Units(double radians) { return int(std::lround(radians / 0.002)); }
// Mouse units (negative upwards) that move the view from the eye onto height y at distance d.
inline int Pitch(double y, double d) { return -Units(std::atan((y - Eye) / d)); }

// An object of a fixture level, standing at (x, z) on the floor of the given stage.
inline fmt::PlacedObjectText Standing(int model, int x, int z, int stage = 1)
{
    fmt::PlacedObjectText o;
    o.model = model;
    o.stage1 = stage;
    o.keys = {{x, 4, z}, {x, 4, z}};                 // walking between two equal points: standing
    return o;
}

class Session : public ::testing::Test {
protected:
    explicit Session(std::string name) : name_(std::move(name)) {}

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        dir = fs::absolute(name_);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(harness::CopyCampaignFolder(dir.string(), &error)) << error;
        // The setup tool's record: 640 x 480 in a window, sound and music off, logging high.
        const uint8_t record[48] = {0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0,
                                    1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1,
                                    0, 0, 2, 2, 2, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0};
        std::ofstream(dir / "setup.dat", std::ios::binary).write(reinterpret_cast<const char*>(record), 48);
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }

    bool StartTorv(const std::vector<std::string>& args = {})
    {
        return torv.Start(std::string(TORV_BINARY_DIR) + "/game/torv", dir.string(), args);
    }

    // A screenshot beside the test, kept in last; returns how many pixels are not black.
    int Step(const char* name)
    {
        e2e::Picture p;
        const std::string png = std::string(TORV_BINARY_DIR) + "/tests/e2e/" + name_ + "_" + name + ".png";
        if (!torv.Shot(png, &p)) {
            ADD_FAILURE() << "no screenshot at " << name;
            return 0;
        }
        int lit = 0;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) lit += p.rgb[i] > 16 || p.rgb[i + 1] > 16 || p.rgb[i + 2] > 16;
        last = p;
        return lit;
    }
    std::vector<std::string> LogRows() const
    {
        std::string log = Slurp(dir / "gamelog.html");
        std::vector<std::string> rows;
        const std::string open = "<TD WIDTH=\"100%\"";
        for (size_t at = log.find(open); at != std::string::npos; at = log.find(open, at + 1)) {
            size_t text = log.find("&nbsp;&nbsp;", at);
            size_t end = log.find("</TD>", at);
            if (text == std::string::npos || end == std::string::npos || text > end) continue;
            std::string row = log.substr(text + 12, end - text - 12);
            if (row.rfind("<B>", 0) == 0) row = row.substr(3, row.size() - 7);
            rows.push_back(row);
        }
        return rows;
    }
    int Count(const std::string& row) const
    {
        int n = 0;
        for (const std::string& r : LogRows()) n += r == row;
        return n;
    }
    bool Logged(const std::string& row) const { return Count(row) > 0; }
    // Until row has been written more than `before` times.
    bool WaitFor(const std::string& row, int seconds, int before = 0)
    {
        for (int i = 0; i < seconds * 10; ++i) {
            if (Count(row) > before) return true;
            Wait(100);
        }
        return false;
    }

    // The console's keys: each down for 150 ms, then up long enough for the game to see it released.
    void Type(const std::string& text)
    {
        for (char c : text) {
            const std::string key = c == ' ' ? "space" : std::string(1, c);
            torv.KeyDown(key);
            Wait(150);
            torv.KeyUp(key);
            Wait(90);
        }
    }
    void Enter(const std::string& line)
    {
        Type(line);
        torv.KeyDown("Return");
        Wait(150);
        torv.KeyUp("Return");
        Wait(150);
    }
    void Grave()                                     // opens or closes the console
    {
        torv.KeyDown("grave");
        Wait(150);
        torv.KeyUp("grave");
        Wait(250);
    }

    // The red hit flash covers the whole window, the black bars too: a bar pixel gone dark red.
    static bool RedFlash(const e2e::Picture& p)
    {
        const uint8_t* c = p.At(20, 30);
        return c[0] >= 20 && c[1] < 8 && c[2] < 8;
    }

    // The window's pixels into last, without a PNG: for polling the screen between steps.
    bool Grab() { return torv.Shot("", &last); }

    // Polls the screen for up to ms until seen(last) holds; the frame it held on is kept as a PPM
    // beside the test.
    template <class Seen>
    bool Watch(int ms, const char* name, Seen seen)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (!Grab()) return false;
            if (seen(last)) {
                std::error_code ec;
                fs::copy_file(dir / "shot.ppm", fs::path(TORV_BINARY_DIR) / "tests/e2e" / (name_ + "_" + name + ".ppm"),
                              fs::copy_options::overwrite_existing, ec);
                return true;
            }
        }
        return false;
    }

    // Turns the view, in steps the game reads as mouse motion.
    void Look(int dx, int dy)
    {
        while (dx != 0 || dy != 0) {
            const int sx = std::abs(dx) > 150 ? (dx > 0 ? 150 : -150) : dx;
            const int sy = std::abs(dy) > 150 ? (dy > 0 ? 150 : -150) : dy;
            torv.MoveMouse(sx, sy);
            dx -= sx;
            dy -= sy;
        }
        Wait(250);
    }

    // Level n's objects in data.pak replaced by a fixture's.
    void PutLevel(int n, const fmt::LevelText& level)
    {
        std::string text, error;
        ASSERT_TRUE(fmt::WriteLevelText(level, &text, &error)) << error;
        ASSERT_TRUE(PutPakEntry((dir / "data" / "data.pak").string(), "level" + std::to_string(n) + ".txt", text, &error))
            << error;
    }

    // The intro skipped, New Game, Normal, the level whose picture is at (x, y) on the level
    // selection (level 1's by default) and the shop's play item, at 640 x 480, with a screenshot
    // of each screen on the way.
    bool IntoLevelOne() { return IntoLevel(122, 170); }
    bool IntoLevel(int pictureX, int pictureY)
    {
        Wait(800);
        for (int i = 0; i < 5; ++i) {
            torv.Key("space");
            Wait(700);
        }
        Wait(800);                                   // the main menu fades in
        Step("00_main_menu");
        torv.Point(150, 300);                        // "New Game"
        torv.Click();
        Wait(700);
        torv.Point(325, 300);                        // "Normal", beside it
        torv.Click();
        Wait(1300);
        Step("00_level_select");
        torv.Point(pictureX, pictureY);
        torv.Click();
        Wait(1300);
        Step("00_shop");
        torv.Point(542, 261);                        // the shop's play item
        torv.Click();
        return WaitFor("Inicializace hry OK.", 20);
    }

    fs::path     dir;
    e2e::Torv    torv;
    e2e::Picture last;

private:
    std::string name_;
};

} // namespace e2e
