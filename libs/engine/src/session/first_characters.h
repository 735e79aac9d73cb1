#pragma once
// Texts cut to a number of characters for rows and messages.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorva::engine {

// The first `limit` characters; a multi-byte character is kept whole or not at all.
inline std::string first_characters(std::string_view text, std::size_t limit) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == limit) return std::string(text.substr(0, i));
        ++seen;
    }
    return std::string(text);
}

}  // namespace zorva::engine
