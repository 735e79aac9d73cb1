#include "zorva/base/background.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <mutex>
#include <semaphore>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "zorva/base/parallel.h"

namespace zorva::base {

namespace {

thread_local bool lowered = false;

// Work handed over by background threads; the data-parallel pool's workers serve it.
oneapi::tbb::task_arena& handed_over() {
    // Never destroyed: workers may still run in it while the process ends.
    static auto* const arena = new oneapi::tbb::task_arena();
    return *arena;
}

}  // namespace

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
    const int wanted = std::min(now + BACKGROUND_NICE, 19);
    if (wanted > now && setpriority(PRIO_PROCESS, tid, wanted) == 0) lowered = true;
#endif
}

void run_at_normal_priority(std::move_only_function<void()> work) {
    if (!lowered || concurrency() < 2) {
        work();
        return;
    }
    std::exception_ptr failure;
    std::binary_semaphore done(0);
    handed_over().enqueue([&] {
        try {
            // Isolated: while its own loops wait, the worker takes no unrelated pieces.
            oneapi::tbb::this_task_arena::isolate([&] { work(); });
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zorva::base
