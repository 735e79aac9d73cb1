// Waiting in a test for what another thread or process does: a poll with a deadline, so that
// a fault ends the test as a failure instead of leaving it running for ever. The limit guards
// against a hang; it is no timing.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Programs of the application's libraries wait longer in a sanitizer build; the console agent's
// library links none of them (nor their factors).
#if __has_include("zorva/base/sanitizer_build.h")
#include "zorva/base/sanitizer_build.h"
namespace zorva_test {
inline constexpr int wait_scale = zorva::base::sanitizer_slowdown;
}
#else
namespace zorva_test {
inline constexpr int wait_scale = 1;
}
#endif

namespace zorva_test {

// Asks `done` every `pause` until it answers true (true) or `limit` has passed (what it
// answers then). The limit is longer in a sanitizer build, whose code runs slower.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30),
                       std::chrono::milliseconds pause = std::chrono::milliseconds(50)) {
    const auto end = std::chrono::steady_clock::now() + limit * wait_scale;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(pause);
    }
    return done();
}

}  // namespace zorva_test
