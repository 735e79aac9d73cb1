#pragma once
// Importing from the UI: the background scan of sources that opens or refreshes the Import
// Photos dialog, folder browsing for the Local view, paths from start-up and the desktop,
// newly connected cards, and the import task that prepares batches on its own thread while
// the UI thread commits them, then reports.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/import/warning.h"
#include "zorva/engine/view/selection.h"
#include "zorva/engine/view/source.h"
#include "zorva/json/boxed.h"
#include "zorva/ui/tasks/import_dialog.h"

namespace zorva::engine::devices {
struct Device;
}

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Context;
}
}  // namespace zorva::ui

namespace zorva::ui::import {

using catalog::model::PhotoId;

// What a scan thread shares with the UI: its counters, its cancel flag and its one result.
struct ScanShared;

// The running scan of import sources (or of a browsed folder).
struct ScanTask {
    std::vector<std::string> paths;  // as given; empty for a browse
    std::optional<std::uint64_t> album;
    bool from_card = false;  // the dialog it opens starts in Copy mode
    bool browse = false;     // reads a folder for the Local view
    bool into_dialog = false;
    std::shared_ptr<ScanShared> shared;
    std::optional<engine::TaskGuard> activity;

    // {"done": probed, "total": total}.
    nlohmann::json status() const;
};

// The worker of one import; dropping it cancels it and takes back the batches it sent that
// were not committed.
struct ImportRun;

struct ImportTask {
    std::optional<PhotoId> first;
    std::optional<engine::view::Selection> keep_selection;
    std::optional<std::pair<engine::view::Selection, engine::view::LibrarySource>> seen_view;
    std::unique_ptr<ImportRun> run;
    std::vector<std::string> paths;
    std::vector<PhotoId> duplicate_ids;
    std::vector<engine::ImportWarning> warnings;
    zorva::json::Boxed options;  // "library.import"'s parameters without "paths"
    std::uint64_t total = 0, done = 0;
    std::uint64_t imported = 0, restored = 0, duplicates = 0, failed = 0, moved = 0, kept = 0;
    // The first files that failed, for the report to name: file name (empty when a whole batch
    // failed) and the engine's message.
    std::vector<std::pair<std::string, std::string>> failures;
    std::uint64_t undo_mark = 0;
    std::uint64_t library = 0;  // the library generation its worker started in
    std::optional<engine::TaskGuard> activity;
    bool local = false;
    bool cancelled = false;
    bool is_auto = false;
    bool view_touched = false;
    // Files per prepared batch; none: the engine's for this machine.
    std::optional<std::size_t> batch_files;

    ImportTask();
    ImportTask(ImportTask&&) noexcept;
    ImportTask& operator=(ImportTask&&) noexcept;
    ~ImportTask();

    static ImportTask create(std::vector<std::string> paths, nlohmann::json options, std::uint64_t undo_mark,
                             bool local);
    // {"done", "total", "imported", "cancelled"}.
    nlohmann::json status() const;
    // The worker is alive: prepared batches may still arrive.
    bool worker_running() const;
    // Shared with the worker, set when it has ended (tests wait on it).
    std::shared_ptr<const std::atomic<bool>> worker_ended() const;
};

// The session's undo depth, the mark an import's steps are counted from.
std::uint64_t undo_depth(const TaskScope& scope);

// ---- scans (import_scan.cpp) ----

// Starts a scan of the paths; {"scanning": true}, or "a scan is already running".
std::expected<nlohmann::json, base::ErrorCause> scan(const TaskScope& scope, std::vector<std::string> paths, bool top_only,
                                                     bool into_dialog);
// Per frame, before `tick`: takes a finished scan's result.
void poll_scan(const TaskScope& scope);
// From the open dialog: its sources (kept) and the new ones, scanned into it.
void rescan_open(const TaskScope& scope, bool keep, std::vector<std::string> paths);
// Reads a folder for the Local view; {"path", "subfolders", "scanning": true}.
std::expected<nlohmann::json, base::ErrorCause> browse(const TaskScope& scope, const std::string& path,
                                                       std::optional<bool> subfolders);
// Paths from start-up or the desktop: a scan into the dialog when one lies on a card, else
// added in place at once ({"importing": n}).
std::expected<nlohmann::json, std::string> start_paths(const TaskScope& scope, const std::vector<std::string>& paths);
// The current list of cameras and cards: a new one is imported while the app is idle.
void cards_seen(const TaskScope& scope, const std::vector<engine::devices::Device>& devices);
// Per frame while the card preference is on: asks the watcher and hands its list on.
void watch_cards(const TaskScope& scope);

SourceSummary inspect_sources(const std::vector<std::string>& paths, bool subfolders);
// A folder's readable top-level photo files (no hidden ones), sorted; a file path as it is.
std::vector<std::string> top_level_files(const std::string& path);
// By candidate: a duplicate of a photo the catalog still holds in Recently Deleted.
std::vector<bool> trashed_flags(const TaskScope& scope, const std::vector<ImportCandidate>& candidates);

// ---- running (import_run.cpp) ----

// The confirmed dialog's import; {"importing": n}.
std::expected<nlohmann::json, std::string> start(const TaskScope& scope, const ImportDialog& dialog);
// Per frame: starts the worker, commits up to four batches, follows the progress, finishes.
void tick(const TaskScope& scope);
// Puts a task into the slot, dropping (and so cancelling) the one there.
void replace_task(const TaskScope& scope, ImportTask task);

// ---- results (import_finish.cpp) ----

void finish(const TaskScope& scope, ImportTask task);
std::string xmp_warnings_text(const std::vector<engine::ImportWarning>& warnings);
std::string xmp_warning_text(const engine::ImportWarning& warning);
// Of the ids, those the catalog holds in Recently Deleted, ascending, once each.
std::vector<PhotoId> deleted_of(const TaskScope& scope, const std::vector<PhotoId>& ids);
// "JPG", "TIF", "ARW", "?".
std::string file_type(const ImportCandidate& candidate);
// "{first}: {second}" for each of the first `count` entries.
std::vector<std::string> lightroom_result_lines(const nlohmann::json& failed, std::size_t count);

}  // namespace zorva::ui::import
