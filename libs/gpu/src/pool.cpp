#include "zorva/gpu/pool.h"

#include <atomic>

namespace zorva::gpu {

namespace {
std::atomic<std::uint64_t> LIMIT{0};
}

void set_pool_limit(std::uint64_t bytes) { LIMIT.store(bytes, std::memory_order_relaxed); }

std::uint64_t pool_limit() { return LIMIT.load(std::memory_order_relaxed); }

MemoryFigures memory() { return {}; }

// No device holds buffers or stage images yet.
void trim_pool(std::uint64_t) {}
std::uint64_t stage_bytes(const pipeline::StageCache&) { return 0; }
std::uint64_t shared_source_bytes() { return 0; }

}  // namespace zorva::gpu
