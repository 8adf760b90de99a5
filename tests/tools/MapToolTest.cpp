// torvmap driven through its command line: a good source gives the five files, a bad one none.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system/System.h"
#include "tools/formats/Bytes.h"

namespace fs = std::filesystem;

namespace {

// The argv array only borrows the characters of tool and args, so both must outlive the call, and
// a null pointer closes it as exec-style arrays need. The result is compared below with the tool's
// exit codes 0, 1 and 2.
int RunMap(const std::vector<std::string>& args) {
    std::string tool = std::string(TORV_BINARY_DIR) + "/tools/map/torvmap";
    std::vector<const char*> argv = {tool.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return sys::RealSystem()->RunAndWait(tool.c_str(), argv.data());
}

} // namespace

TEST(Torvmap, CommandLine) {
    fs::path dir = fs::absolute("torvmap_cli");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The start and the goal both lie inside the one room, so this source has nothing to be
    // refused for.
    ASSERT_TRUE(fmt::WriteFileAtomic((dir / "good.txt").string(),
                                     std::string("room 0 0 0 512 256 512 f c w\nlight 256 200 256 255 255 255 600 1\n"
                                                 "start 100 0 100\ngoal 400 0 400\n")));
    // The same room followed by a row with the unknown word lamp: one bad row must sink the whole
    // source.
    ASSERT_TRUE(fmt::WriteFileAtomic((dir / "bad.txt").string(), std::string("room 0 0 0 512 256 512 f c w\nlamp 1 2 3\n")));
    EXPECT_EQ(RunMap({(dir / "good.txt").string(), (dir / "maps").string(), "4", "2"}), 0);
    // Level and stage are put together as the prefix of each name: 4 and 2 give 42map.dat.
    for (const char* f : {"42map.dat", "42lightmap.dat", "42bsp.dat", "42pvs.dat", "42lights.dat"})
        EXPECT_TRUE(fs::exists(dir / "maps" / f)) << f;
    // A source that cannot be parsed or opened ends with 1; arguments that are wrong in
    // themselves, such as level 0 or none at all, end with 2.
    EXPECT_EQ(RunMap({(dir / "bad.txt").string(), (dir / "bad").string(), "1", "1"}), 1);
    EXPECT_FALSE(fs::exists(dir / "bad" / "11map.dat"));
    EXPECT_EQ(RunMap({(dir / "missing.txt").string(), (dir / "bad").string(), "1", "1"}), 1);
    EXPECT_EQ(RunMap({(dir / "good.txt").string(), (dir / "bad").string(), "0", "1"}), 2);
    EXPECT_EQ(RunMap({}), 2);
}

TEST(Torvmap, ABrushMapGivesSixFilesAndALeakNoneButThePointFile) {
    fs::path dir = fs::absolute("torvmap_brush");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string maps = std::string(TORV_SOURCE_DIR) + "/tests/tools/maps/";
    // The maps are copied first because the point file of a leak appears beside its source, here
    // in the test's own folder.
    fs::copy_file(maps + "walk.map", dir / "walk.map");
    fs::copy_file(maps + "leak.map", dir / "leak.map");
    EXPECT_EQ(RunMap({"--fast", (dir / "walk.map").string(), (dir / "maps").string(), "3", "1"}), 0);
    for (const char* f : {"31map.dat", "31lightmap.dat", "31bsp.dat", "31pvs.dat", "31lights.dat", "31place.txt"})
        EXPECT_TRUE(fs::exists(dir / "maps" / f)) << f;
    EXPECT_EQ(RunMap({(dir / "leak.map").string(), (dir / "out").string(), "1", "1"}), 1);
    // A leak must not even create the output folder.
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_TRUE(fs::exists(dir / "leak.pts"));
    EXPECT_EQ(RunMap({"--threads", "0", (dir / "walk.map").string(), (dir / "maps").string(), "3", "1"}), 2);
}
