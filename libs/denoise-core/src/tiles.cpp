/*
 * Spreads tile starts evenly from 0 to n - tile, using the fewest steps no longer than tile -
 * overlap, and answers an empty list beyond a million starts. For n = 110, tile 40 and overlap 10
 * they are 0, 23, 47 and 70.
 */
#include "zorva/denoise_core/tiles.h"

namespace zorva::denoise_core::tiles {

std::vector<std::size_t> starts(std::size_t n, std::size_t tile, std::size_t overlap) {
    if (tile == 0 || n <= tile) return {0};
    const std::size_t span = n - tile;
    std::size_t step = overlap > tile ? 0 : tile - overlap;
    if (step < 1) step = 1;
    const std::size_t k = span / step + (span % step != 0 ? 1 : 0);
    if (k > 999'999) return {};
    std::vector<std::size_t> out;
    out.reserve(k + 1);
    for (std::size_t i = 0; i <= k; ++i) {
        // span · i can pass 64 bits for a huge axis.
        const unsigned __int128 num = static_cast<unsigned __int128>(span) * i + k / 2;
        out.push_back(static_cast<std::size_t>(num / k));
    }
    return out;
}

}  // namespace zorva::denoise_core::tiles
