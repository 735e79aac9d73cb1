// The toast painter.

#include "zorva/ui/panels/notices/toast.h"

#include <algorithm>

#include <imgui.h>

#include "zorva/ui/app/frame_geometry.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::toast {

namespace {

// The colour labels' colours, red to purple.
constexpr std::array<std::array<std::uint8_t, 3>, 5> LABEL_COLORS = {
    {{222, 72, 72}, {232, 196, 58}, {88, 176, 92}, {72, 130, 222}, {158, 100, 210}}};

// Adding 0.5 before the cast, which cuts off the fraction, rounds to the nearest whole number:
// 245.1 at full fade gives 245. The clamp comes before the cast because a float outside 0 to 255
// has no defined value as a byte.
std::uint8_t scaled(float v, float fade) { return static_cast<std::uint8_t>(std::clamp(v * fade + 0.5f, 0.0f, 255.0f)); }

}  // namespace

// Stays at 1 until a quarter of a second before the expiry, then falls evenly to 0: with 0.125 s
// left it gives 0.5. After the expiry the clamp holds it at 0.
float fade(double expiry, double clock) { return static_cast<float>(std::clamp((expiry - clock) * 4.0, 0.0, 1.0)); }

// A label beyond the table is treated like no label: dark translucent box, text in the given
// colour.
Colors colors(std::optional<std::uint8_t> label, std::array<std::uint8_t, 3> text, float f) {
    if (label && *label < LABEL_COLORS.size()) {
        const auto& c = LABEL_COLORS[*label];
        // 30 % of the way from white to the label's colour.
        const auto mix = [](std::uint8_t v) { return 255.0f + (v - 255.0f) * 0.3f; };
        // Label 0 has red 222, so its box gets 255 - 33 * 0.3 = 245.1, which becomes 245.
        return {{scaled(mix(c[0]), f), scaled(mix(c[1]), f), scaled(mix(c[2]), f), scaled(255, f)},
                {scaled(36, f), scaled(24, f), scaled(24, f), scaled(255, f)}};
    }
    return {{0, 0, 0, scaled(200, f)}, {scaled(text[0], f), scaled(text[1], f), scaled(text[2], f), scaled(255, f)}};
}

void show(state::UiState& state, const FrameGeometry& geometry, kit::Context& kit, double now) {
    auto& toast = state.runtime.toast;
    if (!toast) return;
    // Expiry is checked before the canvas, so a toast runs out even while there is no canvas to
    // draw it on.
    if (now > toast->until) {
        toast.reset();
        return;
    }
    if (!geometry.canvas_rect) return;
    const auto& canvas = *geometry.canvas_rect;
    const auto text_color =
        theme::kind(kit) ? theme::tokens(kit).text : kit::Color32{226, 226, 226, 255};
    // The stored label marks "none" with a sentinel value; colors() wants an empty optional
    // instead.
    const auto c = colors(toast->label == state::NO_LABEL ? std::nullopt : std::optional<std::uint8_t>(toast->label),
                          {text_color.r, text_color.g, text_color.b}, fade(toast->until, now));
    // A canvas 600 wide wraps the text at 520. One narrower than 280 still gets 200, so the text
    // is never squeezed into a sliver.
    const float wrap = std::clamp(canvas.width - 80, 200.0f, 720.0f);
    constexpr float SIZE = 14;
    ImFont* font = ImGui::GetFont();
    const char* begin = toast->text.c_str();
    const char* end = begin + toast->text.size();
    kit::note_drawn(toast->text);
    const ImVec2 text = font->CalcTextSizeA(SIZE, wrap, wrap, begin, end);
    // Leaves 20 at each side of the text and 11 above and below. Box and text are both centred on
    // the same point, which keeps these margins even.
    const ImVec2 box{text.x + 40, std::max(text.y + 22, 40.0f)};
    const ImVec2 centre{canvas.x + canvas.width / 2, canvas.y + canvas.height - 60};
    const ImVec2 min{centre.x - box.x / 2, centre.y - box.y / 2};
    ImDrawList& draw = *ImGui::GetForegroundDrawList();
    draw.AddRectFilled(min, {min.x + box.x, min.y + box.y}, IM_COL32(c.back[0], c.back[1], c.back[2], c.back[3]), 6);
    draw.AddText(font, SIZE, {centre.x - text.x / 2, centre.y - text.y / 2},
                 IM_COL32(c.text[0], c.text[1], c.text[2], c.text[3]), begin, end, wrap);
    // Asks for the next frame while the toast is up. Without it an idle window would neither
    // animate the fade nor reach the check that removes the toast.
    shell::request_repaint_after(0.03);
}

}  // namespace zorva::ui::panels::toast
