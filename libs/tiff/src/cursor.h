// Bounds-checked reads of numbers at file positions; every read that would leave the span
// is absent.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "zorva/tiff/value.h"

namespace zorva::tiff::detail {

// Whether [pos, pos + n) lies inside a buffer of `size` bytes (no overflow).
inline bool inside(std::uint64_t size, std::uint64_t pos, std::uint64_t n) { return pos <= size && n <= size - pos; }

// Folds the bytes in from most to least significant, so the result does not depend on the host's
// own byte order: 01 02 gives 0x0201 for Little and 0x0102 for Big. There is no bounds check here;
// the caller must already know that sizeof(U) bytes are readable at p.
template <class U>
U load(const std::uint8_t* p, ByteOrder order) {
    U v = 0;
    if (order == ByteOrder::Little) {
        for (std::size_t i = sizeof(U); i-- > 0;) v = static_cast<U>((v << 8) | p[i]);
    } else {
        for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | p[i]);
    }
    return v;
}

// Holds a view, not a copy, so the buffer must outlive the cursor and every span taken from it. No
// current position is kept: each read names its own offset from the start of the buffer, and reads
// may come in any order.
class Cursor {
public:
    Cursor(std::span<const std::uint8_t> bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

    std::uint64_t size() const { return bytes_.size(); }
    ByteOrder order() const { return order_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    bool has(std::uint64_t pos, std::uint64_t n) const { return inside(bytes_.size(), pos, n); }

    template <class U> std::optional<U> read(std::uint64_t pos) const {
        if (!has(pos, sizeof(U))) return std::nullopt;
        return load<U>(bytes_.data() + pos, order_);
    }
    std::optional<std::uint16_t> u16(std::uint64_t pos) const { return read<std::uint16_t>(pos); }
    std::optional<std::uint32_t> u32(std::uint64_t pos) const { return read<std::uint32_t>(pos); }
    std::optional<std::uint64_t> u64(std::uint64_t pos) const { return read<std::uint64_t>(pos); }
    // An offset field: 32-bit classic, 64-bit BigTIFF.
    std::optional<std::uint64_t> offset(std::uint64_t pos, bool bigtiff) const {
        if (bigtiff) return u64(pos);
        const auto v = u32(pos);
        return v ? std::optional<std::uint64_t>(*v) : std::nullopt;
    }
    // An empty span stands for out of range as well as for n == 0; a caller that must tell them
    // apart asks has() first.
    std::span<const std::uint8_t> slice(std::uint64_t pos, std::uint64_t n) const {
        return has(pos, n) ? bytes_.subspan(pos, n) : std::span<const std::uint8_t>{};
    }

private:
    std::span<const std::uint8_t> bytes_;
    ByteOrder order_;
};

}  // namespace zorva::tiff::detail
