/*
 * Checks the solver that turns line segments, vanishing points or drawn guides into a
 * straightening homography. The helpers build a synthetic camera turn, project world axes to
 * vanishing points or segments, and pull the rotation back out of the solved homography to compare
 * it with the inverse of that turn. The early tests feed hand-made values to single steps, the
 * later ones go through solve and solve_guided, and the last two run detect_segments, analyze and
 * solve in sequence on drawn pictures. Matrices are row-major arrays of nine, image y points down,
 * and corrections have the opposite sign to the turn they undo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "homography_expect.h"
#include "pictures.h"
#include "upright_residual.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/upright/solve.h"

using namespace zorva::pipeline::upright;
using zorva::develop::settings::DevelopSettings;
using zorva::geom::Point;

namespace {

using zorva_test::residual_deg;

using Mat = std::array<double, 9>;

// Row-major 3 × 3 product. The zeroed result matters because the innermost loop accumulates into
// it. With column vectors b acts first, so mul(rx(p), ry(y)) yaws and then pitches.
Mat mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
}

// For the rotations used here the transpose is also the inverse, which is why expected corrections
// are written as transposed(r).
Mat transposed(const Mat& a) { return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }

// Positive angles carry the y axis towards z: rx(10) takes (0, 1, 0) to (0, 0.985, 0.174). A
// pitched camera thus sees world verticals converge at a finite point.
Mat rx(double deg) {
    const double c = std::cos(deg * DEG), s = std::sin(deg * DEG);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}
// Positive angles carry the x axis towards −z, so yaw gives the horizontals a finite vanishing
// point but leaves the y axis where it is.
Mat ry(double deg) {
    const double c = std::cos(deg * DEG), s = std::sin(deg * DEG);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

// Column j of a rotation is where it sends world axis j: 0 for horizontals, 1 for verticals.
Vec3 column(const Mat& r, int j) { return {r[j], r[3 + j], r[6 + j]}; }

// The vanishing point of the world direction e seen by a camera turned by r (focal f).
Vec3 vp_of(const Mat& r, int axis, double f) {
    const Vec3 d = column(r, axis);
    // Applies K = diag(f, f, 1) and keeps the result homogeneous. Dividing by d[2] would fail for
    // an unturned axis, where d[2] is 0 and the point lies at infinity; scaling to unit length
    // works in both cases.
    const Vec3 v{f * d[0], f * d[1], d[2]};
    const double n = std::hypot(std::hypot(v[0], v[1]), v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// The rotation R inside H ∝ U·K·R·K⁻¹ with U upper triangular (recentring moves and scales
// on the left): H·K = (U·K)·R is split by an RQ decomposition.
Mat rotation_inside(const Homography& h, double f) {
    // Multiplying by K on the right scales the first two columns by f and leaves the third. The f
    // passed in must be the focal length the homography was solved with, or the rows below do not
    // come out as those of the true rotation.
    const Mat hk{h.m[0] * f, h.m[1] * f, h.m[2], h.m[3] * f, h.m[4] * f, h.m[5], h.m[6] * f, h.m[7] * f, h.m[8]};
    const auto row = [&](int i) { return Vec3{hk[3 * i], hk[3 * i + 1], hk[3 * i + 2]}; };
    const auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto unit = [&](Vec3 v) {
        const double n = std::sqrt(dot(v, v));
        return Vec3{v[0] / n, v[1] / n, v[2] / n};
    };
    const auto minus = [&](Vec3 v, const Vec3& q) {
        const double k = dot(v, q);
        return Vec3{v[0] - k * q[0], v[1] - k * q[1], v[2] - k * q[2]};
    };
    // Orthogonalises from the bottom row up. With U·K upper triangular, the last row of H·K is a
    // multiple of R's last row alone, the middle row mixes in the last, and the top row mixes in
    // both. Starting from the top row would give a different, wrong rotation.
    const Vec3 q3 = unit(row(2));
    const Vec3 q2 = unit(minus(row(1), q3));
    const Vec3 q1 = unit(minus(minus(row(0), q2), q3));
    return {q1[0], q1[1], q1[2], q2[0], q2[1], q2[2], q3[0], q3[1], q3[2]};
}

// The product is the identity when both rotations are equal, so its turning angle measures the
// mismatch whatever the axis. Dividing by DEG lets the limits in the tests be read as degrees.
double angle_between(const Mat& a, const Mat& b) { return rotation_angle(mul(a, transposed(b))) / DEG; }

// How far from `target_deg` the homography leaves a line of direction `deg` through the
// centre, in degrees.
Segment turned_segment(double deg, double length, double mx = 0, double my = 0) {
    // Half the length goes to each side of the midpoint (mx, my), so the distance between the ends
    // is the full length. Adding 180 to deg gives the same line with its ends swapped.
    const double c = std::cos(deg * DEG) * length / 2, s = std::sin(deg * DEG) * length / 2;
    return {mx - c, my - s, mx + c, my + s};
}

using zorva_test::expect_matrix;

// Differs from the identity in eight of its nine entries, so a result equal to it can be told from
// a fallback to Homography{}.
const Homography STORED{{1.01, 0.02, 0.03, -0.01, 0.99, 0.02, 0.05, -0.04, 1}};

}  // namespace

TEST(UprightHomography, ModesReadTheStoredTransformOrGuides) {
    DevelopSettings s;
    s.geometry().upright_transform = STORED;
    s.geometry().upright = Upright::Off;
    // Off wins over a stored transform that is still present in the settings.
    EXPECT_EQ(homography(s, 4000, 3000), Homography{});
    for (const Upright mode : {Upright::Auto, Upright::Level, Upright::Vertical, Upright::Full}) {
        s.geometry().upright = mode;
        EXPECT_EQ(homography(s, 4000, 3000), STORED);
    }
    // Without a stored transform the automatic modes give the identity here; homography does not
    // solve the picture by itself.
    s.geometry().upright_transform.reset();
    EXPECT_EQ(homography(s, 4000, 3000), Homography{});
    // Guided never reads the stored transform.
    s.geometry().upright = Upright::Guided;
    s.geometry().upright_transform = STORED;
    // No guides are set yet, so the identity also shows that the mode does not fall back to the
    // stored matrix.
    EXPECT_EQ(homography(s, 4000, 3000), Homography{});
}

TEST(UprightHomography, OneGuideLevelsByItsAngleInThePictureProportions) {
    DevelopSettings s;
    s.geometry().upright = Upright::Guided;
    // A line turned by 4° on a 4000 × 3000 picture, in normalised coordinates.
    const double t = std::tan(4 * DEG);
    // Guide coordinates are fractions of width and height, so the slope needs the factor
    // 4000/3000. The line spans 0.8 · 4000 = 3200 pixels across and 3200 · tan 4° ≈ 224 pixels
    // down, which is 4° in pixels; the raw fractions would give a steeper angle.
    s.geometry().guides = {{{0.1, 0.5}, {0.9, 0.5 + 0.8 * t * 4000 / 3000}}};
    const Homography h = homography(s, 4000, 3000);
    expect_matrix(h, level_rotation(-4), 1e-12);
    // A guide without length is ignored.
    s.geometry().guides = {{{0.3, 0.3}, {0.3, 0.3}}};
    EXPECT_EQ(homography(s, 4000, 3000), Homography{});
}

TEST(FullRotation, FocalLengthFromTheTwoPoints) {
    // The arguments are the vertical point, then the horizontal one. Perpendicular directions give
    // f² = −(vx·hx + vy·hy) / (vz·hz), which has no usable value when a point lies at or almost at
    // infinity, so 1.5 is expected instead.
    EXPECT_EQ(full_rotation({0, 1, 0}, {1, 0, 0}).second, 1.5);
    EXPECT_EQ(full_rotation({0.1, 1, 0}, {1, 0.1, 1e-10}).second, 1.5);
    struct Case {
        double pitch, yaw, focal, want;
    };
    // In the first two cases the focal length is recovered from the points. The third is built
    // with 8.0, yet 1.5 must come back, so an implausibly long result is replaced by the default.
    for (const Case c : {Case{10, 20, 2.0, 2.0}, Case{12, -15, 1.2, 1.2}, Case{10, 20, 8.0, 1.5}}) {
        const Mat r = mul(rx(c.pitch), ry(c.yaw));
        const auto [rot, f] = full_rotation(vp_of(r, 1, c.focal), vp_of(r, 0, c.focal));
        EXPECT_NEAR(f, c.want, 1e-9);
        // The rotation is compared just where the focal length was recovered. With 1.5 in place of
        // 8 the same points stand for other directions, and the camera turn cannot come out
        // exactly.
        if (c.want == c.focal) {
            EXPECT_LT(angle_between(rot, transposed(r)), 1e-7);
        }
    }
}

TEST(SolveVertical, TurnsTheVerticalDirectionStraightDown) {
    EXPECT_EQ(solve_vertical({0, 1, 0}), (Rotation{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // A homogeneous point and its negative are the same point, so the sign must not turn the
    // picture upside down.
    EXPECT_EQ(solve_vertical({0, -1, 0}), (Rotation{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    for (const double pitch : {-12.0, 7.0}) {
        const Mat r = rx(pitch);
        const Rotation got = solve_vertical(vp_of(r, 1, 1.5));
        EXPECT_LT(angle_between(got, transposed(r)), 1e-9);
    }
    // Any vertical point: its direction ends straight down.
    const Vec3 v{0.3, -2, 0.4};
    const Rotation got = solve_vertical(v);
    // Undoes the focal length 1.5 by dividing x and y, then flips the sign so that the direction
    // points down: y goes from −2 to +2/1.5 before normalising.
    const double n = std::hypot(std::hypot(0.3 / 1.5, 2 / 1.5), 0.4);
    const Vec3 d{-0.3 / 1.5 / n, 2 / 1.5 / n, -0.4 / n};
    EXPECT_NEAR(got[0] * d[0] + got[1] * d[1] + got[2] * d[2], 0, 1e-12);
    // The direction has unit length, so a y component of 1 after the turn forces z to 0 as well;
    // no third check is needed.
    EXPECT_NEAR(got[3] * d[0] + got[4] * d[1] + got[5] * d[2], 1, 1e-12);
}

TEST(LevelAngle, WeightedMedianWithHalfTheWeightInAgreement) {
    // Corrections 0 and −10, equal weight: the median is −10 and exactly half agrees.
    const std::vector<Segment> even{turned_segment(0, 1), turned_segment(10, 1)};
    const auto a = level_angle({}, even);
    ASSERT_TRUE(a);
    EXPECT_NEAR(*a, -10, 1e-9);
    // A third direction takes the agreement below half.
    const std::vector<Segment> split{turned_segment(0, 1), turned_segment(10, 1), turned_segment(-7, 1)};
    // The corrections are now 0, −10 and +7. The median is 0, but just one of the three equal
    // weights stands behind it, and a third is less than half.
    EXPECT_FALSE(level_angle({}, split));
    EXPECT_FALSE(level_angle({}, {}));
}

TEST(LevelAngle, SignAndFamilies) {
    // Content turned by +3° clockwise: horizontals run at +3°, verticals at 93°; either end first.
    const std::vector<Segment> horizontals{turned_segment(3, 0.5), turned_segment(183, 0.4)};
    const std::vector<Segment> verticals{turned_segment(93, 0.5), turned_segment(-87, 0.6)};
    EXPECT_NEAR(*level_angle({}, horizontals), -3, 1e-9);
    EXPECT_NEAR(*level_angle(verticals, {}), -3, 1e-9);
    // Horizontals are used while they weigh at least half the verticals.
    const std::vector<Segment> other_h{turned_segment(-1, 0.56)};
    // Length is the weight. The verticals sum to 0.5 + 0.6 = 1.1, so the horizontals need 0.55:
    // 0.56 is enough and gives their +1, while 0.54 below is not and the verticals' −3 is
    // returned.
    EXPECT_NEAR(*level_angle(verticals, other_h), 1, 1e-9);
    const std::vector<Segment> light_h{turned_segment(-1, 0.54)};
    EXPECT_NEAR(*level_angle(verticals, light_h), -3, 1e-9);
}

TEST(Solve, OffAndGuidedAreTheIdentity) {
    Analysis a;
    // Both a leaning vertical point and a tilted horizontal are present, so an identity result
    // means the mode ignored usable input.
    a.vertical = Vec3{0.1, 1, 0};
    a.horizontal_segments = {turned_segment(2, 0.5)};
    EXPECT_EQ(solve(Upright::Off, a), Homography{});
    EXPECT_EQ(solve(Upright::Guided, a), Homography{});
}

TEST(Solve, ModesFallBackToTheLevelRotation) {
    Analysis a;
    // Segments but no vanishing points: the rules that need a point have nothing to work with, and
    // what remains is the level angle of −2 in all four modes.
    a.horizontal_segments = {turned_segment(2, 0.5), turned_segment(2, 0.4, 0, 0.3)};
    for (const Upright mode : {Upright::Level, Upright::Vertical, Upright::Full, Upright::Auto}) {
        expect_matrix(solve(mode, a), level_rotation(-2), 1e-15);
    }
    Analysis none;
    for (const Upright mode : {Upright::Level, Upright::Vertical, Upright::Full, Upright::Auto})
        EXPECT_EQ(solve(mode, none), Homography{});
}

TEST(Solve, AutoLimitsEachRule) {
    // Builds the expected matrix in the same way for the full and the vertical rule: rotation to
    // homography first, then recentring.
    const auto rotation_solution = [](const Rotation& r, double f) {
        return zorva::pipeline::transform::recentre(zorva::pipeline::transform::rotation_homography(r, f));
    };
    struct Case {
        const char* name;
        double pitch, yaw, level_deg;
        const char* want;
    };
    // The rules are tried from strongest to weakest. Pitch 10 with yaw 12 is a turn of about
    // 15.6°, below 20. Pitch and yaw of 15 make about 21.2°, too much for the full rule, but the
    // vertical rule has to undo just the 15° of pitch. A pitch of 27 exceeds both limits, which
    // leaves the level rule and its limit of 5.
    const Case cases[] = {
        {"full_within_20", 10, 12, 0, "full"},
        {"full_beyond_20_vertical_within_25", 15, 15, 0, "vertical"},
        {"vertical_beyond_25_level_within_5", 27, 0, 4, "level"},
        {"level_beyond_5", 27, 0, 6, "identity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat r = mul(rx(c.pitch), ry(c.yaw));
        Analysis a;
        a.vertical = vp_of(r, 1, 1.5);
        a.horizontal = vp_of(r, 0, 1.5);
        // The segment runs at −level_deg, so the expected correction is +level_deg; for the third
        // case that is −4 and +4.
        a.horizontal_segments = {turned_segment(-c.level_deg, 0.5)};
        const Homography got = solve(Upright::Auto, a);
        const std::string want = c.want;
        if (want == "full") {
            const auto [rot, f] = full_rotation(*a.vertical, *a.horizontal);
            expect_matrix(got, rotation_solution(rot, f), 1e-15);
        } else if (want == "vertical") {
            expect_matrix(got, rotation_solution(solve_vertical(*a.vertical), 1.5), 1e-15);
        } else if (want == "level") {
            expect_matrix(got, level_rotation(c.level_deg), 1e-12);
        } else {
            EXPECT_EQ(got, Homography{});
        }
    }
}

TEST(Solve, AutoDropsVerticalsThatDisagreeWithTheHorizon) {
    // Verticals leaning by 6° while the horizon is level: the points are not trusted.
    Analysis a;
    a.vertical = Vec3{std::sin(6 * DEG), std::cos(6 * DEG), 0};
    a.horizontal = Vec3{1, 0, 0};
    a.horizontal_segments = {turned_segment(0, 0.5), turned_segment(0, 0.5, 0, 0.4)};
    EXPECT_EQ(solve(Upright::Auto, a), level_rotation(0));
    // Leaning verticals and a horizon turned alike agree: the full rotation is used.
    a.horizontal = Vec3{std::cos(6 * DEG), -std::sin(6 * DEG), 0};
    a.vertical = Vec3{std::sin(6 * DEG), std::cos(6 * DEG), 0};
    a.horizontal_segments = {turned_segment(-6, 0.5)};
    EXPECT_LT(residual_deg(solve(Upright::Auto, a), -6, 0), 1e-9);
}

TEST(SolveGuided, EachFamilyCountPicksItsRule) {
    const Mat r = mul(rx(8), ry(-10));
    // Guides along the seen directions of the world axes, through points spread out.
    const auto along = [&](int axis, double mx, double my) {
        const Vec3 vp = vp_of(r, axis, 1.5);
        // Direction from (mx, my) to the vanishing point, multiplied through by vp[2]. This avoids
        // a division and still holds when the point is at infinity; k then sets half the guide's
        // length to 0.2.
        double dx = vp[0] - vp[2] * mx, dy = vp[1] - vp[2] * my;
        const double k = 0.2 / std::hypot(dx, dy);
        return Segment{mx - k * dx, my - k * dy, mx + k * dx, my + k * dy};
    };
    // Two guides per axis fix both vanishing points, so the full turn, yaw included, can be
    // recovered.
    const std::vector<Segment> both{along(1, -0.5, 0), along(1, 0.5, 0.1), along(0, 0, -0.4), along(0, 0.1, 0.4)};
    EXPECT_LT(angle_between(rotation_inside(solve_guided(both), 1.5), transposed(r)), 0.01);

    const Mat pitch = rx(8);
    const auto vertical_of_pitch = [&](double mx) {
        const Vec3 vp = vp_of(pitch, 1, 1.5);
        const double dx = vp[0] - vp[2] * mx, dy = vp[1] - vp[2] * 0.0;
        const double k = 0.2 / std::hypot(dx, dy);
        return Segment{mx - k * dx, -k * dy, mx + k * dx, k * dy};
    };
    const std::vector<Segment> verticals{vertical_of_pitch(-0.5), vertical_of_pitch(0.6)};
    EXPECT_LT(angle_between(rotation_inside(solve_guided(verticals), 1.5), transposed(pitch)), 1e-9);

    // Two horizontals only: they are solved as verticals a quarter turn away.
    const std::vector<Segment> horizontals{turned_segment(5, 0.6, 0, -0.3), turned_segment(5, 0.6, 0, 0.3)};
    // Two parallel lines at 5° must end at 0°, not at 90°, so the quarter turn used for solving
    // has to be taken back.
    EXPECT_LT(residual_deg(solve_guided(horizontals), 5, 0), 1e-9);

    // One of each: the level rotation of the horizontal.
    const std::vector<Segment> one_each{turned_segment(93, 0.5), turned_segment(3, 0.3)};
    expect_matrix(solve_guided(one_each), level_rotation(-3), 1e-12);

    // Only the first four guides with length count.
    std::vector<Segment> many{{0, 0, 0, 0}, turned_segment(3, 0.3), turned_segment(3, 0.3, 0, 0.2),
                              turned_segment(3, 0.3, 0, 0.4), turned_segment(3, 0.3, 0, 0.5),
                              turned_segment(40, 0.3, 0, -0.5)};
    // The guide without length takes no place among the four, so the four at 3° fill the limit and
    // the one at 40° has no say.
    EXPECT_LT(residual_deg(solve_guided(many), 3, 0), 1e-9);
}

// One sign for the level angle in every mode: pictures turned by +4° are straightened.
TEST(UprightSign, EveryModeStraightensATurnedPicture) {
    struct Picture {
        const char* name;
        bool windows;
    };
    for (const Picture p : {Picture{"horizontal_lines_only", false}, Picture{"both_line_families", true}}) {
        SCOPED_TRACE(p.name);
        const double W = 1024, H = 768;
        // Runs real detection on a drawn wall rather than on hand-made segments, hence the wider
        // tolerances of 0.1° below.
        const Analysis a = analyze(detect_segments(zorva_test::turned_wall(1024, 768, 4, p.windows)));
        // The picture takes the path it is meant to test.
        EXPECT_EQ(a.vertical.has_value(), p.windows);
        // The wall turned by +4 needs a correction of −4. The assert comes first because the value
        // is dereferenced right after.
        const auto level = level_angle(a.vertical_segments, a.horizontal_segments);
        ASSERT_TRUE(level);
        EXPECT_NEAR(*level, -4, 0.1);
        // Without windows there is no vertical point, so these modes end in the level rotation;
        // with windows the stronger rules can act. Both routes must turn the same way.
        for (const Upright mode : {Upright::Level, Upright::Auto, Upright::Vertical, Upright::Full}) {
            SCOPED_TRACE(static_cast<int>(mode));
            const Homography h = solve(mode, a);
            EXPECT_LT(residual_deg(h, 4, 0), 0.1);
            if (p.windows) {
                EXPECT_LT(residual_deg(h, 94, 90), 0.1);
            }
        }
        // Guides drawn along two of the turned horizontals, in normalised coordinates.
        DevelopSettings s;
        s.geometry().upright = Upright::Guided;
        const double c = std::cos(4 * DEG) * 300, sn = std::sin(4 * DEG) * 300;
        const auto guide = [&](double dy) {
            // Works in pixels about the centre, then divides x by the width and y by the height.
            // For dy = −100 the start is (512 − 299.3) / 1024 ≈ 0.208 and (384 − 100 − 20.9) / 768
            // ≈ 0.343.
            return std::pair{Point{(W / 2 - c) / W, (H / 2 + dy - sn) / H}, Point{(W / 2 + c) / W, (H / 2 + dy + sn) / H}};
        };
        s.geometry().guides = {guide(-100)};
        EXPECT_LT(residual_deg(homography(s, W, H), 4, 0), 0.1);
        // A second guide switches from the level rotation to the rule for two horizontals, which
        // has to keep the same sign.
        s.geometry().guides = {guide(-100), guide(150)};
        EXPECT_LT(residual_deg(homography(s, W, H), 4, 0), 0.1);
    }
}

// A facade drawn and turned by OpenCV (cv2.warpPerspective) through a camera of focal
// length 1.5 is solved back to the camera's turn.
TEST(UprightFacade, VerticalAndFullRecoverTheCameraTurn) {
    struct Case {
        const char* name;
        const char* turn;  // pitch yaw roll
        std::vector<Upright> modes;
    };
    // The picture with yaw is checked in Full mode alone: a vertical vanishing point says nothing
    // about a turn around the vertical axis, so Vertical could not recover the whole camera turn.
    const Case cases[] = {
        {"pitch", "10 0 0", {Upright::Vertical, Upright::Full, Upright::Auto}},
        {"pitch_yaw_roll", "8 -12 2", {Upright::Full}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drawn = zorva_test::draw_with_python("facade.py", c.turn);
        ASSERT_FALSE(drawn.plane.empty());
        const auto& t = drawn.values.at("correction");
        ASSERT_EQ(t.size(), 9u);
        const Mat truth{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]};
        const Analysis a = analyze(detect_segments(drawn.plane));
        // Both points are needed here: their values are dereferenced below to find the focal
        // length.
        ASSERT_TRUE(a.vertical && a.horizontal);
        for (const Upright mode : c.modes) {
            SCOPED_TRACE(static_cast<int>(mode));
            const Homography h = solve(mode, a);
            // rotation_inside needs the focal length the solver used: the fixed 1.5 for the
            // vertical rule, the one estimated from the two points for the full rule, which Auto
            // also takes at a pitch of 10°.
            const double f = mode == Upright::Vertical ? 1.5 : full_rotation(*a.vertical, *a.horizontal).second;
            EXPECT_LT(angle_between(rotation_inside(h, f), truth), 0.1);
        }
    }
}
