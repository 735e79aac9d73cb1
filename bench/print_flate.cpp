// The zlib streams of a print PDF: a 16-bit RGB page of 8 × 10 in at 300 ppi (2400 × 3000
// pixels, 41 MiB of samples, a smooth picture with sensor-like noise) compressed at level 6 by
// our writer's chunked deflate on the worker pool, beside zlib's compress2 in one call (what a
// single-threaded writer does). Both report MiB of samples per second and the stream's size.
// Targets: several times the one-call rate on more than one core; size within 1 % of it.
//
//   build/libs/print/bench_print_flate
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zorva/print/flate.h"

namespace {

const std::vector<std::uint8_t>& page_samples() {
    static const std::vector<std::uint8_t> page = [] {
        const std::size_t w = 2400, h = 3000;
        std::vector<std::uint8_t> out(w * h * 6);
        std::mt19937 gen(5);
        std::normal_distribution<double> noise(0, 180);
        std::size_t i = 0;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double v = 32768 + 20000 * std::sin(x * 0.004 * (c + 1)) * std::cos(y * 0.003) + noise(gen);
                    const auto s = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
                    out[i++] = static_cast<std::uint8_t>(s >> 8);
                    out[i++] = static_cast<std::uint8_t>(s);
                }
        return out;
    }();
    return page;
}

void report(benchmark::State& state, std::size_t stream) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_samples().size()));
    state.counters["stream_MiB"] = static_cast<double>(stream) / (1 << 20);
}

void BM_PrintFlateChunked(benchmark::State& state) {
    const auto& page = page_samples();
    std::size_t size = 0;
    for (auto _ : state) {
        auto z = zorva::print::print_pdf::flate(page);
        if (!z) state.SkipWithError(z.error().message().c_str());
        size = z->size();
        benchmark::DoNotOptimize(z->data());
    }
    report(state, size);
}
BENCHMARK(BM_PrintFlateChunked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibCompress2OneCall(benchmark::State& state) {
    const auto& page = page_samples();
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(page.size())));
    uLongf size = 0;
    for (auto _ : state) {
        size = static_cast<uLongf>(out.size());
        if (compress2(out.data(), &size, page.data(), static_cast<uLong>(page.size()), 6) != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::DoNotOptimize(out.data());
    }
    report(state, size);
}
BENCHMARK(BM_ZlibCompress2OneCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
