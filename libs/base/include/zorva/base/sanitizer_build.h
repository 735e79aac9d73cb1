// How much slower and larger code runs in a sanitizer build: the one place that waits for other
// threads, devices or frames, and the tests' time and memory bounds, scale by. A normal build
// scales by 1, so its bounds are whole.
#pragma once

// Plain numbers, so that scripts can read them from this file too (the program tests' driver).
// ThreadSanitizer checks every memory access and keeps four bytes of shadow for each byte of
// memory (plus its own tables); AddressSanitizer checks less and keeps an eighth.
#define ZORVA_TSAN_SLOWDOWN 8
#define ZORVA_TSAN_MEMORY_FACTOR 8
#define ZORVA_ASAN_SLOWDOWN 2
#define ZORVA_ASAN_MEMORY_FACTOR 1

namespace zorva::base {

#if defined(__SANITIZE_THREAD__)
inline constexpr const char* sanitizer_name = "ThreadSanitizer";
inline constexpr int sanitizer_slowdown = ZORVA_TSAN_SLOWDOWN;
inline constexpr int sanitizer_memory_factor = ZORVA_TSAN_MEMORY_FACTOR;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr const char* sanitizer_name = "AddressSanitizer";
inline constexpr int sanitizer_slowdown = ZORVA_ASAN_SLOWDOWN;
inline constexpr int sanitizer_memory_factor = ZORVA_ASAN_MEMORY_FACTOR;
#else
inline constexpr const char* sanitizer_name = nullptr;
inline constexpr int sanitizer_slowdown = 1;
inline constexpr int sanitizer_memory_factor = 1;
#endif

inline constexpr bool sanitized_build = sanitizer_name != nullptr;

// A wait of `limit` in this build.
template <class Duration>
constexpr Duration sanitizer_scaled(Duration limit) {
    return limit * sanitizer_slowdown;
}

}  // namespace zorva::base
