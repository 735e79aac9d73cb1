#pragma once
// The tone curve of a camera look fitted from (scene luma, display luma) pairs, its DNG tone
// curve form, and the kernel that renders raw colour through a DNG profile's tables before a
// tone fit on a DNG.

#include <array>
#include <optional>
#include <vector>

#include "zorva/looks/attempt.h"
#include "zorva/looks/pairs.h"

#include "zorva/pipeline/tone.h"
#include "zorva/raster/image.h"

namespace zorva::raw::profile {
struct ProfileTables;
struct ToneCurve;
}  // namespace zorva::raw::profile

namespace zorva::looks {

// x: luma of the colour model's output (scene-referred); y: the preview's luma (display).
struct TonePair {
    double x = 0;
    double y = 0;
};

struct ToneFit {
    // 32 knots over bins of equal count, by quantile mapping or, with `conditional`, by the
    // bins' medians made monotone. None with fewer than 128 pairs, any x not finite and
    // positive or y not finite, or knots spanning less than a factor 1.5 in x.
    static std::optional<pipeline::tone::CameraTone> fit(bool conditional, std::vector<TonePair> pairs);
};

struct KnownColours;

// A raw colour's model colour: the matrix, then the table when there is one (in floats), each
// channel clamped to at least 0 (NaN to 0).
struct ColourModel {
    color::Mat3 matrix = color::Mat3::identity();
    const HueSat* table = nullptr;  // owned by the caller, outlives the model
    // This model's colours of one proxy's pixels, worked out beforehand; owned by the caller.
    const KnownColours* known = nullptr;
    std::array<double, 3> operator()(const std::array<double, 3>& raw) const;
    // Every raw colour in place, the table sixteen colours at a time; equal to the above. Colours
    // found in `known` in its order are taken from it, the rest worked out.
    void apply_all(std::span<std::array<double, 3>> colours) const;
};

// A model's colours of a raw proxy's pixels in pixel order, so that the fits of one candidate,
// which all visit the proxy's pixels in that order, share one evaluation of its table.
struct KnownColours {
    std::vector<std::array<double, 3>> raw;
    std::vector<std::array<double, 3>> model;
};

// `model`'s colours of every raw proxy pixel a fit can use: each channel finite and within
// (0.0001, 1.5), and with `away_from_edges` flat in both proxies (edge ratio 3.0).
KnownColours known_colours(const ColourModel& model, const raster::RgbImage& raw_proxy,
                           const raster::RgbImage& preview_proxy, bool away_from_edges);

// The model of a fit attempt: the matrix and, when given one with a table, the table.
ColourModel fit_pairs_on(const color::Mat3& matrix, const HueSat* table);
// The model of a partial fit: the damped matrix alone.
ColourModel fit_partial_on(const color::Mat3& matrix);

// The tone fitted to the fit list's fitted pairs, replaced by a fit that also takes the dark
// pixels of the proxies when that predicts the held-out dark pixels better (or the first fit
// failed).
std::optional<pipeline::tone::CameraTone> fit_tone_with_shadows(const ColourModel& model, const raster::RgbImage& raw_proxy,
                                                                const raster::RgbImage& preview_proxy,
                                                                std::span<const ColourPair> fit_list, bool away_from_edges,
                                                                bool conditional);

// Whether the dark refit replaces the first tone: its held-out gamma error `e2` below 0.99 of
// the first's `e1`, and finite.
bool refit_wins(double e1, double e2) noexcept;

// A look of only a tone curve, for a black-and-white preview; none unless it beats the default
// rendering's held-out luma error.
std::optional<CameraLook> fit_tone_only(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                        const std::optional<DeclaredColour>& declared);

// The tone sampled at (0, 0) and 257 inputs from 2^-12 to 1, outputs capped at 1.
std::optional<raw::profile::ToneCurve> dng_tone_curve(const pipeline::tone::CameraTone& tone);

// One pixel through the profile's tables at exposure scale `scale`, in place.
void fit_dng_tone(raster::Rgb& pixel, const raw::profile::ProfileTables& tables, float scale) noexcept;
// Every pixel of the image, rows in parallel.
void fit_dng_tone(raster::RgbImage& image, const raw::profile::ProfileTables& tables, float scale);

}  // namespace zorva::looks
