#pragma once
// ASCII-only case folding: the catalog's parsers and format lists fold A-Z and leave every
// other byte as it is.

#include <cstddef>
#include <string_view>

namespace zorva::catalog::model::detail {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace zorva::catalog::model::detail
