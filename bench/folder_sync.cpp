// The folder scan of a synchronisation over an unchanged library folder of 100,000 photos in
// 1,000 day folders (a tenth with a sidecar), all in the catalog, warm in the page cache. Its
// peers in the same run are plain walks of the same tree: the walker every scan uses, and
// nftw(FTW_PHYS) with the same file test, the least a walk of the tree costs. Between them,
// the walk followed by the file facts of every photo and of its stem sidecar: what judging
// the photos costs when the disk is asked about each one (without the questions about the
// stem's other photo files, which the scan answers from its listing too). Also timed: the
// synchronisation's file-reading half with 1,000 moved and 1,000 missing photos to check again.
// Target: the scan within 2x of the plain walk, with no question to the disk.

#include <benchmark/benchmark.h>

#include <ftw.h>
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
#include "zorva/engine/import/import.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sync_job.h"
#include "zorva/engine/files/walk.h"

namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zs = zorva::engine::sync;
namespace walk = zorva::engine::walk;

constexpr int FOLDERS = 1'000;
constexpr int PHOTOS_PER_FOLDER = 100;

struct Library {
    bench::ScratchDir dir{"zorva-bench-folder-sync"};
    std::shared_ptr<const zorva::catalog::Catalog> catalog;
    std::vector<zm::PhotoId> ids;
    std::vector<std::string> paths;
};

void touch(const fs::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out) std::abort();
    std::fclose(out);
}

const Library& library() {
    static const Library* made = [] {
        auto* lib = new Library;
        zorva::catalog::Catalog catalog;
        char name[64];
        std::uint64_t id = 1;
        for (int f = 0; f < FOLDERS; ++f) {
            const fs::path folder = lib->dir / ("shoot-" + std::to_string(f / 100)) / ("day-" + std::to_string(f % 100));
            fs::create_directories(folder);
            for (int i = 0; i < PHOTOS_PER_FOLDER; ++i, ++id) {
                std::snprintf(name, sizeof name, "IMG_%06d.jpg", f * PHOTOS_PER_FOLDER + i);
                const fs::path file = folder / name;
                touch(file);
                if (i % 10 == 0) touch(fs::path(file).replace_extension("xmp"));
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

std::vector<fs::path>* nftw_out = nullptr;

int nftw_visit(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_F || type == FTW_SL) {
        fs::path p(path);
        if (photo_file(p)) nftw_out->push_back(std::move(p));
    }
    return 0;
}

void nftw_peer(benchmark::State& state) {
    const std::string root = library().dir.path().string();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<fs::path> files;
        nftw_out = &files;
        if (::nftw(root.c_str(), nftw_visit, 64, FTW_PHYS) != 0) state.SkipWithError("nftw failed");
        found = files.size();
        benchmark::DoNotOptimize(files.data());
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

// 1,000 photos moved to files of the tree and 1,000 gone: each checked on disk again.
void work_moved_and_missing(benchmark::State& state) {
    const Library& lib = library();
    std::size_t steps = 0;
    for (auto _ : state) {
        zs::SyncWork work;
        work.folder = lib.dir.path().string();
        for (std::size_t i = 0; i < 1'000; ++i) {
            work.moved.push_back({lib.ids[i], lib.paths[i] + ".gone", lib.paths[i]});
            work.missing.push_back({lib.ids[1'000 + i], lib.paths[1'000 + i] + ".gone"});
        }
        zs::SyncProgress progress;
        steps = 0;
        std::move(work).run(progress, [&](zs::SyncStep) { return ++steps, true; });
    }
    if (steps != 2) state.SkipWithError("not one relink and one remove step");
}

}  // namespace

// Each first run warms the cache for the others.
BENCHMARK(plain_walk)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(nftw_peer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(folder_scan)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(walk_and_ask)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(work_moved_and_missing)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
