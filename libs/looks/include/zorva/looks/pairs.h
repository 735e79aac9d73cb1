#pragma once
// Colour pairs from the two fit proxies and the measures every fit shares: the display
// transform, the two rank correlations, the removal of clipped pixels and a tone map's clip
// share. Pairs keep pixel order; a pair whose index is a multiple of 3 is held out of fits.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/pipeline/tone.h"
#include "zorva/raster/image.h"

namespace zorva::looks {

// One pixel of both proxies.
struct ColourPair {
    std::array<double, 3> raw;
    std::array<double, 3> preview;
    friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

struct PairLists {
    std::vector<ColourPair> fit;   // safe to fit colour and tone to
    std::vector<ColourPair> wide;  // also bright and strongly coloured pixels, for the chroma fit
};

// Nothing when the proxies differ in size, or the fit list has fewer than 256 pairs or fewer
// than a twentieth of them coloured (a preview spread above `spread`).
std::optional<PairLists> collect_pairs(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                       bool away_from_edges, bool dark_pairs, float spread, float edge_ratio);

// The image with the masked pixels NaN; nothing when the mask is empty, of another length or
// has no flag set.
std::optional<raster::RgbImage> without_clipped(const raster::RgbImage& image, std::span<const std::uint8_t> mask);

// A linear colour's display colour under a tone map: scaled to the curve's display luma, its
// distance from grey scaled by the chroma table.
std::array<double, 3> displayed(const std::array<double, 3>& colour, const pipeline::tone::ToneMap& map);

// The share of pixels whose display luma under the map's luminance curve reaches 0.98
// (non-finite pixels counted, never clipping).
double clips_more(std::span<const raster::Rgb> pixels, const pipeline::tone::ToneMap& map);

// Spearman correlation of the two sides' luma, ranks by position in a stable sort.
double rank_correlation(std::span<const ColourPair> pairs);
// The same with average ranks for ties.
double rank_correlation_ties(std::span<const ColourPair> pairs);

}  // namespace zorva::looks
