#include "zorva/base/parallel.h"

#include <atomic>
#include <exception>
#include <new>
#include <mutex>
#include <string>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include "zorva/base/thread_name.h"
#include "first_exception.h"
#include "loop_stop.h"

namespace zorva::base {
namespace {

// The innermost scope's flag on this thread; a loop's pieces carry their caller's.
thread_local const CancelFlag* SCOPE_FLAG = nullptr;

// Sets the thread's scope flag for one piece of a loop, whichever thread runs it.
class PieceScope {
public:
    explicit PieceScope(const CancelFlag* flag) noexcept : outer_(SCOPE_FLAG) { SCOPE_FLAG = flag; }
    ~PieceScope() { SCOPE_FLAG = outer_; }
    PieceScope(const PieceScope&) = delete;
    PieceScope& operator=(const PieceScope&) = delete;

private:
    const CancelFlag* outer_;
};

std::atomic<unsigned> NEXT_WORKER{0};

void name_this_worker() {
    if (current_thread_name().empty())
        set_current_thread_name("zorva-worker-" + std::to_string(NEXT_WORKER.fetch_add(1) + 1));
}

// Names each worker as it first enters the arena of the thread that made it; the calling
// threads keep their own names. Every calling thread has an arena of its own, which this does
// not see: workers that first meet another's are named by the first piece they run there.
class WorkerNames final : public oneapi::tbb::task_scheduler_observer {
public:
    WorkerNames() { observe(true); }
    void on_scheduler_entry(bool is_worker) override {
        if (is_worker) name_this_worker();
    }
};

}  // namespace

// In a calling thread's own arena that thread holds slot 0 and workers the others, also when
// the caller runs another loop's piece while it waits in a task group or a loop of oneTBB's.
void detail::name_if_worker() {
    if (oneapi::tbb::this_task_arena::current_thread_index() > 0) name_this_worker();
}

CancelScope::CancelScope(const CancelFlag* flag) noexcept : outer_(SCOPE_FLAG) { SCOPE_FLAG = flag; }

CancelScope::~CancelScope() { SCOPE_FLAG = outer_; }

const CancelFlag* scope_flag() noexcept { return SCOPE_FLAG; }

void name_worker_threads() {
    // One observer for the life of the process; never destroyed, as workers outlive main. It
    // lives in static storage rather than on the heap: a pointer that is never read may be
    // optimised away, and the leak checker then reports the observer at exit.
    alignas(WorkerNames) static unsigned char storage[sizeof(WorkerNames)];
    [[maybe_unused]] static WorkerNames* const names = new (storage) WorkerNames;
}

std::size_t concurrency() noexcept {
    const int n = oneapi::tbb::this_task_arena::max_concurrency();
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

void wake_workers() {
    name_worker_threads();
    // Announcing empty pieces wakes the workers; the caller returns once they are taken, by
    // itself or by whoever came.
    oneapi::tbb::parallel_for(std::size_t{0}, concurrency(), [](std::size_t) {});
}

std::size_t worker_slot() noexcept {
    const int slot = oneapi::tbb::this_task_arena::current_thread_index();
    return slot >= 0 ? static_cast<std::size_t>(slot) : 0;
}

namespace detail {

Completion run_indices(std::size_t count, IndexFn fn, void* body, const CancelFlag* cancel) {
    if (count == 0) return Completion::Done;
    name_worker_threads();
    detail::FirstException failure;
    // Halted when a piece fails or sees a flag; the others stop at their next index. The loop's
    // task group is never cancelled: a group cancelled without an exception makes the tbb
    // algorithms nested in a still running piece (a parallel_invoke in a filter) return
    // without running their tasks, and that piece then reads results that were never made.
    LoopStop stop;
    const CancelFlag* const scope = SCOPE_FLAG;
    // An isolated context: a failure in an enclosing loop never skips our indices.
    oneapi::tbb::task_group_context context(oneapi::tbb::task_group_context::isolated);
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<std::size_t>(0, count),
        [&](const oneapi::tbb::blocked_range<std::size_t>& piece) {
            detail::name_if_worker();
            const PieceScope inherited(scope);
            try {
                for (std::size_t i = piece.begin(); i != piece.end(); ++i) {
                    if (stop.before_index(scope, cancel)) return;
                    fn(body, i);
                }
            } catch (...) {
                failure.capture(std::current_exception());
                stop.halt();
            }
        },
        oneapi::tbb::auto_partitioner(), context);
    failure.rethrow_if_any();
    return stop.finish();
}

}  // namespace detail

}  // namespace zorva::base
