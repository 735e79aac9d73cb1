// New Effect Preset: the form (name, group with its pick list, the sliders to include with
// the selected mask's changed ones highlighted, Amount and the brush), and its Create, which
// saves the selected mask's settings as a preset.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::mask_effects {
namespace {

namespace fx = engine::cmd::mask_effects;
using nlohmann::json;

// One colour is held under two keys. The form deals with the saturation key: Changed Only leaves
// the hue out, and save_confirm adds it again.
constexpr std::string_view SAVE_COLOR_SAT = "color_sat", SAVE_COLOR_HUE = "color_hue";

bool save_holds(const std::vector<std::string>& keys, std::string_view key) {
    return std::ranges::find(keys, key) != keys.end();
}

// The groups a preset can be put in, in menu order; "" stands for none.
std::vector<std::string> save_group_choices(const ViewScope& scope) {
    std::vector<std::string> out;
    // The empty name is kept here, unlike in group_menu, because this list has no separate None
    // entry.
    for (const fx::MenuGroup& g : fx::menu_order(scope.session.library.prefs.mask_effects)) out.push_back(g.name);
    return out;
}

// The field and the pick list write to the same string. A picked group replaces what was typed and
// can then be edited, and a group that isn't in the list can simply be typed.
void save_group_row(const ViewScope& scope, kit::Ui& ui, std::string& group) {
    kit::Context& ctx = ui.ctx();
    ui.horizontal([&](kit::Ui& row) {
        text_field::TextField field{.key = "field:effectGroup", .text = &group};
        field.hint(i18n::tr("Group (optional)"));
        // Room for the pick button (the shared small button is at least 37 wide).
        field.desired_width = std::max(row.available_width() - 37 - row.spacing().x, 40.0f);
        (void)field.show(row);
        const kit::Response pick = widgets::text_button(row, "effectGroupPick", "…", false);
        row.on_hover_text(pick, i18n::tr("Choose a group"));
        const kit::Id popup = pick.id.with("groups");
        if (pick.clicked()) kit::Ui::toggle_popup(ctx, popup);
        row.popup_below(popup, pick, [&](kit::Ui& menu) {
            for (const std::string& g : save_group_choices(scope)) {
                // Only the label is translated. The value stored is the empty string, so it
                // doesn't depend on the language.
                const std::string label = g.empty() ? std::string(i18n::tr("None")) : g;
                if (widgets::menu_row(menu, label, 200).clicked()) {
                    group = g;
                    kit::close_current_menu();
                }
            }
        });
    });
}

// `fields` holds the ticked keys and is edited in place; `changed` only decides which labels stand
// out. A highlighted slider can therefore be unticked, and a dim one ticked.
void save_include_boxes(kit::Ui& ui, std::vector<std::string>& fields, const std::vector<std::string>& changed,
                   const theme::Tokens& t) {
    const auto box = [&](kit::Ui& column, std::string_view key) {
        const bool strong = save_holds(changed, key);
        const std::string name = "effectInclude:" + std::string(key);
        const auto ticked = widgets::check_box_in(column, name, field_label(key), save_holds(fields, key),
                                                  strong ? t.text : t.text_weak, strong);
        // No value means that the box wasn't toggled in this frame, so the list and its order are
        // left alone.
        if (!ticked) return;
        // Re-ticking moves the key to the end: the list keeps the order of the last ticks.
        std::erase(fields, std::string(key));
        // The key was erased in both cases, so an unticked one is gone and a ticked one is in the
        // list just once.
        if (*ticked) fields.emplace_back(key);
    };
    ui.horizontal([&](kit::Ui& columns) {
        const float half = std::max((columns.available_width() - columns.spacing().x) / 2, 1.0f);
        for (std::size_t side = 0; side < 2; ++side) {
            const kit::Pos2 at = columns.cursor();
            // The height of 1e4 is only a generous limit, so that the column has room for its
            // whole list.
            columns.child_at(kit::Rect{at, {at.x + half, at.y + 1e4f}}, kit::Direction::TopDown, [&](kit::Ui& column) {
                column.set_spacing({column.spacing().x, 0});
                // The left column takes entries 0, 2, 4 and the right one 1, 3, 5, so the
                // checklist reads across the rows, not down each column.
                for (std::size_t i = side; i < CHECKLIST.size(); i += 2) box(column, CHECKLIST[i]);
            });
        }
    });
}

// save_body draws these after the boxes, so a click here shows in the boxes from the next frame
// on.
void save_quick_buttons(kit::Ui& ui, std::vector<std::string>& fields, const std::vector<std::string>& changed) {
    ui.horizontal([&](kit::Ui& row) {
        const auto quick = [&](std::string_view key, std::string_view label) {
            const kit::Response r = widgets::text_button(row, "effectInclude:" + std::string(key), label, false);
            widgets::register_widget(row.ctx(), "effectInclude:", key, r.rect);
            return r.clicked();
        };
        if (quick("all", "All")) fields.assign(CHECKLIST.begin(), CHECKLIST.end());
        if (quick("none", "None")) fields.clear();
        if (quick("changed", "Changed Only")) {
            fields.clear();
            for (const auto& key : changed)
                if (key != SAVE_COLOR_HUE) fields.push_back(key);
        }
    });
}

}  // namespace

// Gives an empty list when there is no active photo, no selected mask, no document, or no mask
// with that id in the active photo. The form then highlights nothing, and Changed Only clears the
// ticks.
std::vector<std::string> selected_mask_changes(const ViewScope& scope) {
    const auto photo = scope.session.active();
    const auto id = scope.session.library.active_mask;
    if (!photo || !id) return {};
    const auto doc = engine::DevelopReads{scope.session}.develop_of(*photo);
    if (!doc) return {};
    for (const auto& mask : (*doc)->masks)
        if (mask.id == *id) return fx::changed_fields(mask.adjust);
    return {};
}

// Edits `form` in place and saves nothing. The result is true only in the frame in which the name
// field was submitted; save_confirm does the checks and the saving.
bool save_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::NewEffectPreset& form) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const std::vector<std::string> changed = selected_mask_changes(scope);

    text_field::TextField name{.key = "field:effectName", .text = &form.name};
    name.hint(i18n::tr("Preset name"));
    name.desired_width = ui.available_width();
    // Ready for typing as it opens, and again whenever nothing has the keyboard, nor had it
    // at the end of the last frame: a press on another field, which takes it later in this
    // frame, keeps it.
    const kit::Id held = text_field::field_id("field:effectName").with("focusAtEnd");
    using Held = std::pair<std::uint64_t, kit::Id>;  // the pass, its focus at the end
    const Held* before = ctx.get_temp<Held>(held);
    // The form counts as newly opened unless it was also drawn in the pass just before. A stamp of
    // 41 read in pass 42 is not fresh; the same stamp read in pass 50 is.
    const bool fresh = !before || before->first + 1 != ctx.pass();
    // `before` may be null, but then `fresh` is true and the second half isn't evaluated. Once a
    // name has been typed, the field no longer asks for the keyboard by itself.
    name.take_focus = form.name.empty() && (fresh || (ctx.focused() == kit::Id::none() && before->second == kit::Id::none()));
    const bool submitted = name.show(ui).outcome == text_field::FieldOutcome::Submitted;

    save_group_row(scope, ui, form.group);
    ui.label(i18n::tr("Settings to include"), t.text_weak);
    save_include_boxes(ui, form.settings, changed, t);
    save_quick_buttons(ui, form.settings, changed);
    {
        kit::TextLayout small{.size = 11, .family = theme::PROPORTIONAL};
        small.wrap_width = ui.available_width();
        const std::string_view text =
            i18n::tr("Highlighted: sliders this mask changes. Sliders left out stay as they are when the preset is applied.");
        // Laid out before the space is taken, because the wrapped text decides how high the note
        // is.
        const kit::Galley g = kit::Galley::layout(text, small);
        const kit::Rect at = ui.allocate_space(g.size());
        ui.painter().galley(at.min, g, t.text_weak);
        ctx.register_widget({ui.id().with("effectNote"), kit::Role::Label, std::string(text), std::nullopt, false, true,
                             std::nullopt, at});
    }
    if (const auto on = widgets::check_box(ui, "check:effectAmount", "Include Amount", form.include_amount))
        form.include_amount = *on;
    if (const auto on =
            widgets::check_box(ui, "check:effectBrush", "Include brush size, feather and flow", form.include_brush))
        form.include_brush = *on;
    // Must come after all the fields are drawn: recorded earlier, it would miss the focus that the
    // group field takes later in this frame, and the name field would take it back in the next.
    ctx.insert_temp<Held>(held, Held{ctx.pass(), ctx.focused()});
    return submitted;
}

// Both refusals come before any command runs, and they return translated text for the caller to
// show.
std::expected<json, std::string> save_confirm(const ViewScope& scope, std::string_view name, std::string_view group,
                                              const std::vector<std::string>& settings, bool amount, bool brush) {
    // A view into `name`, not a copy. A name of nothing but white space counts as empty.
    const std::string_view trimmed = base::trim_white(name);
    if (trimmed.empty()) return std::unexpected(std::string(i18n::tr("Name the preset")));
    if (settings.empty()) return std::unexpected(std::string(i18n::tr("Choose at least one setting to include")));
    std::vector<std::string> keys = settings;
    // A saved colour needs both of its keys. Ticks of exposure and color_sat are sent as exposure,
    // color_sat, color_hue.
    if (save_holds(keys, SAVE_COLOR_SAT) && !save_holds(keys, SAVE_COLOR_HUE)) keys.emplace_back(SAVE_COLOR_HUE);
    const bool all = std::ranges::all_of(CHECKLIST, [&](std::string_view key) { return save_holds(keys, key); });
    json params{{"name", trimmed}, {"group", base::trim_white(group)}, {"amount", amount}};
    // The field has two forms: the string "all" when each key of the checklist is ticked,
    // otherwise an array of keys. The test runs after the hue was added, so that key can't make it
    // fail when color_sat is ticked.
    params["fields"] = all ? json("all") : json(keys);
    // The values are those the brush has at the moment of saving. Without the tick the params have
    // no "brush" entry at all.
    if (brush) {
        const auto& s = scope.state;
        // The density is the engine's to fill in.
        params["brush"] = {{"size", s.brush_size}, {"feather", s.brush_feather}, {"flow", s.brush_flow},
                           {"auto_mask", s.brush_auto_mask}};
    }
    // The error goes back to the caller as text, where the row menu's commands have theirs shown
    // to the user directly.
    auto answer = scope.commands.run_typed("mask.saveEffect", std::move(params));
    if (!answer) return std::unexpected(std::move(answer.error().message));
    return std::move(*answer);
}

}  // namespace zorva::ui::panels::mask_effects
