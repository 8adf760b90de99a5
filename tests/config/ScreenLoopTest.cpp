// torv.cfg's screen through the real game on the recording device: the size the back buffer
// gets, the 2D layout, the console's "resolution" with native, torv.cfg written back, and
// setup.dat keeping the record's own size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/core/Settings.h"
#include "tests/console/ConsoleRig.h"

namespace {

using consoletest::ConsoleRig;
using consoletest::ConsoleSettings;

// The width and height setup.dat holds now.
std::string StoredSize(const ConsoleRig& rig)
{
    const std::string bytes = rig.h->ReadFile("setup.dat");
    // Any other length comes back as "size N", so the comparison fails showing the length and the
    // memcpy never reads past the bytes. Width and height are the first two int32_t values.
    if (bytes.size() != 48) return "size " + std::to_string(bytes.size());
    int32_t wh[2];
    std::memcpy(wh, bytes.data(), sizeof wh);
    return std::to_string(wh[0]) + "x" + std::to_string(wh[1]);
}

std::string BackBuffer(const ConsoleRig& rig)
{
    return std::to_string(rig.game->presentParams.backBufferWidth) + "x" +
           std::to_string(rig.game->presentParams.backBufferHeight);
}

TEST(ScreenConfig, SizesReachTheBackBufferAndSetupDatKeepsItsOwn)
{
    struct Case {
        const char* cfg;
        Settings    record;
        const char* backBuffer;
        int32_t     layoutWidth, layoutHeight;
    };
    // Without widescreen the layout is the back buffer's size. With it the layout stays at
    // 1024x768, whether the back buffer is larger (1920x1200) or smaller (320x240). A resolution
    // line overrides the record's 800x600.
    const Case cases[] = {
        {"", ConsoleSettings(), "640x480", 640, 480},
        {"resolution 1280x720\n", ConsoleSettings(), "1280x720", 1280, 720},
        {"resolution native\n", ConsoleSettings(), "1024x768", 1024, 768},   // the recorder's desktop
        {"widescreen 1\n", ConsoleSettings(), "640x480", 1024, 768},
        {"widescreen 1\nresolution 1920x1200\n", ConsoleSettings(800, 600), "1920x1200", 1024, 768},
        {"widescreen 1\n", ConsoleSettings(320, 240), "320x240", 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        ConsoleRig rig(c.record, false, true, c.cfg);
        ASSERT_TRUE(rig.Ok());
        rig.Passes(2);
        EXPECT_EQ(BackBuffer(rig), c.backBuffer);
        EXPECT_EQ(gSettings.width, c.layoutWidth);
        EXPECT_EQ(gSettings.height, c.layoutHeight);
        // gSettings holds the layout's size by now, not the record's. In the second case its width
        // is 1280 while setup.dat must still say 640x480, so writing the two fields out as they
        // stand would fail the next check.
        ASSERT_TRUE(SaveSettings(gSettings));        // what the options screen does on leaving
        EXPECT_EQ(StoredSize(rig), std::to_string(c.record.width) + "x" + std::to_string(c.record.height));
        EXPECT_EQ(rig.h->ReadFile("torv.cfg"), c.cfg);   // untouched
    }
}

TEST(ScreenConfig, TheConsolesResolutionTakesNativeAndWritesTorvCfgBack)
{
    {
        ConsoleRig rig;                              // no torv.cfg: the original's command
        ASSERT_TRUE(rig.Ok());
        rig.OpenConsole();
        rig.Enter("resolution 800");
        EXPECT_EQ(rig.Newest(1)[0], "Rozliseni: 800 x 600");
        EXPECT_FALSE(rig.h->ReadFile("torv.cfg").size());
        EXPECT_EQ(BackBuffer(rig), "800x600");

        // The desktop grows after the start, so 1920 x 1080 can come only from a desktop size read
        // when the command runs, not from one kept since the game began.
        rig.h->recorder->config.desktop.width = 1920;
        rig.h->recorder->config.desktop.height = 1080;
        rig.Enter("resolution native");
        EXPECT_EQ(rig.Newest(1)[0], "Rozliseni: 1920 x 1080");
        EXPECT_EQ(BackBuffer(rig), "1920x1080");
        EXPECT_EQ(rig.h->ReadFile("torv.cfg"), "resolution native\n");
        ASSERT_TRUE(SaveSettings(gSettings));
        EXPECT_EQ(StoredSize(rig), "800x600");      // the last of the four chosen
    }
    {
        // The first rig went with its scope, so this game has gSettings to itself. The comments
        // and the unknown name fov all have to survive the command.
        ConsoleRig rig(ConsoleSettings(), false, true, "# mine\nwidescreen 1\nresolution 1280x720 # tv\nfov 90\n");
        ASSERT_TRUE(rig.Ok());
        rig.OpenConsole();
        rig.Enter("resolution 1024");
        EXPECT_EQ(rig.Newest(1)[0], "Rozliseni: 1024 x 768");
        EXPECT_EQ(BackBuffer(rig), "1024x768");
        EXPECT_EQ(gSettings.width, 1024);
        // The plain command has to change an existing resolution line too, or the old 1280x720
        // would override setup.dat at the next start. Only the value is replaced.
        EXPECT_EQ(rig.h->ReadFile("torv.cfg"), "# mine\nwidescreen 1\nresolution 1024x768 # tv\nfov 90\n");
        ASSERT_TRUE(SaveSettings(gSettings));
        EXPECT_EQ(StoredSize(rig), "1024x768");
    }
}

// The pointer is placed before the press, and the game gets one whole pass with the button down
// and one with it up. x and y are layout coordinates, as the callers work them out from
// gSettings.height.
void Click(ConsoleRig& rig, int32_t x, int32_t y)
{
    rig.game->pointerX = x;
    rig.game->pointerY = y;
    rig.h->input.SetButton(0, true);
    rig.Pass();
    rig.h->input.SetButton(0, false);
    rig.Pass();
}

// The size is the menu's pending choice, but the colours come from gSettings, where a click on the
// row changes them before OK is pressed.
std::string Listed(const Game& g)
{
    return std::to_string(g.menu.pendingWidth) + "x" + std::to_string(g.menu.pendingHeight) + "x" +
           std::to_string(gSettings.colors);
}

TEST(ScreenConfig, TheOptionsScreenListsTheScreensSizeAndKeepsItOnOk)
{
    struct Case {
        const char* cfg;
        Settings    record;
        const char* listed;                          // on entering, then after the colours only changed
        const char* coloursChanged;
        const char* backBuffer;
    };
    // In the second case the layout is 1024x768, so a list filled from gSettings.width and height
    // would show that instead of 800x600.
    const Case cases[] = {
        {"", ConsoleSettings(), "640x480x16", "640x480x32", "640x480"},
        {"widescreen 1\n", ConsoleSettings(800, 600), "800x600x16", "800x600x32", "800x600"},
        {"widescreen 1\nresolution 1920x1080\n", ConsoleSettings(), "1920x1080x16", "1920x1080x32", "1920x1080"},
        {"resolution native\n", ConsoleSettings(), "1024x768x16", "1024x768x32", "1024x768"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        ConsoleRig rig(c.record, false, false, c.cfg);
        ASSERT_TRUE(rig.Ok());
        Game& g = *rig.game;
        const int32_t layoutWidth = gSettings.width, h = gSettings.height;
        g.SetMainMenuItems();
        g.mode = g.nextMode = 3;
        g.modeTimer = 2000;
        g.ResetFrameClock(true);
        // Rows are 40 high and counted up from the bottom, so the items must be set before
        // itemCount is read. With 5 items and a height of 480 the click lands at 480 - 120 - 20 =
        // 340.
        Click(rig, 100, h + (2 - g.menu.itemCount) * 40 - 20);   // "Options"
        for (int i = 0; i < 36; ++i) rig.Pass();
        // The clicks that follow mean something only on mode 11, so the test stops here if 36
        // passes did not bring it up.
        ASSERT_EQ(g.mode, 11);
        EXPECT_EQ(Listed(g), c.listed);
        Click(rig, 100, h - 400);                    // the resolution row: the colours first
        EXPECT_EQ(Listed(g), c.coloursChanged);
        // Only the colours differ on leaving, so OK must not take the listed size for a new
        // choice: a 1920x1080 from torv.cfg stays out of setup.dat.
        Click(rig, 100, h - 20);                     // OK
        EXPECT_EQ(BackBuffer(rig), c.backBuffer);
        EXPECT_EQ(gSettings.width, layoutWidth);
        EXPECT_EQ(rig.h->ReadFile("torv.cfg"), c.cfg);
        EXPECT_EQ(StoredSize(rig), std::to_string(c.record.width) + "x" + std::to_string(c.record.height));
    }
}

TEST(ScreenConfig, AWindowAtNativeSizeTakesTheSizeItIsGiven)
{
    struct Case {
        const char* cfg;
        int         width, height;                   // the window's new client size
        uint32_t    backWidth, backHeight;
        int32_t     layoutWidth, layoutHeight;
        const char* row;                             // the log row of the change, or none
    };
    // Only a window at native size follows the message, and widescreen decides whether the layout
    // goes along: 1280x720 moves it, while 1600x900 with widescreen leaves it at 1024x768.
    const Case cases[] = {
        {"resolution native\n", 1280, 720, 1280, 720, 1280, 720, "Obrazovka 1280 x 720, widescreen 0"},
        {"resolution native\nwidescreen 1\n", 1600, 900, 1600, 900, 1024, 768, "Obrazovka 1600 x 900, widescreen 1"},
        {"resolution native\n", 1024, 768, 1024, 768, 1024, 768, nullptr},   // its size already
        {"resolution native\n", 200, 100, 1024, 768, 1024, 768, nullptr},    // too small to draw at
        {"resolution native\n", 1280, 0, 1024, 768, 1024, 768, nullptr},     // minimised
        {"resolution 1280x720\n", 1600, 900, 1280, 720, 1280, 720, nullptr},
        {"", 1600, 900, 640, 480, 640, 480, nullptr},                        // the original's window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cfg) + std::to_string(c.width) + "x" + std::to_string(c.height));
        ConsoleRig rig(ConsoleSettings(), false, true, c.cfg);
        ASSERT_TRUE(rig.Ok());
        rig.Passes(2);
        const std::vector<std::string> before = LogRows();
        // The message packs the width into the low 16 bits and the height above them: 1280 x 720
        // is 720 * 65536 + 1280 = 47187200. It is posted, so its effect is checked only after the
        // passes below.
        ASSERT_TRUE(rig.h->headless->Post(window::Message::Size, 0, intptr_t(c.width | c.height << 16)));
        rig.Passes(2);
        EXPECT_EQ(rig.game->presentParams.backBufferWidth, c.backWidth);
        EXPECT_EQ(rig.game->presentParams.backBufferHeight, c.backHeight);
        EXPECT_EQ(rig.game->viewport.width, c.backWidth);
        EXPECT_EQ(gSettings.width, c.layoutWidth);
        EXPECT_EQ(gSettings.height, c.layoutHeight);
        const std::vector<std::string> rows = LogRows();
        // Counting by prefix catches a row with any size, so the cases without a change prove that
        // nothing was logged, and a change repeated on the second pass would count as 2. Starting
        // at before.size() relies on the log only growing.
        const int added = int(std::count_if(rows.begin() + long(before.size()), rows.end(), [](const std::string& r) {
            return r.rfind("Obrazovka ", 0) == 0;
        }));
        EXPECT_EQ(added, c.row ? 1 : 0);
        if (c.row) {
            EXPECT_NE(std::find(rows.begin() + long(before.size()), rows.end(), c.row), rows.end());
        }
        EXPECT_EQ(rig.h->ReadFile("torv.cfg"), c.cfg);   // native stays native
    }
}

} // namespace
