#pragma once
// The library sidebar drawn alone, as the dock draws its panel, in a GUI context of its own
// without a window: each frame runs the application's logic (untimed), then the sidebar's
// `show` in a 268 × `height` point panel, timed.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "panel_frames.h"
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
        double ms = 0;
        frame_with_panel(app, time, height_, std::move(events), {{0, 0}, {268, height_}}, "bench-left", [&](kit::Ui& panel) {
            const double cpu_started = panel_thread_cpu_ms();
            const auto started = std::chrono::steady_clock::now();
            panels::left::show(app, panel);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            cpu_ms_ = panel_thread_cpu_ms() - cpu_started;
        });
        return ms;
    }

    // The processor time the last frame's `show` took on this thread, in milliseconds.
    double cpu_ms() const { return cpu_ms_; }

private:
    ImGuiContext* context_;
    float height_;
    double cpu_ms_ = 0;
};

}  // namespace bench
