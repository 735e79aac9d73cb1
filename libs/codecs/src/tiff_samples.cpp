/*
 * Converts the bytes libtiff decoded into 8-bit, 16-bit or float samples, and rearranges samples
 * between planar and interleaved order. The entry point picks a converter by sample format, and
 * each converter picks by bit depth a small function that reads one sample. A shared helper runs
 * that function over the rows in parallel. The conversion keeps the order of the samples, so
 * planar input stays plane after plane until it is interleaved separately.
 */
#include "tiff_samples.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "zorva/codecs/tiff_codec.h"
#include "zorva/base/parallel.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::tiff_codec {

namespace {

// Shared by unsigned_samples() and unpack(), which both refuse these sizes.
constexpr const char* ODD_BITS = "TIFF samples of 3, 5, 6 or 7 bits";

// Rows as libtiff delivers them: every row of every plane starts on a byte.
struct Rows {
    std::uint64_t count = 0;    // rows of all planes
    std::uint64_t samples = 0;  // samples per row
    std::uint64_t bytes = 0;    // bytes per row
};

// Treats each plane's rows as further rows. For 100 by 50 pixels with three 12-bit samples, planar
// data gives 150 rows of 100 samples in 150 bytes; interleaved data gives 50 rows of 300 samples
// in 450 bytes.
Rows rows_of(const RowLayout& l) {
    Rows r;
    r.count = std::uint64_t{l.height} * (l.planar ? l.samples : 1);
    r.samples = std::uint64_t{l.width} * (l.planar ? 1 : l.samples);
    r.bytes = (r.samples * l.bits + 7) / 8;
    return r;
}

// Sample i of a row of `bits`-bit samples, most significant bit first.
std::uint64_t bits_at(const std::uint8_t* row, std::uint64_t i, std::uint32_t bits) noexcept {
    std::uint64_t v = 0;
    std::uint64_t at = i * bits;
    // Gathers one bit at a time, so a sample may cross byte boundaries. With 12 bits and bytes AB
    // CD EF, sample 1 starts at bit 12 and comes out as 0xDEF.
    for (std::uint32_t k = 0; k < bits; ++k, ++at) v = v << 1 | ((row[at / 8] >> (7 - at % 8)) & 1u);
    return v;
}

// One output vector of `Out`, filled row by row from the bytes by `read(row, i)`.
template <class Out, class Read>
std::expected<convert::Buf, Error> convert_rows(const std::vector<std::uint8_t>& bytes, const Rows& r, Read read) {
    std::vector<Out> out;
    try {
        out.resize(r.count * r.samples);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::out_of_memory(Format::Tiff, "not enough memory for the converted samples"));
    }
    // The readers do no bounds checks of their own, so this must come before any row is read.
    if (bytes.size() < r.count * r.bytes) return std::unexpected(err("sample buffer too short"));
    raster::par_rows(out, r.samples, [&](std::size_t y, std::span<Out> row) {
        const std::uint8_t* src = bytes.data() + y * r.bytes;
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = read(src, i);
    });
    return convert::Buf(std::move(out));
}

template <class T>
T native(const std::uint8_t* row, std::size_t i) noexcept {
    T v;
    // Copied rather than cast because a row may start at an address not aligned for T. The value
    // is taken in the machine's byte order, which libtiff has already swapped to.
    std::memcpy(&v, row + i * sizeof(T), sizeof(T));
    return v;
}

std::expected<convert::Buf, Error> unsigned_samples(std::vector<std::uint8_t> bytes, const RowLayout& l, bool indices) {
    const Rows r = rows_of(l);
    const std::uint32_t b = l.bits;
    // The buffer is handed on without a copy, and its length is not checked here.
    if (b == 8) return convert::Buf(std::move(bytes));
    if (b < 8) {
        if (b != 1 && b != 2 && b != 4) return std::unexpected(Error::unsupported(Format::Tiff, ODD_BITS));
        // Each plane's row goes in as a row of one-sample pixels, so planar and interleaved data
        // take the same path. Palette indices must not be scaled, or they would point at other
        // entries.
        auto u = unpack(bytes, r.samples, r.count, 1, b, !indices);
        if (!u) return std::unexpected(u.error());
        return convert::Buf(std::move(*u));
    }
    if (b == 16) return convert_rows<std::uint16_t>(bytes, r, native<std::uint16_t>);
    if (b < 16) {
        // Sizes from 9 to 15 bits keep their stored value: the largest 12-bit sample stays 4095.
        return convert_rows<std::uint16_t>(
            bytes, r, [b](const std::uint8_t* row, std::size_t i) { return std::uint16_t(bits_at(row, i, b)); });
    }
    if (b == 32) {
        // Keeps the upper half of the value, so 0xFFFFFFFF becomes 65535.
        return convert_rows<std::uint16_t>(
            bytes, r, [](const std::uint8_t* row, std::size_t i) { return std::uint16_t(native<std::uint32_t>(row, i) >> 16); });
    }
    if (b == 24) {
        // libtiff hands 24-bit samples over as little-endian triples.
        return convert_rows<std::uint16_t>(bytes, r, [](const std::uint8_t* row, std::size_t i) {
            const std::uint8_t* p = row + 3 * i;
            return std::uint16_t((std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16) >> 16);
        });
    }
    if (b < 32) {
        return convert_rows<std::uint16_t>(
            bytes, r, [b](const std::uint8_t* row, std::size_t i) { return std::uint16_t(bits_at(row, i, b) >> 16); });
    }
    if (b == 64) {
        return convert_rows<std::uint16_t>(
            bytes, r, [](const std::uint8_t* row, std::size_t i) { return std::uint16_t(native<std::uint64_t>(row, i) >> 48); });
    }
    // Reached by sizes from 33 to 63 bits and by those above 64.
    return std::unexpected(err("unsupported sample size of " + std::to_string(b) + " bits"));
}

// Negative samples become 0 and the positive half is stretched over the unsigned range. Only
// whole-byte sizes are taken; there is no bit-packed path as for unsigned samples.
std::expected<convert::Buf, Error> signed_samples(const std::vector<std::uint8_t>& bytes, const RowLayout& l) {
    const Rows r = rows_of(l);
    switch (l.bits) {
        case 8:
            return convert_rows<std::uint8_t>(bytes, r, [](const std::uint8_t* row, std::size_t i) {
                const auto v = native<std::int8_t>(row, i);
                // 100 becomes 200 and the largest value, 127, becomes 254, so doubling cannot
                // overflow the byte.
                return std::uint8_t(v < 0 ? 0 : v * 2);
            });
        case 16:
            return convert_rows<std::uint16_t>(bytes, r, [](const std::uint8_t* row, std::size_t i) {
                const auto v = native<std::int16_t>(row, i);
                return std::uint16_t(v < 0 ? 0 : v * 2);
            });
        case 32:
            return convert_rows<std::uint16_t>(bytes, r, [](const std::uint8_t* row, std::size_t i) {
                const auto v = native<std::int32_t>(row, i);
                // Drops 15 bits, not 16, because the sign bit carries nothing once the value is
                // known not to be negative: 2^31 - 1 gives 65535. The 64-bit case drops 47 for the
                // same reason.
                return std::uint16_t(v < 0 ? 0 : v >> 15);
            });
        case 64:
            return convert_rows<std::uint16_t>(bytes, r, [](const std::uint8_t* row, std::size_t i) {
                const auto v = native<std::int64_t>(row, i);
                return std::uint16_t(v < 0 ? 0 : v >> 47);
            });
        default:
            return std::unexpected(err("unsupported signed sample size of " + std::to_string(l.bits) + " bits"));
    }
}

// All accepted sizes end up as 32-bit floats, with no scaling or clamping to a range.
std::expected<convert::Buf, Error> float_samples(std::vector<std::uint8_t> bytes, const RowLayout& l) {
    const Rows r = rows_of(l);
    switch (l.bits) {
        case 16:
            return convert_rows<float>(
                bytes, r, [](const std::uint8_t* row, std::size_t i) { return half_to_float(native<std::uint16_t>(row, i)); });
        case 32:
            return convert_rows<float>(bytes, r, native<float>);
        case 64:
            return convert_rows<float>(
                bytes, r, [](const std::uint8_t* row, std::size_t i) { return static_cast<float>(native<double>(row, i)); });
        default:
            return std::unexpected(err("unsupported floating-point sample size of " + std::to_string(l.bits) + " bits"));
    }
}

}  // namespace

float half_to_float(std::uint16_t h) noexcept {
    // Moves the sign from bit 15 to bit 31, where a 32-bit float keeps it.
    const std::uint32_t sign = std::uint32_t{h & 0x8000u} << 16;
    const std::uint32_t exp = (h >> 10) & 0x1F, mant = h & 0x3FF;
    if (exp == 0) {
        // Zero and subnormal halves have no implicit leading 1, so the value is mant times 2^-24.
        // Negating afterwards also keeps a negative zero.
        const float v = std::ldexp(static_cast<float>(mant), -24);
        return sign ? -v : v;
    }
    // The highest exponent marks infinity when mant is 0 and NaN otherwise; the NaN's payload bits
    // are kept.
    if (exp == 31) return std::bit_cast<float>(sign | 0x7F800000u | mant << 13);
    // 112 is the difference between the exponent biases, 127 - 15. For 0x3C00 the exponent 15
    // becomes 127, which gives 1.0.
    return std::bit_cast<float>(sign | (exp + 112) << 23 | mant << 13);
}

// `indices` matters only for unsigned samples; the other two formats ignore it.
std::expected<convert::Buf, Error> to_samples(std::vector<std::uint8_t> bytes, const RowLayout& layout,
                                              SampleFormat format, bool indices) {
    switch (format) {
        case SampleFormat::Unsigned:
            return unsigned_samples(std::move(bytes), layout, indices);
        case SampleFormat::Signed:
            return signed_samples(bytes, layout);
        case SampleFormat::Float:
            return float_samples(std::move(bytes), layout);
    }
    // Reached only by a value that is none of the named enumerators.
    return std::unexpected(err("sample format"));
}

std::expected<std::vector<std::uint8_t>, Error> unpack(std::span<const std::uint8_t> bytes, std::size_t width,
                                                      std::size_t height, std::size_t samples_per_pixel,
                                                      std::uint32_t bits, bool scale) {
    // These sizes divide 8, so a sample never crosses a byte, and the single-byte read below
    // relies on that.
    if (bits != 1 && bits != 2 && bits != 4) return std::unexpected(Error::unsupported(Format::Tiff, ODD_BITS));
    const std::uint64_t s = std::uint64_t{width} * samples_per_pixel;
    const std::uint64_t r = (s * bits + 7) / 8;
    // Divides instead of multiplying, so a large height cannot wrap the test; a row of 0 bytes is
    // replaced by 1 to avoid dividing by zero. With 2-byte rows, 7 bytes hold 3 rows and a height
    // of 4 fails.
    if (bytes.size() / (r == 0 ? 1 : r) < height) return std::unexpected(err("sample buffer too short"));
    std::vector<std::uint8_t> out;
    try {
        out.resize(s * height);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::out_of_memory(Format::Tiff, "not enough memory for the unpacked samples"));
    }
    // Stretches the largest sample to exactly 255: the factor is 255 for 1 bit, 85 for 2 bits and
    // 17 for 4 bits.
    const std::uint8_t mult = scale ? static_cast<std::uint8_t>(255 / ((1u << bits) - 1)) : 1;
    raster::par_rows(out, s, [&](std::size_t y, std::span<std::uint8_t> row) {
        const std::uint8_t* src = bytes.data() + y * r;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::size_t at = i * bits;
            // The first sample sits in the highest bits. For 2-bit samples, sample 1 starts at bit
            // 2 and is shifted right by 4.
            const unsigned v = (src[at / 8] >> (8 - bits - at % 8)) & ((1u << bits) - 1);
            row[i] = static_cast<std::uint8_t>(v * mult);
        }
    });
    return out;
}

// Turns plane-after-plane samples into pixel-after-pixel order. If there are too few samples, or
// none per pixel, the input comes back unchanged and no error is reported.
template <class T>
std::vector<T> interleave(std::vector<T> samples, std::size_t pixel_count, std::size_t samples_per_pixel) {
    if (samples_per_pixel == 0 || samples.size() / samples_per_pixel < pixel_count) return samples;
    std::vector<T> out(pixel_count * samples_per_pixel);
    // Each chunk writes only its own pixels' part of the output, so the threads need no locking.
    base::par_chunks(pixel_count, 4096, [&](std::size_t first, std::size_t end) {
        T* part = out.data() + first * samples_per_pixel;
        for (std::size_t j = 0; j < end - first; ++j) {
            // For 2 pixels of 3 samples, the last sample of pixel 1 is read from 2 * 2 + 1 = 5 and
            // also written to 1 * 3 + 2 = 5, while its first moves from 1 to 3.
            for (std::size_t p = 0; p < samples_per_pixel; ++p) part[j * samples_per_pixel + p] = samples[p * pixel_count + first + j];
        }
    });
    return out;
}

// Keeps the first `keep` samples of each interleaved pixel, for example 3 of 4 to drop a trailing
// channel. `keep` must not exceed samples_per_pixel, or the copy would run into the next pixel.
template <class T>
std::vector<T> select_channels(std::vector<T> samples, std::size_t pixel_count, std::size_t samples_per_pixel,
                               std::size_t keep) {
    // As in interleave(), input that is too short is returned as it came, so the result then still
    // has all its channels.
    if (samples_per_pixel == 0 || samples.size() / samples_per_pixel < pixel_count) return samples;
    std::vector<T> out(pixel_count * keep);
    base::par_chunks(pixel_count, 4096, [&](std::size_t first, std::size_t end) {
        T* part = out.data() + first * keep;
        for (std::size_t j = 0; j < end - first; ++j) {
            for (std::size_t c = 0; c < keep; ++c) part[j * keep + c] = samples[(first + j) * samples_per_pixel + c];
        }
    });
    return out;
}

// The template bodies are visible only in this source file, so each element type used elsewhere
// must be instantiated here; another type would fail to link.
template std::vector<std::uint8_t> interleave(std::vector<std::uint8_t>, std::size_t, std::size_t);
template std::vector<std::uint16_t> interleave(std::vector<std::uint16_t>, std::size_t, std::size_t);
template std::vector<float> interleave(std::vector<float>, std::size_t, std::size_t);
template std::vector<std::uint8_t> select_channels(std::vector<std::uint8_t>, std::size_t, std::size_t, std::size_t);
template std::vector<std::uint16_t> select_channels(std::vector<std::uint16_t>, std::size_t, std::size_t, std::size_t);
template std::vector<float> select_channels(std::vector<float>, std::size_t, std::size_t, std::size_t);

}  // namespace zorva::codecs::tiff_codec
