/*
 * Queues failure texts under a lock until the frame logic drains them into toasts.
 */
#include <utility>

#include "zorva/ui/app/services.h"

namespace zorva::ui {

LateFailures::LateFailures(std::function<void()> wake) : wake_(std::move(wake)) {}

void LateFailures::add(std::string text) {
    {
        const std::lock_guard hold(lock_);
        texts_.push_back(std::move(text));
    }
    // Called after the lock is released, so the callback may itself call take().
    if (wake_) wake_();
}

std::vector<std::string> LateFailures::take() {
    const std::lock_guard hold(lock_);
    return std::exchange(texts_, {});
}

}  // namespace zorva::ui
