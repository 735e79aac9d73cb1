// Our reader of the ISO base-media item structure of a HEIF file: boxes, item information
// and locations, references, property associations and grids. Every count and offset read
// from the file is bounded by the bytes that hold it before anything is allocated.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zorva/heif/error.h"
#include "zorva/heif/properties.h"

namespace zorva::heif {

template <class T>
using Result = std::expected<T, FacilityError>;

using Fourcc = std::uint32_t;
constexpr Fourcc fourcc(const char (&s)[5]) noexcept {
    return (Fourcc(std::uint8_t(s[0])) << 24) | (Fourcc(std::uint8_t(s[1])) << 16) | (Fourcc(std::uint8_t(s[2])) << 8) |
           Fourcc(std::uint8_t(s[3]));
}
std::string fourcc_text(Fourcc f);

struct Box {
    Fourcc type = 0;
    std::span<const std::uint8_t> payload;  // after the size, type and any large size
};

// The boxes one after another in `bytes`. A box running past the end is truncated, unless
// `clip_last` (the top level, where a cut-off media box must not hide the metadata).
Result<std::vector<Box>> boxes(std::span<const std::uint8_t> bytes, bool clip_last = false);

// The property of one `ipco` entry parsed into `props` (unknown types are ignored).
Result<void> add_property(const Box& box, ItemProperties& props);

struct ItemInfo {
    std::uint32_t id = 0;
    Fourcc type = 0;
    std::string content_type;  // of `mime` items
};

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // 0: to the end of the source
};

struct ItemLocation {
    std::uint8_t method = 0;  // 0 file offsets, 1 `idat` offsets
    std::uint16_t data_reference = 0;
    std::uint64_t base = 0;
    std::vector<Extent> extents;
};

struct ItemReference {
    Fourcc type = 0;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

struct HeifGrid {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::uint32_t output_width = 0;
    std::uint32_t output_height = 0;
    std::vector<std::uint32_t> tiles;  // `dimg` targets in grid order
    friend bool operator==(const HeifGrid&, const HeifGrid&) = default;
};

inline constexpr const char* ALPHA_URN = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
inline constexpr const char* ALPHA_URN_HEVC = "urn:mpeg:hevc:2015:auxid:1";

// A handle on the items of one file; it borrows the file's bytes.
class Container {
public:
    static Result<Container> open(std::span<const std::uint8_t> file);

    std::uint32_t primary() const noexcept { return primary_; }
    const std::vector<ItemReference>& references() const noexcept { return refs_; }
    const ItemInfo* item(std::uint32_t id) const noexcept;

    Result<ItemProperties> properties(std::uint32_t id) const;
    // The item's bytes gathered from its extents.
    Result<std::vector<std::uint8_t>> data(std::uint32_t id) const;
    // `ispe`, else the grid's output size, else the first sequence parameter set's size.
    Result<std::pair<std::uint32_t, std::uint32_t>> coded_size(std::uint32_t id, const ItemProperties& props) const;
    // None when the item is not a `grid` derivation.
    Result<std::optional<HeifGrid>> grid(std::uint32_t id) const;
    // The item that points here by `auxl` and whose `auxC` names alpha.
    Result<std::optional<std::uint32_t>> alpha_item(std::uint32_t id) const;
    // The TIFF structure of the `Exif` item describing `id`.
    Result<std::optional<std::vector<std::uint8_t>>> exif(std::uint32_t id) const;
    // The `mime` XMP item describing `id`.
    std::optional<std::uint32_t> xmp_item(std::uint32_t id) const;

private:
    std::span<const std::uint8_t> file_;
    std::span<const std::uint8_t> idat_;
    std::uint32_t primary_ = 0;
    std::vector<ItemInfo> items_;
    std::unordered_map<std::uint32_t, std::size_t> item_index_;
    std::unordered_map<std::uint32_t, ItemLocation> locations_;
    std::vector<ItemReference> refs_;
    std::vector<Box> ipco_;
    std::unordered_map<std::uint32_t, std::vector<std::uint16_t>> ipma_;  // 1-based property indices

    friend struct ContainerParts;
};

// Sizes the header reader wants of the primary item.
struct ProbeSizes {
    std::uint32_t width = 0;  // displayed: after clean aperture and rotation
    std::uint32_t height = 0;
    std::uint32_t coded_width = 0;
    std::uint32_t coded_height = 0;
    friend bool operator==(const ProbeSizes&, const ProbeSizes&) = default;
};

// The size after every clean aperture (its width and height) and quarter turn (sides
// exchanged). Only a zero denominator fails here; whether the aperture fits is checked
// where it is applied.
Result<std::pair<std::uint64_t, std::uint64_t>> size_after(std::uint64_t width, std::uint64_t height,
                                                           std::span<const ItemTransform> transforms);

// A box-missing error for "meta" when the file is not a still image.
Result<ProbeSizes> probe_sizes(std::span<const std::uint8_t> file);

// The item's NAL units, cut by the configuration's length prefix.
Result<std::vector<std::span<const std::uint8_t>>> split_nal_units(const HvcConfig& config,
                                                                   std::span<const std::uint8_t> data);

}  // namespace zorva::heif
