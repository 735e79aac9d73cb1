// The demo scenes painted at a thumbnail size (512 px long side, four samples per pixel) and
// at a screen size (2560 px, one sample), every kind, through a worker pool of their own
// (a oneTBB arena with the default thread count, as the demo rendering service paints them)
// and with render_fit_serial on one thread, in the same run.
//
// Counters: MP/s, output megapixels per second. The pool runs are timed on the wall clock,
// the serial runs on the thread's own CPU time, which other programs on a shared machine do
// not inflate; busy_threads, the process's CPU time over the wall time of the pool runs,
// tells how many of the pool's threads the machine actually gave it. Target: the pool at
// least 0.75 x the core count faster than serial at 2560 px.
//
//   build/bench/bench_scenes   (or build/libs/scenes/bench_scenes)
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <thread>

#include <oneapi/tbb/task_arena.h>

#include "timing.h"
#include "zorva/scenes/scene.h"

using namespace zorva::scenes;

namespace {

const Scene& scene_of(SceneKind kind) {
    static const auto scenes = demo_library();
    for (const Scene& s : scenes) {
        if (s.kind == kind) return s;
    }
    return scenes.front();
}

oneapi::tbb::task_arena& pool() {
    static oneapi::tbb::task_arena arena;
    return arena;
}

double process_cpu() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void paint(benchmark::State& state, SceneKind kind, std::size_t side, bool serial) {
    const Scene& scene = scene_of(kind);
    const auto size = scene.fit(side);
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const double c0 = process_cpu();
        const double t0 = bench::now(serial);
        zorva::raster::RgbImage img;
        if (serial) {
            img = scene.render_fit_serial(side);
        } else {
            pool().execute([&] { img = scene.render_fit(side); });
        }
        benchmark::DoNotOptimize(img.pixels().data());
        const double elapsed = bench::now(serial) - t0;
        cpu += process_cpu() - c0;
        wall += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(size.width * size.height) * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = serial ? 1 : pool().max_concurrency();
    if (!serial && wall > 0) state.counters["busy_threads"] = cpu / wall;
}

const char* NAMES[] = {"MountainLake", "Dunes", "Seascape", "Aurora", "ForestFog",
                       "Lavender",     "Flower", "Canyon",  "Lagoon", "BluePeaks"};

int register_all() {
    for (int k = 0; k < SCENE_KIND_COUNT; ++k) {
        const auto kind = static_cast<SceneKind>(k);
        for (const std::size_t side : {std::size_t{512}, std::size_t{2560}}) {
            for (const bool serial : {false, true}) {
                const std::string name = std::string(NAMES[k]) + "/" + std::to_string(side) + (serial ? "/serial" : "/pool");
                auto* b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { paint(s, kind, side, serial); });
                b->UseManualTime()->Unit(benchmark::kMillisecond);
                if (side == 2560) b->Iterations(serial ? 1 : 3);
            }
        }
    }
    return 0;
}

[[maybe_unused]] const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
