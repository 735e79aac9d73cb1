// The Olympus preview JPEG: maker note, its sub-IFD 0x2020, tags 257 (start) and 258 (length).
#include <algorithm>

#include "bytes_at.h"
#include "zorva/raw/vendor.h"
#include "zorva/tiff/makernote.h"
#include "zorva/tiff/reader.h"

namespace zorva::raw::vendor::orf {

// Walks from the EXIF IFD to the maker note, its settings IFD and then the JPEG's range, giving up
// with nullopt at the first missing link. The result is a view into the input, so those bytes must
// outlive it.
std::optional<Bytes> preview(Bytes bytes) {
    const auto t = tiff::Tiff::parse(bytes);
    if (!t) return std::nullopt;
    const tiff::Ifd* exif = t->exif();
    const tiff::Entry* note = exif ? exif->get(37500) : nullptr;
    if (!note) return std::nullopt;
    const tiff::Value* make = t->find(271);
    const std::string make_text = make ? make->as_str().value_or("") : "";
    const auto mn = tiff::parse_makernote(bytes, note->offset, note->count(), t->order, make_text);
    if (!mn) return std::nullopt;
    const tiff::Entry* settings = mn->ifd.get(0x2020);
    if (!settings) return std::nullopt;
    // Older bodies store the sub-IFD itself as the entry's value; newer ones point at it.
    std::uint64_t at = 0;
    // A value of more than four bytes lies outside its entry, so the entry's offset is where the
    // stored sub-IFD begins. Otherwise the value is an offset counted from the maker note's base.
    if (settings->value.type() == tiff::Type::Undefined && settings->count() > 4) {
        at = settings->offset;
    } else {
        const auto rel = settings->value.get_u64(0);
        if (!rel) return std::nullopt;
        at = bytes_at::sat_add(mn->base, *rel);
    }
    tiff::Limits limits;
    limits.max_ifds = 4;
    limits.max_depth = 1;
    const auto sub = tiff::reader::parse_ifd_at(bytes, at, mn->order, mn->base, false, limits);
    if (!sub) return std::nullopt;
    const auto start_rel = sub->ifd.u64(257);
    const auto length = sub->ifd.u64(258);
    if (!start_rel || !length) return std::nullopt;
    const std::uint64_t start = bytes_at::sat_add(mn->base, *start_rel);
    if (start >= bytes.size()) return std::nullopt;
    // The check above keeps the subtraction from wrapping. With 1000 bytes, start 900 and length
    // 300, the view holds the last 100; a length of 0 gives an empty view, not nullopt.
    return bytes.subspan(start, std::min<std::uint64_t>(*length, bytes.size() - start));
}

}  // namespace zorva::raw::vendor::orf
