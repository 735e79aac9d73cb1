// HEIF still images to 16-bit RGB(A): which items to decode (primary, grid tiles, thumbnail,
// alpha), the pixel limits checked before any picture is decoded, tiles decoded in
// parallel, colour conversion and the item's transforms.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/heif/container.h"
#include "zorva/heif/error.h"
#include "zorva/heif/planes.h"
#include "zorva/heif/properties.h"

namespace zorva::heif {

struct Options {
    std::uint64_t max_pixels = std::uint64_t{1} << 30;
    bool apply_transforms = true;
};

// ITU-T H.273 codes.
struct Cicp {
    std::uint16_t primaries = 2;
    std::uint16_t transfer = 2;
    std::uint16_t matrix = 2;
    bool full_range = false;
    friend bool operator==(const Cicp&, const Cicp&) = default;
};

struct Decoded {
    std::vector<std::uint16_t> pixels;  // R, G, B (, A), 0..65535, rows without gaps
    std::optional<std::vector<std::uint8_t>> icc;
    std::optional<std::vector<std::uint8_t>> exif;  // a TIFF structure
    std::optional<std::string> xmp;
    Cicp cicp;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool has_alpha = false;
    std::uint8_t bit_depth = 8;
};

// One image item with its pictures decoded.
struct Coded {
    std::vector<Picture> pictures;  // one per tile, in grid order
    bool is_grid = false;
    HeifGrid grid;
    ItemProperties coding;  // of the first tile (or the item itself)
    std::uint8_t chroma_format = 1;

    static std::expected<Coded, Error> decode(const Container& c, std::uint32_t item, const ItemProperties& props,
                                              std::uint64_t limit);
    std::expected<Planes, Error> planes() &&;
};

std::expected<ProbeSizes, Error> probe(std::span<const std::uint8_t> file);
std::expected<ProbeSizes, Error> probe_unguarded(std::span<const std::uint8_t> file);
std::expected<Decoded, Error> decode(std::span<const std::uint8_t> file, const Options& options);
// The smallest thumbnail whose longer side is at least `min_side`; none when there is none.
std::expected<std::optional<Decoded>, Error> decode_thumbnail(std::span<const std::uint8_t> file,
                                                              std::uint32_t min_side, const Options& options);
// Without EXIF and XMP.
std::expected<Decoded, Error> decode_item(const Container& c, std::uint32_t item, std::uint64_t limit,
                                          bool apply_transforms, bool with_alpha);

struct Metadata {
    std::optional<std::vector<std::uint8_t>> exif;
    std::optional<std::string> xmp;
};
// Of the primary item; a block that cannot be read is left out.
Metadata metadata(const Container& c);

Cicp colour(const ItemProperties& item, const ItemProperties& coding);

}  // namespace zorva::heif
