/*
 * Converts 128-bit hashes to and from 32 hex digits and computes them from bytes or text with
 * SipHash-1-3. The text form puts words[1] first, and to_hex() and parse() must keep the same
 * order to undo each other.
 */
#include "zorva/base/siphash.h"

namespace zorva::base {

std::string Hash128::to_hex() const {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(32, '0');
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint64_t w = words[i < 16 ? 1 : 0];
        // Top digit of each word first: i = 0 shifts words[1] by 60, i = 15 by 0, and i = 16
        // starts again at 60 with words[0].
        out[i] = DIGITS[(w >> (4 * (15 - i % 16))) & 0xf];
    }
    return out;
}

std::optional<Hash128> Hash128::parse(std::string_view text) noexcept {
    if (text.size() != 32) return std::nullopt;
    Hash128 h;
    for (std::size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        unsigned d = 0;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        std::uint64_t& w = h.words[i < 16 ? 1 : 0];
        w = (w << 4) | d;
    }
    return h;
}

Hash128 hash_bytes(std::span<const std::uint8_t> bytes) noexcept {
    // The round counts and the key shape the result: changing either gives different hashes for
    // the same bytes.
    return Hash128{siphash128<1, 3>(ZORVA_SIP_KEY, bytes)};
}

Hash128 hash_bytes(std::string_view text) noexcept {
    return hash_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zorva::base
