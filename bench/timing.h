// Timing shared by the benchmarks that compare an operation with a parallel memcpy run in
// the same conditions.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

namespace bench {

// A picture size, with the label the benchmarks print.
struct Size {
    std::uint32_t w, h;
    std::string label() const { return std::to_string(w) + " x " + std::to_string(h) + ","; }
    std::size_t pixels() const { return std::size_t{w} * h; }
};

// Wall time on all threads; on one thread, the thread's own CPU time, which time taken by
// other programs on a shared machine does not inflate.
inline double now(bool one_thread) {
    if (!one_thread) return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// How long f takes, as `now` measures.
inline double seconds_of(bool one_thread, auto&& f) {
    const double t0 = now(one_thread);
    f();
    return now(one_thread) - t0;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A copy of `bytes` between two buffers kept for the run, in 1 MiB pieces on the pool.
class Copy {
public:
    explicit Copy(std::size_t bytes) : src_(bytes, 1), dst_(bytes, 2) {}
    void run() {
        constexpr std::size_t CHUNK = std::size_t{1} << 20;
        const std::size_t bytes = src_.size();
        oneapi::tbb::parallel_for(std::size_t{0}, (bytes + CHUNK - 1) / CHUNK, [&](std::size_t c) {
            const std::size_t off = c * CHUNK;
            std::memcpy(dst_.data() + off, src_.data() + off, std::min(CHUNK, bytes - off));
        });
        benchmark::DoNotOptimize(dst_.data());
    }

private:
    std::vector<char> src_, dst_;
};

// Each iteration runs the operation and then the copy, so that both meet the same
// conditions; the best of each is kept. state.range(0) is the threads both run on: 0 all of
// them, 1 one (timed by its CPU time), more that many.
template <class Op>
void timed(benchmark::State& state, const std::string& label, std::size_t bytes_read, std::size_t bytes_written,
           Op op) {
    const auto threads = state.range(0);
    const bool one = threads == 1;
    oneapi::tbb::task_arena arena(threads == 0 ? oneapi::tbb::task_arena::automatic : static_cast<int>(threads));
    Copy copy((bytes_read + bytes_written) / 2);
    arena.execute([&] { copy.run(); });  // warm-up: the copy's pages
    double best = 1e30, best_copy = 1e30;
    for (auto _ : state) {
        arena.execute([&] {
            const double t0 = now(one);
            op();
            const double t1 = now(one);
            copy.run();
            best = std::min(best, t1 - t0);
            best_copy = std::min(best_copy, now(one) - t1);
        });
    }
    state.counters["ms"] = best * 1e3;
    state.counters["x_memcpy"] = best / best_copy;
    state.counters["memcpy_ms"] = best_copy * 1e3;
    char where[40];
    if (one) std::snprintf(where, sizeof where, " one thread (CPU time)");
    else if (threads == 0) std::snprintf(where, sizeof where, " all threads");
    else std::snprintf(where, sizeof where, " %lld threads", static_cast<long long>(threads));
    state.SetLabel(label + where);
}

}  // namespace bench
