/*
 * Works out an exported picture's pixel size. `output_size` takes the size the develop settings
 * give, rounds it to whole pixels and, when a resize is asked for, hands it to `apply`, which
 * picks one scale for both sides and then bounds it. Without a resize the rounded size is returned
 * as it is, past the bounds in `apply`.
 */
#include <algorithm>
#include <cmath>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/export/place.h"
#include "zorva/pipeline/geometry/frame.h"

namespace zorva::engine::export_ {

namespace {
constexpr double MAX_PIXELS = 512'000'000.0;
constexpr double MAX_SIDE = 65'535.0;
}  // namespace

std::uint64_t pixel_side(double v) {
    // NaN fails the comparison too, so it gives 1 like a value that rounds below 1.
    const double r = std::round(v);
    return r >= 1.0 ? static_cast<std::uint64_t>(r) : 1;
}

std::pair<std::uint64_t, std::uint64_t> apply(const Resize& resize, double w, double h) {
    const double w1 = std::isnan(w) ? 1.0 : std::max(w, 1.0);
    const double h1 = std::isnan(h) ? 1.0 : std::max(h, 1.0);
    const double long_side = std::max(w1, h1);
    const double short_side = std::min(w1, h1);
    const double v = std::isnan(resize.value) ? 0.0 : std::max(static_cast<double>(resize.value), 0.0);
    const double box = static_cast<double>(resize.height);
    double scale = 1.0;
    switch (resize.mode) {
        case ResizeMode::LongEdge: scale = v / long_side; break;
        case ResizeMode::ShortEdge: scale = v / short_side; break;
        case ResizeMode::Width: scale = v / w1; break;
        case ResizeMode::Height: scale = v / h1; break;
        // The box turns with the picture.
        case ResizeMode::Dimensions:
            // A 4000x6000 picture in a 2000x1000 box: min(2000/6000, 1000/4000) = 0.25, giving
            // 1000x1500.
            scale = std::min(std::max(v, box) / long_side, std::min(v, box) / short_side);
            break;
        case ResizeMode::Megapixels: scale = std::sqrt(v * 1'000'000.0 / (w1 * h1)); break;
        case ResizeMode::Percent: scale = v / 100.0; break;
    }
    if (resize.dont_enlarge) scale = std::min(scale, 1.0);
    // A picture already larger than the cap is not made smaller by it.
    scale = std::min(scale, std::max(std::sqrt(MAX_PIXELS / (w1 * h1)), 1.0));
    // A zero value gives scale 0, raised here so that the short side gets one pixel: 6000x3000
    // becomes 2x1. The side limit comes last and wins; `pixel_side` still keeps the short side at
    // 1.
    scale = std::max(scale, 1.0 / short_side);
    scale = std::min(scale, MAX_SIDE / long_side);
    return {pixel_side(w * scale), pixel_side(h * scale)};
}

std::pair<std::uint64_t, std::uint64_t> output_size(const catalog::model::Photo& photo, const ExportOptions& options) {
    const auto [w, h] =
        pipeline::native_output_size(std::max<std::uint32_t>(photo.width, 1), std::max<std::uint32_t>(photo.height, 1),
                                     *photo.develop);
    const std::uint64_t nw = pixel_side(w);
    const std::uint64_t nh = pixel_side(h);
    if (!options.resize) return {nw, nh};
    return apply(*options.resize, static_cast<double>(nw), static_cast<double>(nh));
}

}  // namespace zorva::engine::export_
