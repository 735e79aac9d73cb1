// One uncompressed or inflated chunk into samples: the predictor undone row by row, packed
// integers widened, 16-, 24- and 32-bit floats converted to single precision.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "tiffraw_support.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/raw/unpack.h"

namespace zorva::raw::tiffraw {
namespace {

using tiff::ByteOrder;

// Widens a half float by moving its 10 mantissa bits up by 13 and changing the exponent bias from
// 15 to 127, hence the 112 added below. 0x3C00 has exponent 15, which becomes 127, giving 1.0.
float half_to_float(std::uint32_t h) {
    const std::uint32_t sign = (h & 0x8000u) << 16;
    std::uint32_t exp = (h >> 10) & 0x1F;
    std::uint32_t man = h & 0x3FF;
    std::uint32_t bits = 0;
    // Infinity and NaN need the all-ones exponent of single precision; adding 112 would make them
    // ordinary numbers.
    if (exp == 0x1F) {
        bits = sign | 0x7F800000u | (man << 13);
    } else if (exp == 0) {
        if (man == 0) {
            bits = sign;
        } else {
            // Subnormal half: normalise into a single-precision exponent.
            int e = -1;
            // Shifts until the leading one reaches bit 10, and e counts the shifts after the
            // first. 0x0200 needs one, so e is 0 and the result 2^-15; 0x0001 needs ten, so e is 9
            // and the result 2^-24. A zero mantissa never gets here, or the loop would not end.
            do {
                ++e;
                man <<= 1;
            } while ((man & 0x400) == 0);
            bits = sign | (static_cast<std::uint32_t>(127 - 15 - e) << 23) | ((man & 0x3FF) << 13);
        }
    } else {
        bits = sign | ((exp + 112) << 23) | (man << 13);
    }
    return std::bit_cast<float>(bits);
}

// 1 sign bit, 7 exponent bits (bias 63), 16 mantissa bits.
float fp24_to_float(std::uint32_t v) {
    const std::uint32_t sign = (v & 0x800000u) << 8;
    const std::uint32_t exp = (v >> 16) & 0x7F;
    const std::uint32_t man = v & 0xFFFF;
    if (exp == 0x7F) return std::bit_cast<float>(sign | 0x7F800000u | (man << 7));
    if (exp == 0) {
        if (man == 0) return std::bit_cast<float>(sign);
        // A subnormal is man / 2^16 * 2^-62, which is man * 2^-78. Single precision holds it as a
        // normal number, so ldexp is exact.
        const float m = std::ldexp(static_cast<float>(man), -78);
        return sign ? -m : m;
    }
    // The bias changes from 63 to 127, hence 64: 0x3F0000 becomes 1.0.
    return std::bit_cast<float>(sign | ((exp + 64) << 23) | (man << 7));
}

// Widths other than 16 and 24 are taken as 32; check_image refuses other float widths beforehand.
float to_float(std::uint32_t raw, unsigned bits) {
    if (bits == 16) return half_to_float(raw);
    if (bits == 24) return fp24_to_float(raw);
    return std::bit_cast<float>(raw);
}

// How far back the value to add lies: in samples for integers, in bytes for floats. Zero means
// there is nothing to undo, or that the code is unknown; unpack_chunk tells the two apart.
std::size_t predictor_distance(std::uint16_t predictor, std::size_t spp) {
    switch (predictor) {
        case 2: case 3: return spp;
        case 34892: case 34894: return 2 * spp;
        case 34893: case 34895: return 4 * spp;
        default: return 0;
    }
}

bool is_float_predictor(std::uint16_t p) { return p == 3 || p == 34894 || p == 34895; }

// Works on a zero-filled copy of each row, so missing input reads as zero bytes and the predictor
// can be undone without touching the source.
std::expected<ChunkPx, RawError> unpack_floats(std::span<const std::uint8_t> bytes, ByteOrder order,
                                               const ChunkShape& s, std::size_t row_samples) {
    const std::size_t m = (s.bits + 7) / 8;
    const std::size_t row_bytes = row_samples * m;
    const bool predicted = is_float_predictor(s.predictor);
    const std::size_t d = predictor_distance(s.predictor, s.samples);
    std::vector<float> out(row_samples * s.height);
    std::vector<std::uint8_t> row(row_bytes);
    for (std::size_t r = 0; r < s.height; ++r) {
        // first_row skips the rows above a band, so bytes must start at the top of the chunk even
        // when only a few rows are wanted.
        const std::size_t start = (s.first_row + r) * row_bytes;
        const std::size_t have = start < bytes.size() ? std::min(row_bytes, bytes.size() - start) : 0;
        std::fill(row.begin(), row.end(), 0);
        if (have) std::memcpy(row.data(), bytes.data() + start, have);
        float* dst = out.data() + r * row_samples;
        if (predicted) {
            // Must run left to right, since each byte adds one already restored, and must finish
            // before the samples are put together. Sums wrap modulo 256.
            for (std::size_t i = d; i < row_bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - d]);
            for (std::size_t i = 0; i < row_samples; ++i) {
                std::uint32_t v = 0;
                // Predicted rows store all the most significant bytes first, then the next ones,
                // regardless of the file's byte order. In a row of four 16-bit samples, sample 1
                // is made of bytes 1 and 5.
                for (std::size_t p = 0; p < m; ++p) v = (v << 8) | row[p * row_samples + i];
                dst[i] = to_float(v, s.bits);
            }
        } else {
            for (std::size_t i = 0; i < row_samples; ++i) {
                const std::uint8_t* b = row.data() + i * m;
                std::uint32_t v = 0;
                if (order == ByteOrder::Big)
                    for (std::size_t p = 0; p < m; ++p) v = (v << 8) | b[p];
                else
                    for (std::size_t p = m; p-- > 0;) v = (v << 8) | b[p];
                dst[i] = to_float(v, s.bits);
            }
        }
    }
    return out;
}

// Length of a stored row including its padding. Ten 12-bit samples take 20 bytes as Words16, 16 as
// Words32 and 15 as Msb. Widths 8 and 16 ignore the packing.
std::size_t integer_row_bytes(const ChunkShape& s, Packing packing, std::size_t row_samples) {
    if (s.bits == 8) return row_samples;
    if (s.bits == 16) return 2 * row_samples;
    switch (packing) {
        case Packing::Words16: return 2 * row_samples;
        case Packing::Words32: return 4 * ((row_samples * s.bits + 31) / 32);
        case Packing::Msb: break;
    }
    return (row_samples * s.bits + 7) / 8;
}

// Each row is located by its own offset, so a short one does not shift those after it. Samples
// without input start at zero, but an active predictor then carries the last values across them.
std::expected<ChunkPx, RawError> unpack_integers(std::span<const std::uint8_t> bytes, ByteOrder order,
                                                 Packing packing, const ChunkShape& s, std::size_t row_samples) {
    const std::size_t row_bytes = integer_row_bytes(s, packing, row_samples);
    const std::size_t d = predictor_distance(s.predictor, s.samples);
    std::vector<std::uint16_t> out(row_samples * s.height);
    for (std::size_t r = 0; r < s.height; ++r) {
        const std::size_t start = (s.first_row + r) * row_bytes;
        const auto src = start < bytes.size() ? bytes.subspan(start, std::min(row_bytes, bytes.size() - start))
                                              : std::span<const std::uint8_t>{};
        const std::span<std::uint16_t> dst(out.data() + r * row_samples, row_samples);
        if (s.bits == 8) {
            // A row's slice is never longer than row_samples here, so dst cannot be overrun.
            for (std::size_t i = 0; i < src.size(); ++i) dst[i] = src[i];
        } else if (s.bits == 16 || packing == Packing::Words16) {
            // The condition drops a lone trailing byte, leaving that sample zero instead of
            // reading past the slice.
            for (std::size_t i = 0; 2 * i + 1 < src.size(); ++i)
                dst[i] = order == ByteOrder::Big ? static_cast<std::uint16_t>(src[2 * i] << 8 | src[2 * i + 1])
                                                 : static_cast<std::uint16_t>(src[2 * i + 1] << 8 | src[2 * i]);
        } else if (packing == Packing::Words32) {
            unpack::unpack_words32_msb(src, s.bits, order, dst);
        } else {
            unpack::unpack_msb(src, s.bits, dst);
        }
        if (d) {
            // 8-bit sums must wrap at 256 although they are held in 16 bits: 200 + 100 gives 44.
            // Other widths wrap at 65,536.
            if (s.bits == 8)
                for (std::size_t i = d; i < row_samples; ++i) dst[i] = static_cast<std::uint8_t>(dst[i] + dst[i - d]);
            else
                for (std::size_t i = d; i < row_samples; ++i) dst[i] = static_cast<std::uint16_t>(dst[i] + dst[i - d]);
        }
    }
    return out;
}

}  // namespace

// Settles which predictors suit the sample type, then hands over to the float or integer unpacker,
// neither of which tests this again.
std::expected<ChunkPx, RawError> unpack_chunk(std::span<const std::uint8_t> bytes, ByteOrder order, Packing packing,
                                              const ChunkShape& shape) {
    const std::uint16_t p = shape.predictor;
    // Asking for the distance with one sample per pixel gives zero only for codes without a rule.
    // 1 is let through as no predictor, while 0 is refused.
    if (p != 1 && predictor_distance(p, 1) == 0)
        return std::unexpected(RawError::unsupported(fmt::format("predictor {}", p)));
    if (is_float_predictor(p) && !shape.is_float)
        return std::unexpected(RawError::unsupported("floating-point predictor on integer data"));
    const std::size_t row_samples = shape.width * shape.samples;
    if (shape.is_float) {
        if (p != 1 && !is_float_predictor(p)) {
            // A chunk without rows has no differences to undo, so it gives an empty result, not an
            // error.
            if (shape.height == 0) return ChunkPx{std::vector<float>{}};
            return std::unexpected(RawError::unsupported("integer predictor on float data"));
        }
        return unpack_floats(bytes, order, shape, row_samples);
    }
    return unpack_integers(bytes, order, packing, shape, row_samples);
}

}  // namespace zorva::raw::tiffraw
