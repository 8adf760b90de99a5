/*
 * Reads milliseconds from a replaceable clock and derives frame lengths and per-second statistics
 * from them. FrameClock measures from frameStart to now and moves that mark on, so Reset belongs
 * before the first Begin: the mark starts at zero.
 */
#include "game/core/Timing.h"

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "platform/system/System.h"

namespace {
sys::Clock* timeClock = nullptr;
}

void SetTimeClock(sys::Clock* clock) { timeClock = clock; }

sys::Clock* TimeClock() { return timeClock ? timeClock : sys::RealClock(); }

uint64_t GetTimeMs()
{
    sys::Clock* clock = TimeClock();
    uint64_t count = 0;
    bool haveCounter = clock->QueryPerformanceCounter(&count);
    uint64_t frequency = 0;
    // The zero test guards the division below; safe mode takes the timer even when the counter
    // works.
    if (!haveCounter || gSettings.safemode || !clock->QueryPerformanceFrequency(&frequency) || frequency == 0)
        return static_cast<uint64_t>(clock->TimeGetTime());
    return count * 1000 / frequency;
}

int32_t SubStepCount(int32_t frameTime)
{
    // 35 ms gives 34 / 17 + 1 = 3 steps: 17, 17 and 1.
    return frameTime > MaxStepMs ? (frameTime - 1) / MaxStepMs + 1 : 1;
}

int32_t FrameClock::Begin()
{
    frameTime = static_cast<int32_t>(static_cast<uint32_t>(GetTimeMs() - frameStart));
    if (fpsLimit != 0) {
        // Whole milliseconds: a limit of 60 waits for 16 ms, and one above 1000 gives 0, so no
        // wait.
        int32_t shortest = 1000 / fpsLimit;
        while (frameTime < shortest)
            frameTime = static_cast<int32_t>(static_cast<uint32_t>(GetTimeMs() - frameStart));
    }
    // Moves on by the measured time without reading the clock again, so no time is lost between
    // frames.
    frameStart += static_cast<uint64_t>(static_cast<int64_t>(frameTime));
    return frameTime;
}

void FrameClock::Reset(bool clearFrameTime)
{
    frameStart = GetTimeMs();
    if (clearFrameTime) frameTime = 0;
}

void FrameStats::AddFrame(int32_t frameTime)
{
    accumulator += frameTime;
    ++frameCounter;
}

bool FrameStats::Step(int32_t levelPolys, int32_t objectPolys)
{
    levelPolySum += levelPolys;
    objectPolySum += objectPolys;
    if (accumulator < 1000) return false;

    // The surplus carries over: 1010 ms leaves 10.
    accumulator -= 1000;
    ++seconds;
    lastSecondFrames = frameCounter;
    // A second without frames cannot happen (the frame that closes it counts), but guard the quotient.
    int32_t frames = frameCounter > 0 ? frameCounter : 1;
    lastLevelPolys = levelPolySum / frames;
    lastObjectPolys = objectPolySum / frames;
    LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;%3d sec, %3d fps, prum. %5d + %5d poly",
              seconds, frameCounter, lastLevelPolys, lastObjectPolys);
    bool consoleDue = seconds % 5 == 0;
    levelPolySum = 0;
    objectPolySum = 0;
    frameCounter = 0;
    return consoleDue;
}
