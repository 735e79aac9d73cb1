// The merge dialog's content: the preview area with the running job's progress, the last
// preview's picture or error and its description, beside the options of the merge's kind.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::merge {

namespace {

using develop::controls::ControlSpec;
using develop::controls::Section;

// Side by side these take 520 + 12 + 220 = 752, which fits the merge dialog's default width of 780
// with 28 to spare. Widening a column means raising that width in kinds.cpp too.
constexpr float PREVIEW_WIDTH = 520, PREVIEW_HEIGHT = 360, COLUMN_GAP = 12, OPTIONS_WIDTH = 220;

constexpr ControlSpec BOUNDARY_WARP{"merge.boundaryWarp", "Boundary Warp", Section::Geometry, 0, 100, 0, 1, 0, {}};
// The 0 at the low end is a real choice, shown in the label as auto, so the slider must be able to
// reach it.
constexpr ControlSpec BRACKET{"merge.bracket", "Photos per bracket (0 = auto)", Section::Geometry, 0, 9, 0, 1, 0, {}};

// The label is what the user reads and the value is what the options store. They can differ, as
// with "Med" and "medium", so changing a label leaves stored options valid.
struct Choice {
    std::string_view label;
    std::string_view value;
};
// translated
constexpr std::array<Choice, 4> PROJECTIONS{{{"Auto Select", "auto"},
                                             {"Spherical", "spherical"},
                                             {"Cylindrical", "cylindrical"},
                                             {"Perspective", "perspective"}}};
// translated
constexpr std::array<Choice, 4> DEGHOSTS{{{"None", "none"}, {"Low", "low"}, {"Med", "medium"}, {"High", "high"}}};

// Centred on `centre`, in lines no wider than `wrap`.
void text_at(kit::Ui& ui, kit::Pos2 centre, std::string_view text, float size, kit::Color32 colour,
             float wrap = std::numeric_limits<float>::infinity()) {
    // The text is laid out first because its size is needed to centre it. The default infinite
    // width means it is never wrapped.
    const kit::Galley g = kit::Galley::layout(text, {.size = size, .family = kit::PROPORTIONAL_FAMILY, .wrap_width = wrap});
    ui.painter().galley({centre.x - g.size().x / 2, centre.y - g.size().y / 2}, g, colour);
    kit::note_drawn(text);
}

// Unlike text_at, this takes up room in the column and registers a label widget, so whatever comes
// next is placed below it.
void line(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour, std::string_view family) {
    const kit::Galley g = kit::Galley::layout(text, {.size = size, .family = family, .wrap_width = ui.available_width()});
    const kit::Rect rect = ui.allocate_space(g.size());
    ui.painter().galley(rect.min, g, colour);
    ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, std::string(text), std::nullopt, false, true,
                              std::nullopt, rect});
    kit::note_drawn(text);
}

// Expects text that is already translated.
void heading(kit::Ui& ui, std::string_view shown, const theme::Tokens& tokens) {
    line(ui, shown, 12, tokens.text_dim, theme::SEMIBOLD_FAMILY);
}

void check(kit::Ui& ui, std::string_view name, std::string_view label, bool& value) {
    // The condition asks whether the box was changed, not whether it is now ticked, so unticking
    // is stored as well.
    if (auto changed = widgets::check_box(ui, fmt::format("check:{}", name), label, value)) value = *changed;
}

// A slider's changed value, rounded to a whole number.
template <class T>
void whole_slider(kit::Ui& ui, const ControlSpec& spec, T& value) {
    const auto out = widgets::slider(ui, spec, ui.is_enabled(), std::nullopt, static_cast<double>(value));
    // Clamped before it is rounded and cast: on a 0 to 100 slider 150 becomes 100 and 3.6 becomes
    // 4. Without a change the value is not touched, so drawing alone never rounds a stored option.
    if (out.changed) value = static_cast<T>(std::round(std::clamp(*out.changed, spec.min, spec.max)));
}

// Draws in layers: the panel, the last picture, then progress and any error over it. The old
// picture therefore stays in view while a new preview is being made.
void preview_column(const panels::dialogs::DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const MergeState& runs = state(scope);
    // The full area is taken even with nothing to show, so the dialog does not jump when a picture
    // arrives.
    const kit::Rect area = ui.allocate_space({PREVIEW_WIDTH, PREVIEW_HEIGHT});
    widgets::register_widget(ui.ctx(), "merge.preview", area);
    ui.painter().rect_filled(area, 4, tokens.panel_dark);
    // The size tests keep the divisions below away from zero.
    if (runs.preview_result && runs.preview_texture && runs.preview_texture.width() > 0 &&
        runs.preview_texture.height() > 0) {
        const auto w = static_cast<float>(runs.preview_texture.width());
        const auto h = static_cast<float>(runs.preview_texture.height());
        // The smaller ratio keeps the whole picture inside the area. A 3000 × 1000 panorama gets
        // min(0.173, 0.36) and is drawn about 520 × 173; a picture smaller than the area is
        // enlarged.
        const float scale = std::min(PREVIEW_WIDTH / w, PREVIEW_HEIGHT / h);
        const kit::Vec2 size{w * scale, h * scale};
        const kit::Pos2 at{area.center().x - size.x / 2, area.center().y - size.y / 2};
        ui.painter().image(runs.preview_texture, kit::Rect::from_min_size(at, size));
    }
    if (runs.preview_task) {
        float fraction = 0;
        std::string stage;
        {
            // Both values are copied under the lock so that they belong together, and the lock is
            // released before the text is laid out and drawn.
            std::lock_guard lock(runs.preview_task->progress->lock);
            fraction = runs.preview_task->progress->fraction;
            stage = runs.preview_task->progress->stage;
        }
        // A fraction that is not finite is shown as 0%.
        const double percent = std::isfinite(fraction) ? static_cast<double>(fraction) * 100 : 0.0;
        text_at(ui, {area.center().x, area.max.y - 14}, fmt::format("{}… {:.0f}%", i18n::tr(stage), percent), 12,
                tokens.text);
    } else if (runs.preview_waiting) {
        // The preview is due but has no task yet, so there is no progress to read.
        text_at(ui, {area.center().x, area.max.y - 14}, fmt::format("{}… 0%", i18n::tr("Starting")), 12, tokens.text);
    }
    // A long reason (a file's whole path) is read in full.
    if (runs.preview_error) text_at(ui, area.center(), *runs.preview_error, 13, tokens.text, PREVIEW_WIDTH - 32);
    // Uses the options stored with the result, not those now in the dialog, so the line describes
    // the picture on screen even after a setting has changed.
    if (runs.preview_result)
        line(ui, preview_label(runs.preview_result->options.command, runs.preview_result->details), 12,
             tokens.text_weak, kit::PROPORTIONAL_FAMILY);
}

// Writes the user's choices straight into the options. An HDR panorama passes both kind tests and
// gets both groups; the last two boxes and the photo count are there for every kind.
void options_column(const panels::dialogs::DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens, MergeDialog& options) {
    // A view into the options' own command, so nothing below may assign to that member while it is
    // in use.
    const std::string_view kind = options.command;
    if (kind == PANORAMA || kind == HDR_PANORAMA) {
        heading(ui, i18n::tr("Projection"), tokens);
        for (const Choice& choice : PROJECTIONS)
            if (widgets::radio(ui, fmt::format("radio:mergeProjection-{}", choice.value), i18n::tr(choice.label),
                               options.projection == choice.value, tokens))
                options.projection = std::string(choice.value);
        ui.add_space(4);
        whole_slider(ui, BOUNDARY_WARP, options.boundary_warp);
        check(ui, "mergeFillEdges", i18n::tr("Fill Edges"), options.fill_edges);
        check(ui, "mergeAutoCrop", i18n::tr("Auto Crop"), options.auto_crop);
        ui.add_space(4);
    }
    if (kind == HDR || kind == HDR_PANORAMA) {
        check(ui, "mergeAlign", i18n::tr("Auto Align"), options.align);
        heading(ui, i18n::tr("Deghost Amount"), tokens);
        ui.horizontal([&](kit::Ui& row) {
            row.set_spacing({3, 3});
            for (std::size_t i = 0; i < DEGHOSTS.size(); ++i)
                if (widgets::text_button(row, fmt::format("mergeDeghost-{}", i), DEGHOSTS[i].label,
                                         options.deghost == DEGHOSTS[i].value)
                        .clicked())
                    options.deghost = std::string(DEGHOSTS[i].value);
        });
        if (kind == HDR)
            ui.scope([&](kit::Ui& inner) {
                // The overlay needs some deghosting, so its box is disabled at "none", but its
                // stored value is kept. The buttons are handled first, so a click counts in the
                // same pass.
                inner.set_enabled(options.deghost != "none");
                check(inner, "mergeShowOverlay", i18n::tr("Show Deghost Overlay"), options.show_overlay);
            });
        if (kind == HDR_PANORAMA) whole_slider(ui, BRACKET, options.bracket);
        ui.add_space(4);
    }
    check(ui, "mergeAutoSettings", i18n::tr("Auto Settings"), options.auto_settings);
    check(ui, "mergeStack", i18n::tr("Create Stack"), options.stack);
    ui.add_space(8);
    // Counts the sources taken when the dialog was opened, not the present selection.
    line(ui, fmt::format("{} photos", state(scope).sources.size()), 12, tokens.text_weak,
         kit::PROPORTIONAL_FAMILY);
}

}  // namespace

void body(const panels::dialogs::DialogScope& scope, kit::Ui& ui, MergeDialog& options) {
    const theme::Tokens tokens = theme::tokens(ui.ctx());
    ui.horizontal([&](kit::Ui& row) {
        // The starting point is read once, before either column is placed, so both are measured
        // from the same corner.
        const kit::Pos2 at = row.cursor();
        // The extra 40 leaves room for the description line under the picture.
        row.child_at(kit::Rect::from_min_size(at, {PREVIEW_WIDTH, PREVIEW_HEIGHT + 40}), kit::Direction::TopDown,
                     [&](kit::Ui& column) { preview_column(scope, column, tokens); });
        // The height is only a very large bound, so the options are not cut to the height of the
        // preview.
        row.child_at(kit::Rect::from_min_size({at.x + PREVIEW_WIDTH + COLUMN_GAP, at.y}, {OPTIONS_WIDTH, 1e5f}),
                     kit::Direction::TopDown, [&](kit::Ui& column) { options_column(scope, column, tokens, options); });
    });
}

}  // namespace zorva::ui::merge
