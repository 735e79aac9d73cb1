// Varints, record headers and serial types, and the database's texts turned into UTF-8.

#include <bit>
#include <cmath>
#include <cstring>

#include "varint.h"
#include "zorva/base/unicode.h"
#include "zorva/sqlitefile/database.h"

namespace zorva::sqlitefile {

namespace {

std::unexpected<Error> record_fail(std::string_view message) {
    return std::unexpected(Error::malformed(std::string(message)));
}

// Bytes a serial type's value takes in the body.
std::uint64_t serial_width(std::uint64_t serial) {
    // Types 10 and 11 get width 0 here, but decode_record refuses them before it asks for their
    // width.
    static constexpr std::uint8_t WIDTHS[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (serial < 12) return WIDTHS[serial];
    // Even types from 12 up are blobs and odd ones texts, so 16 and 17 both give 2 bytes.
    return (serial - 12) / 2;
}

// Starting from all ones when the top bit is set makes the shifts extend the sign: FF FE becomes
// -2. The width must be at least 1, since p[0] is read before the loop.
std::int64_t signed_big_endian(const std::uint8_t* p, std::size_t width) {
    std::uint64_t v = (p[0] & 0x80) ? ~std::uint64_t{0} : 0;
    for (std::size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

// The text as UTF-8 appended to `out`; the refusal's message otherwise (`out` then partly
// written).
const char* append_text(Bytes text, TextEncoding encoding, std::string& out) {
    if (encoding == TextEncoding::Utf8) {
        const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
        // Most texts are ASCII: eight bytes at a time up to the first other byte.
        std::size_t ascii = 0;
        for (std::uint64_t word; ascii + 8 <= view.size(); ascii += 8) {
            std::memcpy(&word, view.data() + ascii, 8);
            // The mask finds a high bit in any of the eight bytes and is the same for each, so the
            // machine's byte order does not matter.
            if (word & 0x8080808080808080ull) break;
        }
        // What precedes `ascii` is pure ASCII, so the cut falls between characters and only the
        // rest needs validating. The check comes before the append, so a refused UTF-8 text leaves
        // `out` unchanged.
        if (!base::is_valid_utf8(view.substr(ascii))) return "invalid UTF-8 SQLite text";
        out.append(view);
        return nullptr;
    }
    if (text.size() % 2 != 0) return "odd-length UTF-16 SQLite text";
    const bool little = encoding == TextEncoding::Utf16Le;
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        return little ? (text[i] | (text[i + 1] << 8)) : ((text[i] << 8) | text[i + 1]);
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= text.size()) return "invalid UTF-16 SQLite text";
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return "invalid UTF-16 SQLite text";
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the
            // low half, which would be refused on its own.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return "invalid UTF-16 SQLite text";
        }
        base::append_utf8(out, static_cast<char32_t>(u));
    }
    return nullptr;
}

}  // namespace

// On failure `offset` may already have moved past the bytes that were read.
Result<std::uint64_t> read_varint(Bytes bytes, std::size_t& offset) {
    std::uint64_t v = 0;
    if (!detail::varint_at(bytes, offset, v)) return record_fail("truncated SQLite varint");
    return v;
}

Result<std::string> decode_text(Bytes text, TextEncoding encoding) {
    std::string out;
    // A two-byte UTF-16 unit becomes at most three UTF-8 bytes and a four-byte pair stays at four,
    // so half as much again is enough.
    out.reserve(text.size() + text.size() / 2);
    if (const char* refused = append_text(text, encoding, out)) return record_fail(refused);
    return out;
}

Result<Record> decode_record(Bytes payload, std::uint32_t column_count, TextEncoding encoding) {
    std::size_t offset = 0;
    auto header_length = read_varint(payload, offset);
    if (!header_length) return std::unexpected(header_length.error());
    // The header length counts its own varint, so it cannot be less than the offset just reached.
    if (*header_length > payload.size() || *header_length < offset)
        return record_fail("invalid SQLite record header length");
    const std::size_t header_end = static_cast<std::size_t>(*header_length);
    const std::size_t types_start = offset;

    // The header first, only counted, so that the cells and the bytes are reserved once.
    std::size_t count = 0;
    std::uint64_t variable = 0;  // bytes of texts and blobs, as far as the payload holds them
    while (offset < header_end) {
        // Fewer cells than columns are accepted; column_count is kept beside the shorter cell
        // list.
        if (count == column_count) return record_fail("SQLite record has more columns than table schema");
        std::uint64_t serial = 0;
        if (!detail::varint_at(payload, offset, serial)) return record_fail("truncated SQLite varint");
        // Each width is capped because a serial type can claim nearly 2^63 bytes, which would wrap
        // the sum or ask for a huge reservation.
        if (serial >= 12) variable += std::min<std::uint64_t>(serial_width(serial), payload.size());
        ++count;
    }
    // A last varint that runs over into the body leaves offset past header_end.
    if (offset != header_end) return record_fail("SQLite record header is malformed");

    Record record;
    record.column_count = column_count;
    record.cells.reserve(count);
    variable = std::min<std::uint64_t>(variable, payload.size());
    record.bytes.reserve(static_cast<std::size_t>(encoding == TextEncoding::Utf8 ? variable : variable + variable / 2));
    offset = types_start;
    std::size_t body = header_end;
    for (std::size_t c = 0; c < count; ++c) {
        std::uint64_t serial = 0;
        // The result needs no check: the counting pass has already read these same varints from
        // the same offsets.
        detail::varint_at(payload, offset, serial);
        if (serial == 10 || serial == 11) return record_fail("reserved SQLite serial type");
        const std::uint64_t width = serial_width(serial);
        // body never exceeds payload.size(), so the subtraction cannot wrap, and a width that
        // passes fits std::size_t.
        if (width > payload.size() - body) return record_fail("SQLite record body is truncated");
        const std::uint8_t* p = payload.data() + body;
        const std::size_t w = static_cast<std::size_t>(width);
        Record::Cell cell;
        if (serial == 0) {
            cell.kind = Record::Kind::Null;
        } else if (serial <= 6) {
            cell = {static_cast<std::uint64_t>(signed_big_endian(p, w)), 0, Record::Kind::Integer};
        } else if (serial == 7) {
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
            if (!std::isfinite(std::bit_cast<double>(bits))) return record_fail("non-finite SQLite real value");
            cell = {bits, 0, Record::Kind::Real};
        } else if (serial == 8 || serial == 9) {
            // Types 8 and 9 are the constants 0 and 1 and take no body bytes.
            cell = {serial - 8, 0, Record::Kind::Integer};
        } else {
            // The cell keeps an offset, not a pointer, so it still holds if the string
            // reallocates. The length is measured after the append because UTF-16 changes size on
            // conversion.
            const std::size_t start = record.bytes.size();
            if (serial % 2 == 0) {
                record.bytes.append(reinterpret_cast<const char*>(p), w);
            } else if (const char* refused = append_text(Bytes(p, w), encoding, record.bytes)) {
                return record_fail(refused);
            }
            cell = {start, static_cast<std::uint32_t>(record.bytes.size() - start),
                    serial % 2 == 0 ? Record::Kind::Blob : Record::Kind::Text};
        }
        record.cells.push_back(cell);
        body += w;
    }
    return record;
}

}  // namespace zorva::sqlitefile
