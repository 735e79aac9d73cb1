#pragma once
// The varint of the database format read without an error value, for the reader's own loops.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorva::sqlitefile::detail {

// False when the bytes end before the varint does; `offset` moves past it otherwise.
inline bool varint_at(std::span<const std::uint8_t> bytes, std::size_t& offset, std::uint64_t& value) {
    const std::size_t n = bytes.size();
    if (offset < n && bytes[offset] < 0x80) {
        value = bytes[offset++];
        return true;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        if (offset >= n) return false;
        const std::uint8_t b = bytes[offset++];
        if (i == 8) {
            value = (v << 8) | b;
            return true;
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            value = v;
            return true;
        }
    }
    return false;
}

}  // namespace zorva::sqlitefile::detail
