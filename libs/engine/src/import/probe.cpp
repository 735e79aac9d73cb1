/*
 * Turns a list of paths into one ProbeResult per path, in the order given, so callers can match
 * results to paths by index alone. With a usable prober the paths go to a small crew of threads,
 * or to a plain loop when one thread is enough. Cancelling does not shorten the list: paths that
 * were not reached come back as Cancelled errors.
 */
#include "zorva/engine/import/probe.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "zorva/base/crew.h"
#include "zorva/base/processors.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/probe.h"
#include "zorva/engine/session.h"

namespace zorva::engine::import {
namespace {

constexpr std::size_t MOST_PROBE_THREADS = 8;

// With 4 usable processors this gives 4, with 16 it gives 8.
std::size_t probe_parallelism() { return std::min<std::size_t>(base::usable_processors(), MOST_PROBE_THREADS); }

ProbeResult probe_one(const files::Prober& prober, const std::string& path) {
    auto info = prober.call(path);
    if (!info) return std::unexpected(std::move(info.error()));
    return std::move(*info);
}

std::vector<ProbeResult> probe_in_order(const files::Prober& prober, std::span<const std::string> paths,
                                        const base::CancelFlag& cancel, std::atomic<std::uint64_t>& probed) {
    std::vector<ProbeResult> out;
    out.reserve(paths.size());
    for (const auto& path : paths) {
        // After a cancel the loop goes on, filling in an error for each remaining path, because
        // the caller pairs results with paths by position.
        if (cancel.load(std::memory_order_relaxed)) {
            out.emplace_back(failure(base::ErrorKind::Cancelled, "cancelled"));
            continue;
        }
        out.push_back(probe_one(prober, path));
        // A failed probe counts as probed too; a cancelled one does not.
        probed.fetch_add(1, std::memory_order_relaxed);
    }
    return out;
}

}  // namespace

std::vector<ProbeResult> probe_all(const files::Prober* prober, std::span<const std::string> paths,
                                   const base::CancelFlag& cancel, std::atomic<std::uint64_t>& probed) {
    // With no prober each file still gets a successful result that holds only its format, taken
    // from the extension. Neither `cancel` nor `probed` is touched here.
    if (!prober || !prober->call) {
        std::vector<ProbeResult> out;
        out.reserve(paths.size());
        for (const auto& path : paths) {
            ProbeInfo placeholder;
            placeholder.format = files::ext_upper(path);
            out.emplace_back(std::move(placeholder));
        }
        return out;
    }
    // An empty list asks for one thread, not zero, and so takes the in-order branch, which returns
    // an empty vector. Three paths on eight processors get three threads.
    const std::size_t threads = std::min(std::max<std::size_t>(paths.size(), 1), probe_parallelism());
    if (threads <= 1) return probe_in_order(*prober, paths, cancel, probed);

    // Each worker writes its own elements in place: probes are large records, not moved twice.
    // Paths go out one at a time, so that slow files do not stall the others.
    std::vector<ProbeResult> out(paths.size(), failure(base::ErrorKind::Cancelled, "not probed"));
    // Elements no worker reached before a cancel keep the error they were filled with above. An
    // exception leaving the crew discards the whole vector.
    try {
        (void)base::crew_for(
            paths.size(), base::Crew{threads},
            [&](std::size_t i) {
                out[i] = probe_one(*prober, paths[i]);
                probed.fetch_add(1, std::memory_order_relaxed);
            },
            &cancel);
    } catch (...) {
        throw std::runtime_error("a scoped thread panicked");
    }
    return out;
}

// For callers with no job to report to: the flag is never set and the count is dropped, so the
// call returns once the whole list is done.
std::vector<ProbeResult> probe_with(const std::shared_ptr<const files::Prober>& prober,
                                    std::span<const std::string> paths) {
    base::CancelFlag cancel{false};
    std::atomic<std::uint64_t> probed{0};
    return probe_all(prober.get(), paths, cancel, probed);
}

std::vector<ProbeResult> probe_paths(const Session& session, std::span<const std::string> paths) {
    return probe_with(session.media.prober, paths);
}

}  // namespace zorva::engine::import
