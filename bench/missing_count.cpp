// The sidebar's missing-file count over 100,000 photo files in 1,000 folders on the local disk
// (empty files, a tenth of them deleted after the library was made), the file system's cache
// warm:
//
//   ui_part   the frame's share of a check: taking the photos to check from the catalog and
//             starting the thread (held, not run); ui_part_after_edit the same after a rating
//             change, which the list follows
//   worker    the check itself on its thread: one metadata call per photo
//   find      `find ROOT -type f | wc -l` over the same folder, same run: the peer
//
// Counters: ms (the mean of an iteration), missing (the count found). Targets: the worker
// within 2 × find; the UI part at most 2 ms.
//
//   build/libs/ui/bench_missing_count
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "scratch_dir.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/missing_count.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

constexpr int FOLDERS = 1000;
constexpr int PER_FOLDER = 100;

struct Library {
    bench::ScratchDir root{"zorva-bench-missing"};
    std::unique_ptr<ui::ZorvaApp> app;
    std::vector<std::move_only_function<void()>> held;

    Library() {
        engine::Session session;
        std::uint64_t id = 1;
        for (int f = 0; f < FOLDERS; ++f) {
            const auto folder = root / fmt::format("f{:04}", f);
            std::filesystem::create_directory(folder);
            for (int i = 0; i < PER_FOLDER; ++i, ++id) {
                const std::string path = (folder / fmt::format("IMG_{:05}.jpg", id)).string();
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd < 0) std::abort();
                ::close(fd);
                auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(path), "IMG.jpg", "JPG", 6000, 4000,
                                           "2026-01-01T00:00:00");
                (void)session.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)});
                if (id % 10 == 0) ::unlink(path.c_str());
            }
        }
        app = std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
        app->app_tasks().tasks.start_thread = [this](std::string, std::move_only_function<void()> body) {
            held.push_back(std::move(body));
        };
    }
};

Library& library() {
    static Library built;
    return built;
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// One check's UI part, then its worker; the clock moves 5 s a check so that each is due. With
// `edit`, a photo's rating changes before each check.
void check(benchmark::State& state, bool time_worker, bool edit = false) {
    Library& lib = library();
    ui::kit::Context ctx;
    double now = 0;
    double total = 0;
    const auto frame = [&] {
        ui::shell::Frame f;
        f.time = now;
        lib.app->logic(f);
    };
    std::uint64_t missing = 0;
    std::uint64_t next = 1;
    for (auto _ : state) {
        now += 6;
        if (edit) {
            next = next * 6364136223846793005ULL + 1442695040888963407ULL;
            (void)lib.app->session().library.catalog.apply(
                catalog::ops::SetRating{zm::PhotoId{1 + next % (FOLDERS * PER_FOLDER)}, static_cast<std::uint8_t>(next % 6)});
        }
        frame();
        auto started = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ui::panels::left::missing_count(*lib.app, ctx));
        const double ui_ms = ms_since(started);
        auto bodies = std::exchange(lib.held, {});
        started = std::chrono::steady_clock::now();
        for (auto& body : bodies) body();
        const double worker_ms = ms_since(started);
        missing = ui::panels::left::missing_count(*lib.app, ctx);
        total += time_worker ? worker_ms : ui_ms;
        state.SetIterationTime((time_worker ? worker_ms : ui_ms) / 1000);
        lib.held.clear();
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
    state.counters["missing"] = static_cast<double>(missing);
}

void ui_part(benchmark::State& state) { check(state, false); }
void ui_part_after_edit(benchmark::State& state) { check(state, false, true); }
void worker(benchmark::State& state) { check(state, true); }

void find(benchmark::State& state) {
    Library& lib = library();
    const std::string command = fmt::format("find '{}' -type f | wc -l", lib.root.path().string());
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
    state.counters["files"] = static_cast<double>(listed);
}

}  // namespace

// find first: it warms the cache for all three.
BENCHMARK(find)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(worker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ui_part)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ui_part_after_edit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
