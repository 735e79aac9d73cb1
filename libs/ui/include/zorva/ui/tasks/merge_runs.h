#pragma once
// The merges the merge dialog and the merge commands start, each on a "photo-merge" thread of
// the task registry: the live preview kept in step with the dialog's options, one full-size
// merge at a time with progress and cancel in the activity list, its result added to the
// library, and a queue of bracket sets merged one after another. Planning and adding to the
// library happen on the UI thread; a worker sees only its job, its progress record, its
// cancel flag and its channel, and a full-size run also writes its DNG and reads it back for
// the import there. What a run hands back belongs to the library it was started in: after a
// switch it is dropped.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/merge/job.h"
#include "zorva/engine/merge/store.h"
#include "zorva/raster/image.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::merge {

using PhotoIds = std::vector<catalog::model::PhotoId>;

// Written by the worker's progress callback, copied by the UI thread each frame.
struct MergeProgress {
    std::mutex lock;
    float fraction = 0;
    std::string stage = "Starting";
};

// What a preview's worker sends once: the merge's output, or why not (cancelled when told to
// stop).
using Outcome = std::expected<engine::merge::MergeOutput, base::ErrorCause>;
// What a full-size run's worker sends once: the merge stored beside its first source and read
// back for its import, or why not.
using Finished = std::expected<engine::merge::Stored, base::ErrorCause>;

struct MergeTask {
    engine::merge::MergeJob job;  // with its source photos
    std::uint64_t library = 0;    // the library generation it was started in
    tasks::Receiver receiver;     // the completion carries the outcome
    MergeDialog options;          // what the run was started with
    std::shared_ptr<MergeProgress> progress;
    engine::CancelFlag cancel;
    std::optional<engine::TaskGuard> activity;  // full-size runs only
    bool preview = false;
};

struct PreviewResult {
    nlohmann::json details;  // the output's report
    MergeDialog options;     // what it was made with
};

struct MergeState {
    std::optional<MergeTask> preview_task;
    // A cancelled preview whose worker runs on to its next progress call. The next preview
    // starts once it has ended, so that one preview at a time holds its frames.
    std::optional<MergeTask> stopping_preview;
    bool preview_waiting = false;  // the dialog's preview waits for the stopping one
    std::optional<MergeTask> final_task;  // at most one
    std::optional<PreviewResult> preview_result;
    // The "merge-preview" picture, replaced in place by each new preview.
    kit::Texture preview_texture;
    std::shared_ptr<const raster::Rgba8Image> preview_picture;
    PhotoIds sources;                   // what the next run merges
    std::deque<PhotoIds> batch;         // bracket sets still to merge, first out first
    bool batch_running = false;         // the final task is a set of a batch
    std::optional<std::string> preview_error;
    std::optional<MergeDialog> failed_preview;  // the options whose preview last failed
    std::optional<nlohmann::json> last_result;  // what adding the last merge gave back

    // The preview picture and its details go, and a running preview is told to stop.
    void forget_preview();
    // The running preview told to stop; it is kept as the stopping one until it ends.
    void drop_preview_task();
};

// The application's merge state, made when first asked for.
MergeState& state(const TaskScope& scope);
// A preview or a full-size run exists, or a cancelled preview has not ended yet
// ("ui.inspect"'s "mergeRunning").
bool running(const tasks::AppTasks& tasks);
// A batch is being merged: the merge commands are off meanwhile.
bool batch_running(const TaskScope& scope);
// Why a merge of `options` cannot be made: the error their preview failed with. None while
// it may still succeed, so that the dialog's Merge stays on only where it can merge.
std::optional<std::string> refusal(const TaskScope& scope, const MergeDialog& options);

// Plans a run of `options` over `sources` and starts its worker; the engine's refusal or the
// system's reason the thread could not start.
std::expected<MergeTask, std::string> spawn(const TaskScope& scope, const MergeDialog& options, const PhotoIds& sources,
                                            bool preview);
// The dialog's Merge: the full-size run of `options` over the merge sources, remembered as
// the command's last options: {"started": true, "photos": n}, or "a merge is already running".
std::expected<nlohmann::json, std::string> start_final(const TaskScope& scope, const MergeDialog& options);
// The selection merged again with the command's last options.
std::expected<nlohmann::json, base::ErrorCause> start_last(const TaskScope& scope, std::string_view command);
// Every bracket set among the parameters' photos merged in turn with the last HDR options:
// {"started": true, "sets": n}. When the first set cannot start the others are dropped.
std::expected<nlohmann::json, base::ErrorCause> start_batch(const TaskScope& scope, const nlohmann::json& params);
// Starts the next queued set; the error of one that could not start.
std::optional<std::string> next_in_batch(const TaskScope& scope);

// Once a frame on the UI thread: the preview kept in step with the open dialog, the runs'
// progress and outcomes.
void poll(const TaskScope& scope, kit::Context& ctx);

// The toast of a full-size merge added to the library, from Merges::finish's answer; `name` is
// the merge's translated name.
std::string added_text(i18n::Locale language, std::string_view name, const nlohmann::json& result);
// "{name} merge cancelled", "{name} merge failed: {error}", "{name} merge stopped unexpectedly".
std::string cancelled_text(i18n::Locale language, std::string_view name);
std::string failed_text(i18n::Locale language, std::string_view name, std::string_view error);
std::string stopped_text(i18n::Locale language, std::string_view name);
// "HDR", "Panorama" or "HDR panorama", translated.
std::string merge_name(std::string_view command);

}  // namespace zorva::ui::merge
