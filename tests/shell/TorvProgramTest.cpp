// The real torv binary, started as a player would start it, in a folder holding setup.dat and the
// demo data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/System.h"
#include "tests/e2e/Driver.h"
#include "tests/shell/TestPlatform.h"

namespace {

TEST(TorvProgram, StartsUpAndShutsDownCleanly)
{
    TestPlatform tp;
    Settings s = QuietSettings();
    s.windowed = 1;
    s.width = 640;
    s.height = 480;
    s.logging = 2;
    WriteSetupDat(s);
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    std::string demo = std::string(TORV_BINARY_DIR) + "/tools/demo/torvdemo";
    const char* demoArgv[] = {demo.c_str(), ".", nullptr};
    ASSERT_EQ(sys::RealSystem()->RunAndWait(demo.c_str(), demoArgv), 0);
    e2e::Torv torv;
    ASSERT_TRUE(torv.Start(std::string(TORV_BINARY_DIR) + "/game/torv", "."));
    ASSERT_TRUE(torv.Close());                       // the player closes the window
    ASSERT_EQ(torv.WaitExit(20), 0);

    std::vector<std::string> rows = LogRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "Screen 640 x 480 x 16, fsaa 2, window 1, vsync 0, lights 1");
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
    for (const char* r : {"Inicializace...", "Inicializace Direct3D probehla uspesne.",
                                 "Inicializace DirectInput OK.", "Ukonceni programu - uklidime po sobe..."})
        EXPECT_NE(std::find(rows.begin(), rows.end(), r), rows.end()) << r;
    for (const std::string& r : rows) {
        EXPECT_NE(r.rfind("Error: ", 0), 0u) << r;
        EXPECT_NE(r[0], '?') << r;
    }

    // The time column counts from the program's start: small and never negative.
    std::string log = ReadWholeFile("gamelog.html");
    const std::string cell = "<FONT COLOR=\"#000000\">";
    for (size_t p = log.find(cell); p != std::string::npos; p = log.find(cell, p + 1)) {
        long ms = std::strtol(log.c_str() + p + cell.size(), nullptr, 10);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 20000);
    }
}

} // namespace
