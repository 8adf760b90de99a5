/*
 * Checks the settings record from its byte layout through loading, setup runs and saving to its
 * summary in the log. Records are compared as raw bytes, so a field that moves or changes
 * unexpectedly is caught without being named. FakeSystem takes the place of starting the setup
 * program and decides on which run a file appears, which lets the tests count the retries of
 * LoadSettingsAtStart. Several tests work on the global gSettings and put the defaults back when
 * they are done.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "platform/system/ManualClock.h"
#include "tests/core/LogRows.h"
#include "tests/core/TestDir.h"

namespace {

// Takes in the reserved bytes too. The comparison with the 44 expected default bytes also pins the
// size of the struct.
std::string RecordBytes(const Settings& s)
{
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

// A setup tool stand-in: each run may write a file, and the calls are recorded.
class FakeSystem : public sys::System {
public:
    int RunAndWait(const char* program, const char* const* argv) override
    {
        programs.push_back(program);
        firstArgs.push_back(argv[0] ? argv[0] : "");
        // 1 means the program name was the sole argument; 2 stands for one or more further
        // arguments.
        argCounts.push_back(argv[1] == nullptr ? 1 : 2);
        // The run is recorded first, so runs count from 1: with writeFromRun at 2 the first run
        // writes nothing, the second and later ones do.
        if (writeFromRun > 0 && static_cast<int>(programs.size()) >= writeFromRun) WriteWholeFile("setup.dat", bytes);
        // Reports 0 even when no file was written, so the loader has to judge a run by the file
        // and not by this result.
        return 0;
    }
    bool OpenUrl(const char*) override { return false; }
    std::string CurrentDirectory() override { return "."; }
    // Differs from the current directory on purpose, so a test can see which of the two the setup
    // path was built from.
    std::string ProgramDirectory() override { return "/opt/torv"; }

    int                      writeFromRun = 0;       // 0: never writes
    std::string              bytes;                  // what a writing run stores
    std::vector<std::string> programs, firstArgs;
    std::vector<int>         argCounts;
};

TEST(SettingsRecord, FieldsSitAtTheirOffsets)
{
    unsigned char bytes[48];
    // Each byte holds its offset plus one, so a field at offset 37 must read 38. The width takes
    // bytes 1, 2, 3, 4 with the lowest first, hence 0x04030201.
    for (int i = 0; i < 48; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
    Settings s{};
    ASSERT_EQ(ReadSettingsBytes(bytes, sizeof bytes, &s), SettingsRead::Ok);
    EXPECT_EQ(s.width, 0x04030201);
    EXPECT_EQ(s.height, 0x08070605);
    const struct { uint8_t Settings::*field; int offset; } fields[] = {
        {&Settings::windowed, 8}, {&Settings::lights, 9}, {&Settings::vsync, 10}, {&Settings::safemode, 11},
        {&Settings::hwvertex, 12}, {&Settings::fps, 13}, {&Settings::mip, 14}, {&Settings::flares, 15},
        {&Settings::bird, 16}, {&Settings::updatevb, 17}, {&Settings::wireframe, 18}, {&Settings::fly, 19},
        {&Settings::skybox, 20}, {&Settings::hud, 21}, {&Settings::invulnerable, 22},
        {&Settings::allweapons, 23}, {&Settings::mesh, 24}, {&Settings::meshfastlock, 25},
        {&Settings::backface, 26}, {&Settings::frustrum, 27}, {&Settings::pvs, 28}, {&Settings::dynamicvb, 29},
        {&Settings::dynamicib, 30}, {&Settings::fastlock, 31}, {&Settings::bodies, 32}, {&Settings::music, 33},
        {&Settings::sound, 34}, {&Settings::effects, 35}, {&Settings::clear, 36}, {&Settings::logging, 37},
        {&Settings::fsaa, 38}, {&Settings::colors, 39}, {&Settings::textures, 40}, {&Settings::models, 41},
    };
    for (const auto& f : fields) EXPECT_EQ(s.*f.field, f.offset + 1) << "offset " << f.offset;
    // The reserved pair sits at offsets 42 and 43 and closes the 44-byte record; the last four
    // bytes given are beyond it.
    EXPECT_EQ(s.reserved[0], 43);
    EXPECT_EQ(s.reserved[1], 44);
}

// Spelled out byte by byte, so that changing a default in the code or shifting a field cannot go
// unnoticed.
TEST(SettingsRecord, DefaultsAreTheSetupToolsOwn)
{
    Settings d = SettingsDefaults();
    const unsigned char expected[44] = {
        0x00, 0x04, 0, 0, 0x00, 0x03, 0, 0,           // 1024, 768
        0, 1, 0, 0, 1, 0, 1, 1,                       // windowed lights vsync safemode hwvertex fps mip flares
        0, 1, 0, 0, 1, 1, 0, 0,                       // bird updatevb wireframe fly skybox hud invulnerable allweapons
        1, 1, 1, 1, 1, 0, 1, 1,                       // mesh meshfastlock backface frustrum pvs dynamicvb dynamicib fastlock
        1, 100, 100, 2, 1, 1, 2, 16,                  // bodies music sound effects clear logging fsaa colors
        0, 0, 0, 0,                                   // textures models reserved
    };
    EXPECT_EQ(RecordBytes(d), std::string(reinterpret_cast<const char*>(expected), 44));
}

// One byte under the record size is refused and the caller's settings stay as they were. Exactly
// 44 is enough, so the four bytes a save appends are not required for reading.
TEST(SettingsRecord, ShortAndMissingFiles)
{
    TestDir dir;
    Settings s = SettingsDefaults();
    EXPECT_EQ(ReadSettingsFile("setup.dat", &s), SettingsRead::Missing);
    WriteWholeFile("setup.dat", std::string(43, '\x07'));
    EXPECT_EQ(ReadSettingsFile("setup.dat", &s), SettingsRead::Short);
    EXPECT_EQ(RecordBytes(s), RecordBytes(SettingsDefaults()));   // untouched
    WriteWholeFile("setup.dat", std::string(44, '\x07'));
    EXPECT_EQ(ReadSettingsFile("setup.dat", &s), SettingsRead::Ok);
    EXPECT_EQ(s.logging, 7);
}

TEST(SettingsRecord, ForcedDebugFields)
{
    Settings s = SettingsDefaults();
    // Each field starts at the opposite of its forced value, so a field the function forgot would
    // show.
    s.bird = s.fly = s.invulnerable = s.allweapons = s.wireframe = 1;
    s.mesh = s.updatevb = 0;
    Settings before = s;
    ForceDebugFields(&s);
    EXPECT_EQ(s.bird, 0);
    EXPECT_EQ(s.fly, 0);
    EXPECT_EQ(s.invulnerable, 0);
    EXPECT_EQ(s.allweapons, 0);
    EXPECT_EQ(s.wireframe, 0);
    EXPECT_EQ(s.mesh, 1);
    EXPECT_EQ(s.updatevb, 1);
    // Applying the same seven changes by hand to the copy leaves any other difference visible in
    // the byte comparison.
    before.bird = before.fly = before.invulnerable = before.allweapons = before.wireframe = 0;
    before.mesh = before.updatevb = 1;
    EXPECT_EQ(RecordBytes(s), RecordBytes(before));                // nothing else moved
}

class SettingsStart : public ::testing::Test {
protected:
    TestDir    dir;
    FakeSystem system;
    Settings   read{};
    // Begins at -1 so that a loader which does not set the count fails the check for 0.
    int        runs = -1;
};

TEST_F(SettingsStart, AnExistingFileRunsNoSetup)
{
    Settings stored = SettingsDefaults();
    stored.width = 800;
    // The bytes after the record are ones, not the zeros a save writes, and the file is accepted
    // all the same.
    WriteWholeFile("setup.dat", RecordBytes(stored) + std::string(4, '\1'));
    EXPECT_TRUE(LoadSettingsAtStart(&system, &read, &runs));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(read.width, 800);
}

TEST_F(SettingsStart, AMissingFileRunsSetupBesideTheGameWithoutAShell)
{
    Settings stored = SettingsDefaults();
    stored.height = 600;
    system.bytes = RecordBytes(stored) + std::string(4, '\0');
    system.writeFromRun = 1;
    EXPECT_TRUE(LoadSettingsAtStart(&system, &read, &runs));
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(system.programs.size(), 1u);
    EXPECT_EQ(system.programs[0], "/opt/torv/setup");
    // The program's path is passed again as the first argument, and the count of 1 shows that
    // nothing follows it.
    EXPECT_EQ(system.firstArgs[0], "/opt/torv/setup");
    EXPECT_EQ(system.argCounts[0], 1);
    EXPECT_EQ(read.height, 600);
}

// The limit of five keeps the start from looping forever. The false result marks the settings as
// defaults, not as something read.
TEST_F(SettingsStart, ASetupThatNeverWritesIsRunFiveTimesThenDefaults)
{
    EXPECT_FALSE(LoadSettingsAtStart(&system, &read, &runs));
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(system.programs.size(), 5u);
    EXPECT_EQ(RecordBytes(read), RecordBytes(SettingsDefaults()));
}

// A file that exists but is too short goes through the same retries as a missing one.
TEST_F(SettingsStart, AFileThatStaysShortIsBoundedToo)
{
    WriteWholeFile("setup.dat", "short");
    EXPECT_FALSE(LoadSettingsAtStart(&system, &read, &runs));
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(RecordBytes(read), RecordBytes(SettingsDefaults()));
}

// Run 1 leaves the short file as it is and run 2 replaces it with a bare 44-byte record, so the
// loader must read the file again after each run.
TEST_F(SettingsStart, AShortFileMadeWholeBySetupIsRead)
{
    WriteWholeFile("setup.dat", "short");
    Settings stored = SettingsDefaults();
    stored.colors = 32;
    system.bytes = RecordBytes(stored);
    system.writeFromRun = 2;
    EXPECT_TRUE(LoadSettingsAtStart(&system, &read, &runs));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(read.colors, 32);
}

// Puts the log on a manual clock for tests that check rows. The clock does not advance here, so
// the rows carry time 0.
class SettingsLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTimeClock(&clock);
        LogMarkProgramStart();
        gSettings = SettingsDefaults();
    }
    void TearDown() override
    {
        // With logging at 0, LogStart turns the writers off. The clock can then be let go before
        // this member is destroyed, and the defaults keep changed settings from reaching later
        // tests.
        gSettings.logging = 0;
        LogStart();
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
    }
    TestDir          dir;
    sys::ManualClock clock{5000};
};

// The time cell is fixed at 0, which holds just as long as the clock is not advanced after the
// program start mark.
std::string Row(const std::string& text)
{
    return "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">0&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\">&nbsp;&nbsp;" +
           text + "</TD><TR>";
}

TEST_F(SettingsLog, TheSummaryShowsTheForcedFieldsAsZero)
{
    Settings s = SettingsDefaults();
    s.width = 320;
    s.height = 240;
    s.colors = 32;
    s.fsaa = 0;
    s.windowed = 1;
    s.bird = 1;
    s.fly = 1;
    s.wireframe = 1;
    s.updatevb = 0;
    s.music = 255;
    s.textures = 3;
    // Must run before the copy to gSettings. Bird and wireframe go in as 1 and have to be shown as
    // 0.
    ForceDebugFields(&s);
    gSettings = s;
    LogStart();
    // Taken after LogStart so that head and title drop out of the comparison and just the
    // summary's rows are checked.
    std::string before = ReadWholeFile("gamelog.html");
    LogSettingsSummary(gSettings);
    // The hardware vertex row is expected twice and fsaa appears in two rows, so the repeats are
    // part of the fixed output. Music at 255 checks that the byte is printed unsigned.
    EXPECT_EQ(ReadWholeFile("gamelog.html"),
              before + Row("Screen 320 x 240 x 32, fsaa 0, window 1, vsync 0, lights 1") +
                  Row("Hardware vertex 1, mipmap 1, flares 1, bird 0") +
                  Row("Dynamic VB 1, Wireframe 0, Skybox 1, FastLock 1/1") +
                  Row("Hardware vertex 1, mipmap 1, flares 1, bird 0") +
                  Row("Backface 1, Frustrum 1, PVS 1, clear 1") +
                  Row("Dynamic VB/IB 0/1, bodies 1, fsaa 0, textures 3") +
                  Row("Effects 2, music 255, sound 100, models 0"));
}

TEST(SettingsSave, WritesTheRecordAndFourZeroBytes)
{
    TestDir dir;
    Settings s = SettingsDefaults();
    s.reserved[0] = 9;                               // written through unchanged
    // The old file has the same 48 bytes of length, so any byte the save did not replace would
    // show as 0x55.
    WriteWholeFile("setup.dat", std::string(48, '\x55'));
    ASSERT_TRUE(SaveSettings(s));
    EXPECT_EQ(ReadWholeFile("setup.dat"), RecordBytes(s) + std::string(4, '\0'));
    int others = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) others += e.path().filename() != "setup.dat";
    EXPECT_EQ(others, 0);                            // no temporary file is left behind
}

// Saving has to find the name the file already has. Otherwise a second setup.dat would appear
// beside SETUP.DAT, and the next start could read the wrong one.
TEST_F(SettingsStart, AFileOfAnotherLetterCaseIsReadAndSavedInPlace)
{
    Settings stored = SettingsDefaults();
    stored.width = 640;
    WriteWholeFile("SETUP.DAT", RecordBytes(stored) + std::string(4, '\1'));
    EXPECT_TRUE(LoadSettingsAtStart(&system, &read, &runs));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(read.width, 640);
    read.width = 800;
    ASSERT_TRUE(SaveSettings(read));
    EXPECT_EQ(ReadWholeFile("SETUP.DAT"), RecordBytes(read) + std::string(4, '\0'));
    EXPECT_FALSE(FileThere("setup.dat"));
}

TEST_F(SettingsLog, AFailedSaveIsAWarningRow)
{
    gSettings.logging = 1;
    LogStart();
    std::filesystem::create_directory("setup.dat");  // nothing can be renamed over a folder
    EXPECT_FALSE(SaveSettings(gSettings));
    // Comparing the whole list also proves that the failed save logs one row and no more.
    EXPECT_EQ(LogRows(), std::vector<std::string>{"Warning: Soubor setup.dat nelze zapsat, nastaveni se neulozi."});
    int others = 0;
    // The log is now a legitimate second file, so it is left out as well; anything else would be a
    // temporary the failed save did not remove.
    for (auto& e : std::filesystem::directory_iterator(dir.path)) others += e.path().filename() != "setup.dat" &&
                                                                             e.path().filename() != "gamelog.html";
    EXPECT_EQ(others, 0);
}

// Inside a LayoutScreen640 the global size reads 640 x 480 while the chosen one is 320 x 240. A
// save made in that state must store the chosen size, or the small screen would be lost on the
// next start.
TEST(SettingsSave, TheSmallScreenIsStoredAsItsOwnSizeInsideALayoutScope)
{
    TestDir dir;
    gSettings = SettingsDefaults();
    gSettings.width = 320;
    gSettings.height = 240;
    {
        LayoutScreen640 outer;
        EXPECT_EQ(gSettings.width, 640);
        EXPECT_EQ(gSettings.height, 480);
        {
            // The inner scope finds 640 already in place, so its end must not bring back 320 while
            // the outer one still needs the larger size.
            LayoutScreen640 inner;
            EXPECT_EQ(gSettings.width, 640);
        }
        EXPECT_EQ(gSettings.width, 640);             // still inside the outer scope
        // Answers for the chosen size and not for the one gSettings holds at the moment.
        EXPECT_TRUE(SettingsScreenIs320());
        ASSERT_TRUE(SaveSettings(gSettings));
    }
    // The end of the outer scope restores both numbers, and the save in between has not disturbed
    // that.
    EXPECT_EQ(gSettings.width, 320);
    EXPECT_EQ(gSettings.height, 240);
    Settings back{};
    ASSERT_EQ(ReadSettingsFile("setup.dat", &back), SettingsRead::Ok);
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 240);
    gSettings.width = 800;
    gSettings.height = 600;
    {
        LayoutScreen640 scope;
        EXPECT_EQ(gSettings.width, 800);             // other sizes are laid out as they are
        EXPECT_FALSE(SettingsScreenIs320());
    }
    gSettings = SettingsDefaults();
}

} // namespace
