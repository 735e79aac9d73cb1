#pragma once
// The metadata blocks a photo file carries, found without decoding pixels: EXIF (as a
// TIFF stream), XMP, a JPEG's extended XMP, the ICC profile and the IPTC block. Walks
// never fail and never read outside the bytes; a damaged structure ends its walk with
// what was found before it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::meta::container {

struct Embedded {
    std::optional<std::vector<std::uint8_t>> exif;
    std::optional<std::string> xmp;           // valid UTF-8 (bad bytes replaced)
    std::optional<std::string> xmp_extended;  // JPEG extension chunks joined by offset
    std::optional<std::vector<std::uint8_t>> icc;
    std::optional<std::vector<std::uint8_t>> iptc;
    friend bool operator==(const Embedded&, const Embedded&) = default;
};

// Picks the walk by the leading bytes: Fujifilm raw, CR3, JPEG, PNG, WebP, the JPEG XL
// container, PSD, HEIF and AVIF (an "ftyp" box first), else TIFF. PNG text chunks of
// ImageMagick's raw profiles are read where the PNG has no eXIf or XMP chunk of its own.
Embedded embedded(std::span<const std::uint8_t> bytes);

// The same walk without copying a file read as TIFF into `exif`: such a file is its own EXIF
// stream (`file_is_exif`), and a raw of tens of megabytes is read where it lies. A JPEG's
// EXIF stream is not copied either: `exif_at` is where it lies in the bytes.
struct InPlace {
    Embedded blocks;
    bool file_is_exif = false;
    std::optional<std::span<const std::uint8_t>> exif_at;
};
InPlace embedded_in_place(std::span<const std::uint8_t> bytes);
Embedded jpeg_segments(std::span<const std::uint8_t> bytes);
InPlace jpeg_segments_in_place(std::span<const std::uint8_t> bytes);
Embedded png_chunks(std::span<const std::uint8_t> bytes);
Embedded webp_chunks(std::span<const std::uint8_t> bytes);

}  // namespace zorva::meta::container
