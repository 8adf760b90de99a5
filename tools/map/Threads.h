// Runs work(i) for i in 0..count over the given number of threads (0: one a core).
#pragma once
#include <atomic>
#include <thread>
#include <vector>

namespace mapc {

template <class F>
void ParallelFor(size_t count, int threads, F work) {
    size_t n = threads > 0 ? size_t(threads) : std::max(1u, std::thread::hardware_concurrency());
    n = std::min(n, std::max<size_t>(1, count));
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> pool;
    for (size_t k = 1; k < n; ++k) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

} // namespace mapc
