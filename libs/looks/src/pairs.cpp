// Colour pairs from the fit proxies: the fit list of pixels safe to fit colour and tone to,
// and the wide list that also keeps bright and strongly coloured ones; and the proxy with its
// clipped pixels taken out.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "flatness.h"
#include "zorva/looks/luma.h"
#include "zorva/looks/pairs.h"
#include "zorva/pipeline/profiling.h"

namespace zorva::looks {

namespace {

constexpr std::size_t LEAST_FIT_PAIRS = 256;
constexpr float RAW_LOW = 0.001f, RAW_HIGH = 1.5f;
constexpr float PREVIEW_CHANNEL_TOP = 0.98f;
constexpr float FIT_LUMA_TOP = 0.85f;
constexpr float WIDE_LUMA_LOW = 0.015f, WIDE_LUMA_TOP = 1.0f;
constexpr float FLAT_LO_FLOOR = 0.0001f;

std::array<double, 3> widened(const raster::Rgb& p) {
    return {static_cast<double>(p.r), static_cast<double>(p.g), static_cast<double>(p.b)};
}

}  // namespace

namespace detail {

// Taking row extremes first and then combining three rows of them gives the same result as reading
// all nine pixels of each window.
std::vector<bool> flat_pixels(const raster::RgbImage& image, float ratio) {
    const std::size_t w = image.width(), h = image.height();
    const auto pixels = image.pixels();
    // The window's brightest and darkest luma, taken along rows and then down columns; a NaN
    // luma is left out of both (0 and infinity are what the brightest and darkest start from).
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> hi(w * h), lo(w * h);
    for (std::size_t i = 0; i < w * h; ++i) {
        const float v = detail::luma(pixels[i]);
        hi[i] = std::isnan(v) ? 0.0f : v;
        lo[i] = std::isnan(v) ? inf : v;
    }
    std::vector<float> row_hi(w * h), row_lo(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // The window is cut off at the image border, so a corner pixel is judged on 2 x 2
            // pixels.
            const std::size_t i = y * w + x, from = x > 0 ? i - 1 : i, to = x + 1 < w ? i + 1 : i;
            float a = hi[from], b = lo[from];
            for (std::size_t j = from + 1; j <= to; ++j) a = std::max(a, hi[j]), b = std::min(b, lo[j]);
            row_hi[i] = a;
            row_lo[i] = b;
        }
    std::vector<bool> flat(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            float a = 0.0f, b = inf;
            for (std::size_t j = y > 0 ? y - 1 : 0; j <= std::min(y + 1, h - 1); ++j)
                a = std::max(a, row_hi[j * w + x]), b = std::min(b, row_lo[j * w + x]);
            // The floor keeps noise-free black flat: 0 / 0.0001 = 0. It also bounds the ratio in
            // deep shadow, where 0.001 over 0 counts as 10. A window holding only NaN gives 0 over
            // infinity, which is 0 and passes as flat, while an infinite luma gives an infinite
            // ratio.
            const float r = std::isfinite(a) ? a / std::max(b, FLAT_LO_FLOOR) : inf;
            flat[y * w + x] = r <= ratio;
        }
    return flat;
}

}  // namespace detail

// Walks both proxies in step, so pixel i must show the same spot in each. The two lists are filled
// independently: with dark_pairs the fit list takes lumas from 0.004, below the wide list's floor
// of 0.015, so it is not always a subset of the wide one.
std::optional<PairLists> collect_pairs(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                       bool away_from_edges, bool dark_pairs, float spread, float edge_ratio) {
    if (raw_proxy.width() != preview_proxy.width() || raw_proxy.height() != preview_proxy.height() ||
        raw_proxy.pixels().size() != preview_proxy.pixels().size())
        return std::nullopt;
    const float channel_floor = dark_pairs ? 0.001f : 0.004f;
    const float luma_floor = dark_pairs ? 0.004f : 0.015f;
    std::vector<bool> flat_raw, flat_preview;
    if (away_from_edges) {
        flat_raw = detail::flat_pixels(raw_proxy, edge_ratio);
        flat_preview = detail::flat_pixels(preview_proxy, edge_ratio);
    }
    PairLists lists;
    std::size_t coloured = 0;
    const auto raw = raw_proxy.pixels(), preview = preview_proxy.pixels();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // The flat vectors stay empty unless away_from_edges is set, so that flag must be tested
        // before they are indexed. Both images have to be flat at the pixel.
        if (away_from_edges && !(flat_raw[i] && flat_preview[i])) continue;
        const raster::Rgb& r = raw[i];
        const raster::Rgb& p = preview[i];
        const auto raw_ok = [](float v) { return std::isfinite(v) && v > RAW_LOW && v < RAW_HIGH; };
        // Pixels that without_clipped has set to NaN drop out here and reach neither list.
        if (!(raw_ok(r.r) && raw_ok(r.g) && raw_ok(r.b))) continue;
        const auto preview_ok = [](float v) { return std::isfinite(v) && v >= 0.0f; };
        if (!(preview_ok(p.r) && preview_ok(p.g) && preview_ok(p.b))) continue;
        const float yp = detail::luma(p);
        const ColourPair pair{widened(r), widened(p)};
        if (yp >= WIDE_LUMA_LOW && yp <= WIDE_LUMA_TOP) lists.wide.push_back(pair);
        const auto fit_ok = [&](float v) { return v > channel_floor && v < PREVIEW_CHANNEL_TOP; };
        if (fit_ok(p.r) && fit_ok(p.g) && fit_ok(p.b) && yp >= luma_floor && yp < FIT_LUMA_TOP) {
            lists.fit.push_back(pair);
            if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > spread) ++coloured;
        }
    }
    // Integer division sets the coloured share: 256 pairs need 256 / 20 = 12 coloured ones, so 11
    // are too few.
    if (lists.fit.size() < LEAST_FIT_PAIRS || coloured < lists.fit.size() / 20) return std::nullopt;
    return lists;
}

// Gives nothing for an empty mask, a mask of another size or one without a set flag, so a returned
// image has at least one pixel taken out.
std::optional<raster::RgbImage> without_clipped(const raster::RgbImage& image, std::span<const std::uint8_t> mask) {
    if (mask.empty() || mask.size() != image.pixels().size()) return std::nullopt;
    const auto masked = static_cast<std::size_t>(std::count_if(mask.begin(), mask.end(), [](auto f) { return f != 0; }));
    if (masked == 0) return std::nullopt;
    raster::RgbImage out = image;
    // NaN marks a pixel as absent. flat_pixels leaves it out of its windows, whereas a zero would
    // count as the darkest value and make the neighbours look like an edge.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    auto px = out.pixels();
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) px[i] = {nan, nan, nan};
    if (pipeline::profiling())
        std::fputs(fmt::format("[profile] camera look: {} of {} proxy pixels have a clipped sensor channel\n", masked,
                               mask.size())
                       .c_str(),
                   stderr);
    return out;
}

}  // namespace zorva::looks
