// The histogram box's numbers: smoothing, scale, grey test, HDR bands and headroom, clipping
// and the shooting line.

#include "zorva/ui/panels/edit/histogram_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::panels::edit::histogram_plot {

// A running mean over five bins. Near the ends the window is cut and divided by its real size, so
// the edges are not pulled down: bin 0 averages bins 0 to 2, and bin 255 averages 253 to 255.
Smoothed smoothed(const raster::Histogram::Bins& bins) {
    Smoothed out{};
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t lo = i < 2 ? 0 : i - 2, hi = std::min<std::size_t>(i + 2, 255);
        double sum = 0;
        for (std::size_t k = lo; k <= hi; ++k) sum += bins[k];
        out[i] = sum / static_cast<double>(hi - lo + 1);
    }
    return out;
}

Plot plot_of(const raster::Histogram& h) {
    Plot p;
    // The order red, green, blue, luminance is relied on by index in the loop below and in the
    // plot's drawing code.
    p.smoothed = {smoothed(h.r), smoothed(h.g), smoothed(h.b), smoothed(h.luma)};
    // The two bins at each end, where clipped pixels pile up, do not set the scale.
    double peak = 1;
    // Luminance does not take part in the scale. The peak starts at 1, so an empty histogram does
    // not lead to a division by zero in point_y.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 2; i <= 253; ++i)
            if (const double v = p.smoothed[c][i]; v > peak) peak = v;
    p.peak = peak;
    double diff = 0, green = 0;
    const auto& [r, g, b, luma] = p.smoothed;
    for (std::size_t i = 0; i < 256; ++i) {
        diff += std::abs(r[i] - g[i]) + std::abs(g[i] - b[i]);
        green += g[i];
    }
    // The channels' total difference relative to the green total. With a green total of 10000, a
    // difference of 150 gives 0.015 and counts as neutral, while 250 gives 0.025 and does not. The
    // max covers a histogram with no green at all.
    p.grey_ratio = diff / std::max(green, 1.0);
    p.neutral = p.grey_ratio < 0.02;
    return p;
}

float point_y(double s, double peak, float top, float bottom) {
    // The square root lifts low counts: a quarter of the peak reaches half the height. The min
    // holds values above the peak, such as those in the end bins, at the top.
    return bottom - (bottom - top) * static_cast<float>(std::min(std::sqrt(s / peak), 1.0));
}

Clipped clipped(const raster::Histogram& h) {
    const auto [shadows, highlights] = h.clipping();
    // A share exactly equal to the limit does not count as clipped.
    return {shadows > CLIPPED_FRACTION, highlights > CLIPPED_FRACTION};
}

std::string clipping_tip(std::string_view label, bool on, std::optional<bool> clipped) {
    std::string tip(i18n::tr(label));
    tip += '\n';
    tip += on ? i18n::tr("Click to hide clipping warnings for shadows and highlights.")
              : i18n::tr("Click to show clipping warnings for shadows and highlights.");
    tip += '\n';
    tip += !clipped    ? i18n::tr("Histogram not yet available.")
           : *clipped ? i18n::tr("Clipping detected in this preview.")
                      : i18n::tr("No clipping detected in this preview.");
    return tip;
}

std::size_t band_count(const raster::HdrBins& hdr) {
    const std::size_t most = hdr.from < 256 ? 256 - hdr.from : 1;
    if (!std::isfinite(hdr.stops)) return 1;
    const float rounded = std::round(hdr.stops);  // halves away from zero
    if (!(rounded >= 1)) return 1;
    // One band per whole stop, but no more bands than HDR bins: 2.5 stops give 3 bands, 0.4 gives
    // 1. The comparison is made in float before the cast, since converting a huge float to an
    // integer type would be undefined.
    return rounded >= static_cast<float>(most) ? most : static_cast<std::size_t>(rounded);
}

kit::Color32 band_colour(std::size_t k, bool visualize) {
    if (!visualize) return {0xe4, 0xe4, 0xe6, 255};
    // From the fourth band on they share one colour.
    switch (k) {
        case 0: return {0xff, 0xd6, 0x5c, 255};
        case 1: return {0xff, 0x96, 0x28, 255};
        case 2: return {0xeb, 0x40, 0x34, 255};
        default: return {0xd6, 0x3c, 0xd2, 255};
    }
}

std::optional<float> headroom(float max_ev, float stops) {
    // No value for a limit that is negative, not finite, or within 0.05 stops of the histogram's
    // range or beyond it. Passing this test also means stops is above 0.05, so the division below
    // never meets zero.
    if (!std::isfinite(max_ev) || max_ev < 0 || !(max_ev < stops - 0.05f)) return std::nullopt;
    return std::clamp(max_ev / stops, 0.0f, 1.0f);
}

// Absent values are left out before joining, so no stray separators appear. A shutter text of
// "1/250" alone with ISO 100 gives "ISO 100 · 1/250"; with nothing known the result is empty, and
// the histogram box then draws no line.
std::string shooting_line(const catalog::model::Meta& meta) {
    std::vector<std::string> pieces;
    if (meta.iso) pieces.push_back(fmt::format("ISO {}", *meta.iso));
    if (meta.focal_mm) pieces.push_back(fmt::format("{:.0f}mm", *meta.focal_mm));
    if (meta.aperture) pieces.push_back(fmt::format("f/{:.1f}", *meta.aperture));
    if (!meta.shutter.empty()) pieces.push_back(meta.shutter);
    return fmt::format("{}", fmt::join(pieces, " · "));
}

}  // namespace zorva::ui::panels::edit::histogram_plot
