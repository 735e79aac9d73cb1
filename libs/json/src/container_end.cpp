#include "container_end.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorva::json::detail {
namespace {

constexpr std::size_t BLOCK = 64;

struct Masks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t open = 0;
    std::uint64_t close = 0;
};

// Bit k stands for byte k of the block.
Masks masks_of(const char* block) {
    Masks m;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // '[' and ']' are '{' and '}' but for the bit 0x20.
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        const __m128i folded = _mm_or_si128(v, case_bit);
        const auto bits = [&](__m128i hit) {
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hit))) << (16 * k);
        };
        m.quote |= bits(_mm_cmpeq_epi8(v, quote));
        m.backslash |= bits(_mm_cmpeq_epi8(v, backslash));
        m.open |= bits(_mm_cmpeq_epi8(folded, open));
        m.close |= bits(_mm_cmpeq_epi8(folded, close));
    }
#else
    for (std::size_t k = 0; k < BLOCK; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        const char c = block[k];
        if (c == '"') m.quote |= bit;
        if (c == '\\') m.backslash |= bit;
        if (c == '{' || c == '[') m.open |= bit;
        if (c == '}' || c == ']') m.close |= bit;
    }
#endif
    return m;
}

// Bit k set when an odd number of bits at or below k are set.
std::uint64_t prefix_xor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The bytes escaped by a backslash: those after a run of backslashes of odd length. A run
// may start in the block before (`carried`: the block's first byte is escaped); `carried`
// becomes whether the next block's first byte is.
std::uint64_t escaped_bytes(std::uint64_t backslash, bool& carried) {
    constexpr std::uint64_t EVEN = 0x5555555555555555ULL;
    const std::uint64_t first = carried ? 1 : 0;
    backslash &= ~first;
    const std::uint64_t follows_escape = (backslash << 1) | first;
    const std::uint64_t odd_starts = backslash & ~EVEN & ~follows_escape;
    std::uint64_t even_starts = 0;
    carried = __builtin_add_overflow(odd_starts, backslash, &even_starts);
    const std::uint64_t invert = even_starts << 1;
    return (EVEN ^ invert) & follows_escape;
}

}  // namespace

std::size_t container_end(std::string_view text, std::size_t at) {
    bool escape_carried = false;
    bool in_string = false;
    std::size_t depth = 0;
    char tail[BLOCK];
    for (std::size_t p = at; p < text.size(); p += BLOCK) {
        const char* block = text.data() + p;
        if (text.size() - p < BLOCK) {
            // The last bytes, with zeros after them, which are none of the bytes looked for.
            std::memset(tail, 0, BLOCK);
            std::memcpy(tail, block, text.size() - p);
            block = tail;
        }
        const Masks m = masks_of(block);
        const std::uint64_t quotes = m.quote & ~escaped_bytes(m.backslash, escape_carried);
        // Set from each opening quote up to the byte before its closing one.
        const std::uint64_t inside = prefix_xor(quotes) ^ (in_string ? ~std::uint64_t{0} : 0);
        in_string = (inside >> 63) != 0;
        const std::uint64_t open = m.open & ~inside;
        const std::uint64_t close = m.close & ~inside;
        for (std::uint64_t brackets = open | close; brackets != 0; brackets &= brackets - 1) {
            const std::uint64_t bit = brackets & (~brackets + 1);
            if (open & bit) {
                ++depth;
            } else if (--depth == 0) {
                const std::size_t end = p + static_cast<std::size_t>(std::countr_zero(bit)) + 1;
                return end <= text.size() ? end : std::string_view::npos;
            }
        }
    }
    return std::string_view::npos;
}

}  // namespace zorva::json::detail
