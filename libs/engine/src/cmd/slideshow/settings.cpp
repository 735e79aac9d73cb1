// The four settings commands share one pattern: merge, store and save only on a change, answer
// the record.

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::slideshow {

namespace {

using Json = nlohmann::json;

// `Record` has merged and to_json; `extra` adds to the answer.
template <class Record, class Extra>
Outcome settings_command(Session& s, std::string_view id, Record& held, const Json& params, Extra extra) {
    // An empty object, null or any other non-object skips the merge, so the call only reads the
    // record.
    if (params.is_object() && !params.empty()) {
        // The merge gives a separate record, so a refused parameter returns before `held` is
        // assigned.
        auto merged = held.merged(params);
        if (!merged) return std::unexpected(bad(id, std::move(merged.error())));
        // Sending a value the record already has, such as the current fade, ends here without a
        // write to disk.
        if (!(*merged == held)) {
            held = std::move(*merged);
            // save_prefs is handed no record and works from the session, so the assignment above
            // has to come first.
            if (auto saved = LibraryFiles{s}.save_prefs(); !saved) return std::unexpected(std::move(saved.error()));
        }
    }
    Json out = held.to_json();
    extra(out);
    return out;
}

// For records that have no warnings to add to the answer.
void nothing(Json&) {}

}  // namespace

Outcome playback(Session& s, const Json& params) {
    return settings_command(s, "slideshow.playback", s.library.prefs.slideshow_playback, params, nothing);
}

Outcome layout(Session& s, const Json& params) {
    return settings_command(s, "slideshow.layout", s.library.prefs.slide_layout, params, nothing);
}

Outcome overlays(Session& s, const Json& params) {
    auto& held = s.library.prefs.slide_overlays;
    // The lambda runs after the merge and holds a reference, so the warnings describe the new
    // settings.
    return settings_command(s, "slideshow.overlays", held, params,
                            [&held](Json& out) { out["warnings"] = held.warnings(export_::logos()); });
}

Outcome titles(Session& s, const Json& params) {
    auto& held = s.library.prefs.slide_titles;
    // A title screen can show the identity plate, which is kept in the overlays record, so its
    // warnings depend on both.
    const auto& plate = s.library.prefs.slide_overlays.identity_plate;
    return settings_command(s, "slideshow.titles", held, params,
                            [&](Json& out) { out["warnings"] = held.warnings(plate, export_::logos()); });
}

}  // namespace zorva::engine::cmd::slideshow
