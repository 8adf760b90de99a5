/*
 * Checks how game-style file names, with backslashes and arbitrary case, are mapped onto a
 * case-sensitive file system, and that opening, testing and atomically writing files go through
 * the same mapping. Each test runs inside its own temporary folder, made the working directory so
 * that relative names resolve there. Resolution goes component by component: a match takes the
 * spelling on disk, and a missing name keeps the caller's spelling.
 */
#include "platform/system/System.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class Paths : public ::testing::Test {
protected:
    // ASSERT failures here skip the test body, so no test runs against the wrong working
    // directory. The old directory has to be read before chdir, because TearDown needs it to go
    // back.
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        dir.Touch("data/data.pak");
        dir.Touch("maps/11map.dat");
        dir.Touch("Music/Track1.WMA");
        dir.Touch("setup.dat");
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    // Runs before the members are destroyed, so the process has already left the temporary folder
    // when dir goes away.
    void TearDown() override { ASSERT_EQ(chdir(previous), 0); }

    TempDir dir;
    char    previous[4096] = {};
};

TEST_F(Paths, GameNamesFindFilesInAnyCase)
{
    struct Case { const char* name; const char* resolved; };
    // Dot components are kept rather than folded away, so \"maps\\..\\Data\" becomes
    // \"maps/../data\". A trailing separator survives, while a doubled one shrinks to a single
    // slash.
    const Case cases[] = {
        {"Data\\data.pak",          "data/data.pak"},
        {"data\\data.pak",          "data/data.pak"},
        {"DATA\\DATA.PAK",          "data/data.pak"},
        {"MAPS\\11MAP.DAT",         "maps/11map.dat"},
        {"maps/11map.dat",          "maps/11map.dat"},
        {"music\\track1.wma",       "Music/Track1.WMA"},
        {"SETUP.DAT",               "setup.dat"},
        {".\\Data\\Data.pak",       "./data/data.pak"},
        {"maps\\..\\Data\\data.pak", "maps/../data/data.pak"},
        {"Data\\",                  "data/"},
        {"Data\\\\data.pak",        "data/data.pak"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::ResolvePath(c.name), c.resolved) << c.name;
}

TEST_F(Paths, MissingNamesStayAsGiven)
{
    struct Case { const char* name; const char* resolved; };
    const Case cases[] = {
        {"Data\\missing.pak",         "data/missing.pak"},     // folder found, file kept as spelled
        {"Screenshots\\shot0.bmp",    "Screenshots/shot0.bmp"},
        {"NoSuch\\Data\\data.pak",    "NoSuch/Data/data.pak"}, // nothing below a missing folder matches
        {"MAPS\\12MAP.DAT",           "maps/12MAP.DAT"},
        {"",                          ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::ResolvePath(c.name), c.resolved) << c.name;
    EXPECT_FALSE(sys::FileExists("Data\\missing.pak"));
    EXPECT_FALSE(sys::FileExists("Screenshots\\shot0.bmp"));
}

TEST_F(Paths, AbsolutePathsResolveToo)
{
    std::string upper = dir.path + "/DATA/Data.PAK";
    EXPECT_EQ(sys::ResolvePath(upper.c_str()), dir.path + "/data/data.pak");
    std::string back = dir.path + "\\MAPS\\11map.DAT";
    EXPECT_EQ(sys::ResolvePath(back.c_str()), dir.path + "/maps/11map.dat");
}

TEST_F(Paths, SeveralMatchesPickTheSameOneEveryTime)
{
    // Three folders that differ only in case can exist side by side only on a case-sensitive file
    // system. Asked for ShOtS, which matches none exactly, the resolver compares bytes: 'S' (0x53)
    // sorts before 's' (0x73) and 'H' (0x48) before 'h' (0x68), so SHOTS wins.
    dir.Touch("Shots/a.bmp");
    dir.Touch("shots/b.bmp");
    dir.Touch("SHOTS/c.bmp");
    // Byte-wise smallest: upper case sorts first.
    EXPECT_EQ(sys::ResolvePath("ShOtS\\c.bmp"), "SHOTS/c.bmp");
    // A name that exists as spelled is taken as it is.
    EXPECT_EQ(sys::ResolvePath("shots\\b.bmp"), "shots/b.bmp");
}

TEST_F(Paths, OpenFileAndFileExistsUseTheResolver)
{
    dir.Touch("data/text.txt", "hello");
    FILE* f = sys::OpenFile("DATA\\TEXT.TXT", "rb");
    ASSERT_NE(f, nullptr);
    // Zero-filled and longer than the five bytes read, so the text is terminated for the string
    // comparison.
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 5u);
    fclose(f);
    EXPECT_STREQ(buf, "hello");
    EXPECT_TRUE(sys::FileExists("Data\\Text.txt"));
    EXPECT_FALSE(sys::FileExists("Data"));                   // a folder is not a file
    EXPECT_EQ(sys::OpenFile(nullptr, "rb"), nullptr);

    // Writing into a folder found case-insensitively creates the file under the given name.
    f = sys::OpenFile("DATA\\New.bin", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir / "data/New.bin"));
}

TEST_F(Paths, WriteFileAtomicReplacesWholeFiles)
{
    const char first[] = "first contents";
    const char second[] = "2nd";
    // The size leaves out the literal's terminating zero, so 14 bytes are written.
    ASSERT_TRUE(sys::WriteFileAtomic("Data\\scores.dat", first, sizeof first - 1));
    EXPECT_EQ(ReadAll(dir / "data/scores.dat"), "first contents");
    // The upper-case name must land on the existing scores.dat, and the shorter text shows that
    // nothing of the old contents remains behind it.
    ASSERT_TRUE(sys::WriteFileAtomic("data\\SCORES.DAT", second, sizeof second - 1));
    EXPECT_EQ(ReadAll(dir / "data/scores.dat"), "2nd");
    ASSERT_TRUE(sys::WriteFileAtomic("empty.dat", nullptr, 0));
    EXPECT_EQ(ReadAll(dir / "empty.dat"), "");

    // Failures leave no temporary file behind.
    EXPECT_FALSE(sys::WriteFileAtomic("NoSuch\\scores.dat", first, 3));
    dir.Touch("blocker/inside.txt");
    EXPECT_FALSE(sys::WriteFileAtomic("blocker", first, 3));  // a folder is in the way
    EXPECT_FALSE(sys::WriteFileAtomic(nullptr, first, 3));
    int entries = 0;
    // This iterator does not descend into subfolders, hence the separate pass over data below. The
    // failed write to NoSuch must not have created that folder either, or the count would be 7.
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
        ++entries;
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    EXPECT_EQ(entries, 6);   // data, maps, Music, setup.dat, empty.dat, blocker
    for (const auto& e : std::filesystem::directory_iterator(dir / "data"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

} // namespace
