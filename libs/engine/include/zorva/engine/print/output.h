#pragma once
// A composed print as the bytes of one PDF 1.6 file: each page converted through the print
// colour job, compressed, and checked against the limits of a print. A page's image holds
// what of it is not blank paper, placed where it lies; the paper around it is left white (a
// blank page holds no image). Nothing here touches the file system; the caller writes the
// bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/engine/print/print_color.h"

namespace zorva::engine::print {
struct PageRaster;
}

namespace zorva::engine::print::output {

inline constexpr std::size_t MAX_PAGES = 100;
inline constexpr std::uint64_t MAX_IMAGE_BYTES = 268'435'456;  // compressed, all pages together

// `image_bytes_cap` is the limit on the compressed images; the default is the print's.
std::expected<std::vector<std::uint8_t>, std::string> write(std::span<const PageRaster> pages,
                                                            const print_color::PrintColorSettings& color,
                                                            std::string_view title,
                                                            std::uint64_t image_bytes_cap = MAX_IMAGE_BYTES);

}  // namespace zorva::engine::print::output
