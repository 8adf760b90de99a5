// Whole-millisecond time: the clock, the frame clock with its frame-rate limit, the 17 ms
// sub-step rule for motion, and the once-a-second frame statistics.
#pragma once
#include <cstdint>

namespace sys { class Clock; }

// ---- the clock -------------------------------------------------------------------------------
void        SetTimeClock(sys::Clock* clock);         // the clock GetTimeMs reads; null = sys::RealClock()
sys::Clock* TimeClock();                             // never null
uint64_t    GetTimeMs();                             // counter x 1000 / frequency; the ms timer in safe mode
                                                     // or when there is no counter

// ---- sub-steps -------------------------------------------------------------------------------
constexpr int32_t MaxStepMs = 17;

// Calls step(ms) for a frame of frameTime ms: (t-1)/17 times with 17 and once with the rest
// ((t-1)%17+1) when t > 17, else once with t. The steps add up to t.
template <typename Step>
void RunSubSteps(int32_t frameTime, Step&& step)
{
    if (frameTime > MaxStepMs) {
        int32_t full = (frameTime - 1) / MaxStepMs;
        for (int32_t i = 0; i < full; ++i) step(MaxStepMs);
        step((frameTime - 1) % MaxStepMs + 1);
    } else {
        step(frameTime);
    }
}
int32_t SubStepCount(int32_t frameTime);             // how many calls RunSubSteps makes

// ---- the frame clock -------------------------------------------------------------------------
struct FrameClock {
    uint64_t frameStart = 0;                         // when the current frame began
    int32_t  frameTime  = 0;                         // ms of the current frame
    int32_t  fpsLimit   = 0;                         // frames per second, 0 = none (console "maxfps")

    int32_t Begin();                                 // measures the frame (spinning out the limit), moves
                                                     // frameStart on by it; returns frameTime
    void    Reset(bool clearFrameTime);              // frameStart = now; frameTime = 0 when asked
};

// ---- statistics ------------------------------------------------------------------------------
struct FrameStats {
    int32_t  accumulator      = 0;                   // ms towards the next second
    int32_t  frameCounter     = 0;                   // frames in the current second
    int32_t  lastSecondFrames = 0;                   // frames of the last full second (HUD)
    uint16_t seconds          = 0;                   // statistic seconds since start
    int32_t  levelPolySum     = 0;                   // level polygons drawn this second
    int32_t  objectPolySum    = 0;                   // object polygons drawn this second

    // Last closed second, for the console line.
    int32_t  lastLevelPolys   = 0;
    int32_t  lastObjectPolys  = 0;

    void AddFrame(int32_t frameTime);                // accumulator += t, one more frame
    // Adds the last frame's polygons; when a second is full writes its LogDetail row and
    // returns true if the console line is due (every fifth second). See ConsoleLine.
    bool Step(int32_t levelPolys, int32_t objectPolys);
};
