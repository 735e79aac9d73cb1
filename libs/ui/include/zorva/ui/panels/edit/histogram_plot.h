#pragma once
// What the histogram box draws, worked out apart from the drawing: the smoothed channels and
// their square-root scale, the neutral-grey test, the HDR bands and headroom, the clipping
// decisions and the shooting line.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/catalog/model/meta.h"
#include "zorva/raster/histogram.h"
#include "zorva/ui/kit/color.h"

namespace zorva::ui::panels::edit::histogram_plot {

using Smoothed = std::array<double, 256>;

struct Plot {
    // r, g, b, luma: each bin the mean of the bins within two of it.
    std::array<Smoothed, 4> smoothed{};
    // The largest smoothed red, green or blue over bins 2 to 253, at least 1.
    double peak = 1;
    // Σ(|r − g| + |g − b|) ÷ max(Σ g, 1) below 0.02: one grey line through green.
    double grey_ratio = 0;
    bool neutral = false;
};

Smoothed smoothed(const raster::Histogram::Bins& bins);
Plot plot_of(const raster::Histogram& h);
// The height of point `s` between `top` and `bottom`, square-root scaled and held to the top.
float point_y(double s, double peak, float top, float bottom);

// Above 0.3 % of the samples in the end bin.
inline constexpr float CLIPPED_FRACTION = 0.003f;
struct Clipped {
    bool shadows = false, highlights = false;
};
Clipped clipped(const raster::Histogram& h);
// A clipping button's three tooltip lines in the UI language: its label (English), what a
// click does while the warnings are `on`, and whether this side clips (none: no histogram).
std::string clipping_tip(std::string_view label, bool on, std::optional<bool> clipped);

// The number of HDR bands: "stops" rounded (halves away from zero), at least 1; a stops that
// is not finite counts as one band, and never more bands than bins from `from` to 255.
std::size_t band_count(const raster::HdrBins& hdr);
// The fill of band `k` (0 the first stop above SDR white).
kit::Color32 band_colour(std::size_t k, bool visualize);
// Where the headroom line stands, as a fraction of the HDR range; none when `max_ev` is not
// finite, negative, or within 0.05 of `stops` or above.
std::optional<float> headroom(float max_ev, float stops);

// "ISO 100 · 35mm · f/2.8 · 1/250" from the fields that are set; empty when none is.
std::string shooting_line(const catalog::model::Meta& meta);

}  // namespace zorva::ui::panels::edit::histogram_plot
