// Hole filling: `complete` with the spot values on a fill spot's window, beside OpenCV's
// Telea inpainting (cv2.inpaint, radius 3, timed inside Python) and G'MIC's PatchMatch
// inpainting (inpaint_matchpatch, patch size 7, timed by its own tic and toc) on the same
// inputs in the same run. Windows: a 307 x 307 box around a disc hole of radius 51 px (a
// fill spot of size 0.02 in a 2560 px render) and 921 x 921 around one of 154 px, cut from
// libjxl-testdata's flower photo. Ours and Telea run on the first 4 processors, G'MIC on 4 and on 1.
// Target: ours no slower than G'MIC's PatchMatch.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "contest.h"
#include "scratch_dir.h"
#include "zorva/inpaint/patchmatch.h"

namespace {

constexpr unsigned threads = 4;

constexpr const char* inputs_script = R"PY(
import sys, time
import numpy as np
from PIL import Image
import cv2
mode, folder = sys.argv[1], sys.argv[2]
if mode == "make":
    img = np.asarray(Image.open("/usr/share/libjxl-testdata/jxl/flower/flower.png").convert("RGB"))
    for side, radius in ((307, 51), (921, 154)):
        h, w = img.shape[:2]
        y0, x0 = (h - side) // 2, (w - side) // 2
        crop = np.ascontiguousarray(img[y0:y0 + side, x0:x0 + side])
        yy, xx = np.mgrid[0:side, 0:side]
        hole = (xx + 0.5 - side / 2) ** 2 + (yy + 0.5 - side / 2) ** 2 <= radius * radius
        v = crop.astype(np.float64) / 255.0
        lin = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)
        Image.fromarray(crop).save(f"{folder}/box{side}.png")
        Image.fromarray(hole.astype(np.uint8) * 255).save(f"{folder}/mask{side}.png")
        lin.tofile(f"{folder}/box{side}.f32")
        hole.astype(np.uint8).tofile(f"{folder}/hole{side}.u8")
else:
    side = int(sys.argv[3])
    crop = np.asarray(Image.open(f"{folder}/box{side}.png").convert("RGB"))
    mask = np.asarray(Image.open(f"{folder}/mask{side}.png"))
    best = None
    for _ in range(3):
        t0 = time.perf_counter()
        cv2.inpaint(crop, mask, 3, cv2.INPAINT_TELEA)
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    print(f"seconds {best:.6f}")
)PY";

const bench::ScratchDir& folder() {
    static const bench::ScratchDir d("zorva-bench-inpaint");
    static const bool made_once = [] {
        std::ofstream(d / "inputs.py") << inputs_script;
        const auto made = bench::contest::run({"/usr/bin/python3", (d / "inputs.py").string(), "make", d.path().string()},
                                              threads, {}, (d / "make.log").string());
        if (!made.ok) {
            std::fprintf(stderr, "could not cut the windows (python3 with numpy, Pillow and OpenCV, libjxl-testdata)\n");
            std::abort();
        }
        return true;
    }();
    (void)made_once;
    return d;
}

template <class T>
std::vector<T> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<T> out(static_cast<std::size_t>(in.tellg()) / sizeof(T));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(T)));
    return out;
}

// The first number after `key` in a program's log, or a negative value.
double number_after(const std::filesystem::path& log, const std::string& key) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::smatch m;
    if (std::regex_search(s, m, std::regex(key + R"(\s*([0-9.]+))"))) return std::stod(m[1]);
    return -1.0;
}

void Complete(benchmark::State& state) {
    const auto side = static_cast<std::size_t>(state.range(0));
    const auto pixels = read_all<float>(folder() / ("box" + std::to_string(side) + ".f32"));
    const auto hole = read_all<std::uint8_t>(folder() / ("hole" + std::to_string(side) + ".u8"));
    oneapi::tbb::task_arena arena(threads);
    for (auto _ : state) {
        arena.execute([&] {
            auto out = zorva::inpaint::patchmatch::complete(side, side, 3, pixels, hole, {3, 8, 2, 2, 96, 1});
            if (!out) state.SkipWithError("no completion");
            benchmark::DoNotOptimize(out);
        });
    }
}

// One timed run of another program per iteration, its own reported time as the manual time.
void Peer(benchmark::State& state, bool gmic) {
    const std::string side = std::to_string(state.range(0));
    const auto& dir = folder();
    const auto log = dir / ((gmic ? "gmic" : "telea") + side + ".log");
    for (auto _ : state) {
        std::vector<std::string> argv;
        if (gmic) {
            argv = {"gmic", (dir / ("box" + side + ".png")).string(), (dir / ("mask" + side + ".png")).string(), "tic",
                    "inpaint_matchpatch[0]", "[1],7", "toc"};
        } else {
            argv = {"/usr/bin/python3", (dir / "inputs.py").string(), "telea", dir.path().string(), side};
        }
        const auto run = bench::contest::run(argv, static_cast<unsigned>(state.range(1)), {}, log.string());
        const double seconds = number_after(log, gmic ? "Elapsed time:" : "seconds");
        if (!run.ok || seconds < 0) {
            state.SkipWithError(gmic ? "gmic failed (scripts/install-deps)" : "python3 with OpenCV failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void Gmic(benchmark::State& state) { Peer(state, true); }
void Telea(benchmark::State& state) { Peer(state, false); }

}  // namespace

BENCHMARK(Complete)->Arg(307)->Arg(921)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// Arguments: the window's side, the processors. G'MIC also on one, where its threads do not
// wait for each other.
BENCHMARK(Gmic)->Args({307, threads})->Args({921, threads})->Args({307, 1})->Args({921, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(Telea)->Args({307, threads})->Args({921, threads})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
