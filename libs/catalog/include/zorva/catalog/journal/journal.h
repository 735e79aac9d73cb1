#pragma once
// The durable side of one open library: a snapshot of the whole catalog ("catalog.snap")
// and an append-only, checksummed log of the operations since ("catalog.log"). Opening
// replays the log onto the snapshot and recovers from a torn or damaged log; each
// command's operations go to the log in one synced append; from time to time the log is
// folded into a new snapshot, normally on the "catalog-snapshot" thread.
//
// Used from the engine's thread only; the snapshot thread works on its own copy of the
// catalog and its own store object.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/catalog_error.h"
#include "zorva/catalog/journal/stats.h"
#include "zorva/catalog/store/store.h"
#include "zorva/json/repeated_texts.h"

namespace zorva::catalog::journal {

// True when ZORVA_PROFILE is set (to anything); read once per process.
bool profiling();

struct Pending;
struct Opened;

class Journal {
public:
    static constexpr std::uint64_t SNAPSHOT_EVERY = 2000;
    static constexpr std::uint64_t SNAPSHOT_BYTES = std::uint64_t{16} << 20;

    // Reads, repairs and replays the library; the journal owns `store` from then on.
    static std::expected<Opened, CatalogError> open(std::unique_ptr<store::Store> store);

    Journal(Journal&& other) noexcept;
    Journal& operator=(Journal&& other) noexcept;
    // Waits for a running background snapshot.
    ~Journal();

    // Writes one command's operations in one synced append. Several operations go as one
    // batch record, so that a torn write can never leave half a command on replay.
    std::expected<void, CatalogError> append(std::span<const Op> ops);
    // The same, copying the documents whose texts `texts` holds (kept by the check below)
    // and keeping those it writes.
    std::expected<void, CatalogError> append(std::span<const Op> ops, json::RepeatedTexts& texts);

    // A snapshot now, on this thread; the log is emptied after it.
    std::expected<void, CatalogError> snapshot(const Catalog& catalog);
    // The same, numbered `unlogged` past `seq`: operations already applied whose append
    // failed are saved in it and their numbers used up.
    std::expected<void, CatalogError> snapshot_with_unlogged(const Catalog& catalog, std::uint64_t unlogged);

    // Starts a snapshot on the "catalog-snapshot" thread (or writes one now when the store
    // offers no background writer); nothing when one is pending already.
    std::expected<void, CatalogError> snapshot_in_background(const Catalog& catalog);
    // Never blocks: true when a finished background snapshot was collected just now.
    std::expected<bool, CatalogError> poll();
    // Blocks until a pending snapshot ends and collects it.
    std::expected<void, CatalogError> wait();

    // Whether an automatic background snapshot is due.
    bool snapshot_due() const;

    // Succeeds when the operation can be written and read back.
    static std::expected<void, CatalogError> check_storable(const Op& op);
    // The same, keeping the texts of the documents written for the append that follows.
    static std::expected<void, CatalogError> check_storable(const Op& op, json::RepeatedTexts& texts);

    PersistStats stats() const;
    std::uint64_t seq() const { return seq_; }
    std::uint64_t snapshot_seq() const { return snapshot_seq_; }
    std::uint64_t log_records() const { return log_records_; }
    std::uint64_t log_bytes() const { return log_bytes_; }
    std::uint64_t retry_at() const { return retry_at_; }
    bool log_dirty() const { return log_dirty_; }
    bool snapshot_pending() const { return pending_ != nullptr; }

private:
    explicit Journal(std::unique_ptr<store::Store> store);
    std::expected<void, CatalogError> finish();
    void note_snapshot(const SnapshotTiming& timing);
    void drop_pending();

    friend class Opening;

    std::unique_ptr<Pending> pending_;
    PersistStats stats_;
    std::unique_ptr<store::Store> store_;
    std::uint64_t seq_ = 0;
    std::uint64_t snapshot_seq_ = 0;
    std::uint64_t log_records_ = 0;
    std::uint64_t log_bytes_ = 0;
    std::uint64_t snapshot_every_ = SNAPSHOT_EVERY;
    std::uint64_t snapshot_bytes_ = SNAPSHOT_BYTES;
    std::uint64_t retry_at_ = 0;
    bool log_dirty_ = false;
};

struct Opened {
    Catalog catalog;
    Journal journal;
    LoadReport report;
};

}  // namespace zorva::catalog::journal
