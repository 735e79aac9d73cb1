#pragma once
// The smart-album rules editor's building blocks.

#include "zorva/catalog/rules/rule_set.h"

namespace zorva::ui::panels::rules_editor {

// The rule a new rule row starts with: rating at least 3.
catalog::rules::Rule new_rule();

}  // namespace zorva::ui::panels::rules_editor
