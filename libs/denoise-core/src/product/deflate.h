#pragma once
// The strips' deflate streams, their failures as the file's errors.

#include <cstdint>
#include <span>

#include "zorva/denoise_core/deflate.h"
#include "zorva/denoise_core/product/product.h"

namespace zorva::denoise_core::product::detail {

inline constexpr int STRIP_LEVEL = 3;

using deflate::Bytes;
using deflate::inflate;
using deflate::Inflated;

Result<Bytes> deflate(std::span<const std::uint8_t> raw, int level);

}  // namespace zorva::denoise_core::product::detail
