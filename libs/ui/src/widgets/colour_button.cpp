#include "zorva/ui/widgets/colour_button.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets {

namespace {

std::uint8_t picked_byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

}  // namespace

// Shows a square swatch as high as an ImGui frame and leaves the picking to ImGui's own colour
// editor. The colour travels from bytes to floats and back, and is returned only when a byte
// differs from `current`; the caller keeps it.
std::optional<Rgb8> colour_button(kit::Ui& ui, const std::string& name, Rgb8 current) {
    const float side = ImGui::GetFrameHeight();
    const kit::Rect rect = ui.allocate_space({side, side});
    register_widget(ui.ctx(), name, rect);
    // The toolkit's own picker, placed where the layout put the swatch.
    ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
    ImGui::SetNextItemWidth(rect.width());
    float picked[3] = {current[0] / 255.0f, current[1] / 255.0f, current[2] / 255.0f};
    // ImGui hides what follows "##" but still makes the id from it.
    const std::string label = "##" + name;
    const bool edited = ImGui::ColorEdit3(label.c_str(), picked, ImGuiColorEditFlags_NoInputs);
    ui.ctx().register_widget({ui.make_persistent_id(name), kit::Role::Button, name,
                              fmt::format("#{:02x}{:02x}{:02x}", current[0], current[1], current[2]), false,
                              ui.is_enabled(), std::nullopt, rect});
    if (!edited) return std::nullopt;
    const Rgb8 next{picked_byte(picked[0]), picked_byte(picked[1]), picked_byte(picked[2])};
    // An edit smaller than one byte step rounds back to the same colour and is not reported.
    if (next == current) return std::nullopt;
    return next;
}

}  // namespace zorva::ui::widgets
