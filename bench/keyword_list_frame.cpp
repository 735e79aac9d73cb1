// The Keyword List's frame with 2,000 open rows (100 keywords of 19 below each, all open,
// ten of their photos selected), drawn alone in a 270 × 1000 point panel without a window,
// beside the frame of an empty list:
//
//   open_rows    the section with its 2,000 rows
//   empty_list   the section of a library without keywords
//
// Counters: cpu_p50_ms, cpu_p99_ms of the section's processor time over the timed frames.
// Target: open_rows at most 4 ms at p99.
//
//   build/libs/ui/bench_keyword_list_frame
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <ctime>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "sidebar_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/state.h"

namespace {

using namespace zorva;
namespace zm = catalog::model;

constexpr int PARENTS = 100, CHILDREN = 19;

std::unique_ptr<ui::ZorvaApp> make_app(bool keywords) {
    engine::Session session;
    auto& c = session.library.catalog;
    std::uint64_t id = 0;
    for (int a = 0; keywords && a < PARENTS; ++a)
        for (int b = 0; b < CHILDREN; ++b) {
            auto p = zm::Photo::create(zm::PhotoId{++id}, zm::Source::file(fmt::format("/kw/{}.jpg", id)), "x.jpg", "JPG",
                                       6000, 4000, "2026-01-01T00:00:00");
            p.meta.keywords = {fmt::format("Keyword {:03}|Below {:02}", a, b)};
            (void)c.apply(catalog::ops::AddPhoto{std::move(p)});
        }
    auto app = std::make_unique<ui::ZorvaApp>(std::move(session), ui::Services{});
    for (int a = 0; keywords && a < PARENTS; ++a) app->state.keyword_list_open.push_back(fmt::format("keyword {:03}", a));
    for (std::uint64_t i = 1; i <= std::min<std::uint64_t>(id, 10); ++i)
        app->session.library.view.selection.push_back(zm::PhotoId{i});
    return app;
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One frame of the application's logic (untimed), then the section in a panel; its CPU time.
double frame(ui::ZorvaApp& app, double time) {
    using namespace zorva::ui;
    shell::Frame f;
    f.time = time;
    f.width = 1400;
    f.height = 1000;
    app.raw_input_hook(f);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    app.logic(f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    double ms = 0;
    app.kit->run(f, [&](kit::Ui& root) {
        const kit::Rect rect{{0, 0}, {270, 1000}};
        kit::Ui panel(root.ctx(), root.painter().with_clip_rect(rect), rect, root.id().with("bench-keyword-list"));
        const double started = thread_cpu_ms();
        panels::keyword_list::show(app, panel);
        ms = thread_cpu_ms() - started;
    });
    ImGui::Render();
    return ms;
}

void frames(benchmark::State& state, bool keywords) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = {1400, 1000};
    {
        auto app = make_app(keywords);
        double time = 0;
        for (int i = 0; i < 10; ++i) frame(*app, time += 1.0 / 60);
        std::vector<double> cpu;
        for (auto _ : state) {
            const double ms = frame(*app, time += 1.0 / 60);
            cpu.push_back(ms);
            state.SetIterationTime(ms / 1000);
        }
        state.counters["cpu_p50_ms"] = bench::quantile(cpu, 0.5);
        state.counters["cpu_p99_ms"] = bench::quantile(cpu, 0.99);
    }
    ImGui::DestroyContext(context);
}

void open_rows(benchmark::State& state) { frames(state, true); }
void empty_list(benchmark::State& state) { frames(state, false); }

}  // namespace

BENCHMARK(open_rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(empty_list)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

BENCHMARK_MAIN();
