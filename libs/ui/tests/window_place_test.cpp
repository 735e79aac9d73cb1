/*
 * Checks which saved placements are accepted and when a changed window size becomes the placement
 * to save. The watch is given what was seen along with the time in seconds, so the tests play out
 * delays without waiting.
 */
#include "zorva/ui/window_place.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zorva::ui::window_place {
namespace {

TEST(WindowPlace, SavedPlacementsReadLeniently) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<WindowPlace> expected;
    };
    // A small side is raised to the least height of 560, but a zero side refuses the whole
    // placement. So does a wrong type in the optional zoomed value, while leaving that value out
    // means false.
    const Case cases[] = {
        {"plain", R"({"size": [1400, 900], "zoomed": true})", WindowPlace{{1400, 900}, true}},
        {"raised_to_the_minimum", R"({"size": [1200, 300]})", WindowPlace{{1200, 560}, false}},
        {"array_form", R"([[1000, 700], true])", WindowPlace{{1000, 700}, true}},
        {"zero_side", R"({"size": [0, 800]})", std::nullopt},
        {"too_large", R"({"size": [20000, 800]})", std::nullopt},
        {"one_number", R"({"size": [1200]})", std::nullopt},
        {"no_size", R"({"zoomed": true})", std::nullopt},
        {"zoomed_text", R"({"size": [1200, 800], "zoomed": "yes"})", std::nullopt},
        {"null", "null", std::nullopt},
        {"long_array", R"([[1000, 700], true, 1])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowPlace::lenient(nlohmann::json::parse(c.json)), c.expected) << c.name;
}

// Fills in the inner size only; the cases below set the monitor or a flag where they need it.
Seen inner(float w, float h) {
    Seen s;
    s.inner = Size{w, h};
    return s;
}

TEST(WindowWatch, ANewSizeIsKeptAfterHalfASecond) {
    WindowWatch watch;
    const std::optional<WindowPlace> saved = WindowPlace{{1600, 1000}, false};
    EXPECT_EQ(watch.note(saved, inner(1600, 1000), 0), saved);
    // A drag-resize: every frame in between gives the old size.
    EXPECT_EQ(watch.note(saved, inner(1500, 950), 1.0), saved);
    // The size changes again here, which starts the half second anew: at 1.5 only 0.4 has passed,
    // so the old size still stands, and at 1.6 the new one is taken.
    EXPECT_EQ(watch.note(saved, inner(1400, 900), 1.1), saved);
    ASSERT_TRUE(watch.waits(1.2));
    // At 1.2 there is 0.4 left until 1.6, and the wait adds 0.05 on top.
    EXPECT_NEAR(*watch.waits(1.2), 0.4 + 0.05, 1e-9);
    EXPECT_EQ(watch.note(saved, inner(1400, 900), 1.5), saved);
    EXPECT_EQ(watch.note(saved, inner(1400, 900), 1.6), (WindowPlace{{1400, 900}, false}));
    EXPECT_EQ(watch.waits(1.7), std::nullopt);
}

TEST(WindowWatch, WhatIsNeverSaved) {
    const std::optional<WindowPlace> saved = WindowPlace{{1400, 900}, false};
    struct Case {
        const char* name;
        Seen seen;
        std::optional<WindowPlace> expected;
    };
    Seen small = inner(800, 500);
    Seen whole = inner(1920, 1200);
    whole.monitor = Size{1920, 1200};
    Seen minimized = inner(300, 200);
    minimized.minimized = true;
    Seen full = inner(1920, 1200);
    full.fullscreen = true;
    Seen zoomed = inner(1900, 1100);
    zoomed.maximized = true;
    const Case cases[] = {
        {"small_is_raised_to_the_minimum", small, WindowPlace{{900, 560}, false}},
        {"as_large_as_the_monitor", whole, saved},
        {"minimized", minimized, saved},
        {"full_screen", full, saved},
        {"maximized_keeps_the_size_to_return_to", zoomed, WindowPlace{{1400, 900}, true}},
    };
    for (const auto& c : cases) {
        // Each case gets its own watch and is seen twice, a full second apart, so an unchanged
        // result means the size was refused and not that it was still pending.
        WindowWatch watch;
        watch.note(saved, c.seen, 0);
        EXPECT_EQ(watch.note(saved, c.seen, 1.0), c.expected) << c.name;
    }
    WindowWatch fresh;
    // With nothing saved, a maximized window gets 1600 by 1000 as the size to return to, not its
    // own 1900 by 1100, and gets it at once.
    EXPECT_EQ(fresh.note(std::nullopt, zoomed, 0), (WindowPlace{{1600, 1000}, true}));
}

// Quitting asks for less patience than the half second of normal running: 0.1 after the change
// gives nothing, 0.2 gives the size.
TEST(WindowWatch, AtQuitAPendingSizeNeedsAFifthOfASecond) {
    WindowWatch watch;
    watch.note(std::nullopt, inner(1400, 900), 10);
    EXPECT_EQ(watch.settle(10.1), std::nullopt);
    watch.note(std::nullopt, inner(1400, 900), 10);
    EXPECT_EQ(watch.settle(10.2), (WindowPlace{{1400, 900}, false}));
    // The pending size was handed out by the call before, so there is nothing left to give however
    // late it is.
    EXPECT_EQ(watch.settle(20), std::nullopt);
}

}  // namespace
}  // namespace zorva::ui::window_place
