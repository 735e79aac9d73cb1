// EXIF out of a CR3: the metadata TIFF streams merged into one, and the EXIF items of the
// timed-metadata track.

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "zorva/meta/cr3.h"
#include "zorva/tiff/tiff.h"
#include "zorva/tiff/writer.h"

namespace zorva::meta::cr3 {

namespace {

using detail::le16;
using detail::le32;

// Yields nothing for an absent range, one outside the file, a stream that does not parse or one
// without a directory, so callers may use ifds.front() unchecked.
std::optional<tiff::Tiff> parse_range(const std::optional<ByteRange>& r, std::span<const std::uint8_t> file) {
    if (!r || !detail::fits(r->offset, r->length, file.size())) return std::nullopt;
    auto t = tiff::Tiff::parse(file.subspan(r->offset, r->length));
    if (!t || t->ifds.empty()) return std::nullopt;
    return std::move(*t);
}

// The first IFD's entries, without image-data pointers, sub-IFD pointers and the maker note.
tiff::IfdBuilder copy_ifd(const tiff::Ifd& ifd) {
    // Offsets and sizes that describe the source stream would be stale in a rewritten one, so
    // these tags stay behind. merged_exif attaches the EXIF (34665) and GPS (34853) directories
    // anew as children.
    static constexpr std::uint16_t SKIP[] = {273, 279, 330, 513, 514, 34665, 34853, 37500, 40965};
    tiff::IfdBuilder b;
    for (const auto& e : ifd.entries)
        if (std::find(std::begin(SKIP), std::end(SKIP), e.tag) == std::end(SKIP)) b.set(e.tag, e.value);
    return b;
}

// The entries of one timed-metadata record; false when the budget ran out.
bool read_record(std::span<const std::uint8_t> rec, std::uint16_t type, std::uint32_t& budget,
                 std::vector<Cr3TimedExif>& out) {
    // Entries follow the 12-byte record header. The record must hold at least 12 bytes, as
    // timed_exif ensures, or the unsigned subtraction in the loop condition would wrap.
    std::size_t e = 12;
    while (rec.size() - e >= 8) {
        if (budget == 0) return false;
        --budget;
        std::uint32_t size = le32(rec, e);
        std::uint32_t tag = le32(rec, e + 4);
        // The size includes its own 8-byte header, so 20 means 12 payload bytes. Refusing sizes
        // under 8 keeps the loop advancing. A bad size ends just this record: the result is still
        // true, so the caller moves on.
        if (size < 8 || size > rec.size() - e) break;
        if (tag == 34665 || tag == 37500) {
            auto payload = rec.subspan(e + 8, size - 8);
            out.push_back({{payload.begin(), payload.end()}, tag, type});
        }
        e += size;
    }
    return true;
}

}  // namespace

// Only cmt[0] is required: it supplies the root directory and the byte order of the output. The
// EXIF and GPS streams are left out when they cannot be read, and cmt[2] is not consulted.
std::optional<std::vector<std::uint8_t>> merged_exif(const Cr3& cr3, std::span<const std::uint8_t> file) {
    auto cmt1 = parse_range(cr3.cmt[0], file);
    if (!cmt1) return std::nullopt;
    tiff::IfdBuilder root = copy_ifd(cmt1->ifds.front());
    if (auto cmt2 = parse_range(cr3.cmt[1], file)) root.set_child(34665, copy_ifd(cmt2->ifds.front()));
    if (auto cmt4 = parse_range(cr3.cmt[3], file)) root.set_child(34853, copy_ifd(cmt4->ifds.front()));
    tiff::TiffWriter writer{cmt1->order, false};
    auto bytes = writer.write({root});
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::vector<Cr3TimedExif> Cr3::timed_exif(std::span<const std::uint8_t> file) const {
    std::vector<Cr3TimedExif> out;
    // One budget is shared by the tracks, records and entries: a type 8 record with three entries
    // costs 1 + 1 + 3 = 5. When it runs out, the items gathered so far are returned.
    std::uint32_t budget = TIMED_BUDGET;
    for (const auto& t : tracks) {
        if (t.kind != TrackKind::Other || std::memcmp(t.other_type.data(), "CTMD", 4) != 0) continue;
        if (!t.sample || !detail::fits(t.sample->offset, t.sample->length, file.size())) continue;
        auto sample = file.subspan(t.sample->offset, t.sample->length);
        std::size_t q = 0;
        while (sample.size() - q >= 12) {
            if (budget == 0) return out;
            --budget;
            std::uint32_t size = le32(sample, q);
            std::uint16_t type = le16(sample, q + 4);
            if (size < 12 || size > sample.size() - q) break;
            if (type >= 7 && type <= 9) {
                if (budget == 0) return out;
                --budget;
                if (!read_record(sample.subspan(q, size), type, budget, out)) return out;
            }
            q += size;
        }
    }
    return out;
}

}  // namespace zorva::meta::cr3
