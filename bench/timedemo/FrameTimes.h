// Every frame's time of a timedemo lap, its distribution and its CSV rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace timedemo {

enum class FrameKind : uint8_t {
    Play,                                            // steady play
    Change,                                          // the pass that changed the stage or the mode (it loads)
    Settle,                                          // the pass after it
    Screen,                                          // fades, loading screen, summary
};

const char* FrameKindName(FrameKind kind);           // "play", "change", "settle", "screen"

struct FrameRecord {
    float     ms;
    FrameKind kind;
    uint8_t   level, stage, mode;
    // CPU time of the pass: every thread, and the drawing thread alone. A slow frame whose
    // threads used no more than usual waited for a processor.
    float     cpuMs, mainMs;
};

// Room for the whole lap is taken before it starts: adding a frame never allocates.
class FrameTimes {
public:
    void Reserve(size_t frames) { frames_.reserve(frames); }
    void Clear() { frames_.clear(); }
    void Add(double seconds, FrameKind kind, int level, int stage, int mode, double cpuSeconds = 0, double mainSeconds = 0)
    {
        if (frames_.size() < frames_.capacity())
            frames_.push_back({float(seconds * 1e3), kind, uint8_t(level), uint8_t(stage), uint8_t(mode),
                               float(cpuSeconds * 1e3), float(mainSeconds * 1e3)});
    }
    size_t             Count() const { return frames_.size(); }
    const FrameRecord& At(size_t i) const { return frames_[i]; }

private:
    std::vector<FrameRecord> frames_;
};

constexpr int MaxChanges = 8;

struct FrameDistribution {
    size_t frames = 0;                               // frames outside the changes (play, settle, screen)
    double median = 0, p99 = 0, worst = 0;           // ms over those frames
    size_t worstFrame = 0;                           // its index in the lap
    size_t aboveThree = 0;                           // of them above 3 x the play median
    double playMedian = 0, playP99 = 0, playWorst = 0;   // ms over the play frames alone
    struct Change {
        size_t frame;
        double ms;
        uint8_t level, stage, mode;
    } changes[MaxChanges] = {};
    int changeCount = 0;
};

FrameDistribution Distribute(const FrameTimes& t);

// The passes' time from the lap's first frame through its first play frame; 0 with none.
double MsToFirstPlay(const FrameTimes& t, size_t* frames);

// The play frames' median, p99 and worst, the same over every frame outside the changes with the
// count above 3 x the play median, and a line per change ("  change at frame 243 to level 7
// stage 2 mode 0: 5.7 ms").
void PrintDistribution(const FrameDistribution& d);

// "lap,frame,ms,kind,level,stage,mode,cpu_ms,main_ms" rows; the header when asked.
void WriteCsv(FILE* out, const FrameTimes& t, int lap, bool header);

} // namespace timedemo
