#pragma once
// What makes a slideshow export safe to stop at any moment: every output is written under a
// temporary name beside it and renamed only when complete (PartFile), and the run's record (ExportRun)
// that the command, the status command and the UI read while the export thread writes it.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/engine/session/activity.h"
#include "zorva/engine/slideshow/export/plan.h"
#include "zorva/fsx/temp_file.h"
#include "zorva/print/pdf.h"

namespace zorva::engine::originals {
class OriginalGuard;
}

namespace zorva::engine::slideshow_export {

class PartFile {
public:
    // Makes the target's folder when missing and opens a new, empty file under a temporary
    // name beside the target (never an existing one); the caller writes, syncs and closes it.
    // A target without a file name is invalid; the system's refusals keep their errno's kind.
    static std::expected<std::pair<PartFile, print::pdf::File>, base::ErrorCause> create(
        const std::filesystem::path& target);

    // Dropped uncommitted, the temporary file is removed.
    const std::filesystem::path& part() const { return file_.path(); }
    const std::filesystem::path& target() const { return file_.target(); }

    // The guard's check of the target (a refusal is invalid), the rename over it, then the
    // folder synced.
    std::expected<void, base::ErrorCause> commit(const originals::OriginalGuard& guard) &&;

private:
    explicit PartFile(fsx::TempFile file) : file_(std::move(file)) {}

    fsx::TempFile file_;
};

// The record of the latest export. done, total and finished are read without the lock;
// finished is set only after the outcome was stored, so a reader that sees it sees that too.
class ExportRun {
public:
    ExportRun(std::string format, std::string path, CancelFlag cancel, std::uint64_t task_id, std::uint64_t total,
              std::uint64_t library);

    const std::string format, path;
    const CancelFlag cancel;
    const std::uint64_t task_id;
    // The library generation it was started in: the end of a run of a library left since is
    // not that of the library open now.
    const std::uint64_t library;
    std::atomic<std::uint64_t> total;
    std::atomic<std::uint64_t> done{0};

    // A copy of the stored outcome: none while running or when the run ended without one.
    std::optional<RunOutcome> result() const;
    void store(RunOutcome outcome);
    void finish() { finished_.store(true, std::memory_order_release); }
    bool running() const { return !finished_.load(std::memory_order_acquire); }
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    // {taskId, format, path, running, done, total, cancelled} and "result" or "error" once
    // an outcome is stored.
    nlohmann::json json() const;

private:
    mutable std::mutex lock_;
    std::optional<RunOutcome> result_;
    std::atomic<bool> finished_{false};
};

// Runs the export on this thread, reporting to the record and the activity entry; stores the
// outcome, then marks the record finished.
void run_to_end(Prepared prepared, ExportRun& run, Entry& entry);

}  // namespace zorva::engine::slideshow_export
