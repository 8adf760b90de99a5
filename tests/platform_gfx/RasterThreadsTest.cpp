// The rasteriser's workers found by their thread names and kept one to a processor.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gfx/gl/RasterThreads.h"

using gfx::gl::RasterWorker;

namespace {

// Reduced to pairs so that EXPECT_EQ can compare and print them; the order of w is kept, so the
// sorting is checked too.
std::vector<std::pair<int32_t, uint32_t>> Pairs(const std::vector<RasterWorker>& w)
{
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (const RasterWorker& r : w) out.emplace_back(r.thread, r.index);
    return out;
}

// The processors a thread may run on, in ascending order; empty if the thread can't be queried,
// which then matches no real set.
std::vector<int> ThreadProcessors(pid_t tid)
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(tid, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

} // namespace

TEST(RasterThreads, WorkersAreTheThreadsNamedPrefixAndDigits)
{
    // The process id keeps runs at the same time apart; the removal clears what an earlier run
    // with that id may have left.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("raster-tasks-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    // Laid out like a task folder under /proc: one folder per thread id with its name in comm.
    // Only 101, 102 and 105 qualify: the name must be the prefix and then digits to its end, and
    // the folder a thread id other than 0.
    const std::pair<const char*, const char*> tasks[] = {
        {"101", "llvmpipe-1"}, {"102", "llvmpipe-0"}, {"103", "llvmpipe-x"}, {"104", "llvmpipe-"},
        {"105", "llvmpipe-10"}, {"106", "timedemo"}, {"abc", "llvmpipe-2"}, {"107", "xllvmpipe-3"},
        {"108", "llvmpipe-4 "}, {"0", "llvmpipe-5"},
    };
    for (auto [tid, name] : tasks) {
        std::filesystem::create_directories(dir / tid);
        std::ofstream(dir / tid / "comm") << name << "\n";
    }
    std::filesystem::create_directories(dir / "109");   // a thread gone before its name was read

    // Ordered by index, not by thread id: 102 has index 0 and so comes before 101.
    const std::vector<std::pair<int32_t, uint32_t>> want = {{102, 0}, {101, 1}, {105, 10}};
    EXPECT_EQ(Pairs(gfx::gl::FindRasterWorkers(dir.string(), "llvmpipe-")), want);
    EXPECT_TRUE(gfx::gl::FindRasterWorkers((dir / "none").string(), "llvmpipe-").empty());
    std::filesystem::remove_all(dir);
}

TEST(RasterThreads, EachWorkerGetsTheProcessorOfItsIndex)
{
    // want[i] is the processor of the i-th worker; an empty want means that nothing is placed.
    struct Case {
        std::vector<uint32_t> indices;
        std::vector<int>      processors;
        std::vector<int>      want;
    };
    // An index picks a position in processors, not a processor number: with {4, 7, 9}, index 1
    // gives 7. Four workers on two processors are still placed when their indices are 0, 0, 1, 1,
    // since each index has a position.
    const Case cases[] = {
        {{0, 1}, {0, 1}, {0, 1}},
        {{0, 1}, {4, 7, 9}, {4, 7}},
        {{0, 0, 1, 1}, {2, 3}, {2, 2, 3, 3}},    // two contexts' workers
        {{0, 1, 2}, {0, 1}, {}},                  // more workers than processors: left alone
        {{0}, {0, 1}, {}},                        // one worker needs no placing
        {{}, {0, 1}, {}},
        {{0, 1}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<RasterWorker> workers;
        for (uint32_t i : c.indices) workers.push_back({int32_t(1000 + workers.size()), i});
        EXPECT_EQ(gfx::gl::PlaceRasterWorkers(workers, c.processors), c.want) << c.indices.size() << " workers";
    }
}

TEST(RasterThreads, SpreadPinsThisProcessesWorkersOnePerProcessor)
{
    // Read before the spreading, as the set which the new threads inherit and the unpinned ones
    // must still have at the end.
    const std::vector<int> allowed = gfx::gl::AllowedProcessors();
    if (allowed.size() < 2) GTEST_SKIP() << "one processor";
    std::atomic<int> named{0};
    std::atomic<bool> done{false};
    pid_t tids[3] = {};
    std::vector<std::thread> threads;
    const char* names[3] = {"llvmpipe-1", "llvmpipe-0", "drawer"};
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            // Stored before named goes up, so all three ids and names are set once the main thread
            // sees 3.
            tids[i] = gettid();
            pthread_setname_np(pthread_self(), names[i]);
            ++named;
            while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (named < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_EQ(gfx::gl::SpreadRasterWorkers(), 2);
    // The index in the name decides, not the order of starting: tids[1] is llvmpipe-0 and gets the
    // first processor.
    EXPECT_EQ(ThreadProcessors(tids[1]), std::vector<int>{allowed[0]});
    EXPECT_EQ(ThreadProcessors(tids[0]), std::vector<int>{allowed[1]});
    EXPECT_EQ(ThreadProcessors(tids[2]), allowed);          // other threads keep the process's set
    EXPECT_EQ(ThreadProcessors(gettid()), allowed);
    // Only now may the threads end: the affinity of an ended thread could not be read.
    done = true;
    for (std::thread& t : threads) t.join();
}
