// Small readers of the files the video writers make: MP4 boxes by path, EBML elements.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::codecs::video::readback {

using Bytes = std::vector<std::uint8_t>;

// Reads n bytes as a big-endian number, with n at most 8. Nothing is bounds-checked, so the caller
// makes sure the bytes exist; n of 0 gives 0.
inline std::uint64_t be(std::span<const std::uint8_t> b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Offsets count from the start of the whole file, also for nested boxes, and end is one past the
// last byte.
struct Box {
    std::string type;
    std::size_t start = 0;    // of the header
    std::size_t payload = 0;  // first payload byte
    std::size_t end = 0;
};

// The boxes directly inside [from, to); 64-bit sizes are followed.
inline std::vector<Box> boxes(std::span<const std::uint8_t> f, std::size_t from, std::size_t to) {
    std::vector<Box> out;
    while (from + 8 <= to) {
        std::uint64_t size = be(f, from, 4);
        std::size_t header = 8;
        // A 32-bit size of 1 means the real size follows in eight more bytes, which lengthens the
        // header to 16.
        if (size == 1) {
            size = be(f, from + 8, 8);
            header = 16;
        }
        // The size counts the header, so a smaller one, 0 included, cannot be stepped over. The
        // walk stops there and returns the boxes found so far.
        if (size < header || from + size > to) break;
        out.push_back({std::string(reinterpret_cast<const char*>(&f[from + 4]), 4), from, from + header,
                       static_cast<std::size_t>(from + size)});
        from += static_cast<std::size_t>(size);
    }
    return out;
}

// A box by its path of types, e.g. {"moov", "trak", "mdia", "mdhd"}; `skip` bytes of
// non-box payload are stepped over inside the named boxes (full-box headers, sample entries).
inline std::optional<Box> find_box(std::span<const std::uint8_t> f, const std::vector<std::string>& path) {
    std::size_t from = 0, to = f.size();
    std::optional<Box> found;
    for (const std::string& type : path) {
        found.reset();
        for (const Box& b : boxes(f, from, to)) {
            // The first box of the type is taken at each level, so a path through "trak" sees only
            // the first track.
            if (b.type == type) {
                found = b;
                break;
            }
        }
        if (!found) return std::nullopt;
        from = found->payload;
        // This moves just the start of the next search; the payload of a returned box still begins
        // at these fields.
        if (type == "stsd") from += 8;       // version, flags, entry count
        if (type == "av01") from += 78;      // the visual sample entry's fields
        if (type == "dref") from += 8;
        to = found->end;
    }
    return found;
}

struct Element {
    std::uint32_t id = 0;
    std::size_t start = 0, data = 0, end = 0;
};

// Returns the value and its length in bytes, which is one more than the count of leading zero bits
// in the first byte. For 0x40 0x02 the length is 2, and the value is 2, or 0x4002 with the marker
// kept.
inline std::optional<std::pair<std::uint64_t, int>> vint(std::span<const std::uint8_t> f, std::size_t at, bool keep_marker) {
    // A zero byte has no marker bit, and the loop below needs one to stop.
    if (at >= f.size() || f[at] == 0) return std::nullopt;
    int n = 1;
    while (!(f[at] & (0x80 >> (n - 1)))) ++n;
    if (at + static_cast<std::size_t>(n) > f.size()) return std::nullopt;
    std::uint64_t v = keep_marker ? f[at] : (f[at] & (0xFF >> n));
    for (int i = 1; i < n; ++i) v = (v << 8) | f[at + static_cast<std::size_t>(i)];
    return std::pair{v, n};
}

// The elements directly inside [from, to).
inline std::vector<Element> elements(std::span<const std::uint8_t> f, std::size_t from, std::size_t to) {
    std::vector<Element> out;
    while (from < to) {
        // Ids keep the marker because they are written that way in constants; sizes are plain
        // numbers without it.
        const auto id = vint(f, from, true);
        if (!id) break;
        const auto size = vint(f, from + static_cast<std::size_t>(id->second), false);
        if (!size) break;
        const std::size_t data = from + static_cast<std::size_t>(id->second + size->second);
        const std::size_t end = data + static_cast<std::size_t>(size->first);
        // An element reaching past its parent ends the walk, and those before it are kept.
        if (end > to) break;
        out.push_back({static_cast<std::uint32_t>(id->first), from, data, end});
        from = end;
    }
    return out;
}

inline std::vector<Element> children(std::span<const std::uint8_t> f, const Element& e) { return elements(f, e.data, e.end); }

inline std::optional<Element> child(std::span<const std::uint8_t> f, const Element& e, std::uint32_t id) {
    for (const Element& c : children(f, e)) {
        if (c.id == id) return c;
    }
    return std::nullopt;
}

inline std::uint64_t uint_of(std::span<const std::uint8_t> f, const Element& e) {
    return be(f, e.data, static_cast<int>(e.end - e.data));
}

inline std::int64_t int_of(std::span<const std::uint8_t> f, const Element& e) {
    const int n = static_cast<int>(e.end - e.data);
    std::uint64_t v = be(f, e.data, n);
    // Copies the sign bit upwards: one byte 0xFF becomes −1. Eight bytes already fill the word,
    // and shifting by 64 would be undefined.
    if (n < 8 && (v >> (8 * n - 1))) v |= ~std::uint64_t{0} << (8 * n);
    return static_cast<std::int64_t>(v);
}

inline double float_of(std::span<const std::uint8_t> f, const Element& e) {
    // Reads eight bytes whatever the element's length, so it suits only elements stored as 8-byte
    // floats. The copy reinterprets the bits without converting the number.
    const std::uint64_t v = be(f, e.data, 8);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

}  // namespace zorva::codecs::video::readback
