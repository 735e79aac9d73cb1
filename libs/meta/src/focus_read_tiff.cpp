/*
 * Reads the focus point of a TIFF-based file while loading only the parts the EXIF reader needs.
 * tiff_path makes an image as long as the file, and Scan fills it in passes: each pass walks the
 * directories from the start while Want notes the ranges still missing, then fetch reads those and
 * records them in Loaded. Once a pass misses nothing, the EXIF reader runs over the image. Bytes
 * of the image count as file data only where Loaded covers them, so a range has to be checked
 * there before a number is read from it.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "budget_image.h"
#include "bytes.h"
#include "focus_read_tiff.h"
#include "zorva/meta/exif.h"
#include "zorva/tiff/walk.h"

namespace zorva::meta::focus_read {

namespace {

constexpr std::uint64_t MAX_U64 = std::numeric_limits<std::uint64_t>::max();

// A number the scan has made sure lies inside the image.
std::uint64_t number_at(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t width, tiff::ByteOrder order) {
    // A width over 8 or a failed load reads as 0, which the callers take as no offset or no
    // entries.
    return width > 8 ? 0 : tiff::load(b, at, static_cast<unsigned>(width), order).value_or(0);
}

// Tags of the first directory the EXIF reader needs besides the EXIF pointer.
constexpr std::uint16_t IFD0_TAGS[] = {271, 272, 274, 50708};
// The tags the Sony decoder reads.
constexpr std::uint16_t NOTE_TAGS[] = {0x201B, 0x201C, 0x2021, 0x2027, 0x2037, 0x9402};

template <std::size_t N>
bool listed(const std::uint16_t (&tags)[N], std::uint16_t tag) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// Fetch means ranges are missing and the walk must be repeated after reading them. Complete means
// the EXIF reader can run. GiveUp means no focus point is expected, so no more budget is spent.
enum class Outcome { Fetch, Complete, GiveUp };

bool starts(std::span<const std::uint8_t> w, std::string_view s) {
    return w.size() >= s.size() && std::memcmp(w.data(), s.data(), s.size()) == 0;
}

// The maker notes of other makers: their headers end the scan.
bool other_maker(std::span<const std::uint8_t> w) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero byte at the end of a signature as part of the comparison; a
    // plain C string would lose it.
    for (auto sig : {"Nikon\0"sv, "FUJIFILM"sv, "GENERALE"sv, "OLYMPUS\0"sv, "OM SYSTEM\0"sv, "OLYMP\0"sv, "EPSON\0"sv,
                     "MINOL\0"sv, "CAMER\0"sv, "SANYO\0"sv, "Panasonic\0"sv, "AOC\0"sv, "PENTAX \0"sv})
        if (starts(w, sig)) return true;
    return false;
}

// Owns the image and the record of what is loaded, but only refers to the Reader, which must
// outlive it. Call loaded_head before run: pass reads the first directory's offset from bytes 4 to
// 7 without asking Want for them.
class Scan {
public:
    Scan(Reader& reader, meta::detail::BudgetImage image, tiff::ByteOrder order)
        : reader_(reader), image_(std::move(image)), order_(order) {}

    void loaded_head(std::span<const std::uint8_t> head) {
        image_.write(0, head);
        loaded_.insert(0, head.size());
    }

    std::expected<std::optional<focus::FocusPoint>, IoError> run() {
        for (std::uint32_t passes = 0;;) {
            // Each round starts afresh from the header, because bytes just loaded can reveal
            // offsets that the round before could not know.
            Want want(image_.bytes(), loaded_, order_);
            const Outcome outcome = pass(want);
            if (outcome == Outcome::GiveUp) return std::nullopt;
            if (outcome == Outcome::Complete) {
                auto md = exif::try_read_exif(image_.bytes());
                return md ? md->focus : std::nullopt;
            }
            ++passes;
            if (auto r = fetch(want.wanted()); !r) return std::unexpected(r.error());
            if (passes >= MAX_FETCH_PASSES) return std::nullopt;
        }
    }

private:
    // A table can be unavailable with nothing left to fetch, when its offset is the last byte of
    // the file. That counts as Complete, so the loop does not go on fetching nothing.
    static Outcome fetch_or_complete(const Want& want) {
        return want.wanted().empty() ? Outcome::Complete : Outcome::Fetch;
    }

    // Follows the chain from first directory to EXIF directory to maker note to the note's own
    // directory, and returns at the first link whose bytes are missing.
    Outcome pass(Want& want) {
        const auto image = image_.bytes();
        if (image.size() < 8) return Outcome::GiveUp;
        const auto ifd0 = want.table(number_at(image, 4, 4, order_));
        if (!ifd0) return fetch_or_complete(want);

        std::optional<std::uint64_t> exif_at;
        for (const auto& e : *ifd0) {
            if (listed(IFD0_TAGS, e.tag)) want.want(e.start, e.end);
            // The first EXIF pointer that can be read wins; later duplicates are ignored.
            if (e.tag != 34665 || exif_at) continue;
            if (!want.want(e.start, e.end)) continue;
            const std::uint64_t width = pointer_width(e.type);
            // Comparing with the space left, rather than adding width to the start, cannot
            // overflow once the start is known to be inside.
            if (e.start <= image.size() && width <= image.size() - e.start) exif_at = number_at(image, e.start, width, order_);
        }
        // Checked after the loop, so the first directory's values and the EXIF pointer are fetched
        // in one round.
        if (!want.wanted().empty()) return Outcome::Fetch;
        if (!exif_at || *exif_at == 0) return Outcome::GiveUp;

        const auto exif = want.table(*exif_at);
        if (!exif) return fetch_or_complete(want);
        const auto note = std::find_if(exif->begin(), exif->end(), [](const TableEntry& e) { return e.tag == 37500; });
        if (note == exif->end()) return Outcome::GiveUp;

        const std::uint64_t m = note->start, e = note->end;
        // The opening bytes are enough to tell the maker, so a large note is not loaded whole just
        // for this.
        const std::uint64_t window_end = std::min(e, m + HEADER_WINDOW);
        if (!want.want(m, window_end)) return Outcome::Fetch;

        std::uint64_t start = m;
        if (e >= m && window_end <= image.size() && window_end - m >= 4) {
            const auto window = image.subspan(m, window_end - m);
            // After a Sony header the directory starts 12 bytes into the note. If no entries are
            // found there, start stays at m and the note is read as a directory without a header.
            const bool sony = starts(window, "SONY") ||
                              (window.size() >= 10 && starts(window, std::string_view("VHAB     \0", 10)));
            if (sony) {
                const auto after = want.table(m + 12);
                if (!after) return fetch_or_complete(want);
                if (!after->empty()) start = m + 12;
            } else if (other_maker(window)) {
                return Outcome::GiveUp;
            }
        }

        const auto entries = want.table(start);
        if (!entries) return fetch_or_complete(want);
        // Results of want are ignored on purpose: missing values gather in the list and are
        // fetched together.
        for (const auto& entry : *entries)
            if (listed(NOTE_TAGS, entry.tag)) want.want(entry.start, entry.end);
        return fetch_or_complete(want);
    }

    // Size of one element of a TIFF field type, so that a pointer is read at the width its entry
    // declares, such as 4 bytes for type 4.
    static std::uint64_t pointer_width(std::uint16_t type) {
        switch (type) {
            case 1: case 2: case 6: case 7: return 1;
            case 3: case 8: return 2;
            case 4: case 9: case 11: case 13: return 4;
            default: return 8;
        }
    }

    // Each wanted range widened to whole pages; only the parts not yet loaded are read.
    std::expected<void, IoError> fetch(const std::vector<Range>& wanted) {
        const std::uint64_t length = reader_.length();
        for (const auto& [start, end] : wanted) {
            // With a page of 4096 bytes, the range 5000 to 9000 would widen to 4096 to 12288, then
            // be cut to the file length. The test against MAX_U64 keeps the rounding up from
            // wrapping to a small number.
            const std::uint64_t s = start / PAGE_BYTES * PAGE_BYTES;
            const std::uint64_t up = end % PAGE_BYTES == 0 ? end : (end > MAX_U64 - PAGE_BYTES ? MAX_U64 : (end / PAGE_BYTES + 1) * PAGE_BYTES);
            const std::uint64_t e = std::min(up, length);
            for (std::uint64_t at = s; at < e;) {
                const auto gap = next_gap(at, e);
                if (!gap) break;
                auto bytes = reader_.fetch(gap->first, gap->second);
                if (!bytes) return std::unexpected(bytes.error());
                // A short read must not be recorded: Loaded would then vouch for bytes that never
                // arrived.
                if (bytes->size() != gap->second - gap->first) return std::unexpected(IoError{"short read", std::nullopt});
                image_.write(gap->first, *bytes);
                loaded_.insert(gap->first, gap->second);
                at = gap->second;
            }
        }
        return {};
    }

    // The first part of [at, end) that no loaded range covers.
    std::optional<Range> next_gap(std::uint64_t at, std::uint64_t end) const {
        // Relies on the ranges being sorted and disjoint. With [0, 100) and [200, 300) loaded, a
        // search of [50, 400) moves on to 100 and returns [100, 200); the caller then asks again
        // from 200.
        for (const auto& [s, e] : loaded_.ranges()) {
            if (e <= at) continue;
            if (s <= at) {
                at = e;
                continue;
            }
            if (s >= end) break;
            return Range{at, s};
        }
        if (at >= end) return std::nullopt;
        return Range{at, end};
    }

    Reader& reader_;
    meta::detail::BudgetImage image_;
    tiff::ByteOrder order_;
    Loaded loaded_;
};

}  // namespace

// Keeps the ranges sorted, disjoint and not touching. Neighbours merge as well as overlaps: [0,
// 64) and [64, 128) become [0, 128). contains depends on this, since it looks for one range that
// covers the whole request.
void Loaded::insert(std::uint64_t start, std::uint64_t end) {
    if (start >= end) return;
    std::vector<Range> kept;
    kept.reserve(ranges_.size() + 1);
    for (const auto& r : ranges_) {
        if (r.second < start || r.first > end) {
            kept.push_back(r);
        } else {
            start = std::min(start, r.first);
            end = std::max(end, r.second);
        }
    }
    kept.emplace_back(start, end);
    std::sort(kept.begin(), kept.end());
    ranges_ = std::move(kept);
}

bool Loaded::contains(std::uint64_t start, std::uint64_t end) const {
    return std::any_of(ranges_.begin(), ranges_.end(), [&](const Range& r) { return r.first <= start && end <= r.second; });
}

// True means there is nothing to fetch, which also holds for an empty range or one starting past
// the end. It does not prove that the bytes exist, so callers still check bounds.
bool Want::want(std::uint64_t start, std::uint64_t end) {
    const std::uint64_t stop = std::min<std::uint64_t>(end, image_.size());
    if (start >= stop || loaded_.contains(start, stop)) return true;
    wanted_.emplace_back(start, stop);
    return false;
}

// Returns nullopt when the table cannot be read yet, an empty list when the offset points to no
// directory, else the usable entries. The count is loaded first because the length of the rest
// depends on it.
std::optional<std::vector<TableEntry>> Want::table(std::uint64_t o) {
    const std::uint64_t len = image_.size();
    if (o == 0 || o >= len) return std::vector<TableEntry>{};
    if (!loaded_.contains(o, std::min(len, o + 2))) {
        wanted_.emplace_back(o, std::min(len, o + 2));
        return std::nullopt;
    }
    if (o + 2 > len) return std::nullopt;
    const std::uint64_t count = number_at(image_, o, 2, order_);
    // The count is cut to what fits. In a file of 1000 bytes, a table at 900 claiming 20 entries
    // gets at most (1000 - 900 - 2) / 12 = 8. The four bytes of the next-directory offset are
    // asked for only when the count was not cut.
    const std::uint64_t n = std::min<std::uint64_t>({count, (len - o - 2) / 12, MAX_DIRECTORY_ENTRIES});
    const std::uint64_t e = std::min(len, o + 2 + 12 * n + (n == count ? 4 : 0));
    if (!loaded_.contains(o, e)) {
        wanted_.emplace_back(o, e);
        return std::nullopt;
    }
    std::vector<TableEntry> entries;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t at = o + 2 + 12 * i;
        const auto tag = static_cast<std::uint16_t>(number_at(image_, at, 2, order_));
        const auto type = static_cast<std::uint16_t>(number_at(image_, at + 2, 2, order_));
        const auto size_of = tiff::type_size(type);
        if (!size_of) continue;
        const std::uint64_t count_of = number_at(image_, at + 4, 4, order_);
        const std::uint64_t size = count_of * *size_of;  // at most 2^32 x 8: no overflow
        // A value of up to four bytes sits in the entry itself; a longer one, such as six 2-byte
        // numbers, lies at the file offset stored there.
        const std::uint64_t start = size > 4 ? number_at(image_, at + 8, 4, order_) : at + 8;
        // Entries reaching past the end are dropped, so each range returned lies inside the image;
        // pass relies on this when it cuts out the note's header.
        if (size > MAX_U64 - start || start + size > len) continue;
        entries.push_back(TableEntry{start, start + size, tag, type});
    }
    return entries;
}

namespace detail {

std::expected<std::optional<focus::FocusPoint>, IoError> tiff_path(Reader& reader, std::span<const std::uint8_t> head,
                                                                    tiff::ByteOrder order) {
    // A file over the limit, or one whose image cannot be created, gives no focus point rather
    // than an error.
    if (reader.length() > MAX_TIFF_FILE) return std::nullopt;
    auto image = meta::detail::BudgetImage::create(reader.length());
    if (!image) return std::nullopt;
    Scan scan(reader, std::move(*image), order);
    scan.loaded_head(head);
    return scan.run();
}

}  // namespace detail

}  // namespace zorva::meta::focus_read
