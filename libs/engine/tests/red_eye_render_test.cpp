// A red-eye correction stored by command changes the render of a drawn eye inside the eye
// only, and undo brings the render before back.

#include <gtest/gtest.h>

#include <cmath>

#include "spot_pictures.h"

namespace {

using namespace spot_pictures;

TEST(RedEyeRender, TheCorrectionChangesTheEyeOnly) {
    develop_pictures::Scratch scratch;
    constexpr std::uint32_t W = 1200, H = 800;
    const auto drawn = ask("eye " + scratch.path("eye.png") + " " + std::to_string(W) + " " + std::to_string(H));
    ASSERT_TRUE(drawn.contains("eye"));
    const auto& eye = drawn.at("eye");  // cx cy rx ry pupil, pixels
    auto s = develop_pictures::session_with(scratch.path("eye.png"), W, H);

    const auto before = render_of(s, W, H);
    ASSERT_EQ(before.width(), W);
    ok(s, "redeye.add", {{"center", {eye[0] / W, eye[1] / H}}, {"rx", eye[2] / W}, {"ry", eye[3] / W}});
    const auto after = render_of(s, W, H);
    ASSERT_EQ(after.width(), W);

    std::size_t changed = 0, outside = 0;
    double red_before = 0, red_after = 0;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            const auto a = before(x, y), b = after(x, y);
            const double u = (x + 0.5 - eye[0]) / eye[2], v = (y + 0.5 - eye[1]) / eye[3];
            const bool in_eye = u * u + v * v <= 1.0;
            if (std::hypot(x + 0.5 - eye[0], y + 0.5 - eye[1]) <= eye[4]) {
                red_before += a.r - (a.g + a.b) / 2.0;
                red_after += b.r - (b.g + b.b) / 2.0;
            }
            if (a == b) continue;
            ++changed;
            if (!in_eye) ++outside;
        }
    }
    EXPECT_GT(changed, 100u);
    EXPECT_EQ(outside, 0u);
    // The pupil is far less red than before.
    EXPECT_LT(red_after, 0.5 * red_before);

    ok(s, "edit.undo", json::object());
    EXPECT_TRUE(render_of(s, W, H) == before);
}

}  // namespace
