#include "zorva/ui/panels/dialogs/rules_editor.h"

#include <nlohmann/json.hpp>

namespace zorva::ui::panels::rules_editor {

catalog::rules::Rule new_rule() { return catalog::rules::Rule::field_of("rating", "gte", 3); }

}  // namespace zorva::ui::panels::rules_editor
