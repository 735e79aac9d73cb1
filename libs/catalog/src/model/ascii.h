#pragma once
// ASCII-only case folding: the catalog's parsers and format lists fold A-Z and leave every
// other byte as it is.

#include "zorva/base/ascii.h"

namespace zorva::catalog::model::detail {

using base::ascii_lower;
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) { return base::ascii_iequals(a, b); }

}  // namespace zorva::catalog::model::detail
