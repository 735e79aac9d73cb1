#pragma once
// The smart-album rules editor: a rule set drawn as an editable tree (match chooser, one row
// per rule with field, operator and value editors, framed groups, add and remove buttons and
// a warning under every rule the rule model finds wrong). It edits the set in place every
// frame and never saves.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/rules/rule_set.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/pickers/album_picker.h"

namespace zorva::ui::panels::rules_editor {

// What the dialog hands the editor each frame, unchanged all the way down.
struct EditContext {
    std::span<const catalog::rules::Problem> problems;
    std::span<const album_picker::AlbumEntry> albums;
    std::string today;  // the clock's date-time text
};

// The rule a new rule row starts with: rating at least 3.
catalog::rules::Rule new_rule();
// The value a rule takes after its field or operator changed.
nlohmann::json default_value(std::string_view field, std::string_view op);
// The present year from the rule model's clock, "2026" when the clock text is too short.
std::string this_year();

// The value editor after a field rule's operator chooser; nothing for "isEmpty"/"isNotEmpty".
void value_editor(kit::Ui& ui, catalog::rules::Rule::Field& rule, std::string_view id, const EditContext& context);

// One list with its header, rows and add row; `path` holds the list's positions from the top.
void edit(kit::Ui& ui, catalog::rules::RuleSet& rules, std::string_view prefix, std::size_t depth,
          std::span<const std::size_t> path, const EditContext& context);

// The whole-number fields store an integer; the others a float. Largest value and drag speed.
struct NumberSpec {
    double largest = 100000;
    double speed = 0.5;
    bool whole = false;
};
NumberSpec number_spec(std::string_view field);

// The number a drag-number field starts from for a value: a number, a text holding a decimal
// number, else `otherwise`.
double number_of(const nlohmann::json& value, double otherwise);

}  // namespace zorva::ui::panels::rules_editor
