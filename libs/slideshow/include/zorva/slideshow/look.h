#pragma once
// A slide look: everything that decides how a slideshow looks apart from its photos, and its
// sections in a template file.

#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/slideshow/overlay/settings.h"
#include "zorva/slideshow/playback.h"
#include "zorva/slideshow/settings.h"
#include "zorva/slideshow/title.h"

namespace zorva::slideshow::templates {

struct SlideLook {
    playback::PlaybackSettings playback;
    settings::SlideSettings layout;
    overlay::OverlaySettings overlays;
    title::TitleSettings titles;

    // {"layout", "overlays", "playback", "titles"}: each record's command form, playback
    // without "preparePreviews".
    nlohmann::json sections() const;
    // Each section merged into its record's defaults; null or missing: the defaults.
    static std::expected<SlideLook, base::ErrorCause> from_sections(const nlohmann::json& doc);

    friend bool operator==(const SlideLook&, const SlideLook&) = default;
};

}  // namespace zorva::slideshow::templates
