// torv.cfg: each line against the settings it leaves and the warning row it writes, and the file
// written back with its comments and unknown lines kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/config/TorvConfig.h"
#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "platform/input/Input.h"
#include "platform/system/ManualClock.h"
#include "tests/core/LogRows.h"
#include "tests/core/TestDir.h"

namespace {

namespace Key = input::Key;

// Gives each test default settings, a log at level 2 and a clock of its own, and tells the test's
// log rows from those of the setup.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock goes in before the program start is marked, so that the mark is taken from it.
        // logging is set before LogStart, and start is read last, so that rows from starting the
        // log are not counted as the test's.
        SetTimeClock(&clock);
        LogMarkProgramStart();
        gSettings = SettingsDefaults();
        gSettings.logging = 2;
        LogStart();
        start = LogRows().size();
    }
    void TearDown() override
    {
        gSettings.logging = 0;
        LogStart();
        // SetTimeClock was given the address of a member, so it has to let go of it before the
        // fixture is destroyed.
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
    }
    std::vector<std::string> NewRows() const
    {
        std::vector<std::string> rows = LogRows();
        return std::vector<std::string>(rows.begin() + long(start), rows.end());
    }
    TestDir          dir;
    sys::ManualClock clock{5000};
    size_t           start = 0;
};

// The initial values are what a torv.cfg with no usable line leaves, so {} in the table means that
// nothing changed, and a case names only the fields it sets.
struct Expect {
    ScreenSize  resolution = ScreenSize::Stored;
    int32_t     width = 0, height = 0;
    bool        widescreen = false;
    double      sensitivity = 1.0;
    bool        invertmouse = false;
};

TEST_F(ConfigFile, EachLineSetsItsSettingOrWarnsAndKeepsTheDefault)
{
    struct Case {
        const char* line;
        Expect      want;
        const char* warning;                         // "" for none
    };
    // Text that does not parse is a bad value ("1920x", "nan", and "1e999", which does not fit a
    // double), while a readable number beyond the limits is out of range (300x240, 0.001). A
    // refused size leaves 0 x 0 with Stored, even if its width alone would pass, as in 1920x99999.
    // Names and the word native are case sensitive, and < and > reach the log as entities.
    const Case cases[] = {
        {"resolution native", {ScreenSize::Native}, ""},
        {"resolution 1920x1080", {ScreenSize::Custom, 1920, 1080}, ""},
        {"  resolution\t2560x1440   # the big one", {ScreenSize::Custom, 2560, 1440}, ""},
        {"resolution 320x240", {ScreenSize::Custom, 320, 240}, ""},
        {"resolution 300x240", {}, "Warning: torv.cfg, radek 1: hodnota 300x240 pro resolution je mimo rozsah."},
        {"resolution 1920x99999", {}, "Warning: torv.cfg, radek 1: hodnota 1920x99999 pro resolution je mimo rozsah."},
        {"resolution 1920x", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"1920x\" pro resolution."},
        {"resolution -640x480", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"-640x480\" pro resolution."},
        {"resolution Native", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"Native\" pro resolution."},
        {"widescreen 1", {.widescreen = true}, ""},
        {"widescreen 0", {}, ""},
        {"widescreen yes", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"yes\" pro widescreen."},
        {"widescreen", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"\" pro widescreen."},
        {"widescreen 1 1", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"1 1\" pro widescreen."},
        {"sensitivity 2.5", {.sensitivity = 2.5}, ""},
        {"sensitivity 0.001", {}, "Warning: torv.cfg, radek 1: hodnota 0.001 pro sensitivity je mimo rozsah."},
        {"sensitivity 1e999", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"1e999\" pro sensitivity."},
        {"sensitivity nan", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"nan\" pro sensitivity."},
        {"sensitivity 3x", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"3x\" pro sensitivity."},
        {"invertmouse 1", {.invertmouse = true}, ""},
        {"invertmouse 2", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"2\" pro invertmouse."},
        {"fov 110", {}, "Warning: torv.cfg, radek 1: neznamy nazev \"fov\"."},
        {"Widescreen 1", {}, "Warning: torv.cfg, radek 1: neznamy nazev \"Widescreen\"."},
        {"<b>x</b> 1", {}, "Warning: torv.cfg, radek 1: neznamy nazev \"&lt;b&gt;x&lt;/b&gt;\"."},
        {"", {}, ""},
        {"   \t", {}, ""},
        {"# widescreen 1", {}, ""},
        {"bind q fly", {}, "Warning: torv.cfg, radek 1: neznama akce \"fly\"."},
        {"bind banana fire", {}, "Warning: torv.cfg, radek 1: neznama klavesa \"banana\"."},
        {"bind q", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"q\" pro bind."},
        {"unbind", {}, "Warning: torv.cfg, radek 1: spatna hodnota \"\" pro unbind."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TorvConfig config;
        const size_t before = LogRows().size();
        EXPECT_EQ(config.Parse(c.line), c.warning[0] == '\0');
        std::vector<std::string> rows = LogRows();
        rows.erase(rows.begin(), rows.begin() + long(before));
        // Whole lists are compared, so a second warning for the same line fails just as a missing
        // one does.
        EXPECT_EQ(rows, c.warning[0] ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        EXPECT_EQ(config.resolution, c.want.resolution);
        EXPECT_EQ(config.width, c.want.width);
        EXPECT_EQ(config.height, c.want.height);
        EXPECT_EQ(config.widescreen, c.want.widescreen);
        EXPECT_EQ(config.sensitivity, c.want.sensitivity);
        EXPECT_EQ(config.invertmouse, c.want.invertmouse);
        // Checked for every case, since a refused bind line must leave the default bindings whole.
        EXPECT_TRUE(config.bindings == Bindings::Defaults());
    }
}

TEST_F(ConfigFile, LaterLinesWinAndRowsCountLinesFromOne)
{
    WriteWholeFile("torv.cfg", "# mine\r\nsensitivity 2\nwidescreen 1\n\nsensitivity 0.5\nwidescreen maybe\n");
    TorvConfig config;
    EXPECT_FALSE(LoadTorvConfig("torv.cfg", &config));
    EXPECT_EQ(config.sensitivity, 0.5);
    EXPECT_TRUE(config.widescreen);
    EXPECT_EQ(NewRows(), std::vector<std::string>{"Warning: torv.cfg, radek 6: spatna hodnota \"maybe\" pro widescreen."});
}

TEST_F(ConfigFile, AMissingFileIsTheDefaultsAndAnOversizedOneIsRefused)
{
    TorvConfig config;
    // Set against the default, so that the check after the load shows the config being reset and
    // not just left alone.
    config.widescreen = true;
    EXPECT_TRUE(LoadTorvConfig("torv.cfg", &config));
    EXPECT_FALSE(config.widescreen);
    EXPECT_TRUE(config.lines.empty());
    EXPECT_TRUE(NewRows().empty());
    EXPECT_FALSE(FileThere("torv.cfg"));

    // This makes 13 + 70000 = 70013 bytes. The first line is valid, so widescreen staying false
    // shows that the file is refused whole and not read up to the limit.
    WriteWholeFile("torv.cfg", "widescreen 1\n" + std::string(70000, '#'));
    EXPECT_FALSE(LoadTorvConfig("torv.cfg", &config));
    EXPECT_FALSE(config.widescreen);
    EXPECT_EQ(NewRows(), std::vector<std::string>{"Warning: Soubor torv.cfg je vetsi nez 65536 bajtu, pouzivam vychozi nastaveni."});
}

TEST_F(ConfigFile, WritingBackKeepsCommentsAndUnknownLinesAndChangesTheLastLineOfTheName)
{
    const std::string text =
        "# my settings\n"
        "resolution 1024x768   # for the old monitor\n"
        "fov 110\n"
        "\n"
        "bind i forward\n"
        "resolution 800x600\n"
        "    # indented comment\n";
    WriteWholeFile("torv.cfg", text);
    TorvConfig config;
    LoadTorvConfig("torv.cfg", &config);
    EXPECT_EQ(config.width, 800);
    // The change has to go to the last resolution line, since 800x600 would still win on the next
    // load if only the first were changed. widescreen has no line yet, so Set adds one at the end.
    config.Set("resolution", "native");
    config.Set("widescreen", "1");
    ASSERT_TRUE(SaveTorvConfig("torv.cfg", config));
    EXPECT_EQ(ReadWholeFile("torv.cfg"),
              "# my settings\n"
              "resolution 1024x768   # for the old monitor\n"
              "fov 110\n"
              "\n"
              "bind i forward\n"
              "resolution native\n"
              "    # indented comment\n"
              "widescreen 1\n");

    // A comment after the value stays with the line.
    config.Set("resolution", "640x480");
    // The comment is put straight into the stored line, index 5 counted from zero. The next Set
    // must replace just the value between the name and the #.
    config.lines[5] = "resolution 640x480 # small";
    config.Set("resolution", "native");
    EXPECT_EQ(config.lines[5], "resolution native # small");

    TorvConfig reread;
    // Reads what SaveTorvConfig wrote above, as the later edits were made in memory only.
    EXPECT_FALSE(LoadTorvConfig("torv.cfg", &reread));   // fov is still unknown
    EXPECT_EQ(reread.resolution, ScreenSize::Native);
    EXPECT_TRUE(reread.widescreen);
    EXPECT_TRUE(reread.bindings.Has(Action::Forward, Key::I));
}

TEST_F(ConfigFile, AFailedWriteIsAWarningRow)
{
    TorvConfig config;
    config.Set("widescreen", "1");
    // The folder does not exist, so the write fails. The caller gets false and the log one row,
    // which names the file without its folder.
    EXPECT_FALSE(SaveTorvConfig("no-such-folder/torv.cfg", config));
    EXPECT_EQ(NewRows(), std::vector<std::string>{"Warning: Soubor torv.cfg nelze zapsat, nastaveni se neulozi."});
}

} // namespace
