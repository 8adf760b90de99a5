// A player's first start, on the installed programs under an X server with no window manager:
// torv-demo with a fresh home writes the campaign, the game opens the settings dialog as there is
// no setup.dat, OK keeps the defaults (full screen at 1024 x 768), and the game covers the
// 1280 x 1024 screen with its whole picture, centred. Alt+Enter to a window and back, menu clicks
// made as instant presses (xdotool click), F12 in the window, the name entry left with Escape, Quit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Driver.h"

namespace {

namespace fs = std::filesystem;

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Lit(const uint8_t* p) { return p[0] > 8 || p[1] > 8 || p[2] > 8; }

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        work = fs::absolute("first_start");
        fs::remove_all(work);
        fs::create_directories(work / "home");
        prefix = work / "prefix";
        e2e::Tool({"cmake", "--install", TORV_BINARY_DIR, "--prefix", prefix.string()});
        ASSERT_TRUE(fs::exists(prefix / "bin" / "torv-demo"));
        setenv("HOME", (work / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        data = work / "home" / ".local" / "share" / "torv";
    }
    void TearDown() override
    {
        if (!work.empty()) fs::remove_all(work);
    }

    bool Screen(const char* name, e2e::Picture* p)
    {
        const std::string ppm = (work / "screen.ppm").string();
        e2e::Tool({"import", "-window", "root", "-depth", "8", "ppm:" + ppm});
        e2e::Tool({"import", "-window", "root", std::string(TORV_BINARY_DIR) + "/tests/e2e/first_start_" + name + ".png"});
        return e2e::ReadPpm(ppm, p);
    }
    // The 1024 x 768 picture scaled to 1280 x 960 from row 32: black bars above and below, the
    // picture lit up to its four corners (the menu background fills it).
    void ExpectWholeCentred(const char* name)
    {
        e2e::Picture p;
        ASSERT_TRUE(Screen(name, &p));
        ASSERT_EQ(p.width, 1280);
        ASSERT_EQ(p.height, 1024);
        int barLit = 0;
        for (int x = 0; x < 1280; x += 4)
            for (int y : {0, 15, 30, 993, 1008, 1023}) barLit += Lit(p.At(x, y));
        EXPECT_EQ(barLit, 0) << name << ": the bars above and below the picture are black";
        for (auto [x, y] : {std::pair{4, 36}, {1275, 36}, {4, 987}, {1275, 987}, {640, 512}})
            EXPECT_TRUE(Lit(p.At(x, y))) << name << ": the picture reaches (" << x << ", " << y << ")";
    }
    std::string Geometry()
    {
        return e2e::Tool({"xdotool", "getwindowgeometry", "--shell", torv.Window()});
    }
    // Alt held, Enter tapped at once (a switch for each frame it is held), Alt let go.
    void AltEnter()
    {
        torv.KeyDown("alt");
        Wait(150);
        e2e::Tool({"xdotool", "key", "Return"});
        Wait(150);
        torv.KeyUp("alt");
        Wait(1500);
    }
    bool Logged(const std::string& row) { return Slurp(data / "gamelog.html").find(row) != std::string::npos; }

    fs::path     work, prefix, data;
    e2e::Torv    torv;
};

TEST_F(FirstStart, SetupDialogThenFullScreenAltEnterQuickClicksNameEntryEscapeQuit)
{
    ASSERT_TRUE(torv.Spawn((prefix / "bin" / "torv-demo").string(), work.string()));
    // The settings dialog, since there is no setup.dat: OK with what it shows.
    std::string dialog;
    for (int i = 0; i < 300 && dialog.empty(); ++i) {
        std::istringstream ids(e2e::Tool({"xdotool", "search", "--onlyvisible", "--name", "^Torv Setup$"}));
        ids >> dialog;
        if (dialog.empty()) Wait(100);
    }
    ASSERT_FALSE(dialog.empty()) << "the settings dialog did not open";
    EXPECT_FALSE(fs::exists(data / "setup.dat"));
    Wait(500);
    e2e::Tool({"xdotool", "mousemove", "--window", dialog, "40", "298", "click", "1"});   // "OK" at (8, 288)
    ASSERT_TRUE(torv.FindWindow(30)) << "the game did not open its window";
    const std::string setup = Slurp(data / "setup.dat");
    ASSERT_EQ(setup.size(), 48u);
    EXPECT_EQ(setup[8], 0) << "the default is full screen";

    Wait(1000);
    for (int i = 0; i < 5; ++i) {                    // the intro, a key per picture
        torv.Key("space");
        Wait(700);
    }
    Wait(1200);                                      // the main menu fades in
    ExpectWholeCentred("1_full_screen");
    EXPECT_NE(Geometry().find("WIDTH=1280\nHEIGHT=1024"), std::string::npos) << Geometry();

    // Alt+Enter to a window: the picture fills the 1024 x 768 window at the corner.
    AltEnter();
    EXPECT_TRUE(Logged("Prepnuti do okna!"));
    EXPECT_NE(Geometry().find("WIDTH=1024\nHEIGHT=768"), std::string::npos) << Geometry();
    e2e::Picture window;
    ASSERT_TRUE(torv.Shot(std::string(TORV_BINARY_DIR) + "/tests/e2e/first_start_2_window.png", &window));
    ASSERT_EQ(window.width, 1024);
    for (auto [x, y] : {std::pair{2, 2}, {1021, 2}, {2, 765}, {1021, 765}})
        EXPECT_TRUE(Lit(window.At(x, y))) << "the window's picture reaches (" << x << ", " << y << ")";

    // F12 in the window: the game's own screenshot is the picture on the screen.
    torv.KeyDown("F12");
    Wait(200);
    torv.KeyUp("F12");
    const fs::path f12 = data / "Screenshots" / "shot0.bmp";
    for (int i = 0; i < 30 && !fs::exists(f12); ++i) Wait(100);
    const std::string bmp = Slurp(f12);
    ASSERT_EQ(bmp.size(), 54u + 1024u * 768u * 3u) << "a 24-bit picture of the window's size";
    int same = 0;
    for (int y = 0; y < 768; y += 2)
        for (int x = 0; x < 1024; x += 2) {
            const auto* b = reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + (size_t(767 - y) * 1024 + x) * 3;
            const uint8_t* w = window.At(x, y);
            same += std::abs(b[2] - w[0]) <= 8 && std::abs(b[1] - w[1]) <= 8 && std::abs(b[0] - w[2]) <= 8;
        }
    EXPECT_GT(same, 512 * 384 * 95 / 100) << "the screenshot shows what the window showed";

    // And back to full screen.
    AltEnter();
    EXPECT_TRUE(Logged("Prepnuti na celou obrazovku!"));
    ExpectWholeCentred("3_full_screen_again");

    // Instant clicks: Options, then "Send High Scores" (no name yet: the name entry), two letters,
    // Escape, OK. Each step needs the one before it; OK writes setup.dat again.
    fs::remove(data / "setup.dat");
    torv.Point(150, 628);                            // "Options", row 2 of the main menu
    torv.QuickClick();
    Wait(1300);
    e2e::Picture shot;
    Screen("4_options", &shot);
    torv.Point(150, 648);                            // item 7 of the options
    torv.QuickClick();
    Wait(300);
    torv.Key("a");
    torv.Key("b");
    Screen("5_name_entry", &shot);
    torv.Key("Escape");
    Wait(300);
    torv.Point(150, 750);                            // "OK"
    torv.QuickClick();
    Wait(1300);
    EXPECT_TRUE(fs::exists(data / "setup.dat")) << "the quick clicks did not reach the options' OK";
    const std::string scores = Slurp(data / "data" / "scores.dat");
    EXPECT_EQ(scores.find("ab"), std::string::npos) << "the name entry kept the two letters";

    torv.Point(150, 708);                            // "Quit", the last row of the main menu
    torv.QuickClick();
    EXPECT_EQ(torv.WaitExit(20), 0);
    EXPECT_TRUE(Logged("Hotovo. Good bye!"));
}

} // namespace
