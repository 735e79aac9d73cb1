// Blocks of the parallel JPEG encoder: fetching them from a plane, the forward DCT with the
// quantisation folded into its last multiply, and the tokens of one block.
#include <algorithm>
#include <bit>
#include <cstring>

#include "jpeg_par_detail.h"
#include "zorva/codecs/jpeg_par.h"

namespace zorva::codecs::jpeg_par {

namespace {

// Example tables of the JPEG standard's Annex K, natural order.
constexpr QuantTable BASE_LUMA = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr QuantTable BASE_CHROMA = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// cos(k pi / 16) sqrt 2, the scale of the fast DCT's outputs.
constexpr float AAN[8] = {1.0f, 1.3870399f, 1.306563f, 1.1758755f, 1.0f, 0.78569496f, 0.5411961f, 0.27589938f};

// Eight lanes of single-precision values, each lane computed exactly as a scalar would be.
using V8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

// One 8-point pass over eight independent lanes: x[k] holds input k of every lane.
inline void fdct_pass(V8 (&x)[8]) {
    const float c4 = 0.70710677f, c6 = 0.38268343f, k2 = 0.5411961f, k6 = 1.306563f;
    const V8 t0 = x[0] + x[7], t7 = x[0] - x[7], t1 = x[1] + x[6], t6 = x[1] - x[6];
    const V8 t2 = x[2] + x[5], t5 = x[2] - x[5], t3 = x[3] + x[4], t4 = x[3] - x[4];
    const V8 e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;
    x[0] = e0 + e1;
    x[4] = e0 - e1;
    const V8 z1 = (e2 + e3) * c4;
    x[2] = e3 + z1;
    x[6] = e3 - z1;
    const V8 f0 = t4 + t5, f1 = t5 + t6, f2 = t6 + t7;
    const V8 z5 = (f0 - f2) * c6;
    const V8 z2 = k2 * f0 + z5;
    const V8 z4 = k6 * f2 + z5;
    const V8 z3 = f1 * c4;
    const V8 z11 = t7 + z3, z13 = t7 - z3;
    x[5] = z13 + z2;
    x[3] = z13 - z2;
    x[1] = z11 + z4;
    x[7] = z11 - z4;
}

inline void transpose(const float* in, float* out) {
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) out[8 * c + r] = in[8 * r + c];
    }
}

constexpr std::uint32_t magnitude_bits(std::int32_t v) {
    const std::uint32_t a = static_cast<std::uint32_t>(v < 0 ? -v : v);
    return a == 0 ? 0 : 32 - static_cast<std::uint32_t>(std::countl_zero(a));
}

constexpr Token token(std::uint32_t symbol, bool ac, bool chroma, std::uint32_t size, std::int32_t value) {
    const std::uint32_t extra = static_cast<std::uint32_t>(value >= 0 ? value : value - 1) & ((1u << size) - 1);
    return symbol | (ac ? 1u << 8 : 0u) | (chroma ? 1u << 9 : 0u) | (size << 10) | (extra << 14);
}

}  // namespace

Plane Plane::sized(std::size_t width, std::size_t height) {
    return Plane{std::make_unique_for_overwrite<float[]>(width * height), width, height};
}

Block Plane::block(std::size_t bx, std::size_t by) const {
    Block b;
    const std::size_t x0 = 8 * bx, y0 = 8 * by;
    if (x0 + 8 <= width && y0 + 8 <= height) {
        for (std::size_t r = 0; r < 8; ++r) std::memcpy(&b[8 * r], &data[(y0 + r) * width + x0], 8 * sizeof(float));
        return b;
    }
    for (std::size_t r = 0; r < 8; ++r) {
        const float* row = &data[std::min(y0 + r, height - 1) * width];
        for (std::size_t c = 0; c < 8; ++c) b[8 * r + c] = row[std::min(x0 + c, width - 1)];
    }
    return b;
}

std::array<QuantTable, 2> quant_tables(std::uint8_t quality) {
    const int g = quality == 0 ? 1 : std::min<int>(quality, 100);
    const int scale = g < 50 ? 5000 / g : 200 - 2 * g;
    std::array<QuantTable, 2> out;
    for (int t = 0; t < 2; ++t) {
        const QuantTable& base = t == 0 ? BASE_LUMA : BASE_CHROMA;
        for (std::size_t i = 0; i < 64; ++i) {
            const int v = base[i] * scale;
            out[t][i] = static_cast<std::uint16_t>(v < 50 ? 1 : std::min((v + 50) / 100, 255));
        }
    }
    return out;
}

Divisors divisors(const QuantTable& table) {
    Divisors d;
    for (std::size_t i = 0; i < 64; ++i) {
        d[i] = 1.0f / (((AAN[i / 8] * static_cast<float>(table[i])) * AAN[i % 8]) * 8.0f);
    }
    return d;
}

Coefs fdct_quant(const Block& block, const Divisors& divisors) {
    // Rows first: with the block transposed, lane r of x[k] is sample k of row r.
    alignas(32) float t[64];
    transpose(block.data(), t);
    V8 x[8];
    std::memcpy(x, t, sizeof t);
    fdct_pass(x);
    // Then columns: lane u of x[v] is output u of row v.
    std::memcpy(t, x, sizeof t);
    alignas(32) float u[64];
    transpose(t, u);
    std::memcpy(x, u, sizeof u);
    fdct_pass(x);

    Coefs out;
    for (int v = 0; v < 8; ++v) {
        V8 d;
        std::memcpy(&d, &divisors[8 * v], sizeof d);
        const V8 q = x[v] * d;
        // Halves away from zero: the fraction after truncation is exact.
        const I8 whole = __builtin_convertvector(q, I8);
        const V8 frac = q - __builtin_convertvector(whole, V8);
        I8 r = whole - (frac >= 0.5f) + (frac <= -0.5f);
        r = r < -32768 ? -32768 : r;
        r = r > 32767 ? 32767 : r;
        for (int k = 0; k < 8; ++k) out[8 * v + k] = static_cast<std::int16_t>(r[k]);
    }
    return out;
}

void tokenize_block(const Coefs& coefs, std::int32_t& predictor, bool chroma, std::vector<Token>& tokens,
                    TableStats& stats) {
    Stats& dc = stats[chroma ? 2 : 0];
    Stats& ac = stats[chroma ? 3 : 1];
    const std::int32_t diff = coefs[0] - predictor;
    predictor = coefs[0];
    const std::uint32_t dc_size = magnitude_bits(diff);
    ++dc[dc_size];
    tokens.push_back(token(dc_size, false, chroma, dc_size, diff));

    std::int16_t zz[64];
    std::uint64_t nonzero = 0;
    for (int k = 1; k < 64; ++k) {
        zz[k] = coefs[detail::ZIGZAG[k]];
        nonzero |= std::uint64_t{zz[k] != 0} << k;
    }
    int last = 0;
    while (nonzero != 0) {
        const int k = std::countr_zero(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        last = k;
        while (run >= 16) {
            ++ac[0xF0];
            tokens.push_back(token(0xF0, true, chroma, 0, 0));
            run -= 16;
        }
        const std::uint32_t size = magnitude_bits(zz[k]);
        const std::uint32_t symbol = (static_cast<std::uint32_t>(run) << 4) | size;
        ++ac[symbol];
        tokens.push_back(token(symbol, true, chroma, size, zz[k]));
    }
    if (last != 63) {
        ++ac[0x00];
        tokens.push_back(token(0x00, true, chroma, 0, 0));
    }
}

}  // namespace zorva::codecs::jpeg_par
