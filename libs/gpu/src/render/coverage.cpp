/*
 * Builds a bitmask of the output pixels that the warp covers, one bit per pixel and whole 32-bit
 * words per row. Rows are worked on in bands, and each block of up to 32×16 pixels is classified
 * first, so pixels are tested one by one only in mixed blocks.
 */
#include "zorva/gpu/render/coverage.h"

#include <algorithm>

#include "zorva/pipeline/optics/warp.h"
#include "zorva/raster/par_rows.h"

namespace zorva::gpu::render {

namespace {
constexpr std::uint32_t BAND_ROWS = 16;
}

std::vector<std::uint32_t> coverage_mask(const pipeline::optics::Warp& warp, const geom::Affine& out_to_transformed,
                                         std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return {};
    const std::uint32_t words = (w + 31) / 32;
    std::vector<std::uint32_t> mask(std::size_t{h} * words, 0u);
    raster::par_rows(mask, std::size_t{BAND_ROWS} * words, [&](std::size_t band, std::span<std::uint32_t> rows) {
        // The band's span starts at its own first row, hence the y - y0 below. With h = 40 the
        // last band holds rows 32 to 39.
        const auto y0 = static_cast<std::uint32_t>(band * BAND_ROWS);
        const std::uint32_t y1 = std::min(h, y0 + BAND_ROWS);
        for (std::uint32_t j = 0; j < words; ++j) {
            const std::uint32_t x0 = 32 * j, x1 = std::min(w, x0 + 32);
            switch (warp.block_coverage(out_to_transformed, x0, x1, y0, y1)) {
                // The mask starts out zeroed, so an empty block needs no write.
                case pipeline::optics::BlockCoverage::Empty: break;
                case pipeline::optics::BlockCoverage::Full: {
                    // A full word is a case of its own because x1 % 32 would be 0 there and give
                    // no bits. With w = 70 the last block spans 64 to 70 and gets (1 << 6) - 1 =
                    // 0x3f, leaving the padding bits clear.
                    const std::uint32_t bits = x1 - x0 == 32 ? ~0u : (1u << (x1 % 32)) - 1u;
                    for (std::uint32_t y = y0; y < y1; ++y) rows[std::size_t{y - y0} * words + j] = bits;
                    break;
                }
                case pipeline::optics::BlockCoverage::Mixed:
                    for (std::uint32_t y = y0; y < y1; ++y) {
                        std::uint32_t bits = 0;
                        for (std::uint32_t x = x0; x < x1; ++x)
                            if (warp.covers(out_to_transformed, x, y)) bits |= 1u << (x % 32);
                        rows[std::size_t{y - y0} * words + j] = bits;
                    }
                    break;
            }
        }
    });
    return mask;
}

}  // namespace zorva::gpu::render
