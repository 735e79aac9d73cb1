// The folder walker over 100,000 files in 1,000 folders (a large card or a year of shoots),
// warm in the page cache. Its peer in the same run is nftw(FTW_PHYS) collecting the same
// files with the same test, the least a walk of the tree costs; `find DIR -type f` is timed
// beside them as the everyday tool. Target: walk::walk within 1.3x of nftw.

#include <benchmark/benchmark.h>

#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/files/walk.h"

namespace {

namespace fs = std::filesystem;
namespace walk = zorva::engine::walk;

constexpr int FOLDERS = 1'000;
constexpr int FILES_PER_FOLDER = 100;

// 10 shoots of 100 days, each day a folder of 100 empty photos (a tenth with a sidecar name
// the test refuses, as on a real card).
const bench::ScratchDir& tree() {
    static const bench::ScratchDir* made = [] {
        auto* dir = new bench::ScratchDir("zorva-bench-walk");
        char name[64];
        for (int f = 0; f < FOLDERS; ++f) {
            const fs::path folder = *dir / ("shoot-" + std::to_string(f / 100)) / ("day-" + std::to_string(f % 100));
            fs::create_directories(folder);
            for (int i = 0; i < FILES_PER_FOLDER; ++i) {
                std::snprintf(name, sizeof name, i % 10 == 9 ? "IMG_%05d.xmp" : "IMG_%05d.CR3", f * FILES_PER_FOLDER + i);
                std::FILE* out = std::fopen((folder / name).c_str(), "w");
                if (!out) std::abort();
                std::fclose(out);
            }
        }
        dir->stop_above(1 << 20);
        return dir;
    }();
    return *made;
}

bool photo(const fs::path& p) { return zorva::engine::import::is_supported(p); }

void walker(benchmark::State& state) {
    const fs::path root = tree().path();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto walked = walk::walk(root, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, photo);
        found = walked.files.size();
        benchmark::DoNotOptimize(walked.files.data());
    }
    state.counters["files"] = static_cast<double>(found);
}

std::vector<fs::path>* nftw_out = nullptr;

int nftw_visit(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_F || type == FTW_SL) {
        fs::path p(path);
        if (photo(p)) nftw_out->push_back(std::move(p));
    }
    return 0;
}

void nftw_peer(benchmark::State& state) {
    const std::string root = tree().path().string();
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

void find_tool(benchmark::State& state) {
    const std::string root = tree().path().string();
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
            ::execlp("find", "find", root.c_str(), "-type", "f", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("find failed");
    }
}

}  // namespace

// Each first run warms the cache for the others.
BENCHMARK(walker)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(nftw_peer)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(find_tool)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK_MAIN();
