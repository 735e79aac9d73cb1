// "denoise.pump" on a library of 100,000 raw photos while 1,000 pictures wait in its "denoise"
// folder: one call per frame, with the active photo and 64 selected ones asking for denoise and
// already ready, must stay within a sixteenth of a 60 Hz frame (p99 at most 1 ms; p50 and p99
// are reported as counters). Also the re-index of the whole library from the folder's names.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "percentiles.h"
#include "scratch_dir.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;

constexpr std::uint64_t PHOTOS = 100'000;
constexpr std::uint64_t PICTURES = 1'000;
// The active photo and the 64 selected ones, ids 1 to 65. It must not exceed PICTURES, or some
// wanted photos would have no picture file waiting.
constexpr std::uint64_t WANTED = 65;

// First called while library() builds its session, so this static is finished earlier and
// destroyed later than the session whose folders lie in it.
bench::ScratchDir& scratch() {
    static bench::ScratchDir d("bench-denoise-pump");
    return d;
}

// Makes the missing parent folders first, because an ofstream creates only the file. Empty `bytes`
// still leave an empty file behind.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Built on the first call and shared by both benchmarks, so whatever one leaves in the session is
// what the other starts from.
zorva::engine::Session& library() {
    static zorva::engine::Session s = [] {
        zorva::engine::Session made;
        const fs::path models = scratch().path() / "models";
        put(models / "m1" / "denoise-model.json",
            R"({"id": "m1", "name": "Model", "version": "1", "domain": "bayerToRgb", "tile": 64, "overlap": 16, "gain": {"kind": "none"}})");
        // The bytes are a placeholder and no network, so this setup can't run a real denoise.
        put(models / "m1" / "model.onnx", "net");
        // Picks the model by the same "m1" that names its folder and stands as the id in its
        // manifest.
        put(models / "settings.json", R"({"model": "m1"})");
        made.denoise.models_dir = models;
        zorva::engine::library::Storage storage;
        storage.folder = scratch().path() / "library";
        storage.persistent = true;
        made.library.storage = std::move(storage);
        zorva::develop::settings::DevelopSettings asked;
        asked.enhance().denoise = 50;
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/photos/IMG_" + std::to_string(id) + ".dng"),
                                       "IMG_" + std::to_string(id) + ".dng", "DNG", 6000, 4000, "2026-09-28T09:30:00");
            p.kind = zm::MediaKind::Raw;
            p.file_size = 25'000'000 + id;
            // Ids 1 to 65 ask for denoise at 50. Photos 66 to 1,000 get a picture file below
            // without asking.
            if (id <= WANTED) p.develop = zm::SharedSettings(asked);
            // A failed add ends the program, so nothing is measured on a smaller library.
            if (!made.library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(p)})) std::exit(1);
        }
        // Has to come before the picture loop, which dereferences `denoise.active` for the
        // fingerprint in each file's name.
        zorva::engine::DenoiseWork{made}.refresh_active(true);
        const fs::path folder = *zorva::engine::DenoiseFacts{made}.products_dir();
        for (std::uint64_t id = 1; id <= PICTURES; ++id) {
            const auto* photo = made.library.catalog.find_photo(zm::PhotoId{id});
            // The key in the name ties a picture to its model and photo; the file itself is empty.
            put(folder / (zorva::engine::denoise::product_key(made.denoise.active->fingerprint, *photo) + ".bndn"), "");
        }
        made.library.view.active = zm::PhotoId{1};
        // Pushes ids 2 to 65, so the active photo 1 isn't also in the selection.
        for (std::uint64_t id = 1; id < WANTED; ++id) made.library.view.selection.push_back(zm::PhotoId{id + 1});
        return made;
    }();
    return s;
}

void BM_PumpCall(benchmark::State& state) {
    auto& s = library();
    const nlohmann::json params{{"pace", "normal"}};
    (void)s.execute("denoise.pump", params);  // the first one re-indexes
    std::vector<double> ms;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        auto got = s.execute("denoise.pump", params);
        // Taken before the sample is stored, so a growing vector doesn't count towards the call's
        // time.
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        benchmark::DoNotOptimize(got);
        ms.push_back(took);
    }
    const auto [p50, p99] = bench::p50_p99(std::move(ms));
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["ready"] = static_cast<double>(s.library.sources.denoise_index.specs.size());
    state.counters["running"] = s.denoise.running ? 1 : 0;
}
// With 20,000 samples about 200 lie above the p99, so a few stray slow calls don't decide it.
BENCHMARK(BM_PumpCall)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_Reindex(benchmark::State& state) {
    auto& s = library();
    for (auto _ : state) {
        // Empties the index so that each round fills it from nothing; the clearing is part of the
        // measured time.
        s.library.sources.denoise_index.specs.clear();
        zorva::engine::DenoiseWork{s}.reindex();
        benchmark::DoNotOptimize(s.library.sources.denoise_index.specs.size());
    }
    state.counters["photos"] = static_cast<double>(PHOTOS);
    // Read after the last round has filled the index again.
    state.counters["ready"] = static_cast<double>(s.library.sources.denoise_index.specs.size());
}
BENCHMARK(BM_Reindex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
