#include "zorva/pipeline/profiling.h"

#include <cstdio>
#include <cstdlib>

namespace zorva::pipeline {

bool profiling() {
    static const bool on = std::getenv("ZORVA_PROFILE") != nullptr;
    return on;
}

void print_step_time(std::string_view label, double ms) {
    std::fprintf(stderr, "    %.*s: %.1f ms\n", static_cast<int>(label.size()), label.data(), ms);
}

}  // namespace zorva::pipeline
