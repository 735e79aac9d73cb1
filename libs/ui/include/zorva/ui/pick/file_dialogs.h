#pragma once
// The dialog kinds whose titles and filters the platform layer owns (`FileDialogKind`): the
// platform's background runner shows one and answers on a channel, which `poll` (once a
// frame) hands to the caller's follow-up or to a UI command. Without a background runner the
// kind's immediate chooser answers at once, blocking the UI thread while it is open. One
// dialog waits at a time; further asks meanwhile are dropped.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/command_error.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::file_dialogs {

// Called once with the chosen paths (never with none).
using FollowUp = std::function<void(ZorvaApp& app, kit::Context& ctx, const PathList& paths)>;

struct PendingDialog {
    PathReceiver answer;
    FollowUp follow_up;
};
// At most one entry.
using PendingDialogs = std::vector<PendingDialog>;

// Opens the dialog of `kind`; `follow_up` gets the chosen paths later (or at once without a
// background runner). Dropped while another dialog waits.
void choose(const TaskScope& scope, FileDialogKind kind, FollowUp follow_up);

// The dialog of `kind`, then the UI command `command` with the answer under `key` (all paths
// as an array with `list`, else the first as a text) through the dispatcher only: a command
// it declines does nothing. With a background runner: {"dialog": "open"} (also when another
// dialog waits, which drops this one); the command's error shows as a toast. Without one: the
// command's outcome (its error of its kind) when a path was chosen, else null.
std::expected<nlohmann::json, CommandError> pick_then_run(ZorvaApp& app, FileDialogKind kind, std::string_view command,
                                                          const nlohmann::json& params, std::string_view key,
                                                          bool list);

// The kind's immediate chooser on the UI thread: the paths the kind keeps (one for the single
// kinds), empty when the platform lacks that chooser or it was cancelled.
PathList pick_now(const ViewScope& view, const FileDialogKind& kind);

// The platform offers a folder picker: a background dialog or one on the UI thread.
bool can_pick_folder(const ViewScope& view);

// Once a frame: an answer runs its follow-up, a cancel drops it.
void poll(ZorvaApp& app, kit::Context& ctx);

}  // namespace zorva::ui::file_dialogs
