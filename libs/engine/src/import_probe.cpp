/*
 * Reads the details of many files at once and returns one result per path, in the order of the
 * paths. Worker threads share a counter that hands out indexes, and each writes into the element
 * it drew. Short lists, single-processor machines and systems that give no threads are served on
 * the calling thread. Without a usable prober, each path gets a placeholder that carries only its
 * format.
 */
#include "zorva/engine/import_probe.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "zorva/engine/files/probe.h"
#include "zorva/engine/session.h"

namespace zorva::engine::import {
namespace {

constexpr std::size_t MOST_PROBE_THREADS = 8;

std::size_t probe_parallelism() {
    const unsigned n = std::thread::hardware_concurrency();
    // A count of 0 means the system doesn't know, and 4 is assumed; 16 is cut to 8.
    return n == 0 ? 4 : std::min<std::size_t>(n, MOST_PROBE_THREADS);
}

ProbeResult probe_one(const files::Prober& prober, const std::string& path) {
    auto info = prober.call(path);
    if (!info) return std::unexpected(std::move(info.error().message));
    return std::move(*info);
}

std::vector<ProbeResult> probe_in_order(const files::Prober& prober, std::span<const std::string> paths,
                                        const base::CancelFlag& cancel, std::atomic<std::uint64_t>& probed) {
    std::vector<ProbeResult> out;
    out.reserve(paths.size());
    for (const auto& path : paths) {
        if (cancel.load(std::memory_order_relaxed)) {
            // Skipped paths still get an element, so that results and paths keep matching by
            // index. They don't count as probed.
            out.emplace_back(std::unexpected(std::string("cancelled")));
            continue;
        }
        out.push_back(probe_one(prober, path));
        probed.fetch_add(1, std::memory_order_relaxed);
    }
    return out;
}

}  // namespace

std::vector<ProbeResult> probe_all(const files::Prober* prober, std::span<const std::string> paths,
                                   const base::CancelFlag& cancel, std::atomic<std::uint64_t>& probed) {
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
    // Never more threads than paths: 3 paths on 16 processors give 3. An empty list gives 1 and
    // returns an empty result from the calling thread.
    const std::size_t threads = std::min(std::max<std::size_t>(paths.size(), 1), probe_parallelism());
    if (threads <= 1) return probe_in_order(*prober, paths, cancel, probed);

    // Each thread writes its own elements in place: probes are large records, not moved twice.
    std::vector<ProbeResult> out(paths.size(), std::unexpected(std::string("not probed")));
    // Each fetch_add yields a different index, so no two threads write the same element and `out`
    // needs no lock. The mutex guards only `thrown`. Elements not reached before a cancel keep
    // "not probed".
    std::atomic<std::size_t> next{0};
    std::mutex slots_lock;
    std::exception_ptr thrown;
    const auto work = [&] {
        try {
            while (!cancel.load(std::memory_order_relaxed)) {
                const std::size_t i = next.fetch_add(1);
                if (i >= paths.size()) break;
                out[i] = probe_one(*prober, paths[i]);
                probed.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            const std::lock_guard hold(slots_lock);
            // The first exception is kept. The thread that threw stops, while the others go on
            // drawing paths.
            if (!thrown) thrown = std::current_exception();
        }
    };
    std::size_t started = 0;
    {
        // The jthreads join when this block ends, so `out` and `thrown` are read below only after
        // every worker has finished.
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) {
            try {
                pool.emplace_back(work);
                ++started;
            } catch (const std::system_error&) {
                break;  // the system gives no more threads: those started carry on
            }
        }
    }
    // The caller gets this general error rather than the exception that was caught, and all
    // results are dropped.
    if (thrown) throw std::runtime_error("a scoped thread panicked");
    if (started == 0) return probe_in_order(*prober, paths, cancel, probed);
    return out;
}

std::vector<ProbeResult> probe_with(const std::shared_ptr<const files::Prober>& prober,
                                    std::span<const std::string> paths) {
    // This flag is never raised and the count is discarded: the call runs through to the end.
    base::CancelFlag cancel{false};
    std::atomic<std::uint64_t> probed{0};
    return probe_all(prober.get(), paths, cancel, probed);
}

std::vector<ProbeResult> probe_paths(const Session& session, std::span<const std::string> paths) {
    return probe_with(session.media.prober, paths);
}

}  // namespace zorva::engine::import
