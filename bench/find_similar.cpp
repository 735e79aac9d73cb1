// "library.findSimilar" over a library of 100,000 photos whose signatures are all cached (the
// second and later searches), next to the floor written plainly: per photo one lookup of its
// 32-digit content hash in a hash map of the signatures and one dot product of 64 floats,
// keeping those at 0.8 or more. Every hundredth photo is a near-copy of the reference, so
// about 1,000 are found. The ratio counter is the command over the floor, in per cent, from
// the medians of both, timed alternately in one run on this thread's processor time.
// Target: at most 150.

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "timing.h"
#include "zorva/engine/cmd/library/cull.h"
#include "zorva/engine/session.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::Session;
using zorva::pipeline::cull::Signature;

constexpr std::uint64_t PHOTOS = 100'000;
constexpr std::uint64_t COPY_EVERY = 100;
constexpr float THRESHOLD = 0.8f;

Signature unit(Signature s) {
    float mean = 0;
    for (float v : s) mean += v;
    mean /= 64.0f;
    float length = 0;
    for (float& v : s) {
        v -= mean;
        length += v * v;
    }
    length = std::max(std::sqrt(length), 1e-6f);
    for (float& v : s) v /= length;
    return s;
}

Signature random_signature(std::mt19937_64& rng, const Signature* near) {
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Signature s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = near ? (*near)[i] + 0.02f * noise(rng) : noise(rng);
    return unit(s);
}

struct Library {
    Session session;
    std::vector<std::string> keys;  // by photo, in id order
    std::unordered_map<std::string, Signature> plain;  // the floor's own map
};

Library& library() {
    static std::unique_ptr<Library> made = [] {
        auto lib = std::make_unique<Library>();
        std::mt19937_64 rng(7);
        Signature reference{};
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            const std::string name = "DSC" + std::to_string(10000 + id) + ".ARW";
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/Users/ann/Pictures/2024/" + name), name,
                                       "ARW", 7008, 4672, "2025-01-02T10:00:00");
            p.content_hash = fmt::format("{:016x}{:016x}", rng(), rng());
            (void)lib->session.library.catalog.apply(zo::AddPhoto{std::move(p)});
            const Signature s = id == 1 ? random_signature(rng, nullptr)
                                : id % COPY_EVERY == 0 ? random_signature(rng, &reference)
                                                       : random_signature(rng, nullptr);
            if (id == 1) reference = s;
            const std::string key = *lib->session.library.catalog.find_photo(zm::PhotoId{id})->content_hash;
            lib->keys.push_back(key);
            lib->plain.emplace(key, s);
            lib->session.similarity.emplace(key, s);
        }
        return lib;
    }();
    return *made;
}

const nlohmann::json& params() {
    static const nlohmann::json p = {{"id", 1}};
    return p;
}

std::size_t command(Session& s) {
    auto answer = s.execute("library.findSimilar", params());
    if (!answer) std::abort();
    return (*answer)["photos"].size();
}

std::size_t floor_pass(const Library& lib) {
    const Signature& ref = lib.plain.at(lib.keys.front());
    std::vector<std::pair<std::size_t, float>> kept;
    for (std::size_t i = 0; i < lib.keys.size(); ++i) {
        const Signature& other = lib.plain.find(lib.keys[i])->second;
        float dot = 0;
        for (std::size_t k = 0; k < 64; ++k) dot += ref[k] * other[k];
        if (dot >= THRESHOLD) kept.emplace_back(i, dot);
    }
    benchmark::DoNotOptimize(kept.data());
    return kept.size();
}

void BM_FindSimilar(benchmark::State& state) {
    Library& lib = library();
    std::size_t found = 0;
    for (auto _ : state) found = command(lib.session);
    state.counters["found"] = static_cast<double>(found);
}

void BM_Floor(benchmark::State& state) {
    const Library& lib = library();
    std::size_t found = 0;
    for (auto _ : state) found = floor_pass(lib);
    state.counters["found"] = static_cast<double>(found);
}

void BM_FindSimilarVersusFloor(benchmark::State& state) {
    Library& lib = library();
    std::vector<double> ours, floor;
    for (auto _ : state) {
        for (int i = 0; i < 21; ++i) {
            ours.push_back(bench::seconds_of(true, [&] { benchmark::DoNotOptimize(command(lib.session)); }));
            floor.push_back(bench::seconds_of(true, [&] { benchmark::DoNotOptimize(floor_pass(lib)); }));
        }
    }
    state.counters["command_ms"] = bench::median(ours) * 1e3;
    state.counters["floor_ms"] = bench::median(floor) * 1e3;
    state.counters["ratio_percent"] = 100.0 * bench::median(ours) / bench::median(floor);
}

BENCHMARK(BM_FindSimilar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSimilarVersusFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
