/*
 * Compares the HTML log byte for byte with strings assembled from the constants and row builders
 * at the top, so one changed space or tag in the writer fails a test. Most tests call Start with a
 * level, log a few rows and read gamelog.html back whole. The level lives in the global gSettings,
 * which the log consults both at its start and for later rows. Time comes from a manual clock,
 * which makes the milliseconds in a row exact. Clock, program start mark, LogStart and rows must
 * come in that order.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "platform/system/ManualClock.h"
#include "tests/core/TestDir.h"

namespace {

// The file as a browser gets it: the 21 head lines and the title row, %% already single.
const std::string Head =
    "<HTML><HEAD>"
    "\n<META HTTP-Equiv=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">"
    "\n<meta http-equiv=\"Cache-control\" content=\"no-cache\">"
    "\n<TITLE>3D Engine - Log file (beta)</TITLE>"
    "\n</HEAD>"
    "\n<BODY bgcolor=\"#000000\" text=\"#CDCDCD\" link=\"#FFFFFF\" Vlink=\"#FFFFFF\" Alink=\"#FFFFFF\" TOPMARGIN=0 LEFTMARGIN=0 marginwidth=0 marginheight=0>"
    "\n<style><!--"
    "\na:link {color: #EEEEEE}"
    "\na:visited {color: #FFFFFF}"
    "\na:active {color: #FFFFFF}"
    "\na {text-decoration: none}"
    "\na:hover {color: #FFFFFF; text-decoration: underline},"
    "\n.n1 { FONT-FAMILY: Arial;  font-size: 17px; font-weight: bold; color: #FFFFFF}"
    "\nP { FONT-FAMILY: Verdana;  font-size: 11px}"
    "\ntd { font-family: Verdana; font-size: 11px} "
    "\n--></style>"
    "\n<script language=\"JavaScript\">"
    "\n</script>"
    "\n<CENTER>"
    "\n<TABLE WIDTH=700 BORDER=0 CELLPADDING=0 CELLSPACING=0 BGCOLOR=\"#141921\"><TD WIDTH=\"100%\">"
    "\n<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=0 CELLSPACING=0>";
// Opens with its own newline because it follows either Head in a fresh file or Separator in a
// continued one.
const std::string Title =
    "\n<TD BGCOLOR=\"#000000\"></TD><TD align=\"center\" BGCOLOR=\"#1E2532\"><SPAN CLASS=\"n1\"><BR>..:: TORV "
    "(beta) - zaznam o prubehu programu ::..<BR><BR></SPAN></TD><TR><TD BGCOLOR=\"#000000\"></TD><TD><BR><BR></TD><TR>";
// Has no leading newline: it lands directly behind the last byte of the earlier run.
const std::string Separator = "<TD COLSPAN=2 BGCOLOR=\"#000000\"><BR><BR><BR><BR></TD><TR>";

// Info and detail rows share this form. The text is inserted as it stands, so a caller expecting
// an escaped argument passes the entities already written out.
std::string InfoRow(int ms, const std::string& text)
{
    return "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">" + std::to_string(ms) +
           "&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\">&nbsp;&nbsp;" + text + "</TD><TR>";
}
// Differs from an info row by the coloured cell and by the bold part, which must be closed before
// the cell is.
std::string ErrorRow(int ms, const std::string& text)
{
    return "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">" + std::to_string(ms) +
           "&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\" BGCOLOR=\"#AA0000\">&nbsp;&nbsp;<B>Error: " + text +
           "</B></TD><TR>";
}
std::string WarningRow(int ms, const std::string& text)
{
    return "\n<TD BGCOLOR=\"#000000\"><FONT COLOR=\"#000000\">" + std::to_string(ms) +
           "&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\" BGCOLOR=\"#008000\">&nbsp;&nbsp;<B>Warning: " + text +
           "</B></TD><TR>";
}

class LogTest : public ::testing::Test {
protected:
    // The clock has to be in place before the start is marked. Rows then show just what Advance
    // added, so 0 at first, and not the 123456 the clock begins with.
    void SetUp() override
    {
        gSettings = SettingsDefaults();
        SetTimeClock(&clock);
        LogMarkProgramStart();
    }
    void TearDown() override
    {
        // The level must be 0 before LogStart runs, as that call is what turns the writers off.
        gSettings.logging = 0;
        LogStart();                                  // disarms the writers for the next test
        // The clock is a member of the fixture, so the global pointer to it has to be dropped
        // before the fixture is destroyed.
        SetTimeClock(nullptr);
    }
    // Takes 0 for off, 1 for low and 2 for high. The setting has to be stored first because
    // LogStart acts on it.
    void Start(int level)
    {
        gSettings.logging = static_cast<uint8_t>(level);
        LogStart();
    }
    TestDir         dir;
    sys::ManualClock clock{123456};
};

TEST_F(LogTest, LowWritesTheHeadAndTitleIntoAFreshFile)
{
    Start(1);
    EXPECT_TRUE(LogReady());
    EXPECT_EQ(ReadWholeFile("gamelog.html"), Head + Title);
}

TEST_F(LogTest, LowTruncatesTheLogOfAnEarlierRun)
{
    WriteWholeFile("gamelog.html", "rows of the last run");
    Start(1);
    EXPECT_EQ(ReadWholeFile("gamelog.html"), Head + Title);
}

// The head is not repeated, since the file being continued is expected to have one from the run
// that created it.
TEST_F(LogTest, HighWithAnExistingFileAppendsTheSeparatorAndTitle)
{
    WriteWholeFile("gamelog.html", "rows of the last run");
    Start(2);
    EXPECT_EQ(ReadWholeFile("gamelog.html"), "rows of the last run" + Separator + Title);
}

TEST_F(LogTest, HighWithoutAFileWritesTheHead)
{
    Start(2);
    EXPECT_EQ(ReadWholeFile("gamelog.html"), Head + Title);
}

TEST_F(LogTest, OffCreatesNothing)
{
    Start(0);
    LogError("x");
    LogInfo("x");
    EXPECT_FALSE(LogReady());
    EXPECT_FALSE(FileThere("gamelog.html"));
}

// LogStart settles whether a run can write at all. Raising the level afterwards does not make up
// for a start at 0, while lowering it takes effect at once, as TheLevelIsReadAfreshForEveryRow
// shows.
TEST_F(LogTest, OffLeavesAnExistingFileUntouched)
{
    WriteWholeFile("gamelog.html", "old");
    Start(0);
    LogInfo("x");
    gSettings.logging = 2;                           // switching on later writes nothing in this run
    LogInfo("x");
    EXPECT_EQ(ReadWholeFile("gamelog.html"), "old");
}

// The default settings have logging at 1, so it is the missing LogStart and not the level that
// keeps the file from appearing.
TEST_F(LogTest, NothingIsWrittenBeforeLogStart)
{
    LogInfo("too early");
    EXPECT_FALSE(FileThere("gamelog.html"));
}

TEST_F(LogTest, RowsOfTheFourWriters)
{
    Start(2);
    clock.Advance(7);
    LogError("\tNepovedlo se %s.", "nic");
    LogWarning("Karta nema %d!", 2);
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Krok %d", 3);
    LogDetail("podrobnost");
    EXPECT_EQ(ReadWholeFile("gamelog.html"),
              Head + Title + ErrorRow(7, "\tNepovedlo se nic.") + WarningRow(7, "Karta nema 2!") +
                  InfoRow(7, "&nbsp;&nbsp;&nbsp;&nbsp;Krok 3") + InfoRow(7, "podrobnost"));
}

TEST_F(LogTest, DetailIsWrittenOnlyAtHigh)
{
    Start(1);
    LogDetail("detail");
    LogInfo("detail");
    EXPECT_EQ(ReadWholeFile("gamelog.html"), Head + Title + InfoRow(0, "detail"));
}

TEST_F(LogTest, TheTimeCellCountsFromTheProgramStart)
{
    Start(1);
    clock.Advance(1500);
    LogInfo("pozde");
    EXPECT_EQ(ReadWholeFile("gamelog.html"), Head + Title + InfoRow(1500, "pozde"));
}

// An argument must not pass through formatting a second time, or its %d and %s would ask for
// values that were not given. In the format itself %% still becomes a single percent sign.
TEST_F(LogTest, APercentInsideAnArgumentIsWrittenLiterally)
{
    Start(1);
    LogInfo("%s", "100% %d %s");
    LogInfo("hotovo 100%%");
    EXPECT_EQ(ReadWholeFile("gamelog.html"), Head + Title + InfoRow(0, "100% %d %s") + InfoRow(0, "hotovo 100%"));
}

// In string arguments < and > turn into entities, but & is left alone, so the &nbsp; at the end of
// the argument reaches the file unchanged.
TEST_F(LogTest, ArgumentsCannotOpenATagButTheRowsOwnMarkupStays)
{
    Start(1);
    LogError("Nenalezena textura %s.", "<script>x</script>&nbsp;");
    // Widths and precisions must survive the escaping: %3d pads 7 to three places, %5.1f gives 2.2
    // in five places, %-4s adds two spaces after ab and %.2s cuts xyz to xy.
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;%3d sec, %5.1f %c %ld %s|%-4s|%.2s", 7, 2.25, 'k', 123456789L, "a>b", "ab", "xyz");
    // Each star takes an int of its own ahead of the value: 4 is the width for 9, and 2 is the
    // number of characters kept of abcd.
    LogInfo("%*d|%.*s", 4, 9, 2, "abcd");
    EXPECT_EQ(ReadWholeFile("gamelog.html"),
              Head + Title + ErrorRow(0, "Nenalezena textura &lt;script&gt;x&lt;/script&gt;&nbsp;.") +
                  InfoRow(0, "&nbsp;&nbsp;&nbsp;&nbsp;  7 sec,   2.2 k 123456789 a&gt;b|ab  |xy") +
                  InfoRow(0, "   9|ab"));
}

// At 0 even an error is dropped, at 1 the detail is dropped and the info row passes, so a single
// row is left of three.
TEST_F(LogTest, TheLevelIsReadAfreshForEveryRow)
{
    Start(2);
    gSettings.logging = 0;
    LogError("ztraceno");
    gSettings.logging = 1;
    LogDetail("ztraceno");
    LogInfo("zapsano");
    EXPECT_EQ(ReadWholeFile("gamelog.html"), Head + Title + InfoRow(0, "zapsano"));
}

// A folder of the same name makes opening the file fail. Logging must then do nothing, and the
// folder must remain, with nothing put inside it.
TEST_F(LogTest, ALogThatCannotBeCreatedStaysSilent)
{
    std::filesystem::create_directory("gamelog.html");   // in the way of the file
    Start(1);
    EXPECT_FALSE(LogReady());
    LogError("nikam");
    EXPECT_TRUE(std::filesystem::is_directory("gamelog.html"));
    EXPECT_TRUE(std::filesystem::is_empty("gamelog.html"));
}

} // namespace
