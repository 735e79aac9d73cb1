#pragma once
// Taking a whole value from any source, as buffered content or as a JSON value. The walk
// goes through the source's own container visitors, so the nesting cap holds everywhere.

#include <nlohmann/json.hpp>

#include "zorva/json/content.h"
#include "zorva/json/source.h"

namespace zorva::json::detail {

Result<Content> walk_content(Source& s);
Result<nlohmann::json> walk_value(Source& s);

}  // namespace zorva::json::detail
