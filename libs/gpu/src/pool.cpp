/*
 * Keeps the process-wide limit for pooled GPU memory, reports the memory counters and trims the
 * pool on request.
 */
#include "zorva/gpu/pool.h"

#include <atomic>

#include "state.h"
#include "zorva/gpu/ctx.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/render/stages.h"
#include "zorva/pipeline/stage_cache.h"

namespace zorva::gpu {

namespace {
// 256 MiB until the memory budget sets it.
std::atomic<std::uint64_t> LIMIT{256u << 20};
}

// Stores the limit and then trims to it at once, so a lower value takes effect without waiting for
// later work.
void set_pool_limit(std::uint64_t bytes) {
    LIMIT.store(bytes, std::memory_order_relaxed);
    trim_pool(bytes);
}

std::uint64_t pool_limit() { return LIMIT.load(std::memory_order_relaxed); }

MemoryFigures memory() {
    const auto c = ctx::counters();
    return {c.allocated, c.pooled, c.retired};
}

// Does nothing without a created device or when the exit token is refused. A trim to 0 releases
// the shared source before the pool is trimmed.
void trim_pool(std::uint64_t bytes) {
    const ctx::Gpu* gpu = created_device();
    if (!gpu) return;
    const auto token = exit::enter();
    if (!token) return;
    if (bytes == 0) render::release_shared_source();
    gpu->trim(bytes);
}

std::uint64_t stage_bytes(const pipeline::StageCache& stages) {
    const auto slot = stages.peek_extension<render::GpuStages>();
    return slot ? slot->bytes() : 0;
}

std::uint64_t shared_source_bytes() { return render::shared_source_bytes(); }

}  // namespace zorva::gpu
