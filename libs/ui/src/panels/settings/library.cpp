// Switching libraries from the UI: the folder checked before the open library lets go of
// anything, and the recent libraries.

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/lightroom_folder.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/panels/notices/library_problem.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::settings {

namespace {

using nlohmann::json;

constexpr std::string_view DEFAULT_LIBRARY_NAME = "Kelvara Zorva Library";

const json& member(const json& params, std::string_view key) {
    static const json NONE;
    if (!params.is_object()) return NONE;
    const auto found = params.find(key);
    return found == params.end() ? NONE : *found;
}

// Why the library did not change, shown on screen as well as answered, of its kind (a
// missing folder, a damaged or locked library).
std::unexpected<CommandError> not_switched(ZorvaApp& app, CommandError why) {
    app.toast_error(why.message);
    return std::unexpected(std::move(why));
}

std::expected<json, CommandError> switch_to(ZorvaApp& app, const std::string& path) {
    const std::optional<std::filesystem::path> had =
        app.session.library.storage && app.session.library.storage->persistent
            ? std::optional(app.session.library.storage->folder)
            : std::nullopt;
    const auto before = app.session.library_generation();
    auto opened = app.session.switch_library(path);
    if (app.session.library_generation() != before) {
        // Another library is open (perhaps the one left, opened again after a failure): what
        // the views kept of the photos goes whole, since ids start at 1 in every catalog.
        app.renderer.forget_all();
        app.library_view = {};
        app.state.runtime.library = {};
    }
    if (!opened) {
        auto why = CommandError::from_engine(opened.error());
        // Neither library opened: the problem screen offers the ways on.
        if (had && !app.session.library.storage && !app.library_problem)
            app.library_problem = library_problem::LibraryProblem::make(had->string(), why.message);
        return not_switched(app, std::move(why));
    }
    const std::string shown = app.session.library.storage ? app.session.library.storage->folder.string() : path;
    app.state.settings.library_path = shown;
    empty_library::open_on_empty_library(app.session, app.state);
    base::log::info("zorva_ui", fmt::format("library {}: {} photos", shown, app.session.library.catalog.photos().size()));
    return json{{"path", shown}};
}

// A folder holding a Lightroom Classic catalog is never opened as a library: the dialog
// offers its import, unless the problem screen shows (no library to import into), where the
// refusal stands.
std::expected<json, CommandError> open_or_offer_import(ZorvaApp& app, const std::string& path) {
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(path, ec);
    const auto at = folder ? engine::lightroom_folder::lightroom_catalog_at(path) : engine::lightroom_folder::CatalogAt{};
    if (!at.is_catalog || app.library_problem) return switch_to(app, path);
    app.state.dialog = state::Dialog(state::dialogs::LightroomCatalog{
        path, at.file ? std::optional(at.file->string()) : std::nullopt});
    return json(nullptr);
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// `parent/name`, or "name 2", "name 3", … when it is taken.
std::expected<std::filesystem::path, std::string> free_folder(const std::filesystem::path& parent,
                                                             const std::string& name) {
    for (int n = 1; n <= 999; ++n) {
        auto candidate = parent / (n == 1 ? name : fmt::format("{} {}", name, n));
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    }
    return std::unexpected(fmt::format("no free folder name for {} in {}", name, parent.string()));
}

}  // namespace

std::optional<std::string> can_switch_library(ZorvaApp& app) {
    if (app.import_task) return std::string("wait for the import to finish before switching libraries");
    return std::nullopt;
}

std::expected<json, CommandError> open_library(ZorvaApp& app, const json& params) {
    if (auto refused = can_switch_library(app)) return not_switched(app, std::move(*refused));
    const auto& path = member(params, "path");
    if (path.is_string()) return open_or_offer_import(app, path.get<std::string>());
    if (!path.is_null()) return std::unexpected(std::string("app.openLibrary: path must be a string"));
    auto asked = pick::ask(app, "app.openLibrary", params, "path",
                           PickRequest::folder(std::string(i18n::tr("Open Library…"))),
                           pick::fallback_of(app.services.pick_library_folder));
    switch (asked.kind) {
        case pick::AskOutcome::Kind::asked: return json(nullptr);
        case pick::AskOutcome::Kind::answered: return open_or_offer_import(app, asked.paths.front());
        case pick::AskOutcome::Kind::nothing: break;
    }
    // A chooser that was there and cancelled changes nothing.
    if (app.services.pick || app.services.pick_library_folder) return json(nullptr);
    return std::unexpected(std::string("no folder dialog on this platform"));
}

std::expected<json, CommandError> new_library(ZorvaApp& app, const json& params) {
    if (auto refused = can_switch_library(app)) return not_switched(app, std::move(*refused));
    const auto& name = member(params, "name");
    if (name.is_null()) {
        // The name first; confirming it runs the command again with "name".
        dialogs::prompt(app.state, "New Library", "Library name", std::string(DEFAULT_LIBRARY_NAME), "app.newLibrary",
                        params.is_object() ? params : json::object(), "name");
        return json(nullptr);
    }
    if (!name.is_string()) return std::unexpected(std::string("app.newLibrary: name must be a string"));
    const std::string folder_name = trimmed(name.get_ref<const std::string&>());
    // One folder inside the parent, never a path that leads elsewhere.
    if (folder_name.empty() || folder_name == "." || folder_name == ".." ||
        folder_name.find('/') != std::string::npos)
        return std::unexpected(std::string("app.newLibrary: name must be a folder name"));
    const auto& parent = member(params, "parent");
    if (parent.is_string()) {
        auto free = free_folder(std::filesystem::path(parent.get<std::string>()), folder_name);
        if (!free) return not_switched(app, std::move(free.error()));
        return switch_to(app, free->string());
    }
    if (!parent.is_null()) return std::unexpected(std::string("app.newLibrary: parent must be a string"));
    auto asked = pick::ask(app, "app.newLibrary", params, "parent",
                           PickRequest::folder(std::string(i18n::tr("Choose where to keep the new library"))),
                           pick::fallback_of(app.services.pick_library_folder));
    switch (asked.kind) {
        case pick::AskOutcome::Kind::asked: return json(nullptr);
        case pick::AskOutcome::Kind::answered: {
            json given = params;
            given["parent"] = asked.paths.front();
            return new_library(app, given);
        }
        case pick::AskOutcome::Kind::nothing: break;
    }
    if (app.services.pick || app.services.pick_library_folder) return json(nullptr);
    return std::unexpected(std::string("no folder dialog on this platform"));
}

std::expected<json, std::string> recent_libraries(ZorvaApp& app, const json& params) {
    auto& recent = app.state.settings.recent_libraries;
    if (member(params, "clear") == json(true)) recent.clear();
    return json(recent);
}

}  // namespace zorva::ui::panels::settings
