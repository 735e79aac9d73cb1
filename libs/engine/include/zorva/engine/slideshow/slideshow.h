#pragma once
// The session's parts of the slideshow: playback and the chosen look (layout, overlays and
// titles are zorva_slideshow's records); the record of the latest slideshow export.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/slideshow/overlay/settings.h"
#include "zorva/engine/slideshow/item.h"
#include "zorva/json/describe.h"
#include "zorva/slideshow/settings.h"
#include "zorva/slideshow/title.h"

namespace zorva::engine {

// The slide layout library's record, named from here past `engine::slideshow` (playback).
using SlideSettings = ::zorva::slideshow::settings::SlideSettings;

// How long slides show and how they change.
struct PlaybackSettings {
    static constexpr double MIN_SLIDE = ::zorva::slideshow::title::MIN_DURATION;
    static constexpr double MAX_SLIDE = ::zorva::slideshow::title::MAX_DURATION;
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

}  // namespace zorva::engine

namespace zorva::engine {
class Session;
}

namespace zorva::engine::slide_template {

// Everything that decides how a slideshow looks, apart from its photos (slide_template.h).
struct SlideLook {
    PlaybackSettings playback;
    SlideSettings layout;
    ::zorva::slideshow::overlay::OverlaySettings overlays;
    ::zorva::slideshow::title::TitleSettings titles;

    // The session's four records, copied.
    static SlideLook of(const Session& s);
    // {"layout", "overlays", "playback", "titles"}: each record's command form, playback
    // without "preparePreviews".
    nlohmann::json sections() const;
    // Each section merged into its record's defaults; null or missing: the defaults.
    static std::expected<SlideLook, base::ErrorCause> from_sections(const nlohmann::json& doc);
    // What this look will show wrongly in the session's library.
    std::vector<std::string> warnings(const Session& s) const;

    friend bool operator==(const SlideLook&, const SlideLook&) = default;
};

// When the templates folder was last changed, to the nanosecond.
struct FolderTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const FolderTime&, const FolderTime&) = default;
};

// What a listing of the templates folder was built from.
struct Stamp {
    std::optional<std::filesystem::path> folder;
    std::optional<FolderTime> modified;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Template;
struct Listing;
using Shared = std::shared_ptr<const Template>;

// A template saved from an imported file, and whether it took another name than the file's.
struct Imported {
    Shared saved;
    bool renamed = false;
};

}  // namespace zorva::engine::slide_template

namespace zorva::engine::slideshow_export {
class ExportRun;  // slideshow_export/run.h
}
