// Frame alignment at 24 megapixels: two 6000 x 4000 linear frames (libjxl-testdata's flower
// photo resampled, the second shifted by (7.3, -4.6) px with cv2.warpAffine), made once into a
// scratch folder. Ours: work_image at 1,200, detect with a budget of 1,500, match_features and
// align_pair, each alone and all together for the pair (total: the two frames' working images
// and features side by side, as the HDR merge makes them). The peer, in the same run and
// on the same files: Python OpenCV resize with INTER_AREA to 1,200, cornerHarris (the 1,500
// strongest local maxima), ORB descriptors at them, a cross-checked Hamming BFMatcher and
// findHomography with RANSAC, timed inside Python (best of three). Both report error_px, the
// mean distance over the frame's corners between the found and the true motion.
// Target: ours at most 2x OpenCV's time, with an error no worse than its.
//
//   taskset -c 2-14 build/libs/merge/bench_merge_features
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "python_peer.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/align.h"
#include "zorva/merge/features.h"

namespace {

namespace al = zorva::merge::align;
namespace ft = zorva::merge::features;

constexpr std::size_t WIDTH = 6000, HEIGHT = 4000;
constexpr double SHIFT_X = 7.3, SHIFT_Y = -4.6;

constexpr const char* script = R"PY(
import sys, time
import numpy as np
from PIL import Image
import cv2
mode, folder = sys.argv[1], sys.argv[2]
W, H, SIDE = 6000, 4000, 1200
if mode == "make":
    v = np.asarray(Image.open("/usr/share/libjxl-testdata/jxl/flower/flower.png").convert("RGB"), dtype=np.float64) / 255.0
    lin = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)
    big = np.maximum(cv2.resize(lin, (W, H), interpolation=cv2.INTER_CUBIC), 0).astype(np.float32)
    big.tofile(f"{folder}/reference.f32")
    m = np.float32([[1, 0, float(sys.argv[3])], [0, 1, float(sys.argv[4])]])
    cv2.warpAffine(big, m, (W, H), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT).tofile(f"{folder}/shifted.f32")
    sys.exit(0)
dx, dy = float(sys.argv[3]), float(sys.argv[4])
frames = [np.fromfile(f"{folder}/{n}.f32", dtype=np.float32).reshape(H, W, 3) for n in ("reference", "shifted")]
scale = SIDE / W

def features(img):
    small = cv2.resize(img, (SIDE, round(H * scale)), interpolation=cv2.INTER_AREA)
    g = np.clip(0.25 * small[..., 0] + 0.6 * small[..., 1] + 0.15 * small[..., 2], 0, 1) ** np.float32(0.45454544)
    r = cv2.cornerHarris(g, 3, 3, 0.04)
    peaks = (r == cv2.dilate(r, np.ones((3, 3), np.uint8))) & (r > 0.01 * r.max())
    ys, xs = np.nonzero(peaks)
    keep = np.argsort(-r[ys, xs])[:1500]
    kps = [cv2.KeyPoint(float(x), float(y), 31) for x, y in zip(xs[keep], ys[keep])]
    return cv2.ORB_create(edgeThreshold=31).compute((g * 255).astype(np.uint8), kps)

best = None
for _ in range(3):
    t0 = time.perf_counter()
    (ka, da), (kb, db) = features(frames[0]), features(frames[1])
    pairs = cv2.BFMatcher(cv2.NORM_HAMMING, crossCheck=True).match(da, db)
    a = np.float32([ka[p.queryIdx].pt for p in pairs])
    b = np.float32([kb[p.trainIdx].pt for p in pairs])
    h, _ = cv2.findHomography(a, b, cv2.RANSAC, 3.0)
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
# From working pixels with integer centres to full-size pixels with centres at +0.5.
to_work = np.array([[scale, 0, 0.5 * scale - 0.5], [0, scale, 0.5 * scale - 0.5], [0, 0, 1]])
full = np.linalg.inv(to_work) @ h @ to_work
c = np.array([[0, 0, 1], [W, 0, 1], [W, H, 1], [0, H, 1]], dtype=np.float64)
p = c @ full.T
err = np.mean(np.hypot(p[:, 0] / p[:, 2] - (c[:, 0] + dx), p[:, 1] / p[:, 2] - (c[:, 1] + dy)))
print(f"seconds {best:.6f} error {err:.6f} matches {len(pairs)}")
)PY";

const bench::ScriptFolder& folder() {
    static const bench::ScriptFolder d("zorva-bench-merge-features", "frames.py", script, std::uint64_t{700} << 20,
                                       "python3 with numpy, Pillow and OpenCV, libjxl-testdata",
                                       std::to_string(SHIFT_X) + " " + std::to_string(SHIFT_Y));
    return d;
}

const zorva::raster::RgbImage& frame(int k) {
    auto read = [](const char* name) {
        zorva::raster::PixelVec<zorva::raster::Rgb> px(WIDTH * HEIGHT);
        std::ifstream in(folder() / name, std::ios::binary);
        in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size() * sizeof(zorva::raster::Rgb)));
        if (!in) std::abort();
        return zorva::raster::RgbImage(WIDTH, HEIGHT, std::move(px));
    };
    static const zorva::raster::RgbImage reference = read("reference.f32"), shifted = read("shifted.f32");
    return k == 0 ? reference : shifted;
}

double error_px(const al::Alignment& a) {
    double sum = 0;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {6000.0, 0.0}, {6000.0, 4000.0}, {0.0, 4000.0}}) {
        const auto p = a.transform.apply(x, y);
        sum += std::hypot(p.x - (x + SHIFT_X), p.y - (y + SHIFT_Y));
    }
    return sum / 4;
}

void WorkImage(benchmark::State& state) {
    const auto& img = frame(0);
    for (auto _ : state) benchmark::DoNotOptimize(al::work_image(img, 1200, 1.0f));
}

void Detect(benchmark::State& state) {
    const auto work = al::work_image(frame(0), 1200, 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(ft::detect(work.image, 1500));
}

void MatchFeatures(benchmark::State& state) {
    const auto a = ft::detect(al::work_image(frame(0), 1200, 1.0f).image, 1500);
    const auto b = ft::detect(al::work_image(frame(1), 1200, 1.0f).image, 1500);
    for (auto _ : state) benchmark::DoNotOptimize(ft::match_features(a, b, 0.8f));
    state.counters["matches"] = static_cast<double>(ft::match_features(a, b, 0.8f).size());
}

void AlignPair(benchmark::State& state) {
    const auto wa = al::work_image(frame(0), 1200, 1.0f);
    const auto a = ft::detect(wa.image, 1500);
    const auto b = ft::detect(al::work_image(frame(1), 1200, 1.0f).image, 1500);
    al::Alignment found;
    for (auto _ : state) benchmark::DoNotOptimize(found = al::align_pair(a, b, WIDTH, HEIGHT, 2, wa.scale));
    state.counters["error_px"] = error_px(found);
}

// Both frames from their pixels to the alignment, the two frames side by side as the HDR
// merge runs them.
void Total(benchmark::State& state) {
    frame(0), frame(1);
    al::Alignment found;
    for (auto _ : state) {
        al::WorkImage wa, wb;
        ft::Features fa, fb;
        zorva::base::par_invoke(
            [&] {
                wa = al::work_image(frame(0), 1200, 1.0f);
                fa = ft::detect(wa.image, 1500);
            },
            [&] {
                wb = al::work_image(frame(1), 1200, 1.0f);
                fb = ft::detect(wb.image, 1500);
            });
        found = al::align_pair(fa, fb, WIDTH, HEIGHT, 2, wa.scale);
        benchmark::DoNotOptimize(found);
    }
    state.counters["error_px"] = error_px(found);
    state.counters["inliers"] = static_cast<double>(found.inliers);
    if (found.model != "translation") state.SkipWithError("not aligned by a translation");
}

using bench::number_after;

// The OpenCV pipeline's own best time of three as the manual time.
void OpenCv(benchmark::State& state) {
    const std::string cmd = folder().command("peer");
    for (auto _ : state) {
        const std::string out = bench::peer_output(cmd);
        const double seconds = number_after(out, "seconds");
        if (seconds < 0) {
            state.SkipWithError("python3 with OpenCV failed");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["error_px"] = number_after(out, "error");
        state.counters["matches"] = number_after(out, "matches");
    }
}

}  // namespace

BENCHMARK(WorkImage)->Name("work_image/24mp_to_1200")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Detect)->Name("detect/1200_budget_1500")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MatchFeatures)->Name("match_features/1500x1500")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AlignPair)->Name("align_pair/1500x1500")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Total)->Name("total/24mp_pair")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCv)->Name("opencv/24mp_pair")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
