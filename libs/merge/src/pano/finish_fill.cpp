// The edge fill: colour spread in from the fully covered area, in logarithms, laid under the
// partly covered and empty pixels.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "zorva/merge/pano/blend.h"
#include "zorva/merge/pano/finish.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano::finish {

namespace {

// Coverage from here up counts as whole. Such pixels are the sources of the fill and come out of
// it unchanged.
constexpr float FULL = 0.999f;
constexpr float FLOOR = 0.000001f;

}  // namespace

// Works in three passes: logarithms of every pixel with a 0 or 1 weight, push_pull to spread the
// sources into the rest, then a blend of the spread colour under each pixel below FULL. The two
// images must agree in size, since one index addresses both.
raster::RgbImage fill_edges(const raster::RgbImage& panorama, const raster::Plane& coverage) {
    if (panorama.width() != coverage.width() || panorama.height() != coverage.height()) {
        throw std::logic_error("fill_edges: a " + std::to_string(panorama.width()) + " x " + std::to_string(panorama.height()) +
                               " panorama with a " + std::to_string(coverage.width()) + " x " +
                               std::to_string(coverage.height()) + " coverage");
    }
    const auto cov = coverage.pixels();
    // Nothing to fill: the fill would leave every pixel as it is.
    if (std::all_of(cov.begin(), cov.end(), [](float c) { return c >= FULL; })) return panorama;

    const std::size_t w = panorama.width(), h = panorama.height();
    blend::Buf logs = blend::Buf::unset(w, h, 3);
    raster::PixelVec<float> weights(w * h);
    raster::par_rows(std::span<float>(logs.data), logs.row_length(), [&](std::size_t y, std::span<float> out) {
        const auto in = panorama.row(y);
        const auto c = coverage.row(y);
        float* weight = weights.data() + y * w;
        // The floor keeps the logarithm finite for black pixels.
        const auto ln = [](float v) { return std::log(v > FLOOR ? v : FLOOR); };  // NaN and v <= 0 enter as the floor
        for (std::size_t x = 0; x < w; ++x) {
            out[3 * x] = ln(in[x].r);
            out[3 * x + 1] = ln(in[x].g);
            out[3 * x + 2] = ln(in[x].b);
            // The weight is all or nothing: a pixel with coverage 0.9 gets 0, so its partial
            // colour never acts as a source.
            weight[x] = c[x] >= FULL ? 1.0f : 0.0f;
        }
    });
    blend::push_pull(logs, weights);
    weights = {};

    // The copy carries the fully covered pixels through; the loop below skips them.
    raster::RgbImage out = panorama;
    raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<raster::Rgb> row) {
        const auto cv = coverage.row(y);
        const float* g = logs.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            const float c = cv[x] < 0.0f ? 0.0f : (cv[x] > 1.0f ? 1.0f : cv[x]);
            if (c >= FULL) continue;
            const float under = 1.0f - c;
            raster::Rgb& p = row[x];
            // The pixel's value is taken as already scaled by its coverage, so only the missing
            // share is added. With c = 0.25, v = 0.1 and a fill of 0.4 the result is 0.1 + 0.75 *
            // 0.4 = 0.4. At a coverage of 0.001 or less the value is dropped and the fill stands
            // alone.
            const auto laid = [&](float v, float lg) {
                const float f = std::exp(lg);
                return c > 0.001f ? v + under * f : under * f;
            };
            p = {laid(p.r, g[3 * x]), laid(p.g, g[3 * x + 1]), laid(p.b, g[3 * x + 2])};
        }
    });
    return out;
}

}  // namespace zorva::merge::pano::finish
