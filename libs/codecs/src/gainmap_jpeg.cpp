// The gain-map JPEG: the map encoded first (its length goes into the primary's XMP), while the
// primary's scan is coded, then the primary's file with the MPF segment, whose sizes and
// offsets are patched in the finished bytes.
#include <algorithm>
#include <limits>
#include <optional>

#include "encode_detail.h"
#include "jpeg_par_detail.h"
#include "gainmap_xmp.h"
#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"
#include "zorva/codecs/encode_jpeg.h"
#include "zorva/codecs/gainmap.h"
#include "zorva/codecs/jpeg.h"
#include "zorva/codecs/jpeg_par.h"

namespace zorva::codecs::gainmap {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::unexpected<Error> failure(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
    return std::unexpected(Error::encode(std::move(message), kind));
}

void patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::expected<Bytes, Error> encode_unguarded(const encode::EncodeImage& base, const GainMapImage& map, const GainMapMeta& meta,
                                             std::uint8_t quality, std::uint8_t chroma, const encode::EncodeMetadata& metadata) {
    const auto* samples = std::get_if<encode::U8>(&base.samples);
    if (samples == nullptr) return failure("gain map JPEG needs an 8-bit base image", base::ErrorKind::Unsupported);
    if ((base.channels != 3 && base.channels != 4) || base.width == 0 || base.height == 0 ||
        samples->size() / base.channels / base.width < base.height) {
        return failure("gain map JPEG needs an RGB base image");
    }
    if (base.width > 65535 || base.height > 65535) return failure("JPEG dimensions are limited to 65535", base::ErrorKind::TooLarge);
    if (!map.well_formed()) return failure("gain map image is malformed");
    if (!meta.is_valid() || meta.multi_channel != (map.channels == 3)) return failure("gain map metadata doesn't match the map");
    if (map.width > 65535 || map.height > 65535) return failure("JPEG dimensions are limited to 65535", base::ErrorKind::TooLarge);

    // The map, without subsampling, with its XMP and ISO metadata; the primary's scan at the
    // same time, its segments waiting for the map's length.
    const std::string map_xmp = meta.to_gain_map_xmp();
    auto xmp_payload = encode::xmp_segment(std::span(reinterpret_cast<const std::uint8_t*>(map_xmp.data()), map_xmp.size()));
    if (!xmp_payload) return std::unexpected(xmp_payload.error());
    const std::vector<jpeg_par::AppSegment> map_segments = {{0xE1, std::move(*xmp_payload)}, {0xE2, meta.to_iso()}};
    const std::size_t count = std::size_t{base.width} * base.height * base.channels;
    std::optional<std::expected<Bytes, Error>> map_jpeg;
    std::optional<std::expected<jpeg_par::detail::Scan, Error>> scan;
    base::par_for(2, [&](std::size_t i) {
        if (i == 0) {
            map_jpeg = jpeg_par::encode(map.pixels, map.width, map.height, map.channels, quality, 0, map_segments);
        } else {
            scan = jpeg_par::detail::scan(samples->first(count), base.width, base.height, base.channels, quality, chroma == 0 ? 0 : 2);
        }
    });
    if (!*map_jpeg) return std::unexpected(map_jpeg->error());
    const std::size_t g = (*map_jpeg)->size();

    // The primary, its XMP naming the map's length, then the version-only ISO block and MPF.
    const std::string merged = merge_xmp(metadata.xmp, detail::container_description(g));
    encode::EncodeMetadata primary_meta = metadata;
    primary_meta.xmp = std::span(reinterpret_cast<const std::uint8_t*>(merged.data()), merged.size());
    auto segments = encode::jpeg_app_segments(primary_meta);
    if (!segments) return std::unexpected(segments.error());
    Bytes version(detail::ISO_URN.begin(), detail::ISO_URN.end());
    version.insert(version.end(), {0, 0, 0, 0, 0});
    segments->push_back({0xE2, std::move(version)});
    segments->push_back({0xE2, mpf_placeholder()});
    if (!*scan) return std::unexpected(scan->error());
    auto primary = jpeg_par::detail::file(**scan, *segments, g);
    scan.reset();
    if (!primary) return std::unexpected(primary.error());

    const auto markers = jpeg::parse_markers(*primary);
    if (!markers) return failure("gain map JPEG: primary image unreadable", base::ErrorKind::Internal);
    if (!markers->mpf) return failure("gain map JPEG: MPF segment missing", base::ErrorKind::Internal);
    const std::uint64_t h = markers->mpf_pos, p = primary->size();
    constexpr std::uint64_t MAX32 = std::numeric_limits<std::uint32_t>::max();
    if (p > MAX32 || g > MAX32 || p - h > MAX32) return failure("gain map JPEG larger than 4 GiB", base::ErrorKind::TooLarge);
    if (h + 78 > p) return failure("gain map JPEG: truncated MPF segment", base::ErrorKind::Internal);
    patch32(*primary, h + 54, static_cast<std::uint32_t>(p));
    patch32(*primary, h + 58, 0);
    patch32(*primary, h + 70, static_cast<std::uint32_t>(g));
    patch32(*primary, h + 74, static_cast<std::uint32_t>(p - h));
    primary->insert(primary->end(), (*map_jpeg)->begin(), (*map_jpeg)->end());
    return std::move(*primary);
}

}  // namespace

std::vector<std::uint8_t> mpf_placeholder() {
    return {
        'M', 'P', 'F', 0,                                     // identifier
        'M', 'M', 0x00, 0x2A,                                 // big-endian MP header
        0, 0, 0, 8,                                           // first IFD
        0, 3,                                                 // three entries
        0xB0, 0x00, 0, 7, 0, 0, 0, 4, '0', '1', '0', '0',     // MP format version
        0xB0, 0x01, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2,             // number of images
        0xB0, 0x02, 0, 7, 0, 0, 0, 32, 0, 0, 0, 50,           // MP entries, at 50
        0, 0, 0, 0,                                           // no next IFD
        0x20, 0x03, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // primary: representative, baseline
        0x00, 0x05, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // gain map
    };
}

std::expected<std::vector<std::uint8_t>, Error> encode_jpeg(const encode::EncodeImage& base, const GainMapImage& map,
                                                            const GainMapMeta& meta, std::uint8_t quality,
                                                            std::uint8_t chroma, const encode::EncodeMetadata& metadata) {
    return base::guarded([&] { return encode_unguarded(base, map, meta, quality, chroma, metadata); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return encode::detail::encode_failure("gain map JPEG", base.width, base.height, kind, what);
                         });
}

}  // namespace zorva::codecs::gainmap
