// Recognising a Lightroom catalog location on a folder of 10,000 photos and no catalog (the
// worst case, on the UI thread when a library is chosen), beside a bare readdir and stat loop
// over the same folder in the same run. Target: within 1.5 times the bare loop.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "zorva/engine/migrate/lightroom_folder.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path root;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "zorva-bench-lrcat-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        for (int i = 0; i < 10'000; ++i) std::ofstream(root / ("IMG_" + std::to_string(i) + ".CR3")) << "x";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}

void BM_LightroomCatalogAt(benchmark::State& state) {
    const fs::path& root = folder().root;
    for (auto _ : state) {
        const auto at = zorva::engine::lightroom_folder::lightroom_catalog_at(root);
        if (at.is_catalog) state.SkipWithError("a catalog where there is none");
        benchmark::DoNotOptimize(at);
    }
}

// The peer: every entry listed and looked at.
void BM_ReaddirAndStat(benchmark::State& state) {
    const std::string root = folder().root.string();
    for (auto _ : state) {
        DIR* dir = ::opendir(root.c_str());
        std::size_t regular = 0;
        while (const dirent* e = ::readdir(dir)) {
            struct stat st {};
            if (::stat((root + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++regular;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(regular);
    }
}

BENCHMARK(BM_LightroomCatalogAt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaddirAndStat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
