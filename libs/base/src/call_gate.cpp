/*
 * Closing clears the open flag and then blocks until no call is running; the leave() that brings
 * the count to zero wakes the waiting closer.
 */
#include "zorva/base/call_gate.h"

namespace zorva::base {

void CallGate::open() {
    std::lock_guard hold(lock_);
    open_ = true;
}

void CallGate::close() {
    std::unique_lock hold(lock_);
    open_ = false;
    idle_.wait(hold, [&] { return running_ == 0; });
}

bool CallGate::is_open() const {
    std::lock_guard hold(lock_);
    return open_;
}

void CallGate::leave() {
    {
        std::lock_guard hold(lock_);
        if (--running_ != 0) return;
    }
    idle_.notify_all();
}

}  // namespace zorva::base
