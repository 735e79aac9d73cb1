/*
 * Builds the decoding tables from a DHT segment's counts and symbols, and resolves the codes too
 * long for the direct lookup. Codes of up to 10 bits are answered by one table access; longer ones
 * are compared with the code range of each length.
 */
#include "huffman.h"

namespace zorva::ljpeg::detail {

std::expected<Huffman, Error> Huffman::make(std::span<const std::uint8_t, 16> counts,
                                               std::span<const std::uint8_t> symbols) {
    std::size_t total = 0;
    for (const std::uint8_t c : counts) total += c;
    if (total < 1 || total > 256 || total > symbols.size()) return corrupt("bad Huffman table");
    Huffman h;
    h.symbols.assign(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(total));
    std::uint32_t code = 0;
    std::int32_t k = 0;
    h.maxcode.fill(-1);
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[static_cast<std::size_t>(len - 1)];
        h.valptr[len] = k;
        h.mincode[len] = static_cast<std::int32_t>(code);
        for (int i = 0; i < n; ++i, ++k, ++code) {
            if (len <= 10) {
                // Fills each 10-bit index that begins with this code: 010 of length 3 covers 256
                // to 383.
                const std::uint32_t first = code << (10 - len), count = 1u << (10 - len);
                for (std::uint32_t j = 0; j < count && first + j < 1024; ++j)
                    h.lookup[first + j] = static_cast<std::uint16_t>((len << 8) | h.symbols[static_cast<std::size_t>(k)]);
            }
        }
        if (n) h.maxcode[len] = static_cast<std::int32_t>(code) - 1;
        // Equality means the code space is exactly full. This test runs after the entries are
        // written, so the fill loop needs its own 1024 bound.
        if (code > (1u << len)) return corrupt("over-subscribed Huffman table");
        code <<= 1;
    }
    h.maxcode[17] = 0x7FFFFFFF;
    for (std::uint32_t i = 0; i < 1024; ++i) {
        const int len = h.lookup[i] >> 8, n = h.lookup[i] & 0xFF;
        if (len == 0 || n > 15 || len + n > 10) continue;
        // Takes the n value bits right after the code. With len 3 and n 2 the shift is 5; value
        // bits 00 extend to -3, stored with 5 bits used.
        const std::uint32_t v = n ? (i >> (10 - len - n)) & ((1u << n) - 1) : 0;
        const std::int32_t diff = n ? extend(v, n) : 0;
        h.whole[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(diff) << 16) | (len + n);
    }
    return h;
}

std::uint32_t Huffman::decode_long(std::uint32_t next16) const {
    for (int len = 11; len <= 16; ++len) {
        const auto code = static_cast<std::int32_t>(next16 >> (16 - len));
        if (maxcode[len] >= 0 && code <= maxcode[len] && code >= mincode[len]) {
            const auto idx = static_cast<std::size_t>(valptr[len] + code - mincode[len]);
            if (idx >= symbols.size()) return 0;
            return static_cast<std::uint32_t>(len << 8) | symbols[idx];
        }
    }
    // Zero cannot be mistaken for a match, since a found entry carries a length of at least 11.
    return 0;
}

}  // namespace zorva::ljpeg::detail
