// The colour controls of a develop document, prepared once per render and applied to every
// pixel after the tone map, on display-referred linear Rec. 2020 values: the eight-band
// mixer, up to eight point colours, vibrance and saturation, the black-and-white mix and the
// four grading wheels. Hue-dependent work happens in OkLab / OkLCh. Per-pixel arithmetic is
// in 32-bit floats.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zorva/color/matrix.h"

namespace zorva::develop::settings {
struct DevelopSettings;
struct PointColor;
struct Calibration;
}  // namespace zorva::develop::settings

namespace zorva::pipeline::colorops {

// Red, orange, yellow, green, aqua, blue, purple, magenta.
inline constexpr std::size_t BAND_COUNT = 8;
using Bands = std::array<float, BAND_COUNT>;

// The most point colours a document applies; records after these are never looked at.
inline constexpr std::size_t MAX_POINTS = 8;

// One point colour prepared: ten words, copied as they are into GPU parameter blocks.
struct PointK {
    float lum = 0;           // sampled OkLab lightness
    float chroma = 0;        // sampled chroma (negative or NaN taken as 0)
    float hue = 0;           // sampled hue, radians
    float hue_shift = 0;     // radians
    float sat = 0;           // chroma factor
    float lum_shift = 0;
    float variance = 0;      // stretches the selection around its centre
    float hue_width = 0;     // radians
    float chroma_width = 0;
    float lum_width = 0;

    static PointK make(const develop::settings::PointColor& p);

    // How much a colour (L, C, h) belongs to this point's selection, 0..1.
    float weight(float l, float c, float h) const noexcept;

    friend bool operator==(const PointK&, const PointK&) = default;
};
static_assert(sizeof(PointK) == 40);

// One grading wheel as OkLab offsets.
struct WheelK {
    float a = 0;
    float b = 0;
    float l = 0;
    friend bool operator==(const WheelK&, const WheelK&) = default;
};

struct ColorOps {
    std::vector<PointK> points;  // at most MAX_POINTS
    Bands mix_hue{};             // radians per band
    Bands mix_sat{};
    Bands mix_lum{};
    bool bw = false;
    Bands bw_mix{};
    bool grading = false;
    std::array<WheelK, 4> wheels{};  // shadows, midtones, highlights, global
    float blending = 0;
    float balance = 0;
    float vibrance = 0;
    float saturation = 0;
    float skin_hue = 0;
    bool mixer = false;

    // The document must already carry its effective look.
    static ColorOps make(const develop::settings::DevelopSettings& doc);

    // One linear Rec. 2020 pixel with the local saturation change and hue rotation (radians)
    // summed from the masks; the result is not clamped. Returns the input unchanged when
    // nothing applies.
    std::array<float, 3> apply(const std::array<float, 3>& rgb, float local_sat, float local_hue) const noexcept;

    // The last step of apply: grading of an OkLab (L, a, b), back to linear Rec. 2020.
    std::array<float, 3> grade(const std::array<float, 3>& lab) const noexcept;

    // apply over many pixels, with exactly its results: out[i] = apply(in[i], local_sat[i],
    // local_hue[i]), a missing local value counting as 0. Without hue work the pixels go
    // through one lane-parallel computation, as many at a time as the processor's vector
    // registers hold.
    void apply_many(std::span<const std::array<float, 3>> in, std::span<std::array<float, 3>> out,
                    std::span<const float> local_sat = {}, std::span<const float> local_hue = {}) const noexcept;

    friend bool operator==(const ColorOps&, const ColorOps&) = default;

private:
    // The mixer, point colours or black and white need the hue angle.
    bool hue_work() const noexcept;
    // Nothing applies to a pixel with these local changes: apply hands it back as it is.
    bool leaves(float local_sat, float local_hue) const noexcept;
};

// The OkLCh hue (radians, -π..π) at the centre of each band, built once per process.
const Bands& band_hues() noexcept;

// The share of each band in a hue (radians): at most two neighbouring bands are non-zero
// and the weights sum to 1. A NaN hue weights no band.
Bands band_weights(float hue) noexcept;

// The OkLCh hue (radians) of the fully saturated sRGB colour of an HSV hue in degrees.
float oklch_hue_of_srgb_hue(double degrees) noexcept;

// The primaries matrix of the calibration section, linear Rec. 2020 to itself with neutral
// colours unchanged; none when all six primary controls are 0 or the primaries collapse.
std::optional<color::Mat3f> calibration_matrix(const develop::settings::Calibration& c);

}  // namespace zorva::pipeline::colorops
