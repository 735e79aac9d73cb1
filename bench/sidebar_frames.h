#pragma once
// The library sidebar drawn alone, as the dock draws its panel, in a GUI context of its own
// without a window: each frame runs the application's logic (untimed), then the sidebar's
// `show` in a 268 × `height` point panel, timed.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/left/left.h"

namespace bench {

class SidebarFrames {
public:
    explicit SidebarFrames(float height = 1000) : context_(ImGui::CreateContext()), height_(height) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {1400, height};
    }
    ~SidebarFrames() { ImGui::DestroyContext(context_); }
    SidebarFrames(const SidebarFrames&) = delete;
    SidebarFrames& operator=(const SidebarFrames&) = delete;

    // One frame at `time` seconds; the milliseconds `show` took. `events` are the frame's input.
    double frame(zorva::ui::ZorvaApp& app, double time, std::vector<zorva::ui::shell::Event> events = {}) {
        using namespace zorva::ui;
        shell::Frame f;
        f.time = time;
        f.width = 1400;
        f.height = static_cast<int>(height_);
        f.events = std::move(events);
        app.raw_input_hook(f);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        app.logic(f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        double ms = 0;
        app.kit->run(f, [&](kit::Ui& root) {
            const kit::Rect rect{{0, 0}, {268, height_}};
            kit::Ui panel(root.ctx(), root.painter().with_clip_rect(rect), rect, root.id().with("bench-left"));
            const double cpu_started = thread_cpu_ms();
            const auto started = std::chrono::steady_clock::now();
            panels::left::show(app, panel);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            cpu_ms_ = thread_cpu_ms() - cpu_started;
        });
        ImGui::Render();
        return ms;
    }

    // The processor time the last frame's `show` took on this thread, in milliseconds.
    double cpu_ms() const { return cpu_ms_; }

private:
    static double thread_cpu_ms() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }

    ImGuiContext* context_;
    float height_;
    double cpu_ms_ = 0;
};

// The `q` quantile (0 to 1) of the times, by rank.
inline double quantile(std::vector<double> times, double q) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(times.size() - 1) + 0.5);
    return times[std::min(at, times.size() - 1)];
}

}  // namespace bench
