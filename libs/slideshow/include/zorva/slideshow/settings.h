#pragma once
// How a photo sits on a slide: margins, fit or fill, border, drop shadow, backdrop, colour
// wash and background photo. Lengths are fractions of the slide's shorter side; angles are
// degrees counter-clockwise from the right, with y pointing down.
//
// Two JSON forms: the stored one (the record codec, keys in declaration order, colours as
// [r, g, b]) and the command one (`to_json`, keys sorted, colours as "#rrggbb").

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"

namespace zorva::slideshow::settings {

using Rgb = std::array<std::uint8_t, 3>;

// The slide shape the layout editor previews and the export frames by.
enum class Aspect : std::uint8_t { Screen, Wide, Standard };

constexpr auto json_enum(std::type_identity<Aspect>) {
    return std::array{json::name(Aspect::Screen, "screen"), json::name(Aspect::Wide, "16:9"),
                      json::name(Aspect::Standard, "4:3")};
}

// Trimmed, ASCII letters in any case.
std::optional<Aspect> parse_aspect(std::string_view text);
std::string_view aspect_name(Aspect aspect);

// [r, g, b] of integers 0..255 (255.0 is refused), or "#rrggbb" / "rrggbb" in either case.
std::optional<Rgb> parse_color(const nlohmann::json& value);
// "#rrggbb", lower case.
std::string hex(const Rgb& color);

// Into (-180, 180].
double wrap_angle(double degrees);
// Into [low, high]; `otherwise` when not finite.
double clamp_or(double v, double low, double high, double otherwise);

struct SlideSettings {
    double margin_left = 0;
    double margin_right = 0;
    double margin_top = 0;
    double margin_bottom = 0;
    bool link_margins = true;
    bool show_guides = true;  // the editor's guides only
    Aspect aspect = Aspect::Screen;
    bool zoom_to_fill = false;
    bool stroke_border = false;
    Rgb stroke_color{255, 255, 255};
    double stroke_width = 0.004;
    bool cast_shadow = false;
    double shadow_opacity = 0.4;
    double shadow_offset = 0.012;
    double shadow_radius = 0.02;
    double shadow_angle = -45;
    Rgb backdrop_color{0, 0, 0};
    bool color_wash = false;
    Rgb wash_color{96, 96, 96};
    double wash_opacity = 0.6;
    double wash_angle = 90;  // the side where the wash is full: 90 is the top
    std::optional<std::uint64_t> background_image;  // a library photo id
    double background_opacity = 0.5;

    // The command form; values as held.
    nlohmann::json to_json() const;
    // `params` (an object) applied key by key in byte order, then sanitised; the first
    // refused key gives its message and nothing else.
    std::expected<SlideSettings, std::string> merged(const nlohmann::json& params) const;
    SlideSettings sanitized() const;
    // The photo fitted on black and nothing else.
    bool is_plain() const;
    // Equal for settings that give equal slide pixels at one slide size.
    std::uint64_t pixel_key() const;

    friend bool operator==(const SlideSettings&, const SlideSettings&) = default;
};

constexpr auto json_record(std::type_identity<SlideSettings>) {
    using json::field;
    using S = SlideSettings;
    return json::record(
        "SlideSettings", field("marginLeft", &S::margin_left), field("marginRight", &S::margin_right),
        field("marginTop", &S::margin_top), field("marginBottom", &S::margin_bottom),
        field("linkMargins", &S::link_margins), field("showGuides", &S::show_guides), field("aspect", &S::aspect),
        field("zoomToFill", &S::zoom_to_fill), field("strokeBorder", &S::stroke_border),
        field("strokeColor", &S::stroke_color), field("strokeWidth", &S::stroke_width),
        field("castShadow", &S::cast_shadow), field("shadowOpacity", &S::shadow_opacity),
        field("shadowOffset", &S::shadow_offset), field("shadowRadius", &S::shadow_radius),
        field("shadowAngle", &S::shadow_angle), field("backdropColor", &S::backdrop_color),
        field("colorWash", &S::color_wash), field("washColor", &S::wash_color),
        field("washOpacity", &S::wash_opacity), field("washAngle", &S::wash_angle),
        field("backgroundImage", &S::background_image), field("backgroundOpacity", &S::background_opacity));
}

// SipHash-1-3 under a zero key of the bytes and one 0xFF byte: the keys of slide records.
std::uint64_t text_key(std::string_view text);

}  // namespace zorva::slideshow::settings
