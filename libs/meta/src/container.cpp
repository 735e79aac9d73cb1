// Choosing the container walk by the leading bytes, and the walks of PNG, WebP, TIFF, HEIF
// and AVIF, JPEG XL and PSD files.

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "inflate.h"
#include "text.h"
#include "zorva/meta/container.h"
#include "zorva/meta/cr3.h"
#include "zorva/heif/container.h"
#include "zorva/meta/photoshop.h"
#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

namespace zorva::meta::container {

namespace {

using Bytes = std::span<const std::uint8_t>;

// A compressed profile text may grow to this before it is given up.
constexpr std::size_t MAX_PROFILE_TEXT = std::size_t{64} << 20;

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
    return detail::xmp_text(Bytes(keyword_end + 1, d.end()));
}

// ImageMagick's "Raw profile type <name>" text chunks: a line with the name, one with the
// byte count, then the bytes in hexadecimal over several lines. The bytes as far as the
// hexadecimal goes, at most the count.
std::optional<std::vector<std::uint8_t>> raw_profile(std::string_view text) {
    std::size_t at = 0;
    for (int line = 0; line < 2; ++line) {  // the name, then the count
        at = text.find_first_not_of("\n ", at);
        if (at == std::string_view::npos) return std::nullopt;
        if (line == 0) at = text.find('\n', at);
    }
    std::uint64_t count = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        count = count * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (count > text.size()) return std::nullopt;  // more than the text can hold
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(count));
    int high = -1;
    for (; at < text.size() && out.size() < count; ++at) {
        const char c = text[at];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == '\n' || c == '\r' || c == ' ') continue;
        else break;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

// The text of a tEXt or zTXt chunk whose keyword is `key`.
std::optional<std::string> png_text(std::string_view type, Bytes d, std::string_view key) {
    if (d.size() <= key.size() || std::memcmp(d.data(), key.data(), key.size()) != 0 || d[key.size()] != 0) {
        return std::nullopt;
    }
    Bytes rest = d.subspan(key.size() + 1);
    if (type == "tEXt") return std::string(detail::as_text(rest));
    if (rest.empty() || rest[0] != 0) return std::nullopt;  // zTXt: deflate is the only method
    auto inflated = detail::inflate(rest.subspan(1), MAX_PROFILE_TEXT);
    if (!inflated) return std::nullopt;
    return std::string(inflated->begin(), inflated->end());
}

// ImageMagick's profiles in PNG text chunks, each used where the chunk the format defines
// for it is missing: EXIF ("exif", or "APP1" with its identifier), IPTC ("iptc": datasets,
// or Photoshop resources holding them; "8bim": Photoshop resources) and XMP ("xmp").
struct RawProfiles {
    std::optional<std::vector<std::uint8_t>> exif, iptc, xmp;
};

void read_raw_profile(std::string_view type, Bytes d, RawProfiles& r) {
    static constexpr std::string_view KEY = "Raw profile type ";
    if (d.size() < KEY.size() || std::memcmp(d.data(), KEY.data(), KEY.size()) != 0) return;
    const auto nul = std::find(d.begin(), d.end(), std::uint8_t{0});
    const std::string name(d.begin() + KEY.size(), nul);
    auto text = png_text(type, d, detail::as_text(Bytes(d.begin(), nul)));
    if (!text) return;
    auto bytes = raw_profile(*text);
    if (!bytes) return;
    if (name == "exif" || name == "APP1") {
        r.exif = exif_payload(*bytes);
    } else if (name == "iptc" || name == "8bim") {
        const bool resources = bytes->size() >= 4 && std::memcmp(bytes->data(), "8BIM", 4) == 0;
        if (!resources) {
            if (name == "iptc") r.iptc = std::move(bytes);
        } else if (!r.iptc) {
            for (const auto& res : photoshop::resources(*bytes)) {
                if (res.id == 0x0404) {
                    r.iptc.emplace(res.data.begin(), res.data.end());
                    break;
                }
            }
        }
    } else if (name == "xmp") {
        r.xmp = std::move(bytes);
    }
}

// HEIF and AVIF: the EXIF and XMP items that describe the primary image, and its profile.
Embedded heif_items(Bytes b) {
    Embedded out;
    const auto c = heif::Container::open(b);
    if (!c) return out;
    if (auto exif = c->exif(c->primary()); exif && *exif) out.exif = std::move(**exif);
    if (const auto id = c->xmp_item(c->primary())) {
        if (const auto bytes = c->data(*id)) out.xmp = detail::xmp_text(detail::as_text(*bytes));
    }
    if (const auto props = c->properties(c->primary()); props && props->icc) {
        out.icc.emplace(props->icc->begin(), props->icc->end());
    }
    return out;
}

// The JPEG XL container's first "Exif" and "xml " boxes, also when Brotli-compressed in a
// "brob" box. An EXIF box starts with the offset of the TIFF header after its first 4 bytes.
Embedded jxl_boxes(Bytes b) {
    Embedded out;
    std::size_t p = 0;
    while (p + 8 <= b.size() && !(out.exif && out.xmp)) {
        std::uint64_t size = detail::be32(b, p);
        std::size_t head = 8;
        if (size == 1) {
            if (p + 16 > b.size()) break;
            size = detail::be64(b, p + 8);
            head = 16;
        } else if (size == 0) {
            size = b.size() - p;
        }
        if (size < head || !detail::fits(p, size, b.size())) break;
        Bytes type = b.subspan(p + 4, 4), data = b.subspan(p + head, static_cast<std::size_t>(size) - head);
        std::optional<std::vector<std::uint8_t>> unpacked;
        if (starts_with(type, 0, "brob", 4) && data.size() >= 4) {
            type = data.subspan(0, 4);
            const bool wanted = (starts_with(type, 0, "Exif", 4) && !out.exif) || (starts_with(type, 0, "xml ", 4) && !out.xmp);
            if (wanted) unpacked = detail::unbrotli(data.subspan(4), MAX_PROFILE_TEXT);
            data = unpacked ? Bytes(*unpacked) : Bytes{};
        }
        if (starts_with(type, 0, "Exif", 4) && !out.exif && data.size() >= 4) {
            const std::uint32_t offset = detail::be32(data, 0);
            if (offset < data.size() - 4) out.exif.emplace(data.begin() + 4 + offset, data.end());
        } else if (starts_with(type, 0, "xml ", 4) && !out.xmp && !data.empty()) {
            out.xmp = detail::xmp_text(data);
        }
        p += static_cast<std::size_t>(size);
    }
    return out;
}

// A PSD or PSB file's image resources: IPTC (1028), ICC (1039), EXIF (1058) and XMP (1060).
// The last of each counts, as the decoder takes them.
Embedded psd_resources(Bytes b) {
    Embedded out;
    if (b.size() < 30) return out;
    const std::uint64_t mode_data = detail::be32(b, 26);
    const std::uint64_t at = 30 + mode_data;
    if (!detail::fits(at, 4, b.size())) return out;
    const std::uint64_t length = std::min<std::uint64_t>(detail::be32(b, at), b.size() - at - 4);
    for (const auto& r : photoshop::resources(b.subspan(at + 4, length))) {
        const std::vector<std::uint8_t> data(r.data.begin(), r.data.end());
        switch (r.id) {
            case 1028: out.iptc = data; break;
            case 1039: out.icc = data; break;
            case 1058: out.exif = exif_payload(r.data); break;
            case 1060: out.xmp = detail::xmp_text(r.data); break;
            default: break;
        }
    }
    return out;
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
        out.xmp = detail::xmp_text(b.subspan(parsed.xmp->offset, parsed.xmp->length));
    return out;
}

// `exif` stays empty: the whole file is the EXIF stream, which the caller copies if it must.
InPlace from_tiff(Bytes b) {
    InPlace found;
    auto t = tiff::Tiff::parse(b);
    if (!t) return found;
    found.file_is_exif = true;
    if (t->ifds.empty()) return found;
    Embedded& out = found.blocks;
    const tiff::Ifd& ifd0 = t->ifds.front();
    if (auto x = ifd0.bytes(700)) out.xmp = detail::xmp_text(*x);
    if (auto icc = ifd0.bytes(34675)) out.icc.emplace(icc->begin(), icc->end());
    if (const tiff::Value* v = ifd0.value(33723)) {
        if (v->type() == tiff::Type::Byte || v->type() == tiff::Type::Undefined) {
            auto raw = v->bytes();
            out.iptc.emplace(raw->begin(), raw->end());
        } else {
            out.iptc = tiff::encode(t->order, *v);
        }
    }
    return found;
}

}  // namespace

Embedded png_chunks(Bytes b) {
    Embedded out;
    if (b.size() < 20) return out;
    RawProfiles raw;
    std::size_t p = 8;
    for (;;) {
        std::uint32_t n = detail::be32(b, p);
        if (!detail::fits(p + 8, n, b.size())) break;
        Bytes data = b.subspan(p + 8, n);
        if (starts_with(b, p + 4, "eXIf", 4)) {
            out.exif = exif_payload(data);
        } else if (starts_with(b, p + 4, "iTXt", 4)) {
            if (auto x = itxt_xmp(data)) out.xmp = std::move(*x);
        } else if (starts_with(b, p + 4, "tEXt", 4) || starts_with(b, p + 4, "zTXt", 4)) {
            read_raw_profile(detail::as_text(b.subspan(p + 4, 4)), data, raw);
        } else if (starts_with(b, p + 4, "IEND", 4)) {
            break;
        }
        std::uint64_t next = std::uint64_t{p} + 12 + n;
        if (next + 12 > b.size()) break;
        p = static_cast<std::size_t>(next);
    }
    if (!out.exif && raw.exif) out.exif = std::move(raw.exif);
    if (!out.xmp && raw.xmp) out.xmp = detail::xmp_text(*raw.xmp);
    if (raw.iptc) out.iptc = std::move(raw.iptc);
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
        else if (starts_with(b, p, "XMP ", 4)) out.xmp = detail::xmp_text(data);
        std::uint64_t next = std::uint64_t{p} + 8 + s + (s & 1);
        if (next + 8 > b.size()) break;
        p = static_cast<std::size_t>(next);
    }
    return out;
}

InPlace embedded_in_place(Bytes b) {
    if (starts_with(b, 0, "FUJIFILMCCD-RAW", 15)) return {fujifilm(b)};
    if (auto parsed = cr3::parse_cr3(b)) return {from_cr3(b, *parsed)};
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_segments_in_place(b);
    static constexpr std::uint8_t PNG[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::equal(PNG, PNG + 8, b.begin())) return {png_chunks(b)};
    if (starts_with(b, 0, "RIFF", 4) && starts_with(b, 8, "WEBP", 4)) return {webp_chunks(b)};
    static constexpr std::uint8_t JXL[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (b.size() >= 12 && std::equal(JXL, JXL + 12, b.begin())) return {jxl_boxes(b)};
    if (starts_with(b, 0, "8BPS", 4)) return {psd_resources(b)};
    if (starts_with(b, 4, "ftyp", 4)) return {heif_items(b)};
    return from_tiff(b);
}

Embedded embedded(Bytes b) {
    InPlace found = embedded_in_place(b);
    if (found.file_is_exif) found.blocks.exif.emplace(b.begin(), b.end());
    if (found.exif_at) found.blocks.exif.emplace(found.exif_at->begin(), found.exif_at->end());
    return std::move(found.blocks);
}

}  // namespace zorva::meta::container
