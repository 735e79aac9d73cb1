/*
 * Merges partial playback parameters into a copy of the settings, brings the durations into range
 * and writes the settings back as JSON. A bad type or an unknown key refuses the whole update,
 * while a duration out of range is corrected. The fade colour is optional, with null as its JSON
 * form when there is none.
 */
#include "zorva/slideshow/playback.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "../refuse.h"

namespace zorva::slideshow::playback {

namespace {

using Json = nlohmann::json;
using Rgb = std::array<std::uint8_t, 3>;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty string and "none" in any mix of cases both mean no colour. Only ASCII letters are
// lowered, so the locale has no influence.
bool is_none_text(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() != 4) return false;
    std::string lower(text);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "none";
}

// The fade colour a parameter gives (none: no colour); an error for anything else.
std::expected<std::optional<Rgb>, std::monostate> fade_color_of(const Json& value) {
    if (value.is_null()) return std::optional<Rgb>();
    if (value.is_string()) {
        std::string_view text = value.get_ref<const std::string&>();
        if (is_none_text(text)) return std::optional<Rgb>();
        // The '#' is optional, but it is removed only from a text of 7. "#ff800" keeps it, passes
        // the length test with 6 and is refused at the first digit.
        if (text.size() == 7 && text.front() == '#') text.remove_prefix(1);
        if (text.size() != 6) return std::unexpected(std::monostate{});
        Rgb rgb{};
        for (std::size_t k = 0; k < 3; ++k) {
            const int hi = hex_digit(text[2 * k]), lo = hex_digit(text[2 * k + 1]);
            if (hi < 0 || lo < 0) return std::unexpected(std::monostate{});
            // Two digits make one channel: "80" gives 8 * 16 + 0 = 128, so "#ff8000" becomes 255,
            // 128, 0.
            rgb[k] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        return std::optional<Rgb>(rgb);
    }
    if (value.is_array() && value.size() == 3) {
        Rgb rgb{};
        for (std::size_t k = 0; k < 3; ++k) {
            const Json& v = value[k];
            // Only whole numbers from 0 to 255 pass: 1.0 fails as a floating-point value, -1 at
            // the sign test and 256 at the last one.
            if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<std::int64_t>() < 0) ||
                v.get<std::uint64_t>() > 255)
                return std::unexpected(std::monostate{});
            rgb[k] = static_cast<std::uint8_t>(v.get<std::uint64_t>());
        }
        return std::optional<Rgb>(rgb);
    }
    return std::unexpected(std::monostate{});
}

}  // namespace

PlaybackSettings PlaybackSettings::sanitized() const {
    PlaybackSettings s = *this;
    // NaN would pass through std::clamp unchanged, so non-finite values get a default first.
    s.slide_duration = std::isfinite(s.slide_duration) ? std::clamp(s.slide_duration, MIN_SLIDE, MAX_SLIDE) : 4.0;
    s.fade_duration = std::isfinite(s.fade_duration) ? std::clamp(s.fade_duration, 0.0, MAX_FADE) : 1.0;
    // Comes last because it needs both durations already in range: a slide of 2 and a fade of 3
    // give a fade of 2.
    s.fade_duration = std::min(s.fade_duration, s.slide_duration);
    return s;
}

// The current settings stay unchanged, and an error discards the copy.
std::expected<PlaybackSettings, base::ErrorCause> PlaybackSettings::merged(const Json& params) const {
    if (!params.is_object()) return failure(base::ErrorKind::Invalid, "parameters must be an object");
    PlaybackSettings s = *this;
    // The object's keys come in byte order.
    for (const auto& [key, value] : params.items()) {
        if (key == "slideDuration" || key == "fadeDuration") {
            if (!value.is_number() || !std::isfinite(value.get<double>()))
                return failure(base::ErrorKind::Invalid, fmt::format("`{}` must be a finite number of seconds, not {}", key, zorva::json::dump_text(value)));
            (key == "slideDuration" ? s.slide_duration : s.fade_duration) = value.get<double>();
        } else if (key == "randomOrder" || key == "repeat" || key == "preparePreviews") {
            if (!value.is_boolean())
                return failure(base::ErrorKind::Invalid, fmt::format("`{}` must be true or false, not {}", key, zorva::json::dump_text(value)));
            (key == "randomOrder" ? s.random_order : key == "repeat" ? s.repeat : s.prepare_previews) = value.get<bool>();
        } else if (key == "fadeColor") {
            auto colour = fade_color_of(value);
            if (!colour)
                return failure(base::ErrorKind::Invalid, fmt::format("`fadeColor` must be \"#rrggbb\", [r, g, b] or null, not {}", zorva::json::dump_text(value)));
            s.fade_color = *colour;
        } else {
            return failure(base::ErrorKind::Invalid, fmt::format(
                "unknown setting `{}` (slideDuration, fadeDuration, fadeColor, randomOrder, repeat, preparePreviews)", key));
        }
    }
    // The fade is compared with the slide only here, so it doesn't matter that "fadeDuration" is
    // read before "slideDuration".
    return s.sanitized();
}

// The colour is written as "#rrggbb" with two digits per channel, or null, and fade_color_of()
// reads both forms back.
Json PlaybackSettings::to_json() const {
    Json colour = nullptr;
    if (fade_color) colour = fmt::format("#{:02x}{:02x}{:02x}", (*fade_color)[0], (*fade_color)[1], (*fade_color)[2]);
    return {{"slideDuration", slide_duration}, {"fadeDuration", fade_duration}, {"fadeColor", std::move(colour)},
            {"randomOrder", random_order},     {"repeat", repeat},               {"preparePreviews", prepare_previews}};
}

}  // namespace zorva::slideshow::playback
