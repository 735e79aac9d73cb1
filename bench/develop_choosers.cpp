// The profile and preset choosers' frames on the UI thread, drawn alone in a GUI context
// without a window over the demo library's first photo (8 cores):
//
//   browser_frame    the profile browser with every group open: the 22 looks, a favourite and
//                    200 imported LUT profiles (17-point .cube tables made here), its variant
//                    thumbnails already rendered
//   browser_change   one settings change of the photo, then frames until every thumbnail has
//                    come back: renders (the number of variant renders asked for) and wall_ms
//   presets_frame    the presets panel over 10,000 presets in 50 groups, all open
//   amount_frame/N   one frame of the Amount slider with N selected photos: the last preset
//                    application undone and the preset applied again, over a library on disk
//                    (its journal written at the end of each command)
//
// Counters: p50_ms / p99_ms of each frame's processor time on the UI thread (the Amount
// slider's also of its wall time, wall_p50_ms / wall_p99_ms). Target: p99 ≤ 4 ms per frame;
// the Amount slider's is reported as measured.
//
//   tests/support/with-xvfb -- build/libs/ui/bench_develop_choosers
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/presets/parts.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/pipeline/lut.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/panels/profiles/profiles.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "renderer_probe.h"

namespace {

using namespace zorva;
namespace fs = std::filesystem;
namespace zm = catalog::model;
using nlohmann::json;

constexpr float COLUMN = 270, HEIGHT = 1000;
constexpr int LUTS = 200, PRESETS = 10000, PRESET_GROUPS = 50;

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A 17-point table that warms and lifts a little, different for each `n`.
std::string cube_text(int n) {
    constexpr int N = 17;
    std::string text = fmt::format("TITLE \"bench {}\"\nLUT_3D_SIZE {}\n", n, N);
    const double warm = 0.02 + 0.0004 * n;
    for (int b = 0; b < N; ++b)
        for (int g = 0; g < N; ++g)
            for (int r = 0; r < N; ++r) {
                const double x = r / double(N - 1), y = g / double(N - 1), z = b / double(N - 1);
                text += fmt::format("{:.6f} {:.6f} {:.6f}\n", std::min(1.0, x + warm), y, std::max(0.0, z - warm));
            }
    return text;
}

// The demo library with its first photo active and selected, and the imported LUT profiles.
engine::Session demo_session(int luts) {
    engine::Session s;
    engine::demo::load(s);
    const auto first = s.library.catalog.photos().begin()->first;
    s.library.view.active = first;
    s.library.view.selection = {first};
    pipeline::lut::LutSet set;
    for (int i = 0; i < luts; ++i) {
        auto table = pipeline::lut::Lut3d::parse_cube(cube_text(i));
        if (!table) std::abort();
        const std::string id = fmt::format("lut:bench-{}", i);
        set = set.with(id, std::move(*table));
        s.library.prefs.lut_profiles.push_back({id, fmt::format("Bench {}", i), fmt::format("Group {}", i % 8), "/bench.cube"});
    }
    s.library.luts = std::make_shared<const pipeline::lut::LutSet>(std::move(set));
    return s;
}

// A GUI context of its own drawing `draw` in a column; each frame's processor time of `draw`.
class Column {
public:
    Column() : gui_(ImGui::CreateContext()) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {COLUMN, HEIGHT};
    }
    ~Column() { ImGui::DestroyContext(gui_); }
    double frame(ui::ZorvaApp& app, const std::function<void(ui::kit::Ui&)>& draw) {
        time_ += 1.0 / 60;
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        app.kit().begin_frame({}, time_);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({COLUMN, HEIGHT});
        ImGui::Begin("column", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ui::kit::Ui region(app.kit(), ui::kit::Painter(ImGui::GetWindowDrawList()), ui::kit::Rect{{0, 0}, {COLUMN, HEIGHT}},
                           ui::kit::Id::of("column"));
        const double t0 = thread_cpu_ms();
        draw(region);
        const double spent = thread_cpu_ms() - t0;
        ImGui::End();
        (void)ui::widgets::take_registry(app.kit());
        app.kit().end_frame();
        ImGui::Render();
        return spent;
    }

private:
    ImGuiContext* gui_;
    double time_ = 0;
};

// Frames until the bridge has every render back; the frames drawn.
int until_rendered(Column& column, ui::ZorvaApp& app, const std::function<void(ui::kit::Ui&)>& draw) {
    int frames = 0;
    const double give_up = wall_ms() + 300'000;
    do {
        (void)column.frame(app, draw);
        ++frames;
        (void)app.bridge().renderer().collect(app.kit(), app.session());
    } while (!probe(app.bridge().renderer()).requested.empty() && wall_ms() < give_up);
    return frames;
}

std::size_t variant_requests(const ui::ZorvaApp& app) {
    std::size_t n = 0;
    for (const auto& [slot, r] : probe(app.bridge().renderer()).requested)
        if (slot.kind() == ui::render::Slot::Kind::Variant) ++n;
    return n;
}

// The browser over the demo photo with its favourite and LUT profiles, every thumbnail back.
struct Browser {
    Column column;
    ui::ZorvaApp app{demo_session(LUTS), ui::Services{}};
    std::function<void(ui::kit::Ui&)> draw;
    Browser() {
        app.session().library.profile_favorites = {"bn.vivid"};
        draw = [this, photo = *app.session().active()](ui::kit::Ui& ui) { ui::panels::profiles::show(app, ui, photo); };
        (void)until_rendered(column, app, draw);
    }
    ~Browser() { (void)app.shutdown(std::chrono::seconds(10)); }
};

void BM_browser_frame(benchmark::State& state) {
    Browser b;
    auto& [column, app, draw] = b;
    std::vector<double> cpu;
    for (auto _ : state) cpu.push_back(column.frame(app, draw));
    state.counters["p50_ms"] = quantile(cpu, 0.5);
    state.counters["p99_ms"] = quantile(cpu, 0.99);
    state.counters["cells"] = static_cast<double>(22 + 1 + LUTS);
}
BENCHMARK(BM_browser_frame)->Name("browser_frame")->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_browser_change(benchmark::State& state) {
    Browser b;
    auto& [column, app, draw] = b;
    double exposure = 0;
    std::vector<double> wall, renders;
    for (auto _ : state) {
        exposure = exposure > 1 ? 0.1 : exposure + 0.13;
        if (!app.run_typed("develop.set", {{"control", "light.exposure"}, {"value", exposure}})) std::abort();
        const double t0 = wall_ms();
        (void)column.frame(app, draw);
        renders.push_back(static_cast<double>(variant_requests(app)));
        (void)until_rendered(column, app, draw);
        const double t = wall_ms() - t0;
        wall.push_back(t);
        state.SetIterationTime(t / 1e3);
    }
    state.counters["renders"] = quantile(renders, 0.5);
    state.counters["wall_p50_ms"] = quantile(wall, 0.5);
    state.counters["wall_p99_ms"] = quantile(wall, 0.99);
}
BENCHMARK(BM_browser_change)->Name("browser_change")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<develop::presets::Preset> many_presets() {
    std::vector<develop::presets::Preset> out;
    for (int i = 0; i < PRESETS; ++i)
        out.push_back({fmt::format("user.bench-{}", i), fmt::format("Bench {}", i), fmt::format("Group {:02}", i % PRESET_GROUPS),
                       json{{"light", {{"exposure", 0.01 * (i % 50)}, {"contrast", i % 40}}}}, i % 7 == 0, false});
    return out;
}

void BM_presets_frame(benchmark::State& state) {
    Column column;
    ui::ZorvaApp app(demo_session(0), ui::Services{});
    app.session().library.presets = {many_presets(), engine::presets::take_preset_generation()};
    const auto draw = [&](ui::kit::Ui& ui) { ui::panels::presets::show(app, ui); };
    for (int i = 0; i < 3; ++i) (void)column.frame(app, draw);
    std::vector<double> cpu;
    for (auto _ : state) cpu.push_back(column.frame(app, draw));
    state.counters["p50_ms"] = quantile(cpu, 0.5);
    state.counters["p99_ms"] = quantile(cpu, 0.99);
    (void)app.shutdown(std::chrono::seconds(10));
}
BENCHMARK(BM_presets_frame)->Name("presets_frame")->Iterations(500)->Unit(benchmark::kMillisecond);

// A library folder of its own with `photos` demo-like records, all selected.
fs::path scratch_library() {
    const fs::path dir = fs::temp_directory_path() / fmt::format("zorva-bench-choosers-{}", ::getpid());
    fs::remove_all(dir);
    return dir;
}

void BM_amount_frame(benchmark::State& state) {
    const auto photos = static_cast<std::size_t>(state.range(0));
    const fs::path folder = scratch_library();
    engine::Session s;
    if (auto opened = zorva::engine::LibraryFiles{s}.open_library(folder, true); !opened) {
        state.SkipWithError(opened.error().message().c_str());
        return;
    }
    // The demo's photos, then copies of the first until there are enough.
    const auto& catalog = s.library.catalog;
    zm::Photo model = *catalog.photos().begin()->second;
    std::uint64_t next = 0;
    for (const auto& [id, p] : catalog.photos()) next = std::max(next, id.value);
    while (catalog.photos().size() < photos) {
        zm::Photo p = model;
        p.id = zm::PhotoId{++next};
        (void)s.library.catalog.apply(catalog::ops::AddPhoto{p});
    }
    s.library.view.selection.clear();
    for (const auto& [id, p] : catalog.photos())
        if (s.library.view.selection.size() < photos) s.library.view.selection.push_back(id);
    s.library.view.active = s.library.view.selection.front();
    ui::ZorvaApp app(std::move(s), ui::Services{});
    const std::string preset = app.session().library.presets.presets.front().id;
    Column column;
    const auto draw = [&](ui::kit::Ui& ui) { ui::panels::presets::show(app, ui); };
    if (!app.run_typed("preset.apply", {{"id", preset}, {"amount", 100}})) std::abort();
    std::vector<double> cpu, wall;
    double amount = 100;
    for (auto _ : state) {
        amount = amount >= 190 ? 20 : amount + 7;
        const double w0 = wall_ms(), c0 = thread_cpu_ms();
        ui::panels::presets::reapply(app, app.kit(), preset, amount);
        cpu.push_back(thread_cpu_ms() - c0);
        wall.push_back(wall_ms() - w0);
        (void)column.frame(app, draw);
    }
    state.counters["p50_ms"] = quantile(cpu, 0.5);
    state.counters["p99_ms"] = quantile(cpu, 0.99);
    state.counters["wall_p50_ms"] = quantile(wall, 0.5);
    state.counters["wall_p99_ms"] = quantile(wall, 0.99);
    (void)app.shutdown(std::chrono::seconds(10));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_amount_frame)->Name("amount_frame")->Arg(1)->Arg(50)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
