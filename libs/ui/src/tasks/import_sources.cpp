// The other ways in: a folder browsed for the Local view, paths from start-up or the desktop,
// and cameras or cards connected while the program runs.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tasks/import_channel.h"
#include "tasks/import_common.h"
#include "zorva/base/log.h"
#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/import/expand.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::import {

namespace fs = std::filesystem;
namespace zi = engine::import;
using nlohmann::json;

namespace {

constexpr std::string_view SOURCES_TARGET = "zorva_ui";
constexpr double CARD_WATCH_SECONDS = 2.0;

std::unexpected<base::ErrorCause> source_refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}

// This and the next test single out work started by browsing, which a new browse may replace.
// Other imports make it refuse instead.
bool local_import_running(const TaskScope& scope) { return scope.tasks.imports.task && scope.tasks.imports.task->local; }
bool browse_running(const TaskScope& scope) { return scope.tasks.imports.scan && scope.tasks.imports.scan->browse; }

json browse_answer(const std::string& folder, bool subfolders) {
    return json{{"path", folder}, {"subfolders", subfolders}, {"scanning", true}};
}

// The folder shown within a command, as every view change: the command's end gives the photo
// the view leaves its automatic version.
void show_browsed(const TaskScope& scope, engine::view::Browse browsed) {
    (void)scope.session.run_command("library.browse", std::nullopt, [&](engine::Session& s) -> engine::cmd::Outcome {
        // The parameter is a copy made at the call. One caller passes the current value of this
        // very field, so taking it by reference would assign the field from itself.
        s.library.view.browse = std::move(browsed);
        s.library.view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::Folder);
        // Must follow the two assignments, since it has to work on the view as it is after the
        // change.
        keep_active_shown(s);
        return json::object();
    });
}

}  // namespace

// Shows the folder at once and reads it in the background. The checks come first, so a refused
// request changes neither the view nor the running work. The answer is the same whether a new scan
// starts or a running one is kept.
std::expected<json, base::ErrorCause> browse(const TaskScope& scope, const std::string& path, std::optional<bool> subfolders) {
    if (path.empty()) return source_refused("cannot make an empty path absolute");
    std::error_code error;
    // A relative path is resolved against the working directory, so the view holds an absolute
    // one.
    const auto absolute = fs::absolute(fs::path(path), error);
    if (error) return std::unexpected(base::ErrorCause::of_errno(error.value(), error.message()));
    if (!fs::is_directory(absolute, error)) return source_refused(fmt::format("{}: not a folder", path));
    // Only work that isn't from browsing blocks here. A browse scan or a local import gets past
    // and is either kept or replaced below.
    if ((scope.tasks.imports.scan && !scope.tasks.imports.scan->browse) || (scope.tasks.imports.task && !scope.tasks.imports.task->local))
        return source_refused("an import is running");

    // Brought into the form in which the view stores it, so that the comparison below can
    // recognise the same folder.
    const std::string folder = catalog::query::trim_folder(base::to_valid_utf8(absolute.string()));
    const auto& browsed = scope.session.library.view.browse;
    // An unstated choice keeps the setting of the folder now browsed, and is false when there is
    // none. The value is fixed here because browsed refers into the view, which changes further
    // down.
    const bool with_subfolders = subfolders.value_or(browsed ? browsed->subfolders : false);
    // The same request made while its scan or import is still running only shows the view again,
    // without starting over. Once the work is done, the same request reads the folder afresh.
    if (browsed && browsed->path == folder && browsed->subfolders == with_subfolders &&
        (browse_running(scope) || local_import_running(scope))) {
        show_browsed(scope, *browsed);
        return browse_answer(folder, with_subfolders);
    }
    if (browse_running(scope)) {
        // The flag must be set while the slot still leads to the shared state. Emptying the slot
        // alone would leave the thread scanning to its end for a result that is no longer
        // collected.
        if (scope.tasks.imports.scan->shared) scope.tasks.imports.scan->shared->progress.cancel->store(true);
        scope.tasks.imports.scan.reset();
    }
    scope.tasks.imports.task.reset();
    show_browsed(scope, engine::view::Browse{folder, with_subfolders});

    auto input = zi::ScanInput::take(scope.session, std::vector<std::string>{folder});
    auto shared = std::make_shared<ScanShared>();
    // Walking the folder is part of the thread's work, as a large tree could hold up the
    // interface. The sender is made first, so leaving the lambda closes the channel even without a
    // result.
    auto started = start_detached(scope, std::nullopt, [input = std::move(input), folder, with_subfolders, shared,
                                                 wake = scope.tasks.tasks.wake]() mutable {
        SendEnd<zi::ScanOutput> end(scan_channel(shared));
        std::vector<std::string> files;
        if (with_subfolders) {
            const std::vector<fs::path> sources{fs::path(folder)};
            files = zi::expand(sources, std::nullopt).files;
        } else {
            files = top_level_files(folder);
        }
        auto out =
            engine::guard::guarded("scan", [&] { return zi::scan_with(std::move(input), files, shared->progress); });
        if (out) (void)end.send(*out);
        if (wake) wake();
    });
    // The view has already moved to the folder and stays there; only the scan slot remains empty.
    if (!started)
        return std::unexpected(base::ErrorCause{
            base::ErrorKind::Io, fmt::format("{} couldn't be read (no thread available: {})", folder, started.error())});
    ScanTask task;
    // Sends the result to take_browse_result, which imports the files without opening a dialog.
    task.browse = true;
    task.activity.emplace(
        scope.session.activity.start("scan", "Reading folder", engine::Cancel::shared(shared->progress.cancel)));
    task.shared = std::move(shared);
    scope.tasks.imports.scan = std::move(task);
    scope.bridge.renderer().forget_imports();
    return browse_answer(folder, with_subfolders);
}

// Imports the paths directly, or scans them for the dialog when a card is involved. A browse scan
// isn't refused by the checks here, but scan itself still refuses while one holds the slot.
std::expected<json, std::string> start_paths(const TaskScope& scope, const std::vector<std::string>& paths) {
    if (sync_running(scope.tasks)) return std::unexpected(std::string(i18n::tr("A folder is being synchronized")));
    if (scope.tasks.imports.task || (scope.tasks.imports.scan && !scope.tasks.imports.scan->browse)) return std::unexpected(std::string("an import is running"));
    if (paths.empty()) return json{{"importing", 0}};
    const std::vector<fs::path> asked(paths.begin(), paths.end());
    const auto devices = engine::devices::devices_holding(asked);
    bool on_card = false;
    for (const auto& path : paths) {
        // A device with a blank root is passed over and can't match. One path on a card is enough
        // to send all the paths through the dialog, those from other places too.
        for (const auto& device : devices)
            if (!base::trim(device.root).empty() && catalog::query::folder_within(path, device.root)) {
                on_card = true;
                break;
            }
        if (on_card) break;
    }
    if (on_card) {
        auto scanned = scan(scope, paths, false, false);
        if (!scanned) return std::unexpected(std::move(scanned.error().message));
        // The slot was filled by the successful scan just above, so it can be used without a test.
        // The mark becomes the dialog's transfer setting when the result is taken.
        scope.tasks.imports.scan->from_card = true;
        return std::move(*scanned);
    }
    replace_task(scope, ImportTask::create(paths, json{{"mode", "add"}}, undo_depth(scope), false));
    return json{{"importing", paths.size()}};
}

// Compares the connected devices with the roots already dealt with and offers at most one new card
// per call.
void cards_seen(const TaskScope& scope, const std::vector<engine::devices::Device>& devices) {
    auto& seen = scope.tasks.seen_cards;
    // The first look only records what is connected, so cards present from the beginning don't
    // open an import.
    if (!seen) {
        seen.emplace();
        for (const auto& device : devices) seen->push_back(device.root);
        return;
    }
    // A card taken out and put back counts as new.
    std::erase_if(*seen, [&](const std::string& root) {
        return std::none_of(devices.begin(), devices.end(), [&](const auto& d) { return d.root == root; });
    });
    const auto fresh = std::find_if(devices.begin(), devices.end(), [&](const auto& d) {
        return std::find(seen->begin(), seen->end(), d.root) == seen->end();
    });
    if (fresh == devices.end()) return;
    const bool idle = !scope.state.dialog && !lightroom_running(scope.tasks) && !sync_running(scope.tasks) && !scope.tasks.imports.scan && !scope.tasks.imports.task;
    // The card isn't recorded while something else is open or running, so it still counts as new
    // at the next look. With two fresh cards, the second waits in the same way until the first
    // import is over.
    if (!idle) return;
    // Recorded before the command runs, so a failing import is logged once and not tried again
    // every two seconds until the card is taken out.
    seen->push_back(fresh->root);
    if (auto ran = scope.commands.run_typed("file.addFromDevice", json{{"path", fresh->path}}); !ran)
        base::log::warn(SOURCES_TARGET, fmt::format("import from {}: {}", fresh->name, ran.error().message));
}

void watch_cards(const TaskScope& scope) {
    if (!scope.session.library.prefs.import_defaults.show_on_card) {
        // Forgetting the list makes the next look after switching back on a first look again:
        // cards connected by then are recorded, not offered.
        scope.tasks.seen_cards.reset();
        return;
    }
    // When no listing comes back the recorded roots are left alone; treating that as no devices
    // would make the connected cards look new afterwards.
    if (auto listed = engine::devices::devices_scanned(scope.session.long_threads)) cards_seen(scope, *listed);
    // Keeps the watch going while the window gets no input.
    shell::request_repaint_after(CARD_WATCH_SECONDS);
}

}  // namespace zorva::ui::import
