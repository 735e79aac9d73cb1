#pragma once
// The parts of the process-wide GPU state the render entry and the pool share.

#include <string>
#include <string_view>

namespace zorva::gpu {

// The log target of the render entry and the device's lifetime.
inline constexpr std::string_view TARGET = "zorva_gpu";

namespace ctx {
class Gpu;
}

// The device when it has been made; never starts its creation.
const ctx::Gpu* created_device();
// Keeps the reason of a fallback for last_fallback().
void note_fallback(const std::string& reason);

}  // namespace zorva::gpu
