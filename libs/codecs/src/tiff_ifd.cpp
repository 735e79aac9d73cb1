/*
 * Reads the first IFD of a TIFF or BigTIFF stream into a list sorted by tag, then answers lookups
 * from it. Reading checks each known field's declared size against a limit, but not whether its
 * data lies inside the stream. That check comes later, when values are fetched, so an entry can be
 * found and still yield no values. The object keeps a view of the caller's bytes, which must
 * outlive it.
 */
#include "tiff_ifd.h"

#include <algorithm>

#include "zorva/tiff/walk.h"

namespace zorva::codecs::tiff_codec {

namespace {

// A classic TIFF counts its entries in 16 bits and cannot exceed this, so only a BigTIFF, with its
// 64-bit count, can.
constexpr std::uint64_t MAX_ENTRIES = 65535;

// Bytes per value of a field type; 0 for types libtiff does not know.
int type_size(std::uint16_t type) noexcept { return static_cast<int>(tiff::type_size(type).value_or(0)); }

// Compares by subtraction, because at + n could wrap around. With at 10, n 5 and size 12, only 2
// bytes remain and the answer is false.
bool fits(std::uint64_t at, std::uint64_t n, std::uint64_t size) noexcept { return at <= size && n <= size - at; }

}  // namespace

// A load that fails reads as 0, which looks like a stored zero, so callers check the range first.
std::uint64_t Ifd0::get(std::uint64_t at, int size) const noexcept {
    return tiff::load(bytes_, at, static_cast<unsigned>(size), little_ ? tiff::ByteOrder::Little : tiff::ByteOrder::Big)
        .value_or(0);
}

std::expected<Ifd0, std::string> Ifd0::read(std::span<const std::uint8_t> bytes, std::uint64_t tag_limit) {
    Ifd0 d;
    d.bytes_ = bytes;
    const auto header = tiff::stream_header(bytes);
    if (!header) return std::unexpected("not a TIFF file");
    // The bytes and the byte order must both be set before the first call to get() below.
    d.little_ = header->order == tiff::ByteOrder::Little;
    const auto ifd = tiff::IfdView::at(bytes, *header, header->first_ifd, MAX_ENTRIES);
    if (!ifd) {
        switch (ifd.error()) {
            case tiff::IfdProblem::CountOutside: return std::unexpected("first IFD lies outside the file");
            case tiff::IfdProblem::TooMany:
                return std::unexpected("IFD of " + std::to_string(d.get(header->first_ifd, header->bigtiff ? 8 : 2)) +
                                       " entries");
            case tiff::IfdProblem::CutOff: break;
        }
    }
    if (!ifd || !ifd->whole()) return std::unexpected("IFD cut off by the end of the file");
    const int field = header->bigtiff ? 8 : 4;
    d.entries_.reserve(ifd->size());
    for (const tiff::FieldAt f : *ifd) {
        const int size = type_size(f.type);
        // A field of unknown type is dropped here, so find() reports its tag as absent.
        if (size == 0) continue;
        // Dividing the limit avoids an overflow in count times size, and makes the product below
        // fit. With a limit of 1000 and 8-byte values, 125 pass and 126 fail.
        if (f.count > tag_limit / static_cast<std::uint64_t>(size)) {
            return std::unexpected("tag " + std::to_string(f.tag) + " holds more than the " +
                                   std::to_string(tag_limit) + " bytes a tag value may have");
        }
        const std::uint64_t total = f.count * static_cast<std::uint64_t>(size);
        // A value that fits the field is stored in it; otherwise the field holds its offset. In a
        // classic TIFF two 2-byte values (4 bytes) are in place, three (6 bytes) are elsewhere.
        IfdEntry e{f.tag, f.type, f.count, total <= static_cast<std::uint64_t>(field) ? f.field_at : d.get(f.field_at, field)};
        d.entries_.push_back(e);
    }
    // find() needs this order for its binary search. Being stable, the sort keeps repeated tags in
    // file order, so the first one stored is found.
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
    // Trimmed before the range check, so uint() needs only the first value to lie inside the
    // stream.
    const std::uint64_t n = std::min(e->count, at_most);
    if (!integer || !fits(e->data_at, n * static_cast<std::uint64_t>(size), bytes_.size())) return std::nullopt;
    std::vector<std::uint64_t> out;
    out.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t v = get(e->data_at + i * static_cast<std::uint64_t>(size), size);
        // Tests the top bit of the stored width: a 2-byte 0xFFFE shifted right by 15 gives 1, and
        // the whole tag is refused.
        if (is_signed && (v >> (8 * size - 1)) & 1) return std::nullopt;
        out.push_back(v);
    }
    return out;
}

std::optional<std::uint64_t> Ifd0::uint(std::uint16_t tag) const {
    const auto v = uints(tag, 1);
    // An entry with a count of 0 gives an empty list, which becomes no value here.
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
    // One value above 255 discards the whole tag rather than being cut to a byte.
    if (!v || std::any_of(v->begin(), v->end(), [](std::uint64_t x) { return x > 255; })) return std::nullopt;
    return std::vector<std::uint8_t>(v->begin(), v->end());
}

}  // namespace zorva::codecs::tiff_codec
