// What loading a stage must cost at least: the four stage files LoadLevelMap reads, read whole
// and decoded (the polygon records into one array, the tree's nodes and leaves, the visibility
// bits into the rows of a bit table, the lightmap pages), every texture its map names read from
// the texture archive and decoded, and (given a device) the decoded texels uploaded once, one
// level each, with nothing else made of them.
#pragma once
#include <cstdint>

namespace gfx { class Device; }

namespace timedemo {

struct RawLoad {
    double   seconds = 0;                            // best of the repeats
    uint64_t bytes = 0;                              // read from disk
    int      images = 0;                             // decoded
    int      lightmaps = 0;                          // pages decoded
    uint64_t texels = 0;                             // uploaded, images and pages
    double   uploadSeconds = 0;                      // of which the uploads
    uint32_t polygons = 0;                           // decoded
    uint32_t leaves = 0;                             // of the tree decoded
    uint64_t check = 0;                              // of the visibility table, so it is built
};

// Runs in the data folder the game reads (current directory); best of repeats. No upload
// without a device.
RawLoad MeasureRawLoad(int level, int stage, int repeats, gfx::Device* device);

} // namespace timedemo
