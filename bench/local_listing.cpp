// The Local tree over one folder of 1,000,000 empty files and 1,000 subfolders, once on the
// local disk and once on /dev/shm, the file system's cache warm:
//
//   list/<fs>        `list_subfolders` of the folder (what the listing thread runs)
//   find/<fs>        `find DIR -maxdepth 1 -type d | wc -l`, same run: the peer
//   refreshing/<fs>  the sidebar's frames for 6 seconds of the wall clock with the folder open
//                    below its Local place, its listing refreshed in the background every
//                    2 seconds by the real threads
//   wide/shm         the same with a folder of 100,000 subfolders open
//
// Counters: ms (list and find: the mean), p50_ms, p99_ms and frames (the sidebar's `show` per
// frame), rows (the rows of the list the last frame drew). Targets: list within 1.5 × find; frame p99 at most 16 ms.
//
//   build/libs/ui/bench_local_listing
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "scratch_dir.h"
#include "sidebar_frames.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/folders.h"
#include "zorva/ui/panels/left/subfolders.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
namespace fs = std::filesystem;

constexpr int FILES = 1'000'000, FOLDERS = 1000, WIDE = 100'000;

// A scratch folder below `parent` holding "big" (the files and folders) and "wide".
struct Tree {
    std::unique_ptr<bench::ScratchDir> root;
    fs::path big, wide;
    Tree(const char* parent, bool with_wide) {
        ::setenv("TMPDIR", parent, 1);
        root = std::make_unique<bench::ScratchDir>("zorva-bench-listing");
        big = root->path() / "big";
        fs::create_directory(big);
        for (int i = 0; i < FILES; ++i) {
            const std::string path = (big / fmt::format("IMG_{:07}.jpg", i)).string();
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
            if (i % (FILES / FOLDERS) == 0) fs::create_directory(big / fmt::format("Folder {:04}", i / (FILES / FOLDERS)));
        }
        if (with_wide) {
            wide = root->path() / "wide";
            fs::create_directory(wide);
            for (int i = 0; i < WIDE; ++i) fs::create_directory(wide / fmt::format("d{:06}", i));
        }
    }
};

Tree& tree(bool shm) {
    if (shm) {
        static Tree on_shm("/dev/shm", true);
        return on_shm;
    }
    static Tree on_disk(fs::temp_directory_path().c_str(), false);
    return on_disk;
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void list(benchmark::State& state, bool shm) {
    const std::string folder = tree(shm).big.string();
    double total = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        found = ui::panels::left::list_subfolders(folder).size();
        const double ms = ms_since(started);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
    state.counters["folders"] = static_cast<double>(found);
}

void find(benchmark::State& state, bool shm) {
    const std::string command = fmt::format("find '{}' -maxdepth 1 -type d | wc -l", tree(shm).big.string());
    double total = 0;
    long listed = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%ld", &listed) != 1) state.SkipWithError("find did not run");
        if (pipe) ::pclose(pipe);
        const double ms = ms_since(started);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
    state.counters["folders"] = static_cast<double>(listed - 1);
}

// Frames for six seconds with `open` listed below the Local place of the home folder.
void frames(benchmark::State& state, const fs::path& home, const fs::path& open) {
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ui::ZorvaApp app(engine::Session{}, ui::Services{});
    app.state().left_panel = true;
    ui::panels::left::set_local_open(app.kit(), home.string(), home.string(), true);
    ui::panels::left::set_local_open(app.kit(), home.string(), open.string(), true);
    bench::SidebarFrames sidebar;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] { return ms_since(start) / 1000; };
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        while (seconds() < 6) {
            const double ms = sidebar.frame(app, seconds());
            if (ms > 0) times.push_back(ms);
        }
    }
    // The first frames wait for the places and the first listing.
    if (times.size() > 10) times.erase(times.begin(), times.begin() + 10);
    state.counters["p50_ms"] = bench::quantile(times, 0.5);
    state.counters["p99_ms"] = bench::quantile(times, 0.99);
    state.counters["frames"] = static_cast<double>(times.size());
    // The rows the last frame drew (the rest of the listing only kept its height).
    std::size_t rows = 0;
    for (const auto& w : app.kit().widgets()) rows += w.role == ui::kit::Role::Selectable;
    state.counters["rows"] = static_cast<double>(rows);
}

void list_disk(benchmark::State& s) { list(s, false); }
void list_shm(benchmark::State& s) { list(s, true); }
void find_disk(benchmark::State& s) { find(s, false); }
void find_shm(benchmark::State& s) { find(s, true); }
void refreshing_disk(benchmark::State& s) { frames(s, tree(false).root->path(), tree(false).big); }
void refreshing_shm(benchmark::State& s) { frames(s, tree(true).root->path(), tree(true).big); }
void wide_shm(benchmark::State& s) { frames(s, tree(true).root->path(), tree(true).wide); }

}  // namespace

// find first on each: it warms the cache.
BENCHMARK(find_disk)->Name("find/disk")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(list_disk)->Name("list/disk")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(refreshing_disk)->Name("refreshing/disk")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(find_shm)->Name("find/shm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(list_shm)->Name("list/shm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(refreshing_shm)->Name("refreshing/shm")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(wide_shm)->Name("wide/shm")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
