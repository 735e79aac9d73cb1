// How tall a menu level may be, and how far its arrow rows scroll it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/ui/menus/menu_level.h"

namespace zorva::ui::menu_level {
namespace {

using kit::Rect;

// At depth 1 the room is counted from top: on the 600-point screen with top 40, 560 points remain
// and the level gets 530. Contents of 530.4 still fit, while 531 overflows and the height drops by
// 32 to 498.
TEST(MenuLevelFit, HeightsOverAnchorsContentsAndScreens) {
    const Rect screen{{0, 0}, {800, 600}};
    struct Case {
        const char* name;
        Rect screen;
        float top;
        std::uint32_t depth;
        std::optional<Rect> anchor;
        // No value means the contents are not measured yet; such a level gets its full room and
        // does not report overflow.
        std::optional<float> content;
        float max_height;
        bool overflows;
    };
    const Rect low_row{{300, 500}, {520, 520}};
    const Case cases[] = {
        {"below_the_title", screen, 40, 1, std::nullopt, std::nullopt, 530, false},
        {"content_that_fits", screen, 40, 1, std::nullopt, 530, 530, false},
        {"half_a_point_over_still_fits", screen, 40, 1, std::nullopt, 530.4f, 530, false},
        {"content_over_the_room", screen, 40, 1, std::nullopt, 531, 498, true},
        {"short_screen_keeps_64", Rect{{0, 0}, {800, 100}}, 40, 1, std::nullopt, std::nullopt, 64, false},
        {"short_screen_overflowing", Rect{{0, 0}, {800, 100}}, 40, 1, std::nullopt, 300, 32, true},
        {"top_not_a_number", screen, std::numeric_limits<float>::quiet_NaN(), 1, std::nullopt, std::nullopt, 64, false},
        {"anchor_ignored_at_depth_one", screen, 40, 1, low_row, std::nullopt, 530, false},
        {"room_below_the_row", screen, 100, 2, Rect{{300, 100}, {520, 120}}, 200, 470, false},
        {"short_content_below_a_low_row", screen, 300, 2, low_row, 60, 76, false},
        {"tall_content_beside_a_low_row", screen, 300, 2, low_row, 400, 164, true},
        {"unmeasured_beside_a_low_row", screen, 300, 2, low_row, std::nullopt, 196, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit f = fit({c.screen, 16, c.top, c.depth, c.anchor, c.content});
        EXPECT_FLOAT_EQ(f.max_height, c.max_height);
        EXPECT_EQ(f.overflows, c.overflows);
        // The minimum holds only without overflow: the 100-point screen gives 64 to an unmeasured
        // level but 32 to one with 300 points of contents.
        if (!c.overflows) EXPECT_GE(f.max_height, MIN_HEIGHT);
    }
}

// One frame of 1/60 s moves 600 / 60 = 10 points. Time steps are clamped at both ends: 0.001 s
// moves 5 points, as 1/120 s would, and a whole second moves 60, as 0.1 s would. The result is
// then held between 0 and max_offset, so 3 - 10 becomes 0 and 995 + 10 becomes 1000.
TEST(MenuLevelArrows, SixHundredPointsASecondWithinClampedSteps) {
    struct Case {
        const char* name;
        float offset;
        int direction;
        double dt;
        float max_offset;
        float after;
    };
    const Case cases[] = {
        {"one_frame_down", 0, 1, 1.0 / 60, 1000, 10},
        {"tiny_step_clamped_up", 0, 1, 0.001, 1000, 5},
        {"stall_clamped_down", 0, 1, 1.0, 1000, 60},
        {"up_stops_at_top", 3, -1, 1.0 / 60, 1000, 0},
        {"down_stops_at_end", 995, 1, 1.0 / 60, 1000, 1000},
        {"nothing_to_scroll", 0, 1, 1.0 / 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(arrow_step(c.offset, c.direction, c.dt, c.max_offset), c.after);
    }
}

}  // namespace
}  // namespace zorva::ui::menu_level
