// HDR gain maps: the map between an SDR and an HDR rendition of one picture, its metadata in
// the forms readers look for (ISO 21496-1, Adobe's and Apple's XMP, Google's container), and the
// gain-map JPEG that SDR viewers show as a plain JPEG.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/error.h"

namespace zorva::codecs::gainmap {

struct GainMapOptions {
    std::uint32_t scale = 2;      // source pixels per map pixel, across and down: 1, 2 or 4
    float gamma = 1.0f;           // encoding gamma of the map values
    float offset = 0.015625f;     // added to both renditions before the ratio
    bool multi_channel = false;   // three map channels (R, G, B) instead of one from luminance
};

// Row-major, channel-interleaved bytes.
struct GainMapImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 0;  // 1 or 3

    bool well_formed() const;
};

// Gains and headrooms in stops (log2).
struct GainMapMeta {
    float hdr_capacity_min = 0.0f;
    float hdr_capacity_max = 0.0f;
    std::array<float, 3> gain_map_min{};
    std::array<float, 3> gain_map_max{};
    std::array<float, 3> gamma{};
    std::array<float, 3> offset_sdr{};
    std::array<float, 3> offset_hdr{};
    bool multi_channel = false;
    bool use_base_color_space = true;

    bool is_valid() const;
    // The ISO 21496-1 block of the gain-map JPEG's APP2 (89 bytes, or 169 with three channels).
    std::vector<std::uint8_t> to_iso() const;
    // The whole XMP packet of the gain-map JPEG: Adobe's hdrgm and Apple's descriptions.
    std::string to_gain_map_xmp() const;
};

struct GainMap {
    GainMapImage image;
    GainMapMeta meta;
};

// `sdr` and `hdr`: linear RGB floats, width x height pixels each (longer spans allowed);
// `luma`: the weights of R, G and B for luminance in their colour space. Encode errors:
// "gain map: image too large", "gain map: SDR and HDR renditions must match the image size",
// "gain map: scale must be 1, 2 or 4, gamma and offset positive".
std::expected<GainMap, Error> compute(std::span<const float> sdr, std::span<const float> hdr, std::size_t width,
                                      std::size_t height, const std::array<float, 3>& luma, const GainMapOptions& options);

// A number for the XMP: at most six decimals, no exponent, no trailing zeros; "0" for values
// that are not finite or round to zero.
std::string num(float value);

// The primary image's XMP: `description` inserted before the caller's last "</rdf:RDF>", or a
// fresh packet holding only it.
std::string merge_xmp(std::optional<std::span<const std::uint8_t>> xmp, std::string_view description);

// The Multi-Picture Format APP2 payload (86 bytes) with the sizes and offsets still zero.
std::vector<std::uint8_t> mpf_placeholder();

// The SDR base (8-bit RGB or RGBA) as the primary JPEG, followed by the map as a second JPEG.
// `chroma`: 0 full chroma, otherwise 4:2:0 (4:2:2 too). Encode errors, in order: "gain map JPEG
// needs an 8-bit base image", "gain map JPEG needs an RGB base image", "JPEG dimensions are
// limited to 65535", "gain map image is malformed", "gain map metadata doesn't match the map",
// those of the metadata segments, "gain map JPEG: primary image unreadable", "gain map JPEG:
// MPF segment missing", "gain map JPEG larger than 4 GiB", "gain map JPEG: truncated MPF
// segment".
std::expected<std::vector<std::uint8_t>, Error> encode_jpeg(const encode::EncodeImage& base, const GainMapImage& map,
                                                            const GainMapMeta& meta, std::uint8_t quality,
                                                            std::uint8_t chroma, const encode::EncodeMetadata& metadata);

// compute and then encode_jpeg in one, with the SDR rendition given as the base's own bytes:
// `linear` holds the linear value of each byte (the base's transfer curve), so the map is
// compute's of those values and the file the same bytes encode_jpeg makes of it. The map is
// worked out while the primary's scan is coded. Errors: encode_jpeg's of the base, then
// compute's, then those of the metadata segments and the assembly.
std::expected<std::vector<std::uint8_t>, Error> encode_jpeg(const encode::EncodeImage& base, const std::array<float, 256>& linear,
                                                            std::span<const float> hdr, const std::array<float, 3>& luma,
                                                            const GainMapOptions& options, std::uint8_t quality,
                                                            std::uint8_t chroma, const encode::EncodeMetadata& metadata);

}  // namespace zorva::codecs::gainmap
