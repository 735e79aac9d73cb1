#pragma once
// The closed vocabularies a photo carries: colour label, pick/reject flag, media kind and
// copyright status. JSON form: the lower camelCase text, or an object whose only key is
// the text; nothing else reads. The parsers below are the lenient readers of user text.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zorva/catalog/model/keyed_map.h"
#include "zorva/json/codec.h"

namespace zorva::catalog::model {

// Having no label is not a variant: a photo's label is optional. The order is the sort
// order of labels.
enum class ColorLabel : std::uint8_t { Red, Yellow, Green, Blue, Purple };

// Unflagged is a real value, unlike an absent label.
enum class Flag : std::uint8_t { None, Pick, Reject };

enum class MediaKind : std::uint8_t { Image, Raw, Video };

// Unknown is the status of empty metadata.
enum class CopyrightStatus : std::uint8_t { Unknown, Copyrighted, PublicDomain };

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

constexpr auto json_enum(std::type_identity<CopyrightStatus>) {
    return std::array{json::name(CopyrightStatus::Unknown, "unknown"),
                      json::name(CopyrightStatus::Copyrighted, "copyrighted"),
                      json::name(CopyrightStatus::PublicDomain, "publicDomain")};
}

// The variant's name as diagnostics print it ("Red", "Pick", "Raw"). A label's name is
// also what parse_color_label matches, and lower-cased it is the label's JSON text.
std::string_view display_name(ColorLabel label);
std::string_view display_name(Flag flag);
std::string_view display_name(MediaKind kind);

// The whole text equal to a label's display name, ASCII letters folded; no trimming.
std::optional<ColorLabel> parse_color_label(std::string_view text);
// "", "none", "unflagged": None; "pick", "picked", "flagged": Pick; "reject", "rejected":
// Reject; ASCII letters folded, no trimming.
std::optional<Flag> parse_flag(std::string_view text);
// Trimmed, ASCII letters folded, spaces, hyphens and underscores deleted: "" and "unknown",
// "copyrighted", "publicdomain".
std::optional<CopyrightStatus> parse_copyright_status(std::string_view text);

namespace detail {
struct LabelKeys {
    static std::string text(ColorLabel label);
    static json::Result<ColorLabel> parse(std::string_view key);
};
}  // namespace detail

}  // namespace zorva::catalog::model

// The label-name map: keyed by the labels' JSON texts, in label order.
template <class T>
struct zorva::json::Codec<std::map<zorva::catalog::model::ColorLabel, T>>
    : zorva::catalog::model::detail::KeyedMapCodec<zorva::catalog::model::ColorLabel, T,
                                                   zorva::catalog::model::detail::LabelKeys> {};
