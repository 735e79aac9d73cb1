// A slide look: the session's four slideshow records, their sections in a template file, and
// what a look will show wrongly in the open library.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/error.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/template.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::slide_template {

namespace {

using Json = nlohmann::json;

base::ErrorCause refusal(base::ErrorCause cause) { return cause; }
// The slideshow library's layout merge answers its refusal as text.
base::ErrorCause refusal(std::string text) { return {base::ErrorKind::Invalid, std::move(text)}; }

// A section merged into the record's defaults: null or missing gives the defaults.
template <class Record>
std::expected<Record, base::ErrorCause> look_section(const Json& doc, std::string_view key) {
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return Record{};
    if (!it->is_object())
        return failure(base::ErrorKind::Invalid, fmt::format("`{}` must be an object, not {}", key,
                                           zorva::json::dump_text_replacing(*it)));
    auto merged = Record{}.merged(*it);
    if (!merged) return std::unexpected(prefixed(key, refusal(std::move(merged.error()))));
    return std::move(*merged);
}

}  // namespace

SlideLook SlideLook::of(const Session& s) {
    const auto& prefs = s.library.prefs;
    return {prefs.slideshow_playback, prefs.slide_layout, prefs.slide_overlays, prefs.slide_titles};
}

Json SlideLook::sections() const {
    Json playback_json = playback.to_json();
    playback_json.erase("preparePreviews");
    return {{"layout", layout.to_json()},
            {"overlays", overlays.to_json()},
            {"playback", std::move(playback_json)},
            {"titles", titles.to_json()}};
}

std::expected<SlideLook, base::ErrorCause> SlideLook::from_sections(const Json& doc) {
    SlideLook out;
    auto playback = look_section<::zorva::slideshow::playback::PlaybackSettings>(doc, "playback");
    if (!playback) return std::unexpected(std::move(playback.error()));
    auto layout = look_section<SlideSettings>(doc, "layout");
    if (!layout) return std::unexpected(std::move(layout.error()));
    auto overlays = look_section<::zorva::slideshow::overlay::OverlaySettings>(doc, "overlays");
    if (!overlays) return std::unexpected(std::move(overlays.error()));
    auto titles = look_section<::zorva::slideshow::title::TitleSettings>(doc, "titles");
    if (!titles) return std::unexpected(std::move(titles.error()));
    out.playback = std::move(*playback);
    out.playback.prepare_previews = true;  // a look never carries this setting
    out.layout = std::move(*layout);
    out.overlays = std::move(*overlays);
    out.titles = std::move(*titles);
    return out;
}

std::vector<std::string> SlideLook::warnings(const Session& s) const {
    std::vector<std::string> out;
    if (const auto photo = layout.background_image; photo && !s.library.catalog.find_photo(PhotoId{*photo}))
        out.push_back(fmt::format(
            "the background image (photo {}) isn't in this library; the backdrop colour shows instead", *photo));
    for (auto& w : overlays.warnings(export_::logos())) out.push_back(std::move(w));
    if (overlays.show_watermark) {
        const std::string image(base::trim_white(overlays.watermark.image));
        if (!image.empty() && !export_::logo_size(image))
            out.push_back(fmt::format("watermark image {} can't be read; nothing is drawn", image));
    }
    for (auto& w : titles.warnings(overlays.identity_plate, export_::logos()))
        if (std::ranges::find(out, w) == out.end()) out.push_back(std::move(w));
    return out;
}

}  // namespace zorva::engine::slide_template
