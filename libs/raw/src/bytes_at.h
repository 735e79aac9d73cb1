// Bounded big-endian reads and text matches on byte spans: absent or false past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace zorva::raw::bytes_at {

using Bytes = std::span<const std::uint8_t>;

// Compares n with the bytes left instead of adding pos + n, which could wrap for a huge pos; the
// first test keeps the subtraction from underflowing. Zero bytes at pos == size still fit.
inline bool fits(Bytes b, std::uint64_t pos, std::uint64_t n) { return pos <= b.size() && n <= b.size() - pos; }

inline std::optional<std::uint16_t> be16(Bytes b, std::uint64_t pos) {
    if (!fits(b, pos, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(b[pos] << 8 | b[pos + 1]);
}
inline std::optional<std::uint32_t> be32(Bytes b, std::uint64_t pos) {
    if (!fits(b, pos, 4)) return std::nullopt;
    return std::uint32_t{b[pos]} << 24 | std::uint32_t{b[pos + 1]} << 16 | std::uint32_t{b[pos + 2]} << 8 | b[pos + 3];
}
inline std::optional<std::uint64_t> be64(Bytes b, std::uint64_t pos) {
    // pos + 4 wraps only for pos near 2^64, where hi is already absent, so a wrapped low half is
    // never returned.
    const auto hi = be32(b, pos), lo = be32(b, pos + 4);
    if (!hi || !lo) return std::nullopt;
    return std::uint64_t{*hi} << 32 | *lo;
}
inline bool text(Bytes b, std::uint64_t pos, std::string_view s) {
    return fits(b, pos, s.size()) && std::memcmp(b.data() + pos, s.data(), s.size()) == 0;
}
// Clamps at UINT64_MAX, so an overflowing sum stays a huge offset instead of wrapping to a small
// one.
inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace zorva::raw::bytes_at
