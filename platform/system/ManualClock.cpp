/*
 * Keeps simulated time as one microsecond count, us_, from which the counter, the millisecond
 * timer and NowMs are all derived, so they agree. Time moves through the Advance calls, through
 * Sleep unless that is turned off, and through reads once a per-read step is set. Reads and sleeps
 * are also tallied for tests.
 */
#include "platform/system/ManualClock.h"

namespace sys {

// A frequency below 1000 is raised to 1000, so every millisecond spans at least one tick.
ManualClock::ManualClock(uint64_t startMs, uint64_t frequency)
    : us_(startMs * 1000u), frequency_(frequency < 1000 ? 1000 : frequency)
{
}

void ManualClock::OnRead()
{
    ++reads_;
    us_ += perReadUs_;
}

bool ManualClock::QueryPerformanceCounter(uint64_t* count)
{
    if (!counter_)
        return false;
    // Time steps before the value is taken, so the caller sees the step of its own read.
    OnRead();
    // The counter is never behind the whole milliseconds, so counter × 1000 ÷ frequency gives
    // exactly NowMs() at any frequency; 128-bit products keep it exact for any test's lifetime.
    unsigned __int128 ticks   = (unsigned __int128)us_ * frequency_ / 1000000u;
    // Rounded up: at frequency 1500 and 1000 us, ticks is 1, which converts back to 0 ms, while
    // atWhole is 2 and gives 1 ms.
    unsigned __int128 atWhole = ((unsigned __int128)(us_ / 1000u) * frequency_ + 999u) / 1000u;
    *count = uint64_t(ticks > atWhole ? ticks : atWhole);
    return true;
}

bool ManualClock::QueryPerformanceFrequency(uint64_t* perSecond)
{
    if (!counter_)
        return false;
    *perSecond = frequency_;
    return true;
}

uint32_t ManualClock::TimeGetTime()
{
    OnRead();
    // Wraps to 0 after 2^32 ms.
    return uint32_t(us_ / 1000u);
}

void ManualClock::Sleep(uint32_t ms)
{
    sleptMs_ += ms;
    ++sleepCalls_;
    lastSleepMs_ = ms;
    if (sleepAdvances_)
        us_ += uint64_t(ms) * 1000u;
}

void     ManualClock::Advance(uint32_t ms)               { us_ += uint64_t(ms) * 1000u; }
void     ManualClock::AdvanceMicroseconds(uint64_t us)   { us_ += us; }
void     ManualClock::SetPerformanceCounter(bool present) { counter_ = present; }
void     ManualClock::SetSleepAdvances(bool advances)    { sleepAdvances_ = advances; }
void     ManualClock::SetAdvancePerRead(uint32_t us)     { perReadUs_ = us; }
uint64_t ManualClock::NowMs() const                      { return us_ / 1000u; }
uint64_t ManualClock::NowMicroseconds() const            { return us_; }
uint64_t ManualClock::SleptMs() const                    { return sleptMs_; }
uint32_t ManualClock::SleepCalls() const                 { return sleepCalls_; }
uint32_t ManualClock::LastSleepMs() const                { return lastSleepMs_; }
uint64_t ManualClock::Reads() const                      { return reads_; }

} // namespace sys
