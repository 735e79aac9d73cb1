// The panorama blend at full size: three 6000 x 4000 tiles (libjxl-testdata's flower photo made
// linear and resized, at gains 1, 1.3 and 0.8, as natural logs) at columns 0, 4480 and 8960 of a
// 15000 x 4000 canvas, 0/1 seam weights halfway between the tiles' centres, 7 levels. Made once
// into a scratch folder.
//   Blend: Blender, three adds (each tile read from its file outside the timing, as the stitch
//     driver renders one tile at a time) and finish. Counters: canvas megapixels per second,
//     the peak resident memory of the blend and the bound it must keep: the canvas pyramid plus
//     two tiles (image and weight) plus two canvas-sized three-channel buffers.
//   Finish: the boundary warp at strength 1, the automatic crop and the edge fill of the
//     15000 x 4000 result with a coverage whose top and bottom bow like a cylinder's; Warp,
//     Crop and Fill each on its own.
//   OpenCv: cv2.detail_MultiBandBlender with 7 bands and float weights on the same tiles (the
//     logs as 16-bit integers, x 2000, as it takes them) and seam masks, fed and blended inside
//     Python; its own time as the manual time and its peak memory over what the inputs hold.
//   Bandwidth: one read-and-write pass over as many bytes as the canvas pyramid holds, on all
//     threads: the memory bound of one pass.
// Target: Blend at most OpenCv's time; peak memory within the bound.
//
//   taskset -c 2-14 build/libs/merge/bench_pano_blend --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "python_peer.h"
#include "zorva/base/large_pages.h"
#include "zorva/merge/pano/blend.h"
#include "zorva/merge/pano/finish.h"
#include "zorva/raster/par_rows.h"

namespace {

namespace bl = zorva::merge::pano::blend;
namespace fin = zorva::merge::pano::finish;

constexpr std::size_t CANVAS_W = 15000, CANVAS_H = 4000, TILE_W = 6000, TILE_H = 4000, LEVELS = 7;
constexpr std::size_t TILE_X[3] = {0, 4480, 8960};

constexpr const char* script = R"PY(
import resource, sys, time
import numpy as np
from PIL import Image
import cv2
mode, folder = sys.argv[1], sys.argv[2]
CW, CH, TW, TH, LEVELS = 15000, 4000, 6000, 4000, 7
XS, GAINS = (0, 4480, 8960), (1.0, 1.3, 0.8)
centres = [x + TW / 2 for x in XS]
seams = [(centres[0] + centres[1]) / 2, (centres[1] + centres[2]) / 2]
def winner(i, cols):
    lo = -1 if i == 0 else seams[i - 1]
    hi = CW + 1 if i == 2 else seams[i]
    return (cols >= lo) & (cols < hi)
if mode == "make":
    v = np.asarray(Image.open("/usr/share/libjxl-testdata/jxl/flower/flower.png").convert("RGB"), dtype=np.float64) / 255.0
    lin = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)
    big = np.maximum(cv2.resize(lin, (TW, TH), interpolation=cv2.INTER_CUBIC), 0).astype(np.float32)
    for i, (x, g) in enumerate(zip(XS, GAINS)):
        np.log(np.maximum(big * np.float32(g), np.float32(1e-6))).astype(np.float32).tofile(f"{folder}/{i}.img.f32")
        np.repeat(winner(i, x + np.arange(TW))[None, :], TH, axis=0).astype(np.uint8).tofile(f"{folder}/{i}.seam.u8")
    sys.exit(0)
imgs, masks = [], []
for i, x in enumerate(XS):
    l = np.fromfile(f"{folder}/{i}.img.f32", dtype=np.float32).reshape(TH, TW, 3)
    imgs.append(np.clip(np.rint(l * 2000), -32767, 32767).astype(np.int16))
    masks.append(np.fromfile(f"{folder}/{i}.seam.u8", dtype=np.uint8).reshape(TH, TW) * np.uint8(255))
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
b = cv2.detail_MultiBandBlender(0, LEVELS, cv2.CV_32F)
b.prepare((0, 0, CW, CH))
for x, img, m in zip(XS, imgs, masks):
    b.feed(img, m, (x, 0))
out, _ = b.blend(None, None)
seconds = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"seconds {seconds:.6f} peak_rss_MB {(peak - before) / 1024:.1f} bands {b.numBands()}")
)PY";

const bench::ScriptFolder& folder() {
    static const bench::ScriptFolder d("zorva-bench-pano-blend", "tiles.py", script, std::uint64_t{1100} << 20,
                                       "python3 with numpy, Pillow and OpenCV, libjxl-testdata");
    return d;
}

bl::Buf read_tile(std::size_t i) {
    bl::Buf img = bl::Buf::unset(TILE_W, TILE_H, 3);
    std::ifstream in(folder() / (std::to_string(i) + ".img.f32"), std::ios::binary);
    in.read(reinterpret_cast<char*>(img.data.data()), static_cast<std::streamsize>(img.data.size() * sizeof(float)));
    if (!in) std::abort();
    return img;
}

bl::Buf read_seam(std::size_t i) {
    std::vector<unsigned char> bytes(TILE_W * TILE_H);
    std::ifstream in(folder() / (std::to_string(i) + ".seam.u8"), std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) std::abort();
    bl::Buf w = bl::Buf::unset(TILE_W, TILE_H, 1);
    for (std::size_t k = 0; k < bytes.size(); ++k) w.data[k] = bytes[k] ? 1.0f : 0.0f;
    return w;
}

// A "Vm..:" line of /proc/self/status in megabytes: VmHWM, the peak resident memory since the
// last reset (Linux's clear_refs "5"), or VmRSS, the present one.
double status_mb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return -1;
}
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double pyramid_bytes() {
    double sum = 0;
    for (std::size_t k = 0; k <= LEVELS; ++k) sum += double(CANVAS_W >> k) * double(CANVAS_H >> k) * 4 * sizeof(float);
    return sum;
}

bl::Buf blend(benchmark::State* state) {
    bl::Blender blender(CANVAS_W, CANVAS_H, LEVELS);
    for (std::size_t i = 0; i < 3; ++i) {
        if (state) state->PauseTiming();
        bl::Buf img = read_tile(i), seam = read_seam(i);
        if (state) state->ResumeTiming();
        blender.add(TILE_X[i], 0, std::move(img), std::move(seam));
    }
    return std::move(blender).finish();
}

void Blend(benchmark::State& state) {
    folder();
    double peak = 0, base = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zorva::base::release_large_buffers();  // else the buffers kept for reuse hide the peak
        base = status_mb("VmRSS");
        reset_peak_rss();
        state.ResumeTiming();
        bl::Buf out = blend(&state);
        benchmark::DoNotOptimize(out.data.data());
        state.PauseTiming();
        peak = std::max(peak, status_mb("VmHWM") - base);
        out = bl::Buf();
        state.ResumeTiming();
    }
    const double mb = 1024.0 * 1024.0;
    const double tile = double(TILE_W * TILE_H) * 4 * sizeof(float), canvas3 = double(CANVAS_W * CANVAS_H) * 3 * sizeof(float);
    state.counters["Mpix_per_s"] = benchmark::Counter(double(CANVAS_W * CANVAS_H) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = peak;
    state.counters["bound_MB"] = (pyramid_bytes() + 2 * tile + 2 * canvas3) / mb;
    state.counters["pyramid_MB"] = pyramid_bytes() / mb;
}

struct Finished {
    zorva::raster::RgbImage panorama;
    zorva::raster::Plane coverage;
};

const Finished& blended() {
    static const Finished f = [] {
        const bl::Buf logs = blend(nullptr);
        auto pano = zorva::raster::RgbImage::from_fn(CANVAS_W, CANVAS_H, [&](std::size_t x, std::size_t y) {
            const float* p = logs.data.data() + (y * CANVAS_W + x) * 3;
            return zorva::raster::Rgb{std::exp(p[0]), std::exp(p[1]), std::exp(p[2])};
        });
        // Covered below a top edge and above a bottom edge that bow by 160 px, up to the last tile's end.
        auto cov = zorva::raster::Plane::from_fn(CANVAS_W, CANVAS_H, [](std::size_t x, std::size_t y) {
            const double bow = 80 * (1 - std::cos(2 * 3.141592653589793 * (double(x) + 0.5) / CANVAS_W));
            return x < TILE_X[2] + TILE_W && double(y) >= bow && double(y) < CANVAS_H - bow ? 1.0f : 0.0f;
        });
        return Finished{std::move(pano), std::move(cov)};
    }();
    return f;
}

void Finish(benchmark::State& state) {
    const auto& in = blended();
    for (auto _ : state) {
        auto warped = fin::boundary_warp(in.panorama, in.coverage, 1.0);
        const auto crop = fin::auto_crop(warped.coverage);
        auto filled = fin::fill_edges(warped.panorama, warped.coverage);
        benchmark::DoNotOptimize(filled.pixels().data());
        if (crop) state.counters["crop_height"] = double(crop->height);
    }
    state.counters["Mpix_per_s"] = benchmark::Counter(double(CANVAS_W * CANVAS_H) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The three steps of the finish on their own.
void Warp(benchmark::State& state) {
    const auto& in = blended();
    for (auto _ : state) benchmark::DoNotOptimize(fin::boundary_warp(in.panorama, in.coverage, 1.0).panorama.pixels().data());
}
void Crop(benchmark::State& state) {
    const auto& in = blended();
    for (auto _ : state) benchmark::DoNotOptimize(fin::auto_crop(in.coverage));
}
void Fill(benchmark::State& state) {
    const auto& in = blended();
    for (auto _ : state) benchmark::DoNotOptimize(fin::fill_edges(in.panorama, in.coverage).pixels().data());
}

void OpenCv(benchmark::State& state) {
    bench::run_timed_peer(state, folder().command("peer"), {"peak_rss_MB", "bands"});
}

void Bandwidth(benchmark::State& state) {
    zorva::raster::PixelVec<float> bytes(static_cast<std::size_t>(pyramid_bytes() / sizeof(float)));
    zorva::raster::par_rows(std::span<float>(bytes), 1 << 16, [](std::size_t, std::span<float> row) { std::fill(row.begin(), row.end(), 0.0f); });
    for (auto _ : state) {
        zorva::raster::par_rows(std::span<float>(bytes), 1 << 16, [](std::size_t, std::span<float> row) {
            for (float& v : row) v = v + 1.0f;
        });
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(2 * pyramid_bytes()));
}

BENCHMARK(Blend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OpenCv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Finish)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Warp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Crop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Fill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Bandwidth)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
