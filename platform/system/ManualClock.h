// A clock that only moves when told: tests advance it by hand, frame by frame.
#pragma once
#include "platform/system/System.h"

namespace sys {

class ManualClock final : public Clock {
public:
    // Starts at startMs; the counter ticks frequency times a second (at least 1000).
    explicit ManualClock(uint64_t startMs = 0, uint64_t frequency = 1000000);

    bool     QueryPerformanceCounter(uint64_t* count) override;     // false with the counter off
    bool     QueryPerformanceFrequency(uint64_t* perSecond) override; // false with the counter off
    uint32_t TimeGetTime() override;                                 // low 32 bits of the ms time
    void     Sleep(uint32_t ms) override;                            // advances by ms (unless off), counts it

    void     Advance(uint32_t ms);                                   // moves time on by ms
    void     AdvanceMicroseconds(uint64_t us);
    void     SetPerformanceCounter(bool present);                    // off: as a machine without one
    void     SetSleepAdvances(bool advances);                        // off: Sleep only counts
    void     SetAdvancePerRead(uint32_t us);                         // every read moves time on by us,
                                                                     // so busy waits on the clock end
    uint64_t NowMs() const;                                          // current time, whole ms
    uint64_t NowMicroseconds() const;
    uint64_t SleptMs() const;                                        // sum of every Sleep argument
    uint32_t SleepCalls() const;
    uint32_t LastSleepMs() const;                                    // 0 before the first Sleep
    uint64_t Reads() const;                                          // counter and timer reads so far

private:
    void     OnRead();

    uint64_t us_;
    uint64_t frequency_;
    bool     counter_       = true;
    bool     sleepAdvances_ = true;
    uint32_t perReadUs_     = 0;
    uint64_t sleptMs_       = 0;
    uint32_t sleepCalls_    = 0;
    uint32_t lastSleepMs_   = 0;
    uint64_t reads_         = 0;
};

} // namespace sys
