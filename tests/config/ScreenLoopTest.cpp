// torv.cfg's screen through the real game on the recording device: the size the back buffer
// gets, the 2D layout, the console's "resolution" with native, torv.cfg written back, and
// setup.dat keeping the record's own size.
#include <gtest/gtest.h>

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
        ConsoleRig rig(ConsoleSettings(), false, true, "# mine\nwidescreen 1\nresolution 1280x720 # tv\nfov 90\n");
        ASSERT_TRUE(rig.Ok());
        rig.OpenConsole();
        rig.Enter("resolution 1024");
        EXPECT_EQ(rig.Newest(1)[0], "Rozliseni: 1024 x 768");
        EXPECT_EQ(BackBuffer(rig), "1024x768");
        EXPECT_EQ(gSettings.width, 1024);
        EXPECT_EQ(rig.h->ReadFile("torv.cfg"), "# mine\nwidescreen 1\nresolution 1024x768 # tv\nfov 90\n");
        ASSERT_TRUE(SaveSettings(gSettings));
        EXPECT_EQ(StoredSize(rig), "1024x768");
    }
}

} // namespace
