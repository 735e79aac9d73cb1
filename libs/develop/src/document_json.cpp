/*
 * Decodes settings from JSON and sanitizes them before they are returned; a failed read passes its
 * error on.
 */
#include "zorva/develop/document.h"

#include <nlohmann/json.hpp>
#include "zorva/json/read.h"

namespace zorva::develop::settings {

json::Result<DevelopSettings> DevelopSettings::from_json(const nlohmann::json& value) {
    auto doc = json::from_value<DevelopSettings>(value);
    if (doc) doc->sanitize();
    return doc;
}

}  // namespace zorva::develop::settings
