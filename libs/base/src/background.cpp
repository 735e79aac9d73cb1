#include "zorva/base/background.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "zorva/base/parallel.h"

namespace zorva::base {

void start_parallel_workers() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        name_worker_threads();
        // One index per thread of the pool, each held until all have arrived: the pool then
        // had to start every worker. The wait is bounded in case some never join.
        const std::size_t n = concurrency();
        std::atomic<std::size_t> arrived{0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        try {
            oneapi::tbb::parallel_for(
                std::size_t{0}, n, std::size_t{1},
                [&](std::size_t) {
                    arrived.fetch_add(1, std::memory_order_relaxed);
                    while (arrived.load(std::memory_order_relaxed) < n && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
                },
                oneapi::tbb::simple_partitioner{});
        } catch (...) {
            // No workers: loops then run on their callers alone.
        }
    });
}

void become_background_thread() noexcept {
    start_parallel_workers();
#ifdef __linux__
    // On Linux the nice value belongs to the thread, not the process.
    const auto tid = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    (void)setpriority(PRIO_PROCESS, tid, std::min(now + BACKGROUND_NICE, 19));
#endif
}

}  // namespace zorva::base
