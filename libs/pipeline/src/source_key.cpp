/*
 * Hashes an image's size and a bounded sample of its pixels, so equal fingerprints do not prove
 * equal images: a change confined to unsampled pixels leaves the value as it was.
 */
#include "source_key.h"

#include <algorithm>
#include <bit>

namespace zorva::pipeline {

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;
constexpr std::uint64_t GOLDEN_STEP = 0x9E3779B1ull;
constexpr std::uint64_t PROBES = 512;

}  // namespace

std::uint64_t source_fingerprint(const raster::RgbImage& image) {
    const std::uint64_t n = image.pixel_count();
    // Width sits above height, so 2 by 3 and 3 by 2 start from different states.
    std::uint64_t h = FNV_OFFSET ^ (static_cast<std::uint64_t>(image.height()) |
                                    (static_cast<std::uint64_t>(image.width()) << 32));
    const auto pixels = image.pixels();
    for (std::uint64_t i = 0; i < PROBES; ++i) {
        // The max avoids a modulo by zero; an empty picture then gets index 0 and leaves with the
        // size-only hash.
        const std::uint64_t index = ((i * GOLDEN_STEP) ^ i) % std::max<std::uint64_t>(n, 1);
        if (index >= n) break;  // an empty picture
        const raster::Rgb& p = pixels[index];
        // Bits are hashed, not values: 0.0 and -0.0 compare equal yet give different results.
        for (const float v : {p.r, p.g, p.b}) h = (h ^ std::bit_cast<std::uint32_t>(v)) * FNV_PRIME;
    }
    return h;
}

}  // namespace zorva::pipeline
