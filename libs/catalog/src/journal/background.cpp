// Snapshots on the "catalog-snapshot" thread: start, poll, wait, collect, and dropping
// the journal while one runs.

#include <system_error>

#include <fmt/format.h>

#include "journal/pending.h"
#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/catalog/journal/files.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/journal/snapshot.h"

namespace zorva::catalog::journal {
namespace log = base::log;

namespace {

// Also names the thread started in `snapshot_in_background`, which turns it into a `std::string`
// because `spawn_named` is handed one here.
constexpr std::string_view THREAD_NAME = "catalog-snapshot";

// The thread's work: its own catalog copy, its own store object.
std::expected<SnapshotTiming, fsx::IoError> write_in_background(const Catalog& copy, store::Store& writer,
                                                                std::uint64_t seq) {
    const auto start = std::chrono::steady_clock::now();
    SnapshotTiming timing;
    auto written = writer.write_atomic_with(SNAP_FILE, [&](store::OutStream& out) {
        return write_snapshot(out, seq, copy, timing.serialize_ms);
    });
    if (!written) return std::unexpected(std::move(written.error()));
    // What remains once the time measured inside the callback is taken off: 120 ms in all with 90
    // ms in `write_snapshot` gives 30 ms. The clamp keeps the figure from going below zero.
    timing.write_sync_ms = std::max(0.0, ms_since(start) - timing.serialize_ms);
    timing.bytes = *written;
    return timing;
}

fsx::IoError thread_failed() {
    return fsx::IoError::make(fsx::IoKind::Other, "the snapshot thread failed");
}

}  // namespace

std::expected<void, CatalogError> Journal::snapshot_in_background(const Catalog& catalog) {
    // A snapshot already in flight makes this a successful no-op, so two threads never write the
    // snapshot file for one journal.
    if (pending_) return {};
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<store::Store> writer = store_->background_writer();
    // Without a second writer the snapshot is written on the calling thread, and its error goes
    // straight to the caller.
    if (!writer) return snapshot_with_unlogged(catalog, 0);

    auto pending = std::make_unique<Pending>();
    pending->outcome = std::make_shared<Outcome>();
    // Copied on the calling thread before the new one starts, so the snapshot holds the state at
    // `seq_` whatever is changed later. The copy's time counts as blocking time.
    auto copy = std::make_unique<Catalog>(catalog);
    try {
        pending->thread = base::spawn_named(
            std::string(THREAD_NAME),
            [outcome = pending->outcome, copy = std::move(copy), writer = std::move(writer), seq = seq_]() mutable {
                // An exception that left the thread's function would end the whole process through
                // `std::terminate`.
                try {
                    outcome->result = write_in_background(*copy, *writer, seq);
                } catch (...) {
                    // An abnormal end leaves no result; collecting it reports the thread failed.
                }
                // The copy and the writer are freed on this thread before `done` is raised, so a
                // poll that sees the flag joins a thread with almost nothing left to do.
                copy.reset();
                writer.reset();
                // Pairs with the acquire load in `poll`: whoever sees true also sees the finished
                // `result`.
                outcome->done.store(true, std::memory_order_release);
            });
    } catch (const std::system_error& e) {
        log::warn(LOG_TARGET, fmt::format("catalog: can't start a snapshot thread ({}); writing it now", e.what()));
        return snapshot_with_unlogged(catalog, 0);
    }
    pending->started = start;
    // Still the values at the start, because appends run on this same thread. With 500 records in
    // the log now and 20 appended while the thread runs, `covered` is 500 and the trimmed log ends
    // up with 20.
    pending->seq = seq_;
    pending->covered = log_records_;
    pending->blocking_ms = ms_since(start);
    pending_ = std::move(pending);
    return {};
}

std::expected<bool, CatalogError> Journal::poll() {
    if (!pending_ || !pending_->outcome->done.load(std::memory_order_acquire)) return false;
    // False means nothing was ready, true means the snapshot was collected and the log trimmed.
    // After an error nothing is in flight either, so the next poll returns false.
    if (auto r = finish(); !r) return std::unexpected(std::move(r.error()));
    return true;
}

std::expected<void, CatalogError> Journal::wait() {
    if (!pending_) return {};
    return finish();
}

std::expected<void, CatalogError> Journal::finish() {
    if (!pending_) return {};
    // Taken out first, so every return below leaves no snapshot in flight and a new one can be
    // started.
    std::unique_ptr<Pending> pending = std::move(pending_);
    const auto collect_start = std::chrono::steady_clock::now();
    if (pending->thread.joinable()) pending->thread.join();
    auto outcome = pending->outcome->result ? std::move(*pending->outcome->result)
                                            : std::expected<SnapshotTiming, fsx::IoError>(std::unexpected(thread_failed()));
    if (!outcome) {
        ++stats_.failed_snapshots;
        // The log still holds every record, those in `tail` included, so a failed snapshot loses
        // no change and only delays the next attempt.
        retry_at_ = log_records_ + snapshot_every_;
        log::error(LOG_TARGET, fmt::format("catalog: background snapshot failed: {}", outcome.error().message()));
        return std::unexpected(io(outcome.error()));
    }
    // The new snapshot is in place from here on, even if the log can't be trimmed below. The
    // records it covers then stay in the log, and replay skips them by their numbers.
    snapshot_seq_ = pending->seq;
    const auto reset_start = std::chrono::steady_clock::now();
    if (auto r = store_->write_atomic(LOG_FILE, pending->tail); !r) {
        retry_at_ = log_records_ + snapshot_every_;
        log::error(LOG_TARGET, fmt::format("catalog: can't trim the log after a snapshot: {}", r.error().message()));
        return std::unexpected(io(r.error()));
    }
    SnapshotTiming timing = *outcome;
    timing.reset_ms = ms_since(reset_start);
    timing.total_ms = ms_since(pending->started);
    timing.blocking_ms = pending->blocking_ms + ms_since(collect_start);
    timing.records = pending->covered;
    timing.background = true;
    note_snapshot(timing);

    log_records_ = pending->appended;
    log_bytes_ = pending->tail.size();
    retry_at_ = 0;
    // The log was replaced as a whole, so no remains of a failed append are left to cut off.
    log_dirty_ = false;
    return {};
}

void Journal::drop_pending() {
    if (!pending_) return;
    std::unique_ptr<Pending> pending = std::move(pending_);
    // Waits for the thread but leaves the log untrimmed: if the snapshot was written, the next
    // open skips the records it covers. With no caller to return an error to, a failure is only
    // logged.
    if (pending->thread.joinable()) pending->thread.join();
    if (pending->outcome->result && !*pending->outcome->result)
        log::error(LOG_TARGET,
                   fmt::format("catalog: background snapshot failed: {}", pending->outcome->result->error().message()));
}

}  // namespace zorva::catalog::journal
