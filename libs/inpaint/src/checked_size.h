#pragma once
// Products of buffer sizes, refused on overflow before anything is allocated from them.

#include <cstddef>
#include <optional>

namespace zorva::inpaint::detail {

inline std::optional<std::size_t> checked_mul(std::size_t a, std::size_t b) {
    std::size_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

}  // namespace zorva::inpaint::detail
