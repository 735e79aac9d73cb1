// "faces.pump" on a library of 100,000 photos, one face each still to embed, while the face
// workers are busy: one call per frame must stay within a sixteenth of a 60 Hz frame (p99 at
// most 1 ms; the calls' p50 and p99 are reported as counters). Also the time of building the
// queue of photos to do over the whole library. The recogniser is the tests' tiny one, written
// by their script with python3-onnx.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_output.h"
#include "scratch_dir.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/session.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/write.h"
#include "zorva/meta/region.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace imp = zorva::engine::cmd::face_recognize::imp;
namespace fm = zorva::engine::cmd::face_models;

constexpr std::uint64_t PHOTOS = 100'000;
const std::string SOURCE = ZORVA_SOURCE_DIR;

bench::ScratchDir& scratch() {
    static bench::ScratchDir d("bench-faces-pump");
    return d;
}

void install_recogniser(const fs::path& models) {
    const fs::path folder = models / "tiny";
    fs::create_directories(folder);
    int status = 0;
    const auto said = bench::program_output(
        scratch().path() / "script.log",
        {"/usr/bin/python3", SOURCE + "/libs/engine/tests/faces_py/tiny_recogniser.py", (folder / "model.onnx").string()},
        &status);
    if (status != 0) {
        std::fprintf(stderr, "tiny_recogniser.py failed (python3 with python3-onnx and numpy): %s\n", said.c_str());
        std::exit(1);
    }
    zorva::faces::manifest::ModelManifest m;
    m.id = "tiny";
    m.name = "Tiny recogniser";
    m.version = "1";
    m.licence.name = "MIT";
    m.provenance = "written by the tests";
    m.input.width = 16;
    m.input.height = 16;
    m.output = zorva::faces::manifest::Embedding{32};
    std::FILE* out = std::fopen((folder / "face-model.json").c_str(), "wb");
    const std::string text = zorva::json::to_pretty_text(m);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    if (!fm::write_settings(models, {true, std::string("tiny"), true})) std::exit(1);
}

zorva::engine::Session& library() {
    static zorva::engine::Session s = [] {
        zorva::engine::Session made;
        made.face_models_dir = scratch().path() / "face-models";
        install_recogniser(*made.face_models_dir);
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

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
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
    state.counters["p50_ms"] = quantile(ms, 0.50);
    state.counters["p99_ms"] = quantile(ms, 0.99);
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
