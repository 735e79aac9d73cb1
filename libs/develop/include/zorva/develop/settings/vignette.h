#pragma once
// The post-crop vignette: a creative darkening or lightening of the edges of the finished,
// cropped picture (lens vignetting is corrected by the optics section instead).

#include <array>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::develop::settings {

enum class VignetteStyle {
    // Darkening eases off in bright areas by the highlights amount.
    HighlightPriority,
    // Darkening scales the colour without that easing.
    ColorPriority,
    // Blends toward black by the vignette's weight: the same values as ColorPriority.
    PaintOverlay,
};

struct Vignette {
    // A positive amount moves the pixel toward white by amount/100 × weight × LIGHTEN_SCALE.
    static constexpr double LIGHTEN_SCALE = 0.85;
    // Highlight priority eases darkening by a smooth step of luminance over this range.
    static constexpr double HIGHLIGHT_EASE_FROM = 0.4;
    static constexpr double HIGHLIGHT_EASE_TO = 1.0;
    // For negative roundness r (hundredths) the distance exponent is 2 − 6r, at most this.
    static constexpr double MAX_DISTANCE_EXPONENT = 8.0;

    double amount = 0.0;  // negative darkens, positive lightens, 0 is off
    double midpoint = 50.0;
    double roundness = 0.0;
    double feather = 50.0;
    double highlights = 0.0;
    VignetteStyle style = VignetteStyle::HighlightPriority;

    // Start of the falloff, in distance from the centre (-1..1 across the frame).
    constexpr double falloff_start() const { return 0.15 + 0.95 * midpoint / 100.0; }
    // Width of the falloff in the same distance.
    constexpr double falloff_width() const { return 0.05 + 1.1 * feather / 100.0; }

    friend bool operator==(const Vignette&, const Vignette&) = default;
};

constexpr auto json_record(std::type_identity<Vignette>) {
    return json::record("Vignette", json::field("amount", &Vignette::amount),
                        json::field("midpoint", &Vignette::midpoint), json::field("roundness", &Vignette::roundness),
                        json::field("feather", &Vignette::feather), json::field("highlights", &Vignette::highlights),
                        json::field("style", &Vignette::style));
}

constexpr auto json_enum(std::type_identity<VignetteStyle>) {
    return std::array{json::name(VignetteStyle::HighlightPriority, "highlightPriority"),
                      json::name(VignetteStyle::ColorPriority, "colorPriority"),
                      json::name(VignetteStyle::PaintOverlay, "paintOverlay")};
}

}  // namespace zorva::develop::settings
