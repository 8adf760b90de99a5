// torvview as a modder runs it: a data folder with a stage, started from another folder; the
// start view saved with --shot, and the game's rows in gamelog.html where it was started.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include "platform/image/Image.h"
#include "platform/system/System.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

// Runs the torvview binary as a child process and judges it from outside, by its exit code, the
// screenshot it saves and the rows it leaves in gamelog.html. RunView passes the arguments and
// waits for the exit code. The tests prepare the data folder first, then run the tool, then read
// its output, with relative paths throughout, so the current folder matters at each step.
int RunView(const std::vector<std::string>& args)
{
    std::string program = std::string(TORV_BINARY_DIR) + "/tools/view/torvview";
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // RunAndWait gets no argument count, so the null pointer marks the end of the list.
    argv.push_back(nullptr);
    return sys::RealSystem()->RunAndWait(program.c_str(), argv.data());
}

} // namespace

TEST(ViewTool, ShowsTheStageAndLogsWhatItLoads)
{
    TestDir dir;
    std::filesystem::create_directories("folder");
    // The fixture writers use relative paths such as maps/ and data/, so the stage lands in the
    // data folder only while it is current.
    std::filesystem::current_path("folder");
    DefaultWorldSettings();
    Settings s = SettingsDefaults();
    s.windowed = 1;
    s.width = 640;
    s.height = 480;
    s.logging = 1;
    s.sound = 0;
    s.music = 0;
    // The file is the raw memory of Settings, so the test and the tool must agree on that struct's
    // layout.
    WriteBytes("setup.dat", fmt::Bytes(reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + sizeof s));
    Stage stage = LitStage();
    WriteStage(stage, 2, 3);
    WriteTextures(LitTextures());
    std::filesystem::current_path("..");

    ASSERT_EQ(RunView({"folder", "2", "3", "--shot", "start.bmp"}), 0);

    std::ifstream in("start.bmp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t w = 0, h = 0, *px = nullptr;
    ASSERT_TRUE(image::DecodeArgb(bytes.data(), bytes.size(), &w, &h, &px));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // From the start point the camera faces the goal: room A's east wall above the opening.
    uint32_t centre = px[240 * w + 320];
    // Add-signed 2x of texture and lightmap: red (100 + 150 - 127.5) * 2 = 245, green and blue (40
    // + 150 - 127.5) * 2 = 125. The 4 leaves room for rounding.
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 245, 4);
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 125, 4);
    EXPECT_NEAR(int(centre & 0xFF), 125, 4);
    EXPECT_EQ(px[20 * w + 600], 0xFF000000u);        // the black bar above the picture
    int lit = 0;                                     // the status line sits in that bar
    for (uint32_t y = 0; y < 60; ++y)
        for (uint32_t x = 0; x < w; ++x) lit += (px[y * w + x] & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 100);
    image::FreeArgb(px);

    EXPECT_FALSE(FileThere("folder/gamelog.html"));
    std::vector<std::string> rows = LogRows();
    auto has = [&](const std::string& r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); };
    EXPECT_TRUE(has(Info("Nahravani sceny...")));
    // Rooms of 8 polygons each and a corridor of 4 make 20; with 4 vertices and 6 indices per quad
    // that is 80 and 120.
    EXPECT_TRUE(has(Info(Indent + "Polygonu: 20, Vertexu: 80, Indexu: 120, Textur: 3 Lightmap: 2")));
    EXPECT_TRUE(has(Info("Uvolneni mapy OK...")));
    EXPECT_TRUE(has(Info("Inicializace Direct3D probehla uspesne.")));
    EXPECT_EQ(rows.back(), Info("Hotovo. Good bye!"));
}

TEST(ViewTool, WrongArgumentsPrintTheUsage)
{
    TestDir dir;
    EXPECT_EQ(RunView({"folder", "1"}), 2);
    // No folder is created here, so a result of 2 also shows that the numbers are checked before
    // the folder.
    EXPECT_EQ(RunView({"folder", "x", "1"}), 2);
    EXPECT_EQ(RunView({"no-such-folder", "1", "1"}), 1);
}

TEST(ViewTool, AStageThatDoesNotLoadEndsWithOne)
{
    TestDir dir;
    std::filesystem::create_directories("empty");
    Settings s = SettingsDefaults();
    s.windowed = 1;
    s.width = 320;
    s.height = 240;
    s.sound = 0;
    s.music = 0;
    WriteBytes("empty/setup.dat", fmt::Bytes(reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + sizeof s));
    // setup.dat is there but no maps, so the run fails at loading the stage.
    EXPECT_EQ(RunView({"empty", "1", "1", "--shot", "shot.bmp"}), 1);
    std::vector<std::string> rows = LogRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), Error("Chyba - nelze otevrit soubor maps\\11map.dat.")), rows.end());
}
