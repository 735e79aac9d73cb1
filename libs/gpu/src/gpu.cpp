#include "zorva/gpu/gpu.h"

#include <atomic>

namespace zorva::gpu {
namespace {

// The user's preference; the render device, once there is one, consults it.
std::atomic<bool> ENABLED{true};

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
std::optional<std::string> unavailable_reason() {
    // Said even without a device, so the user learns why rendering runs on the processor.
    if (!ENABLED.load(std::memory_order_relaxed)) return std::string("GPU rendering is turned off");
    return std::string("this build renders on the CPU only");
}
std::optional<std::string> last_fallback() { return std::nullopt; }

}  // namespace zorva::gpu
