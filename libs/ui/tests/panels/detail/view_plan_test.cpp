// The loupe's plan without a window: the rectangles a zoom gives, and the render size and
// source level the region planner makes of them.
#include <gtest/gtest.h>

#include "zorva/engine/render/keys.h"
#include "zorva/ui/panels/detail/requests.h"
#include "zorva/ui/panels/detail/view_plan.h"
#include "zorva/ui/render/region.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::detail {
namespace {

using engine::Level;
using region::PlanKind;
using state::Zoom;

TEST(LoupePlan, ZoomLevelsAgainstTheRenderSizeAndSourceLevel) {
    // A 6000 × 4000 photo on a 1548 × 1048 area: the pane inside the margin is 1500 × 1000,
    // so the photo fits it exactly; the automatic preview limit.
    struct Case {
        const char* name;
        Zoom zoom;
        float ppp;
        float target_long;  // points
        PlanKind kind;
        std::uint64_t full, render;
        Level level;  // of the render's long side
    };
    const Case cases[] = {
        {"fit", Zoom::fit(), 1, 1500, PlanKind::WholePhoto, 1500, 1536, Level::Preview},
        // Twice the pixels on a HiDPI screen; the render stops at the preview side, whose
        // source is still the preview's.
        {"fit_hidpi", Zoom::fit(), 2, 1500, PlanKind::WholePhoto, 3000, 2560, Level::Preview},
        {"half", Zoom::with_percent(50), 1, 3000, PlanKind::Region, 3000, 1600, Level::Preview},
        {"native", Zoom::with_percent(100), 1, 6000, PlanKind::Region, 6000, 1600, Level::Preview},
        // 100 % means a photo pixel a screen pixel: half as many points at two per point.
        {"native_hidpi", Zoom::with_percent(100), 2, 3000, PlanKind::Region, 6000, 2560, Level::Preview},
        // Beyond 100 % the region is cut from the full-size photo, not a larger one.
        {"double", Zoom::with_percent(200), 1, 12000, PlanKind::Region, 6000, 1600, Level::Preview},
    };
    for (const auto& c : cases) {
        state::UiState st;
        st.filmstrip = false;
        st.zoom = c.zoom;
        const LoupeLayout layout = loupe_layout({{0, 0}, {1548, 1048}}, st);
        const LoupePlan plan = loupe_plan(layout, st, {6000, 4000}, std::nullopt, c.ppp);
        EXPECT_FLOAT_EQ(std::max(plan.target.width(), plan.target.height()), c.target_long) << c.name;
        EXPECT_EQ(plan.drawn, plan.target) << c.name;
        const auto rp = region::plan(st.settings, plan_inputs(frame_request(plan, {}), std::nullopt, 16384, true));
        EXPECT_EQ(rp.kind, c.kind) << c.name;
        EXPECT_EQ(rp.full, c.full) << c.name;
        EXPECT_EQ(rp.render, c.render) << c.name;
        EXPECT_EQ(engine::render_keys::level_for(rp.render), c.level) << c.name;
        if (rp.kind == PlanKind::Region) EXPECT_EQ(engine::render_keys::level_for(rp.full), Level::Full) << c.name;
    }
}

TEST(LoupePlan, TwoPanesShareTheZoomAndAStaleTextureKeepsItsAspect) {
    state::UiState st;
    st.filmstrip = false;
    st.before_after = state::BeforeAfter::SideBySide;
    const LoupePlan two = loupe_plan(loupe_layout({{0, 0}, {1548, 1048}}, st), st, {6000, 4000}, std::nullopt, 1);
    ASSERT_TRUE(two.two());
    EXPECT_EQ(two.first_drawn().size(), two.drawn.size());
    EXPECT_EQ(two.first_drawn().center(), two.first_pane().center()) << "the before picture sits in its own pane";
    EXPECT_EQ(frame_request(two, {}).first_target, two.first_target());

    // A texture from before a crop change (square) shows at its own aspect, until the crop
    // tool opens and the frame's holds.
    st.before_after = state::BeforeAfter::Off;
    const LoupePlan stale = loupe_plan(loupe_layout({{0, 0}, {1548, 1048}}, st), st, {6000, 4000}, 1.0, 1);
    EXPECT_FLOAT_EQ(stale.target.width(), stale.target.height());
    st.right = state::RightPanel::Crop;
    const LoupePlan crop = loupe_plan(loupe_layout({{0, 0}, {1548, 1048}}, st), st, {6000, 4000}, 1.0, 1);
    EXPECT_TRUE(crop.crop_mode);
    EXPECT_NEAR(crop.target.width() / crop.target.height(), 1.5, 1e-3);
}

}  // namespace
}  // namespace zorva::ui::panels::detail
