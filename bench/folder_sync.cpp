// The folder scan of a synchronisation over an unchanged library folder of 10,000 photos in
// 100 day folders (a tenth with a sidecar), warm in the page cache. Its peer is a plain walk
// of the same tree with the walker every scan uses: the least listing the tree costs. Between
// them, the walk followed by the file facts of every photo and of its stem sidecar, which is
// what judging the photos costs when the disk is asked about each one (and without the
// questions about the stem's other photo files, which the scan answers from its listing too).
// Target: the scan within 10x of the plain walk, with no question to the disk.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/import.h"
#include "zorva/engine/sync.h"
#include "zorva/engine/walk.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zs = zorva::engine::sync;
namespace walk = zorva::engine::walk;

constexpr int FOLDERS = 100;
constexpr int PHOTOS_PER_FOLDER = 100;

struct Library {
    bench::ScratchDir dir{"zorva-bench-folder-sync"};
    std::shared_ptr<const zorva::catalog::Catalog> catalog;
    std::vector<zm::PhotoId> ids;
    std::vector<std::string> paths;
};

const Library& library() {
    static const Library* made = [] {
        auto* lib = new Library;
        zorva::catalog::Catalog catalog;
        char name[64];
        std::uint64_t id = 1;
        for (int f = 0; f < FOLDERS; ++f) {
            const fs::path folder = lib->dir / ("2026-" + std::to_string(100 + f));
            fs::create_directories(folder);
            for (int i = 0; i < PHOTOS_PER_FOLDER; ++i, ++id) {
                std::snprintf(name, sizeof name, "IMG_%05d.jpg", f * PHOTOS_PER_FOLDER + i);
                const fs::path file = folder / name;
                std::FILE* out = std::fopen(file.c_str(), "w");
                if (!out) std::abort();
                std::fclose(out);
                if (i % 10 == 0) {
                    out = std::fopen(fs::path(file).replace_extension("xmp").c_str(), "w");
                    if (!out) std::abort();
                    std::fclose(out);
                }
                auto photo = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(file.string()), name, "JPG", 40, 30,
                                               "2099-01-01T00:00:00");  // every sidecar older than the import
                if (!catalog.apply(zorva::catalog::ops::AddPhoto{std::move(photo)})) std::abort();
                lib->ids.push_back(zm::PhotoId{id});
                lib->paths.push_back(file.string());
            }
        }
        lib->catalog = std::make_shared<const zorva::catalog::Catalog>(std::move(catalog));
        lib->dir.stop_above(64 << 20);
        return lib;
    }();
    return *made;
}

void folder_scan(benchmark::State& state) {
    const Library& lib = library();
    std::size_t missing = 0, fresh = 0;
    for (auto _ : state) {
        zs::SyncInput input;
        input.folder = lib.dir.path().string();
        input.ids = lib.ids;
        input.scan.catalog = lib.catalog;
        input.catalog = lib.catalog;
        const auto changes = zs::scan_with(std::move(input), std::make_shared<zs::SyncProgress>());
        missing = changes.missing.size();
        fresh = changes.fresh.size();
        benchmark::DoNotOptimize(changes.photos.data());
    }
    if (missing || fresh) state.SkipWithError("the tree is not unchanged");
    state.counters["photos"] = static_cast<double>(lib.ids.size());
}

bool photo_file(const fs::path& p) { return zorva::engine::import::is_supported(p); }

void plain_walk(benchmark::State& state) {
    const Library& lib = library();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto walked = walk::walk(lib.dir.path(), std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, photo_file);
        found = walked.files.size();
        benchmark::DoNotOptimize(walked.files.data());
    }
    state.counters["files"] = static_cast<double>(found);
}

void walk_and_ask(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        const auto walked = walk::walk(lib.dir.path(), std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, photo_file);
        benchmark::DoNotOptimize(walked.files.data());
        std::size_t present = 0;
        struct stat st {};
        for (const auto& path : lib.paths) {
            if (::stat(path.c_str(), &st) == 0) ++present;
            if (::stat(fs::path(path).replace_extension("xmp").c_str(), &st) == 0) ++present;
        }
        benchmark::DoNotOptimize(present);
    }
}

}  // namespace

// Each first run warms the cache for the others.
BENCHMARK(plain_walk)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(folder_scan)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(walk_and_ask)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK_MAIN();
