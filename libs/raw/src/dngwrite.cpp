// write_dng: the image checked, its source chosen (lossy kinds develop it first), the sample
// layout fixed, tiles encoded on the worker pool or strips built, and one IFD written.
#include <algorithm>
#include <bit>
#include <cmath>
#include <fmt/format.h>

#include "dngwrite_detail.h"

namespace zorva::raw::dngwrite {

using tiff::Value;
using detail::Bytes;

namespace {

constexpr std::uint32_t kind_number(StorageKind k) { return static_cast<std::uint32_t>(k); }

bool is_lossy(std::uint32_t kind) {
    return kind == kind_number(StorageKind::LossyDeveloped) || kind == kind_number(StorageKind::LossyReduced);
}

// Rounds down to a multiple of 16 but never below 16: 0 and 5 give 16, 100 gives 96.
std::uint32_t deflate_side(std::uint32_t size) { return (size > 16 ? size : 16) / 16 * 16; }

Value repeated_short(std::uint16_t v, std::size_t n) { return Value::Short{std::vector<std::uint16_t>(n, v)}; }

// The precision the integer samples need: at least the stated bits (at most 16), at least 2.
std::uint32_t precision(const RawImage& image, const std::vector<std::uint16_t>& samples) {
    // The largest sample can raise the stated depth: 12 stated bits with a top value of 5000 give
    // 13, so no sample exceeds the precision handed to the encoder.
    const std::uint16_t top = samples.empty() ? 0 : *std::ranges::max_element(samples);
    const auto len = static_cast<std::uint32_t>(std::bit_width(top));
    return std::max({std::min<std::uint32_t>(image.bits_per_sample, 16), len, 2u});
}

// One strip of all rows holding each float's 32 bits in the file byte order.
tiff::StripData float_strip(const std::vector<float>& samples, std::size_t height, tiff::ByteOrder order) {
    Bytes strip;
    strip.reserve(samples.size() * 4);
    for (const float v : samples) tiff::put_u32(order, strip, std::bit_cast<std::uint32_t>(v));
    return {static_cast<std::uint32_t>(std::min<std::size_t>(height, UINT32_MAX)), {std::move(strip)}};
}

// Strips of about 64 KiB of 16-bit samples, at least one row each.
tiff::StripData int_strips(const std::vector<std::uint16_t>& samples, std::size_t width, std::size_t height,
                           std::size_t spp, tiff::ByteOrder order) {
    const std::size_t row = width * spp;
    // A 6000-sample row takes 12000 bytes, so a strip holds 65536 / 12000 = 5 rows; a row longer
    // than 64 KiB gives 0, raised to 1. Width, spp and height must be nonzero, as the row size is
    // a divisor and clamp needs its upper bound to be at least 1.
    const std::size_t rows = std::clamp<std::size_t>(65536 / (row * 2), 1, height);
    tiff::StripData out{static_cast<std::uint32_t>(rows), {}};
    for (std::size_t top = 0; top < height; top += rows) {
        // The last strip stops at the image's end and may be shorter than the others.
        const std::size_t end = std::min(top + rows, height) * row;
        Bytes strip;
        strip.reserve((end - top * row) * 2);
        for (std::size_t i = top * row; i < end; ++i) tiff::put_u16(order, strip, samples[i]);
        out.strips.push_back(std::move(strip));
    }
    return out;
}

// Cuts the samples into tiles and encodes each with encode_one. Every call has its own buffer, so
// tiles can be worked on at the same time and an encoder may alter its buffer without touching
// samples, which must stay alive until encode_tiles returns.
template <class S, class F>
std::expected<tiff::TileData, RawError> tiles_of(const std::vector<S>& samples, const detail::TileGrid& grid,
                                                 F&& encode_one) {
    auto tiles = detail::encode_tiles(grid.count(), [&](std::size_t index) -> std::expected<Bytes, RawError> {
        std::vector<S> buffer;
        grid.gather(std::span<const S>(samples), index, buffer);
        return encode_one(buffer);
    });
    if (!tiles) return std::unexpected(tiles.error());
    const auto side = static_cast<std::uint32_t>(grid.side);
    return tiff::TileData{side, side, std::move(*tiles)};
}

// The directory values that depend on how the samples are stored, kept beside the encoded data so
// write_source can set tags that agree with it. An empty predictor means that tag 317 is left out.
struct Layout {
    std::uint16_t bits = 16;
    std::uint16_t compression = 1;
    std::optional<std::uint16_t> predictor;
    tiff::ImageData data;
};

// Every kind but Deflate stores floats as one uncompressed 32-bit strip. Lossy kinds do not arrive
// here through write_dng, since lossy_source has already turned the picture into integer codes.
std::expected<Layout, RawError> float_layout(const RawImage& image, const std::vector<float>& samples,
                                             const DngWriteOptions& options) {
    if (options.kind != kind_number(StorageKind::Deflate))
        return Layout{32, 1, std::nullopt, float_strip(samples, image.height, options.byte_order)};
    // For float Deflate the tile option is no size: its lowest bit selects 16-bit floats, and the
    // tile side comes from options.size.
    const bool half = (options.tile & 1u) != 0;
    const detail::TileGrid grid{image.width, image.height, image.samples_per_pixel, deflate_side(options.size)};
    auto tiles = tiles_of(samples, grid, [&](std::vector<float>& t) -> std::expected<Bytes, RawError> {
        return detail::deflate_float_tile(t, grid.side, grid.spp, half);
    });
    if (!tiles) return std::unexpected(tiles.error());
    return Layout{static_cast<std::uint16_t>(half ? 16 : 32), 8, 3, std::move(*tiles)};
}

// Picks the encoder by kind; whatever is not lossy, uncompressed or Deflate ends as lossless JPEG,
// because tile_side has already refused the other kinds.
std::expected<Layout, RawError> int_layout(const RawImage& image, const std::vector<std::uint16_t>& samples,
                                           const DngWriteOptions& options) {
    const std::size_t spp = image.samples_per_pixel;
    auto side = tile_side(options, false);
    if (!side) return std::unexpected(side.error());
    // Uncompressed storage has no side, so the grid gets 0 and must not be used: its across()
    // would divide by zero. That kind returns with strips before any tile is cut.
    const detail::TileGrid grid{image.width, image.height, spp, side->value_or(0)};

    if (is_lossy(options.kind)) {
        // Quality is brought into 1..100, so 0 means 1 and not a default.
        const int quality = options.quality == 0 ? 1 : std::min<int>(options.quality, 100);
        auto tiles = tiles_of(samples, grid, [&](std::vector<std::uint16_t>& t) {
            return detail::lossy_tile(t, grid.side, spp, quality);
        });
        if (!tiles) return std::unexpected(tiles.error());
        // The samples are 16-bit integers in memory but hold codes of at most 255, hence 8 bits in
        // the tag.
        return Layout{8, 34892, std::nullopt, std::move(*tiles)};
    }
    const std::uint32_t p = precision(image, samples);
    if (options.kind == kind_number(StorageKind::Uncompressed))
        return Layout{16, 1, std::nullopt, int_strips(samples, image.width, image.height, spp, options.byte_order)};
    if (options.kind == kind_number(StorageKind::Deflate)) {
        auto tiles = tiles_of(samples, grid, [&](std::vector<std::uint16_t>& t) -> std::expected<Bytes, RawError> {
            return detail::deflate_int_tile(t, grid.side, spp, options.byte_order);
        });
        if (!tiles) return std::unexpected(tiles.error());
        return Layout{16, 8, 2, std::move(*tiles)};
    }
    auto tiles = tiles_of(samples, grid, [&](std::vector<std::uint16_t>& t) -> std::expected<Bytes, RawError> {
        return detail::lossless_tile(t, grid.side, spp, p);
    });
    if (!tiles) return std::unexpected(tiles.error());
    // The same p goes to the encoder and to the bit depth tag, so the two agree.
    return Layout{static_cast<std::uint16_t>(p), 7, std::nullopt, std::move(*tiles)};
}

// 0.45454544-gamma 8-bit codes back to linear 16-bit values.
Value linearization_table() {
    // Entry 255 comes out as 65535, the white level lossy_source gives its image, and entry 0
    // stays 0.
    Value::Short table;
    for (int i = 0; i < 256; ++i)
        table.items.push_back(
            static_cast<std::uint16_t>(std::min(std::round(std::pow(i / 255.0, 2.2) * 65535.0), 65535.0)));
    return table;
}

// Encodes first and builds the directory afterwards, because bit depth, compression and predictor
// are known only from the finished layout. The image given here must already be the lossy source
// when the kind is lossy.
std::expected<std::vector<std::uint8_t>, RawError> write_source(const RawImage& image, const DngWriteOptions& options) {
    const std::size_t spp = image.samples_per_pixel;
    const auto* floats = std::get_if<std::vector<float>>(&image.data);
    auto layout = floats ? float_layout(image, *floats, options)
                         : int_layout(image, std::get<std::vector<std::uint16_t>>(image.data), options);
    if (!layout) return std::unexpected(layout.error());

    tiff::IfdBuilder ifd;
    detail::set_description_tags(ifd, image, options, floats != nullptr);
    ifd.set(256, Value::Long{{static_cast<std::uint32_t>(image.width)}});
    ifd.set(257, Value::Long{{static_cast<std::uint32_t>(image.height)}});
    // The tag needs one entry per sample, so a three-sample 8-bit image gets 8, 8, 8.
    ifd.set(258, repeated_short(layout->bits, spp));
    ifd.set(259, Value::Short{{layout->compression}});
    if (layout->predictor) ifd.set(317, Value::Short{{*layout->predictor}});
    if (floats) ifd.set(339, repeated_short(3, spp));
    if (!floats && is_lossy(options.kind)) ifd.set(50712, linearization_table());
    ifd.set_image(std::move(layout->data));

    auto bytes = tiff::TiffWriter{options.byte_order, false}.write({ifd});
    if (!bytes) return std::unexpected(RawError::from(bytes.error()));
    return std::move(*bytes);
}

}  // namespace

// An empty result means strips instead of tiles, and an error means the kind or size cannot be
// written.
std::expected<std::optional<std::uint32_t>, RawError> tile_side(const DngWriteOptions& options, bool float_samples) {
    switch (options.kind) {
        case kind_number(StorageKind::LossyDeveloped):
        case kind_number(StorageKind::LossyReduced):
            // Both limits are multiples of 16, so rounding down after the clamp stays within them:
            // 100 gives 96 and 5000 gives 4096.
            return std::clamp<std::uint32_t>(options.tile, 16, 4096) / 16 * 16;
        case kind_number(StorageKind::Uncompressed):
            return std::nullopt;
        case kind_number(StorageKind::LosslessJpeg): {
            if (float_samples) return std::nullopt;
            // The side is made even and at least 2: 0 gives 2 and 257 gives 256. A JPEG frame
            // stores its dimensions in 16 bits, so 65536 is refused while 65535 passes as 65534.
            const std::uint32_t t = options.size < 3 ? 2 : options.size / 2 * 2;
            if (t > 65535) return std::unexpected(RawError::limit("tile too large"));
            return t;
        }
        case kind_number(StorageKind::Deflate):
            return deflate_side(options.size);
        case kind_number(StorageKind::LossyStored):
            // 8-bit codes taken straight from the samples would cut every level above 255.
            return std::unexpected(RawError::unsupported(
                "DNG storage kind 5 (samples kept as 8-bit lossy JPEG codes) is not offered: it would destroy the data"));
        default:
            return std::unexpected(RawError::unsupported(fmt::format("unknown DNG storage kind {}", options.kind)));
    }
}

std::expected<std::vector<std::uint8_t>, RawError> write_dng(const RawImage& image, const DngWriteOptions& options) {
    if (auto ok = image.check(true); !ok) return std::unexpected(ok.error());
    const bool floats = std::holds_alternative<std::vector<float>>(image.data);
    // The side itself is discarded here. The call rejects bad options before the costly
    // development, and for float images it is the only test of the kind, as float_layout would
    // write strips for an unknown one.
    if (auto side = tile_side(options, floats); !side) return std::unexpected(side.error());
    if (!is_lossy(options.kind)) return write_source(image, options);
    auto source = detail::lossy_source(image, options);
    if (!source) return std::unexpected(source.error());
    return write_source(*source, options);
}

}  // namespace zorva::raw::dngwrite
