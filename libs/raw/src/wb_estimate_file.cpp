// White-balance estimation from a raw file: its smallest embedded JPEG preview, decoded to
// RGB, guides the estimate; without one the grey world answers.
#include "zorva/raw/preview.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/raw/wb_estimate.h"

namespace zorva::raw::wb_estimate {

std::optional<Multipliers> as_shot(std::span<const std::uint8_t> file, const RawArea& area) {
    // A size of 0 asks for the smallest preview: enough to tell neutral from coloured.
    if (const auto jpeg = preview::preview_covering(file, 0u)) {
        // Nothing larger than the preview guard is decoded.
        if (const auto rgb = tiffraw::lossy_jpeg(*jpeg, 3, MAX_PREVIEW_PIXELS); rgb && rgb->components == 3)
            if (auto m = from_rgb(rgb->samples, rgb->width, rgb->height, area)) return m;
    }
    return grey_world(area);
}

}  // namespace zorva::raw::wb_estimate
