// A slide look's sections in a template file: written from the four records, and each merged
// into its record's defaults when read.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/slideshow/look.h"
#include "../refuse.h"

namespace zorva::slideshow::templates {

namespace {

using Json = nlohmann::json;

base::ErrorCause refusal(base::ErrorCause cause) { return cause; }
// The layout merge answers its refusal as text.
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
    auto playback = look_section<playback::PlaybackSettings>(doc, "playback");
    if (!playback) return std::unexpected(std::move(playback.error()));
    auto layout = look_section<settings::SlideSettings>(doc, "layout");
    if (!layout) return std::unexpected(std::move(layout.error()));
    auto overlays = look_section<overlay::OverlaySettings>(doc, "overlays");
    if (!overlays) return std::unexpected(std::move(overlays.error()));
    auto titles = look_section<title::TitleSettings>(doc, "titles");
    if (!titles) return std::unexpected(std::move(titles.error()));
    out.playback = std::move(*playback);
    out.playback.prepare_previews = true;  // a look never carries this setting
    out.layout = std::move(*layout);
    out.overlays = std::move(*overlays);
    out.titles = std::move(*titles);
    return out;
}

}  // namespace zorva::slideshow::templates
