// The mask row's and the component row's context menus, and the list of component kinds that
// can join the selected mask. Each entry runs its command and closes the menu whatever the
// command answers: a refusal is logged by the typed runner and shown nowhere.

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/panels/detail/loupe_state.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/masking.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::masking {
namespace {

using i18n::Locale;
using nlohmann::json;

// The widest of `labels` as a menu entry.
float entries_width(std::span<const std::string> labels) {
    // The floor for short menus, while longer labels get 12 of padding: a widest text of 90 gives
    // 120, one of 130 gives 142.
    float width = 120;
    for (const auto& l : labels) width = std::max(width, kit::Galley::layout(l).size().x + 12);
    return width;
}

// A plain entry, enabled by `enabled`; whether it was chosen this frame.
bool entry(kit::Ui& menu, const std::string& label, float width, bool enabled = true, std::string_view name = {}) {
    bool chosen = false;
    // The scope confines set_enabled to this entry; without it, a disabled entry would also switch
    // off those after it.
    menu.scope([&](kit::Ui& s) {
        s.set_enabled(enabled);
        const kit::Response r = widgets::menu_row(s, label, width);
        // Only entries given a name are registered under one; most callers leave it out.
        if (!name.empty()) widgets::register_widget(s.ctx(), std::string(name), r.rect);
        // The flag is checked again, so a disabled entry never counts as chosen, whatever the row
        // reports.
        chosen = r.clicked() && enabled;
    });
    return chosen;
}

// Runs `id` for the menu, then closes it: the answer is the runner's to log.
void run_and_close(const ViewScope& scope, std::string_view id, json params) {
    (void)scope.commands.run_for_user(id, std::move(params));
    // Comes after the command has run and does not depend on its result.
    kit::close_current_menu();
}

// Pairs the text shown with the word sent to the commands. The label is kept untranslated and
// looked up whenever the menu is drawn.
struct ComponentKind {
    std::string_view label;  // translated
    std::string_view kind;
};
// translated
constexpr std::array<std::string_view, 8> COMPONENT_LABELS{"Object",      "Describe…", "Brush",   "Linear Gradient",
                                                           "Radial Gradient", "Sky",   "Subject", "Luminance Range"};
// The order here is the order in the menu. Labels are taken by position, so inserting a kind means
// shifting both tables and raising both sizes.
constexpr std::array<ComponentKind, 8> COMPONENT_KINDS{{
    {COMPONENT_LABELS[0], "object"},
    {COMPONENT_LABELS[1], "prompt"},
    {COMPONENT_LABELS[2], "brush"},
    {COMPONENT_LABELS[3], "linear"},
    {COMPONENT_LABELS[4], "radial"},
    {COMPONENT_LABELS[5], "sky"},
    {COMPONENT_LABELS[6], "subject"},
    {COMPONENT_LABELS[7], "luminanceRange"},
}};

// Adds a component of a kind that needs no further input first. Object, prompt and brush do not
// come through here: component_menu starts them itself.
void add_component(const panels::ToolsScope& scope, std::string_view op, std::string_view kind) {
    const auto added = scope.commands.run_for_user("mask.addComponent", {{"op", op}, {"kind", kind}});
    // A refused command leaves the tool as it was; otherwise a gradient tool could become active
    // with no new component behind it.
    if (!added) return;
    // Only the two gradients change the tool, and their kind name doubles as the tool's name.
    if (kind == "linear" || kind == "radial") scope.state.tool = std::string(kind);
    detail::mark_fresh_gradient(scope, scope.loupe);
}

// In the order of Locale::ALL: Duplicate "{name}", Delete "{name}", Delete "{name}" (and the mask).
constexpr std::array<std::array<std::string_view, 3>, Locale::COUNT> COMPONENT_TEXTS{{
    {"Duplicate \"{}\"", "Delete \"{}\"", "Delete \"{}\" (and the mask)"},
    {"复制“{}”", "删除“{}”", "删除“{}”（及蒙版）"},
    {"複製「{}」", "刪除「{}」", "刪除「{}」（及遮色片）"},
    {"「{}」を複製", "「{}」を削除", "「{}」を削除（マスクも）"},
    {"Duplicar “{}”", "Apagar “{}”", "Apagar “{}” (e a máscara)"},
    {"Duplicar “{}”", "Eliminar “{}”", "Eliminar “{}” (y la máscara)"},
    {"„{}“ duplizieren", "„{}“ löschen", "„{}“ löschen (mit der Maske)"},
    {"Дублировать «{}»", "Удалить «{}»", "Удалить «{}» (вместе с маской)"},
    {"Dupliquer « {} »", "Supprimer « {} »", "Supprimer « {} » (et le masque)"},
    {"Дублювати «{}»", "Видалити «{}»", "Видалити «{}» (разом із маскою)"},
    {"Duplikuj „{}”", "Usuń „{}”", "Usuń „{}” (wraz z maską)"},
    {"Duplikovat „{}“", "Smazat „{}“", "Smazat „{}“ (i s maskou)"},
    {"Duplica “{}”", "Elimina “{}”", "Elimina “{}” (e la maschera)"},
    {"„{}“-ის დუბლირება", "„{}“-ის წაშლა", "„{}“-ის წაშლა (ნიღბთან ერთად)"},
}};

// `which` is 0 for duplicate, 1 for delete and 2 for delete with the mask. The language's number
// selects the row, so the rows must stay in that order.
std::string component_text(std::size_t which, std::string_view name) {
    const auto& texts = COMPONENT_TEXTS[static_cast<std::size_t>(i18n::language())];
    // The text is picked at run time, so the compiler cannot check it: a malformed placeholder in
    // the table would throw here. The name is an argument and not part of the format, so braces in
    // it are harmless. Text 2 with "Sky" gives Delete "Sky" (and the mask) in English.
    return fmt::format(fmt::runtime(texts[which]), name);
}

}  // namespace

std::string duplicate_component_label(std::string_view name) { return component_text(0, name); }

// `last` means the mask has no other component, and the longer text then warns that the mask goes
// too.
std::string delete_component_label(std::string_view name, bool last) { return component_text(last ? 2 : 1, name); }

void mask_menu(const ViewScope& scope, kit::Ui& menu, std::uint32_t id, std::string_view name, bool visible, std::size_t index,
               std::size_t count) {
    // The entries are gathered before any is drawn, because their common width depends on all the
    // labels.
    struct Entry {
        std::string label;
        bool enabled;
        std::string_view command;
        json params;
    };
    // Duplicating with inversion is the plain duplicate command with one more parameter. Hide and
    // Show share one command and differ only in their label.
    const std::vector<Entry> first{
        {std::string(i18n::tr("Duplicate Mask")), true, "mask.duplicate", {{"id", id}}},
        {std::string(i18n::tr("Duplicate and Invert Mask")), true, "mask.duplicate", {{"id", id}, {"invert", true}}},
        {std::string(i18n::tr("Invert Mask")), true, "mask.invert", {{"id", id}}},
        {std::string(visible ? i18n::tr("Hide Mask") : i18n::tr("Show Mask")), true, "mask.visible", {{"id", id}}},
    };
    // The ends of the list disable a move: with 3 masks, index 0 cannot go up and index 2 cannot
    // go down. A single mask can do neither.
    const std::vector<Entry> moves{
        {std::string(i18n::tr("Move Up")), index > 0, "mask.move", {{"id", id}, {"delta", -1}}},
        {std::string(i18n::tr("Move Down")), index + 1 < count, "mask.move", {{"id", id}, {"delta", 1}}},
    };
    const std::string rename(i18n::tr("Rename…")), remove(i18n::tr("Delete Mask")), remove_all(i18n::tr("Delete All Masks"));
    std::vector<std::string> labels{rename, remove, remove_all};
    for (const auto* group : {&first, &moves})
        for (const auto& e : *group) labels.push_back(e.label);
    // Rename and the deletes are counted in too, so every entry comes out equally wide.
    const float width = entries_width(labels);

    for (const auto* group : {&first, &moves}) {
        for (const auto& e : *group)
            if (entry(menu, e.label, width, e.enabled)) run_and_close(scope, e.command, e.params);
        widgets::menu_separator(menu);
    }
    if (entry(menu, rename, width)) {
        // A rename needs a photo to belong to; without an active one none is started, but the menu
        // still closes. The name is copied into the state, because the view passed in need not
        // outlive this call.
        if (const auto photo = scope.session.active())
            scope.state.runtime.library.renaming_mask = state::RenamingMask{photo->value, id, std::string(name)};
        kit::close_current_menu();
    }
    if (entry(menu, remove, width)) run_and_close(scope, "mask.delete", {{"id", id}});
    // Neither delete asks first: an undo brings the masks back.
    if (entry(menu, remove_all, width, true, "maskMenu:deleteAll")) run_and_close(scope, "mask.deleteAll", json::object());
}

void component_menu(const panels::ToolsScope& scope, kit::Ui& menu, std::string_view op) {
    std::vector<std::string> labels;
    // Labels are built for all the kinds, including one skipped below, so that labels[i] keeps
    // matching COMPONENT_KINDS[i].
    for (const auto& k : COMPONENT_KINDS) labels.emplace_back(i18n::tr(k.label));
    const float width = entries_width(labels);
    for (std::size_t i = 0; i < COMPONENT_KINDS.size(); ++i) {
        const auto& k = COMPONENT_KINDS[i];
        // The brush adds to or subtracts from a mask; it offers no intersect.
        if (k.kind == "brush" && op == "intersect") continue;
        // The registered name tells the operation and the kind apart, as in "maskComp:add:sky",
        // since the same list opens from several places.
        if (!entry(menu, labels[i], width, true, fmt::format("maskComp:{}:{}", op, k.kind))) continue;
        // Object, prompt and brush each have their own way to start; any other kind is added at
        // once. `op` goes along in every branch, so the new part is combined as the opened menu
        // promised.
        if (k.kind == "object") {
            start_object(scope, menu.ctx(), op);
        } else if (k.kind == "prompt") {
            start_describe(scope, op);
        } else if (k.kind == "brush") {
            (void)scope.commands.run_for_user("tool.brush", {{"op", op}});
        } else {
            add_component(scope, op, k.kind);
        }
        // Every branch above ends here, so a refused command closes the menu too.
        kit::close_current_menu();
    }
}

// Serves both the right click and the options button of a component's row. `name` is the display
// name, and `count` only decides the wording of the delete entry.
void component_row_menu(const panels::ToolsScope& scope, kit::Ui& menu, std::uint32_t id, std::size_t index, std::string_view name,
                        std::size_t count) {
    const json target{{"id", id}, {"component", index}};
    // Each call copies the target and adds the action, so one entry's parameters never carry over
    // to another.
    const auto action = [&](std::string_view what) {
        json params = target;
        params["action"] = what;
        return params;
    };
    // The wording changes for a last component, but the command sent below is the same delete
    // action in both cases.
    const std::string invert(i18n::tr("Invert")), duplicate = duplicate_component_label(name),
        rename(i18n::tr("Rename…")), remove = delete_component_label(name, count == 1);
    const std::array<std::string, 4> plain{invert, duplicate, rename, remove};
    const float width = entries_width(plain);

    if (entry(menu, invert, width)) run_and_close(scope, "mask.component", action("invert"));
    if (entry(menu, duplicate, width)) run_and_close(scope, "mask.component", action("duplicate"));
    // The first component sets where the mask starts: it has no operation to change.
    if (index > 0) {
        widgets::menu_button(menu, i18n::tr("Mode"), [&](kit::Ui& sub) {
            // translated
            constexpr std::array<std::string_view, 3> MODE_LABELS{"Add", "Subtract", "Intersect"};
            constexpr std::array<std::string_view, 3> MODES{"add", "subtract", "intersect"};
            std::vector<std::string> labels;
            for (const auto l : MODE_LABELS) labels.emplace_back(i18n::tr(l));
            const float sub_width = entries_width(labels);
            // Labels and modes are matched by position, so the two arrays must keep the same
            // order.
            for (std::size_t i = 0; i < MODES.size(); ++i)
                if (entry(sub, labels[i], sub_width)) {
                    // Choosing Subtract for component 1 of mask 3 sends id 3, component 1, action
                    // "op" and op "subtract".
                    json params = action("op");
                    params["op"] = MODES[i];
                    run_and_close(scope, "mask.component", std::move(params));
                }
        });
    }
    // This and the next entry do not change the component clicked on: they open the list of kinds,
    // and the choice joins the selected mask as a new component with that operation.
    widgets::menu_button(menu, i18n::tr("Intersect with"), [&](kit::Ui& sub) { component_menu(scope, sub, "intersect"); });
    widgets::menu_button(menu, i18n::tr("Subtract"), [&](kit::Ui& sub) { component_menu(scope, sub, "subtract"); });
    widgets::menu_separator(menu);
    if (entry(menu, rename, width)) {
        // Starts the same edit as a double click on the label. The photo on the next line has to
        // be set with it, or components() would drop the rename on its next pass.
        scope.state.renaming_component = state::RenamingComponent{id, index, std::string(name)};
        scope.state.runtime.library.renaming_component_photo = scope.session.active().transform([](auto p) { return p.value; });
        kit::close_current_menu();
    }
    if (entry(menu, remove, width)) run_and_close(scope, "mask.component", action("delete"));
}

}  // namespace zorva::ui::panels::masking
