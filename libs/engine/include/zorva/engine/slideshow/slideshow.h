#pragma once
// The session's parts of the slideshow: layout, playback, overlays, titles and the chosen
// look; the record of the latest slideshow export.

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

namespace zorva::engine::slide_title {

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
    // The enabled screens that would show only their colour, intro first.
    std::vector<std::string> warnings(const ::zorva::slideshow::overlay::IdentityPlate& plate) const;
    const TitleScreen& screen(slideshow::Title which) const;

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
ScreenTiming screen_timing(const TitleSettings& titles, slideshow::Title screen);
}  // namespace zorva::engine::slide_title
namespace zorva::engine {
class Session;
}

namespace zorva::engine::slide_template {

// Everything that decides how a slideshow looks, apart from its photos (slide_template.h).
struct SlideLook {
    PlaybackSettings playback;
    SlideSettings layout;
    ::zorva::slideshow::overlay::OverlaySettings overlays;
    slide_title::TitleSettings titles;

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
