// One maker per denoised picture across the process.

#include "zorva/engine/denoise/making.h"

namespace zorva::engine::denoise {

// Lets one holder at a time work on a product path: Slot::take blocks until the path has left the
// shared set and then inserts it, and the destructor erases it and wakes all waiters.
Making& making() {
    static Making* const shared = new Making();
    return *shared;
}

Slot Slot::take(const std::filesystem::path& product) {
    Making& shared = making();
    std::unique_lock held(shared.lock);
    shared.changed.wait(held, [&] { return !shared.paths.contains(product); });
    shared.paths.insert(product);
    return Slot(product);
}

Slot::~Slot() {
    if (!held_) return;
    Making& shared = making();
    {
        std::lock_guard held(shared.lock);
        shared.paths.erase(product_);
    }
    shared.changed.notify_all();
}

}  // namespace zorva::engine::denoise
