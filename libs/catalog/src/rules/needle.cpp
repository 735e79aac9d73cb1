/*
 * Turns a rule's JSON value into the lower-case needle the text tests expect, since they
 * lower-case only the haystack.
 */
#include "rules/needle.h"

#include <nlohmann/json.hpp>

#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/json/write.h"

namespace zorva::catalog::rules {

std::string needle(const nlohmann::json& value) {
    if (value.is_string()) return base::to_lower(catalog::detail::trim_white(value.get_ref<const std::string&>()));
    if (value.is_null()) return {};
    return base::to_lower(json::value_text(value));
}

}  // namespace zorva::catalog::rules
