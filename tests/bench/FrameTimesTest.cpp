// The timedemo's frame-time figures: the distribution and the CSV rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bench/timedemo/FrameTimes.h"

using timedemo::FrameKind;

namespace {

// A fade frame, a loading pass of 500 ms and its settle pass, 100 play frames of 1..100 ms, and a
// summary frame of 160 ms.
timedemo::FrameTimes Lap()
{
    timedemo::FrameTimes t;
    t.Reserve(104);
    t.Add(0.002, FrameKind::Screen, 7, 1, 47);
    t.Add(0.5, FrameKind::Change, 7, 1, 0);
    t.Add(0.009, FrameKind::Settle, 7, 1, 0);
    for (int ms = 1; ms <= 100; ++ms) t.Add(ms / 1000.0, FrameKind::Play, 7, 1, 0);
    t.Add(0.16, FrameKind::Screen, 7, 1, 6);
    return t;
}

} // namespace

TEST(FrameTimes, DistributionLeavesTheLoadingPassToItsOwnLine)
{
    const timedemo::FrameDistribution d = timedemo::Distribute(Lap());
    EXPECT_EQ(d.frames, 103u);
    EXPECT_FLOAT_EQ(d.playMedian, 50);               // nearest rank: the 50th of 100
    EXPECT_FLOAT_EQ(d.playP99, 99);
    EXPECT_FLOAT_EQ(d.playWorst, 100);
    EXPECT_FLOAT_EQ(d.worst, 160);
    EXPECT_EQ(d.worstFrame, 103u);
    EXPECT_EQ(d.aboveThree, 1u);                     // above 3 x 50 ms: the summary frame, not the change
    ASSERT_EQ(d.changeCount, 1);
    EXPECT_EQ(d.changes[0].frame, 1u);
    EXPECT_FLOAT_EQ(d.changes[0].ms, 500);
    EXPECT_EQ(d.changes[0].stage, 1);
}

TEST(FrameTimes, FramesPastTheRoomTakenAreDroppedNotAllocated)
{
    timedemo::FrameTimes t;
    t.Reserve(2);
    for (int i = 0; i < 5; ++i) t.Add(0.001, FrameKind::Play, 1, 1, 0);
    EXPECT_EQ(t.Count(), 2u);
}

TEST(FrameTimes, FirstPlayFrameSumsThePassesBeforeIt)
{
    size_t frames = 0;
    EXPECT_DOUBLE_EQ(timedemo::MsToFirstPlay(Lap(), &frames), double(0.002f * 1000) + 500 + double(0.009f * 1000) + 1);
    EXPECT_EQ(frames, 4u);
    timedemo::FrameTimes none;
    EXPECT_EQ(timedemo::MsToFirstPlay(none, &frames), 0);
    EXPECT_EQ(frames, 0u);
}

TEST(FrameTimes, CsvHasAHeaderAndARowPerFrame)
{
    timedemo::FrameTimes t;
    t.Reserve(2);
    t.Add(0.0125, FrameKind::Change, 7, 2, 0, 0.0203, 0.011);
    t.Add(0.004, FrameKind::Play, 7, 2, 9, 0.0071, 0.00092);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    timedemo::WriteCsv(out, t, 2, true);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "lap,frame,ms,kind,level,stage,mode,cpu_ms,main_ms\n"
                                       "2,0,12.500,change,7,2,0,20.300,11.000\n"
                                       "2,1,4.000,play,7,2,9,7.100,0.920\n");
    std::free(text);
}
