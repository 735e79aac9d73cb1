// Cancel latency shared by the benchmarks of cancellable work: the work is started again and
// again with a cancel flag that another thread sets while it runs, at 5 %, 15 %, ..., 85 % of
// an uncancelled run's time in turn. Measured: the time from setting the flag to the
// work's return (the iteration's manual time; median, 90th percentile and worst as
// counters). A run that ends before the flag is seen is counted (not_cancelled), not timed.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "zorva/base/parallel.h"

namespace bench {

// `run(flag)` does the work once and answers whether it stopped as cancelled.
template <class Run>
void cancel_latency(benchmark::State& state, std::chrono::steady_clock::duration uncancelled, Run run) {
    std::vector<double> latencies;
    int not_cancelled = 0;
    int round = 0;
    for (auto _ : state) {
        zorva::base::CancelFlag cancel{false};
        std::chrono::steady_clock::time_point set_at;
        const auto delay = uncancelled * (5 + 10 * (round++ % 9)) / 100;
        std::thread setter([&] {
            std::this_thread::sleep_for(delay);
            set_at = std::chrono::steady_clock::now();
            cancel = true;
        });
        const bool cancelled = run(&cancel);
        const auto returned = std::chrono::steady_clock::now();
        setter.join();
        if (!cancelled || returned < set_at) {
            ++not_cancelled;
            state.SetIterationTime(0);
            continue;
        }
        const double s = std::chrono::duration<double>(returned - set_at).count();
        latencies.push_back(s * 1e3);
        state.SetIterationTime(s);
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = at(1.0);
    state.counters["not_cancelled"] = not_cancelled;
}

// The shortest of `n` runs of `run()`.
template <class Run>
std::chrono::steady_clock::duration shortest(int n, Run run) {
    auto best = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::steady_clock::now() - t0);
    }
    return best;
}

}  // namespace bench
