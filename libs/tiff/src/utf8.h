// Lossy UTF-8: every ill-formed sequence becomes U+FFFD (one per maximal subpart).
#pragma once

#include <string>
#include <string_view>

namespace zorva::tiff::detail {

std::string utf8_lossy(std::string_view bytes);
// The text without trailing characters of the Unicode White_Space property.
std::string trim_end_white_space(std::string text);

}  // namespace zorva::tiff::detail
