// How masks are shown over the photo: the mode, the colour and its opacity, and the mask pins.
// The mode, colour and pins go through the UI's view commands (which also switch the overlay on
// or store what the shortcuts change); the opacity is written straight into the UI state.

#include <array>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/develop/controls.h"
#include "zorva/pipeline/visualize.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::masking {
namespace {

using pipeline::visualize::MaskView;

// The id names the mode in the view command and in the menu's widget names; the label is
// translated only when it is drawn.
struct OverlayMode {
    MaskView view;
    std::string_view id, label;
};
// translated
constexpr std::array<std::string_view, 5> OVERLAY_MODE_LABELS{"Color Overlay", "Color Overlay on B&W", "Image on Black",
                                                               "Image on White", "White on Black"};
// The order is the menu's order, and the first entry is also the fallback of mode_of.
constexpr std::array<OverlayMode, 5> OVERLAY_MODES{{
    {MaskView::Color, "color", OVERLAY_MODE_LABELS[0]},
    {MaskView::ColorOnBw, "colorOnBw", OVERLAY_MODE_LABELS[1]},
    {MaskView::ImageOnBlack, "imageOnBlack", OVERLAY_MODE_LABELS[2]},
    {MaskView::ImageOnWhite, "imageOnWhite", OVERLAY_MODE_LABELS[3]},
    {MaskView::WhiteOnBlack, "whiteOnBlack", OVERLAY_MODE_LABELS[4]},
}};

constexpr develop::controls::ControlSpec OVERLAY_OPACITY{
    "ui.maskOverlayOpacity", "Opacity", develop::controls::Section::Detail, 0, 100, 50, 1, 0, {}};

// Text that names no mode counts as the colour overlay. The result refers to an entry of the
// constant table, so callers may keep the reference.
const OverlayMode& mode_of(std::string_view text) {
    const MaskView view = pipeline::visualize::parse_mask_view(text).value_or(MaskView::Color);
    for (const auto& m : OVERLAY_MODES)
        if (m.view == view) return m;
    return OVERLAY_MODES[0];
}

// These are the modes that use the chosen colour; overlay_options ties the swatches and the
// opacity slider to them.
bool colour_mode(MaskView v) { return v == MaskView::Color || v == MaskView::ColorOnBw; }

void mode_row(const ViewScope& scope, kit::Ui& ui, const OverlayMode& current) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    ui.horizontal([&](kit::Ui& row) {
        row.label(i18n::tr("Overlay"), t.text_weak);
        const kit::Response drop =
            widgets::dropdown_within(row, "maskOverlayMode", i18n::tr(current.label),
                                     {.size = 12.5f, .family = theme::PROPORTIONAL}, t.text_dim,
                                     std::numeric_limits<float>::infinity());
        // Derived from the dropdown's own id, so the popup keeps the same id from frame to frame
        // and the toggle finds it again.
        const kit::Id popup = drop.id.with("maskOverlayModeMenu");
        if (drop.clicked()) kit::Ui::toggle_popup(ctx, popup);
        // A click is only noted here, and the popup is closed after its entries are drawn. An
        // entry can be clicked only while the popup is open, so the toggle below closes it.
        bool chosen = false;
        row.popup_below(popup, drop, [&](kit::Ui& menu) {
            for (const auto& m : OVERLAY_MODES) {
                const kit::Response entry = menu.selectable(m.view == current.view, i18n::tr(m.label));
                widgets::register_widget(ctx, "maskOverlayMode:", m.id, entry.rect);
                if (entry.clicked()) {
                    (void)scope.commands.run_for_user("view.maskOverlayMode", {{"mode", m.id}});
                    chosen = true;
                }
            }
        });
        if (chosen) kit::Ui::toggle_popup(ctx, popup);
    });
}

// Draws one swatch for each preset colour. A click runs the command and leaves the state alone
// here; the ring follows whatever colour the state holds when the row is drawn.
void swatch_row(const ViewScope& scope, kit::Ui& ui) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto current = scope.state.mask_overlay_color;
    ui.horizontal([&](kit::Ui& row) {
        for (const auto& rgb : OVERLAY_SWATCHES) {
            const auto [rect, r] = row.allocate_exact_size({18, 18}, kit::Sense::click_only());
            // The fill is shrunk by 2 on each side to 14 by 14, while the ring of the current
            // colour runs around the full 18, which leaves a gap between them.
            row.painter().rect_filled(rect.shrink(2), 3, kit::Color32{rgb[0], rgb[1], rgb[2], 255});
            if (rgb == current) row.painter().rect_stroke(rect, 3, {1.5f, t.text});
            const std::string digits = hex6(rgb);
            widgets::announce(ctx, r, fmt::format("{} #{}", i18n::tr("Overlay color"), digits));
            widgets::register_widget(ctx, "maskOverlayColor:", digits, rect);
            if (r.clicked()) (void)scope.commands.run_for_user("view.maskOverlayColor", {{"color", {rgb[0], rgb[1], rgb[2]}}});
        }
    });
}

}  // namespace

// Gives six lowercase digits without a leading sign, each channel padded to two: 255, 0, 128
// becomes "ff0080".
std::string hex6(const std::array<std::uint8_t, 3>& rgb) { return fmt::format("{:02x}{:02x}{:02x}", rgb[0], rgb[1], rgb[2]); }

void overlay_options(const ViewScope& scope, kit::Ui& ui) {
    auto& s = scope.state;
    const OverlayMode& current = mode_of(s.mask_overlay_mode);
    mode_row(scope, ui, current);
    // Swatches are left out in the modes that do not use the colour, while the opacity slider
    // below stays in place in every mode and gets a false flag instead. That flag also needs the
    // overlay itself to be on.
    const bool colours = colour_mode(current.view);
    if (colours) swatch_row(scope, ui);
    const widgets::SliderOut opacity =
        widgets::slider(ui, OVERLAY_OPACITY, s.mask_overlay && colours, std::nullopt, s.mask_overlay_opacity);
    // The change is engaged only in a frame where the user moved the slider, so the stored value
    // is otherwise left untouched.
    if (opacity.changed) s.mask_overlay_opacity = static_cast<float>(*opacity.changed);
    if (const auto show = widgets::check_box(ui, "check:maskPins", "Show Pins", s.mask_pins))
        (void)scope.commands.run_for_user("view.maskPins", {{"show", *show}});
    // Reads the state itself and not the box's answer, so the further pin options follow what the
    // command really stored.
    if (s.mask_pins) right::tool_overlay_options(scope, ui);
}

}  // namespace zorva::ui::panels::masking
