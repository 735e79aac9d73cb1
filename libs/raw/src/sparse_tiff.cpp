// The TIFF structure walk of partial reads: header, IFDs, out-of-line values and the sub-IFDs
// they point at, each wanted before it is looked at.
#include <algorithm>
#include <unordered_set>

#include "bytes_at.h"
#include "zorva/raw/sparse.h"
#include "zorva/tiff/reader.h"
#include "zorva/tiff/walk.h"

namespace zorva::raw::sparse {
namespace {

// Limits on the work a damaged or odd file can cause: IFDs visited, entries read per IFD and
// sub-IFD pointers followed per entry.
constexpr std::uint64_t MAX_IFDS = 1024, MAX_ENTRIES = 8192, MAX_SUB_IFDS = 4096;

// The width of one IFD pointer stored with this type; none for types that hold no offsets.
std::optional<std::uint32_t> pointer_width(std::uint16_t type) {
    switch (type) {
        case 3: return 2;
        case 4: case 9: case 13: return 4;
        case 16: case 17: case 18: return 8;
        default: return std::nullopt;
    }
}

class Reader {
public:
    Reader(std::span<const std::uint8_t> b, tiff::ByteOrder order) : b_(b), order_(order) {}
    // An unsigned value of `width` bytes at `pos`; 0 past the end.
    std::uint64_t read(std::uint64_t pos, std::uint32_t width) const {
        return tiff::load(b_, pos, width, order_).value_or(0);
    }

private:
    std::span<const std::uint8_t> b_;
    tiff::ByteOrder order_;
};

// The tags whose values point at further IFDs: SubIFDs, Exif, GPS and Interoperability, plus one
// the caller may add, as plan_raf does for its container.
bool follows(std::uint16_t tag, std::optional<std::uint16_t> extra) {
    return tag == 330 || tag == 34665 || tag == 34853 || tag == 40965 || (extra && tag == *extra);
}
// Strip and tile offsets and byte counts. They are wanted because the planner locates the samples
// with them, but they do not lead to IFDs.
bool is_chunk_table(std::uint16_t tag) { return tag == 273 || tag == 279 || tag == 324 || tag == 325; }

}  // namespace

// Returns the structure's ranges in file positions, while offsets inside the TIFF count from
// `base`. When bytes were missing the result is incomplete and `want` holds a plan, so callers
// must test planned() before relying on it.
std::expected<Ranges, PlanError> walk_tiff(Want& want, std::uint64_t base, std::span<const std::uint8_t> bytes,
                                           std::uint64_t length, std::optional<std::uint16_t> extra_tag) {
    using bytes_at::sat_add;
    Ranges meta;
    length = std::min<std::uint64_t>(length, bytes.size());
    const auto abs = [&](std::uint64_t rel) { return sat_add(base, rel); };
    const std::uint64_t head = std::min<std::uint64_t>(length, 16);
    if (!want.want(base, abs(head))) return meta;
    const auto header = tiff::reader::header_with(bytes.first(head), true);
    if (!header) {
        if (header.error().reason() == tiff::TiffError::Kind::Truncated) return std::unexpected(PlanError{"truncated TIFF header"});
        return std::unexpected(PlanError{"not a TIFF"});
    }
    const bool big = header->bigtiff;
    const std::uint32_t count_size = big ? 8 : 2, entry_size = big ? 20 : 12, ptr = big ? 8 : 4;
    meta.insert(base, abs(big ? 16 : 8));
    const Reader in(bytes.first(length), header->order);

    std::vector<std::uint64_t> stack{header->first_ifd};
    std::unordered_set<std::uint64_t> visited;
    while (!stack.empty()) {
        const std::uint64_t w = stack.back();
        stack.pop_back();
        // Offset 0 ends a chain, and the visited set stops IFDs that point back at each other from
        // looping.
        if (visited.size() >= MAX_IFDS || w == 0 || w >= length || visited.contains(w)) continue;
        visited.insert(w);
        // An unread IFD is passed over, not treated as an error, so one pass gathers the wants of
        // all the branches it can reach.
        if (length - w < count_size || !want.want(abs(w), abs(w + count_size))) continue;
        const std::uint64_t count = in.read(w, count_size);
        const std::uint64_t first = w + count_size;
        // Entries are cut to those that fit. In a classic TIFF of 1000 bytes with an IFD at 100,
        // entries start at 102 and 898 / 12 allows 74, even if the count says 500.
        const std::uint64_t used = std::min({count, (length - first) / entry_size, MAX_ENTRIES});
        if (used == 0) continue;
        const bool all = used == count;
        const std::uint64_t entries_end = first + used * entry_size;
        // The next-IFD pointer follows the last entry, so it is included just when the table was
        // taken whole; after a cut table those bytes would be something else.
        const std::uint64_t span_end = all ? std::min(entries_end + ptr, length) : entries_end;
        if (!want.want(abs(w), abs(span_end))) continue;
        meta.insert(abs(w), abs(span_end));

        for (std::uint64_t i = 0; i < used; ++i) {
            const std::uint64_t e = first + i * entry_size;
            const auto tag = static_cast<std::uint16_t>(in.read(e, 2));
            const auto type = static_cast<std::uint16_t>(in.read(e + 2, 2));
            const std::uint64_t n = in.read(e + 4, big ? 8 : 4);
            const auto size_of = tiff::type_size(type);
            std::uint64_t size = 0;
            if (!size_of || __builtin_mul_overflow(n, *size_of, &size)) continue;
            const std::uint64_t field = e + (big ? 12 : 8);
            // A value that fits the pointer field is stored there itself: in a classic TIFF two
            // 16-bit numbers are inline and three lie elsewhere.
            const bool inline_value = size <= ptr;
            const std::uint64_t at = inline_value ? field : in.read(field, ptr);
            if (at >= length) continue;
            const std::uint64_t end = std::min(sat_add(at, size), length);
            // Recorded for every tag of known type, though most are not wanted here: finish
            // refuses the file if such a value lies among the samples, and otherwise plans it with
            // the rest.
            if (!inline_value) meta.insert(abs(at), abs(end));
            const bool follow = follows(tag, extra_tag);
            if (!follow && !is_chunk_table(tag)) continue;
            if (!want.want(abs(at), abs(end)) || !follow) continue;
            const auto width = pointer_width(type);
            if (!width) continue;
            const std::uint64_t pointers = tag == 330 ? std::min(n, MAX_SUB_IFDS) : std::min<std::uint64_t>(n, 1);
            // Stops at the last pointer that fits entirely between `at` and `end`, which may have
            // been clipped to the file.
            for (std::uint64_t j = 0; j < pointers && (end - at) / *width > j; ++j)
                stack.push_back(in.read(at + j * *width, *width));
        }
        if (all && length - entries_end >= ptr) stack.push_back(in.read(entries_end, ptr));
    }
    return meta;
}

}  // namespace zorva::raw::sparse
