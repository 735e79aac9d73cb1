// Red-eye correction and dust finding, each beside a peer run in the same conditions:
//
//   apply/threads:0/eyes:2|100/size:0|1
//                               redeye::apply in place with 2 or 100 eyes (the most a document
//                               holds; pupils of radius 12 to 40 pixels, a third of them pet
//                               eyes with catchlights) on 2560 × 1707 (0) or 6000 × 4000, 24 MP
//                               (1), beside a parallel memcpy of the image. Target: 2 eyes
//                               within 2× the copy.
//   dust/threads:0|1            dust::detect on a 1600 × 1067 picture (sky, texture, specks),
//                               beside one raster::gaussian of a plane that size with the
//                               first blur's sigma (19.2). Target: within 4× the blur.
//
// Counters: ms (best), x_memcpy or x_gaussian (best over the peer's best).
//
//   build/libs/pipeline/bench_redeye --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <random>
#include <vector>

#include "timing.h"
#include "zorva/pipeline/dust.h"
#include "zorva/pipeline/redeye.h"
#include "zorva/raster/blur.h"

using namespace zorva;
using pipeline::redeye::EyeK;
using raster::Rgb;

namespace {

constexpr bench::Size SIZES[] = {{2560, 1707}, {6000, 4000}};

raster::RgbImage noise_picture(bench::Size s) {
    std::minstd_rand rng(41);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    raster::PixelVec<Rgb> px(s.pixels());
    for (auto& p : px) p = {0.2f + 0.6f * d(rng), 0.3f * d(rng), 0.3f * d(rng)};
    return raster::RgbImage(s.w, s.h, std::move(px));
}

std::vector<EyeK> eyes_on(bench::Size s, std::size_t n) {
    std::minstd_rand rng(43);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    std::vector<EyeK> eyes;
    for (std::size_t i = 0; i < n; ++i) {
        EyeK e;
        e.cx = static_cast<float>(s.w) * d(rng);
        e.cy = static_cast<float>(s.h) * d(rng);
        e.r = 12.0f + 28.0f * d(rng);
        e.darken = 0.5f;
        e.pet = i % 3 == 2;
        if (e.pet) e.catchlight = pipeline::redeye::Catchlight{e.cx + 0.3f * e.r, e.cy - 0.3f * e.r, 0.22f * e.r};
        eyes.push_back(e);
    }
    return eyes;
}

void BM_apply(benchmark::State& state) {
    const bench::Size size = SIZES[state.range(2)];
    raster::RgbImage img = noise_picture(size);
    const std::vector<EyeK> eyes = eyes_on(size, static_cast<std::size_t>(state.range(1)));
    const std::size_t bytes = size.pixels() * sizeof(Rgb);
    bench::timed(state, size.label() + " " + std::to_string(eyes.size()) + " eyes,", bytes, bytes, [&] {
        pipeline::redeye::apply(img, eyes);
        benchmark::DoNotOptimize(img.pixels().data());
    });
}

// A sky from light to darker blue, a band of texture, and 40 soft specks.
raster::Rgba8Image dust_picture() {
    constexpr std::size_t W = 1600, H = 1067;
    std::minstd_rand rng(45);
    std::uniform_real_distribution<double> d(0.0, 1.0);
    struct Speck {
        double x, y, r, k;
    };
    std::vector<Speck> specks;
    for (int i = 0; i < 40; ++i) specks.push_back({W * d(rng), 0.7 * H * d(rng), 3 + 17 * d(rng), 0.05 + 0.07 * d(rng)});
    raster::PixelVec<raster::Rgba8> px(W * H);
    for (std::size_t y = 0; y < H; ++y) {
        for (std::size_t x = 0; x < W; ++x) {
            double v = 0.8 - 0.3 * static_cast<double>(y) / H;
            if (y > 0.75 * H) v = 0.3 + 0.25 * d(rng);
            for (const Speck& s : specks) {
                const double q = (std::pow(x + 0.5 - s.x, 2) + std::pow(y + 0.5 - s.y, 2)) / (s.r * s.r);
                if (q < 9) v -= s.k * std::exp(-q);
            }
            const auto c = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            px[y * W + x] = {c, c, static_cast<std::uint8_t>(std::min(255, c + 30)), 255};
        }
    }
    return raster::Rgba8Image(W, H, std::move(px));
}

void BM_dust(benchmark::State& state) {
    static const raster::Rgba8Image picture = dust_picture();
    const raster::Plane plane = raster::Plane::filled(picture.width(), picture.height(), 0.5f);
    const auto threads = state.range(0);
    const bool one = threads == 1;
    oneapi::tbb::task_arena arena(threads == 0 ? oneapi::tbb::task_arena::automatic : static_cast<int>(threads));
    double best = 1e30, best_blur = 1e30;
    std::size_t found = 0;
    for (auto _ : state) {
        arena.execute([&] {
            best = std::min(best, bench::seconds_of(one, [&] { found = pipeline::dust::detect(picture, 50).size(); }));
            best_blur = std::min(best_blur, bench::seconds_of(one, [&] {
                benchmark::DoNotOptimize(raster::gaussian(plane, 19.2f).pixels().data());
            }));
        });
    }
    state.counters["ms"] = best * 1e3;
    state.counters["gaussian_ms"] = best_blur * 1e3;
    state.counters["x_gaussian"] = best / best_blur;
    state.counters["found"] = static_cast<double>(found);
    state.SetLabel(one ? "1600 x 1067, one thread (CPU time)" : "1600 x 1067, all threads");
}

}  // namespace

BENCHMARK(BM_apply)
    ->ArgNames({"threads", "eyes", "size"})
    ->ArgsProduct({{0}, {2, 100}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dust)->ArgName("threads")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
