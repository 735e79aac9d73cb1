#pragma once
// The application's work that outlives a frame: the background tasks the activity shows, the
// export, import, merge and folder-sync runs, the model set-up AI Denoise waits on, and the file
// picks and dialogs waiting for their answers. The views that start or follow such work are
// given this, not the application.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorva/ui/pick/file_dialogs.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/tasks/exports.h"
#include "zorva/ui/tasks/import_flows.h"
#include "zorva/ui/tasks/model_setup.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui {
namespace sync {
struct SyncSlots;
}
namespace merge {
struct MergeState;
}
}  // namespace zorva::ui

namespace zorva::ui::tasks {

struct AppTasks {
    // AI Denoise held until a model is installed.
    model_setup::Setup model_setup;
    // The running import, the scan of its sources and the Lightroom catalog import.
    import::ImportFlows imports;
    // The Synchronize Folder dialog's scan and run, at most one of each; made when first used.
    std::shared_ptr<sync::SyncSlots> folder_sync;
    // The roots of the cameras and cards already seen; none until the first device list.
    std::optional<std::vector<std::string>> seen_cards;
    // The running export, print or contact sheet, the last one's result and report.
    export_task::Exports exports;
    // The merge dialog's preview, the full-size merge and the batch of bracket sets; made
    // when first used (zorva/ui/tasks/merge_runs.h).
    std::shared_ptr<merge::MergeState> merge;
    // File and folder picks waiting for their answers, in asking order (one per command), and
    // the dialog-kind waiting list (at most one).
    std::vector<pick::Pending> picks;
    file_dialogs::PendingDialogs file_dialogs;
    // The background tasks the activity shows, and the gate their threads pass.
    Tasks tasks;
};

}  // namespace zorva::ui::tasks
