#pragma once
// Which spots may render at the same time. A spot reads the picture as the earlier spots left
// it: a later spot waits for an earlier one when either writes where the other reads or
// writes. Spots of one wave touch disjoint pixels, so rendering a wave's spots together gives
// the picture that rendering them one by one gives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorva::pipeline::spots {

// Half-open pixel rectangles, clipped to the picture.
struct PixelRect {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool overlaps(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

struct Footprint {
    PixelRect writes;  // the spot's box
    std::vector<PixelRect> reads;
};

// The spots' indices in waves: every spot after all the earlier spots it conflicts with; in
// list order within a wave.
std::vector<std::vector<std::size_t>> waves(std::span<const Footprint> spots);

}  // namespace zorva::pipeline::spots
