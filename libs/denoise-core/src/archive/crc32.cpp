/*
 * Computes zlib's CRC-32 of a byte span of any length, feeding it in pieces and carrying the
 * running value from one call to the next.
 */
#include "zorva/denoise_core/archive/crc32.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace zorva::denoise_core::archive {

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // This starting value is also the result for an empty span.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    constexpr std::size_t STEP = std::numeric_limits<uInt>::max() / 2;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min(STEP, bytes.size() - at);
        crc = ::crc32(crc, bytes.data() + at, static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace zorva::denoise_core::archive
