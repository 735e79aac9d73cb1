// The automatic import's check of its folder.

#include "zorva/ui/tasks/auto_import.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/import/auto_import.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/lightroom_import.h"
#include "zorva/ui/tasks/sync.h"

namespace zorva::ui::auto_import {

namespace {

using nlohmann::json;

constexpr std::string_view TARGET = "zorva_ui";
constexpr double EVERY = 3.0;  // seconds of input time

}  // namespace

// Starts a background listing of the folder when one is due and no other import or sync is
// running. The result comes back to finish() through the completion callback.
void tick(const TaskScope& scope) {
    const auto& folder = scope.session.library.auto_import_folder;
    if (!folder) return;
    // Asked for before the early returns below, so that the next check comes round even when the
    // user does nothing.
    shell::request_repaint_after(EVERY);
    auto& last = scope.state.runtime.last_auto_import;
    const double now = scope.now;
    // With the last check at 10.0, a tick at 12.5 waits and one at 13.0 goes on. A clock that has
    // gone back below the last check counts as due, or the wait could be very long.
    if (last && now >= *last && now - *last < EVERY) return;
    // `last` is not moved on here, so a check held up by other work runs at the first tick after
    // that work ends.
    if (scope.tasks.imports.task || sync::running(scope.tasks) || lightroom_import::running(scope.tasks) || scope.tasks.tasks.is_running(NAME)) return;
    last = now;
    auto started = tasks::spawn(
        scope, std::string(NAME), std::nullopt,
        [folder = *folder]() -> std::expected<Listing, base::ErrorCause> {
            // The worker has its own copy of the folder and does not touch the session.
            return engine::library::list_auto_import_folder(folder);
        },
        [](ZorvaApp& a, kit::Context&, std::expected<Listing, base::ErrorCause> listing) {
            finish(a, std::move(listing));
        });
    if (!started) base::log::warn(TARGET, started.error().message);
}

void finish(const TaskScope& scope, std::expected<Listing, base::ErrorCause> listing) {
    if (!listing) {
        base::log::debug(TARGET, fmt::format("auto import: {}", listing.error().message));
        return;
    }
    // A running import is never replaced: the look is dropped before the scan hands anything out.
    if (scope.tasks.imports.task || sync::running(scope.tasks)) return;
    // Each file becomes a [path, size, modified] triple for the scan command.
    json files = json::array();
    for (auto& file : *listing) files.push_back(json::array({std::move(file.path), file.size, file.modified}));
    // The scan only decides; the files are brought in on the import's worker, not here.
    auto scanned = scope.session.execute("library.autoImportScan", json{{"listing", std::move(files)}, {"start", false}});
    if (!scanned || !scanned->is_object()) return;
    const auto found = scanned->find("import");
    // An absent or null "import" means there is nothing to bring in.
    if (found == scanned->end() || found->is_null()) return;
    json options = std::move(*found);
    std::vector<std::string> paths;
    if (options.is_object()) {
        // The paths go to the task as their own argument, so they are taken out of the options;
        // entries that are no strings are dropped.
        if (const auto listed = options.find("paths"); listed != options.end()) {
            if (listed->is_array())
                for (const auto& path : *listed)
                    if (path.is_string()) paths.push_back(path.get<std::string>());
            options.erase(listed);
        }
    }
    auto task = import::ImportTask::create(std::move(paths), std::move(options), import::undo_depth(scope), false);
    task.is_auto = true;
    import::replace_task(scope, std::move(task));
}

}  // namespace zorva::ui::auto_import
