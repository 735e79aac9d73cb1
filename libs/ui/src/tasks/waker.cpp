/*
 * Shares one wake callback through a pointer that may outlive its owner; once the owner is
 * destroyed, waking does nothing.
 */
#include "zorva/ui/tasks/waker.h"

#include <utility>

namespace zorva::ui::tasks {

void Waker::wake() const {
    const std::lock_guard guard(lock_);
    if (wake_) wake_();
}

void Waker::stop() {
    // Declared before the guard so that the old callback is destroyed after the lock is released.
    std::function<void()> gone;
    const std::lock_guard guard(lock_);
    gone = std::exchange(wake_, {});
}

WakerOwner& WakerOwner::operator=(WakerOwner&& other) noexcept {
    if (this != &other) {
        if (waker_) waker_->stop();
        waker_ = std::move(other.waker_);
    }
    return *this;
}

WakerOwner::~WakerOwner() {
    if (waker_) waker_->stop();
}

std::shared_ptr<Waker> WakerOwner::get(const std::function<void()>& wake) {
    // Later calls ignore their `wake` and share the first Waker.
    if (!waker_) waker_ = std::make_shared<Waker>(wake);
    return waker_;
}

}  // namespace zorva::ui::tasks
