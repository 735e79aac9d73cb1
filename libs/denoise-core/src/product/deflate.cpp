/*
 * Compresses bytes and turns the compressor's faults into ProductErrors: lack of memory keeps its
 * own error, and any other fault is reported as Internal.
 */
#include "deflate.h"

namespace zorva::denoise_core::product::detail {

Result<Bytes> deflate(std::span<const std::uint8_t> raw, int level) {
    auto packed = deflate::compress(raw, level);
    if (packed) return std::move(*packed);
    if (packed.error() == deflate::Fault::NoMemory) return std::unexpected(ProductError::no_memory());
    return std::unexpected(ProductError::invalid("the compressor gave no output", base::ErrorKind::Internal));
}

}  // namespace zorva::denoise_core::product::detail
