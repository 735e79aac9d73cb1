// The plan of a partial read: everything but the raw sample runs of CR3, RAF and TIFF-based
// raw files, found pass by pass as the structure that points at them gets read.
#include <algorithm>

#include "bytes_at.h"
#include "zorva/meta/cr3.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/sparse.h"
#include "zorva/raw/vendor.h"

namespace zorva::raw::sparse {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Result = std::expected<Step, PlanError>;
using bytes_at::sat_add;

// The first 64 KiB of a raw image's first chunk are read: the metadata-only decode checks the
// chunk's own header there.
constexpr std::uint64_t KEPT_HEAD = 65'536;
// Smaller raw data is simply read.
constexpr std::uint64_t MIN_SKIPPED = 262'144;
// Bounds the box walk in plan_cr3, since a large file could hold a very long chain of 8-byte
// boxes.
constexpr unsigned MAX_CR3_BOXES = 4095;

Result fail(const char* text) { return std::unexpected(PlanError{text}); }

// Used after a refused want: the bytes still missing become the next step, and the error is
// returned when nothing was planned. Consumes the plan held by `want`.
Result plan_or(Want& want, const char* error_when_empty) {
    if (auto p = std::move(want).into_plan()) return Step{std::move(*p)};
    return fail(error_when_empty);
}

// Tells finish whether the format still has to be confirmed by a probe; a RAF was already
// recognised by its signature.
enum class Form { Tiff, Raf };

// Last stage for RAF and TIFF: plans the whole file minus the samples and minus what is already
// read. For a 10,000,000-byte file with samples at 1,065,536 to 9,000,000 and the first 100,000
// bytes read, the plan is 100,000 to 1,065,536 and 9,000,000 to 10,000,000. An empty plan means
// that nothing is left to read.
Result finish(Want& want, Bytes buffer, const Ranges& read, const Ranges& samples, const Ranges& metadata, Form form) {
    // Metadata overlapping a sample range would be skipped with the samples.
    if (samples.minus(metadata) != samples) return fail("metadata inside sample data");
    Ranges whole;
    whole.insert(0, want.file_length());
    Ranges plan = whole.minus(samples).minus(read);
    if (!plan.empty()) return Step{std::move(plan)};
    if (form == Form::Raf) return Step{Complete{}};
    // An unrecognised file is refused here, once nothing is left to read, while plan_tiff lets it
    // through.
    switch (probe(buffer).value_or(RawFormat::OtherTiff)) {
        case RawFormat::Dng: case RawFormat::Cr2: case RawFormat::Cr3: case RawFormat::Arw: case RawFormat::Raf:
        case RawFormat::Rw2: case RawFormat::Srw: case RawFormat::CfaTiff: case RawFormat::KodakDcs:
            return Step{Complete{}};
        case RawFormat::Nef: case RawFormat::Nrw: case RawFormat::Orf: case RawFormat::Pef: case RawFormat::Erf:
        case RawFormat::Mef:
            return fail("its header probe reads samples");
        default: return fail("not a supported raw");
    }
}

// `size` counts the box header too. `type` is a view into the buffer and lives no longer than it
// does.
struct BoxHead {
    std::uint64_t size = 0;
    std::string_view type;
};

// The caller must have at least 8 bytes left at `pos` and have them read, because the first load
// is dereferenced without a check. A size of 1 means that a 64-bit size follows the type, and 0
// means that the box runs to the end of the file.
std::optional<BoxHead> box_head(Bytes b, std::uint64_t pos, std::uint64_t file_length) {
    const std::uint64_t room = file_length - pos;
    std::uint64_t size = *bytes_at::be32(b, pos);
    std::uint64_t header = 8;
    if (size == 1) {
        if (room < 16) return std::nullopt;
        size = *bytes_at::be64(b, pos + 8);
        header = 16;
    } else if (size == 0) {
        size = room;
    }
    // Gives the walk its guarantees: each accepted box moves `pos` on by at least 8 bytes and not
    // beyond the end of the file.
    if (size < header || size > room) return std::nullopt;
    return BoxHead{size, {reinterpret_cast<const char*>(b.data() + pos + 4), 4}};
}

// Unlike the RAF and TIFF paths, this one names the pieces to read instead of the samples to leave
// out, so it does not go through finish. Box chain, track samples and raw headers are found in
// turn, each needing the bytes of the one before.
Result plan_cr3(Want& want, Bytes buffer) {
    const std::uint64_t n = want.file_length();
    unsigned boxes = 0;
    for (std::uint64_t pos = 0; n - pos >= 8 && boxes < MAX_CR3_BOXES; ++boxes) {
        // 32 bytes cover even a box head with a 64-bit size. While the head is unread the next
        // box's position is unknown, so the walk stops and goes on in a later pass.
        if (!want.want(pos, sat_add(pos, 32))) break;
        const auto box = box_head(buffer, pos, n);
        if (!box) break;
        // The result is ignored on purpose: the head already gives the next position, so one pass
        // can plan several box bodies.
        if (box->type != "mdat") want.want(pos, pos + box->size);
        pos += box->size;
    }
    // parse_cr3 looks at the box contents, so it has to wait until nothing is missing from them.
    if (want.planned()) return Step{*std::move(want).into_plan()};

    const auto cr3 = meta::cr3::parse_cr3(buffer);
    if (!cr3) return fail("CR3 structure");
    using meta::cr3::TrackKind;
    const meta::cr3::Cr3Track* raw = nullptr;
    for (const auto& t : cr3->tracks) {
        const bool timed = t.kind == TrackKind::Other && bytes_at::text(t.other_type, 0, "CTMD");
        if ((t.kind == TrackKind::Jpeg || timed) && t.sample)
            want.want(t.sample->offset, sat_add(t.sample->offset, t.sample->length));
        // Of several Craw tracks the one with the largest pixel area wins, and the first one on a
        // tie.
        if (t.kind == TrackKind::Craw &&
            (!raw || std::uint64_t{t.width} * t.height > std::uint64_t{raw->width} * raw->height))
            raw = &t;
    }
    if (raw && raw->sample) {
        const auto& s = *raw->sample;
        if (const auto cmp = raw->compression(buffer)) {
            // The header block comes first because header_ranges reads it. If it is missing, this
            // want has planned it and the ranges are worked out in the next pass.
            const bool headers_read = want.want(s.offset, sat_add(s.offset, cmp->mdat_header_size));
            if (headers_read && bytes_at::fits(buffer, s.offset, s.length)) {
                const auto ranges = vendor::crx::header_ranges(buffer.subspan(s.offset, s.length), *cmp);
                if (ranges) {
                    for (const auto& r : *ranges)
                        want.want(sat_add(s.offset, r.offset), sat_add(sat_add(s.offset, r.offset), r.length));
                } else {
                    // Where the headers lie is not known: the sample is needed whole.
                    want.want(s.offset, sat_add(s.offset, s.length));
                }
            }
        }
    }
    if (auto p = std::move(want).into_plan()) return Step{std::move(*p)};
    return Step{Complete{}};
}

Result plan_raf(Want& want, Bytes buffer, const Ranges& read) {
    const std::uint64_t n = want.file_length();
    if (!want.want(0, 160)) return plan_or(want, "RAF header");
    // The want above is clipped to the file's end and so succeeds on a short file too. The two
    // loads below use bytes 100 to 107 and need at least 108 bytes.
    if (n <= 107) return fail("RAF header");
    const std::uint64_t offset = *bytes_at::be32(buffer, 100), length = *bytes_at::be32(buffer, 104);
    if (offset == 0 || length == 0 || offset > n || length > n - offset) return fail("RAF raw container");
    // The container is a TIFF of its own with offsets counted from its start, so walk_tiff gets
    // `offset` as base and reports ranges in file positions.
    const Bytes container = buffer.subspan(offset, length);
    const auto metadata = walk_tiff(want, offset, container, length, 0xF000);
    if (!metadata) return std::unexpected(metadata.error());
    // The walk returns normally even when it met unread bytes, so its wants have to be served
    // before the container is parsed.
    if (want.planned()) return Step{*std::move(want).into_plan()};

    const auto t = tiff::Tiff::parse(container);
    if (!t) return fail("RAF raw IFD");
    const auto raw = vendor::raf::raw_ifd(container, *t);
    if (!raw) return fail("RAF raw IFD");
    const auto strip = raw->u64(0xF007), count = raw->u64(0xF008);
    if (!strip || !count) return fail("RAF raw strip");
    Ranges samples;
    // With the container at 1000, the strip at 2048 and 50,000,000 bytes, the strip starts at 3048
    // and is skipped from 68,584 to 50,003,048. A small strip leaves `samples` empty, and finish
    // then plans the file whole.
    if (*count >= MIN_SKIPPED) {
        const std::uint64_t start = sat_add(offset, *strip);
        samples.insert(sat_add(start, KEPT_HEAD), std::min(sat_add(start, *count), offset + length));
    }
    return finish(want, buffer, read, samples, *metadata, Form::Raf);
}

// The (offset, byte count) pairs of a raw image's strips or tiles.
std::vector<std::pair<std::uint64_t, std::uint64_t>> chunk_pairs(const tiff::Ifd& ifd, std::uint64_t file_length) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    if (const auto info = ifd.image()) {
        for (const tiff::Chunk& c : info->chunks(file_length)) pairs.emplace_back(c.offset, c.length);
        return pairs;
    }
    // Fallback on the plain strip offset and byte count tags when the IFD does not describe a
    // usable image. Lists of unequal length give no pairs, so nothing of that IFD is skipped.
    const auto offsets = ifd.u64s(273), counts = ifd.u64s(279);
    if (offsets && counts && offsets->size() == counts->size())
        for (std::size_t i = 0; i < offsets->size(); ++i) pairs.emplace_back((*offsets)[i], (*counts)[i]);
    return pairs;
}

Result plan_tiff(Want& want, Bytes buffer, const Ranges& read) {
    const std::uint64_t n = want.file_length();
    const auto metadata = walk_tiff(want, 0, buffer, n, std::nullopt);
    if (!metadata) return std::unexpected(metadata.error());
    if (want.planned()) return Step{*std::move(want).into_plan()};
    // These formats are turned away before the bulk of the file is planned, right after the
    // structure is read.
    switch (probe(buffer).value_or(RawFormat::OtherTiff)) {
        case RawFormat::Nef: case RawFormat::Nrw: case RawFormat::Orf: case RawFormat::Pef: case RawFormat::Erf:
        case RawFormat::Mef:
            return fail("its header probe reads samples");
        default: break;
    }
    const auto t = tiff::Tiff::parse(buffer.first(n));
    if (!t) return fail("TIFF structure");

    Ranges samples;
    for (const tiff::Ifd* ifd : t->all_ifds()) {
        const auto photometric = ifd->u16(262);
        // Only CFA (32803) and LinearRaw (34892) images count as raw samples; other images, such
        // as previews, stay in the plan.
        if (photometric != 32803 && photometric != 34892) continue;
        const auto pairs = chunk_pairs(*ifd, n);
        std::uint64_t total = 0;
        for (const auto& [o, c] : pairs) total = sat_add(total, c);
        if (total < MIN_SKIPPED) continue;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto& [o, c] = pairs[i];
            // Only the first chunk keeps its head. Strips of 200,000 bytes at 100,000 and 300,000
            // give 165,536 to 300,000 and 300,000 to 500,000, which merge into one range. Where
            // the kept head covers the chunk, the range is empty and insert drops it.
            samples.insert(i == 0 ? sat_add(o, KEPT_HEAD) : o, std::min(sat_add(o, c), n));
        }
    }
    // For this header, when no samples were found above, tag 280 of the first IFD gives the start
    // of the raw data, and everything after its kept head up to the end of the file is skipped.
    if (samples.empty() && bytes_at::fits(buffer, 0, 4) && buffer[0] == 'I' && buffer[1] == 'I' && buffer[2] == 'U' &&
        buffer[3] == 0)
        if (const auto raw_offset = t->ifds.front().u64(280)) samples.insert(sat_add(*raw_offset, KEPT_HEAD), n);
    return finish(want, buffer, read, samples, *metadata, Form::Tiff);
}

}  // namespace

// Runs one pass. A returned plan lists ranges to load into `buffer` and add to `read` before the
// next call; Complete ends the sequence. The buffer must span the whole file even while parts of
// it are not filled in.
std::expected<Step, PlanError> preview_plan(Bytes buffer, std::uint64_t file_length, const Ranges& read) {
    // Every look at the buffer is preceded by a want of its bytes; a buffer shorter than the file
    // would make that promise false.
    if (buffer.size() < file_length) return fail("file too short");
    Want want(read, file_length);
    if (!want.want(0, 16)) return plan_or(want, "file too short");
    // A want is clipped to the file length, so it also succeeds on a file shorter than the 16
    // bytes tested here.
    if (file_length < 16) return fail("file too short");
    if (bytes_at::text(buffer, 4, "ftypcrx ")) return plan_cr3(want, buffer.first(file_length));
    // The two texts overlap: the M at offset 7 ends the first and starts the second.
    if (bytes_at::text(buffer, 0, "FUJIFILM") && bytes_at::text(buffer, 7, "MCCD-RAW"))
        return plan_raf(want, buffer.first(file_length), read);
    if (bytes_at::text(buffer, 0, "MMOR") || bytes_at::text(buffer, 0, "IIRO") || bytes_at::text(buffer, 0, "IIRS"))
        return fail("an ORF header probe reads samples");
    if (!tiff::Tiff::sniff(buffer.first(file_length))) return fail("not a raw layout read in part");
    return plan_tiff(want, buffer.first(file_length), read);
}

}  // namespace zorva::raw::sparse
