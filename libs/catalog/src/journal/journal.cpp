// Appending, synchronous snapshots, the storability check and the statistics.

#include "zorva/catalog/journal/journal.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "journal/pending.h"
#include "ops/written_op.h"
#include "zorva/base/log.h"
#include "zorva/catalog/journal/files.h"
#include "zorva/catalog/journal/record.h"
#include "zorva/catalog/journal/snapshot.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva::catalog::journal {
namespace log = base::log;

namespace {

// Levels of batches in an operation: 0 for a plain one, 1 for a batch of plain ones, 2 when one of
// its members is itself such a batch.
int batch_depth(const Op& op) {
    const auto* batch = std::get_if<ops::Batch>(&op.value);
    if (!batch) return 0;
    int deepest = 0;
    for (const auto& member : batch->ops) deepest = std::max(deepest, batch_depth(member));
    return deepest + 1;
}

// The records of one command: one batch record when it has several operations, unless
// wrapping them would nest batches deeper than the reader takes.
std::vector<Op> command_records(std::span<const Op> ops) {
    // One batch record means one line under one checksum, so a torn write can't leave the first
    // half of a command readable without the rest. None or a single operation needs no wrapping.
    if (ops.size() < 2) return {ops.begin(), ops.end()};
    // Wrapping adds a level, so a member already at the limit would end up one past it. The
    // operations then become separate records with consecutive numbers.
    for (const auto& op : ops)
        if (batch_depth(op) >= Op::MAX_BATCH_NESTING) return {ops.begin(), ops.end()};
    ops::Batch batch;
    batch.ops.assign(ops.begin(), ops.end());
    return {Op(std::move(batch))};
}

std::expected<void, CatalogError> overflow(std::string_view file) {
    return std::unexpected(CatalogError::corrupt(fmt::format("{}: op counter overflow", file)));
}

}  // namespace

bool profiling() {
    // The environment is looked at once, on the first call; setting the variable later changes
    // nothing.
    static const bool on = std::getenv("ZORVA_PROFILE") != nullptr;
    return on;
}

Journal::Journal(std::unique_ptr<store::Store> store) : store_(std::move(store)) {}

// The source's `pending_` becomes null, so its destructor has no thread to join. The running
// thread is undisturbed, since it holds its own copy, writer and share of the outcome.
Journal::Journal(Journal&& other) noexcept
    : pending_(std::move(other.pending_)),
      stats_(other.stats_),
      store_(std::move(other.store_)),
      seq_(other.seq_),
      snapshot_seq_(other.snapshot_seq_),
      log_records_(other.log_records_),
      log_bytes_(other.log_bytes_),
      snapshot_every_(other.snapshot_every_),
      snapshot_bytes_(other.snapshot_bytes_),
      retry_at_(other.retry_at_),
      log_dirty_(other.log_dirty_) {}

Journal& Journal::operator=(Journal&& other) noexcept {
    if (this != &other) {
        // The journal being replaced may have a snapshot of its own running. It is joined and its
        // failure logged before this state is overwritten.
        drop_pending();
        pending_ = std::move(other.pending_);
        stats_ = other.stats_;
        store_ = std::move(other.store_);
        seq_ = other.seq_;
        snapshot_seq_ = other.snapshot_seq_;
        log_records_ = other.log_records_;
        log_bytes_ = other.log_bytes_;
        snapshot_every_ = other.snapshot_every_;
        snapshot_bytes_ = other.snapshot_bytes_;
        retry_at_ = other.retry_at_;
        log_dirty_ = other.log_dirty_;
    }
    return *this;
}

// Can block until a running snapshot has been written.
Journal::~Journal() { drop_pending(); }

std::expected<void, CatalogError> Journal::append(std::span<const Op> ops) {
    json::RepeatedTexts texts;
    return append(ops, texts);
}

// Numbers, counters and `tail` change only after the store has taken the whole buffer, so a failed
// append leaves them as they were. With `seq_` at 41, a command of three operations normally
// becomes one batch record numbered 42.
std::expected<void, CatalogError> Journal::append(std::span<const Op> ops, json::RepeatedTexts& texts) {
    if (ops.empty()) return {};
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Op> records = command_records(ops);
    // Written as a subtraction so that the check can't wrap round itself. It comes before any
    // number is given out.
    if (seq_ > std::numeric_limits<std::uint64_t>::max() - records.size()) return overflow(LOG_FILE);

    // One record (the usual case) is written from where its encoder built it; several are
    // put together first.
    std::uint64_t n = seq_;
    EncodedLine one = encode_line(++n, records.front(), texts);
    std::string joined;
    if (records.size() > 1) {
        joined.append(one.line());
        for (std::size_t i = 1; i < records.size(); ++i) joined.append(encode_line(++n, records[i], texts).line());
    }
    // A view into `one` or `joined`; both must live until the store and `tail` have taken the
    // bytes.
    const std::string_view buffer = records.size() > 1 ? std::string_view(joined) : one.line();
    // An earlier append failed and its remains couldn't be cut off. They go first, or the new
    // record would land on the same line behind them; if that fails again, nothing is written and
    // the flag stays up.
    if (log_dirty_) {
        if (auto r = store_->truncate(LOG_FILE, log_bytes_); !r) return std::unexpected(io(r.error()));
        log_dirty_ = false;
    }
    if (auto r = store_->append(LOG_FILE, buffer); !r) {
        // Part of the buffer may have reached the file. `log_bytes_` is still the length before
        // this append, so cutting there removes just the remains.
        if (auto cut = store_->truncate(LOG_FILE, log_bytes_); !cut) {
            log::error(LOG_TARGET,
                       fmt::format("catalog: can't cut the log back after a failed append: {}", cut.error().message()));
            log_dirty_ = true;
        }
        return std::unexpected(io(r.error()));
    }
    // `finish` replaces the log with `tail`, so each record that reaches the log during a
    // background snapshot must be added here too, or the trim would lose it.
    if (pending_) {
        pending_->tail += buffer;
        pending_->appended += records.size();
    }
    seq_ = n;
    log_records_ += records.size();
    log_bytes_ += buffer.size();
    const double ms = ms_since(start);
    ++stats_.appends;
    stats_.last_append_ms = ms;
    stats_.max_append_ms = std::max(stats_.max_append_ms, ms);
    if (profiling()) std::fprintf(stderr, "catalog: append %zu op(s), %zu B: %.2f ms\n", ops.size(), buffer.size(), ms);
    return {};
}

std::expected<void, CatalogError> Journal::snapshot(const Catalog& catalog) {
    return snapshot_with_unlogged(catalog, 0);
}

void Journal::note_snapshot(const SnapshotTiming& timing) {
    ++stats_.snapshots;
    stats_.last_snapshot = timing;
    // For a background snapshot the total runs from its start until it is collected, the wait for
    // a poll included; the blocking time counts only the start and the collecting on the engine's
    // thread.
    stats_.max_snapshot_ms = std::max(stats_.max_snapshot_ms, timing.total_ms);
    stats_.max_blocking_ms = std::max(stats_.max_blocking_ms, timing.blocking_ms);
    if (profiling())
        std::fprintf(stderr,
                     "catalog: %ssnapshot of %llu records, %llu B: serialize %.1f ms, write+sync %.1f ms, log reset "
                     "%.1f ms, total %.1f ms, blocking %.1f ms\n",
                     timing.background ? "background " : "", static_cast<unsigned long long>(timing.records),
                     static_cast<unsigned long long>(timing.bytes), timing.serialize_ms, timing.write_sync_ms,
                     timing.reset_ms, timing.total_ms, timing.blocking_ms);
}

// Writes a snapshot on the calling thread and then empties the log. `unlogged` is added to the
// number: with `seq_` at 40 and 2 unlogged, the snapshot is number 42 and the next append writes
// 43.
std::expected<void, CatalogError> Journal::snapshot_with_unlogged(const Catalog& catalog, std::uint64_t unlogged) {
    if (pending_) {
        // The running one must be over first: it writes the same file and could otherwise replace
        // this newer snapshot with its older state. Its failure is only a warning, since this
        // snapshot takes its place.
        if (auto r = finish(); !r)
            log::warn(LOG_TARGET,
                      fmt::format("catalog: background snapshot failed ({}); writing one now", r.error().message()));
    }
    const auto start = std::chrono::steady_clock::now();
    if (seq_ > std::numeric_limits<std::uint64_t>::max() - unlogged) return overflow(SNAP_FILE);
    const std::uint64_t number = seq_ + unlogged;

    SnapshotTiming timing;
    auto written = store_->write_atomic_with(SNAP_FILE, [&](store::OutStream& out) {
        return write_snapshot(out, number, catalog, timing.serialize_ms);
    });
    if (!written) {
        ++stats_.failed_snapshots;
        retry_at_ = log_records_ + snapshot_every_;
        return std::unexpected(io(written.error()));
    }
    timing.write_sync_ms = std::max(0.0, ms_since(start) - timing.serialize_ms);
    // Adopted before the log is emptied. If that step fails, the records left behind have numbers
    // up to this one and are skipped on replay, while new appends carry on above it.
    seq_ = snapshot_seq_ = number;

    const auto reset_start = std::chrono::steady_clock::now();
    if (auto r = store_->write_atomic(LOG_FILE, ""); !r) return std::unexpected(io(r.error()));
    timing.reset_ms = ms_since(reset_start);
    timing.total_ms = timing.blocking_ms = ms_since(start);
    timing.bytes = *written;
    // Read before the counters are zeroed below.
    timing.records = log_records_;
    timing.background = false;
    note_snapshot(timing);

    retry_at_ = 0;
    log_dirty_ = false;
    log_records_ = 0;
    log_bytes_ = 0;
    return {};
}

bool Journal::snapshot_due() const {
    // `retry_at_` is 0 except after a failure. With `snapshot_every_` at 1000 and a failure at
    // 1000 records, the next try waits for 2000, even if the log is over its byte limit by then.
    return !pending_ && log_records_ >= retry_at_ &&
           (log_records_ >= snapshot_every_ || log_bytes_ >= snapshot_bytes_);
}

std::expected<void, CatalogError> Journal::check_storable(const Op& op) {
    json::RepeatedTexts texts;
    return check_storable(op, texts);
}

std::expected<void, CatalogError> Journal::check_storable(const Op& op, json::RepeatedTexts& texts) {
    // The writer can't fail on a value in memory; a number it can't write comes out as
    // null and is caught by reading back.
    if (ops::reads_back_quickly(op, texts)) return {};
    std::string text;
    text.reserve(128);
    json::append_text(text, op, texts);
    if (!json::from_text<Op>(text))
        return std::unexpected(CatalogError::invalid(
            "the change holds a number that isn't finite (NaN or infinity), so it can't be saved"));
    return {};
}

PersistStats Journal::stats() const {
    PersistStats s = stats_;
    // Also true for a thread that has finished but hasn't been collected by `poll`, `wait` or a
    // synchronous snapshot.
    s.snapshot_running = pending_ != nullptr;
    return s;
}

}  // namespace zorva::catalog::journal
