// The crop tool's plan without a window: the handles on the turned crop and what a point on
// screen lands on, up to the ±45° the crop turns at most.
#include <gtest/gtest.h>

#include <cmath>

#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/panels/detail/crop_plan.h"

namespace zorva::ui::panels::detail {
namespace {

using geom::crop::CropGeometry;

float distance(Pos2 a, Pos2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(CropPlan, HandlesAndHitsOnTheTurnedCropUpToTheRotationLimits) {
    // A 6000 × 4000 photo drawn 600 × 400 points; the crop tool's frame is the whole photo.
    const auto frame = pipeline::geometry::Frame::with_lens(6000, 4000, {}, false, std::nullopt);
    const CanvasMap map = CanvasMap::make(frame, {{100, 50}, {700, 450}});
    for (const double angle : {-45.0, -12.5, 0.0, 30.0, 45.0}) {
        SCOPED_TRACE(angle);
        const auto crop = CropGeometry{{0.3, 0.3, 0.7, 0.7}, angle}.constrained(6000, 4000);
        const CropPlan plan = crop_plan(map, frame, crop, state::CropOverlay::Thirds, 0);
        // The corners, read back in the straightened frame, are the crop's own.
        const std::array<geom::Point, 4> corners{{{crop.rect.x0, crop.rect.y0},
                                                  {crop.rect.x1, crop.rect.y0},
                                                  {crop.rect.x1, crop.rect.y1},
                                                  {crop.rect.x0, crop.rect.y1}}};
        for (std::size_t i = 0; i < 4; ++i) {
            const geom::Point back = straightened(plan, plan.quad[i], crop.angle);
            EXPECT_NEAR(back.x, corners[i].x, 1e-4) << i;
            EXPECT_NEAR(back.y, corners[i].y, 1e-4) << i;
        }
        // The sides keep their lengths (600 × 400 points for the photo) as the crop turns.
        const float across = distance(plan.quad[0], plan.quad[1]), down = distance(plan.quad[0], plan.quad[3]);
        EXPECT_NEAR(across / down, (crop.rect.x1 - crop.rect.x0) * 6000 / ((crop.rect.y1 - crop.rect.y0) * 4000), 1e-3);
        // Each handle answers its own point; the box's centre is inside and no handle.
        for (std::uint8_t i = 0; i < 8; ++i) {
            const CropHit hit = crop_hit(plan, plan.handles[i]);
            EXPECT_EQ(hit.handle, i) << int(i);
        }
        const CropHit centre = crop_hit(plan, plan.handles[8]);
        EXPECT_TRUE(centre.inside);
        EXPECT_EQ(centre.handle, std::nullopt);
        // Out beyond an edge's midpoint, away from the centre, is outside the box: turning.
        const Vec2 out = plan.handles[5] - plan.handles[8];
        const CropHit beyond = crop_hit(plan, plan.handles[5] + out * 0.5f);
        EXPECT_FALSE(beyond.inside);
        EXPECT_EQ(beyond.handle, std::nullopt);
        EXPECT_FALSE(plan.guides.empty());
    }
}

}  // namespace
}  // namespace zorva::ui::panels::detail
