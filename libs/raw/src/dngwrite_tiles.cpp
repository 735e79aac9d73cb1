// Tile encoding for the DNG writer: deflate with the integer or floating-point predictor,
// lossless JPEG and baseline lossy JPEG, one task per tile on the worker pool.
#include <atomic>
#include <bit>
#include <mutex>
#include <optional>
#include <zlib.h>

#include "dngwrite_detail.h"
#include "jpeg_encode_shim.h"
#include "zorva/base/parallel.h"
#include "zorva/ljpeg/ljpeg.h"

namespace zorva::raw::dngwrite::detail {
namespace {

// compressBound gives the worst-case size, so the buffer suffices even for data that does not
// shrink. n goes in as the capacity and comes back as the length used, to which the buffer is cut.
// Level 1 favours speed over size.
Bytes zlib_level1(std::span<const std::uint8_t> in) {
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    Bytes out(n);
    compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 1);
    out.resize(n);
    return out;
}

}  // namespace

// Converts to half precision with ties going to the even neighbour. The early returns leave values
// whose rounded result fits, so the final increments can carry into the exponent without reaching
// infinity.
std::uint16_t to_half(float v) noexcept {
    const std::uint32_t f = std::bit_cast<std::uint32_t>(v);
    const auto sign = static_cast<std::uint16_t>((f >> 16) & 0x8000u);
    const std::uint32_t abs = f & 0x7FFFFFFFu;
    if (abs > 0x7F800000u) return sign | 0x7E00u;    // NaN
    if (abs >= 0x477FF000u) return sign | 0x7C00u;   // 65520 and above round to infinity
    if (abs < 0x38800000u) {                         // below 2^-14: subnormal or zero
        const std::uint32_t shift = 126 - (abs >> 23);
        // Values under 2^-25 are less than half the smallest subnormal and become a signed zero.
        // This also keeps the shifts below 32, where they would be undefined.
        if (shift > 24) return sign;
        const std::uint32_t mant = (abs & 0x7FFFFFu) | 0x800000u;
        std::uint32_t m = mant >> shift;
        const std::uint32_t rest = mant & ((1u << shift) - 1), halfway = 1u << (shift - 1);
        // 2^-24 has shift 23 and gives m = 1. 2^-25 has shift 24 and is an exact tie with m = 0,
        // so it stays 0. A carry to 0x400 is the encoding of the smallest normal number, as it
        // should be.
        if (rest > halfway || (rest == halfway && (m & 1u))) ++m;
        return static_cast<std::uint16_t>(sign | m);
    }
    // Moves the exponent bias from 127 to 15, a difference of 112 placed at bit 10: 1.0 is
    // 0x3F800000, which gives 0x1FC00 - 0x1C000 = 0x3C00.
    std::uint32_t h = (abs >> 13) - (112u << 10);
    const std::uint32_t rest = abs & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;
    return static_cast<std::uint16_t>(sign | h);
}

// Each task writes just its own slot, so the tiles need no lock; the mutex protects the error.
// After a failure, tasks not yet started return at once while running ones finish. The error
// returned is the first to take the lock, not necessarily that of the lowest index.
std::expected<std::vector<Bytes>, RawError> encode_tiles(std::size_t count, const TileEncoder& encode) {
    std::vector<Bytes> tiles(count);
    std::mutex lock;
    std::optional<RawError> first;
    std::atomic<bool> failed{false};
    base::par_for(count, [&](std::size_t index) {
        if (failed.load(std::memory_order_relaxed)) return;
        auto bytes = encode(index);
        if (bytes) {
            tiles[index] = std::move(*bytes);
            return;
        }
        std::lock_guard guard(lock);
        if (!first) first = std::move(bytes.error());
        failed.store(true, std::memory_order_relaxed);
    });
    if (first) return std::unexpected(std::move(*first));
    return tiles;
}

// Overwrites the caller's samples with their differences, so the buffer cannot be used as pixels
// afterwards. It must hold side rows of side * spp samples.
Bytes deflate_int_tile(std::vector<std::uint16_t>& samples, std::size_t side, std::size_t spp, tiff::ByteOrder order) {
    const std::size_t row_len = side * spp;
    Bytes raw(samples.size() * 2);
    for (std::size_t r = 0; r < side; ++r) {
        std::uint16_t* row = samples.data() + r * row_len;
        // Runs from right to left so that row[j - spp] is still the original value; the first
        // pixel stays whole. Differences wrap modulo 65536: 10, 12, 11 with one sample per pixel
        // becomes 10, 2, 65535.
        for (std::size_t j = row_len; j-- > spp;) row[j] = static_cast<std::uint16_t>(row[j] - row[j - spp]);
    }
    std::uint8_t* out = raw.data();
    for (const std::uint16_t v : samples) {
        const auto hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v);
        *out++ = order == tiff::ByteOrder::Big ? hi : lo;
        *out++ = order == tiff::ByteOrder::Big ? lo : hi;
    }
    return zlib_level1(raw);
}

// Takes no byte order, since the floating-point predictor fixes its own byte layout whatever the
// order of the file.
Bytes deflate_float_tile(std::span<const float> samples, std::size_t side, std::size_t spp, bool half) {
    const std::size_t n = side * spp, width = half ? 2 : 4, row_bytes = n * width;
    Bytes raw(side * row_bytes);
    for (std::size_t r = 0; r < side; ++r) {
        std::uint8_t* row = raw.data() + r * row_bytes;
        // Big-endian bytes regrouped by plane: every sample's first byte, then the second...
        for (std::size_t i = 0; i < n; ++i) {
            const float v = samples[r * n + i];
            const std::uint32_t bits = half ? to_half(v) : std::bit_cast<std::uint32_t>(v);
            // With n = 4 and 32-bit samples, a first sample of 1.0 (0x3F800000) puts 3F at index
            // 0, 80 at 4, and 00 at 8 and 12.
            for (std::size_t p = 0; p < width; ++p)
                row[p * n + i] = static_cast<std::uint8_t>(bits >> (8 * (width - 1 - p)));
        }
        // The differences run over the whole row, across plane borders, with a stride of spp bytes
        // and not of the sample width. Going backwards keeps the left neighbour unmodified until
        // it has been used.
        for (std::size_t j = row_bytes; j-- > spp;) row[j] = static_cast<std::uint8_t>(row[j] - row[j - spp]);
    }
    return zlib_level1(raw);
}

Bytes lossless_tile(std::span<const std::uint16_t> samples, std::size_t side, std::size_t spp, std::uint32_t precision) {
    // One-sample (CFA) rows are coded as pairs of samples: half as wide, two components.
    const auto t = static_cast<std::uint32_t>(side);
    // Needs an even side. A 256-pixel tile is coded as 128 x 256 with two components, which is the
    // same number of samples, and each one is predicted from the CFA site two columns away, of the
    // same colour in a 2 x 2 pattern.
    if (spp == 1) return ljpeg::encode(samples, t / 2, t, 2, precision, 1, 0);
    return ljpeg::encode(samples, t, t, static_cast<std::uint32_t>(spp), precision, 1, 0);
}

// Expects samples already scaled to 0 to 255; larger values are clamped, not scaled down.
std::expected<Bytes, RawError> lossy_tile(std::span<const std::uint16_t> samples, std::size_t side, std::size_t spp,
                                          int quality) {
    const std::size_t pixels = side * side;
    Bytes rgb(pixels * 3);
    // Chooses the source of green and blue: one sample per pixel repeats as grey, two use the
    // second for both, and of more than three the first three are taken.
    const std::size_t s1 = spp > 1 ? 1 : 0, s2 = std::min<std::size_t>(spp - 1, 2);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint16_t* px = samples.data() + i * spp;
        rgb[i * 3] = static_cast<std::uint8_t>(std::min<std::uint16_t>(px[0], 255));
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(std::min<std::uint16_t>(px[s1], 255));
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(std::min<std::uint16_t>(px[s2], 255));
    }
    unsigned char* out = nullptr;
    std::size_t size = 0;
    char message[256] = {};
    const auto t = static_cast<std::uint32_t>(side);
    if (zr_jpeg_encode_rgb(rgb.data(), t, t, quality, &out, &size, message, sizeof message) != 0)
        return std::unexpected(RawError::corrupt(std::string("lossy JPEG tile: ") + message));
    // The encoder owns its output buffer, so the bytes are copied before it is released.
    Bytes bytes(out, out + size);
    zr_jpeg_encode_free(out);
    return bytes;
}

}  // namespace zorva::raw::dngwrite::detail
