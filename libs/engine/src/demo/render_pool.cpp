#include "demo/render_pool.h"

#include <string>

#include <oneapi/tbb/task.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include "zorva/base/thread_name.h"

namespace zorva::engine::demo {
namespace {

// oneTBB arenas borrow the global workers: a thread takes the pool's name while it works
// here and gets its own back when it leaves.
class SceneThreadNames final : public oneapi::tbb::task_scheduler_observer {
public:
    explicit SceneThreadNames(oneapi::tbb::task_arena& arena) : task_scheduler_observer(arena) { observe(true); }

    void on_scheduler_entry(bool) override {
        previous_ = base::current_thread_names();
        const int slot = oneapi::tbb::this_task_arena::current_thread_index();
        base::set_current_thread_name("bn-demo-scene-" + std::to_string(slot < 0 ? 0 : slot));
    }
    void on_scheduler_exit(bool) override { base::restore_thread_names(previous_); }

private:
    static thread_local base::ThreadNames previous_;
};

thread_local base::ThreadNames SceneThreadNames::previous_;

struct Pool {
    oneapi::tbb::task_arena arena;
    SceneThreadNames names{arena};
    Pool() { arena.initialize(); }
};

}  // namespace

oneapi::tbb::task_arena* render_pool() {
    // Never destroyed: workers may still be leaving the arena when the program ends.
    static Pool* const pool = []() -> Pool* {
        try {
            return new Pool;
        } catch (...) {
            return nullptr;
        }
    }();
    return pool ? &pool->arena : nullptr;
}

bool inside_pool_task() {
    // A thread that once ran a parallel loop keeps its arena slot afterwards: only a task
    // being run makes it a pool worker that must not block.
    return oneapi::tbb::this_task_arena::current_thread_index() != oneapi::tbb::task_arena::not_initialized &&
           oneapi::tbb::task::current_context() != nullptr;
}

}  // namespace zorva::engine::demo
