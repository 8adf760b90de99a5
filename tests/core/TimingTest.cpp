/*
 * Checks how frame time is measured, limited, cut into short steps and summed up into per-second
 * statistics. The clock behind GetTimeMs is replaced by one the test moves itself, so the expected
 * times are exact and no test waits for real time. Clock and settings are global, so the fixtures
 * set them up before each test and put them back afterwards. The statistics tests also let the log
 * write a real file in a temporary folder and compare its text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "platform/system/ManualClock.h"
#include "tests/core/TestDir.h"

namespace {

// Records the length of each step in call order, so that a whole split can be compared at once.
std::vector<int32_t> Steps(int32_t t)
{
    std::vector<int32_t> steps;
    RunSubSteps(t, [&](int32_t ms) { steps.push_back(ms); });
    return steps;
}

TEST(SubSteps, LongFramesSplitIntoSteps)
{
    // Full steps of 17 ms come first and the rest last: 35 gives 17, 17 and 1. An exact multiple
    // such as 34 gets no empty step at the end, but a time of 0 still gives one step of 0, so the
    // callback runs at least once.
    const struct { int32_t t; std::vector<int32_t> steps; } cases[] = {
        {35, {17, 17, 1}},
        {34, {17, 17}},
        {100, {17, 17, 17, 17, 17, 15}},
        {0, {0}},
        {1, {1}},
        {17, {17}},
        {18, {17, 1}},
        {51, {17, 17, 17}},
        {52, {17, 17, 17, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(Steps(c.t), c.steps);
        EXPECT_EQ(SubStepCount(c.t), static_cast<int32_t>(c.steps.size()));
    }
}

TEST(SubSteps, StepsAlwaysAddUpAndStayShort)
{
    for (int32_t t = 0; t <= 1000; ++t) {
        int32_t sum = 0, longest = 0;
        RunSubSteps(t, [&](int32_t ms) { sum += ms; longest = ms > longest ? ms : longest; });
        ASSERT_EQ(sum, t);
        ASSERT_LE(longest, 17);
    }
}

// A clock whose counter and millisecond timer disagree, so it shows which one was read.
class SplitClock : public sys::Clock {
public:
    bool QueryPerformanceCounter(uint64_t* c) override { *c = counter; return hasCounter; }
    bool QueryPerformanceFrequency(uint64_t* f) override { *f = frequency; ++frequencyReads; return hasCounter; }
    uint32_t TimeGetTime() override { return timer; }
    void Sleep(uint32_t) override {}
    // Half of 3579545 is 1789772.5, so 1789773 ticks lie half a tick past the half second, and one
    // tick less falls short of it. That is how the test tells truncating from rounding.
    uint64_t counter = 3579545ull * 10 + 1789773;        // just past 10.5 s at a 3.58 MHz counter
    uint64_t frequency = 3579545;
    uint32_t timer = 777;
    bool     hasCounter = true;
    int      frequencyReads = 0;
};

class Clocked : public ::testing::Test {
protected:
    void SetUp() override { gSettings = SettingsDefaults(); }
    void TearDown() override
    {
        // The clock was a local of the test body and is gone by now, so the global pointer to it
        // has to be cleared.
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
    }
};

TEST_F(Clocked, TheCounterGivesMillisecondsTruncated)
{
    SplitClock clock;
    SetTimeClock(&clock);
    EXPECT_EQ(GetTimeMs(), 10500u);
    clock.counter -= 1;                                // 10499.9997 ms
    EXPECT_EQ(GetTimeMs(), 10499u);
    clock.counter = 3579545ull * 1000000;              // a long uptime: no overflow in the multiply
    EXPECT_EQ(GetTimeMs(), 1000000000u);
    EXPECT_EQ(clock.frequencyReads, 3);                // the frequency is read on every call
}

TEST_F(Clocked, SafeModeUsesTheMillisecondTimer)
{
    SplitClock clock;
    SetTimeClock(&clock);
    gSettings.safemode = 1;
    EXPECT_EQ(GetTimeMs(), 777u);
    gSettings.safemode = 0;
    clock.hasCounter = false;                          // and so does a machine without a counter
    EXPECT_EQ(GetTimeMs(), 777u);
}

TEST_F(Clocked, FrameTimeMovesTheStartOnWithoutLosingTime)
{
    sys::ManualClock clock(1000);
    SetTimeClock(&clock);
    FrameClock fc;
    fc.Reset(true);
    EXPECT_EQ(fc.frameStart, 1000u);
    clock.Advance(35);
    // Begin returns the time since frameStart and moves frameStart on by the same amount: 1000 +
    // 35 = 1035, and later 1035 + 0 + 16 = 1051.
    EXPECT_EQ(fc.Begin(), 35);
    EXPECT_EQ(fc.frameStart, 1035u);
    clock.Advance(0);
    EXPECT_EQ(fc.Begin(), 0);
    clock.Advance(16);
    EXPECT_EQ(fc.Begin(), 16);
    EXPECT_EQ(fc.frameStart, 1051u);
    fc.Reset(false);
    EXPECT_EQ(fc.frameTime, 16);                       // only the starred resets clear it
    fc.Reset(true);
    EXPECT_EQ(fc.frameTime, 0);
}

TEST_F(Clocked, AnFpsLimitOfFiftyHoldsEveryFrameToTwentyMs)
{
    sys::ManualClock clock(0);
    clock.SetAdvancePerRead(300);                      // each read moves time, so the spin ends
    SetTimeClock(&clock);
    FrameClock fc;
    fc.fpsLimit = 50;
    fc.Reset(true);
    // A limit of 50 frames a second means at least 1000 / 50 = 20 ms a frame. Frames that already
    // took 25 ms have just the lower bound to meet; on the others the wait may overshoot by 1 ms
    // at most.
    for (int i = 0; i < 20; ++i) {
        if (i % 3 == 0) clock.Advance(25);             // some frames are slow anyway
        int32_t t = fc.Begin();
        EXPECT_GE(t, 20);
        if (i % 3 != 0) { EXPECT_LE(t, 21); }
    }
}

TEST_F(Clocked, NoLimitDelaysNothing)
{
    sys::ManualClock clock(0);
    SetTimeClock(&clock);
    FrameClock fc;
    fc.Reset(true);
    EXPECT_EQ(fc.Begin(), 0);
    clock.Advance(3);
    EXPECT_EQ(fc.Begin(), 3);
}

class StatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSettings = SettingsDefaults();
        SetTimeClock(&clock);
        LogMarkProgramStart();
    }
    void TearDown() override
    {
        gSettings.logging = 0;
        LogStart();
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
    }
    // Runs frames of frameMs for the given time; returns the seconds whose console line was due.
    std::vector<int> Run(int totalMs, int frameMs)
    {
        std::vector<int> consoleSeconds;
        for (int t = 0; t < totalMs; t += frameMs) {
            clock.Advance(static_cast<uint32_t>(frameMs));
            stats.AddFrame(frameMs);
            // Step is true when a console line is due. By then seconds already counts the second
            // that has just ended.
            if (stats.Step(1200, 300)) consoleSeconds.push_back(stats.seconds);
        }
        return consoleSeconds;
    }
    static int Count(const std::string& hay, const std::string& needle)
    {
        int n = 0;
        for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
        return n;
    }
    // Comes first among the members, so the folder is current before the others exist and is
    // removed after they are gone. The log is opened here by its bare name.
    TestDir          dir;
    sys::ManualClock clock{0};
    FrameStats       stats;
};

TEST_F(StatsTest, EverySecondALogRowAtHighAndEveryFifthAConsoleLine)
{
    gSettings.logging = 2;
    LogStart();
    // 15000 / 40 = 375 frames, which is 25 in each of the 15 seconds.
    EXPECT_EQ(Run(15000, 40), (std::vector<int>{5, 10, 15}));
    std::string log = ReadWholeFile("gamelog.html");
    EXPECT_EQ(Count(log, " fps, prum. "), 15);
    EXPECT_NE(log.find("&nbsp;&nbsp;&nbsp;&nbsp;  1 sec,  25 fps, prum.  1200 +   300 poly</TD><TR>"),
              std::string::npos);
    EXPECT_NE(log.find(">15000&nbsp;&nbsp;</FONT></TD><TD WIDTH=\"100%\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; 15 sec,  25 fps"),
              std::string::npos);
    EXPECT_EQ(stats.lastSecondFrames, 25);
    EXPECT_EQ(stats.lastLevelPolys, 1200);
    EXPECT_EQ(stats.lastObjectPolys, 300);
}

TEST_F(StatsTest, NoRowsAtLow)
{
    gSettings.logging = 1;
    LogStart();
    // Taken after LogStart, so what the log writes at its start is in both copies and any
    // difference would come from the frames.
    std::string before = ReadWholeFile("gamelog.html");
    EXPECT_EQ(Run(6000, 50), (std::vector<int>{5}));
    EXPECT_EQ(ReadWholeFile("gamelog.html"), before);
    EXPECT_EQ(stats.lastSecondFrames, 20);
}

TEST_F(StatsTest, ALongFrameCarriesItsRestIntoTheNextSecond)
{
    // 1700 ms complete one second and leave 700 in the accumulator. The next 300 make it exactly
    // 1000, so the second one ends with nothing left over.
    stats.AddFrame(1700);
    EXPECT_FALSE(stats.Step(10, 10));
    EXPECT_EQ(stats.seconds, 1);
    EXPECT_EQ(stats.accumulator, 700);
    EXPECT_EQ(stats.lastSecondFrames, 1);
    stats.AddFrame(300);
    stats.Step(0, 0);
    EXPECT_EQ(stats.seconds, 2);
    EXPECT_EQ(stats.accumulator, 0);
}

} // namespace
