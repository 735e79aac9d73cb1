/*
 * Turns the tags of an IFD into a checked image description, then into a list of strips or tiles
 * with their place in the image and in the file. from_ifd() refuses zero dimensions and settles
 * the layout, and chunks() relies on that when it divides. chunks() also fills in missing byte
 * counts from the offsets, and chunk_bytes() cuts the result to what the buffer really holds.
 */
#include "zorva/tiff/image.h"

#include <algorithm>
#include <limits>

namespace zorva::tiff {

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

std::uint16_t sat16(std::uint64_t v) { return static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 65535)); }
std::uint32_t sat32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 4294967295u)); }

// Rounds up without forming a + b - 1, which could overflow: 10 by 4 is 2 + 1 = 3. b must not be
// zero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax64 / b ? kMax64 : a * b; }

}  // namespace

std::expected<ImageInfo, TiffError> ImageInfo::from_ifd(const Ifd& ifd) {
    ImageInfo info;
    const auto width = ifd.u64(256);
    if (!width) return std::unexpected(TiffError::missing_tag(256));
    const auto height = ifd.u64(257);
    if (!height) return std::unexpected(TiffError::missing_tag(257));
    // Tested on the 64-bit values; the clamping below cannot turn a nonzero size into zero.
    if (*width == 0 || *height == 0) return std::unexpected(TiffError::invalid("zero image dimension"));
    info.width = sat32(*width);
    info.height = sat32(*height);
    // At least 1, so that a planar image never ends up with zero planes.
    info.samples = std::max<std::uint16_t>(1, sat16(ifd.u64(277).value_or(1)));
    if (const Value* bits = ifd.value(258)) {
        const auto list = bits->to_u64_vec();
        // An empty list leaves the default bits in place.
        if (!list.empty()) {
            info.bits.clear();
            for (const std::uint64_t b : list) info.bits.push_back(sat16(b));
        }
    }
    info.planar = sat16(ifd.u64(284).value_or(1));

    // A readable tag 322 selects tiles. Some of the data may still be listed under the strip tags,
    // so 273 and 279 stand in when 324 or 325 is absent.
    if (ifd.u64(322)) {
        const auto tw = *ifd.u64(322);
        const auto tl = ifd.u64(323);
        if (!tl) return std::unexpected(TiffError::missing_tag(323));
        if (tw == 0 || *tl == 0) return std::unexpected(TiffError::invalid("zero tile size"));
        auto offsets = ifd.contains(324) ? ifd.u64s(324) : ifd.u64s(273);
        if (!offsets) return std::unexpected(TiffError::missing_tag(324));
        auto counts = ifd.contains(325) ? ifd.u64s(325) : ifd.u64s(279);
        if (!counts) return std::unexpected(TiffError::missing_tag(325));
        info.offsets = std::move(*offsets);
        info.byte_counts = std::move(*counts);
        info.layout = Tiles{sat32(tw), sat32(*tl)};
    } else {
        auto offsets = ifd.u64s(273);
        if (!offsets) return std::unexpected(TiffError::missing_tag(273));
        info.offsets = std::move(*offsets);
        // Missing strip byte counts are accepted, since chunks() can infer the lengths; a tiled
        // image must have the tag.
        info.byte_counts = ifd.u64s(279).value_or(std::vector<std::uint64_t>{});
        std::uint32_t rows = sat32(ifd.u64(278).value_or(info.height));
        // Keeps rows within 1 to height. Zero would be a zero divisor in chunks(), and a huge
        // value simply means one strip for the whole image.
        if (rows == 0) rows = 1;
        if (rows > info.height) rows = info.height;
        info.layout = Strips{rows};
    }
    info.compression = sat16(ifd.u64(259).value_or(1));
    info.photometric = sat16(ifd.u64(262).value_or(1));
    info.predictor = sat16(ifd.u64(317).value_or(1));
    info.sample_format = sat16(ifd.u64(339).value_or(1));
    info.subfile = sat32(ifd.u64(254).value_or(0));
    return info;
}

// For a 100 x 50 image in 64 x 32 tiles, across and down are both 2 and per_plane is 4. Chunk 3 is
// then row 1, column 1, at x = 64, y = 32. With planar 2 the numbering goes on into the next
// plane, so chunk 4 is the first tile of plane 1.
std::vector<Chunk> ImageInfo::chunks(std::uint64_t file_length) const {
    std::vector<Chunk> out;
    if (offsets.empty()) return out;
    const Tiles* tiles = std::get_if<Tiles>(&layout);
    const std::uint64_t chunk_w = tiles ? tiles->tile_width : width;
    const std::uint64_t step = tiles ? tiles->tile_length : std::get<Strips>(layout).rows_per_strip;
    const std::uint64_t across = tiles ? ceil_div(width, chunk_w) : 1;
    const std::uint64_t down = ceil_div(height, step);
    const std::uint64_t per_plane = std::max<std::uint64_t>(1, sat_mul(across, down));
    const std::uint64_t planes = planar == 2 ? samples : 1;
    // Capped by the offsets present, so huge declared dimensions cannot inflate the list or the
    // reserve below.
    const std::uint64_t n = std::min<std::uint64_t>(sat_mul(per_plane, planes), offsets.size());

    bool infer = false;
    for (std::uint64_t j = 0; j < n; ++j) infer |= j >= byte_counts.size() || byte_counts[j] == 0;
    std::vector<std::uint64_t> sorted;
    if (infer) {
        sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    }
    // A chunk is taken to end at the next larger offset, or at the end of the file. Offsets 100,
    // 300, 200 in a file of 1000 bytes give lengths 100, 700, 100. An offset past the end of the
    // file gives 0.
    const auto inferred = [&](std::uint64_t off) -> std::uint64_t {
        const auto it = std::upper_bound(sorted.begin(), sorted.end(), off);
        const std::uint64_t end = it != sorted.end() ? *it : file_length;
        return end < off ? 0 : end - off;
    };

    out.reserve(n);
    for (std::uint64_t j = 0; j < n; ++j) {
        Chunk c;
        c.index = j;
        c.offset = offsets[j];
        c.plane = static_cast<std::uint16_t>(j / per_plane);
        const std::uint64_t k = j % per_plane;
        const std::uint64_t row = k / across, col = k % across;
        c.y = sat32(row * step);
        c.x = sat32(col * chunk_w);
        c.width = static_cast<std::uint32_t>(chunk_w);
        // Tiles keep their full size even where they cross the image edge, while the last strip is
        // cut: 50 rows in strips of 32 leave 18.
        c.height = tiles ? tiles->tile_length : static_cast<std::uint32_t>(std::min<std::uint64_t>(step, height - c.y));
        c.length = j < byte_counts.size() && byte_counts[j] != 0 ? byte_counts[j] : inferred(c.offset);
        out.push_back(c);
    }
    return out;
}

// Absent only when the chunk starts at or past the end; a chunk cut short by the end of the file
// gives the bytes that are there.
std::optional<std::span<const std::uint8_t>> chunk_bytes(std::span<const std::uint8_t> bytes, const Chunk& chunk) {
    if (chunk.offset >= bytes.size()) return std::nullopt;
    const std::uint64_t avail = bytes.size() - chunk.offset;
    return bytes.subspan(chunk.offset, std::min(avail, chunk.length));
}

}  // namespace zorva::tiff
