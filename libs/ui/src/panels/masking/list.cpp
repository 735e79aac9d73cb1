// The list of the active photo's masks: the header's buttons, one row per mask (selection,
// visibility, the in-place rename, the context menu), the add and subtract buttons and the
// description field under the selected mask, and the overlay options after the rows. Every
// change to the photo is a command; the rename and the header's switches are view state.

#include <cmath>
#include <limits>
#include <string>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/i18n/platform_words.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::masking {
namespace {

using develop::settings::Mask;
using develop::settings::MaskShape;
using icons::Icon;
using kit::Rect;

constexpr float ROW_HEIGHT = 30;
// Both the side of a header button and the height of the header line.
constexpr float HEADER_BUTTON = 24;

// "Show all overlays", with its shortcut when one is bound.
std::string overlay_all_hover(const ViewScope& scope) {
    std::string text(i18n::tr("Show all overlays"));
    // Looked up in the keymap on each call, so the hover text follows a changed binding.
    if (const auto shortcut = shortcuts::shortcut_of(scope.state.settings.keymap, "view.maskOverlayAll"))
        text += fmt::format(" ({})", widgets::shortcut_text(*shortcut, i18n::platform::MAC));
    return text;
}

// Runs for a photo without masks too, before mask_list returns early. `has_masks` only enables
// Delete All; the two overlay switches work either way.
void header(const ViewScope& scope, kit::Ui& ui, bool has_masks) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    auto& s = scope.state;
    const Rect row = ui.allocate_space({ui.available_width(), HEADER_BUTTON});
    const kit::Galley title = kit::Galley::layout(i18n::tr("Masks"), {.size = 13, .family = theme::SEMIBOLD_FAMILY});
    ui.painter().galley({row.min.x, row.center().y - title.size().y / 2}, title, t.text_dim);
    // The title is painted directly, so it is registered by hand, with the size of the text and
    // not of the whole line.
    ui.ctx().register_widget({ui.id().with("masksTitle"), kit::Role::Label, std::string(i18n::tr("Masks")), std::nullopt,
                              false, true, std::nullopt, Rect::from_min_size(row.min, title.size())});
    // From the right end: Delete All, the overlay, all overlays.
    float right = row.max.x;
    // Gives out square slots from the right edge leftwards, so the order of the calls is the order
    // of the buttons from right to left. With a spacing of 8, each slot starts 28 further left
    // than the one before it.
    const auto next = [&](const std::function<void(kit::Ui&)>& add) {
        const Rect r{{right - HEADER_BUTTON, row.min.y}, {right, row.max.y}};
        right -= HEADER_BUTTON + ui.spacing().x / 2;
        ui.child_at(r, kit::Direction::LeftToRight, add);
    };
    next([&](kit::Ui& b) {
        if (widgets::icon_button(b, "maskDeleteAll", Icon::Trash, false, has_masks, "Delete All Masks", HEADER_BUTTON,
                                 HEADER_BUTTON)
                .clicked())
            (void)scope.commands.run_for_user("mask.deleteAll", nlohmann::json::object());
    });
    next([&](kit::Ui& b) {
        if (widgets::icon_button(b, "maskOverlay", Icon::Eye, s.mask_overlay, true, "Show overlay (O)", HEADER_BUTTON,
                                 HEADER_BUTTON)
                .clicked())
            s.mask_overlay = !s.mask_overlay;
    });
    next([&](kit::Ui& b) {
        if (widgets::icon_button(b, "maskOverlayAll", Icon::Copies, s.mask_overlay_all, true, overlay_all_hover(scope),
                                 HEADER_BUTTON, HEADER_BUTTON)
                .clicked())
            s.mask_overlay_all = !s.mask_overlay_all;
    });
}

// Takes the place of the mask's row while its name is edited. `renaming` must hold a value, which
// mask_list has checked; the text is edited in place in the state.
void rename_row(const ViewScope& scope, kit::Ui& ui, const Mask& mask) {
    kit::Context& ctx = ui.ctx();
    auto& renaming = scope.state.runtime.library.renaming_mask;
    const std::string key = fmt::format("maskRename:{}", mask.id);
    text_field::TextField field{.key = key, .text = &renaming->text};
    field.desired_width = std::numeric_limits<float>::infinity();
    const bool focused = ctx.focused() == text_field::field_id(key);
    // Lets a newly opened field take the focus without pulling it back from a user who has just
    // left it.
    field.take_focus = !focused && !text_field::was_editing(ctx, key, ctx.pass());
    const auto shown = field.show(ui);
    // Checked first, so that Escape drops the text even if the field reports being left in the
    // same pass.
    if (ctx.input().key_pressed(GLFW_KEY_ESCAPE)) {
        renaming.reset();
        return;
    }
    if (shown.outcome != text_field::FieldOutcome::Left && shown.outcome != text_field::FieldOutcome::Submitted) return;
    // Copied before the reset, which destroys the text being trimmed.
    const std::string name(base::trim_white(renaming->text));
    renaming.reset();
    // A blank or unchanged name sends nothing, so the mask keeps the name it had and no command is
    // run for it.
    if (!name.empty() && name != mask.name) (void)scope.commands.run_for_user("mask.rename", {{"id", mask.id}, {"name", name}});
}

// Works in three stages: it finds what the pointer touches, paints the row from the bottom up,
// then runs the commands for the clicks. `index` and `count` are only passed on to the menu, which
// needs them for moving the mask.
void mask_row(const ViewScope& scope, kit::Ui& ui, kit::Id photo_id, const Mask& mask, std::size_t index, std::size_t count,
              bool selected) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const Rect rect = ui.allocate_space({ui.available_width(), ROW_HEIGHT});
    const auto pointer = ctx.input().pointer();
    // Worked out from the pointer and not from the row's response, because it decides whether the
    // toggle exists, and the toggle has to be set up before the row. The layer test keeps a row
    // under an open menu from lighting up.
    const bool over = pointer && rect.contains(*pointer) && ui.layer_hovered();
    // The photo is part of the id because mask ids restart on every photo; without it, two photos'
    // masks with the same number would share widget state.
    const kit::Id row_id = photo_id.with("maskRow").with(std::uint64_t{mask.id});

    // The toggle takes its presses before the row under it can.
    std::optional<kit::Response> toggle;
    // Centred 16 from the right edge and 22 wide, so it spans from 27 to 5 before that edge.
    const Rect toggle_rect = Rect::from_center_size({rect.max.x - 16, rect.center().y}, {22, 22});
    // A visible mask shows its eye only under the pointer, while a hidden one keeps its
    // crossed-out eye, so it can be told apart at any time.
    if (over || !mask.visible) toggle = ui.interact(toggle_rect, row_id.with("visible"), kit::Sense::click_only());
    const kit::Response row = ui.interact(rect, row_id, kit::Sense::click_only());
    widgets::announce_selected(ctx, row, mask.name, selected);
    widgets::register_widget(ctx, "mask:", std::to_string(mask.id), rect);

    kit::Painter& p = ui.painter();
    // Selection wins over hovering, so the selected row does not change colour under the pointer.
    p.rect_filled(rect, 4, selected ? t.selected : over ? theme::scaled(t.control_hover, 0.7f) : t.panel);
    // The offset of 7 centres the icon of 16 in the row height of 30.
    icons::paint_with(p, Rect::from_min_size({rect.min.x + 8, rect.min.y + 7}, {16, 16}), mask_icon(mask), t.text_dim);
    // The 64 are 32 at the left for the icon and its margins and 32 at the right for the toggle,
    // which begins 27 from the edge. A long name therefore never runs under the eye, even when the
    // eye is not shown.
    const kit::Galley name =
        widgets::one_line(mask.name, {.size = 13, .family = theme::PROPORTIONAL}, rect.width() - 64);
    const kit::Pos2 name_at{rect.min.x + 32, rect.center().y - name.size().y / 2};
    p.galley(name_at, name, mask.visible ? t.text : t.text_disabled);
    widgets::register_widget(ctx, "maskName:", std::to_string(mask.id), Rect::from_min_size(name_at, name.size()));
    if (name.elided()) ui.on_hover_text(row, mask.name);

    // Painted after the row's background, which would otherwise cover it.
    if (toggle) {
        widgets::announce_selected(ctx, *toggle, i18n::tr("Show mask"), mask.visible);
        widgets::register_widget(ctx, "maskVisible:", std::to_string(mask.id), toggle_rect);
        icons::paint_with(p, toggle_rect.shrink(3), mask.visible ? Icon::Eye : Icon::EyeOff,
                          toggle->hovered() ? t.text : t.text_weak);
        // Only the id is sent, not the wanted state: the menu sends the same command for both Hide
        // and Show.
        if (toggle->clicked()) (void)scope.commands.run_for_user("mask.visible", {{"id", mask.id}});
    }
    if (row.clicked()) (void)scope.commands.run_for_user("mask.select", {{"id", mask.id}});
    // Not an alternative to the click above: one pass can both select the mask and open its
    // rename.
    if (row.double_clicked())
        scope.state.runtime.library.renaming_mask =
            state::RenamingMask{scope.session.active().value_or(catalog::model::PhotoId{0}).value, mask.id, mask.name};
    // The menu gets the values of this pass, from which it words Hide or Show and enables the
    // moves.
    ui.context_menu(row, [&](kit::Ui& menu) { mask_menu(scope, menu, mask.id, mask.name, mask.visible, index, count); });
}

// "+" and "−" under the selected row, each opening the component kinds for its operation.
void combine_buttons(const panels::ToolsScope& scope, kit::Ui& ui, std::uint32_t id) {
    kit::Context& ctx = ui.ctx();
    ui.horizontal([&](kit::Ui& row) {
        row.add_space(30);
        // The mask id is part of the key, as in "maskPlus:7" for mask 7. The component menu is
        // given no id and works on the selected mask, so these buttons belong under the selected
        // row only.
        const auto button = [&](std::string_view key, std::string_view label, std::string_view hover, std::string_view op) {
            const kit::Response r = widgets::text_button(row, fmt::format("{}:{}", key, id), label, false);
            row.on_hover_text(r, hover);
            const kit::Id popup = r.id.with("components");
            if (r.clicked()) kit::Ui::toggle_popup(ctx, popup);
            row.popup_below(popup, r, [&](kit::Ui& menu) { component_menu(scope, menu, op); });
        };
        button("maskPlus", "+", i18n::tr("Add to this mask"), "add");
        button("maskMinus", "−", i18n::tr("Subtract from this mask"), "subtract");
    });
}

}  // namespace

// The first component decides the icon, whatever is combined with it later. The empty check also
// guards front(), which must not be called on an empty list.
Icon mask_icon(const Mask& mask) {
    return mask.components.empty() ? Icon::Masking : kind_icon(mask.components.front().shape.kind());
}

// Matches the kind names that MaskShape reports. A kind not listed here gets the person icon, so a
// new one needs its own line to look different.
Icon kind_icon(std::string_view kind) {
    if (kind == "brush") return Icon::Brush;
    if (kind == "linear") return Icon::Gradient;
    if (kind == "radial") return Icon::Ring;
    if (kind == "colorRange") return Icon::Eyedropper;
    if (kind == "luminanceRange" || kind == "depthRange") return Icon::Contrast;
    if (kind == "sky" || kind == "landscape") return Icon::Sky;
    return Icon::Person;  // subject, background, object, prompt, people
}

void mask_list(const panels::ToolsScope& scope, kit::Ui& ui, catalog::model::PhotoId photo, const develop::settings::DevelopSettings& doc) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    // Drawn before the early return below, so the title and switches stay in place on a photo
    // without masks.
    header(scope, ui, !doc.masks.empty());
    auto& renaming = scope.state.runtime.library.renaming_mask;
    // Mask ids restart on every photo: a rename begun on another photo ends without a word.
    if (renaming && renaming->photo != photo.value) renaming.reset();
    if (doc.masks.empty()) {
        ui.label(i18n::tr("No masks yet. Choose a mask type above."), t.text_weak);
        return;
    }
    // Copied once for the whole pass: a click that selects another mask moves the buttons and the
    // description field on a later pass, not halfway through the list.
    const auto selected = scope.session.library.active_mask;
    const kit::Id photo_id = ui.id().with("masks").with(photo.value);
    for (std::size_t i = 0; i < doc.masks.size(); ++i) {
        const Mask& mask = doc.masks[i];
        // The mask id alone is enough here, because a rename from another photo has been dropped
        // above.
        if (renaming && renaming->mask == mask.id) {
            rename_row(scope, ui, mask);
        } else {
            mask_row(scope, ui, photo_id, mask, i, doc.masks.size(), selected == mask.id);
        }
        // Reached after the rename field as well, so the selected mask keeps its buttons and
        // description while its name is edited. If no mask matches, neither appears.
        if (selected != mask.id) continue;
        combine_buttons(scope, ui, mask.id);
        describe_field(scope, ui, false);
    }
    ui.add_space(6);
    // Reached only when the photo has at least one mask.
    overlay_options(scope, ui);
}

}  // namespace zorva::ui::panels::masking
