#pragma once
// Reading UTF-8 one sequence at a time: well-formed sequences and the maximal subparts of
// ill-formed ones (the Unicode recommended practice for replacing them).

#include <cstddef>

namespace zorva::base::detail {

// The length of the well-formed sequence at p[i], or 0 when it is ill-formed there; a
// lead byte that could start a sequence sets `subpart` to the bytes of its maximal subpart.
inline std::size_t sequence_at(const unsigned char* p, std::size_t n, std::size_t i, std::size_t& subpart) {
    const unsigned char b = p[i];
    subpart = 1;
    if (b < 0x80) return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= n) return 0;
        const unsigned char c = p[i + k];
        if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return 0;
        subpart = k + 1;
    }
    return len;
}

inline char32_t scalar_of(const unsigned char* p, std::size_t len) {
    if (len == 1) return p[0];
    char32_t c = p[0] & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (p[k] & 0x3F);
    return c;
}

}  // namespace zorva::base::detail
