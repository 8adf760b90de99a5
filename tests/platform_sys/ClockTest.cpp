/*
 * Checks the real clock and the hand-driven one through the interface they share. GameMs reads a
 * clock by its counter, or by the timer if there is none, and most tests compare that reading with
 * the timer or with a known time. The manual clock moves by explicit steps, by sleeping or by
 * being read, so its times are compared exactly, while the real clock can only be held within
 * bounds.
 */
#include "platform/system/ManualClock.h"
#include "platform/system/System.h"

#include <gtest/gtest.h>

namespace {

// The game's millisecond clock: counter × 1000 ÷ frequency, or the timer without a counter.
uint64_t GameMs(sys::Clock& clock)
{
    uint64_t count = 0, freq = 0;
    if (!clock.QueryPerformanceCounter(&count) || !clock.QueryPerformanceFrequency(&freq))
        return clock.TimeGetTime();
    // Multiplying first keeps the fraction of a second; dividing first would leave whole seconds.
    // The division truncates.
    return count * 1000 / freq;
}

TEST(RealClock, CountsNanosecondsAndSleeps)
{
    sys::Clock* clock = sys::RealClock();
    uint64_t freq = 0;
    ASSERT_TRUE(clock->QueryPerformanceFrequency(&freq));
    EXPECT_EQ(freq, 1000000000u);

    uint64_t c0 = 0, c1 = 0;
    ASSERT_TRUE(clock->QueryPerformanceCounter(&c0));
    uint32_t t0 = clock->TimeGetTime();
    clock->Sleep(30);
    ASSERT_TRUE(clock->QueryPerformanceCounter(&c1));
    uint32_t t1 = clock->TimeGetTime();
    // The counter runs in nanoseconds, so the bounds are 30 ms and 3 s. The upper one is wide to
    // allow for a busy machine.
    EXPECT_GE(c1 - c0, 30000000u);
    EXPECT_LT(c1 - c0, 3000000000u);
    EXPECT_GE(t1 - t0, 29u);                    // whole ms on both ends
    EXPECT_LT(t1 - t0, 3000u);
    // Both count from the start of the process, so they agree to within a millisecond.
    uint64_t ms = GameMs(*clock);
    uint32_t timer = clock->TimeGetTime();
    EXPECT_LE(ms, uint64_t(timer) + 1);
    EXPECT_GE(ms + 1, uint64_t(timer));
}

TEST(ManualClock, MovesOnlyWhenTold)
{
    sys::ManualClock clock(5000);
    EXPECT_EQ(GameMs(clock), 5000u);
    EXPECT_EQ(GameMs(clock), 5000u);
    clock.Advance(17);
    EXPECT_EQ(GameMs(clock), 5017u);
    EXPECT_EQ(clock.TimeGetTime(), 5017u);
    clock.AdvanceMicroseconds(999);
    EXPECT_EQ(GameMs(clock), 5017u);             // truncated like the game's own division
    clock.AdvanceMicroseconds(1);
    EXPECT_EQ(GameMs(clock), 5018u);
}

TEST(ManualClock, CounterAgreesWithTheTimerAtAnyFrequency)
{
    // At 3579545 Hz a millisecond is 3579.545 ticks. A counter of 3579 would read back as 0 ms and
    // 3580 as 1, so the ticks must be rounded up to agree with the timer.
    const uint64_t frequencies[] = {1000, 3579545, 1000000, 10000000, 1000000000};
    for (uint64_t f : frequencies) {
        sys::ManualClock clock(123456, f);
        for (uint32_t step : {1u, 16u, 17u, 250u, 1000u}) {
            clock.Advance(step);
            uint64_t count = 0, freq = 0;
            ASSERT_TRUE(clock.QueryPerformanceCounter(&count));
            ASSERT_TRUE(clock.QueryPerformanceFrequency(&freq));
            EXPECT_EQ(freq, f);
            EXPECT_EQ(count * 1000 / freq, clock.NowMs()) << "frequency " << f;
            EXPECT_EQ(clock.TimeGetTime(), uint32_t(clock.NowMs()));
        }
    }
}

TEST(ManualClock, WithoutCounterTheTimerServes)
{
    sys::ManualClock clock(100);
    clock.SetPerformanceCounter(false);
    uint64_t value = 77;
    EXPECT_FALSE(clock.QueryPerformanceCounter(&value));
    EXPECT_FALSE(clock.QueryPerformanceFrequency(&value));
    clock.Advance(40);
    EXPECT_EQ(GameMs(clock), 140u);
}

TEST(ManualClock, SleepAdvancesAndIsCounted)
{
    sys::ManualClock clock;
    clock.Sleep(500);
    clock.Sleep(5);
    EXPECT_EQ(clock.NowMs(), 505u);
    EXPECT_EQ(clock.SleptMs(), 505u);
    EXPECT_EQ(clock.SleepCalls(), 2u);
    EXPECT_EQ(clock.LastSleepMs(), 5u);
    clock.SetSleepAdvances(false);
    clock.Sleep(200);
    // The 200 ms no longer move the time, but they still count as slept: 505 + 200 = 705.
    EXPECT_EQ(clock.NowMs(), 505u);
    EXPECT_EQ(clock.SleptMs(), 705u);
}

TEST(ManualClock, TicksPerReadEndBusyWaits)
{
    sys::ManualClock clock;
    clock.SetAdvancePerRead(1000);
    uint64_t start = GameMs(clock);
    int reads = 0;
    while (GameMs(clock) - start < 16)           // the frame-rate limit's spin
        ++reads;
    // Each reading moves the clock by 1 ms, so differences of 1 to 15 keep the loop going and 16
    // ends it. With the first reading that makes 17.
    EXPECT_EQ(reads, 15);
    EXPECT_GE(clock.Reads(), 17u);
}

TEST(ManualClock, TimerWrapsAt32Bits)
{
    // Starts at 0xFFFFFFFD, so five more is 0x100000002. The timer keeps the low 32 bits, 2, while
    // the counter's path keeps the full value.
    sys::ManualClock clock(0xFFFFFFFFull - 2);
    clock.Advance(5);
    EXPECT_EQ(clock.TimeGetTime(), 2u);
    EXPECT_EQ(GameMs(clock), 0xFFFFFFFFull + 3);
}

} // namespace
