// The gain map from two renditions: the mean log2 ratio over each block of source pixels,
// then quantised to bytes between the smallest and the largest gain.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "gainmap_encoded.h"
#include "gainmap_sdr_luma.h"
#include "zorva/codecs/gainmap.h"
#include "zorva/base/large_pages.h"
#include "zorva/base/simd.h"
#include "zorva/raster/par_rows.h"

#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#define ZORVA_QUANTISE_512 1
#endif

namespace zorva::codecs::gainmap {

namespace {

std::unexpected<Error> failure(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
    return std::unexpected(Error::encode(std::move(message), kind));
}

// Negative values and NaN count as 0.
inline float non_negative(float x) { return x > 0.0f ? x : 0.0f; }

struct Range {
    std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max()};
    std::array<float, 3> hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max()};
};

// Source columns taken at a time, a multiple of every scale. The next piece's rows are asked
// for at once: at 64 columns that is a few dozen cache lines, about what a core keeps in
// flight; at 256 the requests stalled the core on its full fill buffers.
constexpr std::size_t PIECE = 64;

struct Source {
    const float* hdr;
    std::size_t width, height;
    float l0, l1, l2;  // luminance weights
    float k;           // the offset
    std::size_t s, n;  // scale, map channels
};

// k + max(v, 0) of one block row of a piece, per map channel: [channel][block row][column].
// Past the picture's edge the rows and columns hold ones, which leave a product unchanged.
using Rows = float[3][4][PIECE];

// `value(x, c)`: the linear value of channel c of pixel x of the row.
template <class Value>
inline void shifted(const Source& src, std::size_t cols, std::size_t r, Rows& out, const Value& value) {
    if (src.n == 1) {
        float* o = out[0][r];
        for (std::size_t x = 0; x < cols; ++x) {
            o[x] = src.k + non_negative(src.l0 * value(x, 0) + src.l1 * value(x, 1) + src.l2 * value(x, 2));
        }
    } else {
        for (std::size_t x = 0; x < cols; ++x) {
            for (std::size_t c = 0; c < 3; ++c) out[c][r][x] = src.k + non_negative(value(x, c));
        }
    }
}

inline void shifted_linear(const Source& src, const float* px, std::size_t cols, std::size_t r, Rows& out) {
    shifted(src, cols, r, out, [px](std::size_t x, std::size_t c) { return px[3 * x + c]; });
}

inline void prefetch_row(const void* p, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += 64) __builtin_prefetch(static_cast<const char*>(p) + i);
}

// An SDR rendition of linear floats, three a pixel.
struct LinearSdr {
    const float* px;
    void prefetch(std::size_t pixel, std::size_t count) const { prefetch_row(px + 3 * pixel, 12 * count); }
    void shift(const Source& src, std::size_t pixel, std::size_t cols, std::size_t r, Rows& out) const {
        shifted_linear(src, px + 3 * pixel, cols, r, out);
    }
};

// An SDR rendition of encoded bytes, C a pixel (RGB or RGBA), with the linear value of each
// byte: the same floats as the linear rendition made through that table. One map channel
// reads the luminance through tables of the weighted values.
template <std::size_t C>
struct EncodedSdr {
    const std::uint8_t* px;
    const float* linear;  // 256 values
    const detail::SdrLumaTables* luma;
    void prefetch(std::size_t pixel, std::size_t count) const { prefetch_row(px + C * pixel, C * count); }
    void shift(const Source& src, std::size_t pixel, std::size_t cols, std::size_t r, Rows& out) const {
        const std::uint8_t* p = px + C * pixel;
        if (src.n == 1) {
            detail::sdr_luma_row(*luma, p, C, cols, out[0][r]);
            return;
        }
        const float* lin = linear;
        shifted(src, cols, r, out, [p, lin](std::size_t x, std::size_t c) { return lin[p[C * x + c]]; });
    }
};

inline void pad(const Source& src, std::size_t cols, std::size_t rows, Rows& out) {
    const std::size_t wide = (cols + src.s - 1) / src.s * src.s;
    for (std::size_t c = 0; c < src.n; ++c) {
        for (std::size_t r = 0; r < src.s; ++r) std::fill(out[c][r] + (r < rows ? cols : 0), out[c][r] + wide, 1.0f);
    }
}

inline bool normal(double q) { return q >= std::numeric_limits<double>::min() && q <= std::numeric_limits<double>::max(); }

// log2 of a positive normal double, in operations that vectorise: the exponent from the bits,
// the mantissa brought into [sqrt(1/2), sqrt(2)) and ln m = 2 atanh((m - 1) / (m + 1)) by its
// series, which to the power 17 is exact to about 1e-15 there.
inline double log2_normal(double q) {
    const auto bits = std::bit_cast<std::uint64_t>(q);
    // The exponent field as a double: placed in the mantissa of 2^52.
    const double field = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - 4503599627370496.0;
    const double m1 = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const bool high = m1 > 1.4142135623730951;
    const double m = high ? m1 * 0.5 : m1;
    const double e = field - (high ? 1022.0 : 1023.0);
    const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
    double p = 1.0 / 17;
    for (const double c : {1.0 / 15, 1.0 / 13, 1.0 / 11, 1.0 / 9, 1.0 / 7, 1.0 / 5, 1.0 / 3, 1.0}) p = p * t2 + c;
    return e + (2.0 * t * p) * 1.4426950408889634;
}

// The log2 gain of a group of pixels: the ratio of their two products. Products of at most
// four values of k + max(v, 0) cannot leave double's range; their ratio can, with extreme
// offsets or values, and then, like any infinity, is taken apart.
inline double group_log2(double ph, double pb) {
    const double q = ph / pb;
    return normal(q) ? log2_normal(q) : std::log2(ph) - std::log2(pb);
}

// Source columns whose logarithms are taken together: the chain of one logarithm is long, and
// a piece's few blocks left the core waiting on it.
constexpr std::size_t BATCH = 4 * PIECE;

// The products of each group's values (the whole block, or a block row at scale 4), both
// renditions: [channel][group][block of the batch].
using Products = double[3][4][BATCH];

// The groups' products of `blocks` blocks of S x S source values, into the batch from block `at`.
template <std::size_t S>
void block_products(const float (&h)[4][PIECE], const float (&b)[4][PIECE], std::size_t blocks, double (*ph)[BATCH],
                    double (*pb)[BATCH], std::size_t at) {
    constexpr std::size_t G = S == 4 ? 1 : S;  // block rows per group
    for (std::size_t bx = 0; bx < blocks; ++bx) {
        for (std::size_t r0 = 0; r0 < S; r0 += G) {
            double p_h = 1.0, p_b = 1.0;
            for (std::size_t r = r0; r < r0 + G; ++r) {
                for (std::size_t x = 0; x < S; ++x) {
                    p_h *= static_cast<double>(h[r][bx * S + x]);
                    p_b *= static_cast<double>(b[r][bx * S + x]);
                }
            }
            ph[r0 / G][at + bx] = p_h;
            pb[r0 / G][at + bx] = p_b;
        }
    }
}

// The summed log2 gains of blocks `from` to `to`, each group one ratio. Without `exact`, every
// ratio is taken as normal, which vectorises; false when one was not.
template <std::size_t S, bool EXACT>
bool block_sums(const double (*ph)[BATCH], const double (*pb)[BATCH], std::size_t from, std::size_t to, double* sums) {
    constexpr std::size_t GROUPS = S == 4 ? 4 : 1;
    int abnormal = 0;
    for (std::size_t bx = from; bx < to; ++bx) {
        double sum = 0.0;
        for (std::size_t g = 0; g < GROUPS; ++g) {
            if constexpr (EXACT) {
                sum += group_log2(ph[g][bx], pb[g][bx]);
            } else {
                const double q = ph[g][bx] / pb[g][bx];
                abnormal |= static_cast<int>(!normal(q));
                sum += log2_normal(q);
            }
        }
        sums[bx] = sum;
    }
    return abnormal == 0;
}

template <std::size_t S>
void block_sums(const double (*ph)[BATCH], const double (*pb)[BATCH], std::size_t from, std::size_t to, double* sums) {
    if (!block_sums<S, false>(ph, pb, from, to, sums)) block_sums<S, true>(ph, pb, from, to, sums);
}

// A block's mean as a float; one that is not finite counts as 0. In a form that vectorises.
inline float finite_mean(double mean) {
    const float v = static_cast<float>(mean);
    return (std::bit_cast<std::uint32_t>(v) & 0x7F800000u) == 0x7F800000u ? 0.0f : v;
}

// A running minimum and maximum kept in lanes, four vectors of four: the compiler kept lanes
// of plain floats in scalar registers, one instruction a value, and wider vectors go lane by
// lane where the processor lacks them. The means are never NaN, so the order they are taken in
// changes nothing the map shows (a zero's sign at most, which neither the bytes nor the
// metadata keep).
struct LaneRange {
    using Four = float __attribute__((vector_size(16)));
    Four lo[4], hi[4];
    LaneRange(float l, float h) {
        for (std::size_t k = 0; k < 4; ++k) {
            lo[k] = Four{l, l, l, l};
            hi[k] = Four{h, h, h, h};
        }
    }
    void take(const float* v, std::size_t count) {
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            for (std::size_t k = 0; k < 4; ++k) {
                Four x;
                std::memcpy(&x, v + i + 4 * k, sizeof x);
                lo[k] = x < lo[k] ? x : lo[k];
                hi[k] = x > hi[k] ? x : hi[k];
            }
        }
        for (std::size_t j = 0; i < count; ++i, ++j) {
            lo[j / 4][j % 4] = std::min(lo[j / 4][j % 4], v[i]);
            hi[j / 4][j % 4] = std::max(hi[j / 4][j % 4], v[i]);
        }
    }
    void fold(float& l, float& h) const {
        for (std::size_t j = 0; j < 16; ++j) {
            l = std::min(l, lo[j / 4][j % 4]);
            h = std::max(h, hi[j / 4][j % 4]);
        }
    }
};

// The source rows of a map row asked for ahead of their reading, a little at a time, between
// the reads and between the logarithms alike: asked for a piece at once, the requests filled
// the core's buffers and it waited on them, and during the logarithms memory was idle.
template <class Sdr>
struct Ahead {
    const Source& src;
    const Sdr& sdr;
    std::size_t y0, rows;
    std::size_t asked = 0;  // columns

    void to(std::size_t column) {
        column = std::min(column, src.width);
        if (column <= asked) return;
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t at = (y0 + r) * src.width + asked;
            sdr.prefetch(at, column - asked);
            prefetch_row(src.hdr + 3 * at, 12 * (column - asked));
        }
        asked = column;
    }
};

// Columns asked for ahead of the batch being read; the logarithms' parts of a batch in which
// more are asked for.
constexpr std::size_t LEAD = 3 * PIECE;
constexpr std::size_t LOG_PARTS = 4;

// Columns before the first pixel of `px` (three floats a pixel) that starts a cache line, a
// multiple of the scale below a piece; 0 when none is.
inline std::size_t aligned_head(const float* px, std::size_t s) {
    const auto at = reinterpret_cast<std::uintptr_t>(px);
    for (std::size_t x = 0; x < PIECE; x += s) {
        if ((at + 12 * x) % 64 == 0) return x;
    }
    return 0;
}

// Map row `my`: the mean log2 gain of each block. The gains of a group of pixels add up to the
// log2 of the ratio of their products, so one logarithm serves a block (a block row at scale
// 4) instead of one per pixel.
template <class Sdr>
inline void map_row(const Source& src, const Sdr& sdr, std::size_t my, float* row, Range& range) {
    const std::size_t s = src.s, n = src.n;
    const std::size_t y0 = my * s, rows = std::min(y0 + s, src.height) - y0;
    const double whole = static_cast<double>(rows * s);  // values in a block of full width
    const bool whole_by_product = std::has_single_bit(rows * s);
    const double per_value = 1.0 / whole;  // exact when whole_by_product
    Rows h, b;
    Products ph, pb;
    double sums[BATCH];
    float means[BATCH];
    LaneRange lanes[3] = {{range.lo[0], range.hi[0]}, {range.lo[1], range.hi[1]}, {range.lo[2], range.hi[2]}};
    // Half a batch's columns are asked for over its pieces, half over its logarithms.
    Ahead<Sdr> ahead{src, sdr, y0, rows};
    ahead.to(LEAD);
    // The first piece ends where the HDR row meets a cache line, so that the other pieces'
    // loads do not straddle two lines (a large vector<float>'s data starts 16 bytes into one).
    const std::size_t head = aligned_head(src.hdr + 3 * y0 * src.width, s);
    for (std::size_t b0 = 0, end = 0; b0 < src.width; b0 = end) {
        end = std::min(b0 == 0 && head != 0 ? head + BATCH - PIECE : b0 + BATCH, src.width);
        for (std::size_t x0 = b0, next = 0; x0 < end; x0 = next) {
            next = std::min(x0 < head ? head : x0 + PIECE, src.width);
            const std::size_t cols = next - x0, blocks = (cols + s - 1) / s;
            ahead.to(b0 + LEAD + (x0 - b0 + PIECE) / 2);
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t at = (y0 + r) * src.width + x0;
                sdr.shift(src, at, cols, r, b);
                shifted_linear(src, src.hdr + 3 * at, cols, r, h);
            }
            pad(src, cols, rows, b);
            pad(src, cols, rows, h);
            const std::size_t at = (x0 - b0) / s;
            for (std::size_t c = 0; c < n; ++c) {
                switch (s) {
                    case 1: block_products<1>(h[c], b[c], blocks, ph[c], pb[c], at); break;
                    case 2: block_products<2>(h[c], b[c], blocks, ph[c], pb[c], at); break;
                    default: block_products<4>(h[c], b[c], blocks, ph[c], pb[c], at); break;
                }
            }
        }
        const std::size_t cols = end - b0, blocks = (cols + s - 1) / s, full = cols / s;
        for (std::size_t c = 0; c < n; ++c) {
            for (std::size_t part = 0; part < LOG_PARTS; ++part) {
                const std::size_t from = blocks * part / LOG_PARTS, to = blocks * (part + 1) / LOG_PARTS;
                switch (s) {
                    case 1: block_sums<1>(ph[c], pb[c], from, to, sums); break;
                    case 2: block_sums<2>(ph[c], pb[c], from, to, sums); break;
                    default: block_sums<4>(ph[c], pb[c], from, to, sums); break;
                }
                const std::size_t done = c * LOG_PARTS + part + 1;
                ahead.to(b0 + BATCH / 2 + LEAD + BATCH / 2 * done / (n * LOG_PARTS));
            }
            // With the logarithms of a batch taken together, the divider is what they wait on,
            // and over a power of two the product with its reciprocal is the same quotient.
            if (whole_by_product) {
                for (std::size_t bx = 0; bx < full; ++bx) means[bx] = finite_mean(sums[bx] * per_value);
            } else {
                for (std::size_t bx = 0; bx < full; ++bx) means[bx] = finite_mean(sums[bx] / whole);
            }
            // A narrower block at the picture's right edge.
            if (full < blocks) means[full] = finite_mean(sums[full] / static_cast<double>(rows * (cols - full * s)));
            float* out = row + (b0 / s) * n + c;
            if (n == 1) {
                std::copy(means, means + blocks, out);
            } else {
                for (std::size_t bx = 0; bx < blocks; ++bx) out[bx * n] = means[bx];
            }
            lanes[c].take(means, blocks);
        }
    }
    for (std::size_t c = 0; c < n; ++c) lanes[c].fold(range.lo[c], range.hi[c]);
}

// (v - lo) / (hi - lo) clamped to 0..1 (NaN to 0), raised to the gamma, times 255, rounded half
// away from zero.
inline std::uint8_t quantise(float v, float lo, float span, float gamma) {
    float x = (v - lo) / span;
    x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    if (gamma != 1.0f) x = std::pow(x, gamma);
    // The fraction of a value in 0..255 is exact, so this is std::round, in a form that vectorises.
    const float c = std::min(x * 255.0f, 255.0f);
    const int whole = static_cast<int>(c);
    return static_cast<std::uint8_t>(whole + static_cast<int>(c - static_cast<float>(whole) >= 0.5f));
}

#ifdef ZORVA_QUANTISE_512

// quantise at gamma 1, 16 values at a time in the same operations. What the compiler made of
// the loop above moved its masks through general registers and cost twice this.
[[gnu::target("avx512f")]] void quantise_row_512(const float* in, std::uint8_t* out, std::size_t count, float lo,
                                                 float span) {
    // The masked forms from zeros: the plain ones start from an undefined register.
    constexpr __mmask16 ALL = 0xFFFF;
    const __m512 low = _mm512_set1_ps(lo), by = _mm512_set1_ps(span), zero = _mm512_setzero_ps();
    const __m512 one = _mm512_set1_ps(1.0f), top = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 x = _mm512_div_ps(_mm512_sub_ps(_mm512_loadu_ps(in + i), low), by);
        // max(x, 0) is x where x > 0, else 0 (NaN too); min(., 1) is it where below 1, else 1.
        const __m512 clamped = _mm512_maskz_min_ps(ALL, _mm512_maskz_max_ps(ALL, x, zero), one);
        const __m512 c = _mm512_maskz_min_ps(ALL, _mm512_mul_ps(clamped, top), top);
        const __m512i whole = _mm512_maskz_cvttps_epi32(ALL, c);
        const __mmask16 up = _mm512_cmp_ps_mask(_mm512_sub_ps(c, _mm512_maskz_cvtepi32_ps(ALL, whole)), half, _CMP_GE_OQ);
        const __m512i rounded = _mm512_mask_add_epi32(whole, up, whole, _mm512_set1_epi32(1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_maskz_cvtepi32_epi8(ALL, rounded));
    }
    for (; i < count; ++i) out[i] = quantise(in[i], lo, span, 1.0f);
}

#endif

// With gamma 1 (x to the power 1 is x), the loop vectorises.
inline void quantise_row(const float* in, std::uint8_t* out, std::size_t count, std::size_t n, const GainMapMeta& m,
                         float gamma) {
    if (n == 1 && gamma == 1.0f) {
        const float lo = m.gain_map_min[0], span = m.gain_map_max[0] - m.gain_map_min[0];
        for (std::size_t i = 0; i < count; ++i) out[i] = quantise(in[i], lo, span, 1.0f);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t c = i % n;
        out[i] = quantise(in[i], m.gain_map_min[c], m.gain_map_max[c] - m.gain_map_min[c], gamma);
    }
}

}  // namespace

bool GainMapImage::well_formed() const {
    return (channels == 1 || channels == 3) && width != 0 && height != 0 &&
           pixels.size() / channels / width >= height;
}

namespace detail {

std::expected<void, Error> check_inputs(std::size_t sdr_values, std::size_t sdr_channels, std::size_t hdr_values,
                                        std::size_t width, std::size_t height, const GainMapOptions& options) {
    std::size_t pixels = 0, floats = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, std::size_t{3}, &floats)) {
        return failure("gain map: image too large", base::ErrorKind::TooLarge);
    }
    if (pixels == 0 || sdr_values / sdr_channels < pixels || hdr_values < floats) {
        return failure("gain map: SDR and HDR renditions must match the image size");
    }
    const std::uint32_t s = options.scale;
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if ((s != 1 && s != 2 && s != 4) || !positive(options.gamma) || !positive(options.offset)) {
        return failure("gain map: scale must be 1, 2 or 4, gamma and offset positive");
    }
    return {};
}

}  // namespace detail

namespace {

template <class Sdr>
GainMap compute_checked(const Sdr& sdr, std::span<const float> hdr, std::size_t width, std::size_t height,
                        const std::array<float, 3>& luma, const GainMapOptions& options) {
    const std::uint32_t s = options.scale;
    const float k = options.offset;
    const std::size_t n = options.multi_channel ? 3 : 1;
    const std::size_t mw = (width + s - 1) / s, mh = (height + s - 1) / s;

    // Map rows in parallel, each keeping its own range; the ranges are merged in row order.
    base::ScratchVec<float> map(mw * mh * n);
    std::vector<Range> ranges(mh);
    const Source src{hdr.data(), width, height, luma[0], luma[1], luma[2], k, s, n};
    GainMap out;
    GainMapImage& img = out.image;
    // The byte map's storage is zero-filled by one thread while the others start on the map
    // rows: done after them on the calling thread alone, it kept the pool's other threads
    // waiting.
    base::par_for(2, [&](std::size_t part) {
        if (part == 1) {
            img.pixels.resize(map.size());
            return;
        }
        raster::par_rows(std::span<float>(map), mw * n, [&](std::size_t my, std::span<float> row) {
            base::widest([&] { map_row(src, sdr, my, row.data(), ranges[my]); });
        });
    });
    Range all;
    for (const Range& r : ranges) {
        for (std::size_t c = 0; c < 3; ++c) {
            all.lo[c] = std::min(all.lo[c], r.lo[c]);
            all.hi[c] = std::max(all.hi[c], r.hi[c]);
        }
    }

    GainMapMeta& m = out.meta;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t from = n == 3 ? c : 0;
        m.gain_map_min[c] = std::min(all.lo[from], 0.0f);
        m.gain_map_max[c] = std::max(all.hi[from], m.gain_map_min[c] + 0.0001f);
        m.gamma[c] = options.gamma;
        m.offset_sdr[c] = k;
        m.offset_hdr[c] = k;
    }
    m.hdr_capacity_min = 0.0f;
    m.hdr_capacity_max = std::max({0.001f, m.gain_map_max[0], m.gain_map_max[1], m.gain_map_max[2]});
    m.multi_channel = options.multi_channel;
    m.use_base_color_space = true;

    img.width = static_cast<std::uint32_t>(mw);
    img.height = static_cast<std::uint32_t>(mh);
    img.channels = static_cast<std::uint8_t>(n);
    raster::par_rows(std::span<std::uint8_t>(img.pixels), mw * n, [&](std::size_t my, std::span<std::uint8_t> row) {
        const float* in = map.data() + my * mw * n;
#ifdef ZORVA_QUANTISE_512
        if (n == 1 && options.gamma == 1.0f && base::simd_level() == 16) {
            quantise_row_512(in, row.data(), row.size(), m.gain_map_min[0], m.gain_map_max[0] - m.gain_map_min[0]);
            return;
        }
#endif
        base::widest([&] { quantise_row(in, row.data(), row.size(), n, m, options.gamma); });
    });
    return out;
}

}  // namespace

std::expected<GainMap, Error> compute(std::span<const float> sdr, std::span<const float> hdr, std::size_t width,
                                      std::size_t height, const std::array<float, 3>& luma, const GainMapOptions& options) {
    if (auto sound = detail::check_inputs(sdr.size(), 3, hdr.size(), width, height, options); !sound) {
        return std::unexpected(sound.error());
    }
    return compute_checked(LinearSdr{sdr.data()}, hdr, width, height, luma, options);
}

namespace detail {

GainMap compute_encoded(std::span<const std::uint8_t> sdr, std::size_t channels, const std::array<float, 256>& linear,
                        std::span<const float> hdr, std::size_t width, std::size_t height,
                        const std::array<float, 3>& luma, const GainMapOptions& options) {
    const SdrLumaTables tables(linear, luma, options.offset);
    if (channels == 4) return compute_checked(EncodedSdr<4>{sdr.data(), linear.data(), &tables}, hdr, width, height, luma, options);
    return compute_checked(EncodedSdr<3>{sdr.data(), linear.data(), &tables}, hdr, width, height, luma, options);
}

}  // namespace detail

}  // namespace zorva::codecs::gainmap

// This source may be compiled in one unit with others.
#undef ZORVA_QUANTISE_512
