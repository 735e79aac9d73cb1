#pragma once
// Counters and timings of appends and snapshots, and what opening a library found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorva/json/describe.h"

namespace zorva::catalog::journal {

struct SnapshotTiming {
    double serialize_ms = 0;   // writing the text into the file stream
    double write_sync_ms = 0;  // the rest of the write: sync, rename, folder sync
    double reset_ms = 0;       // rewriting the log afterwards
    double total_ms = 0;
    double blocking_ms = 0;  // the part the engine's thread waited for
    bool background = false;
    std::uint64_t bytes = 0;    // size of the snapshot file
    std::uint64_t records = 0;  // log records it made unnecessary
    friend bool operator==(const SnapshotTiming&, const SnapshotTiming&) = default;
};

struct PersistStats {
    std::uint64_t appends = 0;
    double last_append_ms = 0;
    double max_append_ms = 0;
    std::uint64_t snapshots = 0;
    SnapshotTiming last_snapshot;
    double max_snapshot_ms = 0;
    double max_blocking_ms = 0;
    bool snapshot_running = false;
    std::uint64_t failed_snapshots = 0;
};

constexpr auto json_record(std::type_identity<SnapshotTiming>) {
    using json::field;
    using T = SnapshotTiming;
    return json::record("SnapshotTiming", field("serializeMs", &T::serialize_ms),
                        field("writeSyncMs", &T::write_sync_ms), field("resetMs", &T::reset_ms),
                        field("totalMs", &T::total_ms), field("blockingMs", &T::blocking_ms),
                        field("background", &T::background), field("bytes", &T::bytes),
                        field("records", &T::records));
}

constexpr auto json_record(std::type_identity<PersistStats>) {
    using json::field;
    using T = PersistStats;
    return json::record("PersistStats", field("appends", &T::appends), field("lastAppendMs", &T::last_append_ms),
                        field("maxAppendMs", &T::max_append_ms), field("snapshots", &T::snapshots),
                        field("lastSnapshot", &T::last_snapshot), field("maxSnapshotMs", &T::max_snapshot_ms),
                        field("maxBlockingMs", &T::max_blocking_ms),
                        field("snapshotRunning", &T::snapshot_running),
                        field("failedSnapshots", &T::failed_snapshots));
}

struct LoadReport {
    std::vector<std::string> repairs;         // messages of the catalog's repair pass
    std::optional<std::string> damaged_copy;  // name a damaged log was copied aside under
    std::optional<std::uint32_t> upgraded_from;
    std::uint64_t snapshot_seq = 0;
    std::uint64_t replayed = 0;
    std::uint64_t skipped = 0;  // numbers not above the last one reached
    std::uint64_t failed = 0;   // refused by the catalog; their numbers count as used
    std::uint64_t torn_bytes = 0;
    std::uint64_t partial_records = 0;
    bool new_library = false;
};

}  // namespace zorva::catalog::journal
