#include "tiff_ifd.h"

#include <algorithm>

namespace zorva::codecs::tiff_codec {

namespace {

constexpr std::uint64_t MAX_ENTRIES = 65535;

// Bytes per value of a field type; 0 for types libtiff does not know.
int type_size(std::uint16_t type) noexcept {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: case 16: case 17: case 18: return 8;
        default: return 0;
    }
}

bool fits(std::uint64_t at, std::uint64_t n, std::uint64_t size) noexcept { return at <= size && n <= size - at; }

}  // namespace

std::uint64_t Ifd0::get(std::uint64_t at, int size) const noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        const std::uint64_t b = bytes_[at + static_cast<std::uint64_t>(little_ ? size - 1 - i : i)];
        v = v << 8 | b;
    }
    return v;
}

std::expected<Ifd0, std::string> Ifd0::read(std::span<const std::uint8_t> bytes, std::uint64_t tag_limit) {
    Ifd0 d;
    d.bytes_ = bytes;
    const std::uint64_t n = bytes.size();
    if (n < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
        return std::unexpected("not a TIFF file");
    }
    d.little_ = bytes[0] == 'I';
    const std::uint64_t magic = d.get(2, 2);
    const bool big = magic == 43;
    if (magic != 42 && !big) return std::unexpected("not a TIFF file");
    if (big && n < 16) return std::unexpected("not a TIFF file");
    const std::uint64_t first = big ? d.get(8, 8) : d.get(4, 4);
    const int count_size = big ? 8 : 2, entry_size = big ? 20 : 12, field = big ? 8 : 4;
    if (!fits(first, count_size, n)) return std::unexpected("first IFD lies outside the file");
    const std::uint64_t count = d.get(first, count_size);
    if (count > MAX_ENTRIES) return std::unexpected("IFD of " + std::to_string(count) + " entries");
    if (!fits(first + count_size, count * entry_size, n)) return std::unexpected("IFD cut off by the end of the file");
    d.entries_.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t at = first + count_size + k * entry_size;
        IfdEntry e;
        e.tag = static_cast<std::uint16_t>(d.get(at, 2));
        e.type = static_cast<std::uint16_t>(d.get(at + 2, 2));
        e.count = big ? d.get(at + 4, 8) : d.get(at + 4, 4);
        const int size = type_size(e.type);
        if (size == 0) continue;
        if (e.count > tag_limit / static_cast<std::uint64_t>(size)) {
            return std::unexpected("tag " + std::to_string(e.tag) + " holds more than the " +
                                   std::to_string(tag_limit) + " bytes a tag value may have");
        }
        const std::uint64_t total = e.count * static_cast<std::uint64_t>(size);
        const std::uint64_t value = at + 4 + static_cast<std::uint64_t>(count_size == 8 ? 8 : 4);
        e.data_at = total <= static_cast<std::uint64_t>(field) ? value : d.get(value, field);
        d.entries_.push_back(e);
    }
    std::stable_sort(d.entries_.begin(), d.entries_.end(),
                     [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
    return d;
}

const IfdEntry* Ifd0::find(std::uint16_t tag) const noexcept {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), tag,
                                     [](const IfdEntry& e, std::uint16_t t) { return e.tag < t; });
    return it != entries_.end() && it->tag == tag ? &*it : nullptr;
}

std::optional<std::vector<std::uint64_t>> Ifd0::uints(std::uint16_t tag, std::uint64_t at_most) const {
    const IfdEntry* e = find(tag);
    if (!e) return std::nullopt;
    const int size = type_size(e->type);
    const bool is_signed = e->type == 6 || e->type == 8 || e->type == 9 || e->type == 17;
    const bool integer = e->type == 1 || e->type == 3 || e->type == 4 || e->type == 7 || e->type == 13 ||
                         e->type == 16 || e->type == 18 || is_signed;
    const std::uint64_t n = std::min(e->count, at_most);
    if (!integer || !fits(e->data_at, n * static_cast<std::uint64_t>(size), bytes_.size())) return std::nullopt;
    std::vector<std::uint64_t> out;
    out.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t v = get(e->data_at + i * static_cast<std::uint64_t>(size), size);
        if (is_signed && (v >> (8 * size - 1)) & 1) return std::nullopt;
        out.push_back(v);
    }
    return out;
}

std::optional<std::uint64_t> Ifd0::uint(std::uint16_t tag) const {
    const auto v = uints(tag, 1);
    return v && !v->empty() ? std::optional(v->front()) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Ifd0::bytes_of(std::uint16_t tag) const {
    const IfdEntry* e = find(tag);
    if (!e) return std::nullopt;
    if (e->type == 1 || e->type == 2 || e->type == 6 || e->type == 7) {
        if (!fits(e->data_at, e->count, bytes_.size())) return std::nullopt;
        const auto s = bytes_.subspan(e->data_at, e->count);
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }
    if (e->type != 3 && e->type != 4) return std::nullopt;
    const auto v = uints(tag);
    if (!v || std::any_of(v->begin(), v->end(), [](std::uint64_t x) { return x > 255; })) return std::nullopt;
    return std::vector<std::uint8_t>(v->begin(), v->end());
}

}  // namespace zorva::codecs::tiff_codec
