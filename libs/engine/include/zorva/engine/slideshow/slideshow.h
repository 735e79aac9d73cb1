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
#include "zorva/slideshow/playback.h"
#include "zorva/slideshow/title.h"

namespace zorva::engine {

// The slide layout library's record, named from here past `engine::slideshow` (playback).
using SlideSettings = ::zorva::slideshow::settings::SlideSettings;

}  // namespace zorva::engine

namespace zorva::engine {
class Session;
}

namespace zorva::engine::slide_template {

// Everything that decides how a slideshow looks, apart from its photos (slide_template.h).
struct SlideLook {
    ::zorva::slideshow::playback::PlaybackSettings playback;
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
