#pragma once
// Where file paths enter the catalog. File names on Linux are bytes; the catalog keeps
// texts. A name that is not well-formed UTF-8 is refused rather than altered, so that a
// stored path always names the file it came from.

#include <expected>
#include <string>
#include <string_view>

#include "zorva/catalog/error.h"

namespace zorva::catalog {

// The path as catalog text, or an error naming it with its bad bytes shown as \xNN.
std::expected<std::string, Error> path_text(std::string_view native_path);

}  // namespace zorva::catalog
