// Opening a library: read the snapshot, repair it, replay the log, recover from damage.

#include <fmt/format.h>

#include "journal/pending.h"
#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/journal/files.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/journal/record.h"
#include "zorva/catalog/journal/snapshot.h"
#include "zorva/json/read.h"
#include "zorva/sysmem/release.h"

namespace zorva::catalog::journal {
namespace log = base::log;

namespace {

bool blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    return true;
}

std::string_view cut_carriage_returns(std::string_view s) {
    while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
}

// Lines cut at each line feed; a last piece without one counts when it is not empty.
struct Line {
    // Offset in the whole log, even when reading began at `from`, so it can serve as a length to
    // truncate to.
    std::size_t start = 0;
    std::string_view text;  // without its line feed
    bool terminated = false;
};

class Lines {
public:
    explicit Lines(std::string_view bytes, std::size_t from = 0) : bytes_(bytes), pos_(from) {}
    std::optional<Line> next() {
        // "a\nb" gives "a" at 0, terminated, then "b" at 2, unterminated. "a\n" gives "a" alone,
        // with no empty line after it.
        if (pos_ >= bytes_.size()) return std::nullopt;
        const std::size_t start = pos_;
        const std::size_t lf = bytes_.find('\n', pos_);
        if (lf == std::string_view::npos) {
            pos_ = bytes_.size();
            return Line{start, bytes_.substr(start), false};
        }
        pos_ = lf + 1;
        return Line{start, bytes_.substr(start, lf - start), true};
    }

private:
    std::string_view bytes_;
    std::size_t pos_;
};

}  // namespace

// The steps of `Journal::open`, with the state they share.
class Opening {
public:
    Opening(Journal& journal, Catalog& catalog, LoadReport& report)
        : j_(journal), catalog_(catalog), report_(report) {}

    struct Replayed {
        // Empty when the log was read to its end.
        std::optional<std::size_t> damage_at;  // start of the first damaged line
        bool last_record_unterminated = false;
    };

    std::expected<Replayed, CatalogError> replay(std::string_view log);
    std::expected<void, CatalogError> recover(std::string_view log, std::size_t damage_at);

private:
    // A record hidden in a line after the remains of a failed write, if any.
    std::optional<std::pair<std::size_t, Record>> partial_record(std::string_view line);
    std::expected<std::string, CatalogError> unused_damaged_name();

    Journal& j_;
    Catalog& catalog_;
    LoadReport& report_;
    // Kept for all lines, so that its parser is reused instead of being made anew for each one.
    LineDecoder decoder_;
};

// An append that failed midway can leave a piece without a line feed, and the next record then
// follows on the same line. With 30 bytes of remains, the record is found at offset 30, which is
// returned with it.
std::optional<std::pair<std::size_t, Record>> Opening::partial_record(std::string_view line) {
    if (line.size() < RECORD_START.size() + 1) return std::nullopt;
    // Starts at 1 because the caller has already tried the line from its beginning.
    for (std::size_t k = 1; k + RECORD_START.size() <= line.size(); ++k) {
        if (line.compare(k, RECORD_START.size(), RECORD_START) != 0) continue;
        const std::string_view rest = line.substr(k);
        // Checked from the candidate on, not for the whole line: remains cut in the middle of a
        // character make the line invalid while the record behind them is sound.
        if (!base::is_valid_utf8(rest)) continue;
        auto decoded = decoder_.decode(cut_carriage_returns(rest));
        // A number past the next one would leave a gap, so such a find is passed over and the
        // search goes on.
        if (auto* r = std::get_if<Record>(&decoded); r && r->seq <= j_.seq_ + 1)
            return std::pair{k, std::move(*r)};
    }
    return std::nullopt;
}

// Applies the records that follow the snapshot, in order, and stops at the first line that can't
// be read or that skips a number. It writes nothing to the store; the caller hands the damage to
// `recover`.
std::expected<Opening::Replayed, CatalogError> Opening::replay(std::string_view log) {
    Replayed out;
    Lines lines(log);
    while (auto line = lines.next()) {
        const bool readable = base::is_valid_utf8(line->text);
        std::string_view text = line->text;
        if (readable) {
            text = cut_carriage_returns(text);
            if (blank(text)) continue;
        }
        std::optional<Record> record;
        // A line that isn't valid UTF-8 keeps this value and goes the same way as one the decoder
        // rejects.
        Decoded decoded = Malformed{};
        if (readable) {
            decoded = decoder_.decode(text);
            if (auto* r = std::get_if<Record>(&decoded)) record = std::move(*r);
        }
        // A newer change is left out of the search because its checksum matched: the line is
        // whole, not the remains of a failed write.
        if (!record && !std::holds_alternative<NewerChange>(decoded)) {
            if (auto found = partial_record(line->text)) {
                log::warn(LOG_TARGET, fmt::format("catalog log: skipped a partial record ({} bytes) left by a failed write",
                                                  found->first));
                ++report_.partial_records;
                record = std::move(found->second);
            }
        }
        if (!record) {
            // Opening is refused instead of going on without the change, and the log stays as it
            // is for a version that can read it.
            if (auto* newer_change = std::get_if<NewerChange>(&decoded))
                return std::unexpected(newer(fmt::format("{} record {} holds a change this version doesn't know",
                                                         LOG_FILE, newer_change->seq)));
            out.damage_at = line->start;
            return out;
        }
        const std::uint64_t r = record->seq;
        // With the snapshot at 100 and records 98 to 103 in the log, 98 to 100 are skipped and 101
        // to 103 applied. A 105 right after 103 counts as damage. Covered records are found here
        // when a snapshot was written but the log wasn't trimmed.
        if (r <= j_.seq_) {
            ++report_.skipped;
        } else if (r == j_.seq_ + 1) {
            auto applied = catalog_.apply(std::move(record->op));
            if (applied) {
                ++report_.replayed;
            } else {
                ++report_.failed;
                // Said out loud: a refused record is a change the user made that is now missing.
                log::warn(LOG_TARGET, fmt::format("catalog log: record {} was refused and left out: {}", r,
                                                  applied.error().message()));
            }
            // Moves on for a refused record too; otherwise the next one would look like a gap and
            // the rest of the log would be taken as damaged.
            j_.seq_ = r;
        } else {
            out.damage_at = line->start;
            return out;
        }
        // Skipped and refused records count as well, because this is the number of records in the
        // file, which decides when a snapshot is due.
        ++j_.log_records_;
        out.last_record_unterminated = !line->terminated;
    }
    return out;
}

// "catalog.log.damaged-{seq}", with a counter after it when that name is taken, so that
// a later recovery never overwrites the only copy of an earlier one's records.
std::expected<std::string, CatalogError> Opening::unused_damaged_name() {
    const std::string base_name = fmt::format("{}.damaged-{}", LOG_FILE, j_.seq_);
    std::string name = base_name;
    for (int n = 2;; ++n) {
        // A failed read ends the search: taking the name as free could overwrite an earlier copy.
        auto existing = j_.store_->read(name);
        if (!existing) return std::unexpected(io(existing.error()));
        if (!existing->has_value()) return name;
        // Counts from 2: with `seq_` at 57 the names tried end in "damaged-57", "damaged-57-2",
        // "damaged-57-3" and so on.
        name = fmt::format("{}-{}", base_name, n);
    }
}

// Tells a write cut short at the end from damage in the middle by looking for a readable record
// after the damaged line. In the first case the tail is cut off; in the second the whole log is
// set aside and a snapshot takes its place.
std::expected<void, CatalogError> Opening::recover(std::string_view log, std::size_t damage_at) {
    Lines lines(log, damage_at);
    (void)lines.next();  // the damaged line itself
    bool readable_after = false;
    while (auto line = lines.next()) {
        auto decoded = decoder_.decode(cut_carriage_returns(line->text));
        if (auto* newer_change = std::get_if<NewerChange>(&decoded))
            return std::unexpected(newer(
                fmt::format("{} record {} holds a change this version doesn't know", LOG_FILE, newer_change->seq)));
        // The loop goes on after a find, since a later line may still hold a newer change, which
        // must stop the open before anything is written.
        if (std::holds_alternative<Record>(decoded)) readable_after = true;
    }
    if (readable_after) {
        auto unused = unused_damaged_name();
        if (!unused) return std::unexpected(std::move(unused.error()));
        const std::string name = std::move(*unused);
        // The copy must be stored before the snapshot below empties the log. The records after the
        // damage aren't applied, so from then on they exist only in this copy.
        if (auto r = j_.store_->write_atomic(name, log); !r) return std::unexpected(io(r.error()));
        log::warn(LOG_TARGET, fmt::format("catalog log damaged at byte {}; kept as {}; state recovered up to op {}",
                                          damage_at, name, j_.seq_));
        report_.damaged_copy = name;
        return j_.snapshot_with_unlogged(catalog_, 0);
    }
    // A log of 900 bytes damaged at 850 loses 50 and keeps 850. The damage starts at a line's
    // beginning, so what is kept ends with a line feed and the next append starts a fresh line.
    report_.torn_bytes = log.size() - damage_at;
    log::warn(LOG_TARGET, fmt::format("catalog log: dropped a torn final record ({} bytes)", report_.torn_bytes));
    if (auto r = j_.store_->truncate(LOG_FILE, damage_at); !r) return std::unexpected(io(r.error()));
    j_.log_bytes_ = damage_at;
    return {};
}

std::expected<Opened, CatalogError> Journal::open(std::unique_ptr<store::Store> store) {
    // Streamed: the open holds the records read and a stretch of the text, never the whole.
    auto snap = store->read_stream(SNAP_FILE);
    if (!snap) return std::unexpected(io(snap.error()));
    auto log_bytes = store->read(LOG_FILE);
    if (!log_bytes) return std::unexpected(io(log_bytes.error()));

    LoadReport report;
    // Both files must be absent. A log without a snapshot is replayed from record 1 onto an empty
    // catalog.
    report.new_library = !snap->has_value() && !log_bytes->has_value();
    Catalog catalog;
    std::uint32_t version = 0;
    std::uint64_t snap_seq = 0;
    if (snap->has_value()) {
        auto loaded = read_snapshot(***snap, *store, SNAP_FILE);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        version = loaded->version;
        snap_seq = loaded->seq;
        catalog = std::move(loaded->catalog);
        // Before the replay, so that the log's records are applied to the repaired catalog.
        report.repairs = catalog.repair();
        for (const auto& message : report.repairs) log::warn(LOG_TARGET, fmt::format("{}: {}", SNAP_FILE, message));
    }
    // The stream on the snapshot file is let go before the steps below that may replace that file.
    snap->reset();

    // The store moves into the journal only now, because reading the snapshot above still needed
    // it.
    Journal journal(std::move(store));
    journal.seq_ = journal.snapshot_seq_ = snap_seq;
    report.snapshot_seq = snap_seq;

    Opening opening(journal, catalog, report);
    // A view into `log_bytes`, which has to stay alive through both the replay and the recovery.
    const std::string_view log = log_bytes->has_value() ? std::string_view(**log_bytes) : std::string_view();
    auto replayed = opening.replay(log);
    if (!replayed) return std::unexpected(std::move(replayed.error()));
    if (!replayed->damage_at) {
        journal.log_bytes_ = log.size();
        // The last record is sound but lacks its line feed. It is added now, or the next append
        // would continue on the same line; the length grows by that one byte.
        if (replayed->last_record_unterminated) {
            if (auto r = journal.store_->append(LOG_FILE, "\n"); !r) return std::unexpected(io(r.error()));
            journal.log_bytes_ = log.size() + 1;
        }
    } else if (auto r = opening.recover(log, *replayed->damage_at); !r) {
        return std::unexpected(std::move(r.error()));
    }

    if (report.new_library) {
        // A failure is only a warning: without the file, the next open starts from an empty
        // catalog at number 0 and the log supplies every change.
        if (auto r = journal.store_->write_atomic(SNAP_FILE, snapshot_text(0, catalog)); !r)
            log::warn(LOG_TARGET, fmt::format("catalog: can't write the new library's snapshot: {}", r.error().message()));
    } else if (!report.damaged_copy && version != FORMAT_VERSION) {
        // Not reached after a recovery that kept a damaged copy, as that has just written a
        // snapshot in the current format. If the write fails here, the open still succeeds with
        // the catalog in memory.
        report.upgraded_from = version;
        if (auto r = journal.snapshot_with_unlogged(catalog, 0); r)
            log::info(LOG_TARGET, fmt::format("catalog: upgraded from format v{} to v{}", version, FORMAT_VERSION));
        else
            log::warn(LOG_TARGET, fmt::format("catalog: can't write the format v{} snapshot: {}", FORMAT_VERSION,
                                              r.error().message()));
    }
    catalog.set_op_count(0);
    // The read's pieces, outlines and grown-then-shrunk lists are freed between the records the
    // worker threads kept, so whole pages of the allocator's arenas lie free yet stay resident
    // for the session: about a twelfth of what a large library keeps. They go back.
    sysmem::release_free_heap();
    return Opened{std::move(catalog), std::move(journal), std::move(report)};
}

}  // namespace zorva::catalog::journal
