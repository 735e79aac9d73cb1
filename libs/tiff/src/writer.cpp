/*
 * Serialises IFD trees to classic or BigTIFF bytes in either byte order. The output grows in one
 * buffer: a header with an empty link, then for each IFD its pixel data, nested IFDs, long values
 * and finally its entry table. Since a table comes after all it points to, its offsets are known
 * when it is written. Only the links between top-level IFDs run forward, and these are patched
 * once the next position is known. Errors end the whole write and no partial buffer is returned.
 */
#include "zorva/tiff/writer.h"

#include <bit>

namespace zorva::tiff {

namespace {

// The largest offset or count that the 32-bit fields of a classic file can hold.
constexpr std::uint64_t kClassicMax = 4294967295u;
constexpr std::uint32_t kMaxDepth = 16;

TiffError too_large() { return TiffError::limit("classic TIFF larger than 4 GiB"); }

// TIFF wants values and IFDs to begin on even offsets, so this must run before a start position is
// taken from out.size().
void pad_even(std::vector<std::uint8_t>& out) {
    if (out.size() % 2) out.push_back(0);
}

template <class U>
void put(ByteOrder order, std::vector<std::uint8_t>& out, U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        // The shift picks which byte goes first. For the 16-bit value 0x1234, big-endian shifts by
        // 8 then 0 and gives 12 34; little-endian gives 34 12.
        const std::size_t shift = order == ByteOrder::Big ? (sizeof(U) - 1 - i) * 8 : i * 8;
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Overwrites bytes in place without growing the buffer, so at + sizeof(U) must already lie within
// it.
template <class U>
void store(ByteOrder order, std::vector<std::uint8_t>& out, std::size_t at, U v) {
    std::vector<std::uint8_t> tmp;
    put(order, tmp, v);
    std::copy(tmp.begin(), tmp.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

void put_u16(ByteOrder order, std::vector<std::uint8_t>& out, std::uint16_t v) { put(order, out, v); }
void put_u32(ByteOrder order, std::vector<std::uint8_t>& out, std::uint32_t v) { put(order, out, v); }
void put_u64(ByteOrder order, std::vector<std::uint8_t>& out, std::uint64_t v) { put(order, out, v); }

IfdBuilder& IfdBuilder::set(std::uint16_t tag, Value value) {
    // Setting a tag twice keeps the last value, and the map holds the tags in ascending order.
    entries.insert_or_assign(tag, std::move(value));
    return *this;
}

IfdBuilder& IfdBuilder::set_child(std::uint16_t tag, IfdBuilder child) {
    children.insert_or_assign(tag, std::move(child));
    return *this;
}

IfdBuilder& IfdBuilder::set_image(ImageData data) {
    image = std::move(data);
    return *this;
}

std::vector<std::uint8_t> encode(ByteOrder order, const Value& value) {
    std::vector<std::uint8_t> out;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Value::Ascii>) {
                out.assign(v.text.begin(), v.text.end());
                // The terminator is not part of the stored text, but the value's count includes
                // it, so the two must agree.
                out.push_back(0);
            } else {
                for (const auto& e : v.items) {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<E, std::pair<std::uint32_t, std::uint32_t>> ||
                                  std::is_same_v<E, std::pair<std::int32_t, std::int32_t>>) {
                        // A ratio is two 32-bit numbers, numerator first, each in the chosen byte
                        // order. The cast keeps the bit pattern of negative parts.
                        put(order, out, static_cast<std::uint32_t>(e.first));
                        put(order, out, static_cast<std::uint32_t>(e.second));
                    } else if constexpr (std::is_same_v<E, float>) {
                        put(order, out, std::bit_cast<std::uint32_t>(e));
                    } else if constexpr (std::is_same_v<E, double>) {
                        put(order, out, std::bit_cast<std::uint64_t>(e));
                    } else {
                        // Going through the unsigned type of the same width gives the two's
                        // complement bytes: an SShort of -2 is stored as 0xFFFE.
                        put(order, out, static_cast<std::make_unsigned_t<E>>(e));
                    }
                }
            }
        },
        value.data());
    return out;
}

// Turns offsets or byte counts into the entry type that suits the format: 64-bit in BigTIFF,
// 32-bit in classic. One number too big for classic fails the whole list rather than being cut.
std::expected<Value, TiffError> TiffWriter::offset_value(const std::vector<std::uint64_t>& positions) const {
    if (bigtiff) return Value(Value::Long8{positions});
    Value::Long v;
    v.items.reserve(positions.size());
    for (const std::uint64_t p : positions) {
        if (p > kClassicMax) return std::unexpected(too_large());
        v.items.push_back(static_cast<std::uint32_t>(p));
    }
    return Value(std::move(v));
}

std::expected<std::vector<std::uint8_t>, TiffError> TiffWriter::write(const std::vector<IfdBuilder>& ifds) const {
    if (ifds.empty()) return std::unexpected(TiffError::invalid("no IFDs to write"));
    std::vector<std::uint8_t> out;
    out.push_back(order == ByteOrder::Little ? 'I' : 'M');
    out.push_back(out.back());
    std::uint64_t link = 0;
    if (bigtiff) {
        put_u16(order, out, 43);
        put_u16(order, out, 8);
        put_u16(order, out, 0);
        // Remembers where the link to the first IFD stands, at byte 8 in BigTIFF and byte 4 in
        // classic, and holds the place with zeros until that IFD has been written.
        link = out.size();
        put_u64(order, out, 0);
    } else {
        put_u16(order, out, 42);
        link = out.size();
        put_u32(order, out, 0);
    }
    for (const IfdBuilder& b : ifds) {
        const auto w = write_ifd(out, b, 0);
        if (!w) return std::unexpected(w.error());
        if (bigtiff) {
            store<std::uint64_t>(order, out, link, w->position);
        } else {
            if (w->position > kClassicMax) return std::unexpected(too_large());
            store<std::uint32_t>(order, out, link, static_cast<std::uint32_t>(w->position));
        }
        // The next round patches the link at the end of this IFD. After the last round it stays 0,
        // which ends the chain.
        link = w->next_field;
    }
    return out;
}

std::expected<IfdWritten, TiffError> TiffWriter::write_ifd(std::vector<std::uint8_t>& out, const IfdBuilder& builder,
                                                           std::uint32_t depth) const {
    // Top-level IFDs are at depth 0, so the limit allows 16 levels of nesting below them and
    // bounds the recursion.
    if (depth > kMaxDepth) return std::unexpected(TiffError::limit("IFD nesting depth"));
    // Offsets are added to a copy, so the builder stays unchanged and can be written again. Later
    // steps replace earlier ones: image tags override the caller's entries, and child tags
    // override both.
    std::map<std::uint16_t, Value> entries = builder.entries;
    const auto set_offsets = [&](std::uint16_t tag, const std::vector<std::uint64_t>& list) -> std::optional<TiffError> {
        auto v = offset_value(list);
        if (!v) return v.error();
        entries.insert_or_assign(tag, std::move(*v));
        return std::nullopt;
    };

    if (builder.image) {
        const auto* tiles = std::get_if<TileData>(&*builder.image);
        const auto* strips = std::get_if<StripData>(&*builder.image);
        if (tiles) {
            entries.insert_or_assign(322, Value::Long{{tiles->tile_width}});
            entries.insert_or_assign(323, Value::Long{{tiles->tile_length}});
        } else {
            entries.insert_or_assign(278, Value::Long{{strips->rows_per_strip}});
        }
        std::vector<std::uint64_t> offsets, counts;
        for (const auto& buf : tiles ? tiles->tiles : strips->strips) {
            // Padding comes before the offset is taken and is not part of the byte count. After a
            // 5-byte strip at 8, the next one begins at 14 while the first count stays 5.
            pad_even(out);
            offsets.push_back(out.size());
            counts.push_back(buf.size());
            out.insert(out.end(), buf.begin(), buf.end());
        }
        if (auto e = set_offsets(tiles ? 324 : 273, offsets)) return std::unexpected(*e);
        if (auto e = set_offsets(tiles ? 325 : 279, counts)) return std::unexpected(*e);
    }

    if (!builder.sub_ifds.empty()) {
        std::vector<std::uint64_t> positions;
        for (const IfdBuilder& sub : builder.sub_ifds) {
            // Nested IFDs are written before their parent, whose entry needs their positions.
            // Their own next links stay 0, because the parent lists them all.
            const auto w = write_ifd(out, sub, depth + 1);
            if (!w) return std::unexpected(w.error());
            positions.push_back(w->position);
        }
        if (auto e = set_offsets(330, positions)) return std::unexpected(*e);
    }
    for (const auto& [tag, child] : builder.children) {
        const auto w = write_ifd(out, child, depth + 1);
        if (!w) return std::unexpected(w.error());
        if (auto e = set_offsets(tag, {w->position})) return std::unexpected(*e);
    }

    const std::size_t field = bigtiff ? 8 : 4;
    struct Pending {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint64_t count;
        std::vector<std::uint8_t> inline_bytes;  // empty when out of line
        std::uint64_t offset;
    };
    // Long values must be in the buffer before the table starts, since the table is one unbroken
    // run. This list carries each entry's inline bytes or offset over to the second loop.
    std::vector<Pending> pending;
    pending.reserve(entries.size());
    for (const auto& [tag, value] : entries) {
        Pending p{tag, type_code(value.type()), value.count(), encode(order, value), 0};
        // Three SHORTs take 6 bytes, so they go out of line in a classic file but fit the 8-byte
        // field of BigTIFF.
        if (p.inline_bytes.size() > field) {
            pad_even(out);
            p.offset = out.size();
            out.insert(out.end(), p.inline_bytes.begin(), p.inline_bytes.end());
            p.inline_bytes.clear();
            if (!bigtiff && p.offset > kClassicMax) return std::unexpected(too_large());
        } else {
            // Zeros on the right leave short values left-aligned, as TIFF requires in both byte
            // orders. It also makes an empty value non-empty here, so emptiness can mark an
            // out-of-line value below.
            p.inline_bytes.resize(field, 0);
        }
        pending.push_back(std::move(p));
    }

    pad_even(out);
    const std::uint64_t position = out.size();
    if (!bigtiff) {
        if (position > kClassicMax) return std::unexpected(too_large());
        // A classic IFD stores its entry count in 16 bits.
        if (pending.size() > 65535) return std::unexpected(TiffError::limit("more than 65535 entries"));
        put_u16(order, out, static_cast<std::uint16_t>(pending.size()));
    } else {
        put_u64(order, out, pending.size());
    }
    // Entries come out in ascending tag order, as TIFF requires, because the list was filled from
    // a map.
    for (const Pending& p : pending) {
        put_u16(order, out, p.tag);
        put_u16(order, out, p.type);
        if (!bigtiff && p.count > kClassicMax) return std::unexpected(TiffError::limit("value count"));
        if (bigtiff) put_u64(order, out, p.count);
        else put_u32(order, out, static_cast<std::uint32_t>(p.count));
        if (!p.inline_bytes.empty()) out.insert(out.end(), p.inline_bytes.begin(), p.inline_bytes.end());
        else if (bigtiff) put_u64(order, out, p.offset);
        else put_u32(order, out, static_cast<std::uint32_t>(p.offset));
    }
    // The position of the link is handed back so that the caller can patch it; until then 0 means
    // that no IFD follows.
    const std::uint64_t next_field = out.size();
    if (bigtiff) put_u64(order, out, 0);
    else put_u32(order, out, 0);
    return IfdWritten{position, next_field};
}

}  // namespace zorva::tiff
