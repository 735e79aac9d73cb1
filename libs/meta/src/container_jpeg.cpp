// The marker walk of a JPEG: APP1 EXIF and XMP, APP2 ICC chunks, APP13 IPTC, and without
// that an AFCP or FotoStation trailer's IPTC. The first EXIF and XMP win; ICC and
// extended-XMP chunks accumulate, and so do the APP13 segments of a Photoshop resource block
// split across several and the IPTC resources within it.

#include <algorithm>
#include <cstring>
#include <utility>

#include "bytes.h"
#include "text.h"
#include "zorva/meta/container.h"
#include "zorva/meta/iptc.h"
#include "zorva/meta/photoshop.h"

namespace zorva::meta::container {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr char XMP_ID[] = "http://ns.adobe.com/xap/1.0/";                // + NUL: 29 bytes
constexpr char XMP_EXT_ID[] = "http://ns.adobe.com/xmp/extension/";      // + NUL: 35 bytes
constexpr char ICC_ID[] = "ICC_PROFILE";                                 // + NUL: 12 bytes
constexpr char PHOTOSHOP_ID[] = "Photoshop 3.0";                         // + NUL: 14 bytes

// `id` with its terminating NUL at the start of `b`.
template <std::size_t N>
bool starts_with_id(Bytes b, const char (&id)[N]) {
    return b.size() >= N && std::memcmp(b.data(), id, N) == 0;
}

struct Chunk {
    std::uint32_t order = 0;
    Bytes data;
};

std::vector<std::uint8_t> join(std::vector<Chunk>& chunks) {
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.order < b.order; });
    std::vector<std::uint8_t> out;
    for (const auto& c : chunks) out.insert(out.end(), c.data.begin(), c.data.end());
    return out;
}

// The datasets of one IPTC record appended, without the padding or damage after them.
void append_datasets(std::vector<std::uint8_t>& out, Bytes record) {
    out.insert(out.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(iptc::datasets_length(record)));
}

// The IPTC resources (0x0404) among Photoshop image resources, one after the other: a block
// may hold several, some of them empty or only padding.
std::optional<std::vector<std::uint8_t>> photoshop_iptc(Bytes block) {
    std::optional<std::vector<std::uint8_t>> out;
    for (const auto& r : photoshop::resources(block)) {
        if (r.id != 0x0404) continue;
        if (!out) out.emplace();
        append_datasets(*out, r.data);
    }
    return out;
}

// Trailers that programs append after the image, newest last: an AFCP one ends with "AXS!"
// (big-endian) or "AXS*" (little-endian), the offset of its header and a checksum; a
// FotoStation one is a chain of records, each ending with its tag, its size and A1B2C3D4.
constexpr int MAX_TRAILERS = 8;

struct Trailer {
    std::uint64_t start = 0;  // where it begins: the next trailer ends there
    std::optional<Bytes> iptc;
};

std::optional<Trailer> afcp(Bytes b, std::uint64_t end) {
    if (end < 12) return std::nullopt;
    const std::uint64_t tail = end - 12;
    if (std::memcmp(b.data() + tail, "AXS", 3) != 0 || (b[tail + 3] != '!' && b[tail + 3] != '*')) return std::nullopt;
    const bool big = b[tail + 3] == '!';
    const auto u16 = [&](std::uint64_t at) { return big ? detail::be16(b, at) : detail::le16(b, at); };
    const auto u32 = [&](std::uint64_t at) { return big ? detail::be32(b, at) : detail::le32(b, at); };
    const std::uint64_t start = u32(tail + 4);
    if (!detail::fits(start, 12, tail) || std::memcmp(b.data() + start, b.data() + tail, 4) != 0) return std::nullopt;
    Trailer t{start, std::nullopt};
    const std::uint64_t entries = u16(start + 6);
    for (std::uint64_t k = 0; k < entries && detail::fits(start + 12 + 12 * k, 12, tail); ++k) {
        const std::uint64_t at = start + 12 + 12 * k;
        const std::uint64_t size = u32(at + 4), offset = u32(at + 8);
        if (std::memcmp(b.data() + at, "IPTC", 4) == 0 && !t.iptc && detail::fits(offset, size, tail)) {
            t.iptc = b.subspan(offset, size);
        }
    }
    return t;
}

std::optional<Trailer> fotostation(Bytes b, std::uint64_t end) {
    std::optional<Trailer> t;
    while (end >= 10 && detail::be32(b, end - 4) == 0xA1B2C3D4) {
        const std::uint16_t tag = detail::be16(b, end - 10);
        const std::uint64_t size = detail::be32(b, end - 8);
        if (size < 10 || size > end) break;
        if (!t) t.emplace();
        if (tag == 1 && !t->iptc) t->iptc = b.subspan(end - size, size - 10);
        end -= size;
        t->start = end;
    }
    return t;
}

// The IPTC of every trailer, the oldest first (a later one's value of a field wins).
std::optional<std::vector<std::uint8_t>> trailer_iptc(Bytes b) {
    std::vector<Bytes> found;  // newest first
    std::uint64_t end = b.size();
    for (int k = 0; k < MAX_TRAILERS; ++k) {
        auto t = afcp(b, end);
        if (!t) t = fotostation(b, end);
        if (!t || t->start >= end) break;
        if (t->iptc) found.push_back(*t->iptc);
        end = t->start;
    }
    if (found.empty()) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (auto it = found.rbegin(); it != found.rend(); ++it) append_datasets(out, *it);
    return out;
}

}  // namespace

Embedded jpeg_segments(Bytes b) {
    InPlace found = jpeg_segments_in_place(b);
    if (found.exif_at) found.blocks.exif.emplace(found.exif_at->begin(), found.exif_at->end());
    return std::move(found.blocks);
}

InPlace jpeg_segments_in_place(Bytes b) {
    InPlace found;
    Embedded& out = found.blocks;
    if (b.size() < 6 || b[0] != 0xFF || b[1] != 0xD8) return found;
    std::vector<Chunk> icc, extended;
    // A resource block longer than one segment continues in the next APP13 segment.
    std::vector<std::uint8_t> photoshop;
    std::size_t p = 2;
    while (p + 4 <= b.size()) {
        if (b[p] != 0xFF) break;
        std::uint8_t m = b[p + 1];
        if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
            p += 2;
            continue;
        }
        if (m == 0xFF) {
            p += 1;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) break;
        std::size_t len = detail::be16(b, p + 2);
        if (len < 2) break;
        std::size_t e = p + 2 + len;
        Bytes payload = b.subspan(p + 4, std::min(e, b.size()) - (p + 4));

        if (m == 0xE1 && payload.size() >= 5) {
            if (std::memcmp(payload.data(), "Exif", 5) == 0) {
                if (!found.exif_at) found.exif_at = payload.size() > 6 ? payload.subspan(6) : Bytes{};
            } else if (starts_with_id(payload, XMP_ID)) {
                if (!out.xmp) out.xmp = detail::xmp_text(payload.subspan(sizeof XMP_ID));
            } else if (payload.size() >= 75 && starts_with_id(payload, XMP_EXT_ID)) {
                extended.push_back({detail::be32(payload, 71), payload.subspan(75)});
            }
        } else if (m == 0xE2 && payload.size() >= 14 && starts_with_id(payload, ICC_ID)) {
            icc.push_back({payload[12], payload.subspan(14)});
        } else if (m == 0xED && payload.size() >= 14 && starts_with_id(payload, PHOTOSHOP_ID)) {
            photoshop.insert(photoshop.end(), payload.begin() + 14, payload.end());
        }

        if (e + 4 > b.size()) break;
        p = e;
    }
    if (!photoshop.empty()) out.iptc = photoshop_iptc(photoshop);
    if (!out.iptc) out.iptc = trailer_iptc(b);
    if (!icc.empty()) out.icc = join(icc);
    if (!extended.empty()) out.xmp_extended = detail::xmp_text(join(extended));
    return found;
}

}  // namespace zorva::meta::container
