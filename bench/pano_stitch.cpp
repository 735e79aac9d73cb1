// The whole panorama stitch of three 24-megapixel views at full size: libjxl-testdata's flower
// photo as a distant scene, seen by three 6000 x 4000 frames of focal length 6000 px, 37.2° of
// yaw apart (30 % overlap), rendered once with cv2.warpPerspective into a scratch folder as
// 8-bit PPM files and made linear here. Ours: pano::stitch with the default options (at most
// 512 megapixels, so scale 1), its wall time per stage from the stage reports and its peak
// resident memory (what the process holds at the peak beyond what it held before the frames
// were copied for the call) against the frames' float bytes. The peer, in the same run and on
// the same files: OpenCV's Stitcher in PANORAMA mode at full composing resolution, timed
// inside Python from the decoded 8-bit frames, with its own peak memory beyond the decoded
// frames. Targets: wall time at most OpenCV's; peak memory at most 4x the frames' float bytes.
//
//   taskset -c 2-14 build/libs/merge/bench_pano_stitch --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "linear_ppm.h"
#include "python_peer.h"
#include "zorva/base/large_pages.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/pano/stitch.h"

namespace {

namespace zm = zorva::merge;
namespace zmp = zorva::merge::pano;

constexpr std::size_t VIEWS = 3, WIDTH = 6000, HEIGHT = 4000;

constexpr const char* script = R"PY(
import resource, sys, time
import numpy as np
import cv2
mode, folder = sys.argv[1], sys.argv[2]
W, H, F, SCENE_F, STEP = 6000, 4000, 6000.0, 540.0, 37.2
if mode == "make":
    photo = cv2.imread("/usr/share/libjxl-testdata/jxl/flower/flower.png", cv2.IMREAD_COLOR)
    ph, pw = photo.shape[:2]
    def about_y(deg):
        a = np.deg2rad(deg); c, s = np.cos(a), np.sin(a)
        return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    k_frame = np.array([[F, 0, W / 2 - 0.5], [0, F, H / 2 - 0.5], [0, 0, 1]])
    k_scene = np.array([[SCENE_F, 0, pw / 2 - 0.5], [0, SCENE_F, ph / 2 - 0.5], [0, 0, 1]])
    for n, yaw in enumerate((-STEP, 0.0, STEP)):
        m = k_scene @ about_y(yaw).T @ np.linalg.inv(k_frame)
        view = cv2.warpPerspective(photo, m, (W, H), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                                   borderMode=cv2.BORDER_REFLECT)
        cv2.imwrite(f"{folder}/view-{n}.ppm", view)
    sys.exit(0)

images = [cv2.imread(f"{folder}/view-{k}.ppm", cv2.IMREAD_COLOR) for k in range(3)]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
stitcher = cv2.Stitcher.create(cv2.Stitcher_PANORAMA)
stitcher.setCompositingResol(-1.0)  # ORIG_RESOL
status, pano = stitcher.stitch(images)
seconds = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
h, w = pano.shape[:2] if pano is not None else (0, 0)
print(f"seconds {seconds:.6f} ok {int(status == cv2.Stitcher_OK)} peak_rss_MB {(peak - before) / 1024:.1f} width {w} height {h}")
)PY";

const bench::ScriptFolder& folder() {
    static const bench::ScriptFolder d("zorva-bench-pano-stitch", "views.py", script, std::uint64_t{300} << 20,
                                       "python3 with numpy and OpenCV, libjxl-testdata");
    return d;
}

const std::vector<zm::Frame>& frames() {
    static const std::vector<zm::Frame> all = bench::read_view_frames<zm::Frame>(folder().path(), VIEWS, WIDTH, HEIGHT);
    return all;
}

// A "Vm..:" line of /proc/self/status in megabytes: VmHWM, the peak resident memory since the
// last reset (Linux's clear_refs "5"), or VmRSS, the present one.
double status_mb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return -1;
}
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

using Clock = std::chrono::steady_clock;

void Stitch(benchmark::State& state) {
    const auto& fs = frames();
    const double frame_mb = double(VIEWS * WIDTH * HEIGHT) * sizeof(zorva::raster::Rgb) / (1024.0 * 1024.0);
    std::map<std::string, double> stage_ms;
    double peak = 0;
    std::size_t out_w = 0, out_h = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zorva::base::release_large_buffers();  // else the buffers kept for reuse hide the peak
        const double base = status_mb("VmRSS");
        reset_peak_rss();
        auto copies = fs;
        std::string stage = "Starting";
        auto since = Clock::now();
        const auto mark = [&](std::string_view next) {
            const auto now = Clock::now();
            stage_ms[stage] += std::chrono::duration<double, std::milli>(now - since).count();
            stage = std::string(next);
            since = now;
        };
        state.ResumeTiming();
        auto got = zmp::stitch(std::move(copies), {}, [&](std::string_view next, float) {
            if (next != stage) mark(next);
            return true;
        });
        mark("done");
        state.PauseTiming();
        if (!got) {
            state.SkipWithError(got.error().message().c_str());
            break;
        }
        peak = std::max(peak, status_mb("VmHWM") - base);
        out_w = got->image.width();
        out_h = got->image.height();
        got = std::unexpected(zm::MergeError::cancelled());
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    for (const auto& [name, ms] : stage_ms) {
        std::string key = name;
        for (auto& c : key)
            if (c == ' ') c = '_';
        state.counters[key + "_ms"] = ms / runs;
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["peak_over_frames"] = peak / frame_mb;
    state.counters["frames_MB"] = frame_mb;
    state.counters["width"] = static_cast<double>(out_w);
    state.counters["height"] = static_cast<double>(out_h);
}

void OpenCv(benchmark::State& state) {
    bench::run_timed_peer(state, folder().command("peer"), {"ok", "peak_rss_MB", "width", "height"});
}

}  // namespace

BENCHMARK(Stitch)->Name("stitch/3x24mp")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OpenCv)->Name("opencv_stitcher/3x24mp")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
