// The tests' time and memory bounds in a sanitizer build. A sanitizer's shadow memory and its
// slower code are its own, not the code's under test: memory bounds scale by the build's factor
// (zorva/base/sanitizer_build.h), time bounds by the tests' one time scale (time_scale.h), and
// both stay whole in a normal build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "time_scale.h"
#include "zorva/base/sanitizer_build.h"

namespace zorva_test {

// A bound on resident memory in this build.
constexpr std::uint64_t memory_bound(std::uint64_t bytes) {
    return bytes * static_cast<std::uint64_t>(zorva::base::sanitizer_memory_factor);
}

// A wait or time bound in this build.
template <class Duration>
Duration time_bound(Duration limit) {
    return static_cast<Duration>(limit * time_scale());
}

}  // namespace zorva_test

// ThreadSanitizer cannot follow a fork of a process that has started threads: the child's new
// threads reuse the stacks of the parent's (glibc hands them on), the sanitizer still counts the
// parent's as alive, and its own check ("dup thread with used id") ends the child with its exit
// code. A test whose child must be a fork of itself with the state it built is skipped there.
#if defined(__SANITIZE_THREAD__)
#define ZORVA_SKIP_FORK_OF_THREADS()                                                                          \
    GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of this multi-threaded process (its children end "  \
                    "on the sanitizer's own \"dup thread with used id\" check); the normal and AddressSanitizer " \
                    "builds run this test"
#else
#define ZORVA_SKIP_FORK_OF_THREADS() static_cast<void>(0)
#endif
