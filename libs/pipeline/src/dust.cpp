/*
 * Finds small, compact spots darker than their surroundings and returns them strongest first. The
 * brightness is blurred to get a darkening map, and a second blur gives the local texture level; a
 * per-pixel test on both goes to grow_regions, whose regions are then filtered by shape and size.
 * Size limits follow the long side of the picture, and results are fractions of its dimensions.
 */
#include "zorva/pipeline/dust.h"

#include <algorithm>
#include <cmath>

#include "region_grow.h"
#include "total_order.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::dust {

namespace {

constexpr std::size_t DUST_MIN_SIDE = 32;
constexpr std::size_t DUST_MAX_SPECKS = 60;


}  // namespace

std::vector<DustSpot> detect(const raster::Rgba8Image& picture, float sensitivity) {
    const std::size_t w = picture.width(), h = picture.height();
    if (w < DUST_MIN_SIDE || h < DUST_MIN_SIDE) return {};
    const double long_side = static_cast<double>(std::max(w, h));

    // P, its surroundings B1, the texture T = |P − B1| and its level B2, the darkening V.
    const raster::Plane luma = picture.map(display_luma);
    const raster::Plane around = raster::gaussian(luma, static_cast<float>(std::max(0.012 * long_side, 2.0)));
    raster::Plane texture = *luma.zip_map(around, [](float p, float b) { return std::abs(p - b); });
    const raster::Plane texture_level = raster::gaussian(texture, static_cast<float>(std::max(0.02 * long_side, 3.0)));
    raster::Plane& darkening = texture;  // T is not read again
    // Overwrites the texture values, so texture_level has to be computed before this.
    raster::par_rows(darkening.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const auto p = luma.row(y), b = around.row(y);
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = std::max(b[x] - p[x], 0.0f);
    });

    // A share of 0 asks for a darkening above 0.03, a share of 1 for one above 0.008.
    const float threshold = 0.03f - 0.022f * sensitivity_share(sensitivity);
    const float* p = luma.pixels().data();
    const float* v = darkening.pixels().data();
    const float* b2 = texture_level.pixels().data();
    const double rmin = 0.0015 * long_side, rmax = 0.02 * long_side;
    // Area of a box with side 2 · rmax: a long side of 2000 gives rmax = 40 and amax = 6400.
    const double amax = std::floor(4.0 * (0.02 * long_side) * (0.02 * long_side));

    std::vector<DustSpot> specks;
    grow_regions(
        w, h, amax, v, [&](std::size_t i) { return v[i] > threshold && v[i] > 3.0f * b2[i] && p[i] > 0.08f; },
        [&](const GrownRegion& r) {
            const double bw = static_cast<double>(r.box_width()), bh = static_cast<double>(r.box_height());
            const double radius = std::max(bw, bh) / 2.0;
            // Drops long or sparse shapes: a disc fills about 78% of its box, a thin diagonal line
            // far less than 45%.
            if (r.stopped || std::max(bw, bh) / std::min(bw, bh) > 1.8 || radius < rmin || radius > rmax ||
                static_cast<double>(r.count) < 0.45 * bw * bh) {
                return;
            }
            const double n = static_cast<double>(r.count);
            // The added 0.5 moves the mean pixel index to the pixel centre before it is scaled to
            // a fraction.
            specks.push_back({(r.sum_x / n + 0.5) / static_cast<double>(w), (r.sum_y / n + 0.5) / static_cast<double>(h),
                              1.6 * radius / long_side, r.peak});
        });

    std::stable_sort(specks.begin(), specks.end(), [](const DustSpot& a, const DustSpot& b) {
        return total_order_key(a.strength) > total_order_key(b.strength);
    });
    // Cut after sorting, so that the weakest are the ones dropped.
    if (specks.size() > DUST_MAX_SPECKS) specks.resize(DUST_MAX_SPECKS);
    return specks;
}

}  // namespace zorva::pipeline::dust
