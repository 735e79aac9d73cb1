// Choosing the raw IFD of a DNG-like file, and recognising plain CFA TIFFs.
#include <limits>

#include "zorva/raw/dng.h"
#include "zorva/ljpeg/ljpeg.h"

namespace zorva::raw::dng {

// Keeps the candidate with the largest width times height among IFDs whose tag 254 is absent or 0
// and whose photometric is 32803 (CFA) or 34892 (LinearRaw). Returns nullptr when none qualifies.
const tiff::Ifd* raw_ifd(const tiff::Tiff& tiff) {
    const tiff::Ifd* best = nullptr;
    std::uint64_t best_key = 0;
    for (const tiff::Ifd* ifd : tiff.all_ifds()) {
        const auto subfile = ifd->u32(254);
        if (subfile && *subfile != 0) continue;
        const auto photometric = ifd->u16(262);
        if (!photometric || (*photometric != 32803 && *photometric != 34892)) continue;
        const auto w = ifd->u64(256), h = ifd->u64(257);
        std::uint64_t key = 0;
        // A product past 64 bits counts as the largest key instead of wrapping to a small one.
        // Missing dimensions leave the key at 0, which can still win when nothing better exists.
        if (w && h && __builtin_mul_overflow(*w, *h, &key)) key = std::numeric_limits<std::uint64_t>::max();
        if (!best || key >= best_key) best = ifd, best_key = key;
    }
    return best;
}

bool is_plain_cfa_tiff(const tiff::Tiff& tiff, std::span<const std::uint8_t> bytes) {
    const tiff::Ifd* raw = raw_ifd(tiff);
    if (!raw || tiff.ifds.empty()) return false;
    if (!raw->contains(50728) && !tiff.ifds.front().contains(50728)) return false;
    const auto info = raw->image();
    if (!info || info->samples != 1 || info->sample_format == 3 || info->bits.empty() || info->bits[0] < 1 ||
        info->bits[0] > 16)
        return false;
    if (info->compression == 1) return true;
    if (info->compression != 7) return false;
    const auto chunks = info->chunks(bytes.size());
    if (chunks.empty()) return false;
    const auto b = tiff::chunk_bytes(bytes, chunks.front());
    return b && ljpeg::frame_info(*b).has_value();
}

// Maps each stored row or column to its place in the image. With count 5 and n 2 the fields start
// at 0 and 3, so the map is 0, 2, 4, 1, 3.
std::vector<std::size_t> field_map(std::size_t count, std::size_t n) {
    std::vector<std::size_t> map(count);
    if (n == 0) n = 1;
    std::vector<std::size_t> starts(n + 1, 0);
    // The k < count test keeps count - 1 - k from wrapping when there are more fields than lines;
    // such fields are empty.
    for (std::size_t k = 0; k < n; ++k)
        starts[k + 1] = starts[k] + (k < std::min(n, count) ? (count - 1 - k) / n + 1 : 0);
    for (std::size_t g = 0; g < n; ++g)
        for (std::size_t s = starts[g]; s < starts[g + 1] && s < count; ++s) map[s] = g + n * (s - starts[g]);
    return map;
}

}  // namespace zorva::raw::dng
