// The rules tree: header with the match chooser, a row per rule, framed groups, add and
// remove buttons and the rule model's warning under each row. Removals and insertions are
// collected while a list is drawn and applied after it, so positions stay valid meanwhile.

#include "zorva/ui/panels/dialogs/rules_editor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/rules/fields.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::rules_editor {

namespace rules = catalog::rules;
using i18n::tr;

namespace {

// Draws a rule set as an editable tree and writes the changes straight into it. The entry point is
// edit, which calls itself for each group inside the list and hands single rules to field_row.
// Position, id prefix and path travel down together, so a widget's id and a problem's path name
// the same rule. The field, operator and value of a rule change while its row is drawn, in that
// order, because each narrows what the next may hold. What changes the length of a list waits in a
// Pending until its loop has ended.
constexpr std::size_t GROUP_DEPTH_LIMIT = 3;
constexpr std::string_view TOP_FIELDS[] = {"rating", "flag", "label", "text"};
// translated
constexpr std::string_view MATCH_NAMES[] = {"all", "any", "none"};

// Holds at most one removal and one insertion for one list and one frame; a later click on the
// same kind of button replaces the earlier one. Both positions refer to the list as it was drawn,
// before either is applied.
struct Pending {
    std::optional<std::size_t> removal;
    std::optional<std::pair<std::size_t, rules::Rule>> insertion;
};

// A group starts with one rule in it, so it opens with a row to edit rather than as an empty
// frame.
rules::Rule new_group() {
    rules::RuleSet set;
    set.mode = rules::Match::Any;
    set.rules.push_back(new_rule());
    return rules::Rule::group_of(std::move(set));
}

// A field without a known kind gets the text operators, so a rule with an unfamiliar key still has
// a usable chooser. The Kind may be a temporary here, so the span is usable only as long as ops()
// hands out storage that lives outside the Kind.
std::span<const rules::Named> ops_of(std::string_view field) {
    const auto kind = rules::field_kind(field);
    return (kind ? *kind : rules::Kind(rules::Kind::Text)).ops();
}

// The whole path must match, in length and in every position: a problem at {1} belongs to the
// group in position 1 and isn't found for its first rule, {1, 0}. When several problems share a
// path, the first one is returned. The pointer leads into the context's problems and mustn't
// outlive them.
const rules::Problem* problem_at(const EditContext& context, std::span<const std::size_t> path) {
    for (const auto& p : context.problems)
        if (std::equal(p.path.begin(), p.path.end(), path.begin(), path.end())) return &p;
    return nullptr;
}

void problem_note(kit::Ui& ui, const EditContext& context, std::span<const std::size_t> path, std::string_view id) {
    const rules::Problem* problem = problem_at(context, path);
    if (!problem) return;
    const std::string text = "\u26a0 " + i18n::problem_text_in(i18n::language(), *problem);
    const kit::Response r = ui.label(text, theme::tokens(ui.ctx()).warning);
    widgets::register_widget(ui.ctx(), "ruleProblem:", id, r.rect);
}

// Keeps the operator when the new field also offers it and otherwise takes the first one offered.
// The value is replaced in both cases, and last, since its default depends on the field and the
// operator together.
void set_field(rules::Rule::Field& rule, std::string_view key) {
    rule.field = std::string(key);
    const auto ops = ops_of(key);
    const bool kept = std::any_of(ops.begin(), ops.end(), [&](const rules::Named& n) { return n.key == rule.op; });
    if (!kept && !ops.empty()) rule.op = std::string(ops.front().key);
    rule.value = rules::RuleValue(default_value(rule.field, rule.op));
}

// Operators whose value can't be carried over to or from another operator. Going from "between" to
// an operator outside this list resets the value, while a change between two operators outside it
// keeps what was typed.
bool reshapes(std::string_view op) {
    return op == "between" || op == "inLast" || op == "notInLast" || op == "isEmpty" || op == "isNotEmpty";
}

// A key without a label is shown as it stands, so the chooser is never blank for an unfamiliar
// field.
std::string_view field_shown(std::string_view key) {
    const auto label = rules::field_label(key);
    return label ? tr(*label) : key;
}

// The field menu's items; the key chosen this frame.
std::optional<std::string> field_menu(kit::Ui& menu, const rules::Rule::Field& rule, std::string_view id) {
    std::optional<std::string> chosen;
    kit::Context& ctx = menu.ctx();
    // Shared by the top fields and the sub-menus, so a click in either place ends up in the same
    // chosen key.
    const auto item = [&](kit::Ui& list, std::string_view key) {
        const kit::Response r = list.selectable(rule.field == key, field_shown(key));
        widgets::register_widget(ctx, "ruleFieldItem:" + std::string(key) + ":", id, r.rect);
        if (r.clicked()) chosen = std::string(key);
    };
    for (const auto key : TOP_FIELDS) item(menu, key);
    widgets::menu_separator(menu);
    const auto current_group = rules::field_group(rule.field);
    for (const auto group : rules::field_groups()) {
        // Marks the group that contains the rule's present field. The same flag guards the push
        // and the pop of the colour, which must stay paired or ImGui's style stack goes out of
        // balance.
        const bool holds = current_group && *current_group == group;
        if (holds) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_CheckMark));
        const auto sub = menu.sub_menu(tr(group), [&](kit::Ui& list) {
            for (const auto& info : rules::fields())
                if (info.group == group) item(list, info.key);
        });
        if (holds) ImGui::PopStyleColor();
        widgets::register_widget(ctx, "ruleFieldGroup:" + std::string(group) + ":", id, sub.entry);
    }
    // A pick in a sub-menu lies outside the list's own area, so the list is closed here.
    if (chosen) ImGui::CloseCurrentPopup();
    return chosen;
}

// Edits the rule in place but only notes additions and removals in pending: the caller is still
// looping over the list that holds this rule, and resizing it here would invalidate the reference.
void field_row(kit::Ui& ui, rules::Rule::Field& rule, std::size_t position, std::string_view id, std::size_t depth,
               const EditContext& context, Pending& pending) {
    kit::Context& ctx = ui.ctx();
    ui.horizontal([&](kit::Ui& row) {
        std::optional<std::string> chosen;
        const kit::Response field = widgets::combo_box(row, std::string(id) + "-field", field_shown(rule.field), 150,
                                                       [&](kit::Ui& menu) { chosen = field_menu(menu, rule, id); });
        widgets::register_widget(ctx, "ruleField:", id, field.rect);
        // Picking the field that is already set changes nothing, so the typed value survives.
        if (chosen && *chosen != rule.field) set_field(rule, *chosen);

        // Looked up after the field change above, so the operator chooser already fits the new
        // field in the same frame.
        const auto ops = ops_of(rule.field);
        const auto label = [&]() -> std::string_view {
            for (const auto& n : ops)
                if (n.key == rule.op) return tr(n.label);
            // An operator the field doesn't offer is shown by its raw key instead of being
            // replaced silently.
            return rule.op;
        }();
        std::optional<std::string> op;
        const kit::Response op_chooser = widgets::combo_box(row, std::string(id) + "-op", label, 110, [&](kit::Ui& list) {
            for (const auto& n : ops) {
                const kit::Response item = list.selectable(n.key == rule.op, tr(n.label));
                widgets::register_widget(ctx, "ruleOpItem:" + std::string(n.key) + ":", id, item.rect);
                if (item.clicked()) op = std::string(n.key);
            }
        });
        widgets::register_widget(ctx, "ruleOp:", id, op_chooser.rect);
        if (op && *op != rule.op) {
            // Has to be worked out before the operator is overwritten, because the old one counts
            // as much as the new one.
            const bool reset = reshapes(rule.op) || reshapes(*op);
            rule.op = *op;
            if (reset) rule.value = rules::RuleValue(default_value(rule.field, rule.op));
        }

        value_editor(row, rule, id, context);

        const kit::Response add = row.button("+");
        row.on_hover_text(add, tr("Add a rule (⌥-click: a group)"));
        widgets::register_widget(ctx, "button:ruleAdd-", id, add.rect);
        if (add.clicked()) {
            // Lists are numbered by depth from 0, so a row at depth 2 can still add a group, whose
            // own rows are at depth 3. There the Alt key is ignored and a plain rule is added.
            const bool group = add.modifiers().alt && depth < GROUP_DEPTH_LIMIT;
            pending.insertion.emplace(position + 1, group ? new_group() : new_rule());
        }
        const kit::Response remove = row.button("\u2212");
        row.on_hover_text(remove, tr("Remove this rule"));
        widgets::register_widget(ctx, "button:ruleRemove-", id, remove.rect);
        if (remove.clicked()) pending.removal = position;
    });
}

void match_combo(kit::Ui& row, rules::RuleSet& rules, std::string_view prefix) {
    // The mode's numeric value is the index into MATCH_NAMES, and the chosen index is cast back to
    // a mode below. The names must therefore keep the order of the enum and cover all its values.
    const auto current = static_cast<std::size_t>(rules.mode);
    widgets::combo_box(row, std::string(prefix) + "-match", tr(MATCH_NAMES[current]), 64, [&](kit::Ui& list) {
        for (std::size_t i = 0; i < std::size(MATCH_NAMES); ++i)
            if (list.selectable(i == current, tr(MATCH_NAMES[i])).clicked()) rules.mode = static_cast<rules::Match>(i);
    });
}

}  // namespace

// The path leads to the list being drawn and is empty for the outermost one. The caller's rule set
// is changed in place, and a nested call has applied its own removals and insertions by the time
// it returns.
void edit(kit::Ui& ui, rules::RuleSet& rules, std::string_view prefix, std::size_t depth, std::span<const std::size_t> path,
          const EditContext& context) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    ui.horizontal([&](kit::Ui& row) {
        row.label(tr("Match"), t.text_dim);
        match_combo(row, rules, prefix);
        row.label(tr("of the following rules:"), t.text_dim);
    });
    Pending pending;
    std::vector<std::size_t> rule_path(path.begin(), path.end());
    // Adds one slot for the position within this list, which the loop overwrites for each rule.
    // The third rule of a group in position 1 gets the path {1, 2} and, with the prefix "rules",
    // the id "rules-1-2".
    rule_path.push_back(0);
    for (std::size_t i = 0; i < rules.rules.size(); ++i) {
        rule_path.back() = i;
        const std::string id = std::string(prefix) + "-" + std::to_string(i);
        // The reference holds for the whole pass, since nothing in the loop resizes this list; a
        // nested edit resizes only the group's own.
        rules::Rule& rule = rules.rules[i];
        if (auto* group = rule.as_group()) {
            ui.frame({.inner_margin = 6, .rounding = 4, .fill = {0, 0, 0, 0}, .stroke = {1, t.field_border}},
                     [&](kit::Ui& inside) {
                         inside.horizontal([&](kit::Ui& row) {
                             const kit::Response remove = row.button("\u2212");
                             row.on_hover_text(remove, tr("Remove this group"));
                             if (remove.clicked()) pending.removal = i;
                             row.vertical([&](kit::Ui& nested) {
                                 edit(nested, group->group, id, depth + 1, rule_path, context);
                             });
                         });
                         problem_note(inside, context, rule_path, id);
                     });
        } else if (auto* field = rule.as_field()) {
            field_row(ui, *field, i, id, depth, context, pending);
            problem_note(ui, context, rule_path, id);
        }
    }
    // The removal goes first and the insertion is then clamped to the shorter list: with both
    // pending in a list of three, an insertion at 3 lands at 2, the new end.
    if (pending.removal && *pending.removal < rules.rules.size())
        rules.rules.erase(rules.rules.begin() + static_cast<std::ptrdiff_t>(*pending.removal));
    if (pending.insertion) {
        const std::size_t at = std::min(pending.insertion->first, rules.rules.size());
        rules.rules.insert(rules.rules.begin() + static_cast<std::ptrdiff_t>(at), std::move(pending.insertion->second));
    }
    // Inside a group the rows' own "+" buttons do the adding, so these appear only once the group
    // has no row left. Testing after the removal brings them up in the same frame that emptied it.
    if (depth == 0 || rules.rules.empty()) {
        ui.horizontal([&](kit::Ui& row) {
            const kit::Response add = row.button(tr("+ Rule"));
            widgets::register_widget(ctx, "button:ruleAddEnd-", prefix, add.rect);
            // The loop is over, so the list can grow directly here without going through pending.
            if (add.clicked()) rules.rules.push_back(new_rule());
            if (depth < GROUP_DEPTH_LIMIT && row.button(tr("+ Group")).clicked()) rules.rules.push_back(new_group());
        });
    }
}

}  // namespace zorva::ui::panels::rules_editor
