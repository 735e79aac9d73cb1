#pragma once
// How long slides show and how they change: the playback record, its merge and its command form.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"
#include "zorva/slideshow/title.h"

namespace zorva::slideshow::playback {

struct PlaybackSettings {
    static constexpr double MIN_SLIDE = title::MIN_DURATION;
    static constexpr double MAX_SLIDE = title::MAX_DURATION;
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
    std::expected<PlaybackSettings, base::ErrorCause> merged(const nlohmann::json& params) const;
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

}  // namespace zorva::slideshow::playback
