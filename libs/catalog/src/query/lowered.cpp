/*
 * Lowers a text one character at a time, so that no character's neighbours can affect its mapping.
 */
#include "query/lowered.h"

#include "model/ascii.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"

namespace zorva::catalog::query::detail {

std::string lowered_by_character(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Moves at least one byte, then on to the next character's start, so the loop advances
        // even on malformed input.
        std::size_t next = pos + 1;
        while (next < s.size() && !catalog::detail::on_boundary(s, next)) ++next;
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            out += model::detail::ascii_lower(s[pos]);
        } else {
            out += base::to_lower(s.substr(pos, next - pos));
        }
        pos = next;
    }
    return out;
}

}  // namespace zorva::catalog::query::detail
