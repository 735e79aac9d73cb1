#include "zorva/gpu/pool.h"

#include <atomic>

namespace zorva::gpu {

namespace {
std::atomic<std::uint64_t> LIMIT{0};
}

void set_pool_limit(std::uint64_t bytes) { LIMIT.store(bytes, std::memory_order_relaxed); }

std::uint64_t pool_limit() { return LIMIT.load(std::memory_order_relaxed); }

MemoryFigures memory() { return {}; }

}  // namespace zorva::gpu
