// The watermark rows write the mark into the export options as the user edits it; the
// style last chosen lives in the toolkit's memory, so Graphic stays chosen before a file is.

#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/watermark.h"

#include <cmath>

#include "zorva/develop/controls.h"
#include "zorva/engine/export/options.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/dialogs/export_form.h"
#include "zorva/ui/panels/dialogs/form.h"
#include "zorva/ui/panels/dialogs/watermark_preview.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace ex = engine::export_;
using develop::controls::ControlSpec;
using develop::controls::Section;

// Draws the watermark part of the export dialog and edits the mark in place. watermark_rows ticks
// the mark on or off, shows the preview, then offers rows that depend on whether the mark is text
// or a graphic. The rows write straight into the Watermark inside the export options, so there is
// no separate step to apply them. Sliders work in percent while the mark stores fractions, and
// percent converts between the two.
constexpr develop::controls::Track MARK_TRACK{};
constexpr ControlSpec MARK_IMAGE_WIDTH{"export.watermarkImageWidth", "Width (% of photo)", Section::Detail, 2, 100, 20, 1,
                                       0, MARK_TRACK};
constexpr ControlSpec MARK_SIZE{"export.watermarkSize", "Size (% of short edge)", Section::Detail, 1, 15, 3.5, 0.5, 1,
                                MARK_TRACK};
constexpr ControlSpec MARK_OPACITY{"export.watermarkOpacity", "Opacity (%)", Section::Detail, 5, 100, 70, 1, 0,
                                   MARK_TRACK};
constexpr ControlSpec MARK_INSET_X{"export.watermarkInsetX", "Horizontal inset (% of short edge)", Section::Detail, 0, 40,
                                   2.5, 0.5, 1, MARK_TRACK};
constexpr ControlSpec MARK_INSET_Y{"export.watermarkInsetY", "Vertical inset (% of short edge)", Section::Detail, 0, 40,
                                   2.5, 0.5, 1, MARK_TRACK};

constexpr FormOption<bool> STYLES[] = {{false, "Text"}, {true, "Graphic"}};
constexpr FormOption<bool> DIRECTIONS[] = {{false, "Horizontal text"}, {true, "Vertical text"}};
// Listed as a three by three grid, left to right and top to bottom.
constexpr FormOption<ex::Anchor> ANCHORS[] = {
    {ex::Anchor::TopLeft, "↖"},    {ex::Anchor::Top, "↑"},    {ex::Anchor::TopRight, "↗"},
    {ex::Anchor::Left, "←"},       {ex::Anchor::Center, "•"}, {ex::Anchor::Right, "→"},
    {ex::Anchor::BottomLeft, "↙"}, {ex::Anchor::Bottom, "↓"}, {ex::Anchor::BottomRight, "↘"}};
constexpr FormOption<std::uint16_t> ROTATIONS[] = {{0, "0°"}, {90, "90°"}, {180, "180°"}, {270, "270°"}};

constexpr float CHOOSE_WIDTH = 72;

ex::Watermark new_mark() {
    ex::Watermark w;
    w.text = "© ";
    return w;
}

// A percentage slider over a fraction.
void percent(kit::Ui& ui, const ControlSpec& spec, float& fraction, bool enabled = true) {
    // Rounds to a tenth of a percent for display, which hides float noise: 0.035 is shown as 3.5.
    // The fraction is written back only when the slider reports a change, so merely drawing the
    // row never alters it.
    const auto out = widgets::slider(ui, spec, enabled, std::nullopt, std::round(fraction * 1000.0) / 10.0);
    if (out.changed) fraction = static_cast<float>(*out.changed / 100.0);
}

// The field edits the caller's string through the pointer, so typed text lands in the mark at
// once.
void text_row(kit::Ui& ui, std::string_view label, std::string_view key, std::string& text, std::string_view hint) {
    field(ui, label, [&](kit::Ui& row) {
        text_field::TextField f{.key = key, .text = &text};
        f.desired_width = row.available_width();
        f.hint(i18n::tr(hint)).label(i18n::tr(label)).show(row);
    });
}

// The chooser's callback gets the dialog's state as an argument and captures nothing. Holding on
// to `w` instead would leave a dangling reference once the mark is unticked.
void image_row(const DialogScope& scope, kit::Ui& ui, ex::Watermark& w) {
    field(ui, "Graphic", [&](kit::Ui& row) {
        button_at_right(
            row, CHOOSE_WIDTH,
            export_chooser(scope, "exportWmChoose", false,
                           [](state::dialogs::Export& open, const std::string& path) {
                               // Dropped when the mark was removed meanwhile.
                               if (open.options.watermark) open.options.watermark->image = path;
                           }),
            [&](kit::Ui& rest) {
                text_field::TextField f{.key = "field:exportWmImage", .text = &w.image};
                f.desired_width = rest.available_width();
                f.hint("logo.png").label(i18n::tr("Image")).show(rest);
            });
    });
    percent(ui, MARK_IMAGE_WIDTH, w.image_width);
}

}  // namespace

void watermark_rows(const DialogScope& scope, kit::Ui& ui, state::dialogs::Export& d) {
    std::optional<ex::Watermark>& mark = d.options.watermark;
    // A copy from before the rows run, compared at the end to see whether anything was edited.
    const std::optional<ex::Watermark> before = mark;
    if (const auto wanted = widgets::check_box(ui, "check:exportWatermark", "Watermark", mark.has_value())) {
        // Ticking starts a fresh mark; unticking discards it with its text and image, so ticking
        // again does not bring them back.
        if (*wanted && !mark) mark = new_mark();
        if (!*wanted) mark.reset();
    }
    if (mark) {
        ex::Watermark& w = *mark;
        // Drawn before the rows below, so it shows the mark without the edits they make in this
        // frame; the repaint asked for at the end brings those in.
        watermark_preview(scope, ui, w, d.full_size ? std::nullopt : std::optional(d.resize));
        const kit::Id style_id = kit::Id::of("export-wm-style");
        const bool* remembered = ui.ctx().get_temp<bool>(style_id);
        // Style is not stored in the mark. An image path means Graphic; without one, the
        // remembered choice decides.
        bool graphic = !w.image.empty() || (remembered && *remembered);
        const bool shown = graphic;
        choices(ui, "Style", "exportWmStyle", STYLES, graphic);
        if (graphic != shown) {
            ui.ctx().insert_temp(style_id, graphic);
            // The path must go when Text is chosen, or the line that derives `graphic` would pick
            // Graphic again in the next frame.
            if (!graphic) w.image.clear();
        }
        if (graphic) {
            image_row(scope, ui, w);
        } else {
            choices(ui, "Text direction", "exportWmOrientation", DIRECTIONS, w.vertical);
            text_row(ui, "Text", "field:exportWmText", w.text, "© Your Name");
        }
        choices(ui, "Position", "exportWmAnchor", ANCHORS, w.anchor);
        choices(ui, "Rotate", "exportWmRotation", ROTATIONS, w.rotation);
        if (!graphic) percent(ui, MARK_SIZE, w.size);
        percent(ui, MARK_OPACITY, w.opacity);
        // An anchor centred along an axis has its inset on that axis disabled: Top turns off the
        // horizontal one, Left the vertical one, Center both, and a corner neither.
        const bool middle_column = w.anchor == ex::Anchor::Top || w.anchor == ex::Anchor::Center || w.anchor == ex::Anchor::Bottom;
        const bool middle_row = w.anchor == ex::Anchor::Left || w.anchor == ex::Anchor::Center || w.anchor == ex::Anchor::Right;
        percent(ui, MARK_INSET_X, w.inset_x, !middle_column);
        percent(ui, MARK_INSET_Y, w.inset_y, !middle_row);
        if (!graphic)
            if (const auto s = widgets::check_box(ui, "check:exportWmShadow", "Shadow", w.shadow)) w.shadow = *s;
    }
    if (mark != before) ui.ctx().request_repaint();
}

}  // namespace zorva::ui::panels::dialogs
