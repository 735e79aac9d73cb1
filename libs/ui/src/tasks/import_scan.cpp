// The background scan of import sources: started into the application's scan slot, polled
// every frame, its result opening or refreshing the Import Photos dialog, or, for a browsed
// folder, becoming a local import.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tasks/import_channel.h"
#include "tasks/import_common.h"
#include "zorva/base/thread_name.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/lightroom_import.h"
#include "zorva/ui/tasks/sync.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::import {

namespace fs = std::filesystem;
namespace zi = engine::import;
using nlohmann::json;

// Zero for both counts when no scan state is attached. Otherwise the two counters are read with
// separate loads while the scan thread may be advancing them, so the pair is a momentary reading.
json ScanTask::status() const {
    if (!shared) return {{"done", 0}, {"total", 0}};
    return {{"done", shared->progress.probed->load()}, {"total", shared->progress.total->load()}};
}

// Null when no dialog is open or when the open one is of another kind. The pointer leads into
// scope.state.dialog and dies with it, so callers fetch it again instead of keeping it across
// frames.
ImportDialog* open_import_dialog(const TaskScope& scope) {
    if (!scope.state.dialog) return nullptr;
    auto* open = std::get_if<state::dialogs::Import>(&scope.state.dialog->value);
    return open ? &*open->state : nullptr;
}

// Takes the English source text as the translation key, so callers must pass the untranslated
// wording.
void toast_translated(const TaskScope& scope, std::string_view english, double seconds) {
    scope.commands.toast_for(std::string(i18n::tr(english)), seconds);
}

// A failure to create the thread comes as std::system_error and is turned into an error value
// here; other exceptions pass through. Name and body are moved in, so the caller can't reuse them
// after a failure.
std::expected<void, std::string> start_detached(const TaskScope& scope, std::optional<std::string> name,
                                                std::move_only_function<void()> body) {
    try {
        tasks::run_detached(scope.tasks.tasks.gate, std::move(name), std::move(body));
        return {};
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::uint64_t undo_depth(const TaskScope& scope) { return scope.session.library.stacks.undo.size(); }

bool lightroom_running(const tasks::AppTasks& tasks) { return lightroom_import::running(tasks); }

bool sync_running(const tasks::AppTasks& tasks) { return sync::running(tasks); }

namespace {

std::unexpected<base::ErrorCause> scan_refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}

std::string path_text(const fs::path& path) {
    // Invalid UTF-8 is replaced when a path becomes text.
    return base::to_valid_utf8(path.string());
}

// False as well for an id the catalog no longer knows, so a stale album id can be passed in.
bool plain_album(const TaskScope& scope, std::uint64_t id) {
    const auto* album = scope.session.library.catalog.album(catalog::model::AlbumId{id});
    return album && !album->folder && !album->smart;
}

// Uses the candidates twice. The full listing, with duplicates and unreadable files, tells the
// library what is still in the folder; a filtered listing then becomes a local import.
void take_browse_result(const TaskScope& scope, zi::ScanOutput& out) {
    auto& session = scope.session;
    if (const auto& browsed = session.library.view.browse) {
        std::vector<std::string> listed;
        listed.reserve(out.candidates.size());
        for (const auto& c : out.candidates) listed.push_back(c.path);
        (void)engine::LibraryFiles{session}.forget_gone_from(browsed->path, browsed->subfolders, listed);
    }
    // Leaves out files already known by path and files that failed to scan. Another kind of
    // duplicate stays in: of a new file, one marked "path" and one with an error, only the new
    // file is imported.
    std::vector<std::string> paths;
    for (const auto& c : out.candidates)
        if (c.duplicate != std::optional<std::string>("path") && !c.error) paths.push_back(c.path);
    if (paths.empty()) return;
    replace_task(scope, ImportTask::create(std::move(paths), json{{"mode", "add"}, {"local", true}}, undo_depth(scope), true));
}

// Refreshes the dialog that is already open. The trashed flags and the emptiness test are taken
// before the candidates are moved away, and the flags stand in the same order as the candidates.
// The scan's paths replace the dialog's own, so a later rescan that keeps them starts from this
// set.
void take_into_dialog(const TaskScope& scope, ImportDialog& dialog, ScanTask& done, zi::ScanOutput& out) {
    scope.bridge.renderer().forget_imports();
    auto marks = trashed_flags(scope, out.candidates);
    const bool none = out.candidates.empty();
    dialog.paths = std::move(done.paths);
    dialog.set_candidates(std::move(out.candidates));
    dialog.anchor.reset();
    dialog.set_trashed(std::move(marks));
    if (none) toast_translated(scope, "No photos found", RESULT_SECONDS);
}

void open_dialog(const TaskScope& scope, ScanTask& done, zi::ScanOutput& out) {
    scope.bridge.renderer().forget_imports();
    auto marks = trashed_flags(scope, out.candidates);
    auto dialog = ImportDialog::create(std::move(out.candidates));
    dialog.set_trashed(std::move(marks));
    dialog.transfer = done.from_card;
    // The album may have been deleted or changed while the scan ran, so it is looked up again now
    // and dropped unless it is still a plain one.
    if (done.album && plain_album(scope, *done.album)) dialog.album = done.album;
    dialog.paths = std::move(done.paths);
    // Replaces whatever dialog was open at this moment.
    scope.state.dialog = state::Dialog(state::dialogs::Import{std::move(dialog)});
}

void take_result(const TaskScope& scope, ScanTask done, zi::ScanOutput out) {
    // A finished result can already be waiting when the scan is cancelled. It is dropped whole,
    // before the probe cache is touched.
    if (done.shared->progress.cancel->load()) return;
    // Stored ahead of the branches, so the probes are kept even when no photo was found. The
    // example destination in the dialog reads its metadata from this cache.
    scope.session.probe_cache = std::move(out.probes);
    if (done.browse) return take_browse_result(scope, out);
    // If the dialog was closed while its rescan ran, control falls through and the result is
    // handled like that of a fresh scan: a new dialog when there are candidates, a message when
    // there are none.
    if (done.into_dialog)
        if (auto* dialog = open_import_dialog(scope)) return take_into_dialog(scope, *dialog, done, out);
    if (!out.candidates.empty()) return open_dialog(scope, done, out);
    toast_translated(scope, "No photos found", RESULT_SECONDS);
}

// The scan's thread; the channel closes empty when it ends without a result.
void scan_thread(zi::ScanInput input, std::vector<std::string> paths, bool top_only,
                 const std::shared_ptr<ScanShared>& shared, std::function<void()> wake) {
    // Made before the work begins, because its end of life is what closes the channel on the ways
    // out of this function.
    SendEnd<zi::ScanOutput> end(scan_channel(shared));
    // Folders are replaced by the files directly inside them, so the scan has no folder left to
    // descend into. A folder holding y.jpg and x.jpg and then a single file z.jpg become x.jpg,
    // y.jpg, z.jpg: sorted within a folder, sources in the order given. The listing happens here
    // to keep disk reads off the calling thread.
    if (top_only) {
        std::vector<std::string> listed;
        for (const auto& path : paths) {
            auto files = top_level_files(path);
            listed.insert(listed.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        }
        paths = std::move(listed);
    }
    // A panic ends the thread without a result: the channel closes empty.
    auto out = engine::guard::guarded("scan", [&] { return zi::scan_with(std::move(input), paths, shared->progress); });
    if (out) (void)end.send(*out);
    // Comes after the send, so the frame it brings about can find the result in the channel. The
    // function may be empty.
    if (wake) wake();
}

}  // namespace

// Returns as soon as the thread is running; the result comes later through poll_scan. One slot
// holds the scan, so a second request is refused while the first is in it, whether that is an
// import scan or a browsed folder.
std::expected<json, base::ErrorCause> scan(const TaskScope& scope, std::vector<std::string> paths, bool top_only,
                                           bool into_dialog) {
    if (scope.tasks.imports.scan) return scan_refused("a scan is already running");
    // Taken on the calling thread, since the lambda below captures neither the scope nor the
    // session and works only on what it is handed.
    auto input = zi::ScanInput::take(scope.session, paths);
    auto shared = std::make_shared<ScanShared>();
    // Paths and shared state are copied into the lambda, not moved, because the task built below
    // needs both. The lambda is mutable so that it can move its own copies onward.
    auto started = start_detached(scope, std::nullopt, [input = std::move(input), paths, top_only, shared,
                                                 wake = scope.tasks.tasks.wake]() mutable {
        scan_thread(std::move(input), std::move(paths), top_only, shared, wake);
    });
    if (!started)
        return std::unexpected(base::ErrorCause{
            base::ErrorKind::Io, fmt::format("the scan couldn't start (no thread available: {})", started.error())});
    // Built only after the thread has started, so a failed start leaves the slot empty and no
    // activity behind.
    ScanTask task;
    task.paths = std::move(paths);
    task.into_dialog = into_dialog;
    // The activity is given the scan's own cancel flag, so cancelling it is seen by the thread and
    // by take_result.
    task.activity.emplace(
        scope.session.activity.start("scan", "Scanning folder", engine::Cancel::shared(shared->progress.cancel)));
    task.shared = std::move(shared);
    scope.tasks.imports.scan = std::move(task);
    return json{{"scanning", true}};
}

// Called again and again while a scan is in the slot. An empty channel means the thread is still
// working, a closed one that it ended without a result, and otherwise the output is handed on
// once.
void poll_scan(const TaskScope& scope) {
    if (!scope.tasks.imports.scan) return;
    // Without this a quiet window would stop drawing, and the result would lie unread until the
    // next input.
    shell::request_repaint_after(POLL_SECONDS);
    auto& task = *scope.tasks.imports.scan;
    std::optional<zi::ScanOutput> out;
    // A task without shared state counts as closed. That is why the branch for an empty channel
    // can use task.shared without a test.
    const auto got = task.shared ? task.shared->output.try_receive(out) : Channel<zi::ScanOutput>::Got::closed;
    if (got == Channel<zi::ScanOutput>::Got::empty) {
        // Frees the slot at once instead of waiting for the thread, which holds its own reference
        // to the shared state and can finish on its own. A new scan may start in the meantime.
        if (task.activity && task.activity->is_cancelled()) {
            scope.tasks.imports.scan.reset();
            return;
        }
        const auto total = task.shared->progress.total->load();
        if (task.activity) {
            task.activity->progress(task.shared->progress.probed->load(), total);
            // A total of 0 means the files haven't been counted yet, so a text stands in for the
            // missing numbers; it is cleared once there is a total.
            task.activity->detail(total == 0 ? std::string(i18n::tr("Looking for photos\u2026")) : std::string());
        }
        return;
    }
    // Moved out and the slot emptied before the result is handled, so that code run from
    // take_result finds no scan in progress. The reference named task must not be used from here
    // on.
    ScanTask done = std::move(*scope.tasks.imports.scan);
    scope.tasks.imports.scan.reset();
    if (got == Channel<zi::ScanOutput>::Got::closed) {
        toast_translated(scope, "Scan failed", RESULT_SECONDS);
        return;
    }
    take_result(scope, std::move(done), std::move(*out));
}

// Scans again for the open dialog, with its own paths in front when keep is set. They are copied,
// so a refused scan leaves the dialog as it was.
void rescan_open(const TaskScope& scope, bool keep, std::vector<std::string> paths) {
    auto* dialog = open_import_dialog(scope);
    if (!dialog) return;
    std::vector<std::string> all;
    if (keep) all = dialog->paths;
    all.insert(all.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    // Drops repeats and keeps the first place of each path: A, B in the dialog with B, C added
    // gives A, B, C. The set takes its copy before the string is moved out.
    for (auto& path : all)
        if (seen.insert(path).second) unique.push_back(std::move(path));
    auto started = scan(scope, std::move(unique), dialog->top_only, true);
    if (!started) scope.commands.toast_for(started.error().message, RESULT_SECONDS);
}

// Lists one folder without descending. A path that exists but isn't a folder is returned as given,
// with no check of its name or type.
std::vector<std::string> top_level_files(const std::string& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_directory(status)) return {path};
    // A missing folder is one that cannot be read.
    fs::directory_iterator it(path, error);
    if (error) return {};
    std::vector<std::string> out;
    // The error code form of increment avoids an exception when reading fails midway; the files
    // found up to then are still returned.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const auto& entry = *it;
        std::error_code kind_error;
        // Skips folders and entries whose type can't be read. A link to a regular file passes, as
        // the test follows links.
        if (!entry.is_regular_file(kind_error) || kind_error) continue;
        const auto name = entry.path().filename().string();
        if (name.starts_with('.') || !zi::is_supported(entry.path())) continue;
        out.push_back(path_text(entry.path()));
    }
    // Directory order is unspecified, so sorting makes the result repeatable. It compares bytes:
    // IMG_10.jpg comes before IMG_2.jpg.
    std::sort(out.begin(), out.end());
    return out;
}

SourceSummary inspect_sources(const std::vector<std::string>& paths, bool subfolders) {
    const auto name_of = [](const std::string& path) {
        const fs::path p(path);
        // A path that ends in a separator, such as /photos/, has an empty file name; the whole
        // path is shown then, so the summary is never left blank for it.
        const auto name = p.filename();
        return path_text(name.empty() ? p : name);
    };
    if (paths.empty()) return {SourceSummary::Several{0, 0, subfolders}};
    std::error_code error;
    if (paths.size() == 1) {
        if (fs::is_directory(paths.front(), error)) return {SourceSummary::Folder{name_of(paths.front()), subfolders}};
        return {SourceSummary::File{name_of(paths.front())}};
    }
    std::uint64_t folders = 0;
    // Whatever can't be confirmed as a folder counts as a file, a missing path included. Three
    // paths with one folder among them give 2 files and 1 folder.
    for (const auto& path : paths) folders += fs::is_directory(path, error) ? 1 : 0;
    return {SourceSummary::Several{paths.size() - folders, folders, subfolders}};
}

// One flag per candidate in the same order, so both lists can share an index. It is true only for
// a duplicate whose existing photo is found in the catalog and is marked deleted.
std::vector<bool> trashed_flags(const TaskScope& scope, const std::vector<ImportCandidate>& candidates) {
    std::vector<bool> out;
    out.reserve(candidates.size());
    const auto& catalog = scope.session.library.catalog;
    for (const auto& c : candidates) {
        const auto* photo = c.duplicate && c.existing ? catalog.find_photo(*c.existing) : nullptr;
        out.push_back(photo && photo->deleted);
    }
    return out;
}

}  // namespace zorva::ui::import
