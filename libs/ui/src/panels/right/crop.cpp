// The Crop & Rotate tab: the aspect lock with its menu, quarter turns, flips and reset; the
// straighten slider and the typed angle; the straighten tool; the crop overlay; upright with
// its guides and the crop constraint; and the manual transform sliders. Every change is a
// command; only the UI state's tool and overlay are set here.

#include <GLFW/glfw3.h>

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/right/develop_tab_parts.h"
#include "panels/right/parts.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/drag_value.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/detail/crop.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

using develop::settings::Upright;
using nlohmann::json;
using state::CropOverlay;
namespace ts = edit::tool_sliders;

// Values of the UI state's tool. A button here is lit while the state's tool equals its value.
constexpr std::string_view STRAIGHTEN_TOOL = "straighten", GUIDED_TOOL = "guidedUpright";
// With 300 of width left, the aspect drop-down may take 236. Below 104 the floor of 40 applies
// instead, so the width never turns negative.
constexpr float LOCK_ROOM = 64;  // the lock button and the space before it

// translated
constexpr std::array<std::string_view, 7> OVERLAY_LABELS{"Thirds", "Grid", "Golden", "Diagonal", "Triangle", "Spiral", "None"};
// Must stay in the order of CropOverlay: overlay_block casts the enum to an index into this table
// and casts the picked index back.
constexpr std::array<widgets::SegmentedOption, 7> OVERLAYS{{{OVERLAY_LABELS[0], "thirds"},
                                                            {OVERLAY_LABELS[1], "grid"},
                                                            {OVERLAY_LABELS[2], "golden"},
                                                            {OVERLAY_LABELS[3], "diagonal"},
                                                            {OVERLAY_LABELS[4], "triangle"},
                                                            {OVERLAY_LABELS[5], "spiral"},
                                                            {OVERLAY_LABELS[6], "none"}}};
// translated
constexpr std::array<std::string_view, 6> UPRIGHT_LABELS{"Off", "Auto", "Guided", "Level", "Vertical", "Full"};
// Must stay in the order of Upright, since upright_block casts between the enum and an index here.
// The ids are also what "geometry.upright" receives as its mode.
constexpr std::array<widgets::SegmentedOption, 6> UPRIGHT_MODES{{{UPRIGHT_LABELS[0], "off"},
                                                                 {UPRIGHT_LABELS[1], "auto"},
                                                                 {UPRIGHT_LABELS[2], "guided"},
                                                                 {UPRIGHT_LABELS[3], "level"},
                                                                 {UPRIGHT_LABELS[4], "vertical"},
                                                                 {UPRIGHT_LABELS[5], "full"}}};

// Drops the command's result, so it suits calls after which nothing depends on success. Without
// params the command gets an empty object, not null.
void crop_run(const ViewScope& scope, std::string_view id, json params = json::object()) { (void)scope.commands.run_for_user(id, std::move(params)); }

// The aspect drop-down with its presets and the custom ratio.
void aspect_menu(const ViewScope& scope, kit::Ui& row, std::string_view name) {
    kit::Context& ctx = row.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // Cut to leave the lock button its room: a long ratio name would push it out of the panel.
    const kit::Response drop =
        widgets::dropdown_within(row, "cropAspect", i18n::tr(name), {.size = 12.5f, .family = theme::PROPORTIONAL},
                                 t.text, std::max(row.available_width() - LOCK_ROOM, 40.0f));
    // The popup's id derives from the drop-down's own id, so the toggle and the popup below refer
    // to the same menu.
    const kit::Id popup = drop.id.with("cropAspectMenu");
    if (drop.clicked()) kit::Ui::toggle_popup(ctx, popup);
    row.popup_below_fitting(popup, drop, [&](kit::Ui& menu) {
        for (const auto& preset : aspect_presets()) {
            const kit::Response entry = menu.button(i18n::tr(preset.label));
            widgets::register_widget(ctx, "cropAspect:", preset.key, entry.rect);
            if (entry.clicked() || entry.activated()) {
                crop_run(scope, "crop.aspect", {{"aspect", preset.key}});
                kit::close_current_menu();
            }
        }
        widgets::menu_separator(menu);
        // The custom row closes the menu itself, and only after it has accepted a ratio; a preset
        // closes it on any choice.
        custom_aspect(scope, menu);
    });
}

// record may be null: photo_aspect then gives no ratio, and the lock is named by the presets or as
// a plain number, never "Original".
void first_block(const ViewScope& scope, kit::Ui& f, const DevelopSettings& doc, const catalog::model::Photo* record) {
    const theme::Tokens t = theme::tokens(f.ctx());
    const auto lock = crop_tool_aspect(scope.session, scope.state);
    f.horizontal([&](kit::Ui& row) {
        row.label(i18n::tr("Aspect Ratio"), t.text_dim);
        // aspect_name returns an English label or a formatted ratio; aspect_menu does the
        // translating.
        aspect_menu(scope, row, aspect_name(lock, photo_aspect(record, doc)));
        // Sends "toggle" whether or not a lock is set, so the command decides what the next state
        // is. The button only reflects the lock read at the top of this block.
        if (widgets::text_button(row, "cropLock", lock ? "Locked" : "Lock", lock.has_value()).clicked())
            crop_run(scope, "crop.aspect", {{"aspect", "toggle"}});
    });
    f.add_space(6);
    f.horizontal_wrapped([&](kit::Ui& row) {
        row.set_spacing({8, 4});  // wrapped rows apart
        // Quarter turns pass false for the lit state because each click is a single action; the
        // flips below pass the stored flags and stay lit while the photo is flipped.
        if (widgets::text_button(row, "cropRotateLeft", "Rotate Left", false).clicked()) crop_run(scope, "photo.rotateLeft");
        if (widgets::text_button(row, "cropRotateRight", "Rotate Right", false).clicked()) crop_run(scope, "photo.rotateRight");
    });
    f.add_space(6);
    f.horizontal_wrapped([&](kit::Ui& row) {
        row.set_spacing({8, 4});
        if (widgets::text_button(row, "cropFlipH", "Flip H", doc.crop.flip_h).clicked()) crop_run(scope, "photo.flipHorizontal");
        if (widgets::text_button(row, "cropFlipV", "Flip V", doc.crop.flip_v).clicked()) crop_run(scope, "photo.flipVertical");
        if (widgets::text_button(row, "cropSwapAspect", "Swap Aspect (X)", false).clicked()) crop_run(scope, "crop.rotateAspect");
        if (widgets::text_button(row, "cropReset", "Reset", false).clicked()) crop_run(scope, "crop.reset");
    });
}

// The field adds its own "°" suffix, so a formatted angle must come without one or the sign would
// appear twice. The sign takes several bytes in UTF-8, hence the cut by its size and not by one
// character: "1.50°" becomes "1.50".
std::string without_degrees(std::string text) {
    while (text.ends_with("°")) text.resize(text.size() - std::string_view("°").size());
    return text;
}

// Shows the stored angle as a number that can be dragged or typed. The field edits a local copy,
// and only a changed, finite value goes out as "crop.straighten"; the next draw starts again from
// the document.
void angle_field(const ViewScope& scope, kit::Ui& f, const DevelopSettings& doc, const widgets::ControlSpec& spec) {
    kit::Context& ctx = f.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const bool escape = ctx.input().key_pressed(GLFW_KEY_ESCAPE);
    const double stored = doc.crop.geometry.angle;
    f.horizontal([&](kit::Ui& row) {
        row.label(i18n::tr("Angle"), t.text_dim);
        double shown = stored;
        const kit::DragValue options{
            .speed = 0.05, .min = spec.min, .max = spec.max, .decimals = 2, .suffix = "°",
            .format = [](double v) { return without_degrees(detail::crop_angle_label(v)); },
            .parse = [](std::string_view text) { return typed_angle(text); }};
        const kit::Response r = kit::drag_value(row, "cropAngleField", shown, options);
        widgets::register_widget(ctx, "cropAngleField", r.rect);
        // A drag is bracketed by beginInteraction and endInteraction. The begin must run before
        // the straighten command below and the end after it, so that the first and last changes of
        // a drag fall inside the bracket.
        if (r.drag_started()) (void)scope.commands.run_for_user("develop.beginInteraction", {{"label", spec.label}});
        const kit::Id escaped_id = kit::Id::of("cropAngleFieldEscaped");
        // The flag lives for one pass: read and removed here, it holds back a change reported in
        // the pass after Escape took the focus away. Setting it before this read would use it up
        // at once, and leaving it in place would block later edits.
        const bool escaped = ctx.get_temp<bool>(escaped_id) && *ctx.get_temp<bool>(escaped_id);
        ctx.remove_temp(escaped_id);
        if (escape && r.lost_focus()) ctx.insert_temp(escaped_id, true);
        // Non-finite values are turned away before the clamp, which cannot put NaN in range. The
        // angle is then clamped to the control's limits and rounded to hundredths: 12.3456 becomes
        // 1234.56, rounds to 1235 and is sent as 12.35, matching the two decimals shown.
        if (r.changed() && !escaped && std::isfinite(shown) && shown != stored)
            crop_run(scope, "crop.straighten", {{"angle", std::round(std::clamp(shown, spec.min, spec.max) * 100) / 100}});
        if (r.drag_stopped()) (void)scope.commands.run_for_user("develop.endInteraction", json::object());
    });
}

// tool is a reference into the UI state, so the toggle takes effect directly and sends no command;
// only "Auto" runs one.
void straighten_block(const ViewScope& scope, kit::Ui& f) {
    auto& tool = scope.state.tool;
    f.horizontal([&](kit::Ui& row) {
        const kit::Response r = widgets::text_button(row, "straightenTool", "Straighten Tool", tool == STRAIGHTEN_TOOL);
        row.on_hover_text(r, i18n::tr("Drag along the horizon; double-click for Auto"));
        // A second click on the lit button puts the tool down. Taking it up replaces whichever
        // tool was active, because the state holds one at a time.
        if (r.clicked()) tool = tool == STRAIGHTEN_TOOL ? "" : std::string(STRAIGHTEN_TOOL);
        if (widgets::text_button(row, "straightenAuto", "Auto", false).clicked()) crop_run(scope, "crop.autoStraighten");
    });
}

void overlay_block(const ViewScope& scope, kit::Ui& f) {
    const theme::Tokens t = theme::tokens(f.ctx());
    f.label(i18n::tr("Overlay"), t.text_dim);
    f.add_space(4);
    // The overlay's enum value doubles as its position in OVERLAYS, so Triangle lights the segment
    // at index 4.
    const auto current = static_cast<std::size_t>(scope.state.crop_overlay);
    if (const auto picked = widgets::segmented(f, "cropOverlay", OVERLAYS, current, 4))
        scope.state.crop_overlay = static_cast<CropOverlay>(*picked);
    // Reads the state again rather than current, so the flip button already follows an overlay
    // picked just above. Only the triangle and the spiral offer it.
    if (scope.state.crop_overlay == CropOverlay::Triangle || scope.state.crop_overlay == CropOverlay::Spiral)
        if (widgets::text_button(f, "cropOverlayOrient", key_text(i18n::tr("Flip Overlay (⇧O)")), false).clicked())
            crop_run(scope, "view.cropOverlayOrientation");
}

// Draws the mode picker and then what the stored mode calls for: drawing and clearing guides for
// Guided, "Update" for the other active modes, and nothing more for Off. The guide count and the
// crop constraint follow.
void upright_block(const ViewScope& scope, kit::Ui& f, const DevelopSettings& doc) {
    const theme::Tokens t = theme::tokens(f.ctx());
    const auto& geometry = doc.geometry();
    auto& tool = scope.state.tool;
    f.label(i18n::tr("Upright"), t.text_dim);
    f.add_space(4);
    const auto mode = static_cast<std::size_t>(geometry.upright);
    // Choosing Guided also takes up the guide tool, so lines can be drawn straight away. Choosing
    // any other mode puts down whatever tool was active, the straighten tool included.
    if (const auto picked = widgets::segmented(f, "upright", UPRIGHT_MODES, mode, 3)) {
        crop_run(scope, "geometry.upright", {{"mode", UPRIGHT_MODES[*picked].id}});
        tool = static_cast<Upright>(*picked) == Upright::Guided ? std::string(GUIDED_TOOL) : "";
    }
    if (geometry.upright != Upright::Off)
        f.horizontal_wrapped([&](kit::Ui& row) {
            row.set_spacing({8, 4});
            if (geometry.upright == Upright::Guided) {
                // Toggles only the drawing tool; the mode and the guides already drawn stay as
                // they are.
                if (widgets::text_button(row, "uprightDraw", "Draw Guides", tool == GUIDED_TOOL).clicked())
                    tool = tool == GUIDED_TOOL ? "" : std::string(GUIDED_TOOL);
                // Clearing sends an empty list. With no guides the button is not drawn, as there
                // would be nothing to remove.
                if (!geometry.guides.empty() && widgets::text_button(row, "uprightClear", "Clear Guides", false).clicked())
                    crop_run(scope, "geometry.guides", {{"guides", json::array()}});
            } else if (widgets::text_button(row, "uprightUpdate", "Update", false).clicked()) {
                // Sends the current mode again: with Level stored, "level" goes out a second time
                // although the mode itself does not change.
                crop_run(scope, "geometry.upright", {{"mode", UPRIGHT_MODES[mode].id}});
            }
        });
    if (geometry.upright == Upright::Guided) {
        // The sentence is laid out by hand with the available width as its wrap width, so the
        // space allocated below fits however many lines the language needs.
        const kit::Galley g = kit::Galley::layout(guides_drawn(geometry.guides.size()),
                                                  {.size = 11, .family = theme::PROPORTIONAL, .wrap_width = f.available_width()});
        const auto [rect, response] = f.allocate_exact_size(g.size(), kit::Sense::hover());
        f.painter().galley(rect.min, g, t.text_weak);
        // Text painted directly is not announced by a label widget, so its role, words and place
        // are registered here, under the id of the allocated space.
        f.ctx().register_widget({response.id, kit::Role::Label, guides_drawn(geometry.guides.size()), std::nullopt, false,
                                 true, std::nullopt, rect});
    }
    f.add_space(4);
    // Any upright mode forces the constraint, so the box then shows ticked and disabled whatever
    // is stored. With Off it shows the stored flag, which the forced tick never overwrites.
    const bool off = geometry.upright == Upright::Off;
    f.scope([&](kit::Ui& s) {
        // Disabled inside a scope of its own, so that what the frame draws outside it is not
        // greyed out too.
        s.set_enabled(off);
        const auto on = widgets::check_box(s, "check:constrainCrop", "Constrain Crop", !off || geometry.constrain_crop,
                                           off ? std::string_view{} : std::string_view{"Upright always crops to the photo"});
        // on tells whether the box was changed, not whether it is ticked: unticking gives an
        // optional holding false, which still passes this test and is sent through *on. Testing
        // off as well keeps a forced tick from being written.
        if (on && off)
            crop_run(scope, "develop.merge",
                {{"settings", {{"geometry", {{"constrain_crop", *on}}}}}, {"label", "Constrain Crop"}});
    });
}

// Shows the control's stored value, or its default when the document yields none. apply_slider_out
// is handed the slider's result together with the callback that sends a value as "develop.set".
void develop_slider(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& doc, const widgets::ControlSpec& spec) {
    const double value = develop::controls::get(doc, spec.id).value_or(spec.default_value);
    const widgets::SliderOut out = widgets::slider(ui, spec, true, std::nullopt, value);
    edit::apply_slider_out(scope, spec, out, [&](double v) {
        (void)scope.commands.run_for_user("develop.set", {{"control", spec.id}, {"value", v}});
    });
}

}  // namespace

// Draws the whole tab from one set of settings, in order from the aspect lock to the transform
// sliders. Each block gets the same settings, so they agree with one another within a pass.
void crop(const ViewScope& scope, kit::Ui& ui, PhotoId photo) {
    std::shared_ptr<const DevelopSettings> doc;
    if (auto stored = engine::DevelopReads{scope.session}.develop_of(photo)) doc = stored->handle();
    // A photo without stored settings is shown with default ones, so the blocks can dereference
    // doc without a check. The shared pointer also keeps the settings alive while the blocks run
    // commands.
    if (!doc) doc = std::make_shared<const DevelopSettings>();
    const catalog::model::Photo* record = scope.session.library.catalog.find_photo(photo);
    content_frame(ui, [&](kit::Ui& f) { first_block(scope, f, *doc, record); });
    // The slider and the typed field share this spec for their range; if it is not found, both are
    // left out and the rest of the tab still draws.
    if (const widgets::ControlSpec* angle = develop::controls::find("crop.angle")) {
        const widgets::SliderOut out = widgets::slider(ui, *angle, true, "Straighten", doc->crop.geometry.angle);
        // The straighten slider has its own handling in tool_sliders and does not go through
        // develop_slider, which would send "develop.set".
        ts::apply(scope, ts::straighten(), out);
        content_frame(ui, [&](kit::Ui& f) { angle_field(scope, f, *doc, *angle); });
    }
    content_frame(ui, [&](kit::Ui& f) { straighten_block(scope, f); });
    content_frame(ui, [&](kit::Ui& f) { overlay_block(scope, f); });
    widgets::divider(ui);
    header(ui, "Geometry");
    content_frame(ui, [&](kit::Ui& f) { upright_block(scope, f, *doc); });
    // The remaining geometry controls appear in the order of CONTROLS. "crop.angle" is skipped
    // because its slider is already drawn above; without the test it would appear twice.
    for (const widgets::ControlSpec& spec : develop::controls::CONTROLS)
        if (spec.section == develop::controls::Section::Geometry && spec.id != "crop.angle")
            develop_slider(scope, ui, *doc, spec);
}

}  // namespace zorva::ui::panels::right
