#pragma once
// How much memory one decode may take: its own sample buffers and the buffers that turn them
// into a decoded image. Decoders compare what a file would need with it before allocating,
// so that a small file declaring a huge image is refused instead of taking most of the
// machine. One process-wide setting: half the physical memory until the engine's memory
// budget sets it.

#include <cstdint>

namespace zorva::base {

// Total physical memory in bytes; the largest value when the system cannot tell.
std::uint64_t physical_memory() noexcept;

// The bytes one decode may take.
std::uint64_t decode_allowance() noexcept;

// Sets the allowance; 0 returns to the default (half the physical memory).
void set_decode_allowance(std::uint64_t bytes) noexcept;

}  // namespace zorva::base
