#pragma once
// Texts cut to a number of characters (Unicode scalar values) for names, labels and ids.

#include <cstddef>
#include <string>
#include <string_view>

#include "zorva/base/unicode.h"

namespace zorva::faces {

inline std::string first_characters(std::string_view s, std::size_t n) {
    std::string out;
    std::size_t count = 0;
    for (const char32_t c : base::code_points(s)) {
        if (count++ == n) break;
        base::append_utf8(out, c);
    }
    return out;
}

}  // namespace zorva::faces
