// The software painter against Mesa's llvmpipe on one 1600 × 1000 ImGui frame (widgets,
// text, images, clips), in the same run.
//
//   software   the draw lists cloned and painted on all cores
//   llvmpipe   ImGui's OpenGL 3 backend drawing the same draw data offscreen, read back
//
// Counters: ms, the best run of each (other work on a shared machine only ever adds time),
// and x_llvmpipe, the painter's best over llvmpipe's. Target: within 2× of llvmpipe.
//
//   damaged    the part of the frame a change of its Exposure slider damages (the slider's row,
//              700 × 24 pixels) drawn again by each, as a window drawing only what changed
//              draws it: software_part_ms, llvmpipe_part_ms (finished, not read back), and the
//              window renderer libs/gpu's rule picks by them on a software rasteriser (label).
// Needs a display with GLX:
//
//   tests/support/with-xvfb -screen 0 1920x1200x24 -- build/libs/ui/bench_softpaint
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "imgui_oracle_frame.h"
#include "zorva/gpu/backend.h"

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

void BM_damaged(benchmark::State& state) {
    Oracle oracle;
    if (!oracle.error().empty()) {
        state.SkipWithError(oracle.error().c_str());
        return;
    }
    // The "Library" panel's Exposure slider row.
    constexpr int X0 = 44, Y0 = 112, X1 = 744, Y1 = 136;
    (void)oracle.draw_gl();
    double best_soft = std::numeric_limits<double>::infinity(), best_gl = best_soft;
    for (auto _ : state) {
        double t = seconds();
        auto soft = oracle.draw_software_part(X0, Y0, X1, Y1);
        best_soft = std::min(best_soft, seconds() - t);
        benchmark::DoNotOptimize(soft.pixels.data());
        t = seconds();
        oracle.draw_gl_part(X0, Y0, X1, Y1);
        best_gl = std::min(best_gl, seconds() - t);
    }
    state.counters["software_part_ms"] = best_soft * 1e3;
    state.counters["llvmpipe_part_ms"] = best_gl * 1e3;
    const auto verdict = zorva::gpu::backend::software_rasteriser_choice({best_gl * 1e3, best_soft * 1e3});
    state.SetLabel(verdict.renderer.name());
}
BENCHMARK(BM_damaged)->Name("damaged")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
