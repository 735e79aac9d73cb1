#pragma once
// A text or logo watermark stamped on exported pictures (and on the slideshow), its
// nine-position anchor, their JSON forms and the strict check of a stored value. The record
// is written with every key but "inset", a shorthand only `watermark_from_json` reads.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"
#include "zorva/pipeline/output.h"

namespace zorva::watermark {

using pipeline::output::OutputSpace;

// A three-by-three grid, row by row from the top.
enum class Anchor : std::uint8_t { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

constexpr auto json_enum(std::type_identity<Anchor>) {
    return std::array{json::name(Anchor::TopLeft, "topLeft"),     json::name(Anchor::Top, "top"),
                      json::name(Anchor::TopRight, "topRight"),   json::name(Anchor::Left, "left"),
                      json::name(Anchor::Center, "center"),       json::name(Anchor::Right, "right"),
                      json::name(Anchor::BottomLeft, "bottomLeft"), json::name(Anchor::Bottom, "bottom"),
                      json::name(Anchor::BottomRight, "bottomRight")};
}

// Sizes and insets are fractions of the picture's short edge; the drawing clamps every
// number into the range the checker accepts.
struct Watermark {
    std::string text;  // white space at either end is not drawn
    bool vertical = false;
    float size = 0.035f;
    float opacity = 0.7f;
    Anchor anchor = Anchor::BottomRight;
    float inset_x = 0.025f;
    float inset_y = 0.025f;
    std::uint16_t rotation = 0;  // clockwise degrees; other than 90, 180, 270 draws unturned
    std::array<std::uint8_t, 3> color{255, 255, 255};
    bool shadow = true;
    std::string image;  // a logo file drawn instead of the text when not blank
    float image_width = 0.2f;  // fraction of the picture's width
    // The space `color` is in; unset means sRGB. Set by the export on its own copy, never
    // read from or written to JSON.
    std::optional<OutputSpace> output_space;

    friend bool operator==(const Watermark&, const Watermark&) = default;
};

constexpr auto json_record(std::type_identity<Watermark>) {
    using json::field;
    using W = Watermark;
    return json::record("Watermark", field("text", &W::text), field("vertical", &W::vertical),
                        field("size", &W::size), field("opacity", &W::opacity), field("anchor", &W::anchor),
                        field("insetX", &W::inset_x), field("insetY", &W::inset_y),
                        field("rotation", &W::rotation), field("color", &W::color), field("shadow", &W::shadow),
                        field("image", &W::image), field("imageWidth", &W::image_width));
}

// The keys of the object form, "inset" among them, in the order messages list them.
inline constexpr std::array<std::string_view, 13> WATERMARK_KEYS{
    "text", "vertical", "size", "opacity", "anchor", "insetX", "insetY", "inset", "rotation", "color", "shadow",
    "image", "imageWidth"};

// The object form with "inset" setting both insets where "insetX" or "insetY" is not given;
// anything the record reader refuses (a value that is not an object among them) is its error.
json::Result<Watermark> watermark_from_json(const nlohmann::json& value);

// The text form or the object form checked key by key (the first bad key in byte order), else
// the message naming it ("`watermark.size` must be a number 0.005..0.5 (…)").
std::expected<void, std::string> check_watermark(const nlohmann::json& value);

}  // namespace zorva::watermark
