// The remote server's address from the environment.

#include "zorva/segment/remote.h"

#include <cstdlib>
#include <string_view>

namespace zorva::segment::remote {

std::optional<std::string> configured() {
    const char* value = std::getenv(ADDRESS_VARIABLE);
    if (!value) return std::nullopt;
    const std::string_view text(value);
    if (text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos) return std::nullopt;
    return std::string(text);
}

}  // namespace zorva::segment::remote
