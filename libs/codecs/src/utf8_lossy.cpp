/*
 * Passes the bytes to the base library's UTF-8 repair; packet_text then strips NULs from the end
 * only, leaving inner ones.
 */
#include "utf8_lossy.h"

#include "zorva/base/unicode.h"

namespace zorva::codecs::detail {

std::string utf8_lossy(std::span<const std::uint8_t> b) {
    return base::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string packet_text(std::span<const std::uint8_t> bytes) {
    std::string s = utf8_lossy(bytes);
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

}  // namespace zorva::codecs::detail
