// Three table lookups a pixel cost more than the rest of the map's work. With AVX-512's byte
// permutes a 256-entry table is looked up 64 indices at a time from registers: each float of
// the table is split into its four bytes, each byte plane (four registers) is looked up by
// two-register permutes, and the four results are interleaved back into floats.
#include "gainmap_sdr_luma.h"

#include <bit>

#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#define ZORVA_SLICED_LOOKUP 1
#endif

namespace zorva::codecs::gainmap::detail {

namespace {

// Negative values and NaN count as 0.
inline float non_negative(float x) { return x > 0.0f ? x : 0.0f; }

template <std::size_t C>
void scalar_row(const SdrLumaTables& t, const std::uint8_t* px, std::size_t from, std::size_t cols, float* out) {
    const float *t0 = t.weighted[0].data(), *t1 = t.weighted[1].data(), *t2 = t.weighted[2].data();
    for (std::size_t x = from; x < cols; ++x) {
        const std::uint8_t* p = px + C * x;
        out[x] = t.k + non_negative((t0[p[0]] + t1[p[1]]) + t2[p[2]]);
    }
}

#ifdef ZORVA_SLICED_LOOKUP

bool has_byte_permutes() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return has;
}

// Where the byte of channel c of each of 64 pixels lies in their C * 64 bytes, its low seven
// bits into a pair of registers, and which lanes take the second pair. The lanes are in the
// order the unpacking below undoes: lane 16L + 4j + m holds pixel 16j + 4L + m, so that
// register j of the result holds pixels 16j to 16j + 15 in order.
struct Deinterleave {
    alignas(64) std::uint8_t index[3][64]{};
    std::uint64_t second[3]{};

    constexpr explicit Deinterleave(std::size_t channels) {
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t lane = 0; lane < 64; ++lane) {
                const std::size_t pixel = 16 * ((lane % 16) / 4) + 4 * (lane / 16) + lane % 4;
                const std::size_t at = channels * pixel + c;
                index[c][lane] = static_cast<std::uint8_t>(at & 127);
                if (at >= 128) second[c] |= std::uint64_t{1} << lane;
            }
        }
    }
};

#define SLICED_TARGET gnu::target("avx512f,avx512bw,avx512vbmi")

// One byte of 64 table floats: the 256-byte plane is four registers, the index's top bit picks
// the pair.
[[SLICED_TARGET]] inline __m512i plane_lookup(const std::uint8_t* plane, __m512i index, __mmask64 high) {
    const __m512i q0 = _mm512_load_si512(plane), q1 = _mm512_load_si512(plane + 64);
    const __m512i q2 = _mm512_load_si512(plane + 128), q3 = _mm512_load_si512(plane + 192);
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(q0, index, q1), _mm512_permutex2var_epi8(q2, index, q3));
}

[[SLICED_TARGET]] inline void table_lookup(const std::uint8_t (*planes)[256], __m512i index, __m512 (&out)[4]) {
    const __mmask64 high = _mm512_movepi8_mask(index);
    const __m512i b0 = plane_lookup(planes[0], index, high), b1 = plane_lookup(planes[1], index, high);
    const __m512i b2 = plane_lookup(planes[2], index, high), b3 = plane_lookup(planes[3], index, high);
    const __m512i lo01 = _mm512_unpacklo_epi8(b0, b1), hi01 = _mm512_unpackhi_epi8(b0, b1);
    const __m512i lo23 = _mm512_unpacklo_epi8(b2, b3), hi23 = _mm512_unpackhi_epi8(b2, b3);
    out[0] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(lo01, lo23));
    out[1] = _mm512_castsi512_ps(_mm512_unpackhi_epi16(lo01, lo23));
    out[2] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(hi01, hi23));
    out[3] = _mm512_castsi512_ps(_mm512_unpackhi_epi16(hi01, hi23));
}

// The whole groups of 64 pixels; returns how many pixels it did.
template <std::size_t C>
[[SLICED_TARGET]] std::size_t sliced_row(const SdrLumaTables& t, const std::uint8_t* px, std::size_t cols, float* out) {
    static constexpr Deinterleave order(C);
    const __m512 k = _mm512_set1_ps(t.k), zero = _mm512_setzero_ps();
    std::size_t x = 0;
    for (; x + 64 <= cols; x += 64) {
        const std::uint8_t* p = px + C * x;
        __m512i v[C];
        for (std::size_t i = 0; i < C; ++i) v[i] = _mm512_loadu_si512(p + 64 * i);
        __m512 f[3][4];
        for (std::size_t c = 0; c < 3; ++c) {
            const __m512i index = _mm512_load_si512(order.index[c]);
            const __m512i low = _mm512_permutex2var_epi8(v[0], index, v[1]);
            __m512i high;
            if constexpr (C == 4) {
                high = _mm512_permutex2var_epi8(v[2], index, v[3]);
            } else {
                // The masked form from zeros: the plain one starts from an undefined register.
                high = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, v[2]);
            }
            table_lookup(t.sliced[c], _mm512_mask_blend_epi8(order.second[c], low, high), f[c]);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            const __m512 y = _mm512_add_ps(_mm512_add_ps(f[0][j], f[1][j]), f[2][j]);
            // max(y, 0) is y where y > 0, else 0 (NaN too), as non_negative.
            _mm512_storeu_ps(out + x + 16 * j, _mm512_add_ps(k, _mm512_maskz_max_ps(0xFFFF, y, zero)));
        }
    }
    return x;
}

#endif

template <std::size_t C>
void row(const SdrLumaTables& t, const std::uint8_t* px, std::size_t cols, float* out) {
    std::size_t done = 0;
#ifdef ZORVA_SLICED_LOOKUP
    if (has_byte_permutes()) done = sliced_row<C>(t, px, cols, out);
#endif
    scalar_row<C>(t, px, done, cols, out);
}

}  // namespace

SdrLumaTables::SdrLumaTables(const std::array<float, 256>& linear, const std::array<float, 3>& luma, float offset)
    : k(offset) {
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < 256; ++v) {
            weighted[c][v] = luma[c] * linear[v];
            const auto bits = std::bit_cast<std::uint32_t>(weighted[c][v]);
            for (std::size_t b = 0; b < 4; ++b) sliced[c][b][v] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
}

void sdr_luma_row(const SdrLumaTables& t, const std::uint8_t* px, std::size_t channels, std::size_t cols, float* out) {
    if (channels == 4) {
        row<4>(t, px, cols, out);
    } else {
        row<3>(t, px, cols, out);
    }
}

}  // namespace zorva::codecs::gainmap::detail

// This source may be compiled in one unit with others.
#undef SLICED_TARGET
#undef ZORVA_SLICED_LOOKUP
