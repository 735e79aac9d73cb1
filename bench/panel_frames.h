#pragma once
// A panel of the application drawn alone in a GUI context of its own without a window: each
// frame runs the application's logic (untimed), then the panel's drawing in a 270 × 1000
// point rectangle, timed by the processor time of its thread.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string_view>
#include <vector>

#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"

namespace bench {

inline double panel_thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The `q` quantile (0 to 1) of the times, by rank.
inline double quantile(std::vector<double> times, double q) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(times.size() - 1) + 0.5);
    return times[std::min(at, times.size() - 1)];
}

// One frame at `time` seconds of a window `height` points high with `events` as its input:
// the application's logic, then `draw` into the panel `rect` (a region of its own, salted
// with `salt`).
template <class Draw>
void frame_with_panel(zorva::ui::ZorvaApp& app, double time, float height, std::vector<zorva::ui::shell::Event> events,
                      zorva::ui::kit::Rect rect, std::string_view salt, Draw&& draw) {
    using namespace zorva::ui;
    shell::Frame f;
    f.time = time;
    f.width = 1400;
    f.height = static_cast<int>(height);
    f.events = std::move(events);
    app.raw_input_hook(f);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    app.logic(f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    app.kit().run(f, [&](kit::Ui& root) {
        kit::Ui panel(root.ctx(), root.painter().with_clip_rect(rect), rect, root.id().with(salt));
        draw(panel);
    });
    ImGui::Render();
}

using PanelDraw = std::function<void(zorva::ui::ZorvaApp&, zorva::ui::kit::Ui&)>;

// One frame at `time` seconds; the milliseconds of processor time `draw` took.
inline double panel_frame(zorva::ui::ZorvaApp& app, double time, const PanelDraw& draw) {
    double ms = 0;
    frame_with_panel(app, time, 1000, {}, {{0, 0}, {270, 1000}}, "bench-panel", [&](zorva::ui::kit::Ui& panel) {
        const double started = panel_thread_cpu_ms();
        draw(app, panel);
        ms = panel_thread_cpu_ms() - started;
    });
    return ms;
}

// Ten frames to settle, then one timed frame per iteration; the counters cpu_p50_ms and
// cpu_p99_ms. `make` builds the application inside the GUI context.
template <class Make>
void panel_frames(benchmark::State& state, Make&& make, const PanelDraw& draw) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = {1400, 1000};
    {
        auto app = make();
        double time = 0;
        for (int i = 0; i < 10; ++i) panel_frame(*app, time += 1.0 / 60, draw);
        std::vector<double> cpu;
        for (auto _ : state) {
            const double ms = panel_frame(*app, time += 1.0 / 60, draw);
            cpu.push_back(ms);
            state.SetIterationTime(ms / 1000);
        }
        state.counters["cpu_p50_ms"] = quantile(cpu, 0.5);
        state.counters["cpu_p99_ms"] = quantile(cpu, 0.99);
    }
    ImGui::DestroyContext(context);
}

}  // namespace bench
