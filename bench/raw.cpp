// Benchmarks of zorva_raw.
//
//   ljpeg_decode  a 24-megapixel, 14-bit lossless JPEG stream of 2 components (3000 x 4000
//                 pixels, predictor 1, as DNG tiles of CFA data are stored), made by our
//                 encoder, decoded on one thread. Counter MB/s: compressed input per second.
//                 Target: at least 150 MB/s.
//
//   build-*/bench_raw --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "zorva/raw/ljpeg.h"

namespace {

constexpr std::uint32_t kWidth = 3000, kHeight = 4000, kComponents = 2, kBits = 14;

// A Bayer-like mosaic: smooth light falling off to the corners, two channels at different
// levels, and sensor noise of a few DN.
const std::vector<std::uint8_t>& stream() {
    static const std::vector<std::uint8_t> s = [] {
        std::vector<std::uint16_t> samples(std::size_t{kWidth} * kHeight * kComponents);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 6.0);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x)
                for (std::uint32_t c = 0; c < kComponents; ++c) {
                    const double dx = (x - kWidth / 2.0) / kWidth, dy = (y - kHeight / 2.0) / kHeight;
                    const double level = (c ? 5200.0 : 3100.0) * (1.0 - 0.8 * (dx * dx + dy * dy)) +
                                         900.0 * std::sin(x * 0.013) * std::cos(y * 0.009) + 1024.0;
                    const double v = std::clamp(level + noise(rng), 0.0, 16383.0);
                    samples[(std::size_t{y} * kWidth + x) * kComponents + c] = static_cast<std::uint16_t>(v);
                }
        return zorva::raw::ljpeg::encode(samples, kWidth, kHeight, kComponents, kBits, 1, 0);
    }();
    return s;
}

void ljpeg_decode(benchmark::State& state) {
    const auto& s = stream();
    const std::uint64_t limit = std::uint64_t{kWidth} * kHeight * kComponents;
    for (auto _ : state) {
        auto img = zorva::raw::ljpeg::decode(s, limit);
        if (!img) state.SkipWithError(img.error().message().c_str());
        benchmark::DoNotOptimize(img);
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(s.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["input_MB"] = static_cast<double>(s.size()) / 1e6;
}
BENCHMARK(ljpeg_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
