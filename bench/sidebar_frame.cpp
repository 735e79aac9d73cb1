// The library sidebar's frame over a large library: 2,000 albums, 20,000 keywords and 20,000
// library folders (200 folders of 100 under one parent, a photo in each), drawn alone in a
// 268 × 1000 point panel without a window (software fonts, no renderer):
//
//   closed        the folders as they start (the disk open, its parent of 200 closed)
//   folders_open  the parent and its 200 folders open: 20,201 folder rows in the list
//   scrolled      the same, the list scrolled to the middle of the folders
//
// Counters: p50_ms, p99_ms of the sidebar's `show` over the frames after the first ten, and
// cpu_p50_ms, cpu_p99_ms of its processor time (on a loaded machine the clock also counts the
// time the thread waited for a processor). Target: p99 at most 2 ms.
//
//   build/libs/ui/bench_sidebar_frame
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "sidebar_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

constexpr int OUTER = 200, INNER = 100, ALBUMS = 2000;

std::unique_ptr<ui::ZorvaApp> make_app() {
    ::unsetenv("HOME");  // no Local place: this measures the library's own rows
    engine::Session session;
    auto& c = session.library.catalog;
    std::uint64_t id = 1;
    for (int a = 0; a < OUTER; ++a)
        for (int b = 0; b < INNER; ++b, ++id) {
            auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(fmt::format("/lib/a{:03}/b{:03}/{}.jpg", a, b, id)),
                                       "x.jpg", "JPG", 6000, 4000, "2026-01-01T00:00:00");
            p.meta.keywords = {fmt::format("keyword {:05}", id)};
            (void)c.apply(catalog::ops::AddPhoto{std::move(p)});
        }
    for (std::uint64_t a = 1; a <= ALBUMS; ++a) {
        zm::Album album;
        album.id = zm::AlbumId{a};
        album.name = fmt::format("Album {:04}", a);
        (void)c.apply(catalog::ops::AddAlbum{album});
    }
    auto app = std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
    app->state().left_panel = true;
    return app;
}

void open_folders(ui::ZorvaApp& app) {
    const auto open = [&](const std::string& path) {
        app.kit().insert_temp<bool>(ui::kit::Id::of("libfolder-open").with(catalog::query::folder_key(path)), true);
    };
    open("/lib");
    for (int a = 0; a < OUTER; ++a) open(fmt::format("/lib/a{:03}", a));
}

void frames(benchmark::State& state, bool open, bool scrolled) {
    auto app = make_app();
    bench::SidebarFrames sidebar;
    double time = 0;
    for (int i = 0; i < 10; ++i) sidebar.frame(*app, time += 1.0 / 60);
    if (open) open_folders(*app);
    if (scrolled)
        sidebar.frame(*app, time += 1.0 / 60,
                      {ui::shell::PointerMoved{100, 500}, ui::shell::MouseWheel{0, -29.0f * OUTER * INNER / 2, {}, std::nullopt}});
    for (int i = 0; i < 10; ++i) sidebar.frame(*app, time += 1.0 / 60);
    std::vector<double> times, cpu;
    for (auto _ : state) {
        const double ms = sidebar.frame(*app, time += 1.0 / 60);
        times.push_back(ms);
        cpu.push_back(sidebar.cpu_ms());
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = bench::quantile(times, 0.5);
    state.counters["p99_ms"] = bench::quantile(times, 0.99);
    state.counters["cpu_p50_ms"] = bench::quantile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = bench::quantile(cpu, 0.99);
}

void closed(benchmark::State& state) { frames(state, false, false); }
void folders_open(benchmark::State& state) { frames(state, true, false); }
void scrolled(benchmark::State& state) { frames(state, true, true); }

}  // namespace

BENCHMARK(closed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(folders_open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(scrolled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

BENCHMARK_MAIN();
