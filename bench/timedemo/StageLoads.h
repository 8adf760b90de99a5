// What loading a stage must cost at least: its five stage files read whole and every texture its
// map names read from the texture archive and decoded, with nothing made of them.
#pragma once
#include <cstdint>

namespace timedemo {

struct RawLoad {
    double   seconds = 0;                            // best of the repeats
    uint64_t bytes = 0;                              // read from disk
    int      images = 0;                             // decoded
};

// Runs in the data folder the game reads (current directory); best of repeats.
RawLoad MeasureRawLoad(int level, int stage, int repeats);

} // namespace timedemo
