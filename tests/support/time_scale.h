// How many times longer a test's time limits are than in a plain build: sanitized code runs
// several times slower, the more so on a loaded machine. The build puts the factor in each
// test's environment as ZORVA_TEST_TIME_SCALE (ZORVA_TEST_TIME_SCALE in CMakeLists.txt); a
// program run by hand without it takes the plain limits.
#pragma once

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zorva_test {

// The factor, at least 1.
inline int time_scale() {
    const char* text = std::getenv("ZORVA_TEST_TIME_SCALE");
    int scale = 1;
    if (text) std::from_chars(text, text + std::strlen(text), scale);
    return scale < 1 ? 1 : scale;
}

// `limit` made `time_scale()` times longer.
template <class Rep, class Period>
std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> limit) {
    return limit * time_scale();
}

}  // namespace zorva_test
