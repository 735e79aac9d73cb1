#pragma once
// Frames of the toolkit without a window: each feeds its events to the context, draws in one
// full-size region and ends the frame, so a widget's responses can be followed frame by frame.

#include <imgui.h>

#include <functional>
#include <vector>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/kit/ui.h"

namespace quarn_dock_test {

class HeadlessFrames {
public:
    explicit HeadlessFrames(float width = 600, float height = 400) : imgui_(ImGui::CreateContext()), size_{width, height} {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = size_;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessFrames() { ImGui::DestroyContext(imgui_); }
    HeadlessFrames(const HeadlessFrames&) = delete;
    HeadlessFrames& operator=(const HeadlessFrames&) = delete;

    zorva::ui::kit::Context& ctx() { return ctx_; }

    // `draw` runs with the frame's region; `after` (when given) before the frame ends.
    void frame(const std::vector<zorva::ui::shell::Event>& events, const std::function<void(zorva::ui::kit::Ui&)>& draw) {
        time_ += 1.0 / 60;
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ctx_.begin_frame(events, time_);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(size_);
        ImGui::Begin("frames", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        zorva::ui::kit::Ui ui(ctx_, zorva::ui::kit::Painter(ImGui::GetWindowDrawList()),
                              zorva::ui::kit::Rect{{0, 0}, {size_.x, size_.y}}, zorva::ui::kit::Id::of("frames"));
        draw(ui);
        ImGui::End();
        ctx_.end_frame();
        ImGui::Render();
    }

private:
    ImGuiContext* imgui_;
    ImVec2 size_;
    double time_ = 0;
    zorva::ui::kit::Context ctx_;
};

}  // namespace quarn_dock_test
