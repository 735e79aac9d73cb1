#pragma once
// Steps the loaders share: fitting a picture into a box of max_side and turning it upright.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "zorva/base/orientation.h"
#include "zorva/engine/session/memory.h"
#include "zorva/raster/image.h"
#include "zorva/raster/resample.h"

namespace zorva::engine::files::detail {

// The size of a w x h picture fitted into max_side, none when it already fits: sides scaled
// by min(max/w, max/h, 1), rounded half away from zero, at least 1.
inline std::optional<std::pair<std::size_t, std::size_t>> fitted_size(std::size_t w, std::size_t h,
                                                                      std::uint64_t max_side) {
    if (std::max(w, h) <= max_side) return std::nullopt;
    const double m = static_cast<double>(max_side);
    const double s = std::min({m / static_cast<double>(w), m / static_cast<double>(h), 1.0});
    const auto side = [s](std::size_t v) {
        const double r = std::round(static_cast<double>(v) * s);
        return r >= 1.0 ? static_cast<std::size_t>(r) : std::size_t{1};
    };
    return std::pair{side(w), side(h)};
}

template <class P>
void fit(raster::Image<P>& picture, std::uint64_t max_side, raster::ResampleFilter filter) {
    if (const auto size = fitted_size(picture.width(), picture.height(), max_side))
        picture = raster::resize(picture, size->first, size->second, filter);
}

// The orientation a decoded preview is shown with: its own when it states one, else the one
// in the metadata of `fallback`.
base::Orientation preview_orientation(base::Orientation own, std::span<const std::uint8_t> fallback);

// A permit of the general gate: background threads wait for it, others add without waiting.
memory::Permit gate_permit(std::uint64_t bytes);

}  // namespace zorva::engine::files::detail
