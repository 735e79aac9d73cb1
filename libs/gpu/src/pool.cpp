#include "zorva/gpu/pool.h"

#include "zorva/gpu/ctx.h"

#include <atomic>

namespace zorva::gpu {

namespace {
// 256 MiB until the memory budget sets it.
std::atomic<std::uint64_t> LIMIT{256u << 20};
}

void set_pool_limit(std::uint64_t bytes) { LIMIT.store(bytes, std::memory_order_relaxed); }

std::uint64_t pool_limit() { return LIMIT.load(std::memory_order_relaxed); }

MemoryFigures memory() {
    const auto c = ctx::counters();
    return {c.allocated, c.pooled, c.retired};
}

// No render holds stage images yet; the pool is trimmed by the device's owner.
void trim_pool(std::uint64_t) {}
std::uint64_t stage_bytes(const pipeline::StageCache&) { return 0; }
std::uint64_t shared_source_bytes() { return 0; }

}  // namespace zorva::gpu
