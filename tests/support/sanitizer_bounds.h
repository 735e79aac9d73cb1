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
