// "slideshow.export" and "slideshow.exportStatus": an export prepared on the UI thread, run
// on its own thread (or in place, with "wait") under a cancellable activity row, and its
// record kept in the session for the status command.

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/export/run.h"

namespace zorva::engine::cmd::slideshow {

namespace {

namespace se = engine::slideshow_export;

constexpr std::string_view EXPORT_ID = "slideshow.export";
constexpr std::string_view EXPORT_LOG = "zorva_engine::slideshow_export";
constexpr std::string_view EXPORT_THREAD = "bn-slideshow-export";

// Marks the run finished however it ends, with or without a stored outcome: also when the
// thread's body is dropped without running.
class RunFinisher {
public:
    explicit RunFinisher(std::shared_ptr<se::ExportRun> run) : run_(std::move(run)) {}
    // The move empties the source's pointer, so of a chain of moved objects the last one alone
    // finishes the run.
    RunFinisher(RunFinisher&& other) noexcept = default;
    // Assigning would let go of the run held before without finishing it.
    RunFinisher& operator=(RunFinisher&&) = delete;
    ~RunFinisher() {
        // Empty once the object has been moved from.
        if (run_) run_->finish();
    }
    // Must not be called on an object that was moved from, whose pointer is null.
    se::ExportRun& run() const { return *run_; }

private:
    std::shared_ptr<se::ExportRun> run_;
};

// Nobody joins the thread, so the body must own all it uses. A std::system_error from creating the
// thread goes up to export_with, which handles it.
void export_detached(std::move_only_function<void()> body) { std::thread(std::move(body)).detach(); }

}  // namespace

Outcome export_(Session& s, const nlohmann::json& params) { return export_with(s, params, export_detached); }

// `start` decides how the body is run, so the thread can be replaced by another way of running it.
// With "wait" it is not used.
Outcome export_with(Session& s, const nlohmann::json& params, const StartThread& start) {
    // One export at a time. The record of a finished run stays in the session for the status
    // command until the next export replaces it.
    if (s.slideshow_export && s.slideshow_export->running())
        return std::unexpected(bad(EXPORT_ID, "a slideshow export is already running (activity.cancel stops it)"));
    // Prepared before the activity row and the record are made, so a refused request leaves no row
    // and keeps the record of the last run.
    auto prepared = se::prepare(s, params);
    if (!prepared) return std::unexpected(bad(EXPORT_ID, std::move(prepared.error())));
    const nlohmann::json* wait_param = param(params, "wait");
    const bool wait = wait_param && wait_param->is_boolean() && wait_param->get<bool>();

    // One flag shared by the activity row and the run, so cancelling the task reaches the export.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    TaskGuard task = s.activity.start("export", "Exporting slideshow", Cancel::shared(cancel));
    const std::uint64_t total = prepared->total();
    task.progress(0, total).detail(prepared->request.path);
    const std::string format(se::format_name(prepared->request.settings.format));
    // The library generation is noted so that export_status can tell whether the run belongs to
    // the library open now.
    auto run = std::make_shared<se::ExportRun>(format, prepared->request.path, cancel, task.id(), total,
                                               s.library_generation());
    s.slideshow_export = run;

    // Filled in here because `prepared` and `task` are moved into the thread's body further down.
    // It is the answer of a background export; "wait" answers the run's own result.
    nlohmann::json reply = {{"taskId", task.id()},
                            {"background", true},
                            {"format", format},
                            {"path", prepared->request.path},
                            {"slides", prepared->slides.size()},
                            {"seconds", prepared->seconds()},
                            {"total", total},
                            {"width", prepared->width},
                            {"height", prepared->height},
                            {"warnings", prepared->warnings}};

    if (wait) {
        {
            // The block ends the run before its result is read below.
            const RunFinisher finish(run);
            TaskHandle handle = task.handle();
            se::run_to_end(std::move(*prepared), *run, handle.entry());
        }
        auto outcome = run->result();
        // Two levels: no outcome at all means the run ended without storing one; a stored outcome
        // is either an error or the reply.
        if (!outcome) return std::unexpected(bad(EXPORT_ID, "the export did not finish"));
        if (!*outcome) return std::unexpected(bad(EXPORT_ID, std::move(outcome->error())));
        return std::move(**outcome);
    }

    // Taken before the thread starts and moved into its body, which holds it until the body is
    // gone.
    auto token = s.long_threads.enter();
    if (!token) {
        // The program is quitting.
        const base::ErrorCause closing{base::ErrorKind::Cancelled, fmt::format("could not start: {}", CLOSING)};
        // The error is stored before the run is marked finished, so a status call doesn't find an
        // ended run without its reason.
        run->store(std::unexpected(closing));
        run->finish();
        return std::unexpected(bad(EXPORT_ID, closing));
    }
    try {
        // The body owns the prepared export, the finisher and the task, so the run is finished and
        // the task released when the body is destroyed, whether it ran or not.
        start(base::holding(std::move(*token), [prepared = std::move(*prepared), finish = RunFinisher(run),
                                                  task = std::move(task)]() mutable {
            base::set_current_thread_name(EXPORT_THREAD);
            const memory::BackgroundScope background;
            // An exception that left the thread would end the whole program. Here it is logged,
            // and the run is still finished by the captured RunFinisher.
            try {
                TaskHandle handle = task.handle();
                se::run_to_end(std::move(prepared), finish.run(), handle.entry());
            } catch (const std::exception& e) {
                base::log::error(EXPORT_LOG, fmt::format("slideshow export stopped: {}", e.what()));
            } catch (...) {
                base::log::error(EXPORT_LOG, "slideshow export stopped by an unknown exception");
            }
        }));
    } catch (const std::system_error& e) {
        const auto refused =
            base::ErrorCause::of_errno(e.code().value(), fmt::format("could not start: {}", e.code().message()));
        // The session already holds this run; the stored error gives the status command the
        // reason, and a finished run no longer blocks the next export.
        run->store(std::unexpected(refused));
        run->finish();
        return std::unexpected(bad(EXPORT_ID, refused));
    }
    return reply;
}

Outcome export_status(Session& s, const nlohmann::json&) {
    // For example, a finished run of generation 3 is answered in generation 4 as {"running":
    // false}, but in full while it still runs.
    const auto& run = s.slideshow_export;
    // One of a library left since is told while it runs (it still holds the one export
    // slot), and its end is not this library's.
    if (!run || (run->library != s.library_generation() && !run->running())) return nlohmann::json{{"running", false}};
    return run->json();
}

}  // namespace zorva::engine::cmd::slideshow
