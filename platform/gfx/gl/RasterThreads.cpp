/*
 * Finds the rasteriser's threads by the names the kernel lists under /proc/self/task, turns the
 * number at the end of each name into a processor this process may use, and pins the thread there
 * with sched_setaffinity. The workers are sorted by that number and the processor list runs
 * parallel to them, so entry i of one belongs to entry i of the other. A thread started after the
 * scan is not touched, so the workers must already be running when the spread is made.
 */
#include "platform/gfx/gl/RasterThreads.h"

#include <sched.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>

namespace gfx::gl {

namespace {

constexpr const char* WorkerPrefix = "llvmpipe-";   // how the rasteriser names its threads

// The digits after prefix as a number; false when the name is anything else.
bool WorkerIndex(const std::string& name, const char* prefix, uint32_t* index)
{
    const size_t n = std::strlen(prefix);
    // At most four digits are taken, so v stays at or below 9999 and cannot overflow.
    // "llvmpipe-12" gives 12; "llvmpipe-" and "llvmpipe-1a" give false and leave index unwritten.
    if (name.size() <= n || name.size() > n + 4 || name.compare(0, n, prefix) != 0) return false;
    uint32_t v = 0;
    for (size_t i = n; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        v = v * 10 + uint32_t(name[i] - '0');
    }
    *index = v;
    return true;
}

} // namespace

std::vector<RasterWorker> FindRasterWorkers(const std::string& taskDir, const char* prefix)
{
    std::vector<RasterWorker> workers;
    DIR* dir = opendir(taskDir.c_str());
    if (!dir) return workers;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || tid <= 0 || tid > INT32_MAX) continue;
        std::ifstream comm(taskDir + "/" + e->d_name + "/comm");
        std::string name;
        // A thread can end between readdir and this read; it is then left out.
        if (!std::getline(comm, name)) continue;
        uint32_t index = 0;
        if (WorkerIndex(name, prefix, &index)) workers.push_back({int32_t(tid), index});
    }
    closedir(dir);
    std::sort(workers.begin(), workers.end(), [](const RasterWorker& a, const RasterWorker& b) {
        return a.index != b.index ? a.index < b.index : a.thread < b.thread;
    });
    return workers;
}

std::vector<int> PlaceRasterWorkers(const std::vector<RasterWorker>& workers, const std::vector<int>& processors)
{
    std::vector<int> placed;
    if (workers.size() < 2) return placed;
    // All workers are checked before any is placed, so the result is empty or as long as workers.
    // Indexes 0 to 3 with two processors fail at index 2.
    for (const RasterWorker& w : workers)
        if (w.index >= processors.size()) return placed;
    for (const RasterWorker& w : workers) placed.push_back(processors[w.index]);
    return placed;
}

std::vector<int> AllowedProcessors()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

int SpreadRasterWorkers()
{
    const std::vector<RasterWorker> workers = FindRasterWorkers("/proc/self/task", WorkerPrefix);
    const std::vector<int> cpus = PlaceRasterWorkers(workers, AllowedProcessors());
    int placed = 0;
    for (size_t i = 0; i < cpus.size(); ++i) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpus[i], &set);
        if (sched_setaffinity(workers[i].thread, sizeof set, &set) == 0) ++placed;
    }
    return placed;
}

int SpreadRasterWorkersUnlessTurnedOff()
{
    const char* spread = std::getenv("TORV_RASTER_SPREAD");
    return spread && std::strcmp(spread, "0") == 0 ? 0 : SpreadRasterWorkers();
}

} // namespace gfx::gl
