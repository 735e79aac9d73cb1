// Projections by hand: known directions, the inverse undoing the forward map, the field of
// view, the automatic choice, the projected extent and the JSON form.

#include <gtest/gtest.h>

#include <random>

#include "pano_tools.h"
#include "zorva/json/codec.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/merge/pano/project.h"

namespace merge_pano_project {
namespace {

using namespace pano_test;
namespace pano = zorva::merge::pano;
using pano::Projection;
using zorva::merge::linalg::Vec3;

constexpr double PI = std::numbers::pi;

TEST(PanoProject, ForwardCases) {
    struct Case {
        Projection projection;
        Vec3 d;
        std::optional<std::pair<double, double>> expected;  // at F = 1000
    };
    // At F = 1000 the direction (1, 0, 1) has longitude 45°, so x = 1000 π / 4, about 785.4.
    // Directions need not be unit length, but one as short as 1e-13 has no point. The cylinder has
    // none straight along y, where the height is unbounded, and the plane none behind the camera
    // or at a z as small as 1e-6. Auto maps as Spherical does.
    const Case cases[] = {
        {Projection::Spherical, {0, 0, 1}, {{0, 0}}},
        {Projection::Spherical, {1, 0, 1}, {{1000 * PI / 4, 0}}},
        {Projection::Spherical, {0, -2, 0}, {{0, -1000 * PI / 2}}},
        {Projection::Spherical, {0, 0, 1e-13}, std::nullopt},
        {Projection::Auto, {1, 0, 1}, {{1000 * PI / 4, 0}}},
        {Projection::Cylindrical, {0, 1, 1}, {{0, 1000}}},
        {Projection::Cylindrical, {-1, 0, 0}, {{-1000 * PI / 2, 0}}},
        {Projection::Cylindrical, {0, 1, 0}, std::nullopt},
        {Projection::Perspective, {1, -0.5, 1}, {{1000, -500}}},
        {Projection::Perspective, {1, 0, 1e-6}, std::nullopt},
        {Projection::Perspective, {0, 0, -1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(zorva::json::to_text(c.projection) + " of (" + std::to_string(c.d[0]) + ", " +
                     std::to_string(c.d[1]) + ", " + std::to_string(c.d[2]) + ")");
        const auto got = pano::project::forward(c.projection, c.d, 1000);
        // Both sides must agree on whether there is a point before either is read; the `continue`
        // below then skips the cases without one.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->x, c.expected->first, 1e-9);
        EXPECT_NEAR(got->y, c.expected->second, 1e-9);
    }
}

TEST(PanoProject, InverseThenForwardReturnsThePoint) {
    std::mt19937 rng(3);
    const double f = 1700;
    for (const auto projection : {Projection::Spherical, Projection::Cylindrical, Projection::Perspective}) {
        // Within the projection's range: longitude and latitude below 90°.
        std::uniform_real_distribution<double> x(-0.49 * PI * f, 0.49 * PI * f), y(-0.49 * PI * f, 0.49 * PI * f);
        for (int k = 0; k < 200; ++k) {
            const double px = x(rng), py = y(rng);
            const auto back = pano::project::forward(projection, pano::project::inverse(projection, px, py, f), f);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->x, px, 1e-9 * f);
            EXPECT_NEAR(back->y, py, 1e-9 * f);
        }
    }
}

const std::vector<cam::FrameSize> SQUARE{{1000, 1000}};

TEST(PanoProject, FieldOfView) {
    // A square frame of focal half its side spans 90° each way, whatever its turn about z.
    const cam::Cameras one{camera(500, about_z(0), 1000, 1000)};
    const auto [h, v] = pano::fov(SQUARE, one);
    EXPECT_NEAR(h, 90, 1e-9);
    EXPECT_NEAR(v, 90, 1e-9);
    // Two frames 60° apart, the second missing its camera or its frame.
    const std::vector<cam::FrameSize> two(2, {1000, 1000});
    const cam::Cameras both{camera(500, about_y(-30), 1000, 1000), camera(500, about_y(30), 1000, 1000)};
    // The centres lie at -30° and +30° and each frame reaches 45° further out: 75 + 75 = 150.
    EXPECT_NEAR(pano::fov(two, both)[0], 150, 1e-9);
    EXPECT_EQ(pano::fov(two, cam::Cameras{both[0], std::nullopt}), pano::fov(SQUARE, cam::Cameras{both[0]}));
    // Neither list may be longer to any effect: a frame without a camera is skipped above, and
    // here a camera without a frame.
    EXPECT_EQ(pano::fov(SQUARE, both), pano::fov(SQUARE, cam::Cameras{both[0]}));
    // Across the direction straight behind: not unwrapped.
    const cam::Cameras behind{camera(500, about_y(180), 1000, 1000)};
    // The frame covers longitudes 135° to 180° and -180° to -135°. Taken as the largest minus the
    // smallest, that is nearly 360° rather than 90°.
    EXPECT_GT(pano::fov(SQUARE, behind)[0], 350);
}

// n frames of w × h whose focal gives `hfov` degrees across, turned by yaw and pitch steps.
struct Set {
    std::vector<cam::FrameSize> frames;
    cam::Cameras cameras;
};
Set ring(std::size_t n, double hfov, double vfov, double yaw_step, double pitch = 0) {
    const double w = 1200, f = w / 2 / std::tan(radians(hfov / 2));
    // The height must be whole pixels to fit FrameSize, so the vertical field is only close to
    // vfov. For 60 x 40 degrees f is about 1039.2 and h is 756.
    const double h = std::round(2 * f * std::tan(radians(vfov / 2)));
    Set s;
    for (std::size_t k = 0; k < n; ++k) {
        s.frames.push_back({1200, static_cast<std::uint64_t>(h)});
        const double p = pitch * ((k % 2) ? 1 : -1);
        // The yaw acts first and the pitch then about the camera's own x axis. Even frames tilt by
        // -pitch and odd ones by +pitch, which widens the vertical field: 80° frames with a pitch
        // of 10° span about 100°.
        s.cameras.push_back(camera(f, mul(about_x(p), about_y(yaw_step * static_cast<double>(k))), w, h));
    }
    return s;
}

TEST(PanoProject, ChooseProjection) {
    struct Case {
        const char* what;
        Set set;
        Projection expected;
    };
    const Case cases[] = {
        {"one frame flattens within 2.5 times its pixels", ring(1, 60, 40, 0), Projection::Perspective},
        {"two 60 x 40 frames 45 degrees apart flatten too large", ring(2, 60, 40, 45), Projection::Cylindrical},
        {"a ring of 360 x 60", ring(12, 40, 60, 30), Projection::Cylindrical},
        {"200 x 100", ring(5, 60, 80, 35, 10), Projection::Spherical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pano::choose_projection(c.set.frames, c.set.cameras), c.expected);
    }
    // The two frames: within 110° both ways, but the flat extent is beyond the budget.
    const auto two = ring(2, 60, 40, 45);
    const auto [h, v] = pano::fov(two.frames, two.cameras);
    EXPECT_LT(h, 110);
    EXPECT_LT(v, 110);
    // The array holds the least x and y, then the greatest x and y. The second frame reaches 75°
    // from z, so the flat extent is about 4480 x 2530 px, some 11.3 million, against a budget of 5
    // x 1200 x 756, about 4.5 million.
    const auto e = pano::bounds(two.frames, two.cameras, Projection::Perspective, two.cameras[0]->focal);
    ASSERT_TRUE(e);
    EXPECT_GT(((*e)[2] - (*e)[0]) * ((*e)[3] - (*e)[1]), 2.5 * 2 * static_cast<double>(two.frames[0].width * two.frames[0].height));
    const auto big = ring(5, 60, 80, 35, 10);
    EXPECT_GT(pano::fov(big.frames, big.cameras)[0], 190);
    EXPECT_GT(pano::fov(big.frames, big.cameras)[1], 90);
}

TEST(PanoProject, Bounds) {
    const cam::Cameras one{camera(500, about_z(0), 1000, 1000)};
    // Perspective at the frame's own focal length: the frame itself, centred.
    const auto flat = pano::bounds(SQUARE, one, Projection::Perspective, 500);
    ASSERT_TRUE(flat);
    // Entries 0 and 1 are the minima, 2 and 3 the maxima.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR((*flat)[k], k < 2 ? -500 : 500, 1e-9);
    const auto round = pano::bounds(SQUARE, one, Projection::Spherical, 500);
    ASSERT_TRUE(round);
    // The middle of the right edge lies 45° from the axis, so the sphere gives 500 π / 4, about
    // 392.7, where the plane gives 500.
    EXPECT_NEAR((*round)[2], 500 * PI / 4, 1e-9);
    // A frame reaching 90° from z has no perspective extent.
    const cam::Cameras wide{camera(500, about_y(45), 1000, 1000)};
    EXPECT_FALSE(pano::bounds(SQUARE, wide, Projection::Perspective, 500));
    EXPECT_TRUE(pano::bounds(SQUARE, wide, Projection::Cylindrical, 500));
    // With no camera placed there is nothing to measure, so there is no extent.
    EXPECT_FALSE(pano::bounds(SQUARE, cam::Cameras{std::nullopt}, Projection::Spherical, 500));
}

TEST(PanoProject, Json) {
    namespace json = zorva::json;
    struct Case {
        const char* text;
        std::optional<Projection> expected;
    };
    // A variant is read from its bare name or from an object with that name as the only key and
    // null as the value. Two keys, no key, another value, a number or a different letter case are
    // all refused.
    const Case cases[] = {
        {R"("cylindrical")", Projection::Cylindrical},
        {R"({"cylindrical": null})", Projection::Cylindrical},
        {R"("auto")", Projection::Auto},
        {R"({"perspective": null})", Projection::Perspective},
        {R"({"spherical": null, "cylindrical": null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"spherical": 1})", std::nullopt},
        {R"(2)", std::nullopt},
        {R"("Spherical")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = json::from_text<Projection>(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) EXPECT_EQ(*got, *c.expected);
    }
    const auto unknown = json::from_text<Projection>(R"("fisheye")");
    ASSERT_FALSE(unknown);
    // A substring search lets the message carry other text around this part. The list of names
    // must keep this order.
    EXPECT_NE(unknown.error().message().find(
                  "unknown variant `fisheye`, expected one of `auto`, `spherical`, `cylindrical`, `perspective`"),
              std::string::npos)
        << unknown.error().message();
    // Of the two forms that can be read, writing uses the bare name.
    EXPECT_EQ(json::to_text(Projection::Auto), R"("auto")");
    EXPECT_EQ(json::to_text(Projection::Perspective), R"("perspective")");
}

}  // namespace
}  // namespace merge_pano_project
