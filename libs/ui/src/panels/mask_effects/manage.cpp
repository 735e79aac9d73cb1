// Manage Effect Presets: the library's presets searched and listed by group, selected one or
// several at a time, starred, renamed in place, and handled in bulk from the action bar
// (apply to or update from the selected mask, duplicate, star, move to a group, export,
// delete after a question). Every change is a command; the list shows the next frame.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/services.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/dialogs/kinds.h"
#include "zorva/ui/panels/mask_effects/menu.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::mask_effects {
namespace {

namespace fx = engine::cmd::mask_effects;
using nlohmann::json;
using ManageNames = std::vector<std::string>;

constexpr float MANAGE_MIN_WIDTH = 500, MANAGE_LIST_HEIGHT = 380, MANAGE_NAME_WIDTH = 240, MANAGE_ROW_HEIGHT = 22, MANAGE_RENAME_WIDTH = 220,
                MANAGE_NEW_GROUP_WIDTH = 180;

bool selection_has(const ManageNames& names, std::string_view name) { return std::ranges::find(names, name) != names.end(); }

std::string manage_count(std::size_t n) { return fmt::format("{} preset{}", n, n == 1 ? "" : "s"); }

// What the list's rows ask for in a frame, carried out after the list.
struct ManageOutcome {
    // Each holds one request a frame, and a later row would replace an earlier one.
    std::optional<std::pair<std::string, bool>> star;              // name, new star
    std::optional<std::pair<std::string, std::string>> renamed;    // old name, trimmed text
};

// Bundles what the drawing functions share for one frame. It holds references only and must not
// outlive the frame; changes to the form stay, as the form belongs to the dialog's state.
struct ManageFrame {
    const ViewScope& scope;
    kit::Ui& ui;
    state::dialogs::ManageEffectPresets& form;
    const theme::Tokens& t;
    std::optional<std::uint32_t> mask;  // the selected mask of the active photo
};

// Compares heights only, with touching edges counted as visible. The cast is there because the
// painter can't be had from a const Ui; nothing is drawn or changed through it.
bool row_on_screen(const kit::Ui& ui, const kit::Rect& rect) {
    const kit::Rect clip = const_cast<kit::Ui&>(ui).painter().clip_rect();
    return rect.max.y >= clip.min.y && rect.min.y <= clip.max.y;
}

// A click on the heading replaces the selection with the group's presets that pass the search, so
// those filtered out are not selected unseen. The number in brackets counts the same presets.
void manage_group_heading(ManageFrame& f, kit::Ui& ui, const std::string& group, const ManageNames& shown) {
    const std::string text =
        fmt::format("{}  ({})", group.empty() ? std::string(i18n::tr("Ungrouped")) : group, shown.size());
    const kit::Galley g = kit::Galley::layout(text, {.size = 12, .family = theme::SEMIBOLD_FAMILY});
    const kit::Rect rect = ui.allocate_space({std::max(g.size().x, 1.0f), g.size().y + 2});
    const kit::Response r = ui.interact(rect, widgets::named_id(ui, "effectGroup:", group), kit::Sense::click_only());
    ui.painter().galley({rect.min.x, rect.min.y + 1}, g, f.t.text_dim);
    widgets::announce(ui.ctx(), r, text);
    widgets::register_widget(ui.ctx(), "effectGroup:", group, rect);
    if (r.clicked()) f.form.selected = shown;
}

// Needs a rename in progress, which the caller has checked. The text is edited straight in the
// form, so it survives from frame to frame.
void manage_rename_field(ManageFrame& f, kit::Ui& row, ManageOutcome& out) {
    auto& renaming = *f.form.renaming;
    text_field::TextField field{.key = "field:effectRename", .text = &renaming.second};
    field.desired_width = MANAGE_RENAME_WIDTH;
    // Typing replaces the old name; the arrow keys keep it.
    field.select_on_focus = true;
    const auto shown = field.show(row);
    // Takes the focus when the field first appears and takes it back if it is lost, but not in the
    // frame the edit ends, when the field is about to vanish.
    if (!shown.outcome && !shown.response.has_focus()) row.ctx().request_focus(text_field::field_id("field:effectRename"));
    if (shown.outcome == text_field::FieldOutcome::Cancelled) {
        // Escape ends the rename only; the dialog stays.
        widgets::take_escape(row.ctx());
        // The reference taken at the top is dead after this reset and must not be used again.
        f.form.renaming.reset();
    } else if (shown.outcome) {
        // Any ending other than a cancel counts as a rename. Both names are copied, because
        // manage_body clears the form's rename before it uses them.
        out.renamed = std::pair{renaming.first, std::string(base::trim_white(renaming.second))};
    }
}

// The selection and the rename work with the stored name, while the text drawn and announced is
// the display name, which may differ.
void manage_name_cell(ManageFrame& f, kit::Ui& row, const MaskEffect& effect, kit::Id id) {
    kit::Context& ctx = row.ctx();
    const kit::Rect rect = row.allocate_space({MANAGE_NAME_WIDTH, MANAGE_ROW_HEIGHT});
    const kit::Response r = row.interact(rect, id, kit::Sense::click_only());
    widgets::register_widget(ctx, "effectRow:", effect.name, rect);
    const bool selected = selection_has(f.form.selected, effect.name);
    kit::Painter& p = row.painter();
    if (selected) {
        p.rect_filled(rect, 3, f.t.selected);
    } else if (r.hovered()) {
        p.rect_filled(rect, 3, f.t.control_hover);
    }
    const std::string shown = display_name(effect.name);
    const kit::Galley g = widgets::one_line(shown, {.size = 12.5f, .family = theme::PROPORTIONAL}, MANAGE_NAME_WIDTH - 8);
    p.galley({rect.min.x + 4, rect.center().y - g.size().y / 2}, g, f.t.text);
    widgets::announce_selected(ctx, r, shown, selected);
    // The full name is offered on hover only when it didn't fit in the cell.
    if (g.elided()) row.on_hover_text(r, shown);
    if (r.clicked()) {
        const auto m = ctx.input().modifiers();
        // Any of these keys adds or removes this one row; Shift does the same as the others and
        // selects no range. A plain click leaves just this row selected.
        if (m.shift || m.command || m.ctrl) {
            if (selected) {
                std::erase(f.form.selected, effect.name);
            } else {
                f.form.selected.push_back(effect.name);
            }
        } else {
            f.form.selected = {effect.name};
        }
    }
    // The first name says which row is being renamed and stays fixed; the second is the text being
    // edited.
    if (r.double_clicked()) f.form.renaming = std::pair{effect.name, effect.name};
}

// Members the preset carries in its extra data are listed by key after the summary, so the user
// learns that they are kept but have no effect.
std::string manage_row_summary(const MaskEffect& effect) {
    std::string text = summary(effect);
    if (effect.extra.empty()) return text;
    ManageNames keys;
    for (const auto& [key, value] : effect.extra) keys.push_back(key);
    return fmt::format("{} · kept, not applied: {}", text, fmt::join(keys, ", "));
}

void manage_row(ManageFrame& f, kit::Ui& ui, const MaskEffect& effect, ManageOutcome& out) {
    // Rows off screen take their room only: their registry entries and text are skipped.
    const kit::Rect room{ui.cursor(), {ui.cursor().x + 1, ui.cursor().y + MANAGE_ROW_HEIGHT}};
    // The room probe is only 1 wide because the test looks at height alone. A skipped row still
    // takes its full height, or the scroll range and the rows after it would shift.
    if (!row_on_screen(ui, room)) {
        ui.allocate_space({MANAGE_NAME_WIDTH, MANAGE_ROW_HEIGHT});
        return;
    }
    // Keyed by the preset's name: rows that come, go or move above a held button (a search,
    // a rename, a preset saved meanwhile) leave the release to the row that was pressed.
    const kit::Id star_id = widgets::named_id(ui, "effectStar:", effect.name);
    const kit::Id name_id = widgets::named_id(ui, "effectRow:", effect.name);
    ui.horizontal([&](kit::Ui& row) {
        const std::string_view star = effect.favorite ? "★" : "☆";
        const kit::Galley g = kit::Galley::layout(star, {.size = 13, .family = theme::PROPORTIONAL});
        const kit::Rect at = row.allocate_space({g.size().x + 6, MANAGE_ROW_HEIGHT});
        const kit::Response r = row.interact(at, star_id, kit::Sense::click_only());
        row.painter().galley({at.min.x + 3, at.center().y - g.size().y / 2}, g, r.hovered() ? f.t.text : f.t.text_dim);
        widgets::announce_selected(row.ctx(), r, i18n::tr("Favorite"), effect.favorite);
        widgets::register_widget(row.ctx(), "effectStar:", effect.name, at);
        row.on_hover_text(r, i18n::tr("Favorite"));
        // Asks for the opposite of the present star; manage_body runs the command once the list is
        // drawn.
        if (r.clicked()) out.star = std::pair{effect.name, !effect.favorite};

        // Ends the row's lambda, so a row being renamed keeps its star but shows the field in
        // place of both name and summary.
        if (f.form.renaming && f.form.renaming->first == effect.name) return manage_rename_field(f, row, out);
        manage_name_cell(f, row, effect, name_id);
        const std::string text = manage_row_summary(effect);
        const kit::Galley s = widgets::one_line(text, {.size = 11, .family = theme::PROPORTIONAL},
                                                std::max(row.available_width(), 1.0f));
        const auto [sat, sr] = row.allocate_exact_size({s.size().x, MANAGE_ROW_HEIGHT}, kit::Sense::hover());
        row.painter().galley({sat.min.x, sat.center().y - s.size().y / 2}, s, f.t.text_weak);
        row.ctx().register_widget({sr.id, kit::Role::Label, text, std::nullopt, false, true, std::nullopt, sat});
    });
}

// The query must come trimmed and in lower case, as it is sought in lowered names and groups. A
// match on the group's name lets all its presets through, and an empty query lets everything
// through.
ManageOutcome manage_list(ManageFrame& f, const std::vector<MaskEffect>& effects, std::string_view query) {
    ManageOutcome out;
    const auto passes = [&](const MaskEffect& e) {
        return query.empty() || base::to_lower(e.name).find(query) != std::string::npos ||
               base::to_lower(e.group).find(query) != std::string::npos;
    };
    f.ui.scroll_area("effect-presets", MANAGE_LIST_HEIGHT, [&](kit::Ui& list) {
        list.set_spacing({list.spacing().x, 2});
        // The groups hold indices into the very vector passed in, so they must be used with that
        // one and no other.
        for (const fx::MenuGroup& group : fx::menu_order(effects)) {
            ManageNames shown;
            // Pointers into the effects, which stay put because nothing in this function changes
            // that vector.
            std::vector<const MaskEffect*> rows;
            for (const std::size_t i : group.effects)
                if (passes(effects[i])) {
                    shown.push_back(effects[i].name);
                    rows.push_back(&effects[i]);
                }
            // A group with no match shows no heading either.
            if (rows.empty()) continue;
            list.add_space(4);
            manage_group_heading(f, list, group.name, shown);
            for (const MaskEffect* e : rows) manage_row(f, list, *e, out);
        }
    });
    return out;
}

// The suffix completes the widget's name, so "Export" gives "button:effectExport". Callers test
// their condition again next to the click and don't lean on the disabled look alone.
button::Button action_button(std::string_view label, std::string_view suffix, bool enabled) {
    button::Button b;
    b.label = label;
    b.widget(std::string("button:effect") + std::string(suffix));
    b.enabled = enabled;
    b.size = button::ButtonSize::Small;
    return b;
}

void manage_move_to_group(ManageFrame& f, kit::Ui& row, const ManageNames& selected) {
    kit::Context& ctx = row.ctx();
    button::Button b = action_button("Move to Group…", "Group", !selected.empty());
    const kit::Response r = b.show(row);
    // Derived from the button's own id, so the popup stays tied to this button from frame to
    // frame.
    const kit::Id popup = r.id.with("groups");
    if (r.clicked() && b.enabled) kit::Ui::toggle_popup(ctx, popup);
    // An empty group name takes the presets out of any group; the row labelled None sends just
    // that.
    const auto move = [&](std::string group) {
        (void)f.scope.commands.run_for_user("mask.setEffectGroup", {{"names", selected}, {"group", std::move(group)}});
        kit::close_current_menu();
    };
    row.popup_below(popup, r, [&](kit::Ui& menu) {
        for (const fx::MenuGroup& g : fx::menu_order(f.scope.session.library.prefs.mask_effects)) {
            const std::string label = g.name.empty() ? std::string(i18n::tr("None")) : g.name;
            if (widgets::menu_row(menu, label, MANAGE_NEW_GROUP_WIDTH + 20).clicked()) move(g.name);
        }
        widgets::menu_separator(menu);
        text_field::TextField field{.key = "field:effectNewGroup", .text = &f.form.other};
        field.hint(i18n::tr("New group — Return"));
        field.desired_width = MANAGE_NEW_GROUP_WIDTH;
        const auto shown = field.show(menu);
        // A trimmed copy, taken before the field is cleared below. A blank name is not sent, since
        // it would mean no group and not a new one.
        const std::string typed(base::trim_white(f.form.other));
        if (shown.outcome == text_field::FieldOutcome::Submitted && !typed.empty()) {
            f.form.other.clear();
            move(typed);
        }
    });
}

void manage_action_bar(ManageFrame& f, const std::vector<MaskEffect>& effects, bool& confirm_delete) {
    // A copy on purpose: Duplicate changes the form's selection halfway through the row, and the
    // buttons after it must still act on what was selected when the row began.
    const ManageNames selected = f.form.selected;
    // Set only when exactly one preset is selected; the actions that need one name hang on it.
    const std::optional<std::string> single = selected.size() == 1 ? std::optional(selected.front()) : std::nullopt;
    const bool any = !selected.empty();
    kit::Context& ctx = f.ui.ctx();
    f.ui.horizontal_wrapped([&](kit::Ui& row) {
        row.set_spacing({6, 6});
        // Tests whether a mask is present and not its number, so a mask with id 0 counts too.
        if (action_button("Apply", "Apply", single && f.mask).show(row).clicked() && single && f.mask)
            apply(f.scope, ctx, *single, {{"id", *f.mask}});
        if (action_button("Update with Mask", "Update", single && f.mask).show(row).clicked() && single && f.mask)
            (void)f.scope.commands.run_for_user("mask.updateEffect", {{"name", *single}, {"id", *f.mask}});
        // Opens the same in-place field as a double click on the name; the list draws it in the
        // next frame.
        if (action_button("Rename", "Rename", single.has_value()).show(row).clicked() && single)
            f.form.renaming = std::pair{*single, *single};
        if (action_button("Duplicate", "Duplicate", single.has_value()).show(row).clicked() && single) {
            const auto copy = f.scope.commands.run_for_user("mask.duplicateEffect", {{"name", *single}});
            // The new name is chosen by the command and read from its reply, so the copy becomes
            // the selection. If the reply has no such name, the old selection stays.
            if (copy && copy->is_object() && copy->contains("name") && (*copy)["name"].is_string())
                f.form.selected = {(*copy)["name"].get<std::string>()};
        }
        if (action_button("★ Favorite", "Favorite", any).show(row).clicked() && any) {
            // One button both stars and unstars. With two of three presets starred it stars all
            // three; only when all are starred does it clear them.
            const bool all_starred = std::ranges::all_of(selected, [&](const std::string& name) {
                return std::ranges::any_of(effects, [&](const MaskEffect& e) { return e.name == name && e.favorite; });
            });
            (void)f.scope.commands.run_for_user("mask.favoriteEffect", {{"names", selected}, {"favorite", !all_starred}});
        }
        manage_move_to_group(f, row, selected);
        // Export is offered only when the app has set its pick service.
        const bool can_export = any && static_cast<bool>(f.scope.services.pick);
        if (action_button("Export…", "Export", can_export).show(row).clicked() && can_export)
            (void)f.scope.commands.run_for_user("file.exportMaskEffects", {{"names", selected}});
        // Only raises the flag; this frame is already drawing the bar, so the question takes its
        // place in the next one.
        if (action_button("Delete…", "Delete", any).show(row).clicked() && any) confirm_delete = true;
    });
}

void manage_delete_question(ManageFrame& f, bool& confirm_delete) {
    // Counted before the buttons, as deleting empties the selection.
    const std::size_t n = f.form.selected.size();
    f.ui.label(fmt::format("Delete {} effect preset{}? This can't be undone.", n, n == 1 ? "" : "s"), f.t.text);
    f.ui.horizontal([&](kit::Ui& row) {
        button::Button del;
        del.label = "Delete";
        del.widget("button:effectDeleteConfirm");
        del.kind = button::ButtonKind::Danger;
        button::Button cancel;
        cancel.label = "Cancel";
        cancel.widget("button:effectDeleteCancel");
        if (del.show(row).clicked()) {
            (void)f.scope.commands.run_for_user("mask.deleteEffect", {{"names", f.form.selected}});
            // The names were just sent for deletion, so the selection goes too and the action bar
            // returns.
            f.form.selected.clear();
            confirm_delete = false;
        }
        if (cancel.show(row).clicked()) confirm_delete = false;
    });
}

}  // namespace

// Built from a default dialog value so that the id can be worked out without the open form, and by
// code outside this file too.
kit::Id manage_confirm_id() {
    return kit::Id::of(dialogs::window_id(state::Dialog(state::dialogs::ManageEffectPresets{}))).with("confirmDelete");
}

// The order matters: drop vanished names, draw the list from a copy, carry out what its rows asked
// for, and only then draw the action bar or the question, which act on the updated selection.
void manage_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::ManageEffectPresets& form) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    ui.allocate_space({MANAGE_MIN_WIDTH, 0});
    const std::vector<MaskEffect>& stored = scope.session.library.prefs.mask_effects;
    // ManageNames gone by any road (the channel included) leave the selection.
    std::erase_if(form.selected, [&](const std::string& name) {
        return std::ranges::none_of(stored, [&](const MaskEffect& e) { return e.name == name; });
    });
    std::optional<std::uint32_t> mask;
    // Both are needed: a mask number is used only while a photo is active.
    if (scope.session.active() && scope.session.library.active_mask) mask = *scope.session.library.active_mask;
    ManageFrame f{scope, ui, form, t, mask};

    ui.horizontal([&](kit::Ui& row) {
        text_field::TextField search{.key = "field:effectSearch", .text = &form.search};
        search.hint(i18n::tr("Search effects"));
        // Leaves 120 for the count beside the field, but never makes the field narrower than 60.
        search.desired_width = std::max(row.available_width() - 120, 60.0f);
        (void)search.show(row);
        row.label(manage_count(stored.size()), t.text_weak);
    });
    const std::string query = base::to_lower(base::trim_white(form.search));
    // The list draws a copy: this frame's commands change the stored one.
    const std::vector<MaskEffect> effects = stored;
    // The rows only report what was clicked, and the commands follow here.
    const ManageOutcome out = manage_list(f, effects, query);
    if (out.star) (void)scope.commands.run_for_user("mask.favoriteEffect", {{"name", out.star->first}, {"favorite", out.star->second}});
    if (out.renamed) {
        // The edit ends whatever comes of it. An empty or unchanged name runs no command, and
        // after a refusal the preset keeps its old name.
        form.renaming.reset();
        const auto& [old_name, to] = *out.renamed;
        if (!to.empty() && to != old_name) {
            // The selection moves to the new name at once; the old one is no longer stored and
            // would be dropped at the start of the next frame.
            if (scope.commands.run_for_user("mask.renameEffect", {{"name", old_name}, {"to", to}})) form.selected = {to};
        }
    }
    ui.separator();

    // The answer is kept between frames in the context's temporary store, where no entry means no
    // question is open.
    bool confirm_delete = ctx.get_temp<bool>(manage_confirm_id()) && *ctx.get_temp<bool>(manage_confirm_id());
    if (confirm_delete && !form.selected.empty()) {
        manage_delete_question(f, confirm_delete);
    } else {
        manage_action_bar(f, effects, confirm_delete);
        if (!mask) {
            const kit::Galley g = kit::Galley::layout(i18n::tr("Select a mask to apply or update presets."),
                                                      {.size = 11, .family = theme::PROPORTIONAL});
            const auto [at, r] = ui.allocate_exact_size(g.size(), kit::Sense::hover());
            ui.painter().galley(at.min, g, t.text_weak);
            ctx.register_widget({r.id, kit::Role::Label, std::string(i18n::tr("Select a mask to apply or update presets.")),
                                 std::nullopt, false, true, std::nullopt, at});
        }
    }
    // Written back in every frame, so a click on Delete, the confirmation or Cancel decides what
    // the next frame shows.
    ctx.insert_temp<bool>(manage_confirm_id(), confirm_delete);
}

}  // namespace zorva::ui::panels::mask_effects
