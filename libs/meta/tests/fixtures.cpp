/*
 * Assembles image files in memory by appending to byte vectors, so that a test can choose their
 * exact content. The container builders derive the length fields from the data they are given and
 * copy markers and chunk types as they come. TIFF streams come from the TIFF writer, and
 * exif_payload wraps them for use as a JPEG segment.
 */
#include "fixtures.h"

namespace zorva::meta::testing {

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void put_be16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put_be32(Bytes& out, std::uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}
void put_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

tiff::Value ascii(std::string text) { return tiff::Value::Ascii{std::move(text)}; }
tiff::Value shorts(std::vector<std::uint16_t> v) { return tiff::Value::Short{std::move(v)}; }
tiff::Value rationals(std::vector<std::pair<std::uint32_t, std::uint32_t>> v) {
    return tiff::Value::Rational{std::move(v)};
}
tiff::Value undefined(const Bytes& b) { return tiff::Value::Undefined{b}; }

Bytes tiff_stream(const tiff::IfdBuilder& ifd0, tiff::ByteOrder order) {
    tiff::TiffWriter w{order, false};
    return *w.write({ifd0});
}

Bytes jpeg(const std::vector<std::pair<std::uint8_t, Bytes>>& segments) {
    Bytes out{0xFF, 0xD8};
    for (const auto& [marker, payload] : segments) {
        out.push_back(0xFF);
        out.push_back(marker);
        // The length counts its own two bytes but not the marker: 60,000 bytes of payload give
        // 60,002. A payload may have at most 65,533 bytes, as put_be16 keeps the low 16 bits.
        put_be16(out, static_cast<std::uint32_t>(payload.size() + 2));
        append(out, payload);
    }
    // The SOS length of 2 covers just the field itself, so the two zero bytes after it stand as
    // scan data.
    append(out, Bytes{0xFF, 0xDA, 0x00, 0x02, 0x00, 0x00, 0xFF, 0xD9});
    return out;
}

Bytes exif_payload(const Bytes& tiff) {
    // The explicit length keeps both NULs; a view made from the bare literal would end at the
    // first.
    Bytes out = bytes_of(std::string_view("Exif\0\0", 6));
    append(out, tiff);
    return out;
}

Bytes png(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const std::string& type, const Bytes& data) {
        put_be32(out, static_cast<std::uint32_t>(data.size()));
        append(out, type);
        append(out, data);
        put_be32(out, 0);
    };
    for (const auto& [type, data] : chunks) chunk(type, data);
    chunk("IEND", {});
    return out;
}

Bytes webp(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes body = bytes_of("WEBP");
    for (const auto& [code, data] : chunks) {
        append(body, code);
        put_le32(body, static_cast<std::uint32_t>(data.size()));
        append(body, data);
        if (data.size() % 2) body.push_back(0);
    }
    Bytes out = bytes_of("RIFF");
    // Counts "WEBP" and the chunks with their padding, but not the 8 bytes of "RIFF" and this
    // field.
    put_le32(out, static_cast<std::uint32_t>(body.size()));
    append(out, body);
    return out;
}

}  // namespace zorva::meta::testing
