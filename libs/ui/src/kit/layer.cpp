/*
 * Draws parts of the UI in ImGui windows of their own, so that they lie over the main one. A
 * layer's window name is made from its id, which lets layer_order find the same window again. The
 * other functions answer questions about the current window, the screen and the open popup.
 */
#include "zorva/ui/kit/layer.h"

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

namespace zorva::ui::kit {
namespace {

std::string layer_name(Id id) { return "##layer" + std::to_string(id.value()); }

void layer_window(Context& ctx, Id id, Rect rect, bool in_front, const std::function<void(Ui&)>& add) {
    // Without an area or a context, add is not called at all.
    if (!rect.is_positive() || !ImGui::GetCurrentContext()) return;
    const std::string name = layer_name(id);
    ImGui::SetNextWindowPos({rect.min.x, rect.min.y}, ImGuiCond_Always);
    ImGui::SetNextWindowSize({rect.width(), rect.height()}, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleVar(3);
    // Raised on each call, so of several topmost layers the one drawn last ends up in front.
    // GetCurrentWindow means this layer only between Begin and End.
    if (in_front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    Ui layer(ctx, Painter(ImGui::GetWindowDrawList()), rect, id);
    add(layer);
    ImGui::End();
}

}  // namespace

void floating_layer(Context& ctx, Id id, Rect rect, const std::function<void(Ui&)>& add) {
    layer_window(ctx, id, rect, false, add);
}

void topmost_layer(Context& ctx, Id id, Rect rect, const std::function<void(Ui&)>& add) {
    layer_window(ctx, id, rect, true, add);
}

// A higher number is nearer the front. There is none before the layer's first drawing, since ImGui
// has no window by that name yet.
std::optional<std::size_t> layer_order(Id id) {
    if (!ImGui::GetCurrentContext()) return std::nullopt;
    ImGuiWindow* window = ImGui::FindWindowByName(layer_name(id).c_str());
    if (!window) return std::nullopt;
    const int index = ImGui::FindWindowDisplayIndex(window);
    if (index < 0) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// The flag keeps the answer true while an ImGui item is held down.
bool pointer_on_current_layer() {
    return ImGui::GetCurrentContext() && ImGui::GetCurrentWindowRead() &&
           ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

Rect screen_rect() {
    if (!ImGui::GetCurrentContext()) return Rect{{0, 0}, {0, 0}};
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    return Rect{{0, 0}, {size.x, size.y}};
}

Painter foreground_painter() { return Painter(ImGui::GetForegroundDrawList()); }

void close_current_menu() {
    if (ImGui::GetCurrentContext()) ImGui::CloseCurrentPopup();
}

}  // namespace zorva::ui::kit
