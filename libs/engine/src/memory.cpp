#include "zorva/engine/memory.h"

#include <atomic>

namespace zorva::engine::memory {
namespace {

std::atomic<void (*)()> RELEASE{nullptr};

}  // namespace

void set_release_hook(void (*hook)()) {
    void (*none)() = nullptr;
    RELEASE.compare_exchange_strong(none, hook);
}

void release() {
    if (auto* hook = RELEASE.load()) hook();
}

}  // namespace zorva::engine::memory
