// Blocks of the parallel JPEG encoder: fetching them from a plane, the forward DCT with the
// quantisation folded into its last multiply, and the tokens of one block.
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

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

// Four lanes of single-precision values, each lane computed exactly as a scalar would be.
using V4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using S4 = std::int16_t __attribute__((vector_size(8)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

// One 8-point pass over four independent lanes: x[k] holds input k of every lane.
inline void fdct_pass(V4* x) {
    const float c4 = 0.70710677f, c6 = 0.38268343f, k2 = 0.5411961f, k6 = 1.306563f;
    const V4 t0 = x[0] + x[7], t7 = x[0] - x[7], t1 = x[1] + x[6], t6 = x[1] - x[6];
    const V4 t2 = x[2] + x[5], t5 = x[2] - x[5], t3 = x[3] + x[4], t4 = x[3] - x[4];
    const V4 e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;
    x[0] = e0 + e1;
    x[4] = e0 - e1;
    const V4 z1 = (e2 + e3) * c4;
    x[2] = e3 + z1;
    x[6] = e3 - z1;
    const V4 f0 = t4 + t5, f1 = t5 + t6, f2 = t6 + t7;
    const V4 z5 = (f0 - f2) * c6;
    const V4 z2 = k2 * f0 + z5;
    const V4 z4 = k6 * f2 + z5;
    const V4 z3 = f1 * c4;
    const V4 z11 = t7 + z3, z13 = t7 - z3;
    x[5] = z13 + z2;
    x[3] = z13 - z2;
    x[1] = z11 + z4;
    x[7] = z11 - z4;
}

// out[i] lane j = in[j] lane i, for a 4 x 4 square.
inline void transpose4(const V4& a, const V4& b, const V4& c, const V4& d, V4* out) {
    // Lane indices into the two operands side by side; this builtin is both compilers'.
    const V4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const V4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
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
    return Plane{std::vector<float, base::DefaultInitAllocator<float>>(width * height), width, height};
}

namespace {

// The block at (8 bx, 8 by) of row-major values, each made a sample by `sample`; past the edge
// the last column and row repeat.
template <class T, class Sample>
inline Block gather(const T* data, std::size_t width, std::size_t height, std::size_t bx, std::size_t by, Sample sample) {
    Block b;
    const std::size_t x0 = 8 * bx, y0 = 8 * by;
    if (x0 + 8 <= width && y0 + 8 <= height) {
        for (std::size_t r = 0; r < 8; ++r) {
            const T* row = data + (y0 + r) * width + x0;
            for (std::size_t c = 0; c < 8; ++c) b[8 * r + c] = sample(row[c]);
        }
        return b;
    }
    for (std::size_t r = 0; r < 8; ++r) {
        const T* row = data + std::min(y0 + r, height - 1) * width;
        for (std::size_t c = 0; c < 8; ++c) b[8 * r + c] = sample(row[std::min(x0 + c, width - 1)]);
    }
    return b;
}

}  // namespace

Block Plane::block(std::size_t bx, std::size_t by) const {
    return gather(data.data(), width, height, bx, by, [](float v) { return v; });
}

namespace detail {

Block grey_block(const std::uint8_t* pixels, std::size_t width, std::size_t height, std::size_t bx, std::size_t by) {
    const std::size_t x0 = 8 * bx, y0 = 8 * by;
    if (x0 + 8 > width || y0 + 8 > height) {
        return gather(pixels, width, height, bx, by, [](std::uint8_t v) { return static_cast<float>(v) - 128.0f; });
    }
    // The rows' bytes side by side first: the compiler widens one run of 64 sixteen at a time,
    // but rows of eight two at a time.
    std::uint8_t bytes[64];
    for (std::size_t r = 0; r < 8; ++r) std::memcpy(bytes + 8 * r, pixels + (y0 + r) * width + x0, 8);
    Block b;
    for (std::size_t i = 0; i < 64; ++i) b[i] = static_cast<float>(bytes[i]) - 128.0f;
    return b;
}

bool grey_flat(const std::uint8_t* pixels, std::size_t width, std::size_t height, std::size_t bx, std::size_t by) {
    const std::size_t x0 = 8 * bx, y0 = 8 * by;
    if (x0 + 8 > width || y0 + 8 > height) return false;
    const std::uint8_t* at = pixels + y0 * width + x0;
    // The blocks are taken across the rows: every 64 bytes, ask for the eight rows' next 64,
    // or each block waits on memory here (a prefetch past the end is harmless).
    if (x0 % 64 == 0) {
        for (std::size_t r = 0; r < 8; ++r) __builtin_prefetch(at + r * width + 64);
    }
    const std::uint64_t first = std::uint64_t{at[0]} * 0x0101010101010101u;
    std::uint64_t differs = 0;
    for (std::size_t r = 0; r < 8; ++r) {
        std::uint64_t row;
        std::memcpy(&row, at + r * width, sizeof row);
        differs |= row ^ first;
    }
    return differs == 0;
}

}  // namespace detail

namespace {

// A quantised coefficient: halves away from zero (the fraction after truncation is exact),
// saturated to 16 bits.
inline std::int16_t rounded(float q) {
    const auto whole = static_cast<std::int32_t>(q);
    const float frac = q - static_cast<float>(whole);
    const std::int32_t r = whole + (frac >= 0.5f) - (frac <= -0.5f);
    return static_cast<std::int16_t>(std::clamp(r, -32768, 32767));
}

}  // namespace

bool is_flat(const Block& block) {
    // By bits, four lanes at a time, the first row alone first: most blocks differ there.
    // (Bits tell equal zeros of two signs apart, which only sends such a block the long way.)
    U4 first;
    std::memcpy(&first, block.data(), sizeof first);
    first = __builtin_shufflevector(first, first, 0, 0, 0, 0);
    const auto differs = [&](std::size_t from, std::size_t to) {
        U4 acc{};
        for (std::size_t i = from; i < to; i += 4) {
            U4 v;
            std::memcpy(&v, &block[i], sizeof v);
            acc |= v ^ first;
        }
        return (acc[0] | acc[1] | acc[2] | acc[3]) != 0;
    };
    return !differs(0, 8) && !differs(8, 64);
}

std::int16_t flat_dc(float sample, const Divisors& divisors) {
    // Both passes of the transform add equal values up exactly (doublings) and take them from
    // each other to zero, so the DC is 64 times the sample and nothing else is left.
    return rounded((sample * 64.0f) * divisors[0]);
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
    // rows[r][h]: row r, columns 4h to 4h + 3.
    V4 rows[8][2];
    std::memcpy(rows, block.data(), sizeof rows);
    // Rows first: lo[k] / hi[k] hold sample k of rows 0-3 / 4-7, one row per lane.
    V4 lo[8], hi[8];
    for (int h = 0; h < 2; ++h) {
        transpose4(rows[0][h], rows[1][h], rows[2][h], rows[3][h], lo + 4 * h);
        transpose4(rows[4][h], rows[5][h], rows[6][h], rows[7][h], hi + 4 * h);
    }
    fdct_pass(lo);
    fdct_pass(hi);
    // Then columns: left[r] / right[r] hold outputs 0-3 / 4-7 of row r, one column per lane.
    V4 left[8], right[8];
    transpose4(lo[0], lo[1], lo[2], lo[3], left);
    transpose4(lo[4], lo[5], lo[6], lo[7], right);
    transpose4(hi[0], hi[1], hi[2], hi[3], left + 4);
    transpose4(hi[4], hi[5], hi[6], hi[7], right + 4);
    fdct_pass(left);
    fdct_pass(right);

    Coefs out;
    for (int v = 0; v < 8; ++v) {
        for (int h = 0; h < 2; ++h) {
            V4 d;
            std::memcpy(&d, &divisors[8 * v + 4 * h], sizeof d);
            const V4 q = (h == 0 ? left[v] : right[v]) * d;
            // Halves away from zero: the fraction after truncation is exact.
            const I4 whole = __builtin_convertvector(q, I4);
            const V4 frac = q - __builtin_convertvector(whole, V4);
            I4 r = whole - (frac >= 0.5f) + (frac <= -0.5f);
            r = r < -32768 ? -32768 : r;
            r = r > 32767 ? 32767 : r;
            const S4 narrow = __builtin_convertvector(r, S4);
            std::memcpy(&out[8 * v + 4 * h], &narrow, sizeof narrow);
        }
    }
    return out;
}

TokenPool::TokenPool(std::span<const std::size_t> blocks_per_stripe) {
    // A chunk is given up with fewer than 64 tokens of room, so each one holds more than
    // CHUNK - 64 of the stripe's tokens, and a stripe needs one more for its last ones.
    std::size_t chunks = 0;
    for (const std::size_t blocks : blocks_per_stripe) chunks += 64 * blocks / (CHUNK - 64) + 1;
    arena_.resize(chunks * CHUNK);
}

std::span<Token> TokenPool::take() {
    const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if ((k + 1) * CHUNK > arena_.size()) throw std::length_error("token pool exhausted");
    return std::span<Token>(arena_.data() + k * CHUNK, CHUNK);
}

Token* TokenList::room(std::size_t n) {
    if (at_ == nullptr || static_cast<std::size_t>(chunk_.data() + chunk_.size() - at_) < n) {
        if (at_ != nullptr) full_.emplace_back(chunk_.data(), at_);
        chunk_ = pool_->take();
        at_ = chunk_.data();
    }
    return at_;
}

std::vector<std::span<const Token>> TokenList::runs() const {
    std::vector<std::span<const Token>> out(full_.begin(), full_.end());
    if (at_ != nullptr) out.emplace_back(chunk_.data(), at_);
    return out;
}

namespace {

// The DC token of a block, the predictor updated; returns where the next token goes.
inline Token* dc_token(std::int16_t coef, std::int32_t& predictor, bool chroma, Token* out, TableStats& stats) {
    const std::int32_t diff = coef - predictor;
    predictor = coef;
    const std::uint32_t dc_size = magnitude_bits(diff);
    ++stats[chroma ? 2 : 0][dc_size];
    *out++ = token(dc_size, false, chroma, dc_size, diff);
    return out;
}

}  // namespace

void tokenize_dc_only(std::int16_t dc, std::int32_t& predictor, bool chroma, TokenList& tokens, TableStats& stats) {
    Token* out = dc_token(dc, predictor, chroma, tokens.room(2), stats);
    ++stats[chroma ? 3 : 1][0x00];
    *out++ = token(0x00, true, chroma, 0, 0);
    tokens.commit(out);
}

void tokenize_block(const Coefs& coefs, std::int32_t& predictor, bool chroma, TokenList& tokens, TableStats& stats) {
    Token* out = dc_token(coefs[0], predictor, chroma, tokens.room(64), stats);
    Stats& ac = stats[chroma ? 3 : 1];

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
            *out++ = token(0xF0, true, chroma, 0, 0);
            run -= 16;
        }
        const std::uint32_t size = magnitude_bits(zz[k]);
        const std::uint32_t symbol = (static_cast<std::uint32_t>(run) << 4) | size;
        ++ac[symbol];
        *out++ = token(symbol, true, chroma, size, zz[k]);
    }
    if (last != 63) {
        ++ac[0x00];
        *out++ = token(0x00, true, chroma, 0, 0);
    }
    tokens.commit(out);
}

}  // namespace zorva::codecs::jpeg_par
