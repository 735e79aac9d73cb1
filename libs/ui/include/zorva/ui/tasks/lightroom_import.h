#pragma once
// Importing a Lightroom catalog, and looking into one first. The catalog is read, checked and
// its originals probed on a task thread, with progress and cancel in the activity list; the
// photos are added in one command step on the UI thread, then the catalog's changes are
// worked out on a task thread in batches, each committed in a command step of its own (a
// cancel between two keeps what came before, reported as a part); the import index of what
// was committed is written on another task thread. One run at a time; its end queues the
// result dialog.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/base/error.h"
#include "zorva/json/boxed.h"

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Context;
}
namespace state::dialogs {
struct LightroomImport;
}
}  // namespace zorva::ui

namespace zorva::ui::lightroom_import {

// The running import or inspection (lightroom_import.cpp).
struct LightroomTask;

// What the application holds of the flow.
struct Flow {
    std::shared_ptr<LightroomTask> task;  // while a run is in progress
    // The last run's status, answered to automation once it ended.
    std::optional<json::Boxed> status;
    // The result dialog waiting for no other dialog to be open.
    std::shared_ptr<state::dialogs::LightroomImport> dialog;
    // Catalog photos per committed step; 0: the engine's size.
    std::size_t batch_photos = 0;
};

// The name of the import's and the inspection's task threads and activity rows.
inline constexpr std::string_view IMPORT_TASK = "Import Lightroom Catalog";
inline constexpr std::string_view INSPECT_TASK = "Inspect Lightroom Catalog";
// The activity kind of both.
inline constexpr std::string_view ACTIVITY_KIND = "lightroomImport";

// "library.importLightroom" and "library.inspectLightroom": {"path", "updateExisting"} starts
// a run; "status" answers the running one's status, else the last one's (null when none ran);
// "cancel" stops the running one; "wait" with a start or a cancel blocks until the run ended
// and answers its result, or its failure.
std::expected<nlohmann::json, base::ErrorCause> command(ZorvaApp& app, std::string_view id, const nlohmann::json& params,
                                                       kit::Context& context);

// Every frame: the progress into the activity row, a run whose thread died ended, and the
// queued result dialog opened when no dialog is open.
void tick(const TaskScope& scope);

// A run is in progress: adding photos, browsing folders and switching libraries wait.
bool running(const tasks::AppTasks& tasks);

// A library switch forgets the last status and the dialog queued for the library left.
void forget(const TaskScope& scope);

// ---- the result dialog's texts (lightroom_result.cpp) ----

// The result dialog lists at most this many of the photo import's failures.
inline constexpr std::size_t FAILED_LINES = 4;

// "{}: {}" of the first two texts of each of the first `count` entries of `failed` (a list of
// pairs); what is missing or not text is empty.
std::vector<std::string> failed_lines(const nlohmann::json& failed, std::size_t count);

// The result dialog of an import's report; `first` is the first photo the import added.
state::dialogs::LightroomImport result_dialog(const nlohmann::json& report, std::optional<std::uint64_t> first);

}  // namespace zorva::ui::lightroom_import
