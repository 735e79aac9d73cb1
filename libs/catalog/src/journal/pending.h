#pragma once
// A background snapshot in flight: the snapshot thread and what the engine's thread
// appended meanwhile.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "zorva/catalog/journal/stats.h"
#include "zorva/fsx/io_error.h"

namespace zorva::catalog::journal {

// Written once by the snapshot thread, then `done` is raised.
struct Outcome {
    std::atomic<bool> done{false};
    std::optional<std::expected<SnapshotTiming, fsx::IoError>> result;
};

struct Pending {
    std::string tail;  // record lines appended since the start, line feeds included
    std::chrono::steady_clock::time_point started;
    std::jthread thread;
    std::shared_ptr<Outcome> outcome;
    std::uint64_t seq = 0;       // the number written into the snapshot
    std::uint64_t appended = 0;  // record lines in `tail`
    std::uint64_t covered = 0;   // log records the snapshot makes unnecessary
    double blocking_ms = 0;
};

// Milliseconds since `start`.
inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline constexpr std::string_view LOG_TARGET = "zorva_catalog";

}  // namespace zorva::catalog::journal
