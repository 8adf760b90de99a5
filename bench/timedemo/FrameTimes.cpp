/*
 * Turns the recorded passes of a lap into summary figures, printed lines and CSV rows. Distribute
 * sets change passes aside, sorts the remaining times and reads ranks from them, and
 * PrintDistribution shows its result. MsToFirstPlay and WriteCsv go through the raw records
 * instead, changes included.
 */
#include "bench/timedemo/FrameTimes.h"

#include <algorithm>
#include <cmath>

namespace timedemo {

namespace {

// The value at fraction q of the sorted times (nearest rank).
double Rank(const std::vector<float>& sorted, double q)
{
    if (sorted.empty()) return 0;
    // Ranks count from 1 and indices from 0, hence the step down. Ten times at q = 0.5 give rank
    // 5, index 4, the lower of the middle two; 150 at 0.99 give ceil(148.5) = 149, index 148.
    size_t i = size_t(std::ceil(q * double(sorted.size())));
    if (i > 0) --i;
    return sorted[std::min(i, sorted.size() - 1)];
}

} // namespace

const char* FrameKindName(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Play: return "play";
    case FrameKind::Change: return "change";
    case FrameKind::Settle: return "settle";
    case FrameKind::Screen: return "screen";
    }
    return "?";
}

FrameDistribution Distribute(const FrameTimes& t)
{
    FrameDistribution d;
    std::vector<float> all, play;
    all.reserve(t.Count());
    play.reserve(t.Count());
    for (size_t i = 0; i < t.Count(); ++i) {
        const FrameRecord& f = t.At(i);
        if (f.kind == FrameKind::Change) {
            // Changes beyond MaxChanges are not listed, but they still stay out of the
            // distribution.
            if (d.changeCount < MaxChanges) d.changes[d.changeCount++] = {i, f.ms, f.level, f.stage, f.mode};
            continue;
        }
        all.push_back(f.ms);
        if (f.kind == FrameKind::Play) play.push_back(f.ms);
        // Strictly greater, so the first of equal worst frames is kept. Its index counts the lap's
        // change passes too, matching the CSV's frame column.
        if (f.ms > d.worst) {
            d.worst = f.ms;
            d.worstFrame = i;
        }
    }
    d.frames = all.size();
    std::sort(all.begin(), all.end());
    std::sort(play.begin(), play.end());
    d.median = Rank(all, 0.5);
    d.p99 = Rank(all, 0.99);
    d.playMedian = Rank(play, 0.5);
    d.playP99 = Rank(play, 0.99);
    d.playWorst = play.empty() ? 0 : play.back();
    // Needs playMedian, so it runs after the ranks. Without play frames that median is 0 and any
    // frame with a positive time counts.
    for (float ms : all)
        if (ms > 3 * d.playMedian) ++d.aboveThree;
    return d;
}

double MsToFirstPlay(const FrameTimes& t, size_t* frames)
{
    double ms = 0;
    for (size_t i = 0; i < t.Count(); ++i) {
        // Loading passes count as well: 5, 20 and 4 ms with the third the first play frame give 29
        // ms and *frames = 3.
        ms += t.At(i).ms;
        if (t.At(i).kind == FrameKind::Play) {
            *frames = i + 1;
            return ms;
        }
    }
    *frames = 0;
    return 0;
}

void PrintDistribution(const FrameDistribution& d)
{
    std::printf("  play frame ms              median %.2f  p99 %.2f (%.2f x)  worst %.2f (%.2f x)\n", d.playMedian,
                d.playP99, d.playMedian > 0 ? d.playP99 / d.playMedian : 0.0, d.playWorst,
                d.playMedian > 0 ? d.playWorst / d.playMedian : 0.0);
    std::printf("  frame ms outside the changes median %.2f  p99 %.2f  worst %.2f at frame %zu  above 3 x the play median: %zu"
                " (of %zu)\n",
                d.median, d.p99, d.worst, d.worstFrame, d.aboveThree, d.frames);
    for (int i = 0; i < d.changeCount; ++i) {
        const FrameDistribution::Change& c = d.changes[i];
        std::printf("  change at frame %zu to level %d stage %d mode %d: %.1f ms\n", c.frame, c.level, c.stage, c.mode, c.ms);
    }
}

void WriteCsv(FILE* out, const FrameTimes& t, int lap, bool header)
{
    if (header) std::fprintf(out, "lap,frame,ms,kind,level,stage,mode,cpu_ms,main_ms\n");
    for (size_t i = 0; i < t.Count(); ++i) {
        const FrameRecord& f = t.At(i);
        std::fprintf(out, "%d,%zu,%.3f,%s,%d,%d,%d,%.3f,%.3f\n", lap, i, f.ms, FrameKindName(f.kind), f.level, f.stage,
                     f.mode, f.cpuMs, f.mainMs);
    }
}

} // namespace timedemo
