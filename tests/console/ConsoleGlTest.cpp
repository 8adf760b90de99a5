// The console on OpenGL, read back from screenshots: its lines oldest first down the left, the
// prompt and the input line below them, the frame-rate lines it switches on, and the device
// resets of its commands with the picture at the new size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/world/LevelMap.h"
#include "platform/image/Image.h"
#include "tests/console/ConsoleRig.h"

namespace {

using namespace consoletest;

struct Shot {
    uint32_t  w = 0, h = 0;
    uint32_t* px = nullptr;
    Shot() = default;
    Shot(const Shot&) = delete;
    ~Shot() { image::FreeArgb(px); }
    void Take()
    {
        image::FreeArgb(px);
        px = nullptr;
        std::filesystem::remove("Screenshots/shot0.bmp");
        ASSERT_TRUE(gGame->SaveScreenshot());
        std::string bmp;
        {
            FILE* f = std::fopen("Screenshots/shot0.bmp", "rb");
            ASSERT_NE(f, nullptr);
            char buf[65536];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bmp.append(buf, n);
            std::fclose(f);
        }
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &w, &h, &px));
    }
    uint32_t At(uint32_t x, uint32_t y) const { return px[y * w + x] & 0x00FFFFFFu; }
    static uint32_t R(uint32_t c) { return c >> 16 & 255; }
    static uint32_t G(uint32_t c) { return c >> 8 & 255; }
    static uint32_t B(uint32_t c) { return c & 255; }
    // Pixels of [x0, x1) x [y0, y1) that pass test.
    template <typename Test>
    int Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Test test) const
    {
        int n = 0;
        for (uint32_t y = y0; y < y1 && y < h; ++y)
            for (uint32_t x = x0; x < x1 && x < w; ++x) n += test(At(x, y), x, y);
        return n;
    }
};

bool White(uint32_t c) { return Shot::R(c) > 200 && Shot::G(c) > 200 && Shot::B(c) > 200; }
bool Yellow(uint32_t c) { return Shot::R(c) > 160 && Shot::G(c) > 160 && Shot::B(c) < 120; }

TEST(ConsoleGl, TheLinesTheInputLineAndTheFrameRateLinesArePainted)
{
    ConsoleRig rig(ConsoleSettings(640, 480), true);
    ASSERT_TRUE(rig.Ok()) << "no OpenGL display";
    Game& g = *rig.game;
    std::filesystem::create_directories("Screenshots");
    rig.Pass();
    g.RenderFrame();
    Shot closed;
    ASSERT_NO_FATAL_FAILURE(closed.Take());
    ASSERT_EQ(closed.w, 640u);
    EXPECT_EQ(closed.Count(0, 0, 640, 60, [](uint32_t c, uint32_t, uint32_t) { return c != 0; }), 0);

    rig.OpenConsole();
    rig.ClearRing();
    rig.Enter("fps on");                             // lines 7, 8 and 9 of the ring, oldest first
    rig.Type("hud");
    g.RenderFrame();
    Shot open;
    ASSERT_NO_FATAL_FAILURE(open.Take());

    // White text that the closed console's picture did not have, line by line 30 pixels apart.
    auto newWhite = [&](uint32_t c, uint32_t x, uint32_t y) { return White(c) && !White(closed.At(x, y)); };
    const bool written[10] = {false, false, false, false, false, false, false, true, false, true};
    for (int i = 0; i < 10; ++i) {
        const uint32_t y = 60 + 30 * static_cast<uint32_t>(i);
        const int lit = open.Count(0, y, 640, y + 26, newWhite);
        if (written[i]) EXPECT_GT(lit, 25) << "line " << i;
        else EXPECT_EQ(lit, 0) << "line " << i;
    }
    // "Zobrazeni FPS je zapnute." is wider than "fps on".
    auto right = [&](uint32_t y) {
        uint32_t r = 0;
        open.Count(0, y, 640, y + 26, [&](uint32_t c, uint32_t x, uint32_t yy) {
            if (newWhite(c, x, yy) && x > r) r = x;
            return false;
        });
        return r;
    };
    EXPECT_LT(right(270), 120u);
    EXPECT_GT(right(330), 200u);
    EXPECT_EQ(open.Count(0, 60, 5, 360, newWhite), 0);          // left-aligned at x = 5

    // The prompt at x = 5 and "hud" from x = 20, yellow, at y = 380.
    auto yellow = [](uint32_t c, uint32_t, uint32_t) { return Yellow(c); };
    EXPECT_GT(open.Count(5, 380, 19, 406, yellow), 3);
    EXPECT_GT(open.Count(20, 380, 80, 406, yellow), 30);
    EXPECT_EQ(open.Count(90, 380, 640, 406, yellow), 0);
    EXPECT_EQ(closed.Count(0, 380, 640, 406, yellow), 0);

    // The frame-rate lines on the black band above the picture.
    auto lit = [](uint32_t c, uint32_t, uint32_t) { return Shot::R(c) > 150; };
    EXPECT_GT(open.Count(5, 10, 300, 24, lit), 30);
    EXPECT_GT(open.Count(5, 30, 300, 44, lit), 30);
}

TEST(ConsoleGl, DeviceCommandsResetTheDeviceAndThePictureTakesTheNewSize)
{
    Settings settings = ConsoleSettings(640, 480);
    settings.clear = 2;                              // the bars black every frame, not once a second
    ConsoleRig rig(settings, true);
    ASSERT_TRUE(rig.Ok()) << "no OpenGL display";
    Game& g = *rig.game;
    std::filesystem::create_directories("Screenshots");
    rig.OpenConsole();

    struct Case { const char* line; uint32_t w, h; };
    const Case cases[] = {
        {"resolution 800", 800, 600}, {"colors 32", 800, 600}, {"fsaa low", 800, 600},
        {"vsync on", 800, 600},       {"res", 800, 600},       {"resolution 1024", 1024, 768},
        {"fsaa off", 1024, 768},      {"resolution 320", 320, 240},
    };
    for (const Case& c : cases) {
        const size_t mark = LogRows().size();
        rig.Enter(c.line);
        rig.Press(Key::Grave);                       // closed, so its lines leave the top band black
        g.RenderFrame();
        Shot s;
        ASSERT_NO_FATAL_FAILURE(s.Take());
        rig.OpenConsole();
        EXPECT_EQ(s.w, c.w) << c.line;
        EXPECT_EQ(s.h, c.h) << c.line;
        // The level fills the letterbox band and the band above stays black.
        const uint32_t top = (c.h - c.w * 9 / 16) / 2;
        auto any = [](uint32_t px, uint32_t, uint32_t) { return px != 0; };
        EXPECT_GT(s.Count(0, top, c.w, top + c.w * 9 / 16, any), static_cast<int>(c.w * c.w / 8)) << c.line;
        EXPECT_EQ(s.Count(0, 0, c.w, top > 4 ? top - 4 : 0, any), 0) << c.line;
        std::vector<std::string> rows = LogRows();
        rows.erase(rows.begin(), rows.begin() + static_cast<long>(mark));
        EXPECT_NE(std::find(rows.begin(), rows.end(), "Obnovuju hru..."), rows.end()) << c.line;
        for (const std::string& r : rows) EXPECT_NE(r.rfind("Error:", 0), 0u) << c.line << ": " << r;
    }
}

} // namespace
