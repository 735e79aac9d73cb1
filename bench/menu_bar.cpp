// The menu tree and the in-window menu bar per frame over a library of 500 albums, 50 user
// export presets and 20 recent libraries, drawn alone in a 1400 × 900 point window without a
// renderer:
//
//   tree        building the six menus (`menu_bar`), as every frame with a menu open does
//   closed_bar  one frame of the bar with every menu closed: the six titles (no tree)
//   open_albums the frame with Photo › Add to Album open: 500 album rows in a scrolled level
//
// Counters: p50_ms, p99_ms over the iterations after the first ten frames, by the wall clock;
// cpu_p50_ms, cpu_p99_ms by the thread's processor time, which time taken by other programs
// on a loaded machine does not swell.
// Targets: tree and closed_bar p99 under 0.5 ms (3 % of a 60 Hz frame); open_albums p99
// under 2 ms.
//
//   build/libs/ui/bench_menu_bar
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <chrono>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "sidebar_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

std::unique_ptr<ui::ZorvaApp> make_app() {
    engine::Session session;
    auto& c = session.library.catalog;
    for (std::uint64_t id = 1; id <= 100; ++id)
        (void)c.apply(catalog::ops::AddPhoto{zm::Photo::create(zm::PhotoId{id},
                                                               zm::Source::file(fmt::format("/lib/{}.jpg", id)), "x.jpg",
                                                               "JPG", 6000, 4000, "2026-01-01T00:00:00")});
    for (std::uint64_t a = 1; a <= 500; ++a) {
        zm::Album album;
        album.id = zm::AlbumId{a};
        album.name = fmt::format("Album {:04}", a);
        (void)c.apply(catalog::ops::AddAlbum{album});
    }
    for (int i = 0; i < 50; ++i) {
        engine::export_::ExportPreset preset;
        preset.name = fmt::format("Preset {:02}", i);
        session.library.prefs.export_presets.push_back(preset);
    }
    session.library.view.selection = {zm::PhotoId{1}};
    session.library.view.active = zm::PhotoId{1};
    auto app = std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
    for (int i = 0; i < 20; ++i) app->state().settings.recent_libraries.push_back(fmt::format("/nowhere/Library {:02}", i));
    return app;
}

struct Took {
    double wall_ms = 0, cpu_ms = 0;
};

// How long `f` takes by the wall clock and by this thread's processor time.
template <class F>
Took timed_ms(F&& f) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = bench::panel_thread_cpu_ms();
    f();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count(),
            bench::panel_thread_cpu_ms() - cpu};
}

class BarFrames {
public:
    BarFrames() : context_(ImGui::CreateContext()) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {1400, 900};
    }
    ~BarFrames() { ImGui::DestroyContext(context_); }
    BarFrames(const BarFrames&) = delete;
    BarFrames& operator=(const BarFrames&) = delete;

    // One frame with the pointer at `pointer` (clicking there when `click`); the milliseconds
    // the bar took.
    Took frame(ui::ZorvaApp& app, ui::kit::Pos2 pointer, bool click = false) {
        using namespace zorva::ui;
        time_ += 1.0 / 60;
        shell::Frame f;
        f.time = time_;
        f.width = 1400;
        f.height = 900;
        f.events.push_back(shell::PointerMoved{pointer.x, pointer.y});
        if (click) {
            f.events.push_back(shell::PointerButton{pointer.x, pointer.y, shell::Button::primary, true, {}});
            f.events.push_back(shell::PointerButton{pointer.x, pointer.y, shell::Button::primary, false, {}});
        }
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = {pointer.x, pointer.y};
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        Took took;
        app.kit().run(f, [&](kit::Ui& root) {
            root.child_at({{0, 0}, {1400, 30}}, kit::Direction::LeftToRight, [&](kit::Ui& row) {
                took = timed_ms([&] { ui::menubar::show_in_window(app, row, 1000); });
            });
            registry_ = ui::widgets::take_registry(root.ctx());
        });
        ImGui::Render();
        return took;
    }
    bool shown(std::string_view name) const { return ui::widgets::find(registry_, name) != nullptr; }
    ui::kit::Pos2 centre(std::string_view name) const {
        const auto* w = ui::widgets::find(registry_, name);
        return w ? w->rect.center() : ui::kit::Pos2{};
    }

private:
    ImGuiContext* context_;
    double time_ = 0;
    ui::widgets::Registry registry_;
};

// Times `step` (which answers its own times) in every iteration.
template <class Step>
void timed(benchmark::State& state, Step step) {
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        const Took took = step();
        wall.push_back(took.wall_ms);
        cpu.push_back(took.cpu_ms);
        state.SetIterationTime(took.wall_ms / 1000);
    }
    state.counters["p50_ms"] = bench::quantile(wall, 0.5);
    state.counters["p99_ms"] = bench::quantile(wall, 0.99);
    state.counters["cpu_p50_ms"] = bench::quantile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = bench::quantile(cpu, 0.99);
}

void tree(benchmark::State& state) {
    auto app = make_app();
    timed(state, [&] { return timed_ms([&] { benchmark::DoNotOptimize(ui::menubar::menu_bar(*app)); }); });
}

void closed_bar(benchmark::State& state) {
    auto app = make_app();
    BarFrames frames;
    for (int i = 0; i < 10; ++i) frames.frame(*app, {700, 600});
    timed(state, [&] { return frames.frame(*app, {700, 600}); });
}

void open_albums(benchmark::State& state) {
    auto app = make_app();
    BarFrames frames;
    for (int i = 0; i < 3; ++i) frames.frame(*app, {700, 600});
    frames.frame(*app, frames.centre("menu:Photo"), true);
    for (int i = 0; i < 3; ++i) frames.frame(*app, frames.centre("menusub:Add to Album"));
    const auto rest = frames.centre("menusub:Add to Album");
    for (int i = 0; i < 10; ++i) frames.frame(*app, rest);
    if (!frames.shown("menu_level:2")) state.SkipWithError("the submenu did not open");
    timed(state, [&] { return frames.frame(*app, rest); });
}

}  // namespace

BENCHMARK(tree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(closed_bar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(open_albums)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

BENCHMARK_MAIN();
