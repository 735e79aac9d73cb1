/*
 * Runs one body on several workers at once: the calling thread is worker 0, and the others are
 * tasks of a TBB group that it waits for. Each worker takes over the caller's cancel scope, and
 * the first exception is kept in a shared holder and rethrown once all are back. The item form
 * deals out indices from one atomic counter, so a worker with quick items simply draws more of
 * them.
 */
#include "zorva/base/crew.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "zorva/base/thread_name.h"
#include "first_exception.h"
#include "loop_stop.h"

namespace zorva::base {
namespace {

// The crew's name for one worker while it works, the thread's own given back after.
class WorkerName {
public:
    WorkerName(const Crew& crew, std::size_t number) {
        // own_ stays empty here, so the destructor restores nothing. With first_named at 1, worker
        // 0 keeps its thread's name.
        if (crew.name.empty() || number < crew.first_named) return;
        own_ = current_thread_names();
        set_current_thread_name(std::string(crew.name) + std::to_string(number));
    }
    ~WorkerName() {
        if (own_) restore_thread_names(*own_);
    }
    WorkerName(const WorkerName&) = delete;
    WorkerName& operator=(const WorkerName&) = delete;

private:
    std::optional<ThreadNames> own_;
};

}  // namespace

namespace detail {

void run_crew(const Crew& crew, WorkerFn fn, void* body) {
    const std::size_t workers = std::max<std::size_t>(crew.workers, 1);
    name_worker_threads();
    const CancelFlag* const scope = scope_flag();
    detail::FirstException failure;
    const auto work = [&](std::size_t number) {
        const CancelScope inherited(scope);
        name_if_worker();  // so a crew's name is never given back as an empty one
        const WorkerName named(crew, number);
        try {
            // Isolation keeps a worker that waits inside fn on nested TBB work from picking up
            // unrelated outer tasks meanwhile.
            oneapi::tbb::this_task_arena::isolate([&] { fn(body, number); });
        } catch (...) {
            // Held back so that a failing work(0) still reaches group.wait(): the helpers use
            // locals of this frame.
            failure.capture(std::current_exception());
        }
    };
    if (workers == 1) {
        work(0);
        failure.rethrow_if_any();
        return;
    }
    // Isolated: a failure around the caller never skips a helper, which the caller may be
    // waiting for.
    oneapi::tbb::task_group_context context(oneapi::tbb::task_group_context::isolated);
    oneapi::tbb::task_group group(context);
    for (std::size_t k = 1; k < workers; ++k) {
        try {
            group.run([&work, k] { work(k); });
        } catch (const std::bad_alloc&) {
            break;  // fewer helpers; the caller's share grows
        }
    }
    work(0);
    group.wait();
    failure.rethrow_if_any();
}

Completion run_crew_items(std::size_t count, const Crew& crew, IndexFn fn, void* body, const CancelFlag* cancel) {
    if (count == 0) return Completion::Done;
    std::atomic<std::size_t> next{0};
    LoopStop stop;
    const auto take = [&](std::size_t) {
        const CancelFlag* const scope = scope_flag();
        while (!stop.halted()) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            // A worker's last draw may land at or past count, which is how it learns that the
            // items are used up.
            if (i >= count || stop.before_index(scope, cancel)) return;
            try {
                fn(body, i);
            } catch (...) {
                stop.halt();
                throw;
            }
        }
    };
    Crew sized = crew;
    // Extra workers would find no item: 8 workers for 3 items become 3.
    sized.workers = std::min(std::max<std::size_t>(crew.workers, 1), count);
    with_helpers(sized, take, [&] { take(0); });
    return stop.finish();
}

}  // namespace detail

}  // namespace zorva::base
