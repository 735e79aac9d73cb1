// Large buffers: a 24-megapixel RGB f32 buffer (288 MB) allocated, written in full and
// released, as a pipeline does with the intermediates of every frame.
//   fresh_mapping  a new huge-page-aligned mapping each time (what every large buffer was)
//   fresh_malloc   malloc / free (glibc maps and unmaps blocks this large itself)
//   reused         base::allocate_large / deallocate_large: the free list hands the same
//                  buffer back, its pages already in place
// Each iteration touches every 4 KiB page once, on the calling thread (the page faults, not
// the writing, are what is measured). 100 iterations a run.
//
// par_for_cancel_latency/piece_us: a loop of 4000 pieces, each busy for piece_us microseconds,
// cancelled while it runs (see cancel_latency.h); the time from setting the flag to the loop's
// return beside piece_ms, and the loop's own part of it (from the end of the last piece to the
// return). A piece already started runs to its end, so one piece is the floor; on a loaded
// machine a thread descheduled in the middle of its piece adds its wait.
//
//   build/bench_base --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "cancel_latency.h"
#include "zorva/base/large_pages.h"
#include "zorva/base/parallel.h"

namespace {

constexpr std::size_t BYTES = std::size_t{6000} * 4000 * 3 * sizeof(float);
constexpr std::size_t PAGE = 4096;
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr int ROUNDS = 100;

void touch(void* p) {
    auto* b = static_cast<volatile std::uint8_t*>(p);
    for (std::size_t i = 0; i < BYTES; i += PAGE) b[i] = static_cast<std::uint8_t>(i);
}

// The mapping every large buffer used to get: aligned to 2 MiB, offered huge pages.
void* fresh_mapping(std::size_t size) {
    void* raw = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = HUGE_PAGE - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void BM_fresh_mapping(benchmark::State& state) {
    const std::size_t size = (BYTES + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    for (auto _ : state) {
        for (int k = 0; k < ROUNDS; ++k) {
            void* p = fresh_mapping(size);
            touch(p);
            munmap(p, size);
        }
    }
    state.SetItemsProcessed(state.iterations() * ROUNDS);
}

void BM_fresh_malloc(benchmark::State& state) {
    for (auto _ : state) {
        for (int k = 0; k < ROUNDS; ++k) {
            void* p = std::malloc(BYTES);
            if (!p) throw std::bad_alloc();
            touch(p);
            std::free(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * ROUNDS);
}

void BM_reused(benchmark::State& state) {
    for (auto _ : state) {
        for (int k = 0; k < ROUNDS; ++k) {
            void* p = zorva::base::allocate_large(BYTES);
            touch(p);
            zorva::base::deallocate_large(p, BYTES);
        }
    }
    state.SetItemsProcessed(state.iterations() * ROUNDS);
}

void BM_par_for_cancel_latency(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto piece = std::chrono::microseconds(state.range(0));
    constexpr std::size_t PIECES = 4000;
    std::atomic<Clock::rep> last_end{0};
    const auto body = [&](std::size_t) {
        const auto until = Clock::now() + piece;
        while (Clock::now() < until) {
        }
        const Clock::rep end = Clock::now().time_since_epoch().count();
        for (Clock::rep seen = last_end.load(); seen < end && !last_end.compare_exchange_weak(seen, end);) {
        }
    };
    const auto uncancelled = bench::shortest(2, [&] { zorva::base::par_for(PIECES, body); });
    // Beside the whole latency: the loop's own part, from the end of the last piece to the return.
    std::vector<double> own;
    bench::cancel_latency(state, uncancelled, [&](const zorva::base::CancelFlag* cancel) {
        last_end = 0;
        const bool cancelled = zorva::base::par_for(PIECES, body, cancel) == zorva::base::Completion::Cancelled;
        const auto returned = Clock::now().time_since_epoch().count();
        if (cancelled) own.push_back(std::chrono::duration<double, std::milli>(Clock::duration(returned - last_end)).count());
        return cancelled;
    });
    std::sort(own.begin(), own.end());
    state.counters["piece_ms"] = std::chrono::duration<double, std::milli>(piece).count();
    state.counters["after_last_piece_median_ms"] = own.empty() ? 0.0 : own[own.size() / 2];
}

}  // namespace

BENCHMARK(BM_fresh_mapping)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_fresh_malloc)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_reused)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_par_for_cancel_latency)
    ->ArgName("piece_us")
    ->Arg(40)
    ->Arg(280)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(45);

BENCHMARK_MAIN();
