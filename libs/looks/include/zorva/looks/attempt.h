#pragma once
// One fit attempt's choices, and the colour a camera profile declares for a look fit.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "zorva/looks/look.h"
#include "zorva/raster/image.h"

namespace zorva::looks {

// One byte each, in this order.
struct Attempt {
    std::uint8_t conditional = 0;      // the tone fit takes conditional medians
    std::uint8_t declared = 0;         // matrix and table from the declared colour, not fitted
    std::uint8_t away_from_edges = 0;  // colour pairs only where both proxies are flat
    std::uint8_t dark_pairs = 0;       // darker preview pixels admitted as colour pairs
    friend bool operator==(const Attempt&, const Attempt&) = default;
};

// A matrix with an optional hue/saturation table that an attempt may use instead of fitting.
struct DeclaredColour {
    color::Mat3 matrix = color::Mat3::identity();
    std::optional<HsvTable> table;
};

// The held-out errors of one candidate look against the preview.
struct CandidateScore {
    double linear = 0, gamma = 0;
    std::uint32_t channels = 0;  // three per held-out pair
};
// Whether a candidate replaces the best so far: a smaller gamma error; on a tie the earlier
// (the one with the table) stays.
bool beats(const CandidateScore& candidate, const std::optional<CandidateScore>& best) noexcept;
// Whether the best candidate is good enough: its linear error below 0.7 of the default
// rendering's `base` and a root mean square of at most 0.1 a channel.
bool good_enough(const CandidateScore& best, double base) noexcept;

// One attempt at a whole look: candidate colours (the declared one, or a fitted matrix with and
// without a fitted table), each with its tone and chroma fitted, compared on the held-out
// pairs; the best only when it clearly beats the default rendering.
std::optional<CameraLook> fit_attempt(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                      const std::optional<DeclaredColour>& declared, const Attempt& attempt);

struct ColourModel;
struct ColourPair;
// The tone fit an attempt runs for each candidate (`fit_tone_with_shadows`); tests hand in
// their own to see when it runs.
using AttemptToneFn = std::function<std::optional<pipeline::tone::CameraTone>(
    const ColourModel& model, const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
    std::span<const ColourPair> fit_list, bool away_from_edges, bool conditional)>;
std::optional<CameraLook> fit_attempt_with(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                           const std::optional<DeclaredColour>& declared, const Attempt& attempt,
                                           const AttemptToneFn& tone);

}  // namespace zorva::looks
