// The face work's three pools: oneTBB arenas of their own, entered with `execute`, so that the
// data-parallel loops of a job (the render's rows among them) use only the pace's share of the
// machine. An observer of each arena names the threads while they work there and gives them
// their own names back when they leave.
#include "zorva/engine/faces/scan_pool.h"

#include <array>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include "zorva/base/processors.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/faces/worker.h"

namespace zorva::engine::faces_worker::scan_pool {

namespace {

// The names a thread had before it entered a pool; a stack, should pools ever nest.
thread_local std::vector<base::ThreadNames> NAMES_BEFORE_POOL;

class PoolNames final : public oneapi::tbb::task_scheduler_observer {
public:
    PoolNames(oneapi::tbb::task_arena& arena, unsigned pool_class)
        : oneapi::tbb::task_scheduler_observer(arena), prefix_("zorva-faces-" + std::to_string(pool_class) + "-") {
        observe(true);
    }

    void on_scheduler_entry(bool) override {
        NAMES_BEFORE_POOL.push_back(base::current_thread_names());
        const int slot = oneapi::tbb::this_task_arena::current_thread_index();
        base::set_current_thread_name(prefix_ + std::to_string(slot > 0 ? slot : 0));
    }

    void on_scheduler_exit(bool) override {
        if (NAMES_BEFORE_POOL.empty()) return;
        base::restore_thread_names(NAMES_BEFORE_POOL.back());
        NAMES_BEFORE_POOL.pop_back();
    }

private:
    std::string prefix_;
};

struct Pool {
    oneapi::tbb::task_arena arena;
    PoolNames names;

    Pool(int threads, unsigned pool_class) : arena(threads), names(initialized(arena), pool_class) {}

    static oneapi::tbb::task_arena& initialized(oneapi::tbb::task_arena& a) {
        a.initialize();
        return a;
    }
};

struct Slot {
    std::once_flag built;
    Pool* pool = nullptr;  // none when it could not be built
    // Never destroyed: a job may still run in it while the process ends.
    alignas(Pool) unsigned char storage[sizeof(Pool)];
};

// LIGHT, NORMAL and FULL.
std::array<Slot, 3> POOLS;

Pool* pool_of(unsigned pool_class) {
    if (pool_class < 1 || pool_class > 3) pool_class = 2;
    Slot& slot = POOLS[pool_class - 1];
    std::call_once(slot.built, [&] {
        const std::size_t n = pool_threads(pool_class, base::usable_processors(), cap_from_env());
        try {
            slot.pool = new (slot.storage) Pool(static_cast<int>(n), pool_class);
        } catch (const std::exception&) {
            slot.pool = nullptr;
        }
    });
    return slot.pool;
}

}  // namespace

bool run(unsigned pool_class, const std::function<void()>& work) {
    Pool* pool = pool_of(pool_class);
    if (!pool) return false;
    pool->arena.execute(work);
    return true;
}

std::size_t threads(unsigned pool_class) {
    Pool* pool = pool_of(pool_class);
    return pool ? static_cast<std::size_t>(pool->arena.max_concurrency()) : 0;
}

}  // namespace zorva::engine::faces_worker::scan_pool
