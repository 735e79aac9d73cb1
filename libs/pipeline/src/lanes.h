// Arithmetic written once for one float or for four at a time (GCC vector extensions), so
// that a pixel computed alone and the same pixel computed among others come out bit-identical.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace zorva::pipeline::lanes {

// Four lanes: one SSE register on x86-64 (wider types spill registers without AVX).
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

template <class V>
inline constexpr bool is_scalar = std::is_same_v<V, float>;

template <class V>
using Int = std::conditional_t<is_scalar<V>, std::int32_t, I4>;

template <class V>
inline V splat(float v) {
    if constexpr (is_scalar<V>) {
        return v;
    } else {
        return V{} + v;
    }
}

template <class V, class M>
inline V select(M mask, V a, V b) {
    return mask ? a : b;
}

template <class V>
inline V sqrt(V v) {
    if constexpr (is_scalar<V>) {
        return std::sqrt(v);
    } else {
        V r;
        for (int i = 0; i < 4; ++i) r[i] = std::sqrt(v[i]);
        return r;
    }
}

template <class V>
inline Int<V> bits(V v) {
    return std::bit_cast<Int<V>>(v);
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
        return __builtin_convertvector(i, F4);
    }
}
// Toward zero.
template <class V>
inline Int<V> to_int(V v) {
    if constexpr (is_scalar<V>) {
        return static_cast<std::int32_t>(v);
    } else {
        return __builtin_convertvector(v, I4);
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

}  // namespace zorva::pipeline::lanes
