#pragma once
// The header's JSON text and the checks of the sizes every file must keep to.

#include <string>

#include "zorva/denoise_core/product/product.h"

namespace zorva::denoise_core::product::detail {

// Compact JSON, members in the order width, height, strip, key.
std::string header_text(const Header& header);

// Width and height each 1..131,072 and their product at most 110,000,000.
bool usable_size(std::uint64_t width, std::uint64_t height);

inline std::unexpected<ProductError> invalid(std::string text, base::ErrorKind kind) {
    return std::unexpected(ProductError::invalid(std::move(text), kind));
}

inline std::uint64_t strip_count(std::uint64_t height) { return (height + STRIP_ROWS - 1) / STRIP_ROWS; }

inline void put_u32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t get_u32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace zorva::denoise_core::product::detail
