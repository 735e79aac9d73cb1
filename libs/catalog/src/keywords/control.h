#pragma once
// Characters a keyword list line cannot carry.

#include <string_view>

namespace zorva::catalog::keywords::detail {

// Any character below U+0020, U+007F, or U+0080 to U+009F (written C2 80 to C2 9F).
inline bool has_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace zorva::catalog::keywords::detail
