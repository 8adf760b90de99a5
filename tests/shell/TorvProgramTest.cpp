// The real torv binary, started as a player would start it, in a folder holding setup.dat and the
// demo data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/System.h"
#include "tests/e2e/Driver.h"
#include "tests/harness/CampaignFolder.h"
#include "tests/shell/TestPlatform.h"

namespace {

// Runs the program as a separate process, so the test sees nothing but its exit code and the files
// it leaves. TestPlatform supplies the fresh directory here, and its fake devices take no part in
// the run.
TEST(TorvProgram, StartsUpAndShutsDownCleanly)
{
    TestPlatform tp;
    Settings s = QuietSettings();
    s.windowed = 1;
    s.width = 640;
    s.height = 480;
    s.logging = 2;
    WriteSetupDat(s);
    // The program opens a real window, so without a display the test is skipped and does not count
    // as failed.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    std::string error;
    ASSERT_TRUE(harness::CopyCampaignFolder(".", &error)) << error;
    e2e::Torv torv;
    ASSERT_TRUE(torv.Start(std::string(TORV_BINARY_DIR) + "/game/torv", "."));
    ASSERT_TRUE(torv.Close());                       // the player closes the window
    ASSERT_EQ(torv.WaitExit(20), 0);

    std::vector<std::string> rows = LogRows();
    ASSERT_FALSE(rows.empty());
    // Width, height and window come from the record above. The colours, fsaa, vsync and lights are
    // those of SettingsDefaults(), so a change of the defaults has to be followed here.
    EXPECT_EQ(rows.front(), "Screen 640 x 480 x 16, fsaa 2, window 1, vsync 0, lights 1");
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
    for (const char* r : {"Inicializace...", "Inicializace Direct3D probehla uspesne.",
                                 "Inicializace DirectInput OK.", "Ukonceni programu - uklidime po sobe..."})
        EXPECT_NE(std::find(rows.begin(), rows.end(), r), rows.end()) << r;
    for (const std::string& r : rows) {
        // rfind with position 0 can match only at the start of the row, so the word may still
        // appear further inside. With the full data set present, a single error row fails the
        // test.
        EXPECT_NE(r.rfind("Error: ", 0), 0u) << r;
        EXPECT_NE(r[0], '?') << r;
    }

    // The time column counts from the program's start: small and never negative.
    std::string log = ReadWholeFile("gamelog.html");
    // The tag that opens a time cell. strtol reads the digits right after it and stops at the next
    // character that isn't one, and the search then goes on one character past the last match.
    const std::string cell = "<FONT COLOR=\"#000000\">";
    for (size_t p = log.find(cell); p != std::string::npos; p = log.find(cell, p + 1)) {
        long ms = std::strtol(log.c_str() + p + cell.size(), nullptr, 10);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 20000);
    }
}

// A damaged setup.dat asks for a window no screen holds: the program says why and fails.
TEST(TorvProgram, AWindowThatCannotBeMadeIsAFailure)
{
    TestPlatform tp;
    const uint8_t damaged[48] = {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0x7F, 0x01, 0xC3, 0x5A, 0x00, 0x9E, 0x11,
                                 0x42, 0xE7, 0x00, 0x08, 0x33, 0xD0, 0x6C, 0x01, 0xB8, 0x27, 0x90, 0x4F, 0x12, 0xAA,
                                 0x05, 0x61, 0xFE, 0x3C, 0x77, 0xFF, 0xFF, 0x09, 0xE2, 0x01, 0x58, 0x20, 0xC1, 0x0D,
                                 0x00, 0x00, 0x93, 0x2B, 0x70, 0x16};   // logging (byte 37) Low, sound and music forbidden
    WriteWholeFile("setup.dat", std::string(reinterpret_cast<const char*>(damaged), sizeof damaged));
    std::string torv = std::string(TORV_BINARY_DIR) + "/game/torv";
    // The list follows the usual argv form: the program's own path first and a null pointer as its
    // end.
    const char* argv[] = {torv.c_str(), nullptr};
    // Waits for the program to end and gives its exit code, so the log is complete when it is
    // read. 1 is the code for a window that could not be made.
    EXPECT_EQ(sys::RealSystem()->RunAndWait(torv.c_str(), argv), 1);
    std::vector<std::string> rows = LogRows();
    ASSERT_GE(rows.size(), 9u);
    // The last nine rows are the error, the start of the shut-down, four rows for objects and
    // three for effects and the farewell. The settings rows before them are left out of the
    // comparison.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 9, rows.end()),
              (std::vector<std::string>{"Error: Nepodarilo se vytvorit okno (2147418112 x 2147418112).",
                                        "Ukonceni programu - uklidime po sobe...",
                                        "Uvolnuju vertex a index buffer objektu...", "Uvolnuju textury objektu...",
                                        "Uvolnuju dynamicky alokovana pole objektu...", "Objekty uvolneny z pameti.",
                                        "Uvolnuju efekty...", "Uvolneni efektu OK.", "Hotovo. Good bye!"}));
}

} // namespace
