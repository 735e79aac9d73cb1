/*
 * A gate that opens once and wakes its waiters, plus a movable hold that opens it on release.
 */
#include "zorva/engine/render/quick_gate.h"

#include <utility>

namespace zorva::engine {

bool QuickGate::is_open() const {
    std::lock_guard guard(lock_);
    return open_;
}

void QuickGate::open() {
    {
        std::lock_guard guard(lock_);
        open_ = true;
    }
    opened_.notify_all();
}

bool QuickGate::wait_for(std::chrono::nanoseconds limit) const {
    std::unique_lock guard(lock_);
    // Returns at once if already open, and false when the limit passes first.
    return opened_.wait_for(guard, limit, [this] { return open_; });
}

QuickGateHold& QuickGateHold::operator=(QuickGateHold&& other) noexcept {
    if (this != &other) {
        release();
        gate_ = std::move(other.gate_);
    }
    return *this;
}

void QuickGateHold::release() {
    // Clears the pointer, so a second release does nothing.
    if (gate_) std::exchange(gate_, nullptr)->open();
}

}  // namespace zorva::engine
