// The HDR merge of three 24-megapixel frames (6000 x 4000): libjxl-testdata's hdr_room.png
// made scene-linear (HLG inverse OETF, x 2) and resampled, bracketed at -2, 0 and +2 EV
// (clipped at 1), the +2 EV frame shifted by (5.3, -3.1) px before clipping. Rates in
// megapixels of output per second:
//   (a) merge_hdr with align off and deghost none;
//   (b) merge_hdr with align on and deghost medium, with its peak memory (what the process
//       holds at the peak beyond what it held before the call, plus the frames the call was
//       given) over the three frames' bytes; the process's cache of large buffers given back
//       for reuse is emptied before the call but counts while it runs;
//   the memory bound: one pass over rows reading the three frames and writing one output;
//   the peer: Python OpenCV's createMergeDebevec on 8-bit (sRGB) copies of the same brackets,
//       its response from createCalibrateDebevec computed beforehand, timed inside Python
//       (best of three).
// Targets: (a) at least OpenCV's rate; (b)'s peak memory at most 2x the frames' bytes; both
// rates reported over the streaming pass's.
//
//   taskset -c 2-14 build/libs/merge/bench_merge_hdr
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <fstream>
#include <map>
#include <string>

#include "python_peer.h"
#include "zorva/base/large_pages.h"
#include "zorva/merge/hdr.h"
#include "zorva/raster/par_rows.h"

namespace {

namespace hdr = zorva::merge::hdr;
namespace zr = zorva::raster;
using zorva::merge::Deghost;
using zorva::merge::frame::Frame;

constexpr std::size_t WIDTH = 6000, HEIGHT = 4000;
constexpr double MEGAPIXELS = WIDTH * HEIGHT / 1e6;

constexpr const char* script = R"PY(
import sys, time
import numpy as np
import cv2
mode, folder = sys.argv[1], sys.argv[2]
W, H = 6000, 4000
if mode == "make":
    bgr = cv2.imread("/usr/share/libjxl-testdata/jxl/hdr_room.png", cv2.IMREAD_UNCHANGED)
    e = bgr[..., ::-1].astype(np.float64) / 65535.0
    a, b, c = 0.17883277, 0.28466892, 0.55991073
    lin = (np.where(e <= 0.5, e * e / 3.0, (np.exp((e - c) / a) + b) / 12.0) * 2.0).astype(np.float32)
    np.maximum(cv2.resize(lin, (W, H), interpolation=cv2.INTER_CUBIC), 0).astype(np.float32).tofile(f"{folder}/scene.f32")
    sys.exit(0)
scene = np.fromfile(f"{folder}/scene.f32", dtype=np.float32).reshape(H, W, 3)
def srgb8(v):
    v = np.clip(v, 0, 1)
    return np.round(np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055) * 255).astype(np.uint8)
frames = [srgb8(scene * 2.0 ** k)[..., ::-1].copy() for k in (-2, 0, 2)]
del scene
times = np.array([1 / 256, 1 / 64, 1 / 16], dtype=np.float32)
response = cv2.createCalibrateDebevec().process(frames, times)
merge = cv2.createMergeDebevec()
best = None
for _ in range(3):
    t0 = time.perf_counter()
    out = merge.process(frames, times, response)
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print(f"seconds {best:.6f}")
)PY";

const bench::ScriptFolder& folder() {
    static const bench::ScriptFolder d("zorva-bench-merge-hdr", "frames.py", script, std::uint64_t{400} << 20,
                                       "python3 with numpy and OpenCV, libjxl-testdata");
    return d;
}

// The bracket, made once; each merge takes a copy.
const std::vector<Frame>& bracket() {
    static const std::vector<Frame> frames = [] {
        zr::PixelVec<zr::Rgb> px(WIDTH * HEIGHT);
        std::ifstream in(folder() / "scene.f32", std::ios::binary);
        in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size() * sizeof(zr::Rgb)));
        if (!in) std::abort();
        const zr::RgbImage scene(WIDTH, HEIGHT, std::move(px));
        std::vector<Frame> out;
        for (const int k : {-2, 0, 2}) {
            Frame f;
            f.exposure = k;
            const float gain = std::exp2(static_cast<float>(k));
            // The brightest frame sees the scene shifted by (5.3, -3.1) px.
            const float dx = k == 2 ? -5.3f : 0.0f, dy = k == 2 ? 3.1f : 0.0f;
            f.image = zr::RgbImage::zeroed(WIDTH, HEIGHT);
            zr::par_rows(f.image.pixels(), WIDTH, [&](std::size_t y, std::span<zr::Rgb> row) {
                for (std::size_t x = 0; x < WIDTH; ++x) {
                    const zr::Rgb v = k == 2 ? scene.sample_bilinear(static_cast<float>(x) + 0.5f + dx,
                                                                    static_cast<float>(y) + 0.5f + dy)
                                             : scene(x, y);
                    row[x] = {std::min(v.r * gain, 1.0f), std::min(v.g * gain, 1.0f), std::min(v.b * gain, 1.0f)};
                }
            });
            out.push_back(std::move(f));
        }
        return out;
    }();
    return frames;
}

std::size_t frame_bytes() { return 3 * WIDTH * HEIGHT * sizeof(zr::Rgb); }

// kB from /proc/self/status.
std::size_t status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key)) return std::stoul(line.substr(std::strlen(key)));
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Merge(benchmark::State& state, hdr::HdrOptions options) {
    const auto& frames = bracket();
    double peak_ratio = 0;
    std::map<std::string, double> stage_seconds;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Frame> copy = frames;
        zorva::base::release_large_buffers();  // none kept from the last iteration
        const std::size_t before = status_kb("VmRSS:");
        reset_peak();
        state.ResumeTiming();
        // Each stage's time, from its report to the next one's (or the end).
        std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> marks;
        auto r = hdr::merge_hdr(std::move(copy), options, [&](std::string_view stage, float) {
            marks.emplace_back(std::string(stage), std::chrono::steady_clock::now());
            return true;
        });
        marks.emplace_back("", std::chrono::steady_clock::now());
        for (std::size_t k = 0; k + 1 < marks.size(); ++k)
            stage_seconds[marks[k].first] += std::chrono::duration<double>(marks[k + 1].second - marks[k].second).count();
        state.PauseTiming();
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        const double held = static_cast<double>(status_kb("VmHWM:") - before) * 1024.0 + static_cast<double>(frame_bytes());
        peak_ratio = std::max(peak_ratio, held / static_cast<double>(frame_bytes()));
        benchmark::DoNotOptimize(r->image.pixels().data());
        r = std::unexpected(zorva::merge::MergeError::cancelled());
        state.ResumeTiming();
    }
    state.counters["MP_per_s"] = benchmark::Counter(MEGAPIXELS * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["peak_over_frames"] = peak_ratio;
    for (const auto& [stage, seconds] : stage_seconds)
        state.counters["s_" + stage.substr(0, stage.find(' '))] = seconds / static_cast<double>(state.iterations());
}

void AlignOffDeghostNone(benchmark::State& state) { Merge(state, {.align = false, .deghost = Deghost::None}); }
void AlignOnDeghostMedium(benchmark::State& state) { Merge(state, {.align = true, .deghost = Deghost::Medium}); }

// Every pixel of the three frames read once and one output pixel written.
void Streaming(benchmark::State& state) {
    const auto& frames = bracket();
    zr::RgbImage out = zr::RgbImage::zeroed(WIDTH, HEIGHT);
    for (auto _ : state) {
        zr::par_rows(out.pixels(), WIDTH, [&](std::size_t y, std::span<zr::Rgb> row) {
            const zr::Rgb* a = frames[0].image.pixels().data() + y * WIDTH;
            const zr::Rgb* b = frames[1].image.pixels().data() + y * WIDTH;
            const zr::Rgb* c = frames[2].image.pixels().data() + y * WIDTH;
            for (std::size_t x = 0; x < WIDTH; ++x)
                row[x] = {a[x].r + b[x].r + c[x].r, a[x].g + b[x].g + c[x].g, a[x].b + b[x].b + c[x].b};
        });
        benchmark::DoNotOptimize(out.pixels().data());
    }
    state.counters["MP_per_s"] = benchmark::Counter(MEGAPIXELS * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void OpenCvDebevec(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = bench::number_after(bench::peer_output(folder().command("peer")), "seconds");
        if (seconds < 0) {
            state.SkipWithError("python3 with OpenCV failed");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["MP_per_s"] = MEGAPIXELS / seconds;
    }
}

}  // namespace

BENCHMARK(Streaming)->Name("streaming_pass/3x24mp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AlignOffDeghostNone)->Name("merge_hdr/a_align_off_deghost_none")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AlignOnDeghostMedium)->Name("merge_hdr/b_align_on_deghost_medium")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCvDebevec)->Name("opencv/merge_debevec_8bit")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
