#pragma once
// A composed page in the page encoding, and one photo drawn into its cell: resized to its
// fitted or filled size, turned, framed by its border, copied and stroked.

#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/print/error.h"
#include "zorva/print/image16.h"
#include "zorva/print/plan.h"

namespace zorva::print {

// One composed page in the page encoding, R, G, B interleaved from the top row.
struct PageRaster {
    std::vector<std::uint16_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float ppi = 0;
};

}  // namespace zorva::print

namespace zorva::print::compose {

// Fits the photo (in its own orientation) into the cell with the style's border, turn and
// stroke; returns where its visible part went. A photo whose fitted or filled size has more
// pixels than the page is cut to its visible part before it is resized, so that no buffer
// outgrows the page (pass a larger `resize_limit` to resize whole at any size).
PrintResult<PixelRect> draw_cell(Image16& page, const Image16& image, std::uint64_t x, std::uint64_t y,
                                 std::uint64_t cell_width, std::uint64_t cell_height, const CellStyle& style,
                                 std::optional<std::uint64_t> resize_limit = std::nullopt);

}  // namespace zorva::print::compose
