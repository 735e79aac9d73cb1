/*
 * Checks how a window's size and zoomed flag are read back, limited, fitted to a screen and
 * updated while the program runs. Data flows one way: a toolkit viewport becomes a Seen, a
 * WindowWatch takes it with the saved placement and the time, and the returned placement is what
 * the next frame passes in as saved. The watch holds a size that is still settling, so calls on
 * one watch depend on their order and on the times given. Time is passed in as plain seconds, so
 * nothing here sleeps or reads a clock. The longer watch tests are tables of frames run by one
 * player function.
 */
#include "zorva/json/value_dump.h"
#include "zorva/ui/shell/window_place.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "allocation_counter.h"  // counted by the operator new of i18n_test.cpp

namespace zorva::ui::window_place {
namespace {

// Two forms are read: an object with "size" and an optional "zoomed", and an array of the size and
// an optional flag. One bad part rejects the whole placement, as with "zoomed": "yes" beside a
// good size, while an unknown key such as "other" is ignored. 1e39 is a valid JSON number but
// above the largest float, about 3.4e38.
TEST(WindowPlace, SavedPlacementsReadLeniently) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<WindowPlace> expected;
    };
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
        {"short_array", R"([[1000, 700]])", WindowPlace{{1000, 700}, false}},
        {"empty_array", "[]", std::nullopt},
        {"text", R"("big")", std::nullopt},
        {"beyond_f32", R"({"size": [1e39, 800]})", std::nullopt},
        {"size_of_texts", R"({"size": ["1200", "800"]})", std::nullopt},
        {"one_by_one", R"({"size": [1, 1]})", WindowPlace{{900, 560}, false}},
        {"largest", R"({"size": [16384, 16384], "other": 1})", WindowPlace{{16384, 16384}, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowPlace::lenient(zorva::json::parse_text(c.json)), c.expected) << c.name;
}

// The order of the two limits matters: a side outside 1 to 16384 gives no placement, and a side
// within it but under the minimum of 900 by 560 is raised. So 300 becomes 560, while 0.5 is
// refused and not raised. Each side is raised on its own.
TEST(WindowPlace, CheckedKeepsSidesWithinTheLimits) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Size size;
        std::optional<Size> expected;
    };
    const Case cases[] = {
        {"raised", {1200, 300}, Size{1200, 560}},
        {"kept", {1400, 900}, Size{1400, 900}},
        {"zero", {0, 800}, std::nullopt},
        {"below_one", {0.5f, 800}, std::nullopt},
        {"too_tall", {1200, 16385}, std::nullopt},
        {"infinite", {inf, 800}, std::nullopt},
        {"not_a_number", {1200, std::nanf("")}, std::nullopt},
        {"negative", {-5, 800}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The flag must come through unchanged and must not affect whether the size is accepted.
        for (bool zoomed : {false, true}) {
            const auto got = WindowPlace{c.size, zoomed}.checked();
            if (c.expected) {
                EXPECT_EQ(got, (WindowPlace{*c.expected, zoomed})) << c.name;
            } else {
                EXPECT_EQ(got, std::nullopt) << c.name;
            }
        }
    }
}

// The minimum is applied before the cut to the work area, so the area wins: 300 by 200 on a large
// screen opens at 900 by 560, but on an 800 by 500 screen the window is 800 by 500, under the
// minimum. An area side of 0 is unknown and leaves that side uncut, hence 3000 by 900 in the last
// case.
TEST(WindowPlace, OpeningSizeFitsTheWorkArea) {
    struct Case {
        const char* name;
        Size saved, area, expected;
    };
    const Case cases[] = {
        {"default_on_a_small_screen", DEFAULT_SIZE, {1280, 800}, {1280, 800}},
        {"large_saved_size", {3000, 2000}, {1280, 776}, {1280, 776}},
        {"fits_as_it_is", {1400, 900}, {2560, 1440}, {1400, 900}},
        {"never_below_the_minimum", {300, 200}, {1920, 1080}, {900, 560}},
        {"unless_the_screen_is_smaller", {1600, 1000}, {800, 500}, {800, 500}},
        {"unknown_area_side", {3000, 2000}, {0, 900}, {3000, 900}},
    };
    for (const auto& c : cases) {
        const WindowPlace place{c.saved, true};
        EXPECT_EQ(place.fit_within(c.area), c.expected) << c.name;
        // Fitting gives a size for opening alone; the placement keeps its own, so one start on a
        // small screen does not shrink what was saved.
        EXPECT_EQ(place.size, c.saved) << c.name;
    }
}

TEST(Seen, FromTheViewport) {
    ViewportInfo info;
    info.monitor = Size{1280, 800};
    info.maximized = true;
    // Both sizes are multiplied by the zoom factor: 800 × 1.5 = 1200 for the window and 1280 × 1.5
    // = 1920 for the monitor.
    Seen seen = Seen::of(info, {800, 500}, 1.5f);
    EXPECT_EQ(seen.inner, (Size{1200, 750}));
    EXPECT_EQ(seen.monitor, (Size{1920, 1200}));
    EXPECT_TRUE(seen.maximized);
    EXPECT_FALSE(seen.fullscreen);
    EXPECT_FALSE(seen.minimized);
    // A zoom factor that is not a number above 0 counts as 1.
    for (float zoom : {0.0f, -2.0f, std::nanf(""), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(Seen::of(info, {800, 500}, zoom).inner, (Size{800, 500})) << zoom;
    // Sizes outside 1 to 16384 are absent.
    info.monitor = Size{20000, 800};
    // One side out of range drops the whole size: the width of 0 takes the good height of 500 with
    // it.
    seen = Seen::of(info, {0, 500}, 1);
    EXPECT_EQ(seen.inner, std::nullopt);
    EXPECT_EQ(seen.monitor, std::nullopt);
    info.monitor.reset();
    info.fullscreen = info.minimized = true;
    // Both ends of the range are allowed, 16384 as well as 1.
    seen = Seen::of(info, {16384, 1}, 1);
    EXPECT_EQ(seen.inner, (Size{16384, 1}));
    EXPECT_EQ(seen.monitor, std::nullopt);
    EXPECT_TRUE(seen.fullscreen && seen.minimized);
}

// A frame that knows the window's size but no monitor, so the size cannot be compared with the
// screen.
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
    EXPECT_EQ(watch.note(saved, inner(1400, 900), 1.1), saved);
    ASSERT_TRUE(watch.waits(1.2));
    // The size last changed at 1.1 and is due at 1.6, so 0.4 is left at 1.2. The extra 0.05 puts a
    // frame drawn after the wait past the due time, not just short of it.
    EXPECT_NEAR(*watch.waits(1.2), 0.4 + 0.05, 1e-9);
    EXPECT_EQ(watch.note(saved, inner(1400, 900), 1.5), saved);
    EXPECT_EQ(watch.note(saved, inner(1400, 900), 1.6), (WindowPlace{{1400, 900}, false}));
    EXPECT_EQ(watch.waits(1.7), std::nullopt);
}

// Each case is noted twice, a second apart, so the half second is over and a size still missing
// from the result was refused, not merely pending.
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
        WindowWatch watch;
        watch.note(saved, c.seen, 0);
        EXPECT_EQ(watch.note(saved, c.seen, 1.0), c.expected) << c.name;
    }
    // With nothing saved there is no size to return to, so 1600 by 1000 stands in for it; the
    // maximized size of 1900 by 1100 is not used. The flag is given on the very first frame,
    // without a wait.
    WindowWatch fresh;
    EXPECT_EQ(fresh.note(std::nullopt, zoomed, 0), (WindowPlace{{1600, 1000}, true}));
}

TEST(WindowWatch, AtQuitAPendingSizeNeedsAFifthOfASecond) {
    WindowWatch watch;
    watch.note(std::nullopt, inner(1400, 900), 10);
    EXPECT_EQ(watch.settle(10.1), std::nullopt);
    watch.note(std::nullopt, inner(1400, 900), 10);
    EXPECT_EQ(watch.settle(10.2), (WindowPlace{{1400, 900}, false}));
    EXPECT_EQ(watch.settle(20), std::nullopt);
}

// One frame of a script: the time, what the frame sees, and the placement the UI state then
// holds. The state is fed back as the application entry does (after `checked`).
struct Frame {
    double t;
    Seen seen;
    std::optional<WindowPlace> expected;
    // Left out, the wait is not checked for that frame.
    std::optional<double> wait = std::nullopt;  // waits() right after the frame; NaN: none
};

// Stands for "no wait expected", which an empty optional cannot say because it already means "not
// checked". NaN equals nothing, itself included, so it has to be tested with isnan.
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

Seen on(float w, float h, float mw, float mh) {
    Seen s = inner(w, h);
    s.monitor = Size{mw, mh};
    return s;
}
// This and the next two take a frame by value and return it with one flag set, so they can be
// nested, as in full(maxed(on(...))).
Seen maxed(Seen s) {
    s.maximized = true;
    return s;
}
Seen full(Seen s) {
    s.fullscreen = true;
    return s;
}
Seen minimized(Seen s) {
    s.minimized = true;
    return s;
}

// Runs one script on a single watch, so what a frame leaves pending is still there for the next.
// Times must not go backwards within a script. The name and frame index are in the messages
// because many scripts share these checks.
void play(const char* name, std::optional<WindowPlace> state, const std::vector<Frame>& frames) {
    WindowWatch watch;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        std::optional<WindowPlace> saved;
        if (state) saved = state->checked();
        state = watch.note(saved, f.seen, f.t);
        EXPECT_EQ(state, f.expected) << name << ", frame " << i << " at " << f.t;
        if (f.wait) {
            // Asked after note and at the same time, so it shows the wait this frame has just
            // started, shortened or ended.
            const auto wait = watch.waits(f.t);
            if (std::isnan(*f.wait)) {
                EXPECT_EQ(wait, std::nullopt) << name << ", frame " << i;
            } else {
                // A failure here leaves this function and not the test that called it: the rest of
                // this script is skipped and the next one still runs.
                ASSERT_TRUE(wait) << name << ", frame " << i;
                EXPECT_NEAR(*wait, *f.wait, 1e-9) << name << ", frame " << i;
            }
        }
    }
}

const WindowPlace P1400{{1400, 900}, false};
const WindowPlace P1400_ZOOMED{{1400, 900}, true};

// A changed size restarts the half second: 1500 by 950 at 1.0 is replaced at 1.1, so the size is
// due at 1.6 and 1.59 is still too early.
TEST(WindowWatch, DragResizeSettlesAfterHalfASecond) {
    play("drag_resize", WindowPlace{{1600, 1000}, false},
         {
             {0.0, on(1600, 1000, 2560, 1440), WindowPlace{{1600, 1000}, false}, NONE},
             {1.0, on(1500, 950, 2560, 1440), WindowPlace{{1600, 1000}, false}, 0.5 + 0.05},
             {1.1, on(1400, 900, 2560, 1440), WindowPlace{{1600, 1000}, false}, 0.5 + 0.05},
             {1.3, on(1400, 900, 2560, 1440), WindowPlace{{1600, 1000}, false}, 0.3 + 0.05},
             {1.59, on(1400, 900, 2560, 1440), WindowPlace{{1600, 1000}, false}},
             {1.6, on(1400, 900, 2560, 1440), P1400, NONE},
             {2.0, on(1400, 900, 2560, 1440), P1400, NONE},
         });
    // With nothing saved, even the first size has to stay for half a second. It is then raised
    // from 800 by 500 to the minimum.
    play("small_window_saved_at_the_minimum", std::nullopt,
         {
             {0.0, inner(800, 500), std::nullopt, 0.5 + 0.05},
             {0.5, inner(800, 500), WindowPlace{{900, 560}, false}, NONE},
         });
}

TEST(WindowWatch, Zooming) {
    // The flag follows the window at once, in both directions, while the size to return to stays
    // 1400 by 900. The zoomed size is still timed, from 1.0 to 1.5, though it is not written to
    // the placement.
    play("reported_maximized_with_a_placement", P1400,
         {
             {0.0, on(1400, 900, 2560, 1440), P1400},
             {1.0, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED, 0.5 + 0.05},
             {1.2, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED, 0.3 + 0.05},
             {1.6, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED, NONE},
             // Unzoomed: the size to return to is the saved one, written once it has stayed.
             {2.0, on(1400, 900, 2560, 1440), P1400, 0.5 + 0.05},
             {2.5, on(1400, 900, 2560, 1440), P1400, NONE},
         });
    play("reported_maximized_without_a_placement", std::nullopt,
         {
             {0.0, maxed(on(2560, 1415, 2560, 1440)), WindowPlace{{1600, 1000}, true}},
             {0.2, maxed(inner(2560, 1415)), WindowPlace{{1600, 1000}, true}},
         });
    // The flag alone is enough; no window size is needed to record a zoom.
    play("zoomed_before_the_size_is_known", std::nullopt,
         {
             {0.0, maxed(Seen{}), WindowPlace{{1600, 1000}, true}},
         });
    // A zoom the toolkit does not report: the window grows to the monitor's width.
    play("seen_by_its_size", P1400,
         {
             {0.0, on(1400, 900, 2560, 1440), P1400},
             {1.0, on(2560, 1300, 2560, 1440), P1400_ZOOMED, 0.5 + 0.05},
             {1.1, on(2560, 1380, 2560, 1440), P1400_ZOOMED, 0.5 + 0.05},  // still growing
             {1.5, on(2560, 1380, 2560, 1440), P1400_ZOOMED, 0.1 + 0.05},
             {1.7, on(2560, 1380, 2560, 1440), P1400_ZOOMED, NONE},
             // Unzoomed to another size: kept after half a second like any resize.
             {2.0, on(1500, 950, 2560, 1440), P1400},
             {2.5, on(1500, 950, 2560, 1440), WindowPlace{{1500, 950}, false}, NONE},
         });
    play("moved_to_another_monitor", P1400,
         {
             {0.0, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED},
             {1.0, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED, NONE},
             {2.0, maxed(on(1920, 1055, 1920, 1080)), P1400_ZOOMED, 0.5 + 0.05},
             {3.0, maxed(on(1920, 1055, 1920, 1080)), P1400_ZOOMED, NONE},
         });
    // The width is compared with the monitor of the same frame: 1920 fills the new one, so the
    // narrower window is still zoomed and is not taken for a resize. 1200 on 1920 ends the zoom.
    play("zoom_by_size_moved_to_another_monitor", P1400,
         {
             {0.0, on(1400, 900, 2560, 1440), P1400},
             {0.1, on(2560, 1380, 2560, 1440), P1400_ZOOMED},
             {1.0, on(2560, 1380, 2560, 1440), P1400_ZOOMED, NONE},
             {2.0, on(1920, 1020, 1920, 1080), P1400_ZOOMED, 0.5 + 0.05},
             {3.0, on(1920, 1020, 1920, 1080), P1400_ZOOMED, NONE},
             // Shrunk on the new monitor: unzoomed.
             {4.0, on(1200, 800, 1920, 1080), P1400},
             {4.6, on(1200, 800, 1920, 1080), WindowPlace{{1200, 800}, false}},
         });
}

TEST(WindowWatch, FullScreenAndMinimizedAreNotLookedAt) {
    // Full screen drops the size pending since 0.1. The first frame after it, at 3.0, starts a
    // second in which sizes are not looked at; the half second starts only at 4.0, so the size is
    // kept at 4.5.
    play("full_screen_and_the_second_after", P1400,
         {
             {0.0, on(1400, 900, 2560, 1440), P1400},
             {0.1, on(1000, 700, 2560, 1440), P1400, 0.5 + 0.05},
             {1.0, full(on(2560, 1440, 2560, 1440)), P1400, NONE},
             {2.0, full(on(2560, 1440, 2560, 1440)), P1400, NONE},
             {3.0, on(1000, 700, 2560, 1440), P1400, 1.0 + 0.05},
             {3.5, on(1000, 700, 2560, 1440), P1400, 0.5 + 0.05},
             {3.99, on(1000, 700, 2560, 1440), P1400},
             {4.0, on(1000, 700, 2560, 1440), P1400, 0.5 + 0.05},
             {4.5, on(1000, 700, 2560, 1440), WindowPlace{{1000, 700}, false}, NONE},
         });
    play("full_screen_while_zoomed", P1400,
         {
             {0.0, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED},
             {0.1, full(maxed(on(2560, 1440, 2560, 1440))), P1400_ZOOMED, NONE},
             {1.0, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED, 1.0 + 0.05},
             {2.1, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED, NONE},
         });
    // Minimizing drops the pending size too, but there is no extra second afterwards: the half
    // second starts on the first frame back, at 1.0.
    play("minimized", P1400,
         {
             {0.0, on(1400, 900, 2560, 1440), P1400},
             {0.1, on(1200, 800, 2560, 1440), P1400},
             {0.3, minimized(Seen{}), P1400, NONE},
             {0.4, minimized(inner(1200, 800)), P1400, NONE},
             // Back: the pending size starts again.
             {1.0, on(1200, 800, 2560, 1440), P1400},
             {1.5, on(1200, 800, 2560, 1440), WindowPlace{{1200, 800}, false}},
         });
    // A window one pixel short of its monitor on both sides still counts as filling it. At 1900
    // wide it does not, and is timed like any other size.
    play("as_large_as_its_monitor", P1400,
         {
             {0.0, on(1920, 1080, 1920, 1080), P1400, NONE},
             {1.0, on(1919, 1079, 1920, 1080), P1400, NONE},
             {2.0, on(1900, 1079, 1920, 1080), P1400, 0.5 + 0.05},
         });
    // Losing the size ends the wait, as there is nothing left to time, but the zoomed flag stays.
    play("size_lost_while_zoomed", P1400,
         {
             {0.0, maxed(on(2560, 1415, 2560, 1440)), P1400_ZOOMED, 0.5 + 0.05},
             {0.1, maxed(Seen{}), P1400_ZOOMED, NONE},
         });
}

// The watch is asked on each frame drawn, so it must not touch the heap.
TEST(WindowWatch, NoteAllocatesNothing) {
    WindowWatch watch;
    std::optional<WindowPlace> state = P1400;
    const Seen frames[] = {on(1400, 900, 2560, 1440), on(1200, 800, 2560, 1440), maxed(on(2560, 1415, 2560, 1440)),
                           full(on(2560, 1440, 2560, 1440)), minimized(Seen{}), on(1000, 700, 2560, 1440)};
    // Made after the frames and the state, so that building them is not counted.
    zorva_test::AllocationCount count;
    double t = 0;
    // Eighteen frames 0.3 apart, each given the state the last returned, so zooms, resizes, full
    // screen and minimizing also follow one another across rounds.
    for (int round = 0; round < 3; ++round)
        for (const auto& seen : frames) state = watch.note(state, seen, t += 0.3);
    EXPECT_EQ(count.count(), 0u);
}

}  // namespace
}  // namespace zorva::ui::window_place
