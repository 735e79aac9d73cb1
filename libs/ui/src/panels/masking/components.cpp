// The selected mask's components: one row each (icon, label or the in-place rename, the
// options button) with the controls that shape the component under it, then the button row
// that combines, inverts and deletes the mask. Every change is a command on the session's
// selected mask; drags are bracketed into one undo step.

#include <algorithm>
#include <array>
#include <string>
#include <variant>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/develop/mask.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/edit/tool_sliders.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::masking {
namespace {

namespace ds = develop::settings;
namespace sliders = edit::tool_sliders;
using kit::Rect;
using nlohmann::json;

// An upper bound: luminance_bar takes the smaller of this and the width at hand, so a narrow panel
// gets a shorter bar.
constexpr float BAR_WIDTH = 240, BAR_HEIGHT = 18;
constexpr float HANDLE_RADIUS = 5;
constexpr int STRIPS = 24;
// The least distance move_luminance_handle keeps between the two handles, on the 0 to 1 luminance
// scale.
constexpr double HANDLE_GAP = 0.01;
// The overlay mode that stands for the luminance map. The checkbox reads its state from it and
// switch_luminance_map writes it, so both must use this one constant.
constexpr std::string_view MAP_MODE = "colorOnBw";

// The display names of MaskShape::KINDS, in its order (a prompt shows its own text).
// translated
constexpr std::array<std::string_view, 13> KIND_TITLES{
    "Brush",   "Linear Gradient", "Radial Gradient", "Color Range", "Luminance Range", "Depth Range", "Subject",
    "Sky",     "Background",      "Object",          "Prompt",      "People",          "Landscape"};
// Only the count is checked here, not the order. component_name indexes the titles with the
// variant's index, so a new shape needs its title at the same position as its alternative.
static_assert(KIND_TITLES.size() == ds::MaskShape::KINDS.size());

// The Edge slider's shape and whether it shows: always for objects and prompts, for subjects
// and backgrounds once their segmentation is there.
bool shows_edge(const ds::MaskShape& shape) {
    if (std::holds_alternative<ds::ObjectShape>(shape.value) || std::holds_alternative<ds::PromptShape>(shape.value))
        return true;
    // Until the segmentation is there the slider stays hidden, though the shape itself is already
    // in the list.
    if (const auto* s = std::get_if<ds::SubjectShape>(&shape.value)) return s->seg.has_value();
    if (const auto* b = std::get_if<ds::BackgroundShape>(&shape.value)) return b->seg.has_value();
    return false;
}

// Reads the edge of whichever shape is held; a shape type without an `edge` member yields 0. It
// does not decide whether the slider shows: shows_edge does.
double edge_of(const ds::MaskShape& shape) {
    return std::visit(
        [](const auto& s) -> double {
            // Tested per shape type at compile time, so the branch that reads `s.edge` is never
            // compiled for a type that lacks it.
            if constexpr (requires { s.edge; }) {
                return s.edge;
            } else {
                return 0.0;
            }
        },
        shape.value);
}

// A line of small text, listed as a label.
void muted_label(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour) {
    // The text is laid out first because its size is the space to allocate.
    const kit::Galley g = kit::Galley::layout(text, {.size = size, .family = theme::PROPORTIONAL});
    const auto [at, r] = ui.allocate_exact_size(g.size(), kit::Sense::hover());
    ui.painter().galley(at.min, g, colour);
    ui.ctx().register_widget({r.id, kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, at});
}

// Sends a new shape for component `i` of the selected mask. The result is dropped: the controls
// are drawn from the component list on each pass, so they show what that list holds.
void send_update(const ViewScope& scope, std::size_t i, json shape) {
    (void)scope.commands.run_for_user("mask.update", {{"component", i}, {"shape", std::move(shape)}});
}

// The rename field of component `i`; ends on Escape (nothing sent) or when it loses focus.
void rename_field(const ViewScope& scope, kit::Ui& row, std::uint32_t id, std::size_t i, const ds::MaskComponent& c) {
    // `renaming` must hold a value here, since its text is dereferenced below; component_row calls
    // this only after checking that.
    kit::Context& ctx = row.ctx();
    auto& renaming = scope.state.renaming_component;
    // The field, the focus test and was_editing must all use this same key, or the field would ask
    // for focus at the wrong time.
    const std::string key = fmt::format("componentRename:{}", i);
    // The field edits the text inside the state, so what has been typed lasts from one pass to the
    // next.
    text_field::TextField field{.key = key, .text = &std::get<2>(*renaming)};
    // Leaves 30 free at the right, as the label does; the floor of 0 keeps a very narrow row from
    // giving a negative width.
    field.desired_width = std::max(row.available_width() - 30, 0.0f);
    const bool focused = ctx.focused() == text_field::field_id(key);
    // Focus is asked for only when the field neither has it nor was just being edited. A newly
    // opened field therefore takes it, while one the user is leaving does not grab it back.
    field.take_focus = !focused && !text_field::was_editing(ctx, key, ctx.pass());
    const auto shown = field.show(row);
    // Tested before the outcome, so a field that also reports losing focus in this pass still
    // sends nothing.
    if (ctx.input().key_pressed(GLFW_KEY_ESCAPE)) {
        renaming.reset();
        return;
    }
    // With any other outcome the edit goes on and the state stays as it is.
    if (shown.outcome != text_field::FieldOutcome::Left && shown.outcome != text_field::FieldOutcome::Submitted) return;
    // The trimmed name is copied out before the reset, which destroys the text it is read from.
    // Unlike a mask's rename, an empty name is not held back here.
    const std::string name(base::trim_white(std::get<2>(*renaming)));
    renaming.reset();
    // A component without a name of its own takes even its display name as one.
    if (!c.name || name != *c.name)
        (void)scope.commands.run_for_user("mask.component", {{"id", id}, {"component", i}, {"action", "rename"}, {"name", name}});
}

// Lays out one component's line. `id` is the mask's, `i` the component's position in it, and
// `count` lets the menu word the deletion of a last component differently.
void component_row(const panels::ToolsScope& scope, kit::Ui& ui, std::uint32_t id, std::size_t i, std::size_t count,
                   const ds::MaskComponent& c, kit::Color32 icon_colour) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto& renaming = scope.state.renaming_component;
    // Mask and position must both match, because every mask has a component 0. The photo is not
    // compared here: components() has already dropped a rename that belongs to another one.
    const bool editing = renaming && std::get<0>(*renaming) == id && std::get<1>(*renaming) == i;
    ui.horizontal([&](kit::Ui& row) {
        // Allocated before the branch, so the icon keeps its place when the rename field replaces
        // the label.
        const Rect icon = row.allocate_space({16, 16});
        icons::paint_with(row.painter(), icon, kind_icon(c.shape.kind()), icon_colour);
        if (editing) {
            // The field takes the rest of the row: the label, the context menu and the options
            // button are not laid out while the name is edited.
            rename_field(scope, row, id, i, c);
            return;
        }
        const std::string label = component_label(c);
        const kit::Galley g =
            widgets::one_line(label, {.size = 13, .family = theme::PROPORTIONAL}, std::max(row.available_width() - 30, 0.0f));
        // The row is at least 24 high and the text is centred in it: a text 16 high is painted 4
        // below the top.
        const auto [rect, r] = row.allocate_exact_size({g.size().x, std::max(g.size().y, 24.0f)}, kit::Sense::click_only());
        row.painter().galley({rect.min.x, rect.center().y - g.size().y / 2}, g, t.text);
        ctx.register_widget({r.id, kit::Role::Label, label, std::nullopt, false, true, std::nullopt, rect});
        widgets::register_widget(ctx, "component:", std::to_string(i), rect);
        if (g.elided()) row.on_hover_text(r, label);
        // The bare name, without the operation sign or the inverted note. A row reading "− Sky
        // (inverted)" thus starts its rename with "Sky".
        const std::string name = component_name(c);
        // The photo is stored together with the rename, because components() drops a rename whose
        // photo is not the active one. Setting only the first of the two would end the edit on the
        // next pass.
        if (r.double_clicked()) {
            scope.state.renaming_component = state::RenamingComponent{id, i, name};
            scope.state.runtime.library.renaming_component_photo = scope.session.active().transform([](auto p) { return p.value; });
        }
        row.context_menu(r, [&](kit::Ui& menu) { component_row_menu(scope, menu, id, i, name, count); });
        const kit::Response more = widgets::text_button(row, fmt::format("componentMenu{}", i), "…", false);
        row.on_hover_text(more, i18n::tr("Component options"));
        // Derived from the button's id, so each row has a popup of its own.
        const kit::Id popup = more.id.with("options");
        if (more.clicked()) kit::Ui::toggle_popup(ctx, popup);
        // Called on every pass, not just on the click: the click only toggles the popup's state.
        // Its content is the same menu as the right click's.
        row.popup_below(popup, more, [&](kit::Ui& menu) { component_row_menu(scope, menu, id, i, name, count); });
    });
}

void color_range_controls(const ViewScope& scope, kit::Ui& ui, std::size_t i, const ds::ColorRangeShape& shape) {
    color_samples_row(scope, ui, i, shape.samples.size());
    // The slider is built with the current samples as well as the index, because refine is only
    // one part of the colour range shape.
    const sliders::ToolSlider refine = sliders::color_range_refine(i, zorva::json::to_value(shape.samples));
    sliders::apply(scope, refine, widgets::slider(ui, refine.spec, true, std::nullopt, shape.refine));
}

// Draws the bar and both handles and turns clicks and drags into updates. One response covers the
// whole bar; the handles are only painted, and nearer_low_handle decides which of them a press
// means.
void luminance_bar(const ViewScope& scope, kit::Ui& ui, std::size_t i, const ds::LuminanceRangeShape& shape) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::string_view title = i18n::tr("Select Luminance Range");
    const float w = std::min(ui.available_width(), BAR_WIDTH);
    const auto [bar, r] = ui.allocate_exact_size({w, BAR_HEIGHT}, kit::Sense::click_and_drag());
    widgets::announce(ctx, r, title);
    widgets::register_widget(ctx, "lumRange:", std::to_string(i), bar);

    kit::Painter& p = ui.painter();
    for (int k = 0; k < STRIPS; ++k) {
        // Integer steps from black: strip 0 is 0, strip 12 is 127 and strip 23, the last, is 244.
        const auto grey = static_cast<std::uint8_t>(std::min(255 * k / STRIPS, 255));
        // Each strip runs half a unit past its right edge, so that no gap shows between
        // neighbours.
        p.rect_filled({{bar.min.x + w * static_cast<float>(k) / STRIPS, bar.min.y + 4},
                       {bar.min.x + w * static_cast<float>(k + 1) / STRIPS + 0.5f, bar.max.y - 4}},
                      0, kit::Color32{grey, grey, grey, 255});
    }
    // Values outside 0 to 1 are drawn at the bar's ends.
    const auto x_of = [&](double v) { return bar.min.x + w * static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    p.rect_stroke({{x_of(shape.lo), bar.min.y + 2}, {x_of(shape.hi), bar.max.y - 2}}, 2, {1.5f, t.accent});
    // Painted after the frame so that the handles lie on top of it; where the two overlap, the
    // high one covers the low one.
    for (const double v : {shape.lo, shape.hi}) {
        p.circle_filled({x_of(v), bar.center().y}, HANDLE_RADIUS, kit::Color32{255, 255, 255, 255});
        p.circle_stroke({x_of(v), bar.center().y}, HANDLE_RADIUS, {1, kit::Color32{40, 40, 40, 255}});
    }

    // Built from the bar's own id, so the bars of two luminance components do not share a
    // remembered handle.
    const kit::Id held = kit::Id::of("luminance-handle").with(r.id.value());
    const auto along = [&](kit::Pos2 at) { return (at.x - bar.min.x) / w; };
    // The handle is chosen where the button went down, as the pointer may have moved since. With
    // handles at 0.3 and 0.5, a press at 0.38 means the low one, though at 0.42 the high one would
    // be nearer. The interaction is opened before the first update below, so that the update
    // belongs to the undo step.
    if (r.drag_started()) {
        if (const auto press = ctx.input().press_origin(kit::Button::primary))
            ctx.insert_temp(held, nearer_low_handle(shape.lo, shape.hi, along(*press)));
        (void)scope.commands.run_for_user("develop.beginInteraction", {{"label", "Luminance Range"}});
    }
    if (r.clicked() || r.dragged()) {
        if (const auto pointer = ctx.input().pointer()) {
            const double at = std::clamp(static_cast<double>(along(*pointer)), 0.0, 1.0);
            // During a drag the remembered handle is kept even when the pointer passes the other
            // one. A plain click, or a drag with no stored choice, takes the nearer handle
            // instead.
            const bool* remembered = r.dragged() ? ctx.get_temp<bool>(held) : nullptr;
            const bool low = remembered ? *remembered : nearer_low_handle(shape.lo, shape.hi, at);
            const auto [lo, hi] = move_luminance_handle(shape.lo, shape.hi, at, low);
            // The feathers are sent back unchanged: a handle moves only its own bound.
            send_update(scope, i,
                        {{"kind", "luminanceRange"}, {"lo", lo}, {"hi", hi}, {"lo_feather", shape.lo_feather},
                         {"hi_feather", shape.hi_feather}});
        }
    }
    // Comes after the update block, so an update sent in this same pass still falls inside the
    // undo step.
    if (r.drag_stopped()) {
        ctx.remove_temp(held);
        (void)scope.commands.run_for_user("develop.endInteraction", json::object());
    }
}

void luminance_controls(const ViewScope& scope, kit::Ui& ui, std::size_t i, const ds::LuminanceRangeShape& shape) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    muted_label(ui, i18n::tr("Select Luminance Range"), 11.5f, t.text_weak);
    luminance_bar(scope, ui, i, shape);
    const sliders::ToolSlider smooth = sliders::luminance_smoothness(i, shape.lo, shape.hi);
    // One number stands for both feathers, their sum in percent: 0.1 and 0.15 show as 25. Sums
    // above 1 show as 100.
    const double shown = std::clamp((shape.lo_feather + shape.hi_feather) * 100, 0.0, 100.0);
    sliders::apply(scope, smooth, widgets::slider(ui, smooth.spec, true, std::nullopt, shown));
    auto& s = scope.state;
    // The box counts as ticked only while the overlay is visible and in the map mode. The
    // condition tests whether a result is there, not its value, so unticking also reaches the call
    // below.
    if (const auto on = widgets::check_box(ui, fmt::format("check:lumMap{}", i), "Show Luminance Map",
                                           s.mask_overlay && s.mask_overlay_mode == MAP_MODE))
        switch_luminance_map(s, *on);
}

void edge_controls(const ViewScope& scope, kit::Ui& ui, std::size_t i, const ds::MaskShape& shape) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // The whole shape goes into the slider, since a subject, background, object or prompt carries
    // more than its edge.
    const sliders::ToolSlider edge = sliders::ai_edge(i, zorva::json::to_value(shape));
    sliders::apply(scope, edge, widgets::slider(ui, edge.spec, true, std::nullopt, edge_of(shape)));
    muted_label(ui, i18n::tr("− harder border · + softer border"), 11, t.text_weak);
}

void button_row(const panels::ToolsScope& scope, kit::Ui& ui, bool invert) {
    kit::Context& ctx = ui.ctx();
    // Keeps the horizontal spacing and sets 6 between lines, which shows once the buttons wrap in
    // a narrow panel.
    ui.set_spacing({ui.spacing().x, 6});
    ui.horizontal_wrapped([&](kit::Ui& row) {
        // A button that opens the list of component kinds. `op` reaches the commands as it stands,
        // and component_menu compares it with "intersect", so its spelling matters.
        const auto combine = [&](std::string_view key, std::string_view label, std::string_view op) {
            const kit::Response r = widgets::text_button(row, key, label, false);
            const kit::Id popup = r.id.with("components");
            if (r.clicked()) kit::Ui::toggle_popup(ctx, popup);
            row.popup_below(popup, r, [&](kit::Ui& menu) { component_menu(scope, menu, op); });
        };
        combine("maskAddComp", "Add", "add");
        combine("maskSubComp", "Subtract", "subtract");
        combine("maskIntComp", "Intersect", "intersect");
        if (widgets::text_button(row, "maskInvert", "Invert", invert).clicked())
            (void)scope.commands.run_for_user("mask.invert", json::object());
        if (widgets::icon_button(row, "maskDelete", icons::Icon::Trash, false, true, "Delete mask", 26, 24).clicked())
            (void)scope.commands.run_for_user("mask.delete", json::object());
    });
}

}  // namespace

// The component's own name wins, then a prompt's text in quotes, then the translated title of its
// kind. An unnamed prompt "red car" gives “red car”. A name that is present but empty is returned
// as it is.
std::string component_name(const ds::MaskComponent& c) {
    if (c.name) return *c.name;
    if (const auto* prompt = std::get_if<ds::PromptShape>(&c.shape.value)) return fmt::format("“{}”", prompt->text);
    return std::string(i18n::tr(KIND_TITLES[c.shape.value.index()]));
}

// Adds what the name leaves out: a subtracted, inverted sky reads "− Sky (inverted)". The add
// operation gets no sign.
std::string component_label(const ds::MaskComponent& c) {
    const std::string_view prefix = c.op == ds::MaskOp::Subtract ? "− " : c.op == ds::MaskOp::Intersect ? "∩ " : "";
    std::string label = fmt::format("{}{}", prefix, component_name(c));
    if (c.invert) label += i18n::tr(" (inverted)");
    return label;
}

// Moves one bound to `t` and stops it short of the other, which stays put. With 0.2 and 0.6,
// dragging the low handle to 0.9 gives 0.59 and dragging the high one to 0.1 gives 0.21. Near the
// ends the limit is held inside 0 to 1, so the gap can be smaller there.
std::pair<double, double> move_luminance_handle(double lo, double hi, double t, bool low) {
    if (low) return {std::min(t, std::max(hi - HANDLE_GAP, 0.0)), hi};
    return {lo, std::max(t, std::min(lo + HANDLE_GAP, 1.0))};
}

// Measures to the clamped positions, which is where the handles are drawn. A tie goes to the low
// handle: 0.5 between 0.25 and 0.75 picks it.
bool nearer_low_handle(double lo, double hi, double x) {
    return std::abs(x - std::clamp(lo, 0.0, 1.0)) <= std::abs(x - std::clamp(hi, 0.0, 1.0));
}

void switch_luminance_map(state::UiState& s, bool on) {
    auto& saved = s.runtime.saved_overlay;
    if (on) {
        // Taken before the two assignments below, which overwrite what is being saved.
        saved = std::pair{s.mask_overlay, s.mask_overlay_mode};
        s.mask_overlay = true;
        s.mask_overlay_mode = MAP_MODE;
        return;
    }
    if (saved) {
        s.mask_overlay = saved->first;
        // A saved mode that is the map itself becomes "color"; restoring it as it was could leave
        // the map on after it was switched off.
        s.mask_overlay_mode = saved->second == MAP_MODE ? "color" : saved->second;
    } else {
        // With nothing saved there is no earlier view to return to, so the overlay is hidden.
        s.mask_overlay = false;
        s.mask_overlay_mode = "color";
    }
    // Used up, so a later switch-off cannot bring back an outdated view.
    saved.reset();
}

void components(const panels::ToolsScope& scope, kit::Ui& ui, std::uint32_t id, bool invert, std::span<const ds::MaskComponent> list,
                kit::Color32 icon_colour) {
    // A rename read at start, or begun on another photo, would land on the wrong component.
    auto& renaming = scope.state.renaming_component;
    const auto photo = scope.session.active().transform([](auto p) { return p.value; });
    // With no active photo the rename ends as well. This runs before the rows, which rely on it
    // when they compare only the mask and the position.
    if (renaming && (!photo || scope.state.runtime.library.renaming_component_photo != photo)) renaming.reset();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ds::MaskComponent& c = list[i];
        // Scopes widget ids by position, so equal controls of two components stay distinct.
        ui.push_id(fmt::format("component{}", i), [&](kit::Ui& body) {
            component_row(scope, body, id, i, list.size(), c, icon_colour);
            // At most one group of controls follows a row. Kinds that match none of the branches,
            // such as a brush or a linear gradient, show the row alone.
            if (const auto* range = std::get_if<ds::ColorRangeShape>(&c.shape.value)) {
                color_range_controls(scope, body, i, *range);
            } else if (const auto* lum = std::get_if<ds::LuminanceRangeShape>(&c.shape.value)) {
                luminance_controls(scope, body, i, *lum);
            } else if (shows_edge(c.shape)) {
                edge_controls(scope, body, i, c.shape);
            }
        });
    }
    ui.add_space(6);
    button_row(scope, ui, invert);
}

}  // namespace zorva::ui::panels::masking
