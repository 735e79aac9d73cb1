// The dock surface's CPU time per frame (the thread's own time for DockArea::show_customized:
// drawing, sensing, the drop targets and the frame's actions; not the toolkit's frame around
// it nor painting the pixels), in frames of a GUI context without a display, the carried fonts
// installed, the dark theme's style and the pointer moving over the dock. Two layouts in a 1920 × 1080 window: the
// application's four panels, and 64 tab groups of two panels, 8 stacks of three entries and
// 16 floating windows. Counters p50_us and p99_us over the run's frames. Target: p99 within
// 1 ms for the four panels, a sixteenth of a 60 Hz frame.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "quarn/ui/docking/surface.h"
#include "timing.h"
#include "zorva/fonts/carried.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/theme/theme.h"

namespace {

namespace kit = zorva::ui::kit;
namespace surf = quarn::ui::docking::surface;
using namespace quarn::ui::docking::model;
using Id = std::string;

constexpr float WIDTH = 1920, HEIGHT = 1080;

Layout<Id> four_panels() {
    Layout<Id> l;
    l.root = split<Id>(SplitAxis::Horizontal, SplitSize::fixed_first(260), tabs<Id>({"library"}),
                       split<Id>(SplitAxis::Horizontal, SplitSize::fixed_second(340), tabs<Id>({"canvas"}),
                                 split<Id>(SplitAxis::Vertical, SplitSize::ratio(0.7f), tabs<Id>({"tools"}),
                                           tabs<Id>({"presets"}))));
    return l;
}

// `leaves` groups under a balanced tree of splits; every ninth leaf a stack.
Node<Id> tree(std::size_t leaves, std::size_t& next, std::size_t& stacks) {
    if (leaves == 1) {
        const auto name = [&] { return "p" + std::to_string(next++); };
        if (stacks > 0 && next % 9 == 0) {
            --stacks;
            return stack<Id>({{name(), true, {}}, {name(), false, {}}, {name(), true, 80.0f}});
        }
        return tabs<Id>({name(), name()}, 1);
    }
    const std::size_t left = leaves / 2;
    Node<Id> a = tree(left, next, stacks);
    Node<Id> b = tree(leaves - left, next, stacks);
    return split<Id>(left % 2 ? SplitAxis::Vertical : SplitAxis::Horizontal, SplitSize::ratio(0.5f), std::move(a),
                     std::move(b));
}

Layout<Id> crowded() {
    Layout<Id> l;
    std::size_t next = 0, stacks = 8;
    l.root = tree(72, next, stacks);
    for (std::size_t i = 0; i < 16; ++i) {
        const Id a = "w" + std::to_string(2 * i), b = "w" + std::to_string(2 * i + 1);
        l.floating.push_back({{a, b}, 0, {40.0f + 100 * static_cast<float>(i), 60.0f + 50 * static_cast<float>(i % 8), 320, 220}});
    }
    if (!l.validate()) std::abort();
    return l;
}

void frames(benchmark::State& state, const Layout<Id>& layout) {
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {WIDTH, HEIGHT};
    std::vector<double> us;
    {
        zorva::ui::theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
        kit::Context ctx;
        const surf::DockArea area{kit::Id::of("zorva-docking")};
        zorva::ui::theme::apply_kind(ctx, zorva::ui::theme::ThemeKind::Charcoal);
        std::optional<surf::DockStyle> s;
        const surf::TitleFn<Id> title = [](const Id& p) { return p; };
        const PermissionFn<Id> permissions = [](const Id&) { return Permissions{}; };
        const surf::LimitsFn<Id> limits = [](const Id&) { return surf::SizeLimits{}; };
        surf::BodyContent<Id> content([](kit::Ui& ui, const Id& p) { ui.label(p); });
        double time = 0;
        std::size_t frame = 0;
        for (auto _ : state) {
            time += 1.0 / 60;
            fonts.update(time, 1);
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
            const float x = static_cast<float>(frame * 7 % static_cast<std::size_t>(WIDTH));
            const float y = static_cast<float>(frame * 3 % static_cast<std::size_t>(HEIGHT));
            ++frame;
            io.MousePos = {x, y};
            io.DeltaTime = 1.0f / 60;
            ImGui::NewFrame();
            zorva::ui::shell::Frame f;
            f.events = {zorva::ui::shell::PointerMoved{x, y}};
            f.time = time;
            f.width = static_cast<int>(WIDTH);
            f.height = static_cast<int>(HEIGHT);
            ctx.run(f, [&](kit::Ui& ui) {
                if (!s) {
                    s = surf::DockStyle::from_ui(ui);
                    s->min_panel = 96;
                }
                us.push_back(1e6 * bench::seconds_of(true, [&] {
                    benchmark::DoNotOptimize(area.show_customized<Id>(ui, layout, *s, title, permissions, limits, content));
                }));
            });
            ImGui::Render();
        }
    }
    ImGui::DestroyContext(imgui);
    // The first frames build the font atlas and the toolkit's windows.
    if (us.size() > 10) us.erase(us.begin(), us.begin() + 10);
    std::sort(us.begin(), us.end());
    if (us.empty()) return;
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["frames"] = static_cast<double>(us.size());
}

void BM_DockSurfaceFourPanels(benchmark::State& state) { frames(state, four_panels()); }
BENCHMARK(BM_DockSurfaceFourPanels)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_DockSurfaceCrowded(benchmark::State& state) { frames(state, crowded()); }
BENCHMARK(BM_DockSurfaceCrowded)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
