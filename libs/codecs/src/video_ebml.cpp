/*
 * Encodes EBML elements as id, size and payload. The typed writers turn a value into big-endian
 * bytes and hand them to el, which joins the three parts; el_int_into appends to the caller's
 * buffer instead of returning a new one.
 */
#include "zorva/codecs/video/ebml.h"

#include <bit>

#include "video_bytes.h"

namespace zorva::codecs::video {

namespace {

using detail::put_be;

// The shortest EBML size field whose value is not the reserved all-ones one.
void put_size(std::vector<std::uint8_t>& out, std::uint64_t size) {
    for (int n = 1; n <= 8; ++n) {
        // A field of n bytes holds 7n value bits below a marker bit. Size 126 is the single byte
        // FE; 127 would be FF, the reserved pattern, so it becomes 40 7F.
        if (size <= (std::uint64_t{1} << (7 * n)) - 2) {
            put_be(out, size | (std::uint64_t{1} << (7 * n)), n);
            return;
        }
    }
    put_be(out, 0x01FFFFFFFFFFFFFEull, 8);
}

}  // namespace

std::vector<std::uint8_t> ebml_id(std::uint32_t id) {
    std::vector<std::uint8_t> out;
    // An id already contains its length marker, so its bytes go out unchanged: 0xA3 takes one,
    // 0x1A45DFA3 four.
    const int bytes = id == 0 ? 1 : (32 - std::countl_zero(id) + 7) / 8;
    put_be(out, id, bytes);
    return out;
}

std::vector<std::uint8_t> el(std::uint32_t id, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out = ebml_id(id);
    out.reserve(out.size() + 8 + payload.size());
    put_size(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> el_uint(std::uint32_t id, std::uint64_t value) {
    std::vector<std::uint8_t> bytes;
    // Zero still needs one byte; 256 has 9 significant bits and takes two.
    put_be(bytes, value, value == 0 ? 1 : (64 - std::countl_zero(value) + 7) / 8);
    return el(id, bytes);
}

void el_int_into(std::vector<std::uint8_t>& out, std::uint32_t id, std::int64_t value) {
    int n = 1;
    // The fewest bytes whose sign-extension gives the value back.
    while (n < 8) {
        // 127 fits one byte, but 128 needs 00 80, since 80 alone reads as -128. The loop stops
        // before n = 8, where the shift would reach the sign bit.
        const std::int64_t lo = -(std::int64_t{1} << (8 * n - 1)), hi = (std::int64_t{1} << (8 * n - 1)) - 1;
        if (value >= lo && value <= hi) break;
        ++n;
    }
    std::vector<std::uint8_t> bytes;
    put_be(bytes, static_cast<std::uint64_t>(value), n);
    const auto e = el(id, bytes);
    out.insert(out.end(), e.begin(), e.end());
}

std::vector<std::uint8_t> el_float(std::uint32_t id, double value) {
    std::vector<std::uint8_t> bytes;
    put_be(bytes, std::bit_cast<std::uint64_t>(value), 8);
    return el(id, bytes);
}

}  // namespace zorva::codecs::video
