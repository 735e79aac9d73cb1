#pragma once
// The slideshow's intro and ending screens: the stored record, its merge and warnings, and how
// long a screen lasts.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"
#include "zorva/slideshow/overlay/settings.h"
#include "zorva/slideshow/title_kind.h"
#include "zorva/watermark/logo_cache.h"

namespace zorva::slideshow::title {

// A screen lasts as long as a slide may.
inline constexpr double MIN_DURATION = 0.5;
inline constexpr double MAX_DURATION = 120.0;

enum class TitleContent : std::uint8_t { None, IdentityPlate, Text };

constexpr auto json_enum(std::type_identity<TitleContent>) {
    return std::array{json::name(TitleContent::None, "none"), json::name(TitleContent::IdentityPlate, "identityPlate"),
                      json::name(TitleContent::Text, "text")};
}

// One screen. Read from the stored form, a missing key takes these values (an empty text).
struct TitleScreen {
    using Rgb = std::array<std::uint8_t, 3>;
    bool enabled = false;
    Rgb color{0, 0, 0};
    TitleContent content = TitleContent::IdentityPlate;
    std::string text;  // at most 1000 characters
    bool override_color = false;
    Rgb text_color{255, 255, 255};
    double scale = 0.1;              // of the slide's shorter side, 0.005 … 0.5
    std::optional<double> duration;  // 0.5 … 120 s; none: the slide duration

    // `name` ("intro" or "ending") begins every message; keys in byte order, the first refusal
    // ends the merge.
    std::expected<void, base::ErrorCause> merge(std::string_view name, const nlohmann::json& value);
    TitleScreen sanitized() const;
    nlohmann::json to_json() const;

    friend bool operator==(const TitleScreen&, const TitleScreen&) = default;
};

struct TitleSettings {
    TitleScreen intro{.text = "Welcome"};
    TitleScreen ending{.text = "The End"};

    std::expected<TitleSettings, base::ErrorCause> merged(const nlohmann::json& params) const;
    TitleSettings sanitized() const;
    nlohmann::json to_json() const;
    // The enabled screens that would show only their colour, intro first; the plate's image
    // is asked of `logos`.
    std::vector<std::string> warnings(const overlay::IdentityPlate& plate, watermark::LogoCache& logos) const;
    const TitleScreen& screen(Title which) const;

    friend bool operator==(const TitleSettings&, const TitleSettings&) = default;
};

constexpr auto json_record(std::type_identity<TitleScreen>) {
    using json::field;
    using S = TitleScreen;
    return json::record("TitleScreen", field("enabled", &S::enabled), field("color", &S::color),
                        field("content", &S::content), field("text", &S::text),
                        field("overrideColor", &S::override_color), field("textColor", &S::text_color),
                        field("scale", &S::scale), field("duration", &S::duration));
}
constexpr auto json_record(std::type_identity<TitleSettings>) {
    using json::field;
    using S = TitleSettings;
    return json::record("TitleSettings", field("intro", &S::intro), field("ending", &S::ending));
}

// Whether a title screen is part of a show, and how long it lasts (none: the slide duration).
struct ScreenTiming {
    bool enabled = false;
    std::optional<double> duration;  // 0.5 … 120 s
    friend bool operator==(const ScreenTiming&, const ScreenTiming&) = default;
};
ScreenTiming screen_timing(const TitleSettings& titles, Title screen);

}  // namespace zorva::slideshow::title
