// A GUI toolkit context without a window, for tests that read what was added to a draw list.
#pragma once

#include <imgui.h>

namespace zorva_ui_test {

class Headless {
public:
    Headless() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {800, 600};
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
    }
    ~Headless() {
        ImGui::EndFrame();
        ImGui::DestroyContext(context_);
    }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // An empty list drawn without soft edges, so that each shape's geometry is plain.
    ImDrawList* fresh_list(bool anti_aliased = false) {
        list_ = ImGui::GetForegroundDrawList();
        list_->_ResetForNewFrame();
        list_->PushTextureID(ImGui::GetIO().Fonts->TexID);
        list_->PushClipRect({0, 0}, {800, 600});
        if (!anti_aliased) list_->Flags = ImDrawListFlags_None;
        return list_;
    }

private:
    ImGuiContext* context_;
    ImDrawList* list_ = nullptr;
};

}  // namespace zorva_ui_test
