#pragma once
// The bilinear doubling of one row, shared by up and by the loops that use its values without
// storing the doubled level (the band of a tile, the collapse, the pull).

#include <cstddef>
#include <vector>

#include "zorva/merge/pano/blend.h"

namespace zorva::merge::pano::blend {

// For every target index: the two clamped source taps and the fraction between them.
struct UpTaps {
    std::vector<std::size_t> lo, hi;
    std::vector<float> frac;
};
UpTaps up_taps(std::size_t target, std::size_t source);

// Target row y of up(source): cols.lo.size() pixels of source.channels values into out.
inline void up_row(const Buf& source, const UpTaps& cols, const UpTaps& rows, std::size_t y, float* out) {
    const std::size_t c = source.channels, n = cols.lo.size();
    const float* r0 = source.row(rows.lo[y]);
    const float* r1 = source.row(rows.hi[y]);
    const float fy = rows.frac[y];
    for (std::size_t x = 0; x < n; ++x) {
        const float* a0 = r0 + cols.lo[x] * c;
        const float* a1 = r0 + cols.hi[x] * c;
        const float* b0 = r1 + cols.lo[x] * c;
        const float* b1 = r1 + cols.hi[x] * c;
        const float fx = cols.frac[x];
        for (std::size_t ch = 0; ch < c; ++ch) {
            const float top = a0[ch] + fx * (a1[ch] - a0[ch]);
            const float bottom = b0[ch] + fx * (b1[ch] - b0[ch]);
            out[x * c + ch] = top + fy * (bottom - top);
        }
    }
}

}  // namespace zorva::merge::pano::blend
