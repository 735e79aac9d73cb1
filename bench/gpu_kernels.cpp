// The image passes of the GPU render at 2560 × 1707 on whatever Vulkan device the machine has
// (lavapipe here), each beside its CPU twin on all cores, interleaved in the same run: gpu_ms
// records the pass and reads its result back, cpu_ms runs the twin, ratio is gpu over cpu
// (medians). Figures of a real GPU need real hardware. CoverageMask: the warp's coverage bits
// of a 6000 × 4000 output under a strong lens warp, against testing every pixel with covers
// (target ratio ≤ 0.1).

#include <benchmark/benchmark.h>

#include "gpu_bench.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "zorva/gpu/ctx.h"
#include "zorva/gpu/kernels.h"
#include "zorva/gpu/passes.h"
#include "zorva/gpu/render/coverage.h"
#include "zorva/gpu/render/sample.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/raster/blur.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/resample.h"

namespace {

namespace zc = zorva::gpu::ctx;
namespace zp = zorva::gpu::passes;
namespace zr = zorva::raster;
namespace local = zorva::pipeline::local;
using zorva::pipeline::geometry::Frame;
using zorva::pipeline::optics::Warp;

constexpr std::uint32_t W = 2560, H = 1707;
constexpr int ROUNDS = 5;

const zc::Gpu& gpu() { return bench::render_gpu(); }

// Detail at several scales over a smooth gradient, in linear light.
const zr::RgbImage& picture() {
    // The detail factor d stays between 0.15 and 0.85, and each channel adds 0.05, so no pixel is
    // black, and red, the brightest, stays below 0.56. The static builds the picture once, on
    // first use.
    static const zr::RgbImage img = zr::RgbImage::from_fn(W, H, [](std::size_t x, std::size_t y) {
        const float u = float(x) / W, v = float(y) / H;
        const float d = 0.5f + 0.25f * std::sin(float(x) * 0.37f) * std::cos(float(y) * 0.23f) + 0.1f * std::sin(float(x + y) * 0.01f);
        return zr::Rgb{0.05f + 0.6f * u * d, 0.05f + 0.5f * v * d, 0.05f + 0.3f * d};
    });
    return img;
}

// Made by the CPU's log_lum and uploaded for the plane passes, so both sides of such a pass start
// from the same values.
const zr::Plane& lum() {
    static const zr::Plane p = local::log_lum(picture());
    return p;
}

using bench::median;
using bench::since;

// One benchmark: the device pass and its CPU twin. on_gpu is handed the uploaded input, while
// on_cpu takes nothing and fetches picture() or lum() itself, so rgb must name the same input that
// on_cpu reads.
struct Pass {
    const char* name;
    bool rgb;  // reads the picture, else its log-luminance plane
    std::function<zc::Buf(zp::Cx&, const zc::Buf&)> on_gpu;
    std::function<void()> on_cpu;
};

// Output and source have the same size, so the sampler's work comes from the angle and the flip
// and not from scaling.
Frame straightened() {
    Frame f;
    f.src_w = W;
    f.src_h = H;
    f.ow = W;
    f.oh = H;
    f.crop.angle = 7.0;
    f.flip_h = true;
    return f;
}

// Keeps the angle and flip of straightened() and puts the lens warp on top. All four sizes are
// overwritten together, and the neutral warp is made for the same w and h, so the frame also fits
// CoverageMask's 6000 × 4000.
Frame warped(std::uint32_t w, std::uint32_t h) {
    Frame f = straightened();
    f.src_w = w;
    f.src_h = h;
    f.ow = w;
    f.oh = h;
    Warp warp = Warp::neutral(w, h);
    warp.k1 = 0.25;
    // The outer entries are opposite and the middle one is zero, so the channels are not all
    // sampled at the same place.
    warp.ca = {0.002, 0.0, -0.002};
    warp.vig_stops = 0.5;
    f.warp = warp;
    return f;
}

// Only closures are made here. The picture, its luminance plane and the frames are computed when a
// pass first runs. Both closures of an entry must carry the same numbers, or the ratio compares
// different work.
std::vector<Pass> passes() {
    std::vector<Pass> list;
    list.push_back({"gaussian_rgb_sigma_6.9", true, [](zp::Cx& cx, const zc::Buf& s) { return zp::gaussian(cx, s, W, H, 3, 6.9f); },
                    [] { benchmark::DoNotOptimize(zr::gaussian(picture(), 6.9f)); }});
    list.push_back({"gaussian_plane_sigma_60", false,
                    [](zp::Cx& cx, const zc::Buf& s) { return zp::gaussian(cx, s, W, H, 1, 60.0f); },
                    [] { benchmark::DoNotOptimize(zr::gaussian(lum(), 60.0f)); }});
    // A quarter of each side: 2560 / 4 = 640, and 1707 / 4 = 426.75, rounded up to 427.
    list.push_back({"resize_lanczos_to_640", true,
                    [](zp::Cx& cx, const zc::Buf& s) { return zp::resize(cx, s, W, H, 640, 427, 3, 3); },
                    [] { benchmark::DoNotOptimize(zr::resize(picture(), 640, 427, zr::ResampleFilter::Lanczos3)); }});
    list.push_back({"guided_sigma_6.9", false,
                    [](zp::Cx& cx, const zc::Buf& s) { return zp::guided(cx, s, W, H, 6.9f, 0.05f); },
                    [] { benchmark::DoNotOptimize(local::guided(lum(), 6.9f, 0.05f)); }});
    list.push_back({"tone_base_median_6_sigma_24", false,
                    [](zp::Cx& cx, const zc::Buf& s) { return zp::tone_base(cx, s, W, H, 6, 24.0f); },
                    [] { benchmark::DoNotOptimize(local::tone_base(lum(), 6, 24.0f)); }});
    list.push_back({"log_lum", true,
                    [](zp::Cx& cx, const zc::Buf& s) {
                        // map writes into a buffer the caller provides. Here it holds one float a
                        // pixel, a third of the RGB input's length.
                        zc::Buf out = cx.gpu().buffer(std::size_t{W} * H);
                        zp::map(cx, "log_lum_k", std::size_t{W} * H, {}, &s, nullptr, nullptr, out);
                        return out;
                    },
                    [] { benchmark::DoNotOptimize(local::log_lum(picture())); }});
    list.push_back({"white_balance", true,
                    [](zp::Cx& cx, const zc::Buf& s) {
                        zc::Buf out = cx.gpu().buffer(3 * std::size_t{W} * H);
                        // After the first word come the nine matrix entries in the order of the
                        // CPU twin's Mat3f, then the gain 1.1. The words are integers, so floats
                        // go through zp::word; a plain 0 has the same bits as 0.0f.
                        const std::uint32_t p[] = {1, zp::word(1.2f), 0, 0, 0, zp::word(1.0f), 0, 0, 0, zp::word(0.8f), zp::word(1.1f)};
                        zp::map(cx, "wb_k", std::size_t{W} * H, p, &s, nullptr, nullptr, out);
                        return out;
                    },
                    [] {
                        // wb_gain changes the image in place, so each round needs a fresh copy of
                        // the shared picture. The copy is part of the CPU's time, as allocating
                        // the output buffer is of the GPU's.
                        auto img = picture();
                        local::wb_gain(img, zorva::color::Mat3f{{1.2f, 0, 0, 0, 1, 0, 0, 0, 0.8f}}, 1.1f);
                        benchmark::DoNotOptimize(img);
                    }});
    list.push_back({"sample_straighten_7", true,
                    [](zp::Cx& cx, const zc::Buf& s) { return *zorva::gpu::render::sample(cx, s, W, H, straightened(), W, H); },
                    [] { benchmark::DoNotOptimize(straightened().sample(picture(), W, H)); }});
    list.push_back({"sample_warp_k1_ca_vignette", true,
                    [](zp::Cx& cx, const zc::Buf& s) { return *zorva::gpu::render::sample(cx, s, W, H, warped(W, H), W, H); },
                    [] { benchmark::DoNotOptimize(warped(W, H).sample(picture(), W, H)); }});
    return list;
}

void run_pass(benchmark::State& state, const Pass& pass) {
    const auto& g = gpu();
    // Both spans point into function statics, so they stay valid for the whole run. An RGB pass
    // uploads 13,109,760 floats, a plane pass 4,369,920.
    const auto& src = pass.rgb ? std::span<const float>(&picture().pixels().data()->r, 3 * picture().pixels().size())
                               : std::span<const float>(lum().pixels().data(), lum().pixels().size());
    // Uploaded once, before the rounds, so the transfer of the input is not counted against the
    // GPU.
    const zc::Buf input = g.upload(src);
    bench::gpu_beside_cpu(
        state, ROUNDS,
        [&](zp::Cx& cx) {
            const zc::Buf out = pass.on_gpu(cx, input);
            // A single float is enough to wait for the pass, and it keeps the cost of copying a
            // whole image to the host out of the figure.
            benchmark::DoNotOptimize(cx.read<float>(out, 1));
        },
        [&] { pass.on_cpu(); });
}

// Both sides work from the same warp and the same output-to-source map, and neither takes a
// zp::Cx. It times itself instead of going through gpu_beside_cpu.
void CoverageMask(benchmark::State& state) {
    constexpr std::uint32_t w = 6000, h = 4000;
    const Frame f = warped(w, h);
    const auto m = f.sample_plan(w, h, w, h).out_to_src;
    std::vector<double> mask_s, each_s;
    for (auto _ : state) {
        for (int r = 0; r < ROUNDS; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            const auto mask = zorva::gpu::render::coverage_mask(*f.warp, m, w, h);
            // The clock is read before DoNotOptimize, which is there so that the result counts as
            // used.
            mask_s.push_back(since(t0));
            benchmark::DoNotOptimize(mask.data());
            t0 = std::chrono::steady_clock::now();
            // Allocating and zeroing the 24,000,000 bytes, one for each output pixel, falls inside
            // the timed part. par_rows then hands out rows of w entries, and each task writes only
            // its own row.
            std::vector<std::uint8_t> each(std::size_t{w} * h);
            zr::par_rows(each, w, [&](std::size_t y, std::span<std::uint8_t> row) {
                for (std::uint32_t x = 0; x < w; ++x) row[x] = f.warp->covers(m, x, static_cast<std::uint32_t>(y));
            });
            each_s.push_back(since(t0));
            benchmark::DoNotOptimize(each.data());
        }
    }
    state.counters["mask_ms"] = median(mask_s) * 1e3;
    state.counters["per_pixel_ms"] = median(each_s) * 1e3;
    // The medians are in seconds, so the units cancel. A ratio of 0.1 means the mask took a tenth
    // of the time of testing each pixel.
    state.counters["ratio"] = median(mask_s) / median(each_s);
}

// The initialiser runs for its side effect: the benchmarks are registered before main starts
// running them. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool registered = [] {
    // Static because each registered lambda keeps a reference to its Pass and is called after this
    // initialiser has returned. The list must not change afterwards, since growing it could move
    // the elements.
    static const std::vector<Pass> list = passes();
    for (const Pass& p : list)
        benchmark::RegisterBenchmark(p.name, [&p](benchmark::State& s) { run_pass(s, p); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RegisterBenchmark("CoverageMask", CoverageMask)->Unit(benchmark::kMillisecond)->Iterations(1);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
