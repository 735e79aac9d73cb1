// The resident memory a call adds at its peak, from /proc/self/status: tests that a refusal
// happens before a large buffer is made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace zorva_test {

// A "kB" line of /proc/self/status ("VmRSS:", "VmHWM:").
inline std::uint64_t status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
    ADD_FAILURE() << key << " not in /proc/self/status";
    return 0;
}

// The resident memory `call` adds at its peak, in bytes (the peak is reset first).
template <class Call>
std::uint64_t peak_growth(Call&& call) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = status_kib("VmRSS:");
    call();
    const std::uint64_t peak = status_kib("VmHWM:");
    return peak > before ? (peak - before) * 1024 : 0;
}

}  // namespace zorva_test
