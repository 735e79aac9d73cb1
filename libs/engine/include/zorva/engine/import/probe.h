#pragma once
// Probing many photo files at once, as the import does: on up to 8 threads of their own that
// take the next path as they finish one, so that a slow file does not hold the others; one
// result per path, in the order of the paths.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/import/probe_info.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::import {

// The file's probe, or why it has none (the prober's kind, or cancelled).
using ProbeResult = std::expected<ProbeInfo, base::ErrorCause>;

// Without a prober every path gets at once an empty probe whose format is its extension in
// upper case. Otherwise up to 8 workers of the shared pool probe them (one per processor).
// Paths not reached once `cancel` is set give "not probed" (several workers) or "cancelled"
// (one). Each probe adds 1 to `probed`. A probe that throws makes the whole call throw "a
// scoped thread panicked" after every worker has ended.
std::vector<ProbeResult> probe_all(const files::Prober* prober, std::span<const std::string> paths,
                                   const base::CancelFlag& cancel, std::atomic<std::uint64_t>& probed);

// probe_all with a cancel flag and a counter of its own.
std::vector<ProbeResult> probe_with(const std::shared_ptr<const files::Prober>& prober,
                                    std::span<const std::string> paths);

// probe_with through the session's file access.
std::vector<ProbeResult> probe_paths(const Session& session, std::span<const std::string> paths);

}  // namespace zorva::engine::import
