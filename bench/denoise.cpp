// The tiled denoise run with the processor runner beside PyTorch running the same network:
//   DenoiseBayer      denoise_bayer on a 12 MP mosaic (4000 × 3000) with a CpuRunner, 4 tiles at
//                     once (the run's cap), tile 256, overlap 32; counters MP_per_s, and beside
//                     it torch4_MP_per_s and torch_all_MP_per_s (PyTorch over the same tiles,
//                     torch.set_num_threads(4) and all processors) and of_torch4 (target >= 0.5)
//   PyTorch/<threads> PyTorch alone over the run's tiles (manual time: the peer's median)
// The network is a tiny U-Net (16 channels, 32 at half size) that bench/denoise_peer.py writes
// with onnx.helper into a scratch folder when the program starts; the peer builds it in
// PyTorch from the same file's weights (eval under torch.inference_mode(), batches of 4 tiles)
// and runs in the same run. PyTorch's time covers only the network; ours covers the whole run
// (packing, gain, blending, normalising). Without python3-torch (scripts/install-deps --bench)
// the PyTorch numbers are missing and the program says why.
//
//   build/libs/denoise/bench_denoise
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "python_peer.h"
#include "scratch_dir.h"
#include "zorva/base/parallel.h"
#include "zorva/denoise/cpu/cpu_runner.h"
#include "zorva/denoise_core/run/run.h"
#include "zorva/denoise_core/tiles.h"

namespace {

using namespace zorva::denoise;
namespace run = zorva::denoise_core::run;
namespace bayer = zorva::denoise_core::bayer;

constexpr std::size_t W = 4000, H = 3000, TILE = 256, OVERLAP = 32;
constexpr double MEGAPIXELS = W * H / 1e6;
const std::string PEER = std::string(ZORVA_SOURCE_DIR) + "/bench/denoise_peer.py";

struct Setup {
    Setup();
    bench::ScratchDir dir{"bench-denoise"};
    std::optional<cpu::CpuRunner> runner;
    std::vector<float> mosaic;
    std::map<int, double> torch_seconds;  // by thread count; missing when the peer failed
};

// A smooth scene with sensor-like noise, RGGB.
std::vector<float> scene() {
    std::vector<float> m(W * H);
    zorva::base::par_for(H, [&](std::size_t y) {
        std::mt19937 rng(static_cast<std::uint32_t>(y));
        std::normal_distribution<float> noise(0.0f, 0.01f);
        for (std::size_t x = 0; x < W; ++x) {
            const float u = static_cast<float>(x) / W, v = static_cast<float>(y) / H;
            const float level = (x % 2 == 0 && y % 2 == 0) ? 0.2f + 0.4f * u * v : (x % 2 && y % 2) ? 0.1f + 0.5f * v * v : 0.3f + 0.3f * u;
            m[y * W + x] = std::clamp(level + noise(rng), 0.0f, 1.0f);
        }
    });
    return m;
}

// The run's tiles as the runner is given them, into one file for the peer.
void write_tiles(const std::vector<float>& mosaic, const std::string& path) {
    const std::size_t cells_x = (W + 1) / 2, cells_y = (H + 1) / 2;
    std::ofstream out(path, std::ios::binary);
    std::vector<float> tile(4 * TILE * TILE);
    for (const std::size_t y : zorva::denoise_core::tiles::starts(cells_y, TILE, OVERLAP))
        for (const std::size_t x : zorva::denoise_core::tiles::starts(cells_x, TILE, OVERLAP)) {
            if (!bayer::pack_tile(mosaic, W, H, {}, x, y, TILE, tile)) std::abort();
            out.write(reinterpret_cast<const char*>(tile.data()), static_cast<std::streamsize>(tile.size() * sizeof(float)));
        }
}

int processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The network, the runner, the mosaic, and the peer's times over the run's tiles.
Setup::Setup() {
    Setup& made = *this;
    {
        const std::string dir = made.dir.path().string();
        if (std::system(("/usr/bin/python3 '" + PEER + "' make '" + dir + "'").c_str()) != 0) {
            std::fprintf(stderr, "could not write the network (python3 with python3-onnx)\n");
            std::abort();
        }
        zorva::denoise_core::manifest::DenoiserManifest m;
        m.id = "bench-unet";
        m.name = "Tiny U-Net";
        m.version = "1";
        m.tile = TILE;
        m.overlap = OVERLAP;
        auto r = cpu::CpuRunner::load(made.dir / "unet.onnx", m);
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error().message().c_str());
            std::abort();
        }
        made.runner.emplace(std::move(*r));
        made.mosaic = scene();
        const std::string tiles = (made.dir / "tiles.f32").string();
        write_tiles(made.mosaic, tiles);
        for (const int threads : {4, processors()}) {
            const std::string out = bench::peer_output("/usr/bin/python3 '" + PEER + "' torch '" + dir + "/unet.onnx' '" +
                                                       tiles + "' " + std::to_string(TILE) + " " + std::to_string(threads) + " 3");
            const double seconds = bench::number_after(out, "seconds");
            if (seconds > 0) {
                made.torch_seconds[threads] = seconds;
            } else {
                std::fprintf(stderr, "the PyTorch peer did not run on %d threads, its numbers are missing: %s\n", threads,
                             out.c_str());
            }
        }
        std::filesystem::remove(tiles);
    }
}

Setup& setup() {
    static Setup s;
    return s;
}

void DenoiseBayer(benchmark::State& state) {
    Setup& s = setup();
    run::RunOptions options;
    options.tile = TILE;
    options.overlap = OVERLAP;
    options.parallel = 4;
    options.clip = 0.99f;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto out = run::denoise_bayer(s.mosaic, W, H, {}, *s.runner, options, {});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!out) {
            state.SkipWithError(out.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->pixels().data());
    }
    const double ours = MEGAPIXELS * static_cast<double>(state.iterations()) / seconds;
    state.counters["MP_per_s"] = ours;
    if (auto t = s.torch_seconds.find(4); t != s.torch_seconds.end()) {
        state.counters["torch4_MP_per_s"] = MEGAPIXELS / t->second;
        state.counters["of_torch4"] = ours / (MEGAPIXELS / t->second);
    }
    if (auto t = s.torch_seconds.find(processors()); t != s.torch_seconds.end())
        state.counters["torch_all_MP_per_s"] = MEGAPIXELS / t->second;
}
BENCHMARK(DenoiseBayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PyTorch(benchmark::State& state) {
    Setup& s = setup();
    const auto t = s.torch_seconds.find(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (t == s.torch_seconds.end()) {
            state.SkipWithError("the peer failed (python3-torch: scripts/install-deps --bench)");
            break;
        }
        state.SetIterationTime(t->second);
    }
    if (t != s.torch_seconds.end()) state.counters["MP_per_s"] = MEGAPIXELS / t->second;
}
BENCHMARK(PyTorch)->Arg(4)->Arg(processors())->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
