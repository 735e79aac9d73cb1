// "faces.pump" on a library of 100,000 photos, one face each still to embed, while the face
// workers are busy: one call per frame must stay within a sixteenth of a 60 Hz frame (p99 at
// most 1 ms; the calls' p50 and p99 are reported as counters). Also the time of building the
// queue of photos to do over the whole library. The recogniser is the tests' tiny one, written
// by their script with python3-onnx.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "percentiles.h"
#include "scratch_dir.h"
#include "tiny_recogniser.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"

namespace {

namespace zm = zorva::catalog::model;
namespace imp = zorva::engine::cmd::face_recognize::imp;

constexpr std::uint64_t PHOTOS = 100'000;

bench::ScratchDir& scratch() {
    static bench::ScratchDir d("bench-faces-pump");
    return d;
}

zorva::engine::Session& library() {
    static zorva::engine::Session s = [] {
        zorva::engine::Session made;
        made.face_models_dir = scratch().path() / "face-models";
        bench::install_tiny_recogniser(*made.face_models_dir, scratch().path() / "script.log");
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::demo(3), "demo.jpg", "JPG", 600, 400,
                                       "2026-09-28T09:30:00");
            p.meta.regions.push_back({{0.4, 0.3, 0.6, 0.7}, zorva::meta::RegionKind::face(), std::nullopt, std::nullopt});
            if (!made.library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(p)})) std::exit(1);
        }
        return made;
    }();
    return s;
}

void BM_PumpCall(benchmark::State& state) {
    auto& s = library();
    const nlohmann::json params{{"pace", "full"}};
    std::vector<double> ms;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        auto got = imp::pump(s, params);
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        benchmark::DoNotOptimize(got);
        ms.push_back(took);
    }
    const auto [p50, p99] = bench::p50_p99(std::move(ms));
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    // Faces the workers embedded meanwhile, and photos still handed out.
    state.counters["indexed"] = static_cast<double>(s.library.face_files.index.size());
    state.counters["in_flight"] = static_cast<double>(s.library.face_files.in_flight.size());
}
BENCHMARK(BM_PumpCall)->Iterations(400000)->Unit(benchmark::kMicrosecond);

void BM_QueueRebuild(benchmark::State& state) {
    auto& s = library();
    for (auto _ : state) {
        auto order = imp::pending(s, {}, true);
        benchmark::DoNotOptimize(order);
    }
    state.counters["photos"] = static_cast<double>(PHOTOS);
}
BENCHMARK(BM_QueueRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
