// The shared record of a slideshow export and the loop that runs one to its end.

#include <algorithm>

#include "zorva/engine/slideshow/export/run.h"

namespace zorva::engine::slideshow_export {

ExportRun::ExportRun(std::string format_name, std::string output, CancelFlag flag, std::uint64_t task,
                     std::uint64_t progress_total, std::uint64_t started_in)
    : format(std::move(format_name)), path(std::move(output)), cancel(std::move(flag)), task_id(task),
      library(started_in), total(progress_total) {}

// Copies the outcome under the lock, so a caller may read it while another thread stores one.
std::optional<RunOutcome> ExportRun::result() const {
    const std::lock_guard hold(lock_);
    return result_;
}

void ExportRun::store(RunOutcome outcome) {
    const std::lock_guard hold(lock_);
    result_ = std::move(outcome);
}

nlohmann::json ExportRun::json() const {
    nlohmann::json out = {{"taskId", task_id},
                          {"format", format},
                          {"path", path},
                          {"running", running()},
                          {"done", done.load(std::memory_order_relaxed)},
                          {"total", total.load(std::memory_order_relaxed)},
                          {"cancelled", cancelled()}};
    // Read after "running": a finished run's outcome is in place before it says so.
    if (auto outcome = result()) {
        // The outcome here is a private copy, so moving its parts out leaves the stored one whole
        // for the next call.
        if (*outcome) out["result"] = std::move(**outcome);
        else out["error"] = std::move(outcome->error().message);
    }
    return out;
}

void run_to_end(Prepared prepared, ExportRun& run, Entry& entry) {
    const Progress progress = [&](std::uint64_t done, std::uint64_t total, std::string_view detail) {
        run.done.store(done, std::memory_order_relaxed);
        run.total.store(total, std::memory_order_relaxed);
        // The bar is held to the total, while the record keeps the raw count: 7 of 5 shows as 5 of
        // 5. A total of zero sets no cap.
        entry.progress(total > 0 ? std::min(done, total) : done, total);
        entry.detail(detail);
    };
    // Takes the place of a missing cancel flag; being static and const, it outlives the call and
    // stays false.
    static const std::atomic<bool> never{false};
    const std::atomic<bool>& cancel = run.cancel ? *run.cancel : never;
    RunOutcome outcome = std::move(prepared).run(progress, cancel);
    // Stored before the run is marked finished, because json reads the running state first and
    // expects the outcome to be there once it is over.
    run.store(std::move(outcome));
    run.finish();
}

}  // namespace zorva::engine::slideshow_export
