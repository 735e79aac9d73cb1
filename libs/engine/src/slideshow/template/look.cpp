// A slide look in the session: its four slideshow records, and what a look will show wrongly
// in the open library.

#include <algorithm>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/templates.h"

namespace zorva::engine {

using ::zorva::slideshow::templates::SlideLook;

// Returns copies, so a look taken before a change can be put back after it; SlideTemplates::apply
// relies on this.
SlideLook slide_look(const Session& s) {
    const auto& prefs = s.library.prefs;
    return {prefs.slideshow_playback, prefs.slide_layout, prefs.slide_overlays, prefs.slide_titles};
}

// Only reports: neither the look nor the session is changed.
std::vector<std::string> slide_look_warnings(const SlideLook& look, const Session& s) {
    std::vector<std::string> out;
    if (const auto photo = look.layout.background_image; photo && !s.library.catalog.find_photo(PhotoId{*photo}))
        out.push_back(fmt::format(
            "the background image (photo {}) isn't in this library; the backdrop colour shows instead", *photo));
    for (auto& w : look.overlays.warnings(export_::logos())) out.push_back(std::move(w));
    // Blank image text means that no image was chosen, which gets no warning; one that was chosen
    // but has no readable size does.
    if (look.overlays.show_watermark) {
        const std::string image(base::trim_white(look.overlays.watermark.image));
        if (!image.empty() && !export_::logo_size(image))
            out.push_back(fmt::format("watermark image {} can't be read; nothing is drawn", image));
    }
    // The titles are checked with the same identity plate as the overlays, so a warning can come
    // up twice; a text already listed is dropped.
    for (auto& w : look.titles.warnings(look.overlays.identity_plate, export_::logos()))
        if (std::ranges::find(out, w) == out.end()) out.push_back(std::move(w));
    return out;
}

}  // namespace zorva::engine
