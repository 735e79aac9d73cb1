// Starting merges: planned on the UI thread from the session, run on "photo-merge" threads
// that see only their job, progress record, cancel flag and channel.

#include "zorva/ui/tasks/merge_runs.h"

#include <utility>

#include <fmt/format.h>

#include "tasks/merge_outcome.h"
#include "zorva/base/log.h"
#include "zorva/catalog/stacks/capture_groups.h"
#include "zorva/engine/merge/options.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/ui/app/app.h"
#include "zorva/engine/merge/merges.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::merge {

namespace {

using nlohmann::json;

// Plans merges from the session, starts them on detached threads and keeps what the UI needs to
// follow them in one `MergeState`. Previews and final merges share `spawn`, which parses the
// options, plans the job and returns a task tied to the thread by its receiver, progress record
// and cancel flag. `start_final` builds on it for merges whose result is stored, and takes its
// photos from `MergeState::sources`, so `start_last` and `next_in_batch` fill that field first. A
// batch is a queue of photo sets, of which each `next_in_batch` call starts one.
constexpr std::string_view BUSY = "a merge is already running";
constexpr std::string_view NO_SETS =
    "no bracket sets among these photos: select stacks, or photos taken less than a second apart at different "
    "exposures";

std::unexpected<base::ErrorCause> refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}

// The stage text and fraction kept for the UI thread; whether to go on.
bool report(MergeProgress& progress, const std::atomic<bool>& cancel, float fraction, std::string_view stage) {
    {
        // Both fields change under one lock, so a reader holding it never sees the fraction of one
        // stage with the text of another. The cancel flag is atomic and needs no lock.
        std::lock_guard lock(progress.lock);
        progress.fraction = fraction;
        progress.stage.assign(stage);
    }
    return !cancel.load();
}

}  // namespace

// Asks the preview thread to stop but does not wait for it. The task moves to `stopping_preview`
// if that slot is free; if an earlier preview still occupies it, this one is dropped with its flag
// already set.
void MergeState::drop_preview_task() {
    if (!preview_task) return;
    preview_task->cancel->store(true);
    if (!stopping_preview) stopping_preview = std::move(preview_task);
    preview_task.reset();
}

void MergeState::forget_preview() {
    preview_error.reset();
    preview_result.reset();
    preview_picture.reset();
    drop_preview_task();
}

// Creates the state on first use. The read-only queries below test the pointer instead of calling
// this, so asking a question never creates state.
MergeState& state(const TaskScope& scope) {
    if (!scope.tasks.merge) scope.tasks.merge = std::make_shared<MergeState>();
    return *scope.tasks.merge;
}

// A cancelled preview still counts as running while it sits in `stopping_preview`.
bool running(const tasks::AppTasks& tasks) {
    return tasks.merge && (tasks.merge->preview_task || tasks.merge->stopping_preview || tasks.merge->final_task);
}

// `batch_running` alone is not enough: in this code only the next `start_final` resets it, so it
// may still be true when no final task is left.
bool batch_running(const TaskScope& scope) { return scope.tasks.merge && scope.tasks.merge->final_task && scope.tasks.merge->batch_running; }

// An error is shown only for the exact options that failed. Once the dialog's options differ from
// `failed_preview`, the old error no longer applies.
std::optional<std::string> refusal(const TaskScope& scope, const MergeDialog& options) {
    if (!scope.tasks.merge || !scope.tasks.merge->preview_error || scope.tasks.merge->failed_preview != options) return std::nullopt;
    return scope.tasks.merge->preview_error;
}

// Parsing, planning and the storing step need the session, so they happen here, and a failure in
// one of them returns before a thread is started. `MergeState` is not touched; keeping the
// returned task is up to the caller.
std::expected<MergeTask, std::string> spawn(const TaskScope& scope, const MergeDialog& options, const PhotoIds& sources,
                                            bool preview) {
    auto request = engine::merge::parse(options.command, to_json(options));
    if (!request) return std::unexpected(request.error().message());
    auto job = engine::Merges{scope.session}.plan(request->first, request->second, sources, preview);
    if (!job) return std::unexpected(job.error().message());
    std::optional<engine::merge::Storing> storing;
    // Only a final merge stores its result. An empty `storing` is also how the thread body
    // recognises a preview.
    if (!preview) {
        auto made = engine::Merges{scope.session}.storing();
        if (!made) return std::unexpected(made.error().message());
        storing.emplace(std::move(*made));
    }
    auto progress = std::make_shared<MergeProgress>();
    engine::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    // The job is copied because the original moves into the `MergeTask` below, while progress and
    // cancel are shared pointers, so both threads see the same objects. The lambda is mutable
    // because `store` is called on a moved `storing`.
    auto body = [job = *job, progress, cancel, storing = std::move(storing)]() mutable -> tasks::Completion {
        auto outcome = job.run([&](float fraction, std::string_view stage) {
            return report(*progress, *cancel, fraction, stage);
        });
        if (!storing) return std::make_unique<Delivered>(std::move(outcome));
        // A failed or cancelled final run that yields an error skips storing, so nothing is
        // written from it.
        if (!outcome) return std::make_unique<Delivered>(Finished(std::unexpected(std::move(outcome.error()))));
        return std::make_unique<Delivered>(std::move(*storing).store(job, std::move(*outcome)));
    };
    auto receiver = tasks::start_detached(scope, "photo-merge", std::move(body));
    if (!receiver) return std::unexpected(std::move(receiver.error().message));
    MergeTask task{std::move(*job), scope.session.library_generation(), std::move(*receiver), options,
                   std::move(progress), std::move(cancel), std::nullopt, preview};
    return task;
}

// Needs `sources` set beforehand. The task becomes `final_task` only after the thread has started,
// so a refusal leaves that slot empty.
std::expected<json, std::string> start_final(const TaskScope& scope, const MergeDialog& options) {
    MergeState& runs = state(scope);
    if (runs.final_task) return std::unexpected(std::string(BUSY));
    // Happens before `spawn`, so the live preview is cancelled even when the final merge is then
    // refused.
    runs.drop_preview_task();
    auto task = spawn(scope, options, runs.sources, false);
    if (!task) return std::unexpected(std::move(task.error()));
    // The activity shares the task's cancel flag, so cancelling the activity and cancelling the
    // task are the same thing to the merge thread.
    engine::TaskGuard activity =
        scope.session.activity.start("merge", i18n::tr("Merging"), engine::Cancel::shared(task->cancel));
    activity.set_unit(engine::Unit::percent);
    activity.progress(0, 1000);
    task->activity.emplace(std::move(activity));
    runs.final_task.emplace(std::move(*task));
    // Cleared for every final merge; `next_in_batch` sets it again after this returns, so the
    // order of the two matters.
    runs.batch_running = false;
    scope.session.library.prefs.last_merge[options.command] = to_json(options);
    // The merge is already running here, so options that can't be saved are worth a warning, not a
    // failure.
    if (auto saved = engine::LibraryFiles{scope.session}.save_prefs(); !saved)
        base::log::warn("zorva_ui", fmt::format("merge: {}", saved.error().message()));
    return json{{"started", true}, {"photos", runs.sources.size()}};
}

std::expected<json, base::ErrorCause> start_last(const TaskScope& scope, std::string_view command) {
    auto selected = scope.session.selected();
    // Checked before `sources` is replaced, so a selection that is too small leaves the previous
    // sources alone.
    if (selected.size() < 2) return refused("select at least 2 photos to merge");
    state(scope).sources = std::move(selected);
    auto started = start_final(scope, last_options(scope.session, command));
    if (!started) return refused(std::move(started.error()));
    return std::move(*started);
}

// Returns nothing both when the queue is empty and when a merge has started; a string is the
// reason a start failed. The set leaves the queue before the start, so a failing set is not tried
// again.
std::optional<std::string> next_in_batch(const TaskScope& scope) {
    MergeState& runs = state(scope);
    if (runs.batch.empty()) return std::nullopt;
    runs.sources = std::move(runs.batch.front());
    runs.batch.pop_front();
    auto started = start_final(scope, last_options(scope.session, HDR));
    if (!started) return std::move(started.error());
    runs.batch_running = true;
    return std::nullopt;
}

std::expected<json, base::ErrorCause> start_batch(const TaskScope& scope, const json& params) {
    MergeState& runs = state(scope);
    // `start_final` makes the same check, but by then the queue and `sources` would already have
    // been overwritten under the running batch.
    if (runs.final_task) return refused(std::string(BUSY));
    auto targets = scope.session.targets(params);
    if (!targets) return refused(targets.error().message());
    auto sets = catalog::stacks::bracket_sets(scope.session.library.catalog, *targets);
    if (sets.empty()) return refused(std::string(NO_SETS));
    // Counts every set, including the one started at once: with 3 sets the answer says 3 while 2
    // wait in the queue.
    const std::size_t n = sets.size();
    runs.batch.assign(std::make_move_iterator(sets.begin()), std::make_move_iterator(sets.end()));
    if (auto failed = next_in_batch(scope)) {
        // The other sets would otherwise start by surprise after some later merge.
        runs.batch.clear();
        return refused(std::move(*failed));
    }
    return json{{"started", true}, {"sets", n}};
}

}  // namespace zorva::ui::merge
