#pragma once
// Sizes and limits computed without wrapping: a product or sum too large for its type is its
// type's largest value.

#include <algorithm>
#include <cstdint>

namespace zorva::engine::files {

inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
inline std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
inline std::uint32_t narrowed(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); }

}  // namespace zorva::engine::files
