// Switching libraries from the UI: the folder checked before the open library lets go of
// anything, the previous library opened again when the new one fails, and the recent list.

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/migrate/lightroom_folder.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/panels/notices/library_problem.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/panels/settings/settings_scope.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::panels::settings {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Why the library did not change, shown on screen as well as answered.
std::unexpected<CommandError> not_switched(const ViewScope& scope, CommandError why) {
    scope.commands.toast_error(why.message);
    return std::unexpected(std::move(why));
}

// "{path}: {the engine's message}", of the engine's kind; a message that names the path
// first already says where.
CommandError about(std::string_view path, const engine::EngineError& error) {
    CommandError out = CommandError::from_engine(error);
    if (!out.message.starts_with(path)) out.message = fmt::format("{}: {}", path, out.message);
    return out;
}

std::optional<fs::path> open_folder(const ViewScope& scope) {
    const auto& storage = scope.session.library.storage;
    if (storage && storage->persistent) return storage->folder;
    return std::nullopt;
}

// Ids start at 1 in every catalog: what the views kept of the library left goes whole.
void forget_library_state(const LibraryScope& scope) {
    lightroom_import::forget(scope);
    if (scope.state.dialog && scope.state.dialog->as<state::dialogs::LightroomImport>()) scope.state.dialog.reset();
    scope.bridge.renderer().forget_all();
    scope.panels.loupe = {};
    scope.panels.browse = {};
    scope.state.runtime.library = {};
}

}  // namespace

std::optional<std::string> can_switch_library(const TaskScope& scope) {
    if (scope.tasks.imports.task) return std::string("wait for the import to finish before switching libraries");
    if (lightroom_import::running(scope.tasks))
        return std::string("wait for Lightroom catalog import to finish before switching libraries");
    return std::nullopt;
}

std::expected<json, CommandError> switch_library(const LibraryScope& scope, std::string_view given) {
    auto checked = engine::LibraryStatus{scope.session}.check_library(fs::path(given));
    if (!checked)
        return not_switched(scope, about(given, checked.error()));
    // "/p/Lib/" and "/p/Lib" are one library, in the recent list too.
    fs::path resolved = checked->lexically_normal();
    if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
    const std::string folder = base::to_valid_utf8(resolved.string());
    const std::optional<fs::path> previous = open_folder(scope);
    if (auto closed = engine::LibraryFiles{scope.session}.close_library(); !closed)
        return not_switched(scope, CommandError::from_engine(closed.error()));
    auto opened = engine::LibraryFiles{scope.session}.open_library(fs::path(folder), false);
    forget_library_state(scope);
    if (opened) {
        auto& settings = scope.state.settings;
        settings.library_path = folder;
        if (previous && previous->string() != folder &&
            std::ranges::find(settings.recent_libraries, previous->string()) == settings.recent_libraries.end())
            remember_library(settings.recent_libraries, previous->string());
        remember_library(settings.recent_libraries, folder);
        empty_library::open_on_empty_library(scope.session, scope.state);
        const std::size_t photos = scope.session.library.catalog.photos().size();
        base::log::info("zorva_ui", fmt::format("library {}: {} photos", folder, photos));
        return json{{"path", folder}, {"name", library_name(folder)}, {"photos", photos}};
    }
    CommandError first = about(folder, opened.error());
    if (!previous) return not_switched(scope, std::move(first));
    if (auto again = engine::LibraryFiles{scope.session}.open_library(*previous, false); !again) {
        first.message = fmt::format("{}; reopening the previous library {} failed too: {}", first.message,
                                    previous->string(), again.error().message());
        // Neither library opened: the problem screen offers the ways on.
        if (!scope.session.library.storage && !scope.panels.library_problem)
            scope.panels.library_problem = library_problem::LibraryProblem::make(previous->string(), first.message);
    }
    return not_switched(scope, std::move(first));
}

std::expected<json, std::string> recent_libraries(const ViewScope& scope, const json& params) {
    auto& recent = scope.state.settings.recent_libraries;
    if (params.is_object() && params.value("clear", json()) == json(true)) recent.clear();
    const auto open = open_folder(scope);
    const auto normal = [](const fs::path& p) { return p.lexically_normal(); };
    json out = json::array();
    for (const auto& entry : recent) {
        std::error_code ec;
        const bool exists = fs::is_directory(entry, ec);
        // Component by component: "/p/Lib/" is the library open at "/p/Lib".
        const auto same = [&] {
            if (!open) return false;
            auto a = normal(*open), b = normal(fs::path(entry));
            if (!a.has_filename()) a = a.parent_path();
            if (!b.has_filename()) b = b.parent_path();
            return std::ranges::equal(a, b);
        };
        out.push_back({{"path", entry}, {"name", library_name(entry)}, {"exists", exists}, {"open", same()}});
    }
    return out;
}

}  // namespace zorva::ui::panels::settings
