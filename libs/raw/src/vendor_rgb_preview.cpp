// The RGB thumbnail of a CFA TIFF: the largest uncompressed 8-bit RGB strip image.
#include <algorithm>

#include "zorva/raw/vendor.h"

namespace zorva::raw::vendor::hasselblad {

// The result is built with a pointer to an IFD obtained from t, so t must stay alive while it is
// used.
std::optional<RgbPreview> rgb_preview(const tiff::Tiff& t) {
    std::optional<RgbPreview> best;
    std::uint64_t best_area = 0;
    for (const tiff::Ifd* ifd : t.all_ifds()) {
        auto info = ifd->image();
        // The bits need their own empty check because all_of is true for an empty list.
        if (!info || info->samples != 3 || info->compression != 1 || info->photometric != 2 || info->planar != 1 ||
            info->sample_format != 1 || !std::holds_alternative<tiff::Strips>(info->layout) || info->width == 0 ||
            info->height == 0 || info->bits.empty() || !std::ranges::all_of(info->bits, [](auto b) { return b == 8; }))
            continue;
        const std::uint64_t area = std::uint64_t{info->width} * info->height;
        // On equal areas the later IFD replaces the earlier one.
        if (best && area < best_area) continue;
        best = RgbPreview{ifd, std::move(*info)};
        best_area = area;
    }
    return best;
}

}  // namespace zorva::raw::vendor::hasselblad
