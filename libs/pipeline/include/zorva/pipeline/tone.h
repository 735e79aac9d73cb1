// The global tone curve of a render and the tone curve of a fitted camera look.
//
// A ToneMap is a 4096-entry luminance curve over -14..+10 stops around mid-grey 0.18 plus
// an eight-entry chroma table; the finish kernel maps each pixel's Rec. 2020 luminance
// through it. A CameraTone is a camera look's curve: 32 knots of a piecewise-linear curve
// with an exponential shoulder, and eight chroma values.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace zorva::pipeline::tone {

inline constexpr std::size_t CURVE_SIZE = 4096;
inline constexpr std::size_t CHROMA_SIZE = 8;
inline constexpr std::size_t KNOT_COUNT = 32;
// The exposure domain of the curve, in stops relative to 0.18.
inline constexpr double EV_MIN = -14.0;
inline constexpr double EV_SPAN = 24.0;

using Chroma = std::array<float, CHROMA_SIZE>;
inline constexpr Chroma NEUTRAL_CHROMA{1, 1, 1, 1, 1, 1, 1, 1};

class CameraTone {
public:
    using Knot = std::pair<float, float>;  // linear scene luminance, linear output luminance
    using Knots = std::array<Knot, KNOT_COUNT>;

    // None unless every value is finite, x rises strictly from above 0, y never falls, starts
    // at 0 or above and stays below 1. The chroma table is all 1.
    static std::optional<CameraTone> make(const Knots& knots);
    // A copy with another chroma table; none unless every value is finite and in 0..4.
    std::optional<CameraTone> with_chroma(const Chroma& chroma) const;

    // Output luminance of a scene luminance; 0 for a non-finite or non-positive input.
    float apply(float x) const noexcept;
    // Each value in place as `apply` gives it; quicker for values that rise, as a curve's do.
    void apply_rising(std::span<float> xs) const noexcept;

    const Knots& knots() const noexcept { return knots_; }
    const Chroma& chroma() const noexcept { return chroma_; }

    friend bool operator==(const CameraTone&, const CameraTone&) = default;

private:
    Knots knots_{};
    Chroma chroma_ = NEUTRAL_CHROMA;
};

// "CameraTone { knots: [...], chroma: [...] }", for logs.
std::string debug_text(const CameraTone& tone);

struct ToneMap {
    std::array<float, CURVE_SIZE> curve{};
    Chroma chroma = NEUTRAL_CHROMA;

    // Contrast, whites and blacks are the develop light controls (-100..100). A peak below 1
    // counts as 1, a non-finite one as 1.

    // The scene-referred curve of hdr with peak 1.
    static ToneMap make(double contrast, double whites, double blacks);
    // Scene-referred curve with an HDR extension up to the peak.
    static ToneMap hdr(double contrast, double whites, double blacks, float peak);
    // Display-referred curve.
    static ToneMap display_hdr(double contrast, double whites, double blacks, float peak);
    // A camera look's curve, followed by the display curve of the sliders when any is moved.
    static ToneMap camera_hdr(const CameraTone& tone, double contrast, double whites, double blacks, float peak);
    static ToneMap camera(const CameraTone& tone, double contrast, double whites, double blacks);

    // The stops of entry i relative to 0.18.
    static double ev_of(std::size_t i) noexcept { return EV_MIN + EV_SPAN * static_cast<double>(i) / 4095.0; }

    // 0.18 · 2^EV_MIN: below it the curve runs linearly to 0.
    static constexpr float DOMAIN_FLOOR = 1.0986328e-5f;

    // Output luminance of a scene luminance: 0 at or below 0, linear towards 0 below the
    // domain, the last entry above it. Inline: the finish stage reads it for every pixel.
    float lookup(float y) const noexcept {
        if (!(y > 0.0f)) return 0.0f;
        const float ev = std::log2(y / 0.18f);
        const float f = std::fmin(std::fmax((ev + 14.0f) / 24.0f, 0.0f), 1.0f) * 4095.0f;
        const std::size_t i = std::min(static_cast<std::size_t>(f), CURVE_SIZE - 2);
        const float v = curve[i] + (f - static_cast<float>(i)) * (curve[i + 1] - curve[i]);
        return ev < -14.0f ? v * y / DOMAIN_FLOOR : v;
    }
    // The chroma factor at an output luminance (0..1, read linearly from the table).
    float chroma_scale(float out) const noexcept {
        const float p = std::fmin(std::fmax(out, 0.0f), 1.0f) * 7.0f;
        const std::size_t i = std::min(static_cast<std::size_t>(p), CHROMA_SIZE - 2);
        const float a = chroma[i];
        const float b = chroma[i + 1];
        return a == b ? a : a + (p - static_cast<float>(i)) * (b - a);
    }

    friend bool operator==(const ToneMap&, const ToneMap&) = default;
};

}  // namespace zorva::pipeline::tone
