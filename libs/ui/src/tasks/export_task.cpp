// Starting the background export, print and contact-sheet jobs: everything that reads the
// session happens here on the UI thread; each worker gets only self-contained prepared work.

#include "zorva/ui/tasks/export_task.h"

#include <atomic>
#include <filesystem>
#include <utility>

#include "tasks/export_finish.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/print/contact_sheet.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/print/pdf_print.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/export_active.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::export_task {

namespace {

using nlohmann::json;
using base::ErrorCause;
using base::ErrorKind;
namespace ex = engine::export_;
using SharedWriter = std::shared_ptr<const WriteFile>;

// Shared by the photo batch and both PDF jobs, since they compete for one slot.
constexpr std::string_view BUSY = "an export is already running";

std::unexpected<ErrorCause> refused(std::string text, ErrorKind kind = ErrorKind::Invalid) {
    return std::unexpected(ErrorCause{kind, std::move(text)});
}

// The one message of a worker: run on the UI thread by `poll` once the slot is empty.
tasks::Completion outcome_of(Outcome outcome, engine::CancelFlag cancel, std::uint64_t total) {
    // The lambda is mutable so that the outcome can be moved out when it runs; it is meant to run
    // once.
    return tasks::completion([outcome = std::move(outcome), cancel = std::move(cancel), total](
                                 const TaskScope& scope, kit::Context& ctx) mutable {
        // The flag is read when the completion runs on the UI thread, so a cancel raised after the
        // worker ended still counts here, while `outcome.cancelled` keeps what the worker saw.
        finish(scope, ctx, std::move(outcome), cancel->load(), total);
    });
}

// An outcome with an error and no items, for a job that failed as a whole; a single photo's
// failure in a batch stays inside its item.
Outcome failed(std::string text) {
    Outcome out;
    out.error = std::move(text);
    return out;
}

// What every job shares between the UI thread and its worker.
struct Shared {
    // Both members are shared pointers, so each copy of Shared, in the worker or in the slot,
    // refers to the same progress and the same flag.
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
    engine::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    // Passed to the engine as its progress callback; false means the job has been cancelled.
    bool report(std::uint64_t done, std::string_view text) const {
        return report_progress(*progress, *cancel, done, text);
    }
};

// Starts the worker ("zorva-task-{name}") and puts the job with its activity entry into the slot;
// the system's reason when the thread cannot start (the entry goes with the guard).
std::expected<json, ErrorCause> launch(const TaskScope& scope, std::string_view name, std::uint64_t total, const Shared& shared,
                                       engine::TaskGuard activity, tasks::Body body) {
    // Set before the thread starts, so the entry shows its total from the beginning.
    activity.progress(0, total);
    auto receiver = tasks::start_detached(scope, std::string(name), std::move(body));
    if (!receiver) return std::unexpected(std::move(receiver.error()));
    // Filled only once the thread is running, so a failed start leaves the slot free. A worker
    // that ends at once loses nothing: its message waits in the receiver until poll() looks.
    scope.tasks.exports.start(ExportTask{std::move(*receiver), shared.progress, shared.cancel, std::move(activity), total});
    return json{{"background", true}, {"total", total}};
}

// The entry gets the job's own cancel flag, so cancelling it in the activity list is seen by the
// worker at its next progress report.
engine::TaskGuard activity_for(const TaskScope& scope, std::string_view label, const Shared& shared) {
    return scope.session.activity.start("export", label, engine::Cancel::shared(shared.cancel));
}

// A PDF's bytes to its path: through the background writer when there is one.
std::optional<std::string> write_pdf(const SharedWriter& writer, const std::string& path, std::string_view bytes) {
    // Gives the failure's text, or nothing on success. Without a background writer the file is
    // written directly.
    if (writer) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (auto written = (*writer)(path, {data, bytes.size()}); !written) return written.error();
        return std::nullopt;
    }
    if (auto written = ex::write_file(path, bytes); !written) return std::move(written.error().message);
    return std::nullopt;
}

// Steps shared by the two PDF jobs: a free slot, a usable path, a target that may be written.
struct PdfTarget {
    // The path exactly as the caller gave it, with surrounding blanks kept.
    std::string path;
    std::shared_ptr<const engine::originals::OriginalGuard> guard;
};
// Runs on the UI thread before anything is prepared, so a busy slot or a bad path is refused
// before the costlier work.
std::expected<PdfTarget, ErrorCause> pdf_target(const TaskScope& scope, const json& params) {
    if (scope.tasks.exports.running()) return refused(std::string(BUSY));
    const auto found = params.is_object() ? params.find("path") : params.end();
    // `found` may be looked into only after the object and end checks, so their order matters. A
    // path of nothing but blanks counts as missing.
    if (!params.is_object() || found == params.end() || !found->is_string() ||
        base::trim_white(found->get_ref<const std::string&>()).empty())
        return refused("missing path");
    PdfTarget target{found->get<std::string>(), nullptr};
    if (auto refusal = engine::WriteChecks{scope.session}.check_write_target(target.path)) return refused(std::move(*refusal));
    // Taken here, while the session may be read, so that a worker can check its target again
    // without the session.
    target.guard = engine::WriteChecks{scope.session}.original_guard();
    return target;
}

// The entry a PDF job reports. `kind` becomes a key set to true, "print" or "contactSheet", and
// summary() picks its sentence by that key.
json pdf_item(const std::string& path, std::uint64_t pages, std::uint64_t photos, std::uint64_t bytes,
              std::string_view kind) {
    return json{{"path", path}, {"pages", pages}, {"photos", photos}, {"bytes", bytes}, {std::string(kind), true}};
}

}  // namespace

// Takes the same lock as report_progress(), so the count and the name belong to the same step.
json ExportTask::status() const {
    std::lock_guard lock(progress->lock);
    return json{{"total", total}, {"done", progress->done}, {"current", progress->current}};
}

// Called from the worker. The position is recorded even when the job is already cancelled; the
// returned false is what asks the caller to stop.
bool report_progress(Progress& progress, const std::atomic<bool>& cancel, std::uint64_t done, std::string_view text) {
    {
        std::lock_guard lock(progress.lock);
        progress.done = done;
        progress.current.assign(text);
    }
    return !cancel.load();
}

// Starts a photo batch. Everything the worker needs is moved or copied into its body, because the
// scope belongs to the UI thread.
std::expected<json, ErrorCause> start(const TaskScope& scope, Batch batch, ex::ExportOptions options, ex::Destination destination) {
    // Refused before the activity entry is made, so a second request leaves no trace in the list.
    if (scope.tasks.exports.running()) return refused(std::string(BUSY));
    // Unlike the contact sheet, a photo batch has no direct way to write, so it cannot go on
    // without this writer.
    if (!scope.services.write_file_shared) return refused("no background writer", ErrorKind::Unsupported);
    const Shared shared;
    // Taken before the batch is moved into the body below, after which its size could not be
    // relied on.
    const std::uint64_t total = batch.size();
    engine::TaskGuard activity = activity_for(scope, i18n::tr("Exporting"), shared);
    // A shared owner of its own keeps the writer alive for as long as the worker runs.
    SharedWriter writer = scope.services.write_file_shared;
    auto body = [batch = std::move(batch), options = std::move(options), destination = std::move(destination),
                 writer = std::move(writer), shared, total]() mutable -> tasks::Completion {
        const WriteFile through = [writer](std::string_view path, std::span<const std::uint8_t> bytes) {
            return (*writer)(path, bytes);
        };
        auto items = ex::run_batch(std::move(batch), options, destination, control::placing_writer(through),
                                   ex::path_exists, false, [&shared](std::uint64_t index, const std::string& name) {
                                       return shared.report(index, name);
                                   });
        // This is the failure of the batch as a whole; photos that failed singly come back among
        // the items, and the job then still counts as finished.
        if (!items) return outcome_of(failed(std::move(items.error().message)), shared.cancel, total);
        Outcome out;
        out.items = std::move(*items);
        // A cancelled batch keeps the items it got done, and summary() adds the word to its
        // counts.
        out.cancelled = shared.cancel->load();
        return outcome_of(std::move(out), shared.cancel, total);
    };
    return launch(scope, "export", total, shared, std::move(activity), std::move(body));
}

// Checks the target, finds the photos and prepares the print on the UI thread; the worker then
// runs a job that no longer needs the scope. A failure in these steps goes back to the caller at
// once, not into a report.
std::expected<json, ErrorCause> start_print(const TaskScope& scope, const json& params) {
    auto target = pdf_target(scope, params);
    if (!target) return std::unexpected(std::move(target.error()));
    auto photos = scope.session.targets(params);
    if (!photos) return refused(photos.error().message(), photos.error().kind());
    auto job =
        engine::print_job::prepare_pdf_print(scope.session, std::move(target->path), scope.session.print_settings, *photos);
    if (!job) return std::unexpected(ErrorCause::of(job.error()));
    const Shared shared;
    // Read before the job is moved into the body.
    const std::uint64_t total = job->prepared.items.size();
    auto body = [job = std::move(*job), shared, total]() mutable -> tasks::Completion {
        // Held until the body returns, so it covers the whole run.
        const engine::memory::BackgroundScope background;
        auto printed = std::move(job).run(
            [&shared](std::size_t finished, std::string_view label) { return shared.report(finished, label); });
        if (!printed) return outcome_of(failed(printed.error().message()), shared.cancel, total);
        Outcome out;
        // One item for the whole document, as the summary takes the counts from the first.
        out.items = json::array({pdf_item(printed->path, printed->pages, printed->photos, printed->bytes, "print")});
        out.cancelled = shared.cancel->load();
        return outcome_of(std::move(out), shared.cancel, total);
    };
    // Made after the last step that can refuse, so just a failed thread start can drop the entry
    // again.
    engine::TaskGuard activity = activity_for(scope, i18n::tr("Printing to PDF"), shared);
    return launch(scope, "print", total, shared, std::move(activity), std::move(body));
}

// Like the print job, but the run yields the PDF's bytes, and the worker checks the target and
// writes the file itself.
std::expected<json, ErrorCause> start_contact_sheet(const TaskScope& scope, const json& params) {
    auto target = pdf_target(scope, params);
    if (!target) return std::unexpected(std::move(target.error()));
    auto prepared = engine::contact_sheet::prepare(scope.session, params);
    if (!prepared) return std::unexpected(ErrorCause::of(prepared.error()));
    const Shared shared;
    const std::uint64_t total = prepared->photos.size();
    auto body = [prepared = std::move(*prepared), target = std::move(*target), writer = scope.services.write_file_shared,
                 shared, total]() mutable -> tasks::Completion {
        // Wraps the early ends below, each of which must still send an outcome to free the slot
        // with a message.
        const auto done = [&](std::string text) { return outcome_of(failed(std::move(text)), shared.cancel, total); };
        auto sheet = std::move(prepared).run(
            [&shared](std::uint64_t index, std::string_view name) { return shared.report(index, name); });
        if (!sheet) return done(sheet.error().message());
        // A cancel seen here ends the job before the file is touched. It travels as an error, but
        // finish() shows it as a short toast because the flag is up.
        if (shared.cancel->load()) return done(std::string(engine::contact_sheet::CANCELLED));
        // The path was last checked before the pages were made, which can take a while, so it is
        // checked again right before writing.
        if (auto refusal = target.guard->check(target.path)) return done(std::move(*refusal));
        if (auto failure = write_pdf(writer, target.path, sheet->pdf)) return done(std::move(*failure));
        Outcome out;
        out.items = json::array({pdf_item(target.path, sheet->pages, sheet->photos, sheet->pdf.size(), "contactSheet")});
        // A cancel raised during the write comes too late to stop it: the file is reported as
        // written and the outcome as cancelled.
        out.cancelled = shared.cancel->load();
        return outcome_of(std::move(out), shared.cancel, total);
    };
    engine::TaskGuard activity = activity_for(scope, i18n::tr("Exporting contact sheet"), shared);
    return launch(scope, "contact-sheet", total, shared, std::move(activity), std::move(body));
}

}  // namespace zorva::ui::export_task
