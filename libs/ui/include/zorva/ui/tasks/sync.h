#pragma once
// The Synchronize Folder dialog: the scan that looks for changes in a library folder on a
// thread of its own, its findings shown with one check box per kind of change, and the
// synchronisation run in the background while the UI thread applies each of its steps to the
// library as a command of its own; a toast tells how it ended. Nothing here blocks a frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Ui;
class Context;
}  // namespace kit
}  // namespace zorva::ui
namespace zorva::ui::state::dialogs {
struct SyncFolder;
}

namespace zorva::ui::sync {

// The activity labels of the scan and of the run.
inline constexpr std::string_view SCAN_TASK = "Looking for changes";
inline constexpr std::string_view RUN_TASK = "Synchronizing folder";

// Starts the scan of `path` (`whole_disk`: a disk or a folder holding disks) and opens the
// dialog labelled `label` in its scanning state, replacing any open dialog and any running
// scan; the engine's refusal as text, and nothing opens.
std::optional<std::string> open(const TaskScope& scope, std::string_view path, std::string_view label, bool whole_disk);
// Per frame: the scan's progress and result; a scan nobody waits for any more is stopped.
void poll(const TaskScope& scope, kit::Context& ctx);
// Stops the running scan and forgets its findings.
void cancel(const TaskScope& scope);
// The dialog's content; its frame and buttons belong to the dialog host.
void body(const TaskScope& scope, kit::Ui& ui, state::dialogs::SyncFolder& dialog);
// The dialog's OK: {"started": true}, or why not. A scan that no longer matches the folder
// opens the dialog again on a fresh scan with the same choices.
std::expected<nlohmann::json, std::string> confirm(const TaskScope& scope, const state::dialogs::SyncFolder& dialog);
// Per frame while a synchronisation runs: its steps applied, then its outcome told.
void poll_run(const TaskScope& scope, kit::Context& ctx);

// A scan of the dialog runs.
bool scanning(const TaskScope& scope);
// A synchronisation runs.
bool running(const tasks::AppTasks& tasks);

// The outcome's text: "Imported 3 · Relinked 1", "Stopped · Imported 8", …
struct Outcome {
    std::uint64_t imported = 0, relinked = 0, removed = 0, metadata = 0, failed = 0;
    bool panicked = false, cancelled = false;
    std::optional<std::string> not_saved;  // the first text of the not-saved list
};
std::string outcome_text(const Outcome& outcome);

}  // namespace zorva::ui::sync
