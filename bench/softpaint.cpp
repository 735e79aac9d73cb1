// The software painter against Mesa's llvmpipe on one 1600 × 1000 ImGui frame (widgets,
// text, images, clips), in the same run.
//
//   software   the draw lists cloned and painted on all cores
//   llvmpipe   ImGui's OpenGL 3 backend drawing the same draw data offscreen, read back
//
// Counters: ms, the best run of each (other work on a shared machine only ever adds time),
// and x_llvmpipe, the painter's best over llvmpipe's. Target: within 2× of llvmpipe.
// Needs a display with GLX:
//
//   tests/support/with-xvfb -screen 0 1920x1200x24 -- build/libs/ui/bench_softpaint
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "imgui_oracle_frame.h"

namespace {

using zorva_test::imgui_oracle::Oracle;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_softpaint_vs_llvmpipe(benchmark::State& state) {
    Oracle oracle;
    if (!oracle.error().empty()) {
        state.SkipWithError(oracle.error().c_str());
        return;
    }
    double best_soft = std::numeric_limits<double>::infinity(), best_gl = best_soft;
    for (auto _ : state) {
        double t = seconds();
        auto soft = oracle.draw_software();
        best_soft = std::min(best_soft, seconds() - t);
        benchmark::DoNotOptimize(soft.pixels.data());
        t = seconds();
        auto gl = oracle.draw_gl();
        best_gl = std::min(best_gl, seconds() - t);
        benchmark::DoNotOptimize(gl.pixels.data());
    }
    state.counters["software_ms"] = best_soft * 1e3;
    state.counters["llvmpipe_ms"] = best_gl * 1e3;
    state.counters["x_llvmpipe"] = best_soft / best_gl;
    state.SetLabel(oracle.renderer());
}
BENCHMARK(BM_softpaint_vs_llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
