#pragma once
// One panel drawn on its own by an application, in a window of a GUI context without a
// display: each frame feeds the events, runs `draw` in the window's region and keeps what
// the frame registered.

#include <imgui.h>

#include <functional>
#include <vector>

#include "zorva/ui/app.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/widgets.h"

namespace zorva::ui::testing_support {

class Alone {
public:
    explicit Alone(float width = 900, float height = 300) : context_(ImGui::CreateContext()), size_{width, height} {
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {width, height};
    }
    ~Alone() { ImGui::DestroyContext(context_); }
    Alone(const Alone&) = delete;
    Alone& operator=(const Alone&) = delete;

    void frame(ZorvaApp& app, const std::function<void(kit::Ui&)>& draw, std::vector<shell::Event> events = {}) {
        time_ += 1.0 / 60;
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        app.kit->begin_frame(events, time_);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({size_.x, size_.y});
        ImGui::Begin("alone", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        kit::Ui ui(*app.kit, kit::Painter(ImGui::GetWindowDrawList()), kit::Rect{{0, 0}, {size_.x, size_.y}},
                   kit::Id::of("alone"));
        draw(ui);
        ImGui::End();
        registry = widgets::take_registry(*app.kit);
        app.kit->end_frame();
        ImGui::Render();
    }

    const widgets::RegistryEntry* find(std::string_view name) const { return widgets::find(registry, name); }
    // A press and release of `button` at the middle of the registered widget.
    static std::vector<shell::Event> click_on(const widgets::RegistryEntry& w,
                                              shell::Button button = shell::Button::primary) {
        const kit::Pos2 c = w.rect.center();
        return {shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, button, true, {}},
                shell::PointerButton{c.x, c.y, button, false, {}}};
    }
    static std::vector<shell::Event> hover_on(const widgets::RegistryEntry& w) {
        const kit::Pos2 c = w.rect.center();
        return {shell::PointerMoved{c.x, c.y}};
    }

    widgets::Registry registry;

private:
    ImGuiContext* context_;
    ImVec2 size_;
    double time_ = 0;
};

}  // namespace zorva::ui::testing_support
