#pragma once
// The closed vocabularies a photo carries: colour label, pick/reject flag, media kind.
// JSON form: the camelCase name, or an object whose only key is the name.

#include <array>
#include <cstdint>
#include <type_traits>

#include "zorva/json/record.h"

namespace zorva::catalog::model {

// Having no label is not a variant: a photo's label is optional.
enum class ColorLabel : std::uint8_t { Red, Yellow, Green, Blue, Purple };

// Unflagged is a real value, unlike an absent label.
enum class Flag : std::uint8_t { None, Pick, Reject };

enum class MediaKind : std::uint8_t { Image, Raw, Video };

constexpr auto json_enum(std::type_identity<ColorLabel>) {
    return std::array{json::name(ColorLabel::Red, "red"), json::name(ColorLabel::Yellow, "yellow"),
                      json::name(ColorLabel::Green, "green"), json::name(ColorLabel::Blue, "blue"),
                      json::name(ColorLabel::Purple, "purple")};
}

constexpr auto json_enum(std::type_identity<Flag>) {
    return std::array{json::name(Flag::None, "none"), json::name(Flag::Pick, "pick"),
                      json::name(Flag::Reject, "reject")};
}

constexpr auto json_enum(std::type_identity<MediaKind>) {
    return std::array{json::name(MediaKind::Image, "image"), json::name(MediaKind::Raw, "raw"),
                      json::name(MediaKind::Video, "video")};
}

}  // namespace zorva::catalog::model
