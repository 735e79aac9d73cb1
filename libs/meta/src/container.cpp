// Choosing the container walk by the leading bytes, and the PNG, WebP and TIFF walks.

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "text.h"
#include "zorva/meta/container.h"
#include "zorva/meta/cr3.h"
#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

namespace zorva::meta::container {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool starts_with(Bytes b, std::size_t at, const char* text, std::size_t n) {
    return detail::fits(at, n, b.size()) && std::memcmp(b.data() + at, text, n) == 0;
}

// An EXIF chunk's data without its "Exif\0\0" identifier, where it has one.
std::vector<std::uint8_t> exif_payload(Bytes data) {
    if (data.size() >= 6 && std::memcmp(data.data(), "Exif", 5) == 0) data = data.subspan(6);
    return {data.begin(), data.end()};
}

// The XMP text of an uncompressed "XML:com.adobe.xmp" iTXt chunk.
std::optional<std::string> itxt_xmp(Bytes d) {
    static constexpr char KEY[] = "XML:com.adobe.xmp";  // + NUL: 18 bytes
    if (d.size() < 21 || std::memcmp(d.data(), KEY, sizeof KEY) != 0 || d[18] != 0) return std::nullopt;
    auto language_end = std::find(d.begin() + 20, d.end(), std::uint8_t{0});
    if (language_end == d.end()) return std::nullopt;
    auto keyword_end = std::find(language_end + 1, d.end(), std::uint8_t{0});
    if (keyword_end == d.end()) return std::nullopt;
    return detail::utf8_lossy(Bytes(keyword_end + 1, d.end()));
}

Embedded fujifilm(Bytes b) {
    if (b.size() < 92) return {};
    std::uint32_t offset = detail::be32(b, 84);
    std::uint32_t length = detail::be32(b, 88);
    if (offset == 0 || offset > b.size()) return {};
    std::size_t n = std::min<std::uint64_t>(length, b.size() - offset);
    return jpeg_segments(b.subspan(offset, n));
}

Embedded from_cr3(Bytes b, const cr3::Cr3& parsed) {
    Embedded out;
    out.exif = cr3::merged_exif(parsed, b);
    if (parsed.xmp && detail::fits(parsed.xmp->offset, parsed.xmp->length, b.size()))
        out.xmp = detail::utf8_lossy(b.subspan(parsed.xmp->offset, parsed.xmp->length));
    return out;
}

Embedded from_tiff(Bytes b) {
    Embedded out;
    auto t = tiff::Tiff::parse(b);
    if (!t) return out;
    out.exif.emplace(b.begin(), b.end());
    if (t->ifds.empty()) return out;
    const tiff::Ifd& ifd0 = t->ifds.front();
    if (auto x = ifd0.bytes(700)) out.xmp = detail::utf8_lossy(*x);
    if (auto icc = ifd0.bytes(34675)) out.icc.emplace(icc->begin(), icc->end());
    if (const tiff::Value* v = ifd0.value(33723)) {
        if (v->type() == tiff::Type::Byte || v->type() == tiff::Type::Undefined) {
            auto raw = v->bytes();
            out.iptc.emplace(raw->begin(), raw->end());
        } else {
            out.iptc = tiff::encode(t->order, *v);
        }
    }
    return out;
}

}  // namespace

Embedded png_chunks(Bytes b) {
    Embedded out;
    if (b.size() < 20) return out;
    std::size_t p = 8;
    for (;;) {
        std::uint32_t n = detail::be32(b, p);
        if (!detail::fits(p + 8, n, b.size())) break;
        Bytes data = b.subspan(p + 8, n);
        if (starts_with(b, p + 4, "eXIf", 4)) {
            out.exif = exif_payload(data);
        } else if (starts_with(b, p + 4, "iTXt", 4)) {
            if (auto x = itxt_xmp(data)) out.xmp = std::move(*x);
        } else if (starts_with(b, p + 4, "IEND", 4)) {
            break;
        }
        std::uint64_t next = std::uint64_t{p} + 12 + n;
        if (next + 12 > b.size()) break;
        p = static_cast<std::size_t>(next);
    }
    return out;
}

Embedded webp_chunks(Bytes b) {
    Embedded out;
    if (b.size() < 20) return out;
    std::size_t p = 12;
    for (;;) {
        std::uint32_t s = detail::le32(b, p + 4);
        if (!detail::fits(p + 8, s, b.size())) break;
        Bytes data = b.subspan(p + 8, s);
        if (starts_with(b, p, "EXIF", 4)) out.exif = exif_payload(data);
        else if (starts_with(b, p, "ICCP", 4)) out.icc.emplace(data.begin(), data.end());
        else if (starts_with(b, p, "XMP ", 4)) out.xmp = detail::utf8_lossy(data);
        std::uint64_t next = std::uint64_t{p} + 8 + s + (s & 1);
        if (next + 8 > b.size()) break;
        p = static_cast<std::size_t>(next);
    }
    return out;
}

Embedded embedded(Bytes b) {
    if (starts_with(b, 0, "FUJIFILMCCD-RAW", 15)) return fujifilm(b);
    if (auto parsed = cr3::parse_cr3(b)) return from_cr3(b, *parsed);
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_segments(b);
    static constexpr std::uint8_t PNG[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::equal(PNG, PNG + 8, b.begin())) return png_chunks(b);
    if (starts_with(b, 0, "RIFF", 4) && starts_with(b, 8, "WEBP", 4)) return webp_chunks(b);
    return from_tiff(b);
}

}  // namespace zorva::meta::container
