#include "zorva/gpu/gpu.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zorva::gpu {
namespace {

// The user's preference; the render device, once there is one, consults it.
std::atomic<bool> ENABLED{true};
std::atomic<bool> BROKEN{false};
std::mutex broken_lock;
std::optional<std::string> BROKEN_REASON;

// The count of GPU work in flight and whether shutdown has begun.
struct Gate {
    std::mutex lock;
    std::condition_variable idle;
    std::uint64_t count = 0;
    bool closing = false;
};
Gate& gate() {
    static Gate g;
    return g;
}

}  // namespace

void set_enabled(bool on) { ENABLED.store(on, std::memory_order_relaxed); }
bool enabled() { return ENABLED.load(std::memory_order_relaxed); }

bool ready() { return false; }
bool available() { return false; }

bool handles(bool deep_output, bool soft_proof, std::uint8_t overlay_kind) {
    (void)soft_proof;
    return !deep_output && overlay_kind != 2;
}

std::optional<std::string> adapter_name() { return std::nullopt; }

void mark_broken(std::string_view reason) {
    {
        std::lock_guard g(broken_lock);
        if (!BROKEN_REASON) BROKEN_REASON = std::string(reason);
    }
    BROKEN.store(true, std::memory_order_release);
}
bool broken() { return BROKEN.load(std::memory_order_acquire); }
std::optional<std::string> broken_reason() {
    std::lock_guard g(broken_lock);
    return BROKEN_REASON;
}

namespace exit {

std::optional<Work> enter() {
    auto& g = gate();
    std::lock_guard l(g.lock);
    if (g.closing) return std::nullopt;
    if (g.count != ~std::uint64_t{0}) ++g.count;
    return Work();
}

Work::~Work() {
    if (!held_) return;
    auto& g = gate();
    std::lock_guard l(g.lock);
    if (g.count > 0) --g.count;
    if (g.count == 0) g.idle.notify_all();
}

}  // namespace exit
std::optional<std::string> unavailable_reason() {
    // Said even without a device, so the user learns why rendering runs on the processor.
    if (!ENABLED.load(std::memory_order_relaxed)) return std::string("GPU rendering is turned off");
    return std::string("this build renders on the CPU only");
}
std::optional<std::string> last_fallback() { return std::nullopt; }

}  // namespace zorva::gpu
