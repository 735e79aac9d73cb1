// The kinds of image file that detection tells apart.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorva::codecs::sniff {

// The numbering is fixed; the variant name is the text shown in error messages.
enum class Format : std::uint8_t {
    Jpeg = 0,
    Png = 1,
    Tiff = 2,
    WebP = 3,
    Avif = 4,
    Heif = 5,
    Jxl = 6,
    Gif = 7,
    Bmp = 8,
    Psd = 9,
    RawTiffLike = 10,  // camera raw built on TIFF (CR2, NEF, ARW, DNG, ...)
    RawOther = 11,     // camera raw not built on TIFF (RAF, MRW, X3F, CRW, CR3)
};

// "Jpeg", "Png", ... exactly the variant name.
std::string_view name(Format f) noexcept;

}  // namespace zorva::codecs::sniff

namespace zorva::codecs {
using sniff::Format;
}
