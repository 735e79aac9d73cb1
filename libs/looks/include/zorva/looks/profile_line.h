#pragma once
// A "[profile]" line of the look fit, written only while profiling is on.

#include <cstdio>
#include <string>

#include "zorva/pipeline/profiling.h"

namespace zorva::looks::detail {

// One whole line at once, so that the lines of photos fitted side by side stay apart.
inline void profile_line(const std::string& line) {
    if (!pipeline::profiling()) return;
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zorva::looks::detail
