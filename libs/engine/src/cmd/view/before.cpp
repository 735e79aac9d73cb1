// The before/after commands and the before document of a photo's render.

#include "zorva/engine/cmd/view/before.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::before {
namespace {

using catalog::model::Photo;
using catalog::model::SharedSettings;

// Errors made in chosen and set_before carry this id, so copyAfterToBefore and resetBefore, which
// both go through set_before, report their failures under it too.
constexpr std::string_view SET_BEFORE = "beforeAfter.setBefore";
constexpr std::string_view BEFORE_AFTER_MENU_PATH[] = {"View", "Before/After Settings"};
// The span only points at the array above, so that array has to be a named constant that outlives
// each spec built from it.
constexpr std::span<const std::string_view> BEFORE_AFTER_MENU = BEFORE_AFTER_MENU_PATH;

// The active photo's record, else "no active photo" under the command's id.
std::expected<const Photo*, EngineError> active_record(const Session& session, std::string_view command) {
    const auto id = session.active();
    if (!id) return std::unexpected(bad(command, "no active photo"));
    const auto* photo = session.library.catalog.find_photo(*id);
    if (!photo) return std::unexpected(bad(command, "no photo"));
    return photo;
}

// The settings the source names; none for "import" (the entry goes).
std::expected<std::optional<SharedSettings>, EngineError> chosen(const Photo& photo, std::string_view source,
                                                                 const nlohmann::json& params) {
    // An empty optional inside a successful result is not an error: set_before reads it as "drop
    // the entry".
    if (source == "import" || source == "original") return std::nullopt;
    if (source == "current") return photo.develop;
    if (source == "history") {
        const auto* index = param(params, "index");
        const auto step = index ? whole_number(*index) : std::nullopt;
        if (!step) return std::unexpected(bad(SET_BEFORE, "history needs `index`"));
        const std::uint64_t at = *step;
        // Steps count from 0: with three steps, 0 to 2 are accepted and 3 gives "no history step
        // 3".
        if (at >= photo.history.size()) return std::unexpected(bad(SET_BEFORE, fmt::format("no history step {}", at)));
        return photo.history[at].settings;
    }
    if (source == "version") {
        const auto name = str_param(params, "name");
        if (!name) return std::unexpected(bad(SET_BEFORE, "version needs `name`"));
        // If two versions share the name, the first in the list wins.
        for (const auto& version : photo.versions) {
            if (version.name == *name) return version.settings;
        }
        return std::unexpected(bad(SET_BEFORE, fmt::format("no version `{}`", *name)));
    }
    return std::unexpected(bad(SET_BEFORE, fmt::format("unknown source `{}` (import, current, history, version)", source)));
}

Outcome copy_after_to_before(Session& session, const nlohmann::json&) {
    // Goes through set_before with made-up parameters, so the lookup and the storing of the before
    // side stay in one place.
    return set_before(session, {{"source", "current"}});
}
Outcome reset_before(Session& session, const nlohmann::json&) { return set_before(session, {{"source", "import"}}); }
Outcome copy_before_to_after(Session& session, const nlohmann::json&) { return before_to_after(session, false); }
Outcome swap(Session& session, const nlohmann::json&) { return before_to_after(session, true); }

}  // namespace

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "beforeAfter.setBefore", "Set Before", {},
         "{source: import|current|history|version, index? (history step), name? (version)} \u2014 what the "
         "before side shows (this session)",
         has_active, set_before, true, false, "index name source"},
        {std::nullopt, "beforeAfter.copyAfterToBefore", "Copy After's Settings to Before", BEFORE_AFTER_MENU,
         "{}",
         has_active, copy_after_to_before, true, false},
        {std::nullopt, "beforeAfter.copyBeforeToAfter", "Copy Before's Settings to After", BEFORE_AFTER_MENU,
         "{}",
         has_active, copy_before_to_after, true, false},
        {std::nullopt, "beforeAfter.swap", "Swap Before and After Settings", BEFORE_AFTER_MENU,
         "{}",
         has_active, swap, true, false},
        {std::nullopt, "beforeAfter.resetBefore", "Reset Before to Import State", BEFORE_AFTER_MENU,
         "{}",
         has_active, reset_before, true, false},
    };
}

// Tells only whether the active photo has an entry in before_map. An entry counts as "custom" even
// when its settings equal the import defaults, and with no active photo the answer is "import".
nlohmann::json state(const Session& session) {
    const auto id = session.active();
    const bool custom = id && session.library.before_map.contains(*id);
    return {{"before", custom ? "custom" : "import"}};
}

// Changes the before side by writing before_map directly. Nothing is committed here, unlike
// before_to_after, which edits the photo itself. Without a `source` the photo's current settings
// are taken.
Outcome set_before(Session& session, const nlohmann::json& params) {
    const auto photo = active_record(session, SET_BEFORE);
    if (!photo) return std::unexpected(photo.error());
    const auto source = str_param(params, "source").value_or("current");
    auto settings = chosen(**photo, source, params);
    if (!settings) return std::unexpected(std::move(settings.error()));
    // Two layers: the expected was checked above, and this tests the optional inside it. A value
    // replaces an earlier entry for the photo; none erases it, which does nothing when there was
    // no entry.
    if (*settings) {
        session.library.before_map.insert_or_assign((*photo)->id, std::move(**settings));
    } else {
        session.library.before_map.erase((*photo)->id);
    }
    return state(session);
}

// Puts the before settings on the photo as an edit and, for a swap, keeps the old after settings
// as the new before. With before A and after B, a copy leaves A on both sides, while a swap leaves
// A on the photo and B in before_map.
Outcome before_to_after(Session& session, bool swap) {
    const std::string_view command = swap ? "beforeAfter.swap" : "beforeAfter.copyBeforeToAfter";
    const auto photo = active_record(session, command);
    if (!photo) return std::unexpected(photo.error());
    const auto id = (*photo)->id;
    // Taken before set_develop gives the photo its new settings; read afterwards, a swap would
    // store the before settings as before again.
    const SharedSettings after = (*photo)->develop;
    const auto entry = session.library.before_map.find(id);
    // A photo without an entry uses its import defaults, so copying then puts the photo back to
    // those. The settings are copied out of the map, so moving them into the edit below leaves the
    // entry intact.
    auto before = entry != session.library.before_map.end() ? *entry->second : (*photo)->import_defaults();
    if (auto done = DevelopEdits{session}.set_develop(id, std::move(before), swap ? "Swap Before and After" : "Copy Before to After");
        !done) {
        return std::unexpected(std::move(done.error()));
    }
    // Done only after the edit succeeded, so a refused edit leaves the before side as it was.
    if (swap) session.library.before_map.insert_or_assign(id, after);
    return state(session);
}

}  // namespace zorva::engine::cmd::before

namespace zorva::engine {

// Builds the before side from the photo's entry, or from its import defaults, and lays the current
// crop and orientation over it. `base` is a copy, so the stored entry keeps its own crop and
// orientation, and before_to_after hands on the entry as stored, not this reframed form.
develop::settings::DevelopSettings DevelopReads::before_settings(const catalog::model::Photo& photo) const {
    const auto entry = session_.library.before_map.find(photo.id);
    auto base = entry != session_.library.before_map.end() ? *entry->second : photo.import_defaults();
    // Both sides show the same framing.
    base.crop = photo.develop->crop;
    base.orientation = photo.develop->orientation;
    return base;
}

}  // namespace zorva::engine
