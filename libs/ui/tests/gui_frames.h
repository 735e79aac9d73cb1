#pragma once
// A GUI context of its own, and the application's frames run through it as the shell runs
// them: raw input, logic, then drawing.

#include <imgui.h>

#include <vector>

#include "zorva/ui/app.h"

namespace zorva::ui::testing_support {

class Gui {
public:
    explicit Gui(float width = 800, float height = 600)
        : context_(ImGui::CreateContext()), width_(width), height_(height) {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {width, height};
    }
    ~Gui() { ImGui::DestroyContext(context_); }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    void frame(ZorvaApp& app, double time, std::vector<shell::Event> events = {}) {
        shell::Frame frame;
        frame.time = time;
        frame.width = static_cast<int>(width_);
        frame.height = static_cast<int>(height_);
        frame.events = std::move(events);
        app.raw_input_hook(frame);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        app.logic(frame);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        app.ui(frame);
        ImGui::Render();
    }

private:
    ImGuiContext* context_;
    float width_, height_;
};

}  // namespace zorva::ui::testing_support
