// Hand-assembled TIFF bytes for structures our writer would never make.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "zorva/tiff/value.h"

namespace zorva::tiff::test {

struct Craft {
    ByteOrder order = ByteOrder::Little;
    bool big = false;
    std::vector<std::uint8_t> b;

    explicit Craft(ByteOrder o = ByteOrder::Little, bool bigtiff = false) : order(o), big(bigtiff) {}

    std::size_t size() const { return b.size(); }
    std::span<const std::uint8_t> bytes() const { return b; }

    void uint(std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t shift = order == ByteOrder::Big ? (n - 1 - i) * 8 : i * 8;
            b.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    void u16(std::uint64_t v) { uint(v, 2); }
    void u32(std::uint64_t v) { uint(v, 4); }
    void u64(std::uint64_t v) { uint(v, 8); }
    void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    void raw(std::initializer_list<std::uint8_t> bytes) { b.insert(b.end(), bytes); }
    void pad_to(std::size_t n) { b.resize(n, 0); }
    // Rewrites an n-byte number at `at`.
    void patch(std::size_t at, std::uint64_t v, std::size_t n) {
        std::vector<std::uint8_t> save;
        save.swap(b);
        uint(v, n);
        std::vector<std::uint8_t> num(b);
        b.swap(save);
        std::copy(num.begin(), num.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Header with the first IFD at `first`.
    void header(std::uint64_t first, std::uint16_t magic = 0) {
        b.push_back(order == ByteOrder::Little ? 'I' : 'M');
        b.push_back(b.back());
        if (big) {
            u16(magic ? magic : 43), u16(8), u16(0), u64(first);
        } else {
            u16(magic ? magic : 42), u32(first);
        }
    }
    void count(std::uint64_t n) { big ? u64(n) : u16(n); }
    // An entry whose value field holds `field` as a number (inline value or offset).
    void entry(std::uint16_t tag, std::uint16_t type, std::uint64_t n, std::uint64_t field) {
        u16(tag), u16(type);
        big ? u64(n) : u32(n);
        big ? u64(field) : u32(field);
    }
    // An entry with a SHORT value inline, left-aligned.
    void short_entry(std::uint16_t tag, std::uint16_t v) {
        u16(tag), u16(3);
        big ? u64(1) : u32(1);
        u16(v);
        big ? (u16(0), u32(0)) : u16(0);
    }
    void next(std::uint64_t at) { big ? u64(at) : u32(at); }
    // One IFD of SHORT entries (tag, value) at the current end, with its next link.
    std::size_t ifd(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> shorts, std::uint64_t next_at) {
        const std::size_t at = b.size();
        count(shorts.size());
        for (const auto& [t, v] : shorts) short_entry(t, v);
        next(next_at);
        return at;
    }
    std::size_t ifd_size(std::size_t n) const { return big ? 8 + 20 * n + 8 : 2 + 12 * n + 4; }
};

}  // namespace zorva::tiff::test
