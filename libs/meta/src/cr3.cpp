// Walking the boxes of a CR3 file: the metadata box, the XMP box and each track's sample
// table. Every walk spends from one shared box budget.

#include "zorva/meta/cr3.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "bytes.h"

namespace zorva::meta::cr3 {

namespace {

using detail::be16;
using detail::be32;
using detail::be64;

constexpr std::array<std::uint8_t, 16> XMP_UUID{0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                                0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};
// Looked for among the children of "moov" only, whereas `XMP_UUID` is matched at the top level of
// the file.
constexpr std::array<std::uint8_t, 16> CANON_UUID{0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                  0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

bool is(const FourCc& type, const char (&name)[5]) { return std::memcmp(type.data(), name, 4) == 0; }

// The subtraction cannot wrap, because `boxes` returns only boxes whose body starts at or before
// their end. For a "uuid" box the range leaves out the 16-byte identifier.
ByteRange body_of(const BoxRef& b) { return {b.body_start, b.end - b.body_start}; }

// What the children of one sample table yield, in whatever order they come. A missing `kind` or a
// set `dropped` discards the track; a missing `chunk` or `size` only leaves it without a sample
// range.
struct TrackScan {
    std::optional<std::uint64_t> chunk;
    std::optional<std::uint64_t> size;
    std::optional<TrackKind> kind;
    FourCc other{};
    bool dropped = false;
};

// The first sample entry of an "stsd": a CRAW entry with its CMP1, IAD1 and picture size,
// or any other kind by its type.
void classify_entry(std::span<const std::uint8_t> file, const BoxRef& entry, Cr3Track& track, TrackScan& scan,
                    std::uint32_t& budget) {
    std::uint64_t len = entry.end - entry.body_start;
    // The height occupies body bytes 26 and 27, hence the minimum of 28. A shorter CRAW entry is
    // kept as Other under its own type.
    if (!is(entry.type, "CRAW") || len < 28) {
        scan.kind = TrackKind::Other;
        scan.other = entry.type;
        return;
    }
    track.width = be16(file, entry.body_start + 24);
    track.height = be16(file, entry.body_start + 26);
    std::optional<TrackKind> special;
    FourCc special_type{};
    // An entry body under 82 bytes puts the start past the end; the walk then returns nothing and
    // the track still counts as Craw.
    for (const auto& c : boxes(file, entry.body_start + 82, entry.end, budget)) {
        if (is(c.type, "CMP1")) {
            track.cmp1 = body_of(c);
        } else if (is(c.type, "CDI1")) {
            for (const auto& d : boxes(file, c.body_start + 4, c.end, budget))
                if (is(d.type, "IAD1")) track.iad1 = body_of(d);
        } else if (is(c.type, "JPEG")) {
            special = TrackKind::Jpeg;
        } else if (is(c.type, "HEVC")) {
            special = TrackKind::Other;
            special_type = c.type;
        }
    }
    // CMP1 outweighs a JPEG or HEVC box beside it. With none of the three the kind is Craw too,
    // but `compression` then returns nothing.
    if (track.cmp1 || !special) {
        scan.kind = TrackKind::Craw;
    } else {
        scan.kind = *special;
        scan.other = special_type;
    }
}

void read_stbl_child(std::span<const std::uint8_t> file, const BoxRef& b, Cr3Track& track, TrackScan& scan,
                     std::uint32_t& budget) {
    const std::uint64_t s = b.body_start;
    const std::uint64_t len = b.end - b.body_start;
    if (is(b.type, "co64") || is(b.type, "stco")) {
        const bool wide = is(b.type, "co64");
        if (len < 8) {
            scan.dropped = true;
            return;
        }
        // Only the first chunk's offset is taken, since a track is reduced to one sample. A
        // nonzero count without room for an entry clears any offset found earlier; a zero count
        // leaves it alone.
        if (be32(file, s + 4) != 0) {
            if (wide && len >= 16) scan.chunk = be64(file, s + 8);
            else if (!wide && len >= 12) scan.chunk = be32(file, s + 8);
            else scan.chunk.reset();
        }
    } else if (is(b.type, "stsz")) {
        if (len < 12) {
            scan.dropped = true;
            return;
        }
        // A nonzero common size holds for every sample and no table follows. Otherwise the first
        // table entry is used: common 0, count 3 and entries 500, 80, 80 give 500.
        std::uint32_t common = be32(file, s + 4);
        std::uint32_t count = be32(file, s + 8);
        if (common != 0) {
            if (count != 0) scan.size = common;
        } else if (len >= 16 && count != 0) {
            scan.size = be32(file, s + 12);
        }
    } else if (is(b.type, "stsd")) {
        if (len < 8) {
            scan.dropped = true;
            return;
        }
        if (be32(file, s + 4) == 0) return;
        // Only the first entry is classified, though the walk spends budget on each one it passes.
        auto entries = boxes(file, s + 8, b.end, budget);
        if (!entries.empty()) classify_entry(file, entries.front(), track, scan, budget);
    }
}

std::optional<Cr3Track> read_track(std::span<const std::uint8_t> file, const BoxRef& trak, std::uint32_t& budget) {
    // Depth-first search for the sample table through "mdia" and "minf".
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>> stack{{trak.body_start, trak.end, 0}};
    // If several tables turn up, the last one visited is used. On the usual path "trak" is walked
    // at depth 0, "mdia" at 1 and "minf" at 2, where "stbl" is found.
    std::optional<BoxRef> stbl;
    while (!stack.empty()) {
        auto [start, end, depth] = stack.back();
        stack.pop_back();
        if (depth > MAX_TRACK_DEPTH) continue;
        for (const auto& c : boxes(file, start, end, budget)) {
            if (is(c.type, "mdia") || is(c.type, "minf")) stack.emplace_back(c.body_start, c.end, depth + 1);
            else if (is(c.type, "stbl")) stbl = c;
        }
    }
    if (!stbl) return std::nullopt;

    Cr3Track track;
    TrackScan scan;
    for (const auto& c : boxes(file, stbl->body_start, stbl->end, budget)) {
        read_stbl_child(file, c, track, scan, budget);
        if (scan.dropped) return std::nullopt;
    }
    if (!scan.kind) return std::nullopt;
    track.kind = *scan.kind;
    track.other_type = scan.other;
    const std::uint64_t chunk = scan.chunk.value_or(0), size = scan.size.value_or(0);
    // Both values must have been read, so the zeros above never pass for a real range. A range
    // outside the file leaves `sample` empty but keeps the track.
    if (scan.chunk && scan.size && detail::fits(chunk, size, file.size())) track.sample = ByteRange{chunk, size};
    return track;
}

// CMT1 to CMT4 land in `cmt[0]` to `cmt[3]`, a repeated box replacing the earlier one. Discarded
// tracks leave no gap, so an index into `tracks` need not be the position of the "trak" box.
void read_moov(std::span<const std::uint8_t> file, const BoxRef& moov, Cr3& out, std::uint32_t& budget) {
    static constexpr const char* CMT[4] = {"CMT1", "CMT2", "CMT3", "CMT4"};
    for (const auto& c : boxes(file, moov.body_start, moov.end, budget)) {
        if (is(c.type, "uuid") && c.extended_type == CANON_UUID) {
            for (const auto& d : boxes(file, c.body_start, c.end, budget)) {
                for (std::size_t i = 0; i < 4; ++i)
                    if (std::memcmp(d.type.data(), CMT[i], 4) == 0) out.cmt[i] = body_of(d);
                if (is(d.type, "THMB")) out.thumbnail = body_of(d);
            }
        } else if (is(c.type, "trak")) {
            if (auto t = read_track(file, c, budget)) out.tracks.push_back(std::move(*t));
        }
    }
}

}  // namespace

// Lists the boxes directly inside [start, end) without descending. The walk ends quietly at the
// first malformed header or when the budget runs out, and the boxes before that point are still
// returned.
std::vector<BoxRef> boxes(std::span<const std::uint8_t> file, std::uint64_t start, std::uint64_t end,
                          std::uint32_t& budget) {
    std::vector<BoxRef> out;
    end = std::min<std::uint64_t>(end, file.size());
    std::uint64_t p = start;
    while (p < end && end - p >= 8) {
        if (budget == 0) break;
        --budget;
        std::uint64_t size = be32(file, p);
        std::uint64_t header = 8;
        // Size 1 means a 64-bit size follows the type, making the header 16 bytes; size 0 means
        // the box runs to the end of the range.
        if (size == 1) {
            if (!detail::fits(p, 16, file.size())) break;
            size = be64(file, p + 8);
            header = 16;
        } else if (size == 0) {
            size = end - p;
        }
        // Requiring at least the header's size makes every step move forward. Comparing with `end
        // - p` instead of adding to `p` keeps a huge 64-bit size from wrapping.
        if (size < header || size > end - p) break;
        BoxRef box;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(p + 4), 4, box.type.begin());
        box.body_start = p + header;
        box.end = p + size;
        if (is(box.type, "uuid")) {
            if (box.end - box.body_start < 16) break;
            std::array<std::uint8_t, 16> uuid{};
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(box.body_start), 16, uuid.begin());
            box.extended_type = uuid;
            // Moves the body past the identifier: a box at 100 of size 64 has its body at 124
            // rather than 108, and 40 bytes of it.
            box.body_start += 16;
        }
        out.push_back(box);
        p = box.end;
    }
    return out;
}

std::optional<Cr3> parse_cr3(std::span<const std::uint8_t> file) {
    if (file.size() < 12 || std::memcmp(file.data() + 4, "ftypcrx ", 8) != 0) return std::nullopt;
    // One budget covers the whole parse, nested walks included, which bounds the work on a file
    // with very many boxes. Once it is spent, what was found so far is returned.
    std::uint32_t budget = BOX_BUDGET;
    Cr3 out;
    for (const auto& b : boxes(file, 0, file.size(), budget)) {
        if (is(b.type, "uuid") && b.extended_type == XMP_UUID) out.xmp = body_of(b);
        else if (is(b.type, "moov")) read_moov(file, b, out, budget);
    }
    return out;
}

std::optional<Cr3Compression> Cr3Track::compression(std::span<const std::uint8_t> file) const {
    // The range is checked against `file` again because the caller passes the bytes anew, and they
    // may be shorter than those parsed.
    if (kind != TrackKind::Craw || !cmp1 || !detail::fits(cmp1->offset, cmp1->length, file.size()))
        return std::nullopt;
    return Cr3Compression::parse(file.subspan(cmp1->offset, cmp1->length));
}

std::optional<Cr3ImageArea> Cr3Track::image_area(std::span<const std::uint8_t> file) const {
    if (kind != TrackKind::Craw || !iad1 || !detail::fits(iad1->offset, iad1->length, file.size()))
        return std::nullopt;
    return Cr3ImageArea::parse(file.subspan(iad1->offset, iad1->length));
}

}  // namespace zorva::meta::cr3
