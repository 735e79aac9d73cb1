// The Color section's mixer flyout (per-band hue, saturation and luminance, or the
// black-and-white mix) and its point colour flyout (sampled colours with shifts and ranges).

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/edit/parts.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/edit/swatch.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {
namespace {

using nlohmann::json;

// The bands' accessible names, in the band table's order.
// translated
constexpr std::array<std::string_view, 8> BAND_NAMES{"red", "orange", "yellow", "green",
                                                     "aqua", "blue", "purple", "magenta"};

// Draws the row of band swatches and stores a clicked one in mixer_mode, which mixer() reads to
// choose the band its sliders edit.
void band_row(const ViewScope& scope, kit::Ui& ui, std::string_view shown_band) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.frame({.margin = kit::Margin{24, 22, 8, 4}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        f.horizontal([&](kit::Ui& row) {
            // Closer together in a panel too narrow for the usual gaps, so the last band shows.
            constexpr float SWATCH = 22, GAPS = MIXER_BANDS.size() - 1;
            // Shares what the swatches leave over among the gaps between them. With eight bands
            // the swatches take 176, so 197 available gives gaps of 3, and 211 or more gives the
            // full 5. Below 176 the gap stays at 0 rather than negative, which would make them
            // overlap.
            const float room = (row.available_width() - SWATCH * MIXER_BANDS.size()) / GAPS;
            row.set_spacing({std::clamp(room, 0.0f, 5.0f), 5});
            for (std::size_t i = 0; i < MIXER_BANDS.size(); ++i) {
                const MixerBand& band = MIXER_BANDS[i];
                const kit::Response r = row.allocate_response({SWATCH, SWATCH}, kit::Sense::click_only());
                const bool on = band.id == shown_band;
                // The names are looked up by position, so a band added to MIXER_BANDS needs its
                // name at the same place in BAND_NAMES, or the index would run past the array.
                widgets::announce_selected(row.ctx(), r, i18n::tr(BAND_NAMES[i]), on);
                widgets::register_widget(row.ctx(), "mixerBand:", band.id, r.rect);
                kit::Painter& p = row.painter();
                p.circle_filled(r.rect.center(), 9, widgets::hex(band.colour));
                if (on) {
                    p.circle_stroke(r.rect.center(), 10.5f, {1.5f, t.text});
                    p.circle_filled(r.rect.center(), 2, kit::WHITE);
                }
                // The click changes interface state directly; no command is run, as the photo's
                // settings are not touched.
                if (r.clicked()) scope.state.mixer_mode = std::string(band.id);
            }
        });
    });
}

// Offers the targeted adjustment modes. The active one is known from the tool's name in the state,
// so at most one button is lit.
void tat_row(const ViewScope& scope, kit::Ui& ui, bool bw) {
    struct Mode {
        std::string_view mode, label;
    };
    // The buttons' labels (text_button translates them).
    // translated
    static constexpr std::array<std::string_view, 4> LABELS{"Hue", "Saturation", "Luminance", "B&W Mix"};
    static constexpr std::array<Mode, 3> COLOUR{{{"hue", LABELS[0]}, {"sat", LABELS[1]}, {"lum", LABELS[2]}}};
    static constexpr std::array<Mode, 1> MONO{{{"lum", LABELS[3]}}};
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.frame({.margin = kit::Margin{24, 22, 2, 2}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
        // A button that does not fit the panel's width goes to the next line, not past its edge.
        f.horizontal_wrapped([&](kit::Ui& row) {
            row.set_spacing({6, 6});
            const kit::Rect icon = row.allocate_space({20, 20});
            icons::paint_with(row.painter(), icon, icons::Icon::TargetAdjust, t.icon);
            // In black and white the single button still uses the mode "lum", under another label.
            // Its tool is therefore the same "tat:lum" as for Luminance in colour.
            const std::span<const Mode> modes = bw ? std::span<const Mode>(MONO) : std::span<const Mode>(COLOUR);
            for (const Mode& m : modes) {
                const std::string tool = fmt::format("tat:{}", m.mode);
                const bool on = scope.state.tool == tool;
                const kit::Response r = widgets::text_button(row, fmt::format("tatMixer-{}", m.mode), m.label, on);
                row.on_hover_text(r, i18n::tr("Targeted adjustment: drag up/down on the photo to adjust the colours there"));
                // Hands over whether this tool was already active along with its name, so set_tat
                // can tell a second click from a first.
                if (r.clicked()) set_tat(scope, row.ctx(), tool, on);
            }
        });
    });
}

// Draws one sampled colour and selects it when clicked.
void sample_swatch(const ViewScope& scope, kit::Ui& row, const develop::settings::PointColor& sample, std::size_t i,
                   bool selected) {
    const theme::Tokens t = theme::tokens(row.ctx());
    const kit::Response r = row.allocate_response({22, 22}, kit::Sense::click_only());
    // The announced name counts from 1, while the registered widget and the state use the index
    // from 0: the first sample is announced with 1 and registered as 0.
    widgets::announce_selected(row.ctx(), r, fmt::format("{} {}", i18n::tr("Point Color"), i + 1), selected);
    widgets::register_widget(row.ctx(), "pointColor:", std::to_string(i), r.rect);
    // A sample is stored as luminance, chroma and hue, so it has to be converted to RGB before it
    // can be painted.
    const auto rgb = swatch_rgb(sample.lum, sample.chroma, sample.hue);
    row.painter().rect_filled(r.rect.shrink(2), 3, kit::Color32::from_rgb(rgb[0], rgb[1], rgb[2]));
    if (selected) row.painter().rect_stroke(r.rect, 4, {1.5f, t.text});
    if (r.clicked()) scope.state.point_color = i;
}

}  // namespace

// Fills one flyout in two ways. Both use the band chosen in the row, but black and white has a
// single slider per band and an Auto button, while colour has three sliders.
void mixer(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    const bool bw = black_and_white(shown);
    // The inner ui hides the outer one on purpose: the contents must be laid out in the flyout,
    // not in the panel around it.
    flyout(scope, ui, "mixer", bw ? "B&W Mixer" : "Color Mixer", icons::Icon::Circles, [&](kit::Ui& ui) {
        const std::string_view band = mixer_band(scope.state.mixer_mode);
        band_row(scope, ui, band);
        tat_row(scope, ui, bw);
        if (bw) {
            ui.frame({.margin = kit::Margin{24, 0, 2, 2}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
                const kit::Response r = widgets::text_button(f, "bwAuto", "Auto", false);
                f.on_hover_text(r, i18n::tr("Set the mix from the photo's colours"));
                if (r.clicked()) (void)scope.commands.run_for_user("develop.autoBwMix", json::object());
            });
            // The band becomes part of the setting's path, such as "bw.red". The return below
            // leaves just this callback, skipping the colour sliders.
            control(scope, ui, shown, fmt::format("bw.{}", band), true);
            return;
        }
        // Builds three paths for the band, for example "mixer.red.hue", "mixer.red.sat" and
        // "mixer.red.lum".
        for (const std::string_view part : {"hue", "sat", "lum"})
            control(scope, ui, shown, fmt::format("mixer.{}.{}", band, part), true);
    });
}

void point_color(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& shown) {
    if (black_and_white(shown)) return;
    flyout(scope, ui, "pointColor", "Point Color", icons::Icon::Eyedropper, [&](kit::Ui& ui) {
        const std::size_t n = shown.point_colors().size();
        // Brings the selection back into range when there are fewer samples than before: with
        // index 2 selected and two samples left, it becomes 1. The n > 0 test comes first because
        // n - 1 on an unsigned zero would wrap to a huge number.
        if (n > 0 && scope.state.point_color > n - 1) scope.state.point_color = n - 1;
        // Read after the correction above and used for the rest of this frame. A swatch clicked
        // below changes the state, but the sliders and Delete follow it from the next frame.
        const std::size_t sel = scope.state.point_color;
        ui.frame({.margin = kit::Margin{24, 22, 8, 4}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
            f.horizontal([&](kit::Ui& row) {
                row.set_spacing({5, 5});
                const bool picking = scope.state.tool == "pointColor";
                // The eyedropper shows as active while picking, and a click switches the tool on
                // or off. Its enabled argument turns false once the number of samples reaches
                // MAX_ENTRIES.
                if (widgets::icon_button(row, "pointColorPicker", icons::Icon::Eyedropper, picking,
                                         n < develop::settings::PointColor::MAX_ENTRIES, "Sample a colour on the photo", 26,
                                         26)
                        .clicked())
                    scope.state.tool = picking ? std::string() : std::string("pointColor");
                for (std::size_t i = 0; i < n; ++i) sample_swatch(scope, row, shown.point_colors()[i], i, i == sel);
            });
        });
        // With no samples there is no valid index for the paths below, so a hint is shown and the
        // callback ends here.
        if (n == 0) {
            const theme::Tokens t = theme::tokens(ui.ctx());
            ui.frame({.margin = kit::Margin{24, 22, 2, 8}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
                const kit::Galley g = kit::Galley::layout(i18n::tr("Pick a colour on the photo with the eyedropper."),
                                                          {.size = 12, .wrap_width = f.available_width()});
                f.painter().galley(f.allocate_space({f.available_width(), g.size().y}).min, g, t.text_weak);
            });
            return;
        }
        // The selected index is part of each path: for the first sample they run from
        // "pointColor.0.hueShift" to "pointColor.0.variance".
        for (const std::string_view part : {"hueShift", "satShift", "lumShift", "variance"})
            control(scope, ui, shown, fmt::format("pointColor.{}.{}", sel, part), true);
        sub_title(ui, "Range");
        for (const std::string_view part : {"range", "hueRange", "satRange", "lumRange"})
            control(scope, ui, shown, fmt::format("pointColor.{}.{}", sel, part), true);
        ui.frame({.margin = kit::Margin{24, 22, 4, 8}, .rounding = 0, .fill = {}, .stroke = {0, {}}}, [&](kit::Ui& f) {
            f.horizontal([&](kit::Ui& row) {
                // Visualizing is kept in the interface state and changes no photo setting, so it
                // is assigned directly instead of going through a command.
                if (const auto on = widgets::check_box(row, "", "Visualize range", scope.state.point_color_visualize))
                    scope.state.point_color_visualize = *on;
                // The reserved width is measured from the same label that the button shows; change
                // both together, or the button will not sit at the right end.
                at_right_end(row, {text_button_width("Delete"), 24}, [&](kit::Ui& end) {
                    // Deletes by index, counted from 0. When the last sample in the list goes, the
                    // correction at the top of this flyout moves the selection to the one before
                    // it the next time it is drawn.
                    if (widgets::text_button(end, "pointColorDelete", "Delete", false).clicked())
                        (void)scope.commands.run_for_user("pointColor.delete", {{"index", sel}});
                });
            });
        });
    });
}

}  // namespace zorva::ui::panels::edit
