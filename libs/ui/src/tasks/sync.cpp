// The Synchronize Folder dialog's scan and run. Each runs on an unnamed thread with all its
// data moved in and shares only atomics and a channel with the UI thread; the session and the
// commit half of the run are touched on the UI thread only. A scan's findings live in the
// session's last-scan slot from their arrival until the dialog is confirmed, closed or
// opened again.

#include "zorva/ui/tasks/sync.h"

#include <atomic>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tasks/import_channel.h"
#include "tasks/import_common.h"
#include "zorva/base/log.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sync_job.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::sync {

namespace zs = engine::sync;
using i18n::tr;
using nlohmann::json;

// What the application holds of the dialog's background work.
struct SyncSlots {
    // The scan in flight. It exists from the start of its thread until a result, a failure or a
    // cancel is handled, so an empty slot means nothing is being scanned.
    struct Task {
        std::shared_ptr<import::Channel<zs::FolderChanges>> result;
        // The folder as the engine's input names it. The dialog is given the same string, which
        // lets the poll compare the two for equality.
        std::string path;
        std::shared_ptr<zs::SyncProgress> progress;
        // Optional because the entry in the activity list is started only after the rest of the
        // task has been put together.
        std::optional<engine::TaskGuard> activity;
    };
    struct Run {
        std::shared_ptr<import::Channel<zs::SyncStep>> steps;
        // The half of the job that changes the library. It is applied step by step on the UI
        // thread and consumed by the final commit.
        std::optional<zs::SyncCommit> commit;
        std::string label, path;
        // The messages of command steps that failed, gathered over all frames of the run. Each one
        // is logged at the end, but the toast shows only the first.
        std::vector<std::string> not_saved;
        std::shared_ptr<zs::SyncProgress> progress;
        // Set by the reading thread before its channel closes and read once the close has been
        // seen, so the value is settled by then.
        std::shared_ptr<std::atomic<bool>> failed;
        std::optional<engine::TaskGuard> activity;
    };
    std::optional<Task> task;
    std::optional<Run> run;
    bool stored = false;         // the session's last scan is this dialog's
    bool cancelled_run = false;  // the user stopped the run from the activity list
};

namespace {

// All three are in seconds. POLL is the longest wait between frames while a scan or a run is in
// progress.
constexpr double TOAST_SECONDS = 1.4, LONG_TOAST_SECONDS = 12.0, POLL = 0.1;
constexpr std::string_view LOG_TARGET = "zorva_ui::sync";
constexpr float BODY_WIDTH = 420, GAP = 6;
constexpr kit::Color32 NO_THEME_GREY{0x8e, 0x8e, 0x8e, 255};

// Creates the slots on first use. The polls and queries test the pointer instead, so merely asking
// about a synchronisation creates nothing.
SyncSlots& slots(const TaskScope& scope) {
    if (!scope.tasks.folder_sync) scope.tasks.folder_sync = std::make_shared<SyncSlots>();
    return *scope.tasks.folder_sync;
}

// Null when no dialog is open and also when the open one is of another kind; the poll treats both
// as the dialog having been closed.
state::dialogs::SyncFolder* open_dialog(const TaskScope& scope) {
    return scope.state.dialog ? scope.state.dialog->as<state::dialogs::SyncFolder>() : nullptr;
}

// Takes the findings out of the session and drops them. It does nothing unless the flag says they
// came from this dialog, so another user's last scan is left alone.
void forget_stored(const TaskScope& scope, SyncSlots& s, std::string_view path) {
    if (!s.stored) return;
    s.stored = false;
    (void)engine::KeptScan{scope.session}.take(path);
}

// Abandons the scan without waiting for its thread. The thread owns shares of the progress and the
// channel, so it can wind down after the task is gone.
void stop_task(const TaskScope& scope, SyncSlots& s) {
    std::string path;
    if (s.task) {
        // The flag is raised through the shared progress, and the path copied, before the reset
        // below destroys the task that leads to both.
        s.task->progress->scan.cancel->store(true);
        path = s.task->path;
        s.task.reset();
    }
    forget_stored(scope, s, path);
}

// Reduces the findings to the numbers the dialog displays. It has to run before the findings are
// moved into the session, because the lists are empty or unspecified afterwards.
state::SyncCounts counts_of(const zs::FolderChanges& changes) {
    state::SyncCounts c;
    c.new_files = changes.fresh.size();
    c.duplicates = changes.duplicates;
    c.unreadable = changes.unreadable.size();
    c.missing = changes.missing.size();
    c.metadata = changes.metadata.size();
    c.moved = changes.moved.size();
    c.folder_missing = changes.offline;
    return c;
}

// Draws an arc of 13 points spaced 0.06 of a turn, so it spans 12 * 0.06 = 0.72 of the circle and
// leaves a gap that makes the rotation visible.
void spinner(kit::Ui& ui, kit::Color32 colour) {
    const kit::Rect box = ui.allocate_space({16, 16});
    // The fraction of the current second is the rotation, one turn a second. At time 7.25 it is
    // 0.25, and the first point lies at (c.x, c.y + 6).
    const double turn = std::fmod(ui.ctx().input().time(), 1.0);
    const kit::Pos2 c = box.center();
    std::vector<kit::Pos2> arc;
    for (int k = 0; k <= 12; ++k) {
        const double a = 2 * std::numbers::pi * (turn + 0.06 * k);
        arc.push_back({c.x + 6 * static_cast<float>(std::cos(a)), c.y + 6 * static_cast<float>(std::sin(a))});
    }
    ui.painter().line(arc, {2, colour});
    // Without this request the arc would stand still until some other event caused a frame.
    ui.ctx().request_repaint_after(POLL);
}

// One command step of the synchronisation; its failure goes to the not-saved list.
template <class F>
void command_step(const TaskScope& scope, std::vector<std::string>& not_saved, F&& work) {
    // The callback itself returns success with an empty object, so an error here is one reported
    // by the command. It is recorded and not returned, which lets later steps go on.
    auto outcome = scope.session.run_command("folder.synchronize", std::nullopt,
                                           [&](engine::Session& s) -> engine::cmd::Outcome {
                                               // A synchronisation writes no file, sidecars included.
                                               s.skip_sidecar = true;
                                               work(s);
                                               return json::object();
                                           });
    if (!outcome) not_saved.push_back(outcome.error().message());
}

// Ends a run whose channel has closed, whether the reading completed, was cancelled or failed. The
// final commit is made in all three cases, so what was already applied is still reported.
void finish_run(const TaskScope& scope, SyncSlots& s) {
    // The run is moved out and its slot emptied first, so it no longer counts as running while the
    // last commit is made. References into the slot are dead from here on.
    SyncSlots::Run run = std::move(*s.run);
    s.run.reset();
    // Reads the flag and clears it in one go, so one cancelled run does not mark the next one as
    // stopped.
    const bool cancelled = std::exchange(s.cancelled_run, false);
    const bool panicked = run.failed->load();
    zs::SyncReport report;
    // The commit is moved from, so it can be finished only once. The report keeps its initial
    // values if the command fails before it calls this.
    command_step(scope, run.not_saved, [&](engine::Session& session) { report = std::move(*run.commit).finish(session); });
    for (const auto& [path, message] : report.failed)
        base::log::warn(LOG_TARGET, fmt::format("synchronize {}: {}: {}", run.label, path, message));
    for (const auto& text : run.not_saved)
        base::log::warn(LOG_TARGET, fmt::format("synchronize {}: not saved: {}", run.label, text));
    // The values are positional and must follow the order of the fields in Outcome; several share
    // a numeric type, so a swap would show up only as a wrong text.
    Outcome outcome{report.imported, report.relinked, report.removed, report.metadata, report.failed.size(),
                    panicked,        cancelled,       std::nullopt};
    if (!run.not_saved.empty()) outcome.not_saved = run.not_saved.front();
    // Files that failed individually do not lengthen the toast. Only a stopped reading or an
    // unsaved step keeps it up for 12 seconds instead of 1.4.
    const bool long_toast = panicked || !run.not_saved.empty();
    scope.commands.toast_for(fmt::format("{}: {}", run.label, outcome_text(outcome)), long_toast ? LONG_TOAST_SECONDS : TOAST_SECONDS);
}

}  // namespace

// Starts a scan and shows its dialog. Returns nothing on success and the error text on failure; an
// earlier scan and its findings are given up in either case.
std::optional<std::string> open(const TaskScope& scope, std::string_view path, std::string_view label, bool whole_disk) {
    SyncSlots& s = slots(scope);
    if (s.task) {
        s.task->progress->scan.cancel->store(true);
        s.task.reset();
    }
    forget_stored(scope, s, path);
    auto input = zs::SyncInput::create(scope.session, path, whole_disk);
    if (!input) return input.error().message();
    // Copied now because the input is moved into the thread's closure below.
    const std::string folder = input->folder;
    auto progress = std::make_shared<zs::SyncProgress>();
    auto result = std::make_shared<import::Channel<zs::FolderChanges>>();
    // The channel's sending end is a local of the thread, so leaving the closure closes the
    // channel on every path. The close follows the last wake, and the timed repaint in the poll is
    // what notices it.
    auto started = import::start_detached(
        scope, std::nullopt, [input = std::move(*input), progress, result, wake = scope.tasks.tasks.wake]() mutable {
            import::SendEnd<zs::FolderChanges> end(result);
            // A panic ends the thread without a result: the channel closes empty.
            auto found = engine::guard::guarded("synchronize", [&] { return zs::scan_with(std::move(input), progress); });
            if (found) (void)end.send(*found);
            if (wake) wake();
        });
    if (!started) return fmt::format("the scan couldn't start (no thread available: {})", started.error());
    SyncSlots::Task task{std::move(result), folder, progress, std::nullopt};
    // The activity entry shares the scan's cancel flag, so stopping it in the activity list
    // reaches the thread without passing through the dialog.
    task.activity.emplace(scope.session.activity.start("sync", SCAN_TASK, engine::Cancel::shared(progress->scan.cancel)));
    task.activity->detail(label);
    s.task = std::move(task);
    // The dialog gets the engine's folder and not the path argument: the poll stops the scan when
    // the task's path and the dialog's differ. The empty scan field is what makes the body show
    // the spinner.
    state::dialogs::SyncFolder dialog{folder, std::string(label), std::nullopt, whole_disk};
    scope.state.dialog = state::Dialog(std::move(dialog));
    return std::nullopt;
}

// Drops the findings of a completed scan as well as stopping one in progress.
void cancel(const TaskScope& scope) { stop_task(scope, slots(scope)); }

// Runs each frame: ties the scan's life to its dialog, forwards progress and collects the result.
void poll(const TaskScope& scope, kit::Context&) {
    if (!scope.tasks.folder_sync) return;
    SyncSlots& s = *scope.tasks.folder_sync;
    auto* dialog = open_dialog(scope);
    if (!dialog) {
        // The session's slot is emptied whatever folder it holds.
        if (s.task || s.stored) stop_task(scope, s);
        return;
    }
    // Past this point a scan is in flight. A dialog that already shows its findings needs no
    // polling and asks for no more frames.
    if (!s.task) return;
    auto& task = *s.task;
    // The open dialog belongs to another folder, so this scan's result must not be shown in it.
    if (task.path != dialog->path) return stop_task(scope, s);
    // A stop from the activity list closes the dialog too, which would otherwise wait for findings
    // that are no longer coming.
    if (task.activity && task.activity->is_cancelled()) {
        stop_task(scope, s);
        scope.state.dialog.reset();
        return;
    }
    const auto [done, total] = task.progress->counts();
    if (task.activity) task.activity->progress(done, total);
    shell::request_repaint_after(POLL);
    std::optional<zs::FolderChanges> found;
    const auto got = task.result->try_receive(found);
    if (got == import::Channel<zs::FolderChanges>::Got::empty) return;
    // The result is already in a local, so the task can go. The reference to it above must not be
    // used below this line.
    s.task.reset();
    // Closed without an item means the scan threw. There is nothing to choose from, so the dialog
    // closes with a toast.
    if (got == import::Channel<zs::FolderChanges>::Got::closed) {
        scope.state.dialog.reset();
        scope.commands.toast_for(std::string(tr("Scan failed")), TOAST_SECONDS);
        return;
    }
    // Counted before the next line moves the findings away.
    dialog->scan = counts_of(*found);
    engine::KeptScan{scope.session}.keep(std::move(*found));
    // From now on, closing the dialog or opening another scan has to empty the session's slot.
    s.stored = true;
}

// Draws one of three states below the folder's name: still scanning, folder not there, or the list
// of choices.
void body(const TaskScope& scope, kit::Ui& ui, state::dialogs::SyncFolder& d) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // A fully transparent dim colour would make the secondary lines invisible, so a fixed grey
    // replaces it.
    const kit::Color32 secondary = t.text_dim.a == 0 ? NO_THEME_GREY : t.text_dim;
    ui.allocate_space({BODY_WIDTH, 0});
    ui.label(tr("Bring the library up to date with this folder and the folders inside it:"), t.text);
    ui.label(d.shown_name, t.text);
    ui.label(d.path, secondary);
    ui.add_space(GAP);
    if (!d.scan) {
        ui.horizontal([&](kit::Ui& row) {
            spinner(row, t.accent);
            std::string text(tr("Scanning\u2026"));
            if (scope.tasks.folder_sync && scope.tasks.folder_sync->task) {
                const auto [done, total] = scope.tasks.folder_sync->task->progress->counts();
                // The total stays 0 until it is known, and the counter is left out until then.
                // With 3 of 40 done the row ends in " 3 / 40".
                if (total != 0) text += fmt::format(" {} / {}", done, total);
            }
            row.label(text, t.text);
        });
        return;
    }
    const state::SyncCounts& n = *d.scan;
    // Leaves before the choices are drawn, so a disconnected disk never leads to an offer to
    // remove its photos from the library.
    if (n.folder_missing) {
        ui.label(tr("This folder isn't there: it was moved or renamed, or its disk isn't connected."), t.text);
        return;
    }
    constexpr std::string_view NAMES[] = {"syncImportNew", "syncRelinkMoved", "syncRemoveMissing", "syncReadMetadata"};
    // translated
    constexpr std::string_view TEXTS[] = {"Import new photos", "Relink photos whose file was renamed or moved",
                                          "Remove missing photos from the library",
                                          "Read metadata updates from XMP sidecars"};
    // The four arrays are read with one index and must keep the same order and length. A new
    // choice also belongs in the up-to-date test below.
    const std::uint64_t counts[] = {n.new_files, n.moved, n.missing, n.metadata};
    bool* options[] = {&d.import_new, &d.relink_moved, &d.remove_missing, &d.read_metadata};
    for (std::size_t k = 0; k < std::size(NAMES); ++k)
        ui.scope([&](kit::Ui& line) {
            // A choice with nothing to do is still drawn, with "(0)", but cannot be changed.
            line.set_enabled(counts[k] != 0);
            const std::string label = fmt::format("{} ({})", tr(TEXTS[k]), counts[k]);
            // The option is written only when the check box hands back a value; otherwise the
            // dialog keeps what it had.
            if (const auto v = widgets::check_box(line, NAMES[k], label, *options[k], {}, false)) *options[k] = *v;
        });
    ui.add_space(GAP);
    // Skipped files don't count here, so this line can appear together with the notes on
    // duplicates and unreadable files below.
    if (n.new_files == 0 && n.moved == 0 && n.missing == 0 && n.metadata == 0)
        ui.label(tr("The library is up to date with this folder."), secondary);
    if (n.missing != 0)
        ui.label(tr("Missing photos move to Recently Deleted and can be restored; no file on disk is touched."), secondary);
    if (n.metadata != 0)
        ui.label(tr("Reading a sidecar replaces the photo's rating, labels, metadata and edits with what it says."), secondary);
    if (n.duplicates != 0)
        ui.label(fmt::format("{} ({})", tr("Skipped: files already in the library elsewhere"), n.duplicates), secondary);
    if (n.unreadable != 0)
        ui.label(fmt::format("{} ({})", tr("Skipped: files that can't be read"), n.unreadable), secondary);
}

// Turns the kept findings into a running job. The argument is still read after a rescan has
// replaced the open dialog, so it must not refer to the dialog held in the state.
std::expected<json, std::string> confirm(const TaskScope& scope, const state::dialogs::SyncFolder& d) {
    SyncSlots& s = slots(scope);
    if (!d.scan) return std::unexpected(std::string("the folder is still being scanned"));
    if (s.run) return std::unexpected(std::string(tr("A folder is already being synchronized")));
    if (scope.tasks.imports.task) return std::unexpected(std::string(tr("Wait for the import to finish")));
    const zs::SyncOptions options{d.import_new, d.relink_moved, d.remove_missing, d.read_metadata};
    // Cleared along with the take, since the findings leave the slot here and closing the dialog
    // must not try to drop them again.
    s.stored = false;
    auto changes = engine::KeptScan{scope.session}.take(d.path);
    // Findings that are gone and findings the job refuses end in one error value, so both take the
    // same path into a fresh scan.
    std::expected<zs::SyncJob, std::string> job =
        changes ? [&]() -> std::expected<zs::SyncJob, std::string> {
            auto made = zs::SyncJob::start(scope.session, std::move(*changes), options);
            if (!made) return std::unexpected(made.error().message());
            return std::move(*made);
        }()
                : std::unexpected(fmt::format("{} changed since it was scanned: scan again", d.path));
    if (!job) {
        // A fresh scan with the user's choices; a failure to open it leaves the error alone.
        if (!open(scope, d.path, d.shown_name, d.disk))
            if (auto* again = open_dialog(scope)) {
                again->import_new = d.import_new;
                again->relink_moved = d.relink_moved;
                again->remove_missing = d.remove_missing;
                again->read_metadata = d.read_metadata;
            }
        return std::unexpected(std::move(job.error()));
    }
    auto progress = std::make_shared<zs::SyncProgress>();
    auto failed = std::make_shared<std::atomic<bool>>(false);
    auto steps = std::make_shared<import::Channel<zs::SyncStep>>();
    // Only the reading half goes to the thread. The commit half stays in the job and is picked up
    // below once the thread has started.
    auto started = import::start_detached(
        scope, std::nullopt, [work = std::move(job->work), progress, failed, steps, wake = scope.tasks.tasks.wake]() mutable {
            import::SendEnd<zs::SyncStep> end(steps);
            // Wakes the UI after each step and passes on whether the step was accepted, so the
            // reading can learn that nobody is receiving.
            const auto emit = [&](zs::SyncStep step) {
                const bool sent = end.send(step);
                if (wake) wake();
                return sent;
            };
            auto ran = engine::guard::guarded("synchronize", [&] { std::move(work).run(*progress, emit); });
            if (!ran) {
                // Stored while the sending end is still alive, so whoever sees the channel closed
                // also sees the flag.
                failed->store(true);
                base::log::warn(LOG_TARGET, fmt::format("synchronize: the reading stopped: {}", ran.error().message));
            }
            if (wake) wake();
        });
    if (!started) return std::unexpected(fmt::format("the synchronisation couldn't start (no thread available: {})", started.error()));
    SyncSlots::Run run;
    run.steps = std::move(steps);
    run.commit.emplace(std::move(job->commit));
    run.label = d.shown_name;
    run.path = d.path;
    run.progress = progress;
    run.failed = std::move(failed);
    run.activity.emplace(scope.session.activity.start("sync", RUN_TASK, engine::Cancel::shared(progress->scan.cancel)));
    run.activity->detail(d.shown_name);
    s.run = std::move(run);
    s.cancelled_run = false;
    return json{{"started", true}};
}

// Applies the run's steps on the UI thread, one per frame, until the channel closes. It does not
// depend on the dialog, which may be long gone.
void poll_run(const TaskScope& scope, kit::Context&) {
    if (!scope.tasks.folder_sync || !scope.tasks.folder_sync->run) return;
    SyncSlots& s = *scope.tasks.folder_sync;
    auto& run = *s.run;
    shell::request_repaint_after(POLL);
    // Only noted here. Steps that still arrive are applied as usual, and the run ends when the
    // reading thread closes the channel.
    if (run.activity && run.activity->is_cancelled()) s.cancelled_run = true;
    const auto [done, total] = run.progress->counts();
    if (run.activity) run.activity->progress(done, total);
    // One step a frame, the next frame drawn at once: each step writes and syncs the journal,
    // and a reading that ran ahead of the commits must not hold the window for all of them.
    std::optional<zs::SyncStep> step;
    const auto got = run.steps->try_receive(step);
    if (got == import::Channel<zs::SyncStep>::Got::item) {
        // A step that fails is recorded and the run goes on with the next one.
        command_step(scope, run.not_saved, [&](engine::Session& session) { run.commit->apply(session, std::move(*step)); });
        // Waiting for the timed repaint would cap the run at ten steps a second, so 30 queued
        // steps would take about 3 seconds.
        shell::request_repaint();
    } else if (got == import::Channel<zs::SyncStep>::Got::closed) {
        // Destroys what the run reference above points to, so nothing may use it after this call.
        finish_run(scope, s);
    }
}

bool scanning(const TaskScope& scope) { return scope.tasks.folder_sync && scope.tasks.folder_sync->task; }
bool running(const tasks::AppTasks& tasks) { return tasks.folder_sync && tasks.folder_sync->run; }

// Joins the parts that apply with a middle dot. A cancelled run with 3 imported and 1 failed reads
// "Stopped · Imported 3 · Failed 1" in English.
std::string outcome_text(const Outcome& o) {
    std::vector<std::string> parts;
    // An error takes precedence over a cancel when both happened, since it is the one that sends
    // the user to the log.
    if (o.panicked)
        parts.emplace_back(tr("Stopped by an error (see the log)"));
    else if (o.cancelled)
        parts.emplace_back(tr("Stopped"));
    // translated
    constexpr std::string_view COUNTED[] = {"Imported", "Relinked", "Removed", "Metadata read", "Failed"};
    // Same order as the words above; counts of zero are left out.
    const std::uint64_t counts[] = {o.imported, o.relinked, o.removed, o.metadata, o.failed};
    for (std::size_t k = 0; k < std::size(COUNTED); ++k)
        if (counts[k] != 0) parts.push_back(fmt::format("{} {}", tr(COUNTED[k]), counts[k]));
    if (o.not_saved) parts.push_back(fmt::format("{}: {}", tr("Not saved"), *o.not_saved));
    // Reached only when nothing was counted, stopped or left unsaved.
    if (parts.empty()) return std::string(tr("The library is up to date with this folder."));
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : " \u00b7 ") + part;
    return out;
}

}  // namespace zorva::ui::sync
