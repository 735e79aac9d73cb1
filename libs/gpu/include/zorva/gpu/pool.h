#pragma once
// The GPU buffer pool as the memory budget sees it: a byte limit and the figures of what
// the device holds: bytes of live buffers, of pooled ones and of retired ones.

#include <cstdint>

namespace zorva::pipeline {
class StageCache;
}

namespace zorva::gpu {

struct MemoryFigures {
    std::uint64_t allocated = 0;
    std::uint64_t pooled = 0;
    std::uint64_t retired = 0;
};

// Stores the pool's limit; with a device made the pool is trimmed to it (0 also lets the
// shared source copy go). Nothing more once closing.
void set_pool_limit(std::uint64_t bytes);
std::uint64_t pool_limit();

MemoryFigures memory();

// As set_pool_limit without storing the limit.
void trim_pool(std::uint64_t bytes);
// Bytes of the GPU stage images a stage cache keeps (0 without a GPU extension).
std::uint64_t stage_bytes(const pipeline::StageCache& stages);
// Bytes of the source image kept shared on the GPU.
std::uint64_t shared_source_bytes();

}  // namespace zorva::gpu
