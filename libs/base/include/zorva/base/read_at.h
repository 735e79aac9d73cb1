#pragma once
// Reading a stretch of an open file whole.

#include <cstddef>
#include <cstdint>
#include <expected>

namespace zorva::base {

// Reads `size` bytes at `offset` of the file `fd` into `out`, again after each partial read or
// interruption: the count read, short of `size` only where the file ends, or the errno of a
// failed read.
std::expected<std::size_t, int> read_at(int fd, void* out, std::size_t size, std::uint64_t offset) noexcept;

}  // namespace zorva::base
