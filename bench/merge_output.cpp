// write_linear_dng of a 24-megapixel merged result (6000 x 4000, 16-bit float samples)
// against write_rendered_dng of the same pixels, the writer of rendered linear DNGs that
// stores the same 16-bit float deflate tiles. Target: ours within 1.3 x the peer in the same
// run (it adds the peak search, the scaling and the colour data of the frames).
//
//   build/libs/merge/bench_merge_output
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "zorva/merge/output.h"
#include "zorva/raw/dngwrite.h"

namespace {

constexpr std::size_t WIDTH = 6000, HEIGHT = 4000;

// A merged radiance map: a slow wave over two decades with a few highlights past 1.
const zorva::raster::RgbImage& result() {
    static const auto image = zorva::raster::RgbImage::from_fn(WIDTH, HEIGHT, [](std::size_t x, std::size_t y) {
        const float v = 0.05f + 1.9f * static_cast<float>(std::pow(std::sin(x * 0.0021) * std::cos(y * 0.0017), 2));
        return zorva::raster::Rgb{v, 0.8f * v + 0.01f, 0.6f * v + 0.02f};
    });
    return image;
}

void BM_WriteLinearDng(benchmark::State& state) {
    const auto& image = result();
    const zorva::merge::frame::FrameColor colour;
    for (auto _ : state) {
        auto dng = zorva::merge::output::write_linear_dng(image, colour, zorva::base::Orientation::Normal, {},
                                                          zorva::merge::output::SampleFormat::Float16, {}, 0);
        if (!dng) state.SkipWithError(dng.error().message().c_str());
        benchmark::DoNotOptimize(dng);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(WIDTH * HEIGHT));
}

void BM_WriteRenderedDng(benchmark::State& state) {
    const auto& image = result();
    std::vector<float> rgb;
    rgb.reserve(WIDTH * HEIGHT * 3);
    for (const auto& p : image.pixels()) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    for (auto _ : state) {
        auto dng = zorva::raw::dngwrite::write_rendered_dng(WIDTH, HEIGHT, rgb, zorva::color::REC2020, {}, std::nullopt);
        if (!dng) state.SkipWithError(dng.error().message().c_str());
        benchmark::DoNotOptimize(dng);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(WIDTH * HEIGHT));
}

BENCHMARK(BM_WriteLinearDng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteRenderedDng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
