#pragma once
// What the shared pool's loops and crews have in common: the workers' names, and what stops one
// loop's workers (a cancelled scope, which the caller gets thrown as Cancelled; the caller's own
// flag, which the loop answers as Completion::Cancelled; or a failure). Each worker asks before
// every index, so the others stop at their next one.

#include <atomic>

#include "zorva/base/parallel.h"

namespace zorva::base::detail {

// Names a pool worker that has no name yet, before a loop's or a crew's piece runs on it: a
// worker first meeting a calling thread's own arena is not seen by the pool's observer.
void name_if_worker();

class LoopStop {
public:
    // True when the index about to run must not: records why and halts the other workers.
    bool before_index(const CancelFlag* scope, const CancelFlag* cancel) noexcept {
        if (halted()) return true;
        if (is_cancelled(scope)) {
            by_scope_.store(true, std::memory_order_relaxed);
        } else if (is_cancelled(cancel)) {
            by_flag_.store(true, std::memory_order_relaxed);
        } else {
            return false;
        }
        halt();
        return true;
    }
    void halt() noexcept { halt_.store(true, std::memory_order_relaxed); }
    bool halted() const noexcept { return halt_.load(std::memory_order_relaxed); }
    // The loop's answer once every worker is back.
    Completion finish() const {
        if (by_scope_.load(std::memory_order_relaxed)) throw Cancelled{};
        return by_flag_.load(std::memory_order_relaxed) ? Completion::Cancelled : Completion::Done;
    }

private:
    std::atomic<bool> halt_{false}, by_scope_{false}, by_flag_{false};
};

}  // namespace zorva::base::detail
