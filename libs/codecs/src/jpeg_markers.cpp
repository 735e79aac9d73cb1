/*
 * Walks a JPEG's marker segments up to its first scan and gathers the frame's size, the metadata
 * payloads and where the image data starts. The one loop is in walk(), which hands each segment to
 * its caller's function: parse_markers copies the payloads out, frame_of takes just the frame and
 * the Exif, and markers_fault walks again to word the error after a failure. header() builds on
 * frame_of and adds the checks on size, coding and components.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "utf8_lossy.h"
#include "zorva/codecs/exif.h"
#include "zorva/codecs/jpeg.h"

namespace zorva::codecs::jpeg {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The lengths are spelled out because a string_view made from a bare literal stops at its first
// zero byte, and these identifiers include theirs.
constexpr std::string_view XMP_ID{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view ICC_ID{"ICC_PROFILE\0", 12};
constexpr std::string_view MPF_ID{"MPF\0", 4};
constexpr std::string_view GAIN_MAP_ID{"urn:iso:std:iso:ts:21496:-1\0", 28};
constexpr std::string_view EXIF_ID{"Exif\0\0", 6};

bool starts_with(Bytes b, std::string_view id) {
    return b.size() >= id.size() && std::memcmp(b.data(), id.data(), id.size()) == 0;
}

std::vector<std::uint8_t> copy(Bytes b) { return {b.begin(), b.end()}; }

std::uint32_t be16(Bytes b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }

// `data` is a view into the file's bytes, so a chunk must not outlive them.
struct IccChunk {
    std::uint8_t sequence;
    Bytes data;
};

// 0xC4, 0xC8 and 0xCC lie in the same range but are not frame headers.
bool frame_segment(std::uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

// The first frame header's facts into `m` (a Markers or a Frame).
template <class M>
void frame(M& m, std::uint8_t code, Bytes p) {
    // `components` at 0 means no frame has been taken yet, so later frame headers are ignored.
    if (p.size() >= 6 && m.components == 0) {
        if constexpr (requires { m.precision; }) m.precision = p[0];
        m.sof = code;
        m.height = be16(p, 1);
        m.width = be16(p, 3);
        m.components = p[5];
    }
}

bool exif_segment(std::uint8_t code, Bytes p) { return code == 0xE1 && p.size() >= 6 && starts_with(p, EXIF_ID); }

// The walk over the segments up to the first scan, each segment's code, payload and offset
// handed to `segment`; false where parse_markers gives none, with the offset of the segment
// whose length is below 2 in `bad`.
template <class M, class Segment>
bool walk(Bytes b, M& m, Segment&& segment, std::optional<std::size_t>* bad = nullptr) {
    // Starts behind the start-of-image marker, which the callers have checked.
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        // Stray bytes between segments are passed over one at a time, and so is a fill 0xFF, since
        // the next one may begin the marker.
        if (b[i] != 0xFF || b[i + 1] == 0xFF) {
            ++i;
            continue;
        }
        const std::uint8_t code = b[i + 1];
        if (code == 0xD8 || (code >= 0xD0 && code <= 0xD7) || code == 0x01) {
            i += 2;
            continue;
        }
        if (code == 0xD9) break;
        if (code == 0xDA) {
            // The component count is the first payload byte, or 0 if the file stops before it. A
            // scan marker at 600 with length 12 puts `scan_data` at 614; it may lie past the end,
            // which readable_scan tests.
            m.scan_components = i + 4 < b.size() ? b[i + 4] : 0;
            m.scan_data = i + 2 + be16(b, i + 2);
            break;
        }
        const std::size_t len = be16(b, i + 2);
        if (len < 2) {
            if (bad) *bad = i;
            return false;
        }
        // A segment cut off by the end of the file is handed over as far as it goes. `end` is at
        // least i + 4, as the length is at least 2 and the loop checked four bytes, so the
        // subtraction cannot wrap.
        const std::size_t end = std::min(i + 2 + len, b.size());
        segment(code, b.subspan(i + 4, end - (i + 4)), i);
        i += 2 + len;
    }
    return true;
}

// For Exif, XMP, MPF and the gain map the first segment wins; for Adobe the last one does. ICC
// chunks are all collected, to be joined by parse_markers.
void segment(Markers& m, std::vector<IccChunk>& icc, std::uint8_t code, Bytes p, std::size_t i) {
    if (frame_segment(code)) {
        frame(m, code, p);
        return;
    }
    switch (code) {
        case 0xE1:
            if (p.size() < 6) return;
            if (exif_segment(code, p)) {
                if (!m.exif) {
                    m.exif = copy(p.subspan(6));
                    // Offset in the file of the first byte after the identifier: 2 bytes of
                    // marker, 2 of length and 6 of identifier. A segment at 2 gives 12.
                    m.exif_pos = i + 10;
                }
            } else if (p.size() >= XMP_ID.size() && starts_with(p, XMP_ID) && !m.xmp) {
                m.xmp = detail::packet_text(p.subspan(XMP_ID.size()));
            }
            return;
        case 0xE2:
            if (starts_with(p, ICC_ID)) {
                // After the 12-byte identifier come the chunk's number and the chunk count, so the
                // profile's bytes start at 14.
                if (p.size() >= 14) icc.push_back({p[12], p.subspan(14)});
            } else if (starts_with(p, MPF_ID)) {
                if (!m.mpf) {
                    m.mpf = copy(p.subspan(4));
                    m.mpf_pos = i + 8;
                }
            } else if (starts_with(p, GAIN_MAP_ID) && !m.gain_map_meta) {
                m.gain_map_meta = copy(p.subspan(GAIN_MAP_ID.size()));
            }
            return;
        case 0xEE:
            if (p.size() >= 12 && starts_with(p, "Adobe")) {
                m.adobe = true;
                m.adobe_transform = p[11];
            }
            return;
        default:
            return;
    }
}

}  // namespace

std::optional<Markers> parse_markers(std::span<const std::uint8_t> b) {
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    Markers m;
    // Too short to hold any segment: an empty result, not a failure.
    if (b.size() < 6) return m;
    std::vector<IccChunk> icc;
    if (!walk(b, m, [&](std::uint8_t code, Bytes p, std::size_t i) { segment(m, icc, code, p, i); })) return std::nullopt;
    if (!icc.empty()) {
        // Chunks stored as 2, 1, 3 are joined as 1, 2, 3; the stable sort keeps those with equal
        // numbers in file order.
        std::stable_sort(icc.begin(), icc.end(), [](const IccChunk& a, const IccChunk& c) { return a.sequence < c.sequence; });
        std::vector<std::uint8_t> profile;
        for (const auto& c : icc) profile.insert(profile.end(), c.data.begin(), c.data.end());
        m.icc = std::move(profile);
    }
    return m;
}

// Meant for bytes that parse_markers or frame_of gave none for; if no bad length turns up, it
// reports the missing start marker.
std::string markers_fault(std::span<const std::uint8_t> b) {
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return "missing SOI";
    Frame m;
    std::optional<std::size_t> bad;
    walk(b, m, [](std::uint8_t, Bytes, std::size_t) {}, &bad);
    if (!bad) return "missing SOI";
    return "marker segment at byte " + std::to_string(*bad) + " has a length below 2";
}

// Fails on the same bytes as parse_markers, since both use walk() and the same opening checks, but
// does not gather the other metadata.
std::optional<Frame> frame_of(std::span<const std::uint8_t> b) {
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    Frame m;
    if (b.size() < 6) return m;
    const bool whole = walk(b, m, [&](std::uint8_t code, Bytes p, std::size_t) {
        if (frame_segment(code)) frame(m, code, p);
        else if (exif_segment(code, p) && !m.exif) m.exif = p.subspan(6);
    });
    if (!whole) return std::nullopt;
    return m;
}

namespace {

// A template so that Markers and Frame share the one test. A component count of 0 also covers a
// walk that found no scan at all.
template <class M>
std::expected<void, Error> readable_scan(std::span<const std::uint8_t> bytes, const M& markers) {
    if (markers.scan_components == 0 || markers.scan_data >= bytes.size()) {
        return std::unexpected(Error::malformed(Format::Jpeg, "truncated: the file ends before its image data"));
    }
    return {};
}

}  // namespace

std::expected<void, Error> readable(std::span<const std::uint8_t> bytes, const Markers& markers) {
    return readable_scan(bytes, markers);
}

// The order of the checks decides which error a file with several faults reports. Missing image
// data comes last, so a truncated file of an unsupported kind is reported as unsupported.
std::expected<ImageHeader, Error> header(std::span<const std::uint8_t> bytes) {
    const auto m = frame_of(bytes);
    if (!m) return std::unexpected(Error::malformed(Format::Jpeg, markers_fault(bytes)));
    if (m->components == 0) return std::unexpected(Error::malformed(Format::Jpeg, "no frame header"));
    if (m->width == 0 || m->height == 0) return std::unexpected(Error::malformed(Format::Jpeg, "zero dimension"));
    // The limit is 1,073,741,824 pixels: 32768 x 32768 is exactly that and passes.
    if (std::uint64_t{m->width} * m->height > (std::uint64_t{1} << 30)) {
        return std::unexpected(Error::too_large(m->width, m->height));
    }
    // Frame codes 0xC0 to 0xC3 pass.
    if (m->sof > 0xC3) {
        return std::unexpected(Error::unsupported(Format::Jpeg, "arithmetic-coded or hierarchical JPEG"));
    }
    if (m->components != 1 && m->components != 3 && m->components != 4) {
        return std::unexpected(Error::malformed(Format::Jpeg, std::to_string(m->components) + " colour components"));
    }
    if (auto r = readable_scan(bytes, *m); !r) return std::unexpected(r.error());
    base::Orientation orientation = base::Orientation::Normal;
    // Without Exif, or with Exif that gives no orientation, the picture counts as upright.
    if (m->exif) orientation = exif::summarize(*m->exif).orientation.value_or(base::Orientation::Normal);
    return ImageHeader{m->width, m->height, orientation, Format::Jpeg};
}

}  // namespace zorva::codecs::jpeg
