// Big-endian byte building shared by the video writers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::codecs::video::detail {

using Bytes = std::vector<std::uint8_t>;

// The most frames a video file may hold: 48 hours at 60 fps.
constexpr std::uint64_t kMaxFrames = 10368000;

// Writes the most significant byte first and drops whatever lies above the given width: 0x12345 in
// 2 bytes becomes 23 45. Callers must check ranges themselves. At most 8 bytes may be asked for,
// or the shift would be undefined.
inline void put_be(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put16(Bytes& out, std::uint64_t v) { put_be(out, v, 2); }
inline void put32(Bytes& out, std::uint64_t v) { put_be(out, v, 4); }
inline void put64(Bytes& out, std::uint64_t v) { put_be(out, v, 8); }
inline void put_text(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
inline void put_zeros(Bytes& out, std::size_t n) { out.insert(out.end(), n, 0); }
inline void append(Bytes& out, std::span<const std::uint8_t> more) { out.insert(out.end(), more.begin(), more.end()); }

// Copies every part, so the spans need to stay valid only during the call and temporaries may be
// passed.
inline Bytes cat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes out;
    for (const auto& p : parts) append(out, p);
    return out;
}

// Compares by subtraction because a + b could already have wrapped. A saturated total still fails
// a later limit check, where a wrapped one could pass.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace zorva::codecs::video::detail
