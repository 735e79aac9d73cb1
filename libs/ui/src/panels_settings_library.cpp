// Switching libraries from the UI: the folder checked before the open library lets go of
// anything, and the recent libraries.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "zorva/ui/i18n.h"
#include "zorva/ui/panels/empty_views.h"
#include "zorva/ui/panels/settings.h"
#include "zorva/ui/pick.h"

namespace zorva::ui::panels::settings {

namespace {

using nlohmann::json;

// A missing key and params that are no object both give the same static null, so callers can test
// the value without asking first whether it exists. A found value is a reference into params and
// must not outlive it.
const json& member(const json& params, std::string_view key) {
    static const json NONE;
    if (!params.is_object()) return NONE;
    const auto found = params.find(key);
    return found == params.end() ? NONE : *found;
}

// Each step returns its error message at once, so the stored library path changes only after the
// new library has opened.
std::expected<json, std::string> switch_to(ZorvaApp& app, const std::string& path) {
    // Checked first, so a folder that cannot be opened leaves the open library untouched.
    auto folder = app.session.check_library(path);
    if (!folder) return std::unexpected(folder.error().message());
    if (auto closed = app.session.close_library(); !closed)
        return std::unexpected(closed.error().message());
    auto opened = app.session.open_library(*folder, false);
    if (!opened) return std::unexpected(opened.error().message());
    app.renderer.forget_all();
    // The checked folder stands in if the session holds no library here. The one string goes to
    // the settings, the log and the answer, so all three agree.
    const std::string shown = app.session.library ? app.session.library->folder.string() : folder->string();
    app.state.settings.library_path = shown;
    empty_library::open_on_empty_library(app.session, app.state);
    base::log::info("zorva_ui", fmt::format("library {}: {} photos", shown, app.session.catalog.photos().size()));
    return json{{"path", shown}};
}

}  // namespace

// An empty result means that switching is allowed; a string is the reason for refusing, which
// open_library returns as its error.
std::optional<std::string> can_switch_library(ZorvaApp& app) {
    if (app.import_task) return std::string("wait for the import to finish before switching libraries");
    return std::nullopt;
}

// A string path switches at once, any other value except null is an error, and a missing or null
// path asks the user for a folder.
std::expected<json, std::string> open_library(ZorvaApp& app, const json& params) {
    if (auto refused = can_switch_library(app)) return std::unexpected(std::move(*refused));
    const auto& path = member(params, "path");
    if (path.is_string()) return switch_to(app, path.get<std::string>());
    if (!path.is_null()) return std::unexpected(std::string("app.openLibrary: path must be a string"));
    auto asked = pick::ask(app, "app.openLibrary", params, "path",
                           PickRequest::folder(std::string(i18n::tr("Open Library…"))),
                           pick::fallback_of(app.services.pick_library_folder));
    // For asked the null answer only ends this call: pick::poll later runs app.openLibrary again
    // with the chosen folder as path, which then takes the string branch above. For answered the
    // list holds at least one path, so front() has an element.
    switch (asked.kind) {
        case pick::AskOutcome::Kind::asked: return json(nullptr);
        case pick::AskOutcome::Kind::answered: return switch_to(app, asked.paths.front());
        case pick::AskOutcome::Kind::nothing: break;
    }
    // A chooser that was there and cancelled changes nothing.
    if (app.services.pick || app.services.pick_library_folder) return json(nullptr);
    return std::unexpected(std::string("no folder dialog on this platform"));
}

std::expected<json, std::string> new_library(ZorvaApp&, const json&) {
    return std::unexpected(std::string("New Library is not available yet"));
}

std::expected<json, std::string> recent_libraries(ZorvaApp& app, const json& params) {
    auto& recent = app.state.settings.recent_libraries;
    // Only the boolean true clears; a missing key compares as null and leaves the list alone. The
    // answer is read after clearing, so a clearing call returns an empty list.
    if (member(params, "clear") == json(true)) recent.clear();
    return json(recent);
}

std::expected<json, std::string> display_profile(ZorvaApp&, const json&) {
    return std::unexpected(std::string("Display Profile is not available yet"));
}

}  // namespace zorva::ui::panels::settings
