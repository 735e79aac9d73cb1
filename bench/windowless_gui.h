#pragma once
// A GUI context without a window for the frames a benchmark draws (1920 × 1080 points unless
// told otherwise) at 60 frames a second, with the default font's atlas built so that text can
// be laid out.

#include <imgui.h>

namespace zorva::bench {

struct WindowlessGui {
    explicit WindowlessGui(float width = 1920, float height = 1080) : context(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {width, height};
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~WindowlessGui() { ImGui::DestroyContext(context); }
    WindowlessGui(const WindowlessGui&) = delete;
    WindowlessGui& operator=(const WindowlessGui&) = delete;

    ImGuiContext* context;
};

}  // namespace zorva::bench
