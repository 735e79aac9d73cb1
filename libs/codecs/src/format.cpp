/*
 * Looks up a Format's name by its numeric value, so the table must follow the enum's order; 12 or
 * more gives "Unknown".
 */
#include "zorva/codecs/format.h"

#include <array>

namespace zorva::codecs::sniff {

std::string_view name(Format f) noexcept {
    static constexpr std::array<std::string_view, 12> names{"Jpeg", "Png", "Tiff", "WebP", "Avif", "Heif",
                                                            "Jxl",  "Gif", "Bmp",  "Psd",  "RawTiffLike", "RawOther"};
    const auto i = static_cast<std::size_t>(f);
    return i < names.size() ? names[i] : std::string_view("Unknown");
}

}  // namespace zorva::codecs::sniff
