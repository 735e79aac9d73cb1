// Panorama registration of 12 views of 24 megapixels: libjxl-testdata's flower photo as a
// distant scene, seen by twelve 6000 x 4000 frames of focal length 15000 px in a 4 x 3 grid
// (about 35 % overlap), rendered once with cv2.warpPerspective into a scratch folder as 8-bit
// PPM files (red, green, blue) and made linear on reading. Ours: the preparation of every frame
// (median luminance, working image of 1000 px, 1200 features), the matching of the 66 pairs,
// the first cameras with bundle adjustment and straightening, each alone, and register_frames
// whole, from the linear frames in memory. The peer, in the same run and on the same files:
// OpenCV's detail pipeline as its stitching_detailed sample runs it (resize to 0.6 megapixels,
// ORB, BestOf2NearestMatcher, leaveBiggestComponent, HomographyBasedEstimator,
// BundleAdjusterRay), timed inside Python from the decoded 8-bit frames in memory; it runs
// three times and reports the middle run, with its stages. Both are wall times; compare the
// medians of the repetitions. Target: our total no slower than OpenCV's.
//
//   taskset -c 2-14 build/libs/merge/bench_pano_register --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "linear_ppm.h"
#include "python_peer.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/align.h"
#include "zorva/merge/features.h"
#include "zorva/merge/pano/camera.h"
#include "zorva/merge/pano/register.h"

namespace {

namespace zm = zorva::merge;
namespace cam = zorva::merge::pano::camera;

constexpr std::size_t VIEWS = 12, WIDTH = 6000, HEIGHT = 4000;

constexpr const char* script = R"PY(
import sys, time
import numpy as np
import cv2
mode, folder = sys.argv[1], sys.argv[2]
W, H, F, SCENE_F, VIEWS = 6000, 4000, 15000.0, 1600.0, 12
if mode == "make":
    photo = cv2.imread("/usr/share/libjxl-testdata/jxl/flower/flower.png", cv2.IMREAD_COLOR)
    ph, pw = photo.shape[:2]
    def about(axis, deg):
        a = np.deg2rad(deg); c, s = np.cos(a), np.sin(a)
        return np.array([[1, 0, 0], [0, c, -s], [0, s, c]]) if axis == "x" else np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    k_frame = np.array([[F, 0, W / 2 - 0.5], [0, F, H / 2 - 0.5], [0, 0, 1]])
    k_scene = np.array([[SCENE_F, 0, pw / 2 - 0.5], [0, SCENE_F, ph / 2 - 0.5], [0, 0, 1]])
    n = 0
    for pitch in (-9.9, 0.0, 9.9):
        for yaw in (-22.05, -7.35, 7.35, 22.05):
            r = about("x", pitch) @ about("y", yaw)
            m = k_scene @ r.T @ np.linalg.inv(k_frame)
            view = cv2.warpPerspective(photo, m, (W, H), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                                       borderMode=cv2.BORDER_REFLECT)
            cv2.imwrite(f"{folder}/view-{n}.ppm", view)
            n += 1
    sys.exit(0)

images = [cv2.imread(f"{folder}/view-{k}.ppm", cv2.IMREAD_COLOR) for k in range(VIEWS)]
work_scale = min(1.0, np.sqrt(0.6e6 / (W * H)))
runs = []
for _ in range(3):
    t0 = time.perf_counter()
    finder = cv2.ORB.create()
    features = []
    for k, img in enumerate(images):
        small = cv2.resize(img, None, fx=work_scale, fy=work_scale, interpolation=cv2.INTER_LINEAR_EXACT)
        f = cv2.detail.computeImageFeatures2(finder, small)
        f.img_idx = k
        features.append(f)
    t1 = time.perf_counter()
    matcher = cv2.detail_BestOf2NearestMatcher(False, 0.3)
    pairwise = matcher.apply2(features)
    matcher.collectGarbage()
    t2 = time.perf_counter()
    kept = [int(i) for i in np.ravel(cv2.detail.leaveBiggestComponent(features, pairwise, 1.0))]
    if len(kept) != VIEWS:
        features = [features[i] for i in kept]
        pairwise = matcher.apply2(features)
    ok, cameras = cv2.detail_HomographyBasedEstimator().apply(features, pairwise, None)
    for c in cameras:
        c.R = c.R.astype(np.float32)
    adjuster = cv2.detail_BundleAdjusterRay()
    adjuster.setConfThresh(1.0)
    ok2, cameras = adjuster.apply(features, pairwise, cameras)
    t3 = time.perf_counter()
    runs.append((t3 - t0, t1 - t0, t2 - t1, t3 - t2))
mid = sorted(runs)[1]
print(f"seconds {mid[0]:.6f} prepare {mid[1]:.6f} match {mid[2]:.6f} adjust {mid[3]:.6f} placed {len(kept)} ok {int(ok and ok2)}")
)PY";

const bench::ScriptFolder& folder() {
    static const bench::ScriptFolder d("zorva-bench-pano-register", "views.py", script, std::uint64_t{1100} << 20,
                                       "python3 with numpy and OpenCV, libjxl-testdata");
    return d;
}

const std::vector<zm::Frame>& frames() {
    static const std::vector<zm::Frame> all = bench::read_view_frames<zm::Frame>(folder().path(), VIEWS, WIDTH, HEIGHT);
    return all;
}

struct Prepared {
    std::vector<zm::features::Features> features;
    std::vector<double> scales;
};

// As the registration prepares its frames.
Prepared prepare() {
    const auto& fs = frames();
    Prepared p{std::vector<zm::features::Features>(fs.size()), std::vector<double>(fs.size())};
    zorva::base::par_for(fs.size(), [&](std::size_t k) {
        const float m = zm::align::median_luma(fs[k].image, fs[k].clip);
        auto work = zm::align::work_image(fs[k].image, 1000, 0.18f / std::max(m, 1e-6f));
        p.features[k] = zm::features::detect(work.image, 1200);
        p.scales[k] = work.scale;
    });
    return p;
}

std::vector<cam::FrameSize> sizes() { return zm::pano::frame_sizes(frames()); }

void Prepare(benchmark::State& state) {
    frames();
    for (auto _ : state) benchmark::DoNotOptimize(prepare());
}

// The two steps of one frame's preparation, alone.
void WorkImage(benchmark::State& state) {
    const auto& f = frames().front();
    for (auto _ : state) benchmark::DoNotOptimize(zm::align::work_image(f.image, 1000, 1.0f));
}

void Detect(benchmark::State& state) {
    const auto work = zm::align::work_image(frames().front().image, 1000, 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(zm::features::detect(work.image, 1200));
}

void MatchPairs(benchmark::State& state) {
    const auto p = prepare();
    std::size_t pairs = 0;
    for (auto _ : state) {
        const auto found = cam::match_pairs(p.features, p.scales);
        pairs = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void Adjust(benchmark::State& state) {
    const auto p = prepare();
    const auto pairs = cam::match_pairs(p.features, p.scales);
    const auto component = cam::largest_component(VIEWS, pairs);
    const auto s = sizes();
    cam::Adjusted got;
    for (auto _ : state) {
        const double focal = cam::initial_focal(component, s, pairs, std::nullopt);
        const auto first = cam::initial_cameras(component, s, pairs, focal);
        got = cam::bundle_adjust(first, pairs, component.front(), 60);
        cam::straighten(got.cameras);
        benchmark::DoNotOptimize(got);
    }
    state.counters["rms_px"] = got.rms_after;
    state.counters["iterations"] = static_cast<double>(got.iterations);
    state.counters["placed"] = static_cast<double>(std::count_if(got.cameras.begin(), got.cameras.end(),
                                                                 [](const auto& c) { return c.has_value(); }));
}

void Total(benchmark::State& state) {
    const auto& fs = frames();
    double rms = 0, focal = 0;
    for (auto _ : state) {
        auto got = zm::pano::register_frames(fs, {});
        if (!got) {
            state.SkipWithError(got.error().message().c_str());
            break;
        }
        rms = got->rms_px;
        focal = got->cameras[0] ? got->cameras[0]->focal : 0;
        benchmark::DoNotOptimize(got);
    }
    state.counters["rms_px"] = rms;
    state.counters["focal_px"] = focal;
}

using bench::number_after;

// The detail pipeline's middle time of three as the manual time, its stages as counters.
void OpenCv(benchmark::State& state) {
    const std::string cmd = folder().command("peer");
    for (auto _ : state) {
        const std::string out = bench::peer_output(cmd);
        const double seconds = number_after(out, "seconds");
        if (seconds < 0 || number_after(out, "ok") != 1) {
            state.SkipWithError("python3 with OpenCV failed");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["prepare_ms"] = 1000 * number_after(out, "prepare");
        state.counters["match_ms"] = 1000 * number_after(out, "match");
        state.counters["adjust_ms"] = 1000 * number_after(out, "adjust");
        state.counters["placed"] = number_after(out, "placed");
    }
}

}  // namespace

BENCHMARK(Prepare)->Name("prepare/12x24mp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorkImage)->Name("work_image/24mp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Detect)->Name("detect/1000px")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MatchPairs)->Name("match_pairs/66_pairs")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Adjust)->Name("cameras_and_adjust/12_views")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Total)->Name("register_frames/12x24mp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCv)->Name("opencv_detail/12x24mp")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
