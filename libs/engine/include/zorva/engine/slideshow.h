#pragma once
// The session's parts of the slideshow: layout, playback, overlays, titles and the chosen
// look, in their default state until the slideshow feature fills them in; a slideshow
// export run while one is under way. Layout, playback and overlays are complete; titles are
// held as the library stored them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/held_json.h"
#include "zorva/engine/slide_overlay/settings.h"
#include "zorva/engine/slideshow/item.h"
#include "zorva/json/describe.h"
#include "zorva/slideshow/settings.h"

namespace zorva::engine {

// The slide layout library's record, named from here past `engine::slideshow` (playback).
using SlideSettings = ::zorva::slideshow::settings::SlideSettings;

// How long slides show and how they change.
struct PlaybackSettings {
    static constexpr double MIN_SLIDE = 0.5;
    static constexpr double MAX_SLIDE = 120.0;
    static constexpr double MAX_FADE = 10.0;

    double slide_duration = 4.0;  // seconds
    double fade_duration = 1.0;   // seconds
    std::optional<std::array<std::uint8_t, 3>> fade_color;  // none: a cross-fade
    bool random_order = false;
    bool repeat = true;
    bool prepare_previews = true;

    // The durations brought into range: not finite → the default; the slide within
    // 0.5 … 120 s, the fade within 0 … 10 s and never longer than the slide.
    PlaybackSettings sanitized() const;
    // These settings with `params` (an object) merged in, its keys in byte order, then
    // sanitised; at the first refused key a bare message naming it, nothing changed.
    std::expected<PlaybackSettings, std::string> merged(const nlohmann::json& params) const;
    // The command form: keys sorted, the fade colour "#rrggbb" in lower case or null.
    nlohmann::json to_json() const;

    friend bool operator==(const PlaybackSettings&, const PlaybackSettings&) = default;
};

constexpr auto json_record(std::type_identity<PlaybackSettings>) {
    using P = PlaybackSettings;
    return json::record("PlaybackSettings", json::field("slideDuration", &P::slide_duration),
                        json::field("fadeDuration", &P::fade_duration), json::field("fadeColor", &P::fade_color),
                        json::field("randomOrder", &P::random_order), json::field("repeat", &P::repeat),
                        json::field("preparePreviews", &P::prepare_previews));
}

}  // namespace zorva::engine

namespace zorva::engine::slide_title {
struct TitleSettings : HeldRecord {
    static constexpr std::string_view json_name = "TitleSettings";
    TitleSettings sanitized() const { return *this; }
};

// Whether a title screen is part of a show, and how long it lasts (none: the slide duration).
struct ScreenTiming {
    bool enabled = false;
    std::optional<double> duration;  // 0.5 … 120 s
    friend bool operator==(const ScreenTiming&, const ScreenTiming&) = default;
};
// As the stored settings give it: a missing screen is off, a duration that is not a finite
// number is none.
ScreenTiming screen_timing(const TitleSettings& titles, slideshow::Title screen);
}  // namespace zorva::engine::slide_title
namespace zorva::engine::slideshow_export {
struct ExportRun {};
}
