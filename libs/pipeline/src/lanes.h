// Arithmetic written once for one float or for 4, 8 or 16 at a time (GCC vector extensions),
// so that a pixel computed alone and the same pixel computed among others come out
// bit-identical: every lane sees the same IEEE operations in the same order (no fused
// multiply-add: contraction is off tree-wide).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "zorva/base/simd.h"

#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace zorva::pipeline::lanes {

// 4 lanes: one SSE register; 8: one AVX register; 16: one AVX-512 register. Wider types
// than the machine's registers work but spill, so the wide ones run only where the
// processor has them (simd_level()).
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using F16 = float __attribute__((vector_size(64)));

template <class V>
inline constexpr bool is_scalar = std::is_same_v<V, float>;

// Lanes in V.
template <class V>
inline constexpr int width = static_cast<int>(sizeof(V) / sizeof(float));

namespace detail {
template <int N>
struct IntLanes {
    typedef std::int32_t S __attribute__((vector_size(4 * N)));
    typedef std::uint32_t U __attribute__((vector_size(4 * N)));
};
template <>
struct IntLanes<1> {
    using S = std::int32_t;
    using U = std::uint32_t;
};
}  // namespace detail

// Signed and unsigned 32-bit integers in as many lanes as V.
template <class V>
using Int = typename detail::IntLanes<width<V>>::S;
template <class V>
using UInt = typename detail::IntLanes<width<V>>::U;

template <class V>
inline V splat(float v) {
    if constexpr (is_scalar<V>) {
        return v;
    } else {
#if defined(__clang__)
        return V{} + v;
#else
        // Lane 0 to every lane: one broadcast (0 + v would be an addition at run time, since
        // 0 + -0 is +0; v - 0 goes lane by lane on AVX-512).
        return __builtin_shuffle(V{v}, Int<V>{});
#endif
    }
}

// a where the mask is set, else b. On vectors as a bitwise blend, which the compiler turns
// into one blend at every width (its ?: on a 16-lane mask goes lane by lane in code built for
// plain x86-64 with a function marked for AVX-512). In files built for AVX2 or AVX-512 as a
// whole, ?: itself, which there becomes one blend or folds into the operation that makes a
// (the bitwise form takes two or three instructions there).
template <class V, class M>
inline V select(M mask, V a, V b) {
    if constexpr (std::is_same_v<M, bool>) {
        return mask ? a : b;
#if !defined(__clang__) && defined(__AVX512F__)
    } else if constexpr (sizeof(M) == 32 || sizeof(M) == 64) {
        return mask ? a : b;
#elif !defined(__clang__) && defined(__AVX2__)
    } else if constexpr (sizeof(M) == 32) {
        return mask ? a : b;
#endif
    } else {
        return std::bit_cast<V>((std::bit_cast<M>(a) & mask) | (std::bit_cast<M>(b) & ~mask));
    }
}

#if !defined(__clang__) && defined(__AVX512F__)
// Every lane (the unmasked forms start from an undefined register, which GCC warns of).
inline constexpr __mmask16 ALL16 = 0xffff;
#endif

// a where a < b, else b; a where a > b, else b (so b where either is a NaN, and for two
// zeros). One minps or maxps, whose meaning this is, in files built for AVX2 or AVX-512 as a
// whole; a comparison and a blend elsewhere.
template <class V>
inline V min_first(V a, V b) {
#if !defined(__clang__) && defined(__AVX512F__)
    if constexpr (std::is_same_v<V, F16>)
        return std::bit_cast<V>(_mm512_maskz_min_ps(ALL16, std::bit_cast<__m512>(a), std::bit_cast<__m512>(b)));
#endif
#if !defined(__clang__) && defined(__AVX2__)
    if constexpr (std::is_same_v<V, F8>)
        return std::bit_cast<V>(_mm256_min_ps(std::bit_cast<__m256>(a), std::bit_cast<__m256>(b)));
#endif
    return select(a < b, a, b);
}
template <class V>
inline V max_first(V a, V b) {
#if !defined(__clang__) && defined(__AVX512F__)
    if constexpr (std::is_same_v<V, F16>)
        return std::bit_cast<V>(_mm512_maskz_max_ps(ALL16, std::bit_cast<__m512>(a), std::bit_cast<__m512>(b)));
#endif
#if !defined(__clang__) && defined(__AVX2__)
    if constexpr (std::is_same_v<V, F8>)
        return std::bit_cast<V>(_mm256_max_ps(std::bit_cast<__m256>(a), std::bit_cast<__m256>(b)));
#endif
    return select(a > b, a, b);
}

template <class V>
inline V sqrt(V v) {
    if constexpr (is_scalar<V>) {
        return std::sqrt(v);
    } else {
        // One square-root instruction per register (no errno to keep).
        V r;
        for (int i = 0; i < width<V>; ++i) r[i] = __builtin_sqrtf(v[i]);
        return r;
    }
}

template <class V>
inline Int<V> bits(V v) {
    return std::bit_cast<Int<V>>(v);
}
template <class V>
inline UInt<V> ubits(V v) {
    return std::bit_cast<UInt<V>>(v);
}
template <class V>
inline V from_bits(Int<V> i) {
    return std::bit_cast<V>(i);
}
template <class V>
inline V to_float(Int<V> i) {
    if constexpr (is_scalar<V>) {
        return static_cast<float>(i);
    } else {
        return __builtin_convertvector(i, V);
    }
}
// Toward zero.
template <class V>
inline Int<V> to_int(V v) {
    if constexpr (is_scalar<V>) {
        return static_cast<std::int32_t>(v);
    } else {
        return __builtin_convertvector(v, Int<V>);
    }
}

template <class V>
inline V abs(V v) {
    return from_bits<V>(bits(v) & 0x7fffffff);
}
// The magnitude of a with the sign of b.
template <class V>
inline V copysign(V a, V b) {
    return from_bits<V>((bits(a) & 0x7fffffff) | (bits(b) & static_cast<std::int32_t>(0x80000000u)));
}

// Whether any lane of a comparison holds: the halves joined by | down to 4 lanes, in
// registers (a compare through memory stalls on the wide store), then their sign bits
// (every lane of a comparison is all ones or all zeros).
template <class M>
inline bool any(M mask) {
    if constexpr (std::is_same_v<M, bool>) {
        return mask;
#if defined(__AVX512F__) && !defined(__clang__)
    } else if constexpr (sizeof(M) == 64) {
        // Code built for AVX-512 as a whole: a test into a mask register (splitting the
        // register into halves goes through memory).
        const auto m = std::bit_cast<__m512i>(mask);
        return _mm512_test_epi32_mask(m, m) != 0;
#endif
#if defined(__AVX2__) && !defined(__clang__)
    } else if constexpr (sizeof(M) == 32) {
        return __builtin_ia32_movmskps256(std::bit_cast<F8>(mask)) != 0;
#endif
    } else if constexpr (sizeof(M) > 16) {
        using Half = typename detail::IntLanes<static_cast<int>(sizeof(M) / 8)>::S;
        Half lo, hi;
        std::memcpy(&lo, &mask, sizeof lo);
        std::memcpy(&hi, reinterpret_cast<const char*>(&mask) + sizeof lo, sizeof hi);
        return any<Half>(lo | hi);
    } else {
#if defined(__x86_64__)
        return __builtin_ia32_movmskps(std::bit_cast<F4>(mask)) != 0;
#else
        M zero{};
        return std::memcmp(&mask, &zero, sizeof mask) != 0;
#endif
    }
}

namespace detail {
#if defined(__x86_64__) && !defined(__clang__)
// Through pointers: vectors passed by value between code built for different instruction sets
// would not agree on the calling convention. For the same reason __builtin_bit_cast, not
// std::bit_cast: unoptimised, std::bit_cast is a call into code built for plain x86-64, which
// takes and returns the wide vector where this code does not put it.
[[gnu::target("avx512f")]] inline void gather16(const float* table, const Int<F16>* at, F16* out) {
    // The masked form from zeros: the plain one starts from an undefined register.
    *out = __builtin_bit_cast(F16, _mm512_mask_i32gather_ps(_mm512_setzero_ps(), static_cast<__mmask16>(0xffff),
                                                            __builtin_bit_cast(__m512i, *at), table, 4));
}
[[gnu::target("avx2")]] inline void gather8(const float* table, const Int<F8>* at, F8* out) {
    *out = __builtin_bit_cast(F8, _mm256_mask_i32gather_ps(_mm256_setzero_ps(), table, __builtin_bit_cast(__m256i, *at),
                                                           _mm256_castsi256_ps(_mm256_set1_epi32(-1)), 4));
}
#endif
}  // namespace detail

// table[at] in every lane (one gather instruction for 8 and 16 lanes). Every index must lie
// in the table.
template <class V>
inline V gather(const float* table, Int<V> at) {
    if constexpr (is_scalar<V>) {
        return table[at];
    } else {
#if defined(__x86_64__) && !defined(__clang__)
        if constexpr (width<V> == 16 || width<V> == 8) {
            V r;
            if constexpr (width<V> == 16) detail::gather16(table, &at, &r);
            else detail::gather8(table, &at, &r);
            return r;
        }
#endif
        V r;
        for (int i = 0; i < width<V>; ++i) r[i] = table[at[i]];
        return r;
    }
}

// table[at] in every lane for a table of 8 (every index in 0..7): a register permute
// instead of a gather.
template <class V>
inline V lookup8(const float* table, Int<V> at) {
    if constexpr (is_scalar<V>) {
        return table[at];
    } else {
#if defined(__clang__)
        V r;
        for (int i = 0; i < width<V>; ++i) r[i] = table[at[i]];
        return r;
#else
        if constexpr (width<V> == 4) {
            V lo, hi;
            std::memcpy(&lo, table, sizeof lo);
            std::memcpy(&hi, table + 4, sizeof hi);
            return __builtin_shuffle(lo, hi, at);
        } else {
            V t{};
            std::memcpy(&t, table, 8 * sizeof(float));
            return __builtin_shuffle(t, at);
        }
#endif
    }
}

namespace detail {

// Lane i of the shuffle that gathers channel C of width<V> interleaved pixels: from the first
// two thirds (step 0), then the rest from the last third (step 1).
template <int N, int C>
constexpr int gather_index(int step, int i) {
    const int at = 3 * i + C;
    if (step == 0) return at < 2 * N ? at : 0;
    return at < 2 * N ? i : N + at - 2 * N;
}
// Lane j of output third K when interleaving: from channels 0 and 1 (step 0), then channel 2.
template <int N, int K>
constexpr int scatter_index(int step, int j) {
    const int at = K * N + j, pixel = at / 3, channel = at % 3;
    if (step == 0) return channel == 2 ? 0 : channel * N + pixel;
    return channel == 2 ? N + pixel : j;
}

#if !defined(__clang__)
template <class V, int C, std::size_t... I>
inline V gather(const V& v0, const V& v1, const V& v2, std::index_sequence<I...>) {
    constexpr int N = width<V>;
    const V t = __builtin_shuffle(v0, v1, Int<V>{gather_index<N, C>(0, static_cast<int>(I))...});
    return __builtin_shuffle(t, v2, Int<V>{gather_index<N, C>(1, static_cast<int>(I))...});
}
template <class V, int K, std::size_t... I>
inline V scatter(const V& a, const V& b, const V& c, std::index_sequence<I...>) {
    constexpr int N = width<V>;
    const V t = __builtin_shuffle(a, b, Int<V>{scatter_index<N, K>(0, static_cast<int>(I))...});
    return __builtin_shuffle(t, c, Int<V>{scatter_index<N, K>(1, static_cast<int>(I))...});
}
#endif

}  // namespace detail

// width<V> pixels of three interleaved floats into one vector per channel, and back: six
// two-register shuffles each way.
template <class V>
inline void load3(const float* p, V& a, V& b, V& c) {
#if defined(__clang__)
    V x{}, y{}, z{};
    for (int i = 0; i < width<V>; ++i) {
        x[i] = p[3 * i];
        y[i] = p[3 * i + 1];
        z[i] = p[3 * i + 2];
    }
    a = x;
    b = y;
    c = z;
#else
    V v0, v1, v2;
    std::memcpy(&v0, p, sizeof v0);
    std::memcpy(&v1, p + width<V>, sizeof v1);
    std::memcpy(&v2, p + 2 * width<V>, sizeof v2);
    constexpr auto seq = std::make_index_sequence<width<V>>{};
    a = detail::gather<V, 0>(v0, v1, v2, seq);
    b = detail::gather<V, 1>(v0, v1, v2, seq);
    c = detail::gather<V, 2>(v0, v1, v2, seq);
#endif
}
template <class V>
inline void store3(float* p, const V& a, const V& b, const V& c) {
#if defined(__clang__)
    for (int i = 0; i < width<V>; ++i) {
        p[3 * i] = a[i];
        p[3 * i + 1] = b[i];
        p[3 * i + 2] = c[i];
    }
#else
    constexpr auto seq = std::make_index_sequence<width<V>>{};
    const V v0 = detail::scatter<V, 0>(a, b, c, seq);
    const V v1 = detail::scatter<V, 1>(a, b, c, seq);
    const V v2 = detail::scatter<V, 2>(a, b, c, seq);
    std::memcpy(p, &v0, sizeof v0);
    std::memcpy(p + width<V>, &v1, sizeof v1);
    std::memcpy(p + 2 * width<V>, &v2, sizeof v2);
#endif
}

// The widest lanes this processor runs in registers (4, 8 or 16), and widest(f): f() with
// everything it calls inlined into one copy built for them.
using base::simd_level;
using base::widest;

// For loops written over explicit lanes (load3 and store3 included), which widest cannot
// widen: of one copy per register width, each compiled for the instructions it needs, the
// one this processor runs. 16 and 8 lanes exist on x86-64 only (pass null elsewhere).
template <class Fn>
Fn* by_width(Fn* lanes16, Fn* lanes8, Fn* lanes4) noexcept {
#if defined(__x86_64__)
    switch (simd_level()) {
        case 16: return lanes16;
        case 8: return lanes8;
        default: break;
    }
#endif
    return lanes4;
}

}  // namespace zorva::pipeline::lanes
