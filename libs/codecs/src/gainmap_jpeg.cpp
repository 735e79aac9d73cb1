// The gain-map JPEG: the map encoded first (its length goes into the primary's XMP), while the
// primary's scan is coded, then the primary's file with the MPF segment, whose sizes and
// offsets are patched in the finished bytes. Made from the renditions, the map itself is
// worked out while the scan is coded too.
#include <algorithm>
#include <limits>
#include <optional>

#include "encode_detail.h"
#include "jpeg_par_detail.h"
#include "gainmap_encoded.h"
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

// Builds one byte stream: a base JPEG, then the JPEG of its gain map, with links between the two
// in the base's headers. One public entry point takes a finished map, the other computes it from
// SDR bytes and HDR floats. Both check their inputs, then run two tasks with separate outputs, the
// map's JPEG and the primary's scan, which meet in joined. The map's byte count must be known
// before the primary's headers are built, and the primary's full size before its MPF fields are
// filled. Failures travel as std::unexpected values, and a guard around each entry point converts
// exceptions.
std::unexpected<Error> failure(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
    return std::unexpected(Error::encode(std::move(message), kind));
}

// Overwrites four bytes in place, most significant first, to match the big-endian "MM" header in
// mpf_placeholder: 0x01020304 is stored as 01 02 03 04. The caller makes sure that at + 4 doesn't
// pass the end, and since the size stays the same, positions found earlier remain valid.
void patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The base's bytes, or the first failure of its checks.
std::expected<std::span<const std::uint8_t>, Error> checked_base(const encode::EncodeImage& base) {
    const auto* samples = std::get_if<encode::U8>(&base.samples);
    if (samples == nullptr) return failure("gain map JPEG needs an 8-bit base image", base::ErrorKind::Unsupported);
    // The zero tests come first because the next line divides by width. Dividing the sample count,
    // rather than multiplying the dimensions, can't overflow: for 100x50 RGB, 14999 samples give
    // 4999 whole pixels, then 49 whole rows, which is less than 50 and fails.
    if ((base.channels != 3 && base.channels != 4) || base.width == 0 || base.height == 0 ||
        samples->size() / base.channels / base.width < base.height) {
        return failure("gain map JPEG needs an RGB base image");
    }
    if (base.width > 65535 || base.height > 65535) return failure("JPEG dimensions are limited to 65535", base::ErrorKind::TooLarge);
    // Surplus samples after the last row are cut off, so later steps see exactly width * height *
    // channels bytes. The span only views the caller's buffer, which has to outlive both encoding
    // tasks.
    return samples->first(std::size_t{base.width} * base.height * base.channels);
}

std::expected<void, Error> checked_map(const GainMapImage& map, const GainMapMeta& meta) {
    if (!map.well_formed()) return failure("gain map image is malformed");
    // The metadata writes three sets of values when multi_channel is set and one otherwise, so the
    // flag has to agree with the pixel layout.
    if (!meta.is_valid() || meta.multi_channel != (map.channels == 3)) return failure("gain map metadata doesn't match the map");
    if (map.width > 65535 || map.height > 65535) return failure("JPEG dimensions are limited to 65535", base::ErrorKind::TooLarge);
    return {};
}

// The map, without subsampling, with its XMP and ISO metadata.
std::expected<Bytes, Error> map_jpeg(const GainMapImage& map, const GainMapMeta& meta, std::uint8_t quality) {
    const std::string map_xmp = meta.to_gain_map_xmp();
    auto xmp_payload = encode::xmp_segment(std::span(reinterpret_cast<const std::uint8_t*>(map_xmp.data()), map_xmp.size()));
    if (!xmp_payload) return std::unexpected(xmp_payload.error());
    // 0xE1 is APP1, which carries the XMP, and 0xE2 is APP2, which carries the ISO block. Both
    // describe the same meta, so a reader of either format finds the map's parameters in the map's
    // own file.
    const std::vector<jpeg_par::AppSegment> segments = {{0xE1, std::move(*xmp_payload)}, {0xE2, meta.to_iso()}};
    return jpeg_par::encode(map.pixels, map.width, map.height, map.channels, quality, 0, segments);
}

std::expected<jpeg_par::detail::Scan, Error> primary_scan(const encode::EncodeImage& base, std::span<const std::uint8_t> samples,
                                                          std::uint8_t quality, std::uint8_t chroma) {
    // Chroma is reduced to two cases here: 0 is passed on as 0, and any other value becomes 2.
    return jpeg_par::detail::scan(samples, base.width, base.height, base.channels, quality, chroma == 0 ? 0 : 2);
}

// The primary around its scan, its XMP naming the map's length, then the version-only ISO
// block and MPF, whose sizes and offsets are patched in; the map follows.
std::expected<Bytes, Error> joined(std::expected<jpeg_par::detail::Scan, Error> scan, const Bytes& map,
                                   const encode::EncodeMetadata& metadata) {
    const std::size_t g = map.size();
    // The map's length is written into the XMP as decimal digits, so it affects the size of the
    // primary's headers. That is why the map must be fully encoded before this point, while the
    // scan doesn't depend on it.
    const std::string merged = merge_xmp(metadata.xmp, detail::container_description(g));
    encode::EncodeMetadata primary_meta = metadata;
    // This span points into merged, which therefore has to stay alive until jpeg_app_segments has
    // run. The other metadata fields are taken over from the caller unchanged.
    primary_meta.xmp = std::span(reinterpret_cast<const std::uint8_t*>(merged.data()), merged.size());
    auto segments = encode::jpeg_app_segments(primary_meta);
    if (!segments) return std::unexpected(segments.error());
    Bytes version(detail::ISO_URN.begin(), detail::ISO_URN.end());
    // These five zeros match the start of what to_iso writes after the URN: a terminating zero and
    // two 16-bit versions. No flags or fractions follow, as the real values are in the map's file.
    version.insert(version.end(), {0, 0, 0, 0, 0});
    segments->push_back({0xE2, std::move(version)});
    segments->push_back({0xE2, mpf_placeholder()});
    // The scan's failure is looked at only now, so an error from the segments is reported ahead of
    // it.
    if (!scan) return std::unexpected(scan.error());
    auto primary = jpeg_par::detail::file(*scan, *segments, g);
    // Drops the coded scan once the file has been built from it, before the buffer grows to take
    // the map.
    scan = {};
    if (!primary) return std::unexpected(primary.error());

    // The segments ahead of MPF vary in length with the caller's metadata, so the position of the
    // MPF header is read back from the finished bytes instead of being computed.
    const auto markers = jpeg::parse_markers(*primary);
    if (!markers) return failure("gain map JPEG: primary image unreadable", base::ErrorKind::Internal);
    if (!markers->mpf) return failure("gain map JPEG: MPF segment missing", base::ErrorKind::Internal);
    const std::uint64_t h = markers->mpf_pos, p = primary->size();
    constexpr std::uint64_t MAX32 = std::numeric_limits<std::uint32_t>::max();
    // The MPF fields are 32 bits wide, so all three values are checked before the casts below
    // could truncate them.
    if (p > MAX32 || g > MAX32 || p - h > MAX32) return failure("gain map JPEG larger than 4 GiB", base::ErrorKind::TooLarge);
    // The last patched field starts at h + 74 and is four bytes long, so h + 78 is the first
    // position that needn't exist.
    if (h + 78 > p) return failure("gain map JPEG: truncated MPF segment", base::ErrorKind::Internal);
    // h is the position of the "MM" header, four bytes into the placeholder, and the entries start
    // 50 bytes after it. In each 16-byte entry the size is at 4 and the offset at 8, hence 54 and
    // 58 for the primary, 70 and 74 for the map.
    patch32(*primary, h + 54, static_cast<std::uint32_t>(p));
    patch32(*primary, h + 58, 0);
    patch32(*primary, h + 70, static_cast<std::uint32_t>(g));
    // MPF offsets count from the MP header, not from the start of the file. With p = 100000 and h
    // = 500 the map is recorded at 99500, which is byte 100000 of the file. The primary's own
    // offset is 0 by convention.
    patch32(*primary, h + 74, static_cast<std::uint32_t>(p - h));
    // The map has to start exactly at p, so nothing may be added to the primary between taking its
    // size and this append.
    primary->insert(primary->end(), map.begin(), map.end());
    return std::move(*primary);
}

std::expected<Bytes, Error> encode_unguarded(const encode::EncodeImage& base, const GainMapImage& map, const GainMapMeta& meta,
                                             std::uint8_t quality, std::uint8_t chroma, const encode::EncodeMetadata& metadata) {
    const auto samples = checked_base(base);
    if (!samples) return std::unexpected(samples.error());
    if (auto sound = checked_map(map, meta); !sound) return std::unexpected(sound.error());

    // The map's JPEG, whose length the primary's segments wait for, while the primary's scan
    // is coded.
    std::optional<std::expected<Bytes, Error>> map_file;
    std::optional<std::expected<jpeg_par::detail::Scan, Error>> scan;
    // Each task assigns only its own optional, so no lock is needed. Both are dereferenced
    // afterwards, which relies on par_for having run both indices by the time it returns.
    base::par_for(2, [&](std::size_t i) {
        if (i == 0) {
            map_file = map_jpeg(map, meta, quality);
        } else {
            scan = primary_scan(base, *samples, quality, chroma);
        }
    });
    // If both tasks fail, the map's error is the one returned; the scan's is left for joined to
    // report.
    if (!*map_file) return std::unexpected(map_file->error());
    return joined(std::move(*scan), **map_file, metadata);
}

std::expected<Bytes, Error> encode_from_renditions_unguarded(const encode::EncodeImage& base, const std::array<float, 256>& linear,
                                                             std::span<const float> hdr, const std::array<float, 3>& luma,
                                                             const GainMapOptions& options, std::uint8_t quality,
                                                             std::uint8_t chroma, const encode::EncodeMetadata& metadata) {
    const auto samples = checked_base(base);
    if (!samples) return std::unexpected(samples.error());
    // compute_encoded requires inputs that passed this check, so it has to come before the tasks
    // start. It gets the trimmed sample count, so surplus base samples don't count as a size
    // mismatch.
    if (auto sound = detail::check_inputs(samples->size(), base.channels, hdr.size(), base.width, base.height, options); !sound) {
        return std::unexpected(sound.error());
    }

    // The map, then its JPEG, while the primary's scan is coded: reading the renditions waits
    // on memory where the primary's transforms keep the cores busy.
    std::optional<std::expected<Bytes, Error>> map_file;
    std::optional<std::expected<jpeg_par::detail::Scan, Error>> scan;
    base::par_for(2, [&](std::size_t i) {
        if (i == 0) {
            // Computing and encoding the map stay in one task because the second needs the first's
            // result. The uncompressed map is local to this branch and is freed as soon as its
            // JPEG exists.
            const GainMap map = detail::compute_encoded(*samples, base.channels, linear, hdr, base.width, base.height, luma, options);
            map_file = map_jpeg(map.image, map.meta, quality);
        } else {
            scan = primary_scan(base, *samples, quality, chroma);
        }
    });
    if (!*map_file) return std::unexpected(map_file->error());
    return joined(std::move(*scan), **map_file, metadata);
}

}  // namespace

// The offset 50 counts from "MM": 8 header bytes, 2 for the entry count, 3 * 12 for the entries
// and 4 for the next-IFD link. The 32 is two image entries of 16 bytes each. Sizes and offsets
// stay zero until joined patches them, so any change to this layout must be matched by the
// positions used there.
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
    // The work runs inside guarded so that an exception, such as a failed allocation, comes back
    // as an Error that names the base's dimensions.
    return base::guarded([&] { return encode_unguarded(base, map, meta, quality, chroma, metadata); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return encode::detail::encode_failure("gain map JPEG", base.width, base.height, kind, what);
                         });
}

std::expected<std::vector<std::uint8_t>, Error> encode_jpeg(const encode::EncodeImage& base, const std::array<float, 256>& linear,
                                                            std::span<const float> hdr, const std::array<float, 3>& luma,
                                                            const GainMapOptions& options, std::uint8_t quality,
                                                            std::uint8_t chroma, const encode::EncodeMetadata& metadata) {
    return base::guarded(
        [&] { return encode_from_renditions_unguarded(base, linear, hdr, luma, options, quality, chroma, metadata); },
        [&](base::ErrorKind kind, std::string_view what) {
            return encode::detail::encode_failure("gain map JPEG", base.width, base.height, kind, what);
        });
}

}  // namespace zorva::codecs::gainmap
