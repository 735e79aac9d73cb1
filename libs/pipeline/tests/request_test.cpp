/*
 * Checks how a pixel window is clamped to an image and that the profiling switch keeps its first
 * value. The clamping cases run in this process as a plain table. The profiling test plays two
 * roles: the parent starts one child per case, and the child runs the same test body, reports and
 * exits.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rerun_child.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/pipeline/request.h"

using zorva::pipeline::PixelWindow;

namespace {

TEST(PixelWindow, ClampedIntoTheImage) {
    struct Case {
        const char* name;
        PixelWindow window;
        std::uint64_t width, height;
        PixelWindow expected;
    };
    // {2, 3, 100, 100} in 8 × 6 keeps its origin and is cut to 8 - 2 = 6 by 6 - 3 = 3. The result
    // is at least 1 × 1, even for an empty image.
    const Case cases[] = {
        {"zero_size_past_the_corner", {10, 10, 0, 0}, 5, 5, {4, 4, 1, 1}},
        {"overhanging_window_is_cut", {2, 3, 100, 100}, 8, 6, {2, 3, 6, 3}},
        {"window_inside_stays", {1, 2, 3, 2}, 8, 6, {1, 2, 3, 2}},
        {"empty_image", {7, 9, 30, 40}, 0, 0, {0, 0, 1, 1}},
        {"empty_image_zero_window", {0, 0, 0, 0}, 0, 0, {0, 0, 1, 1}},
        {"zero_width_only", {3, 1, 0, 4}, 8, 6, {3, 1, 1, 4}},
        {"huge_values", {~0ull, ~0ull, ~0ull, ~0ull}, 8, 6, {7, 5, 1, 1}},
        {"one_pixel_image", {0, 0, 5, 5}, 1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.window.clamped(c.width, c.height), c.expected) << c.name;
}

// The switch is read once per process: each case runs the test program again in a child
// with the variable as given, which reports profiling() before and after changing it.
constexpr const char* CHILD = "ZORVA_PROFILING_TEST_CHILD";

TEST(Profiling, ReadOnceFromTheEnvironment) {
    if (const char* mode = std::getenv(CHILD)) {
        const bool first = zorva::pipeline::profiling();
        // Flips the variable, so a second read of the environment would give the opposite answer:
        // "unset" must stay off although the value is now "1".
        if (std::getenv("ZORVA_PROFILE")) ::unsetenv("ZORVA_PROFILE");
        else ::setenv("ZORVA_PROFILE", "1", 1);
        const bool second = zorva::pipeline::profiling();
        std::string line = std::string("profiling ") + mode + " " + (first ? "on" : "off") + " " +
                           (second ? "on" : "off") + "\n";
        if (::write(3, line.data(), line.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    struct Case {
        const char* name;
        const char* value;  // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"unset", nullptr, "off off"},
        {"empty", "", "on on"},
        {"set", "1", "on on"},
    };
    for (const Case& c : cases) {
        const auto run = zorva_test::rerun_in_child(
            "Profiling.ReadOnceFromTheEnvironment",
            {{"ZORVA_PROFILE", c.value ? std::optional<std::string>(c.value) : std::nullopt}, {CHILD, c.name}}, 3);
        EXPECT_TRUE(run.ok) << c.name;
        EXPECT_EQ(run.text, std::string("profiling ") + c.name + " " + c.expected + "\n") << c.name;
    }
}

}  // namespace
