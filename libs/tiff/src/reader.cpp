/*
 * Parses classic TIFF and BigTIFF bytes into a tree of IFDs with decoded values. parse() checks
 * the header and follows the chain of IFDs, while a single Ctx carries the limits and the set of
 * visited positions through the chain and all children. For each IFD, directory_entries() settles
 * how many entries can be read, entry_span() locates the bytes of each value and decode() converts
 * them. Damage is tolerated where possible: bad entries, children and later IFDs are dropped, and
 * only a failure of the first IFD fails the parse.
 */
#include "zorva/tiff/reader.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <unordered_set>

#include "cursor.h"
#include "utf8.h"

namespace zorva::tiff::reader {

namespace {

using detail::Cursor;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Stops at the maximum, so a sum that would wrap cannot turn into a small budget.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

// Eight times the input plus 1048576 bytes, so small files still get room: 1000 bytes of input
// allow 1056576 bytes of values.
std::uint64_t default_budget(std::uint64_t len) {
    const std::uint64_t eight = len > kMax / 8 ? kMax : len * 8;
    return sat_add(eight, 1u << 20);
}

// The state of one parse. Besides the value-byte budget it bounds the number of entries kept:
// IFDs may overlap in a hostile file, so a small input could otherwise make millions of
// entries. A well-formed file has at most one entry per 12 bytes and never meets this bound.
class Ctx {
public:
    Ctx(std::span<const std::uint8_t> bytes, ByteOrder order, bool bigtiff, const Limits& limits)
        : in_(bytes, order),
          bigtiff_(bigtiff),
          limits_(limits),
          budget_(limits.max_bytes.value_or(default_budget(bytes.size()))),
          entries_left_(bytes.size() / 8 + 65536) {}

    // Reads one IFD and, if wanted, its children. at is absolute, whereas offsets stored in the
    // IFD have base added. An error here concerns this IFD alone; the callers decide whether it is
    // fatal.
    std::expected<IfdAt, TiffError> ifd(std::uint64_t at, std::uint64_t base, std::uint64_t depth) {
        if (depth > limits_.max_depth) return std::unexpected(TiffError::limit("IFD nesting depth"));
        if (visited_.size() >= limits_.max_ifds) return std::unexpected(TiffError::limit("IFD count"));
        // visited_ covers the whole parse, so a position reached a second time is refused whether
        // it comes from the chain, a sub-IFD or a pointer tag. This is what ends cyclic files.
        // Positions whose directory turns out to be bad stay in the set and still count towards
        // max_ifds.
        if (!visited_.insert(at).second) return std::unexpected(TiffError::invalid("IFD loop at " + std::to_string(at)));

        const auto dir = directory_entries(in_.bytes(), at, in_.order(), bigtiff_, limits_.max_entries);
        if (!dir) return std::unexpected(dir.error());

        IfdAt out;
        out.ifd.offset = at;
        read_entries(*dir, base, out.ifd.entries);

        // The next-IFD field follows the last declared entry. If the directory was cut short by
        // the buffer or by max_entries, that position was not reached and no next IFD is reported.
        if (dir->to_read == dir->declared) {
            const std::uint64_t pos = dir->first_entry + dir->to_read * dir->entry_size;
            const auto next = in_.offset(pos, bigtiff_);
            if (next && *next != 0 && *next <= kMax - base) out.next = base + *next;
        }
        // Must come after read_entries(), since the child pointers are themselves entries of this
        // IFD.
        if (limits_.follow_children) read_children(out.ifd, base, depth);
        return out;
    }

private:
    // Fills entries sorted by tag and free of duplicates, as the lookups in Ifd require. An entry
    // that cannot be located or paid for is skipped and the rest go on.
    void read_entries(const Directory& dir, std::uint64_t base, std::vector<Entry>& entries) {
        entries.reserve(dir.to_read);
        for (std::uint64_t i = 0; i < dir.to_read; ++i) {
            const auto span = entry_span(in_.bytes(), dir.first_entry + i * dir.entry_size, in_.order(), bigtiff_, base);
            if (!span) continue;
            // An entry too large for the remaining budget is passed over, but smaller ones after
            // it may still fit.
            if (span->length > budget_ || entries_left_ == 0) continue;
            budget_ -= span->length;
            if (!in_.has(span->offset, span->length)) continue;
            --entries_left_;
            // entry_span() has already refused unknown type codes, so the dereference holds.
            const Type type = *type_from_code(span->type);
            entries.push_back(Entry{span->tag, decode(in_.order(), type, in_.slice(span->offset, span->length)), span->offset});
        }
        // Files write their entries in tag order: the sort is for those that do not.
        const auto by_tag = [](const Entry& a, const Entry& b) { return a.tag < b.tag; };
        // Stable, so that of several entries with one tag the first in the file stays first and is
        // the one kept by unique() below.
        if (!std::is_sorted(entries.begin(), entries.end(), by_tag)) std::stable_sort(entries.begin(), entries.end(), by_tag);
        entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag == b.tag; }),
                      entries.end());
    }

    // A child that fails to parse is just absent; its parent keeps everything else.
    std::optional<Ifd> child_at(std::uint64_t rel, std::uint64_t base, std::uint64_t depth) {
        if (rel > kMax - base) return std::nullopt;
        auto r = ifd(base + rel, base, depth);
        if (!r) return std::nullopt;
        return std::move(r->ifd);
    }

    void read_children(Ifd& ifd, std::uint64_t base, std::uint64_t depth) {
        if (const Value* v = ifd.value(330)) {
            // Each element of tag 330 is the position of one sub-IFD. Their own next fields are
            // not followed.
            for (const std::uint64_t rel : v->to_u64_vec())
                if (auto c = child_at(rel, base, depth + 1)) ifd.sub_ifds.push_back(std::move(*c));
        }
        // These pointers are looked for in every IFD read, so one nested inside a child is found
        // when that child is parsed.
        const std::pair<std::uint16_t, ChildIfd*> pointers[] = {{34665, &ifd.exif}, {34853, &ifd.gps}, {40965, &ifd.interop}};
        for (const auto& [tag, slot] : pointers) {
            const Value* v = ifd.value(tag);
            if (!v) continue;
            const auto rel = v->get_u64(0);
            if (!rel) continue;
            if (auto c = child_at(*rel, base, depth + 1)) *slot = std::move(*c);
        }
    }

    Cursor in_;
    bool bigtiff_;
    Limits limits_;
    // Value bytes still allowed, shared by all IFDs of the parse; overlapping values are charged
    // each time they are read.
    std::uint64_t budget_;
    std::uint64_t entries_left_;
    std::unordered_set<std::uint64_t> visited_;
};

// U is the unsigned type read from the file and E the element type of the same size. Loading U
// settles the byte order before the bits are reinterpreted: 0xFFFE becomes -2 when E is
// std::int16_t.
template <class E, class U, class V>
Value decode_list(std::span<const std::uint8_t> bytes, ByteOrder order) {
    V v;
    v.items.resize(bytes.size() / sizeof(U));
    for (std::size_t i = 0; i < v.items.size(); ++i)
        v.items[i] = std::bit_cast<E>(detail::load<U>(bytes.data() + i * sizeof(U), order));
    return v;
}

// Eight bytes per pair, numerator first. A zero denominator is kept as it stands, so dividing is
// left to whoever uses the pair.
template <class E, class V>
Value decode_pairs(std::span<const std::uint8_t> bytes, ByteOrder order) {
    V v;
    v.items.resize(bytes.size() / 8);
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        const std::uint8_t* p = bytes.data() + i * 8;
        v.items[i] = {std::bit_cast<E>(detail::load<std::uint32_t>(p, order)),
                      std::bit_cast<E>(detail::load<std::uint32_t>(p + 4, order))};
    }
    return v;
}

}  // namespace

// Fewer than four bytes, or no II or MM mark, is a bad header; once the magic number is known, a
// short buffer is reported as truncated instead. variants admits three further magic numbers,
// which share the classic layout.
std::expected<Header, TiffError> header_with(std::span<const std::uint8_t> bytes, bool variants) {
    const auto bad = std::unexpected(TiffError::bad_header());
    if (bytes.size() < 2) return bad;
    if ((bytes[0] != 'I' && bytes[0] != 'M') || bytes[1] != bytes[0] || bytes.size() < 4) return bad;
    const ByteOrder order = bytes[0] == 'I' ? ByteOrder::Little : ByteOrder::Big;
    const Cursor in(bytes, order);
    const std::uint16_t magic = *in.u16(2);
    if (magic == 42 || (variants && (magic == 85 || magic == 0x4F52 || magic == 0x5352))) {
        if (bytes.size() < 8) return std::unexpected(TiffError::truncated(4));
        return Header{order, false, *in.u32(4)};
    }
    if (magic == 43) {
        if (bytes.size() < 6) return std::unexpected(TiffError::truncated(4));
        if (bytes.size() < 8) return std::unexpected(TiffError::truncated(6));
        // BigTIFF states its offset size here. Only 8 is accepted, as the offset fields are read
        // as 64-bit throughout.
        if (*in.u16(4) != 8 || *in.u16(6) != 0) return bad;
        if (bytes.size() < 16) return std::unexpected(TiffError::truncated(8));
        return Header{order, true, *in.u64(8)};
    }
    return bad;
}

std::expected<Tiff, TiffError> parse(std::span<const std::uint8_t> bytes, const Limits& limits) {
    const auto header = header_with(bytes, limits.variants);
    if (!header) return std::unexpected(header.error());
    Ctx ctx(bytes, header->order, header->bigtiff, limits);
    Tiff tiff;
    tiff.order = header->order;
    tiff.bigtiff = header->bigtiff;
    // A zero offset ends the chain. Since ctx refuses repeated positions, a chain that loops back
    // ends with an error instead of running on.
    for (std::uint64_t at = header->first_ifd; at != 0;) {
        auto r = ctx.ifd(at, 0, 0);
        if (!r) {
            // Once one IFD has been read, a later failure only ends the chain and the IFDs so far
            // are returned.
            if (tiff.ifds.empty()) return std::unexpected(r.error());
            break;
        }
        tiff.ifds.push_back(std::move(r->ifd));
        at = r->next;
    }
    // Reached when the header gives 0 as the first offset, so the loop never ran.
    if (tiff.ifds.empty()) return std::unexpected(TiffError::invalid("no IFDs"));
    return tiff;
}

// For an IFD embedded elsewhere, such as in a maker note. It starts with fresh limits and visited
// positions, and reads only this IFD and its children; the next position is returned, not
// followed.
std::expected<IfdAt, TiffError> parse_ifd_at(std::span<const std::uint8_t> bytes, std::uint64_t at, ByteOrder order,
                                             std::uint64_t base, bool bigtiff, const Limits& limits) {
    Ctx ctx(bytes, order, bigtiff, limits);
    return ctx.ifd(at, base, 0);
}

// Works out the extent of a directory without touching its entries. A count larger than the buffer
// can hold is cut, not refused: a classic IFD at 8 in a 50-byte buffer that declares 5 entries has
// its first at 10, and 40 / 12 leaves 3 to read.
std::expected<Directory, TiffError> directory_entries(std::span<const std::uint8_t> bytes, std::uint64_t at,
                                                      ByteOrder order, bool bigtiff, std::uint64_t max_entries) {
    const Cursor in(bytes, order);
    const std::uint64_t head = bigtiff ? 8 : 2;
    std::optional<std::uint64_t> declared;
    if (bigtiff) declared = in.u64(at);
    else if (const auto c = in.u16(at)) declared = *c;
    if (!declared) return std::unexpected(TiffError::truncated(at));
    if (*declared == 0) return std::unexpected(TiffError::invalid("empty IFD at " + std::to_string(at)));
    Directory d;
    d.entry_size = bigtiff ? 20 : 12;
    d.first_entry = at + head;
    d.declared = *declared;
    // The count was read from the bytes just before first_entry, so first_entry is at most the
    // size and the subtraction cannot wrap.
    const std::uint64_t fit = (bytes.size() - d.first_entry) / d.entry_size;
    d.to_read = std::min({d.declared, fit, max_entries});
    if (d.to_read == 0) return std::unexpected(TiffError::truncated(at));
    return d;
}

// Finds where the value bytes of one entry lie, as an absolute position. Absent for an unknown
// type, an arithmetic overflow or bytes outside the buffer, so a returned span can be sliced
// directly.
std::optional<SpanInfo> entry_span(std::span<const std::uint8_t> bytes, std::uint64_t position, ByteOrder order,
                                   bool bigtiff, std::uint64_t base) {
    const Cursor in(bytes, order);
    const auto tag = in.u16(position);
    const auto type_code = position <= kMax - 2 ? in.u16(position + 2) : std::nullopt;
    if (!tag || !type_code) return std::nullopt;
    const auto type = type_from_code(*type_code);
    if (!type) return std::nullopt;
    const std::uint64_t field_size = bigtiff ? 8 : 4;
    const std::uint64_t count_size = bigtiff ? 8 : 4;
    const std::uint64_t field_at = position + 4 + count_size;
    // The overflow test comes first, so a field_at that wrapped is never used.
    if (position > kMax - 4 - count_size - field_size || !in.has(position + 4, count_size + field_size)) return std::nullopt;
    const std::uint64_t count = *in.offset(position + 4, bigtiff);
    const std::uint64_t size = element_size(*type);
    // Guards count * size, as a wrapped length could look small enough to pass the later checks.
    if (count > kMax / size) return std::nullopt;
    SpanInfo s{count, field_at, count * size, *tag, *type_code};
    // Short values sit in the field itself, longer ones at the offset it holds. In a classic file
    // two Shorts take 4 bytes and stay inline, while three take 6 and are stored elsewhere;
    // BigTIFF has room for 8 bytes.
    if (s.length > field_size) {
        const std::uint64_t rel = *in.offset(field_at, bigtiff);
        if (rel > kMax - base) return std::nullopt;
        s.offset = base + rel;
    }
    if (!in.has(s.offset, s.length)) return std::nullopt;
    return s;
}

// The element count comes from the length of bytes, so the caller must pass exactly the value's
// bytes.
Value decode(ByteOrder order, Type type, std::span<const std::uint8_t> bytes) {
    switch (type) {
        case Type::Byte: return Value::Byte{{bytes.begin(), bytes.end()}};
        case Type::Undefined: return Value::Undefined{{bytes.begin(), bytes.end()}};
        case Type::SByte: {
            Value::SByte v;
            v.items.reserve(bytes.size());
            for (const std::uint8_t b : bytes) v.items.push_back(static_cast<std::int8_t>(b));
            return v;
        }
        case Type::Ascii: {
            std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Text ends at the first NUL and anything after it is dropped; without a NUL, find()
            // gives npos and all of it is kept.
            return Value::Ascii{detail::utf8_lossy(text.substr(0, text.find('\0')))};
        }
        case Type::Short: return decode_list<std::uint16_t, std::uint16_t, Value::Short>(bytes, order);
        case Type::SShort: return decode_list<std::int16_t, std::uint16_t, Value::SShort>(bytes, order);
        case Type::Long: return decode_list<std::uint32_t, std::uint32_t, Value::Long>(bytes, order);
        case Type::SLong: return decode_list<std::int32_t, std::uint32_t, Value::SLong>(bytes, order);
        case Type::Float: return decode_list<float, std::uint32_t, Value::Float>(bytes, order);
        case Type::Ifd: return decode_list<std::uint32_t, std::uint32_t, Value::Ifd>(bytes, order);
        case Type::Double: return decode_list<double, std::uint64_t, Value::Double>(bytes, order);
        case Type::Long8: return decode_list<std::uint64_t, std::uint64_t, Value::Long8>(bytes, order);
        case Type::SLong8: return decode_list<std::int64_t, std::uint64_t, Value::SLong8>(bytes, order);
        case Type::Ifd8: return decode_list<std::uint64_t, std::uint64_t, Value::Ifd8>(bytes, order);
        case Type::Rational: return decode_pairs<std::uint32_t, Value::Rational>(bytes, order);
        case Type::SRational: return decode_pairs<std::int32_t, Value::SRational>(bytes, order);
    }
    return {};
}

}  // namespace zorva::tiff::reader
