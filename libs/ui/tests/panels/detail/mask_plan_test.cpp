// The masking tool's plan without a window: which pins the tool overlay setting lists and
// draws, and where a turned radial's handles lie on a canvas that is not square.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zorva/develop/mask.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/panels/detail/mask_plan.h"

namespace zorva::ui::panels::detail {
namespace {

using develop::settings::Mask;
using develop::settings::MaskShape;
using state::ToolOverlay;

// A mask with one Add component, so exactly one shape decides which gradient handles its mark can
// have. The shape is taken by value and moved in; callers pass a temporary.
Mask mask_of(std::uint32_t id, MaskShape shape) {
    Mask m;
    m.id = id;
    m.components.push_back({std::nullopt, develop::settings::MaskOp::Add, false, std::move(shape)});
    return m;
}

// A 600 × 400 photo drawn 600 × 400 points from (100, 50).
CanvasMap canvas_3_2() {
    // At this size one photo pixel is one point. The origin is deliberately not (0, 0): the
    // photo's middle lands on (400, 250), so a position worked out without the offset would miss
    // by 100 and 50 points.
    return CanvasMap::make(pipeline::geometry::Frame::with_lens(600, 400, {}, false, std::nullopt), {{100, 50}, {700, 450}});
}

TEST(MaskPlan, PinsListedByTheOverlaySettingAndKeptFoundWhilePainting) {
    // The order matters below: marks[0] belongs to the radial mask 1, marks[1] to the linear mask
    // 2.
    const std::vector<Mask> masks{mask_of(1, {MaskShape::Radial{{0.3, 0.5}, 0.1, 0.1, 0, 40, false}}),
                                  mask_of(2, {MaskShape::Linear{{0.6, 0.2}, {0.8, 0.2}}})};
    // The second row of fields is the input, the third the expected result. `drawn` is separate
    // from the two pin fields because a pin can be listed for the pointer while nothing is painted
    // for it.
    struct Case {
        const char* name;
        ToolOverlay overlay;
        bool pins, live, painting;
        bool selected_pin, other_pin, drawn;
    };
    // Auto lists pins only while live, Selected lists just mask 1, and a false `pins` beats even
    // Always. `drawn` speaks of painting alone: it is false in the single row that has Auto and
    // painting together, and stays true in rows that list no pin at all.
    const Case cases[] = {
        {"always", ToolOverlay::Always, true, false, false, true, true, true},
        {"auto_live", ToolOverlay::Auto, true, true, false, true, true, true},
        {"auto_idle", ToolOverlay::Auto, true, false, false, false, false, true},
        // Painting hides the pins but they still answer the pointer.
        {"auto_painting", ToolOverlay::Auto, true, true, true, true, true, false},
        {"always_painting", ToolOverlay::Always, true, true, true, true, true, true},
        {"selected", ToolOverlay::Selected, true, true, false, true, false, true},
        {"never", ToolOverlay::Never, true, true, false, false, false, true},
        {"pins_off", ToolOverlay::Always, false, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        const MaskPlan plan = mask_plan(canvas_3_2(), masks,
                                        {.selected = 1, .pins = c.pins, .overlay = c.overlay, .live = c.live, .painting = c.painting});
        // A mask keeps its mark even when it has no pin, so both marks exist under Never too. The
        // assertion stops the test before the indexing below could run past the end.
        ASSERT_EQ(plan.marks.size(), 2u) << c.name;
        EXPECT_EQ(plan.marks[0].pin.has_value(), c.selected_pin) << c.name;
        EXPECT_EQ(plan.marks[1].pin.has_value(), c.other_pin) << c.name;
        EXPECT_EQ(plan.pins_drawn, c.drawn) << c.name;
        // Listed pins must also be reachable as handles: two PIN handles under Always, one under
        // Selected, none under Never.
        const auto pins = std::count_if(plan.handles.begin(), plan.handles.end(),
                                        [](const MaskHandle& h) { return h.code == mask_handle::PIN; });
        EXPECT_EQ(pins, int{c.selected_pin} + int{c.other_pin}) << c.name;
        // Only the selected mask shows its gradient's handles; the other's linear none.
        EXPECT_TRUE(plan.marks[0].radial) << c.name;
        EXPECT_FALSE(plan.marks[1].linear) << c.name;
    }
}

TEST(MaskPlan, ATurnedRadialsHandlesLieOnItsAxesOnAThreeByTwoCanvas) {
    const CanvasMap map = canvas_3_2();
    const Pos2 centre = map.screen(0.5, 0.5);
    // Radii are fractions of the longer side on screen: 600 points.
    const auto on_ray = [&](double degrees, double length) {
        // Screen y grows downwards, so a positive angle turns clockwise to the eye. For 30 degrees
        // and length 0.2 the ray is 120 points long and ends at about (503.9, 310) from the centre
        // (400, 250).
        const double t = degrees * std::numbers::pi / 180;
        return Pos2{static_cast<float>(centre.x + 600 * length * std::cos(t)),
                    static_cast<float>(centre.y + 600 * length * std::sin(t))};
    };
    for (const double angle : {-90.0, 0.0, 30.0, 135.0}) {
        SCOPED_TRACE(angle);
        // The radii 0.2 and 0.1 are 120 and 60 points in any direction. Scaling x by 600 and y by
        // 400 instead would squeeze the long radius to 80 points once it stands upright, which the
        // angle -90 would show.
        const MaskPlan plan = mask_plan(map, std::vector{mask_of(5, {MaskShape::Radial{{0.5, 0.5}, 0.2, 0.1, angle, 40, false}})},
                                        {.selected = 5, .overlay = ToolOverlay::Always});
        ASSERT_EQ(plan.handles.size(), 6u);
        struct Expect {
            std::uint8_t code;
            Pos2 at;
        };
        // The order is part of the expectation, since handles are compared by index: the four axis
        // ends a quarter turn apart, then rotation, then the pin. The rotation handle is 168
        // points from the centre, 48 beyond START on the same ray.
        const Expect want[] = {{mask_handle::START, on_ray(angle, 0.2)},      {mask_handle::END, on_ray(angle + 90, 0.1)},
                               {mask_handle::LEFT, on_ray(angle + 180, 0.2)}, {mask_handle::TOP, on_ray(angle + 270, 0.1)},
                               {mask_handle::ROTATION, on_ray(angle, 0.28)},  {mask_handle::PIN, centre}};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(plan.handles[i].code, want[i].code) << i;
            // Positions are floats in the hundreds, so a hundredth of a point leaves room for
            // rounding but not for a wrong axis.
            EXPECT_NEAR(plan.handles[i].at.x, want[i].at.x, 1e-2) << i;
            EXPECT_NEAR(plan.handles[i].at.y, want[i].at.y, 1e-2) << i;
        }
    }
}

}  // namespace
}  // namespace zorva::ui::panels::detail
