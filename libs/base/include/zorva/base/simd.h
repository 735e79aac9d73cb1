// The widest vector registers this processor has, and loops compiled once more for them.
#pragma once

// A function compiled twice, for AVX2 and for any x86-64, one of them chosen when the program
// loads. ThreadSanitizer instruments the function that chooses, which runs before its runtime
// is set up, so every such program crashed at start: that build keeps the portable copy alone.
// clang (the fuzzing build's compiler) leaves some inline functions a cloned function calls
// undefined at link time (std::optional's constructors among them): it builds the portable copy.
#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define ZORVA_AVX2_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZORVA_AVX2_CLONES
#endif
#endif
#ifndef ZORVA_AVX2_CLONES
#define ZORVA_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace zorva::base {

// 4 (any x86-64), 8 (AVX2) or 16 (AVX-512) float lanes, asked once.
int simd_level() noexcept;

namespace detail {
#if defined(__x86_64__) && !defined(__clang__)
template <class F>
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl,prefer-vector-width=512"), gnu::flatten]] inline void on_avx512(const F& f) {
    f();
}
template <class F>
[[gnu::target("avx2"), gnu::flatten]] inline void on_avx2(const F& f) {
    f();
}
#endif
}  // namespace detail

// f() with everything it calls inlined into one copy built for the widest registers the
// processor has, so that loops the compiler vectorises take 8 or 16 floats at a time. The
// operations are the same IEEE ones at every width (contraction is off), so are the results.
template <class F>
inline void widest(const F& f) {
#if defined(__x86_64__) && !defined(__clang__)
    switch (simd_level()) {
        case 16: return detail::on_avx512(f);
        case 8: return detail::on_avx2(f);
        default: break;
    }
#endif
    f();
}

}  // namespace zorva::base
