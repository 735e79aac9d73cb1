#pragma once
// What a slide shows over its photo: the identity plate (a text or a logo), the rating stars,
// up to 16 text overlays whose tokens are filled from the photo, and the export watermark.
// Sizes and offsets are fractions of the slide's shorter side; angles are degrees
// counter-clockwise from the right with y pointing down.
//
// Two JSON forms: the stored one (the record codec, nested placements and shadows, colours
// as [r, g, b]) and the command one (`to_json`, placements and shadows flattened into their
// item, colours as "#rrggbb", keys sorted), which `merged` reads back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/watermark/logo_cache.h"
#include "zorva/watermark/watermark.h"
#include "zorva/json/describe.h"

namespace zorva::slideshow::overlay {

using Rgb = std::array<std::uint8_t, 3>;
using watermark::Anchor;

inline constexpr std::size_t MAX_TEXTS = 16;
inline constexpr std::size_t MAX_CHARACTERS = 1000;

// The rectangle an item is placed in: the whole slide, or the photo's visible part.
enum class RelativeTo : std::uint8_t { Slide, Photo };

constexpr auto json_enum(std::type_identity<RelativeTo>) {
    return std::array{json::name(RelativeTo::Slide, "slide"), json::name(RelativeTo::Photo, "photo")};
}

struct Placement {
    Anchor anchor = Anchor::BottomRight;
    double offset_x = -0.03;  // to the right
    double offset_y = -0.03;  // downwards
    RelativeTo relative_to = RelativeTo::Slide;

    // The four placement keys added to `out`, an object.
    void json(nlohmann::json& out) const;
    enum class Merge : std::uint8_t { NotMine, Applied };
    // One key of an item named `item`: not a placement key, applied, or the refusal.
    std::expected<Merge, base::ErrorCause> merge(std::string_view item, std::string_view key, const nlohmann::json& value);

    friend bool operator==(const Placement&, const Placement&) = default;
};

struct IdentityPlate {
    bool enabled = false;
    std::string text = "Kelvara Zorva";  // drawn when the image is blank
    std::string image;                   // a PNG or JPEG file
    double size = 0.05;                  // the plate's height
    Rgb color{255, 255, 255};
    double opacity = 0.8;
    Placement placement{Anchor::TopLeft, 0.03, 0.03, RelativeTo::Slide};
    bool behind = false;  // drawn before the photo

    friend bool operator==(const IdentityPlate&, const IdentityPlate&) = default;
};

struct RatingStars {
    bool enabled = false;
    Rgb color{235, 235, 235};
    double size = 0.03;  // a star's height
    Placement placement{Anchor::TopRight, -0.015, 0.015, RelativeTo::Photo};

    friend bool operator==(const RatingStars&, const RatingStars&) = default;
};

struct TextShadow {
    bool on = false;
    double opacity = 0.6;  // times the text's
    double offset = 0.004;
    double radius = 0.004;
    double angle = -45;

    friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

struct TextOverlay {
    std::string text = "{file}";  // a template with tokens
    double size = 0.03;
    Rgb color{255, 255, 255};
    double opacity = 0.9;
    Placement placement{Anchor::Bottom, 0, -0.02, RelativeTo::Slide};
    TextShadow shadow;

    nlohmann::json to_json() const;
    // `value` (an object) applied in place, its keys in byte order; the first refusal.
    std::expected<void, base::ErrorCause> merge(std::string_view item, const nlohmann::json& value);
    TextOverlay sanitized() const;

    friend bool operator==(const TextOverlay&, const TextOverlay&) = default;
};

struct OverlaySettings {
    IdentityPlate identity_plate;
    RatingStars rating_stars;
    std::vector<TextOverlay> texts;  // drawn in order
    bool show_watermark = false;
    watermark::Watermark watermark;

    nlohmann::json to_json() const;
    // `params` (an object) applied key by key in byte order, then sanitised; the first
    // refused key gives its bare message and nothing else.
    std::expected<OverlaySettings, base::ErrorCause> merged(const nlohmann::json& params) const;
    OverlaySettings sanitized() const;
    // Whether any item can show anything.
    bool any() const;
    // For the user: a plate image that can't be read (asked of `logos`), tokens that aren't
    // tokens.
    std::vector<std::string> warnings(watermark::LogoCache& logos) const;
    // Equal for settings that give equal overlay pixels.
    std::uint64_t pixel_key() const;

    friend bool operator==(const OverlaySettings&, const OverlaySettings&) = default;
};

// One overlay item.
struct Kind {
    enum class Item : std::uint8_t { IdentityPlate, RatingStars, Text, Watermark };
    Item item = Item::IdentityPlate;
    std::size_t index = 0;  // of a text overlay

    // "identityPlate", "ratingStars", "text0", "text1", …, "watermark".
    std::string id() const;
    friend bool operator==(const Kind&, const Kind&) = default;
};

// The first 1000 characters (Unicode scalar values) kept.
void cut(std::string& text);
// The value's text cut to 1000 characters, or "`{item}.{key}` must be text, not {value}".
std::expected<std::string, base::ErrorCause> string(std::string_view item, std::string_view key,
                                               const nlohmann::json& value);

constexpr auto json_record(std::type_identity<Placement>) {
    using json::field;
    using P = Placement;
    return json::record("Placement", field("anchor", &P::anchor), field("offsetX", &P::offset_x),
                        field("offsetY", &P::offset_y), field("relativeTo", &P::relative_to));
}
constexpr auto json_record(std::type_identity<IdentityPlate>) {
    using json::field;
    using P = IdentityPlate;
    return json::record("IdentityPlate", field("enabled", &P::enabled), field("text", &P::text),
                        field("image", &P::image), field("size", &P::size), field("color", &P::color),
                        field("opacity", &P::opacity), field("placement", &P::placement), field("behind", &P::behind));
}
constexpr auto json_record(std::type_identity<RatingStars>) {
    using json::field;
    using R = RatingStars;
    return json::record("RatingStars", field("enabled", &R::enabled), field("color", &R::color),
                        field("size", &R::size), field("placement", &R::placement));
}
constexpr auto json_record(std::type_identity<TextShadow>) {
    using json::field;
    using T = TextShadow;
    return json::record("TextShadow", field("on", &T::on), field("opacity", &T::opacity), field("offset", &T::offset),
                        field("radius", &T::radius), field("angle", &T::angle));
}
constexpr auto json_record(std::type_identity<TextOverlay>) {
    using json::field;
    using T = TextOverlay;
    return json::record("TextOverlay", field("text", &T::text), field("size", &T::size), field("color", &T::color),
                        field("opacity", &T::opacity), field("placement", &T::placement), field("shadow", &T::shadow));
}
constexpr auto json_record(std::type_identity<OverlaySettings>) {
    using json::field;
    using O = OverlaySettings;
    return json::record("OverlaySettings", field("identityPlate", &O::identity_plate),
                        field("ratingStars", &O::rating_stars), field("texts", &O::texts),
                        field("showWatermark", &O::show_watermark), field("watermark", &O::watermark));
}

}  // namespace zorva::slideshow::overlay
