// A software rasteriser's worker threads, each kept on a processor of its own. Left to the
// scheduler, two workers woken together are now and then queued on one processor while the other
// idles, and that frame takes twice as long.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gfx::gl {

struct RasterWorker {
    int32_t  thread;                                 // thread id
    uint32_t index;                                  // N of its name "<prefix>N"
};

// The threads listed in taskDir (a /proc/<pid>/task directory) whose name is prefix followed by
// digits alone, in the order of their index.
std::vector<RasterWorker> FindRasterWorkers(const std::string& taskDir, const char* prefix);

// The processor of each worker of the list: worker N gets processors[N] (the workers of two
// contexts share theirs). Nothing (empty) for fewer than two workers or when a worker's N has no
// processor: the rasteriser then has more threads than processors and the scheduler keeps them.
std::vector<int> PlaceRasterWorkers(const std::vector<RasterWorker>& workers, const std::vector<int>& processors);

// The processors this process may run on, from its affinity.
std::vector<int> AllowedProcessors();

// Finds this process's rasteriser workers and gives each its processor; the count of threads placed.
int SpreadRasterWorkers();

// SpreadRasterWorkers, unless the environment's TORV_RASTER_SPREAD=0 leaves them to the scheduler
// (to compare the two placements on one build).
int SpreadRasterWorkersUnlessTurnedOff();

} // namespace gfx::gl
