/*
 * Measures the large-buffer memory of consecutive steps: a StepMemory resets the shared peak when
 * it starts and at each restart, and on destruction raises it to the larger of the outer peak and
 * its own, so measurements can nest.
 */
#include "zorva/pipeline/profiling.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "zorva/base/large_pages.h"

namespace zorva::pipeline {

bool profiling() {
    // Read once, on the first call. Being set is enough, even to an empty value.
    static const bool on = std::getenv("ZORVA_PROFILE") != nullptr;
    return on;
}

StepMemory::StepMemory()
    : allocated_(base::large_buffer_use().allocated), outer_peak_(base::reset_large_buffer_peak()) {}

StepMemory::Share StepMemory::restart() {
    const std::uint64_t allocated = base::large_buffer_use().allocated;
    const std::uint64_t peak = base::reset_large_buffer_peak();
    own_peak_ = std::max(own_peak_, peak);
    const Share share{allocated - allocated_, peak};
    allocated_ = allocated;
    return share;
}

StepMemory::~StepMemory() {
    base::raise_large_buffer_peak(std::max(outer_peak_, own_peak_));
}

void print_step(std::string_view indent, std::string_view label, double ms, StepMemory::Share memory) {
    constexpr double MIB = 1024.0 * 1024.0;
    // The explicit lengths are needed because a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s%.*s: %.1f ms, allocated %.1f MiB, peak %.1f MiB\n", static_cast<int>(indent.size()),
                 indent.data(), static_cast<int>(label.size()), label.data(), ms,
                 static_cast<double>(memory.allocated) / MIB, static_cast<double>(memory.peak) / MIB);
}

}  // namespace zorva::pipeline
