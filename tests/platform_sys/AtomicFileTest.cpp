// Replacing files whole: the temporaries of killed writers go at the next save of their file, and
// a failed write leaves the old file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/AtomicFile.h"
#include "tests/core/KillHarness.h"
#include "tests/platform_sys/TempDir.h"

namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WholeFiles, TheNextSaveSweepsOnlyItsOwnStaleTemporaries)
{
    TempDir dir;
    const std::string gone = std::to_string(EndedPid()), me = std::to_string(getpid());
    RunningChild writer;
    ASSERT_GT(writer.pid, 0);
    const std::string running = std::to_string(writer.pid);
    struct Case { std::string name; bool swept; };
    const Case cases[] = {
        {"setup.dat.tmp" + gone + "_17", true},      // killed while it wrote
        {"setup.dat.tmp" + gone, true},              // the setup tool's older naming
        {"setup.dat.tmp" + me + "_4", true},         // an earlier run that had our pid
        {"setup.dat.tmp" + running + "_1", false},   // another writer, still at work
        {"setup.dat.tmp" + gone + "_", false},       // not our pattern
        {"setup.dat.tmp" + gone + "_2x", false},
        {"setup.dat.tmp", false},
        {"setup.dat.tmpold", false},
        {"setup.dat.bak", false},
        {"scores.dat.tmp" + gone + "_1", false},     // another file's
    };
    for (const Case& c : cases) dir.Touch(c.name);
    EXPECT_EQ(sys::StaleTemporaries(dir / "setup.dat"), 3);

    ASSERT_TRUE(sys::WriteFileReplacing(dir / "setup.dat", "new", 3));
    EXPECT_EQ(ReadAll(dir / "setup.dat"), "new");
    std::vector<std::string> left = {"setup.dat"};
    for (const Case& c : cases)
        if (!c.swept) left.push_back(c.name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(dir.path), left);
    EXPECT_EQ(sys::StaleTemporaries(dir / "setup.dat"), 0);
}

TEST(WholeFiles, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "setup.dat");   // nothing renames over a folder
    EXPECT_FALSE(sys::WriteFileReplacing(dir / "setup.dat", "new", 3));
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"setup.dat"});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "setup.dat"));
    EXPECT_FALSE(sys::WriteFileReplacing(dir / "no folder/setup.dat", "new", 3));
    EXPECT_FALSE(sys::WriteFileReplacing(dir.path + "/", "new", 3));
}

} // namespace
