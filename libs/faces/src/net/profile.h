#pragma once
// The timings ZORVA_PROFILE prints: its presence, whatever its value, switches them on.

#include <chrono>
#include <cstdlib>

namespace zorva::faces::net::profile {

inline bool on() { return std::getenv("ZORVA_PROFILE") != nullptr; }

inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace zorva::faces::net::profile
