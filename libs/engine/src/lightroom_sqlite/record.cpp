// Varints, record headers and serial types, and the database's texts turned into UTF-8.

#include <bit>
#include <cmath>

#include "zorva/base/unicode.h"
#include "zorva/engine/lightroom_sqlite.h"

namespace zorva::engine::lightroom_sqlite {

namespace {

std::unexpected<std::string> record_fail(std::string_view message) { return std::unexpected(std::string(message)); }

// Bytes a serial type's value takes in the body.
std::uint64_t serial_width(std::uint64_t serial) {
    static constexpr std::uint8_t WIDTHS[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (serial < 12) return WIDTHS[serial];
    // From 12 up, even types are blobs and odd ones texts, and the rounding gives both the right
    // length: 18 and 19 both take 3 bytes.
    return (serial - 12) / 2;
}

// Needs a width of at least 1, since the first byte is read for the sign; decode_record calls it
// only for types 1 to 6.
std::int64_t signed_big_endian(const std::uint8_t* p, std::size_t width) {
    // Starting from all ones extends a negative sign to 64 bits: FF FE becomes -2, not 65,534.
    std::uint64_t v = (p[0] & 0x80) ? ~std::uint64_t{0} : 0;
    for (std::size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

}  // namespace

// Moves offset past the bytes it reads, so calls in a row walk through a header. 81 00 gives 1,
// then 1 * 128 + 0 = 128.
std::expected<std::uint64_t, std::string> read_varint(Bytes bytes, std::size_t& offset) {
    std::uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        if (offset >= bytes.size()) return record_fail("truncated SQLite varint");
        const std::uint8_t b = bytes[offset++];
        // The ninth byte gives all eight bits and has no continuation flag: 8 * 7 + 8 makes
        // exactly 64.
        if (i == 8) return (v << 8) | b;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return v;
    }
    return v;
}

std::expected<std::string, std::string> decode_text(Bytes text, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) {
        if (!base::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())))
            return record_fail("invalid UTF-8 SQLite text");
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    }
    if (text.size() % 2 != 0) return record_fail("odd-length UTF-16 SQLite text");
    const bool little = encoding == TextEncoding::Utf16Le;
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        return little ? (text[i] | (text[i + 1] << 8)) : ((text[i] << 8) | text[i + 1]);
    };
    std::string out;
    // Two bytes of UTF-16 become at most three of UTF-8, and a four-byte pair stays at four, so
    // half as much again is enough.
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint32_t u = unit(i);
        // A high surrogate must be followed by a low one. D83D DE00 gives 10000 + F400 + 200 =
        // 1F600 in hex. A lone half of either kind fails the whole text.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= text.size()) return record_fail("invalid UTF-16 SQLite text");
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return record_fail("invalid UTF-16 SQLite text");
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return record_fail("invalid UTF-16 SQLite text");
        }
        base::append_utf8(out, static_cast<char32_t>(u));
    }
    return out;
}

// The bytes 03 01 13 05 61 62 63 have a 3-byte header with types 1 and 19, and decode as the
// integer 5 and the text abc. A record may hold fewer values than column_count, and the result is
// then shorter too; more is an error.
std::expected<std::vector<Value>, std::string> decode_record(Bytes payload, std::uint32_t column_count,
                                                             TextEncoding encoding) {
    std::size_t offset = 0;
    auto header_length = read_varint(payload, offset);
    if (!header_length) return std::unexpected(header_length.error());
    // The header length counts its own varint, so it can't be less than what was just read.
    if (*header_length > payload.size() || *header_length < offset)
        return record_fail("invalid SQLite record header length");
    const std::size_t header_end = static_cast<std::size_t>(*header_length);
    const std::size_t types_start = offset;

    // The header first, only counted, so that the values are reserved once and exactly.
    std::size_t count = 0;
    while (offset < header_end) {
        if (count == column_count) return record_fail("SQLite record has more columns than table schema");
        if (auto serial = read_varint(payload, offset); !serial) return std::unexpected(serial.error());
        ++count;
    }
    // The last varint may have run over the header's end into the body, which the loop condition
    // alone doesn't notice.
    if (offset != header_end) return record_fail("SQLite record header is malformed");

    std::vector<Value> values;
    values.reserve(count);
    offset = types_start;
    std::size_t body = header_end;
    for (std::size_t c = 0; c < count; ++c) {
        // Can't fail here: the counting pass has already read these same bytes.
        const std::uint64_t serial = *read_varint(payload, offset);
        if (serial == 10 || serial == 11) return record_fail("reserved SQLite serial type");
        const std::uint64_t width = serial_width(serial);
        // body starts within the payload and grows only by widths that passed this test, so the
        // subtraction never wraps.
        if (width > payload.size() - body) return record_fail("SQLite record body is truncated");
        const std::uint8_t* p = payload.data() + body;
        const std::size_t w = static_cast<std::size_t>(width);
        if (serial == 0) {
            values.emplace_back(Null{});
        } else if (serial <= 6) {
            values.emplace_back(signed_big_endian(p, w));
        } else if (serial == 7) {
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < 8; ++i) bits = (bits << 8) | p[i];
            const double real = std::bit_cast<double>(bits);
            // Infinities and NaN are refused, so later code meets only finite reals.
            if (!std::isfinite(real)) return record_fail("non-finite SQLite real value");
            values.emplace_back(real);
        } else if (serial == 8 || serial == 9) {
            // Types 8 and 9 are the integers 0 and 1 themselves and take no body bytes.
            values.emplace_back(static_cast<std::int64_t>(serial - 8));
        } else if (serial % 2 == 0) {
            values.emplace_back(Blob(p, p + w));
        } else {
            auto text = decode_text(Bytes(p, w), encoding);
            if (!text) return std::unexpected(text.error());
            values.emplace_back(std::move(*text));
        }
        body += w;
    }
    return values;
}

}  // namespace zorva::engine::lightroom_sqlite
