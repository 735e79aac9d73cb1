/*
 * Turns a field key into its number, which is the field's position in the table behind fields().
 */
#include "rules/field_ids.h"

#include "zorva/catalog/rules/fields.h"

namespace zorva::catalog::rules {

std::optional<FieldId> field_id(std::string_view key) {
    const auto* info = field_info(key);
    if (!info) return std::nullopt;
    return static_cast<FieldId>(info - fields().data());
}

}  // namespace zorva::catalog::rules
