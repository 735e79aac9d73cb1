// Sixteen colours at once: colour conversion lane by lane, every table entry gathered before
// any interpolation, then the interpolation over whole planes of lanes. Each lane runs the
// same float operations in the same order as HsvTable::apply.
#include <algorithm>

#include "hsv_math.h"
#include "zorva/raw/hsv_table.h"

namespace zorva::raw::profile {

namespace {

using Plane = std::array<float, LANES>;

}  // namespace

void HsvTable::apply_lanes(Lanes& planes) const noexcept {
    if (!fits_lanes()) {
        for (std::size_t i = 0; i < LANES; ++i) {
            const auto out = apply({planes[i], planes[LANES + i], planes[2 * LANES + i]});
            for (std::size_t k = 0; k < 3; ++k) planes[k * LANES + i] = out[k];
        }
        return;
    }

    std::array<hsv::Hsv, LANES> colour{};
    Plane fh{}, fs{}, fv{};
    // corner[k][c][i]: component c of corner k for lane i.
    std::array<std::array<Plane, 3>, 8> corner{};
    for (std::size_t i = 0; i < LANES; ++i) {
        colour[i] = hsv::to_hsv(*this, planes[i], planes[LANES + i], planes[2 * LANES + i]);
        const hsv::Cell c = hsv::cell(*this, colour[i].hue, colour[i].sat, colour[i].val);
        fh[i] = c.fh;
        fs[i] = c.fs;
        fv[i] = c.fv;
        const hsv::Corners e = hsv::gather(*this, c);
        for (std::size_t k = 0; k < 8; ++k) {
            for (std::size_t ch = 0; ch < 3; ++ch) corner[k][ch][i] = e[k][ch];
        }
    }

    const bool three_d = val_divisions >= 2;
    std::array<Plane, 3> shift{};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        for (std::size_t i = 0; i < LANES; i += 4) {
            for (std::size_t j = i; j < i + 4; ++j) {
                shift[ch][j] = hsv::interpolate(corner[0][ch][j], corner[1][ch][j], corner[2][ch][j],
                                                corner[3][ch][j], corner[4][ch][j], corner[5][ch][j],
                                                corner[6][ch][j], corner[7][ch][j], fh[j], fs[j], fv[j], three_d);
            }
        }
    }

    for (std::size_t i = 0; i < LANES; ++i) {
        if (hsv::passes_through(colour[i].top)) continue;
        const auto out = hsv::from_hsv(*this, colour[i], {shift[0][i], shift[1][i], shift[2][i]});
        for (std::size_t k = 0; k < 3; ++k) planes[k * LANES + i] = out[k];
    }
}

}  // namespace zorva::raw::profile
