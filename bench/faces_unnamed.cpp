// "faces.unnamed" with 1,500 embedded unnamed faces at dimension 512 (the most it chains) and 60
// named ones, beside numpy building the same chain of nearest look-alikes from E·Eᵀ in the
// same run (bench/faces_unnamed_peer.py, given as many BLAS threads as our pool has). Counters:
// ms (ours, the median call), numpy_ms, numpy_product_ms (E·Eᵀ alone), over_numpy (target at
// most 2), same_order (1 when both chains agree, else 0) and parted_at (the first position where
// they part: numpy sums its products in another order, so near ties may go the other way).
// The recogniser is the tests' tiny one, written at dimension 512 by their script with
// python3-onnx.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_output.h"
#include "scratch_dir.h"
#include "timing.h"
#include "tiny_recogniser.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace imp = zorva::engine::cmd::face_recognize::imp;

constexpr std::size_t FACES = 1500;
constexpr std::size_t PEOPLE = 60;
constexpr std::uint32_t DIM = 512;
const std::string SOURCE = ZORVA_SOURCE_DIR;
const zorva::geom::Rect BOX{0.4, 0.3, 0.6, 0.7};

bench::ScratchDir& scratch() {
    static bench::ScratchDir d("bench-faces-unnamed");
    return d;
}

// Faces of PEOPLE people: each a unit vector near its person's, so that look-alikes exist.
std::vector<float> unit_near(const std::vector<float>& centre, std::uint32_t seed, float spread) {
    std::vector<float> v(DIM);
    std::uint32_t x = seed * 2654435761u + 7;
    double norm = 0;
    for (std::size_t i = 0; i < DIM; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v[i] = centre[i] + spread * (static_cast<float>(x % 20001) / 10000.0f - 1.0f);
        norm += static_cast<double>(v[i]) * v[i];
    }
    for (auto& value : v) value = static_cast<float>(value / std::sqrt(norm));
    return v;
}

struct Library {
    zorva::engine::Session s;
    std::vector<float> unnamed;  // FACES × DIM, in photo order
    fs::path file = scratch().path() / "unnamed.f32";

    Library() {
        s.face_models_dir = scratch().path() / "face-models";
        bench::install_tiny_recogniser(*s.face_models_dir, scratch().path() / "script.log", DIM);
        if (!imp::current_with(s, "faces.unnamed", true)) std::exit(1);
        std::vector<std::vector<float>> centres;
        for (std::uint32_t p = 0; p < PEOPLE; ++p) centres.push_back(unit_near(std::vector<float>(DIM, 0.0f), 1000 + p, 1));
        const auto add = [&](std::uint64_t id, std::optional<std::string> name, const std::vector<float>& e) {
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::demo(3), "demo.jpg", "JPG", 600, 400,
                                       "2026-09-28T09:30:00");
            p.meta.regions.push_back({BOX, zorva::meta::RegionKind::face(), std::move(name), std::nullopt});
            if (!s.library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(p)})) std::exit(1);
            s.library.face_files.index.insert_with_view(zm::PhotoId{id}, BOX, e, BOX);
        };
        for (std::uint64_t id = 1; id <= FACES; ++id) {
            const auto e = unit_near(centres[id % PEOPLE], static_cast<std::uint32_t>(id), 0.6f);
            unnamed.insert(unnamed.end(), e.begin(), e.end());
            add(id, std::nullopt, e);
        }
        for (std::uint64_t p = 0; p < PEOPLE; ++p)
            add(FACES + 1 + p, "Person " + std::to_string(p), unit_near(centres[p], static_cast<std::uint32_t>(50000 + p), 0.6f));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(unnamed.data()), static_cast<std::streamsize>(unnamed.size() * sizeof(float)));
    }
};

Library& library() {
    static Library l;
    return l;
}

void BM_Unnamed(benchmark::State& state) {
    auto& l = library();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        auto got = l.s.execute("faces.unnamed", nlohmann::json::object());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
        if (!got || !(*got)["ordered"].get<bool>()) {
            state.SkipWithError("faces.unnamed did not arrange the faces");
            return;
        }
        benchmark::DoNotOptimize(got);
    }
    state.counters["ms"] = bench::median(ms);

    // Our whole chain, as positions into the peer's file.
    const auto all = l.s.execute("faces.unnamed", {{"limit", FACES}});
    std::vector<std::size_t> ours;
    for (const auto& face : (*all)["faces"]) ours.push_back(face["photo"].get<std::size_t>() - 1);

    int status = 0;
    const std::string said = bench::program_output(
        scratch().path() / "peer.log",
        {"/usr/bin/python3", SOURCE + "/bench/faces_unnamed_peer.py", std::to_string(zorva::base::concurrency()),
         l.file.string(), std::to_string(FACES), std::to_string(DIM), "5"},
        &status);
    const auto peer = nlohmann::json::parse(said.substr(0, said.find('\n')), nullptr, false);
    if (status != 0 || !peer.is_object()) {
        std::fprintf(stderr, "the numpy peer did not run (python3 with numpy): %s\n", said.c_str());
        return;
    }
    std::fprintf(stderr, "numpy multiplies with %s\n", peer["blas"].get<std::string>().c_str());
    const auto theirs = peer["order"].get<std::vector<std::size_t>>();
    const auto parted = std::ranges::mismatch(ours, theirs).in1 - ours.begin();
    state.counters["numpy_ms"] = peer["ms"].get<double>();
    state.counters["numpy_product_ms"] = peer["product_ms"].get<double>();
    state.counters["over_numpy"] = bench::median(ms) / peer["ms"].get<double>();
    state.counters["same_order"] = ours == theirs ? 1.0 : 0.0;
    state.counters["parted_at"] = static_cast<double>(parted);
}
BENCHMARK(BM_Unnamed)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
