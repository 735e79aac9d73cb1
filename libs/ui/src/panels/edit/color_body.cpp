// The Color section's body: the white-balance row (mode menu and selector), the kelvin or
// relative white-balance sliders, vibrance and saturation, and the mixer, point colour and
// grading flyouts.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/develop/settings/profile.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using develop::controls::ControlSpec;
using develop::controls::Section;
using develop::controls::TrackKind;
using develop::settings::WbMode;
using nlohmann::json;

// `name` is what goes out as the `mode` argument of `develop.wb` and into the widget id, so it
// must not follow the UI language. `label` is the English text, passed through `i18n::tr` when
// drawn.
struct ModeEntry {
    WbMode mode;
    std::string_view name, label;
};
// translated
constexpr std::array<std::string_view, 9> WB_LABELS{"As Shot",  "Auto",        "Daylight", "Cloudy", "Shade",
                                                    "Tungsten", "Fluorescent", "Flash",    "Custom"};
// The order matters twice: each row takes its label by index from `WB_LABELS`, and the menu in
// `wb_row` lists the first eight rows. Custom therefore has to stay last, and a new mode goes
// before it with that count raised.
constexpr std::array<ModeEntry, 9> WB_MODES{{
    {WbMode::AsShot, "asShot", WB_LABELS[0]},
    {WbMode::Auto, "auto", WB_LABELS[1]},
    {WbMode::Daylight, "daylight", WB_LABELS[2]},
    {WbMode::Cloudy, "cloudy", WB_LABELS[3]},
    {WbMode::Shade, "shade", WB_LABELS[4]},
    {WbMode::Tungsten, "tungsten", WB_LABELS[5]},
    {WbMode::Fluorescent, "fluorescent", WB_LABELS[6]},
    {WbMode::Flash, "flash", WB_LABELS[7]},
    {WbMode::Custom, "custom", WB_LABELS[8]},
}};

// The keys of these two specs are not the ones written: `relative_sliders` stores its results
// under `wb.temp` and `wb.tint`. The -100 to 100 range must agree with the clamps there.
constexpr ControlSpec TEMP_REL{"wb.tempRel", "Temp", Section::Color, -100, 100, 0, 1, 0, {TrackKind::Temp}};
constexpr ControlSpec TINT_REL{"wb.tintRel", "Tint", Section::Color, -100, 100, 0, 1, 0, {TrackKind::Tint}};

void wb_row(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({8, 8});
        const kit::Galley g = kit::Galley::layout(i18n::tr("White Balance"), {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
        const kit::Rect at = row.allocate_space({g.size().x, std::max(g.size().y, 28.0f)});
        row.painter().galley({at.min.x, at.center().y - g.size().y / 2}, g, t.text_weak);
        // A mode missing from the table leaves the face empty instead of dereferencing the end
        // iterator.
        const auto current = std::ranges::find(WB_MODES, shown.wb.mode, &ModeEntry::mode);
        const std::string_view face = current == WB_MODES.end() ? std::string_view{} : i18n::tr(current->label);
        // Leaves room for the 28-wide selector button and one gap. With 200 available and a
        // spacing of 8 the dropdown gets 164, and 164 + 8 + 28 fills the row; in a very narrow
        // panel it stops shrinking at 20.
        const float width = std::max(row.available_width() - 28 - row.spacing().x, 20.0f);
        const kit::Response drop = widgets::dropdown_within(row, "wbMode", face,
                                                            {.size = 14, .family = kit::PROPORTIONAL_FAMILY}, t.text, width);
        const kit::Id popup = drop.id.with("wbModeMenu");
        if (drop.clicked()) kit::Ui::toggle_popup(row.ctx(), popup);
        row.popup_below(popup, drop, [&](kit::Ui& menu) {
            // Custom is where a picked or typed white balance lands, never a choice.
            for (const ModeEntry& m : std::span(WB_MODES).first(8)) {
                const kit::Response e = menu.selectable(m.mode == shown.wb.mode, i18n::tr(m.label));
                widgets::register_widget(menu.ctx(), fmt::format("menu:wbMode-{}", m.name), e.rect);
                if (e.clicked()) {
                    (void)scope.commands.run_for_user("develop.wb", {{"mode", m.name}});
                    ImGui::CloseCurrentPopup();
                }
            }
        });
        // The button is a toggle: while the picker is active a click clears the tool directly,
        // otherwise it runs the command that starts it, and a failure is shown as a toast.
        const bool picking = scope.state.tool == "wbPicker";
        if (widgets::icon_button(row, "wbPicker", icons::Icon::Eyedropper, picking, true, "White Balance Selector (W)",
                                 28, 28)
                .clicked()) {
            if (picking) {
                scope.state.tool.clear();
            } else if (auto r = scope.commands.run_typed("tool.wbPicker", json::object()); !r) {
                scope.commands.toast_for(r.error().message, toast::SHORT_SECONDS);
            }
        }
    });
}

void relative_sliders(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    // The clamp affects the displayed position alone. 3000 K works out at about -224 and is shown
    // as -100, but the stored kelvin stays as it is until the slider reports a change.
    const double temp_shown = std::clamp(relative_temp(shown.wb.temp), -100.0, 100.0);
    const widgets::SliderOut temp = widgets::slider(ui, TEMP_REL, true, std::nullopt, temp_shown);
    apply_slider_out(scope, TEMP_REL, temp, [&](double v) {
        (void)scope.commands.run_for_user("develop.set", {{"control", "wb.temp"}, {"value", kelvin_of_relative(v)}});
    });
    const widgets::SliderOut tint = widgets::slider(ui, TINT_REL, true, std::nullopt, std::clamp(shown.wb.tint, -100.0, 100.0));
    apply_slider_out(scope, TINT_REL, tint, [&](double v) {
        (void)scope.commands.run_for_user("develop.set", {{"control", "wb.tint"}, {"value", v}});
    });
}

}  // namespace

// Equal steps are equal differences in 1,000,000 / kelvin, 0.8 per unit, with 6500 K at zero. 5000
// K gives (153.85 - 200) / 0.8, about -57.7; `kelvin` must not be zero.
double relative_temp(double kelvin) { return (1'000'000.0 / 6500 - 1'000'000.0 / kelvin) / 0.8; }
// The exact inverse of `relative_temp`: 100 gives about 13,542 K and -100 about 4,276 K. The
// divisor reaches zero near v = 192.3, so callers must stay well below that, as the slider's range
// does.
double kelvin_of_relative(double v) { return 1'000'000.0 / (1'000'000.0 / 6500 - 0.8 * v); }

void color_body(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown, const PhotoFacts& facts, PhotoId photo) {
    padded(ui, 4, 4, [&](kit::Ui& row) { wb_row(scope, row, shown); });
    // Both branches end up writing `wb.temp` and `wb.tint`; they differ in the scale shown to the
    // user, so a photo can change branch without its settings being converted.
    if (facts.absolute_wb()) {
        control(scope, ui, shown, "wb.temp", true);
        control(scope, ui, shown, "wb.tint", true);
    } else {
        relative_sliders(scope, ui, shown);
    }
    control(scope, ui, shown, "color.vibrance", true);
    control(scope, ui, shown, "color.saturation", true);
    gap(ui, 6);
    mixer(scope, ui, shown);
    point_color(scope, ui, shown);
    grading(scope, ui, shown, photo);
    gap(ui, 8);
}

}  // namespace zorva::ui::panels::edit
