// The brush options and a colour-range component's samples row: UI state only, the photo is
// changed by the strokes and clicks these settings steer.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "panels/text.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::masking {
namespace {

using i18n::Locale;

constexpr std::string_view PICK_TOOL = "colorRange";

// In the order of Locale::ALL; English's plural ending is the second value.
constexpr std::array<std::string_view, Locale::COUNT> SAMPLES_TEXT{
    "{} sample{}",       "{} 个样本",         "{} 個樣本",           "サンプル {} 個",   "{} amostra(s)",
    "{} muestra(s)",     "{} Probe(n)",       "Образцов: {}",        "{} échantillon(s)", "Зразків: {}",
    "Próbki: {}",        "Vzorky: {}",        "{} campione/i",       "ნიმუშები: {}",
};

// `text` at `size` points, centred on the height of the row's buttons, listed as a label for
// the accessibility tree.
kit::Response masking_label(kit::Ui& ui, std::string_view text, float size, bool semibold, kit::Color32 colour) {
    constexpr float BUTTON_HEIGHT = 24;
    const kit::Galley g = panels::text(text, size, semibold);
    const auto [rect, r] = ui.allocate_exact_size({g.size().x, std::max(g.size().y, BUTTON_HEIGHT)}, kit::Sense::hover());
    text_centred_at(ui.painter(), g, rect.min.x, rect.center().y, colour);
    ui.ctx().register_widget({r.id, kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, rect});
    return r;
}

}  // namespace

std::string samples_text(std::uint64_t n) {
    const std::string_view pattern = SAMPLES_TEXT[static_cast<std::size_t>(i18n::language())];
    return i18n::language() == Locale::English ? fmt::format(fmt::runtime(pattern), n, plural_s(n))
                                               : fmt::format(fmt::runtime(pattern), n);
}

void brush_options(const ViewScope& scope, kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    auto& s = scope.state;
    ui.horizontal([&](kit::Ui& row) {
        masking_label(row, i18n::tr("Brush"), 13, true, t.text);
        if (widgets::text_button(row, "brushAdd", "Add", !s.brush_erase).clicked()) s.brush_erase = false;
        // Drawn from the state after Add's click, so the two never both show selected.
        if (widgets::text_button(row, "brushErase", "Erase", s.brush_erase).clicked()) s.brush_erase = true;
    });
    if (const auto on = widgets::check_box(ui, "check:brushAutoMask", "Auto Mask", s.brush_auto_mask,
                                           "Paint only areas like the one under the brush"))
        s.brush_auto_mask = *on;
    if (const auto on = widgets::check_box(ui, "check:brushPressure", "Pen Pressure", s.brush_pressure,
                                           "A pen's pressure sets the size and flow of the brush"))
        s.brush_pressure = *on;
}

void color_samples_row(const ViewScope& scope, kit::Ui& ui, std::size_t component, std::size_t samples) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    auto& s = scope.state;
    ui.horizontal([&](kit::Ui& row) {
        masking_label(row, samples_text(samples), 11.5f, false, t.text_weak);
        const std::string key = fmt::format("colorPick{}", component);
        const kit::Response pick = widgets::text_button(row, key, "Pick", s.tool == PICK_TOOL);
        row.on_hover_text(pick, right::key_text(i18n::tr("Click the photo to pick a colour; ⇧-click adds more (up to 5)")));
        if (pick.clicked()) s.tool = s.tool == PICK_TOOL ? std::string() : std::string(PICK_TOOL);
    });
}

}  // namespace zorva::ui::panels::masking
