#include "zorva/base/background.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "zorva/base/parallel.h"
#include "zorva/base/thread_name.h"

namespace zorva::base {

namespace {

thread_local bool lowered = false;

// A lowered thread that runs one piece of work at a time for the thread that owns it.
class Helper {
public:
    explicit Helper(std::string name)
        : thread_(spawn_named(std::move(name), [this](std::stop_token stop) { serve(stop); })) {}
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    void run(std::move_only_function<void()>& work) {
        std::unique_lock lock(mutex_);
        work_ = &work;
        done_ = false;
        asked_.notify_one();
        finished_.wait(lock, [&] { return done_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    void serve(std::stop_token stop) {
        become_background_thread();
        std::unique_lock lock(mutex_);
        while (asked_.wait(lock, stop, [&] { return work_ != nullptr; })) {
            auto* work = std::exchange(work_, nullptr);
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*work)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            failure_ = std::move(failure);
            done_ = true;
            finished_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any asked_;
    std::condition_variable finished_;
    std::move_only_function<void()>* work_ = nullptr;
    bool done_ = false;
    std::exception_ptr failure_;
    // Last: asked to stop and joined before the members it uses go.
    std::jthread thread_;
};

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

void run_in_background(std::move_only_function<void()> work) {
    if (lowered) {
        work();
        return;
    }
    thread_local std::unique_ptr<Helper> helper;
    if (!helper) {
        try {
            // The caller's name, so log lines still say which worker's job it was.
            const std::string_view name = current_thread_name();
            helper = std::make_unique<Helper>(std::string(name.empty() ? "background" : name));
        } catch (const std::system_error&) {
            work();
            return;
        }
    }
    helper->run(work);
}

}  // namespace zorva::base
