// The folder scan behind the synchronize dialog: the request checked on the UI thread, the
// scan on a task thread, its findings kept by the session for the synchronisation.

#include "zorva/ui/tasks/sync.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/sync.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::sync {

namespace {

state::dialogs::SyncFolder* scanning_dialog(ZorvaApp& app, const std::string& path) {
    if (!app.state.dialog) return nullptr;
    auto* dialog = std::get_if<state::dialogs::SyncFolder>(&app.state.dialog->value);
    return dialog && dialog->path == path && !dialog->scan ? dialog : nullptr;
}

// The scan's findings for the dialog, when it still waits for them in the same library.
void scanned(ZorvaApp& app, std::uint64_t generation, const std::string& path, engine::sync::FolderChanges changes) {
    if (app.session.library_generation() != generation) return;
    auto* dialog = scanning_dialog(app, path);
    if (!dialog) return;
    if (changes.offline) {
        app.state.dialog.reset();
        app.toast_for(fmt::format("{} is not there (moved, renamed, or on a disk that isn't connected)", changes.path),
                      panels::toast::SHORT_SECONDS);
        return;
    }
    state::SyncCounts counts;
    counts.new_files = changes.fresh.size();
    counts.duplicates = changes.duplicates;
    counts.unreadable = changes.unreadable.size();
    counts.missing = changes.missing.size();
    counts.metadata = changes.metadata.size();
    counts.moved = changes.moved.size();
    dialog->scan = counts;
    app.session.keep_folder_changes(std::move(changes));
}

}  // namespace

std::optional<std::string> open(ZorvaApp& app, std::string_view path, std::string_view label, bool whole_disk) {
    auto input = engine::sync::SyncInput::create(app.session, path, whole_disk);
    if (!input) return input.error().message();
    const std::string folder = input->folder;
    const std::uint64_t generation = app.session.library_generation();
    auto progress = std::make_shared<engine::sync::SyncProgress>();
    auto started = tasks::spawn(
        app, std::string(SCAN_TASK), std::string("sync"),
        [input = std::move(*input), progress]() mutable { return engine::sync::scan_with(std::move(input), progress); },
        [generation, folder](ZorvaApp& a, kit::Context&, engine::sync::FolderChanges changes) {
            scanned(a, generation, folder, std::move(changes));
        });
    if (!started) return started.error().message;
    app.state.dialog = state::Dialog(state::dialogs::SyncFolder{folder, std::string(label)});
    return std::nullopt;
}

std::expected<nlohmann::json, std::string> confirm(ZorvaApp&, const state::dialogs::SyncFolder&) {
    return std::unexpected(std::string("Synchronizing folders isn't available yet"));
}

}  // namespace zorva::ui::sync
