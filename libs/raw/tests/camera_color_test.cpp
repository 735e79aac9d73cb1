/*
 * Checks the colour maths that leads from a raw file's calibration data to a camera transform, and
 * from a neutral colour back to a white point. Small builders fill a ColorData with fixed
 * matrices, and the tests pass whites given as temperature and tint through the library. Results
 * are held against formulas written out here, against round trips that must return to the starting
 * white, or against a Python script fed one text line per case. The weight between two calibration
 * illuminants and the fall-backs for absent or unusable data recur throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "raw_python.h"
#include "zorva/color/cct.h"
#include "zorva/raw/color.h"

using namespace zorva::raw;
using namespace zorva::raw::color;
using zorva::color::D50;
using zorva::color::D65;
using zorva::color::temp_tint_to_xy;

namespace {

// A plausible camera: XYZ -> camera under A and D65 with forward matrices (DNG-like values).
constexpr Mat3 CM_A{{0.759047, -0.22787, 0.042531, -0.502563, 1.37732, 0.491076, -0.066877, 0.150947, 0.900094}};
constexpr Mat3 CM_D65{{0.482867, -0.070899, -0.024574, -0.489531, 1.16667, 0.274244, -0.123988, 0.201218, 0.610148}};
constexpr Mat3 FM_A{{0.787201, 0.113043, 0.064052, 0.265374, 0.902211, -0.167585, 0.052744, -0.364541, 1.1369}};
constexpr Mat3 FM_D65{{0.840001, 0.174345, -0.05005, 0.340881, 0.981246, -0.322127, 0.039232, -0.209817, 0.995689}};
// The two calibrations differ from each other and from the identity, so a blend with swapped or
// wrong weights shows in the result.
constexpr Mat3 CC1{{1.02, 0.01, 0, 0, 0.98, 0, 0, 0.02, 1.01}};
constexpr Mat3 CC2{{0.97, 0, 0.01, 0.01, 1.03, 0, 0, 0, 0.99}};

// The default codes 17 and 21 stand for 2856 K and 6504 K, in the same order as the two matrices.
// Forward matrices, calibrations and analog balance stay absent until a test sets them.
ColorData camera(std::uint16_t ill1 = 17, std::uint16_t ill2 = 21) {
    ColorData d;
    d.color_matrix1 = CM_A;
    d.color_matrix2 = CM_D65;
    d.calibration_illuminant1 = ill1;
    d.calibration_illuminant2 = ill2;
    return d;
}

ColorData with_forward(ColorData d) {
    d.forward_matrix1 = FM_A;
    d.forward_matrix2 = FM_D65;
    return d;
}

// Colour matrices under which every white gets a negative camera blue, so the reference
// neutral of the forward-matrix path is unusable.
ColorData negative_blue() {
    // Blue comes out as 0.5 Z - X: for D50 that is about 0.41 - 0.96 = -0.55, and CC1 adds back
    // only 0.02 of green. Both slots hold the same matrix, so the illuminant weight cannot change
    // this.
    ColorData d = with_forward(camera());
    d.color_matrix1 = Mat3{{1, 0, 0, 0, 1, 0, -1, 0, 0.5}};
    d.color_matrix2 = Mat3{{1, 0, 0, 0, 1, 0, -1, 0, 0.5}};
    d.camera_calibration1 = CC1;
    return d;
}

zorva::color::Xy at_kelvin(double k) { return temp_tint_to_xy(k, 0); }

}  // namespace

TEST(LightSource, KelvinTable) {
    struct Row {
        std::uint16_t code;
        std::optional<double> kelvin;
    };
    // An empty entry means the code has no temperature. The gaps at 0, 5 to 8 and 25 are covered
    // as well as 65535, the largest code the type can hold.
    const Row rows[] = {{0, {}},     {1, 5500},  {2, 4150},  {3, 2850},  {4, 5500},  {5, {}},    {6, {}},
                        {7, {}},     {8, {}},    {9, 5500},  {10, 6500}, {11, 7500}, {12, 6430}, {13, 5000},
                        {14, 4150},  {15, 3450}, {16, 2940}, {17, 2856}, {18, 4874}, {19, 6774}, {20, 5503},
                        {21, 6504},  {22, 7504}, {23, 5003}, {24, 3200}, {25, {}},   {255, {}},  {65535, {}}};
    for (const Row& r : rows) EXPECT_EQ(light_source_kelvin(r.code), r.kelvin) << "code " << r.code;
}

TEST(IlluminantWeight, InverseTemperatureTable) {
    struct Row {
        std::uint16_t ill1, ill2;
        double kelvin;
        double weight;
    };
    // The weight belongs to illuminant 1 and is linear in 1/T, not in T. For 4000 K between 2856 K
    // and 6504 K it is about 0.49, where a blend linear in kelvin would give 0.69.
    const auto mired = [](double t, double t1, double t2) { return (1 / t - 1 / t2) / (1 / t1 - 1 / t2); };
    const Row rows[] = {
        {17, 21, 2856, 1},                               // at illuminant 1
        {17, 21, 6504, 0},                               // at illuminant 2
        {17, 21, 2000, 1},                               // clamped below
        {17, 21, 10000, 0},                              // clamped above
        {17, 21, 4000, mired(4000, 2856, 6504)},         // in between, in mired
        {21, 17, 4000, mired(4000, 6504, 2856)},         // order of the two not assumed
        {0, 0, 2856, 1},                                 // absent: 2856 and 6504
        {0, 0, 6504, 0},
        {21, 21, 3000, 1},                               // equal illuminants weigh 1
        {21, 21, 9000, 1},
        {5, 5, 4000, mired(4000, 2856, 6504)},           // undefined code: the slot's fall-back
        {23, 24, 4000, mired(4000, 5003, 3200)},
        {255, 10, 4000, mired(4000, 2856, 6500)},
    };
    // The white is handed over as xy, so its temperature has to be recovered from the
    // chromaticity; the tolerance leaves room for that. Equal illuminants would make the divisor
    // of the formula zero, which is why their rows expect a fixed 1.
    for (const Row& r : rows) {
        ColorData d;
        d.calibration_illuminant1 = r.ill1;
        d.calibration_illuminant2 = r.ill2;
        EXPECT_NEAR(illuminant_weight(d, at_kelvin(r.kelvin)), r.weight, 2e-4)
            << r.ill1 << "/" << r.ill2 << " at " << r.kelvin;
    }
}

TEST(CameraMatrices, WithoutAnyMatrixTheCameraIsSrgb) {
    ColorData d;
    // This balance must have no effect: without a colour matrix the result below is exactly the
    // plain sRGB matrix.
    d.analog_balance = std::array<double, 3>{2, 1, 0.5};
    EXPECT_FALSE(has_matrix(d));
    EXPECT_EQ(xyz_to_camera(d, at_kelvin(3000)), zorva::color::SRGB.from_xyz());
    const CameraTransform t = camera_transform_of(d, at_kelvin(3000));
    EXPECT_TRUE(t.no_matrix);
    // Warm light: red is strong in sRGB, so blue gets the largest gain.
    EXPECT_EQ(t.gains[0], 1.0f);
    EXPECT_GT(t.gains[2], t.gains[1]);
}

TEST(CameraMatrices, OnlyMatrixTwoIsUsedAloneButCalibrationsStillBlend) {
    ColorData d;
    d.color_matrix2 = CM_D65;
    d.camera_calibration1 = CC1;
    d.camera_calibration2 = CC2;
    d.calibration_illuminant1 = 17;
    d.calibration_illuminant2 = 21;
    const auto white = at_kelvin(4000);
    const double w = illuminant_weight(d, white);
    // At a weight of 0 or 1 the blend would collapse to a single calibration and the test could
    // not tell blending from picking one.
    ASSERT_GT(w, 0.1);
    ASSERT_LT(w, 0.9);
    Mat3 cc;
    for (std::size_t i = 0; i < 9; ++i) cc.m[i] = w * CC1.m[i] + (1 - w) * CC2.m[i];
    // The identity takes the place of the absent analog balance. Comparison is exact, so the
    // products are formed in a fixed order; regrouping them could change the last bits.
    EXPECT_EQ(ab_cc(d, w), Mat3::identity().mul(cc));
    EXPECT_EQ(xyz_to_camera(d, white), Mat3::identity().mul(cc).mul(CM_D65));
}

TEST(CameraMatrices, ForwardMatrixWithUnusableReferenceNeutralTakesTheColourMatrixPath) {
    const ColorData d = negative_blue();
    const auto white = at_kelvin(5000);
    // The colour-matrix path inverts XYZ to camera at the shooting white, then adapts that white
    // to D50. The data does carry forward matrices, so equality shows they were passed over.
    const Mat3 expected = zorva::color::bradford(white, D50).mul(xyz_to_camera(d, white).inverse());
    EXPECT_EQ(camera_to_xyz_d50(d, white), expected);
}

// camera -> XYZ(D50) with and without forward matrices, and the camera transform, checked
// against an independent numpy computation of the same algebra.
TEST(CameraMatrices, AgreeWithNumpy) {
    struct Case {
        std::string name;
        ColorData data;
        zorva::color::Xy white;
    };
    ColorData balanced = with_forward(camera());
    balanced.analog_balance = std::array<double, 3>{1.05, 1.0, 0.97};
    balanced.camera_calibration1 = CC1;
    balanced.camera_calibration2 = CC2;
    // Only slot two has a forward matrix here, while both colour matrices are present.
    ColorData one_fm = camera();
    one_fm.forward_matrix2 = FM_D65;
    // Equal illuminants give weight 1 at whatever white is asked for, so 7000 K does not move the
    // blend.
    ColorData same_ill = camera(21, 21);
    ColorData only2;
    only2.color_matrix2 = CM_D65;
    only2.calibration_illuminant2 = 21;
    // Names become the prefix of the keys looked up in the reference result, so they must be
    // unique. They also share a space-separated line with the numbers and must hold no space.
    const std::vector<Case> cases = {
        {"cm_only_3200", camera(), at_kelvin(3200)},
        {"cm_only_d65", camera(), D65},
        {"cm_only_tint", camera(), temp_tint_to_xy(5000, 25)},
        {"fm_4500", with_forward(camera()), at_kelvin(4500)},
        {"fm_2500", with_forward(camera()), at_kelvin(2500)},
        {"fm_d50", with_forward(camera()), D50},
        {"fm_ab_cc", balanced, at_kelvin(3800)},
        {"one_fm", one_fm, at_kelvin(3500)},
        {"same_ill", same_ill, at_kelvin(7000)},
        {"only_cm2", only2, at_kelvin(3000)},
        {"negative_blue", negative_blue(), at_kelvin(3000)},
        {"no_matrix", ColorData{}, at_kelvin(4200)},
    };

    const std::array<double, 3> neutral{0.45, 1.0, 0.7};
    std::ostringstream in;
    // Seventeen significant digits let a double survive the trip through decimal text unchanged.
    in.precision(17);
    // An absent matrix is written as nine NANs, so each line keeps the same layout: the name and
    // 66 numbers.
    const auto put = [&](const std::optional<Mat3>& m) {
        for (int i = 0; i < 9; ++i) in << ' ' << (m ? m->m[static_cast<std::size_t>(i)] : NAN);
    };
    std::vector<zorva::color::Xy> ends;
    for (const Case& c : cases) {
        const ColorData& d = c.data;
        in << c.name;
        put(d.color_matrix1);
        put(d.color_matrix2);
        put(d.forward_matrix1);
        put(d.forward_matrix2);
        put(d.camera_calibration1);
        put(d.camera_calibration2);
        for (int i = 0; i < 3; ++i) in << ' ' << (d.analog_balance ? (*d.analog_balance)[static_cast<std::size_t>(i)] : NAN);
        // The solver's result goes to the script together with its weight. The script answers with
        // the next candidate from that point, which the last loop compares with the result itself.
        const auto end = neutral_to_xy(d, neutral);
        ends.push_back(end);
        in << ' ' << c.white.x << ' ' << c.white.y << ' ' << illuminant_weight(d, c.white);
        in << ' ' << neutral[0] << ' ' << neutral[1] << ' ' << neutral[2];
        in << ' ' << illuminant_weight(d, end) << ' ' << end.x << ' ' << end.y << '\n';
    }
    const auto ref = zorva_raw_test::run_reference("camera_color_ref.py", in.str());
    ASSERT_FALSE(ref.empty());

    // A failed ASSERT in here leaves only the lambda, so the remaining matrices and cases are
    // still checked.
    const auto expect_matrix = [&](const std::string& key, const Mat3& m) {
        const auto it = ref.find(key);
        ASSERT_NE(it, ref.end()) << key;
        ASSERT_EQ(it->second.size(), 9u) << key;
        // The Bradford inverse is the published ten-digit matrix, numpy's is exact: 1e-9 apart.
        for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], it->second[i], 1e-9) << key << " entry " << i;
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        expect_matrix(c.name + ".xyz_to_camera", xyz_to_camera(c.data, c.white));
        expect_matrix(c.name + ".camera_to_xyz_d50", camera_to_xyz_d50(c.data, c.white));
        const CameraTransform t = camera_transform_of(c.data, c.white);
        expect_matrix(c.name + ".matrix", t.matrix);
        const auto& g = ref.at(c.name + ".gains");
        // Gains are stored as float, so the double reference is rounded to float before the exact
        // comparison.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.gains[i], static_cast<float>(g[i])) << c.name;
        // neutral_to_xy ended at its own fixed point (tolerance 1e-9).
        const auto& cand = ref.at(c.name + ".candidate");
        EXPECT_NEAR(ends[k].x, cand[0], 2e-9) << c.name;
        EXPECT_NEAR(ends[k].y, cand[1], 2e-9) << c.name;
    }
}

TEST(CameraTransform, GainsAtLeastOneAndRowsAverageOne) {
    const ColorData datas[] = {camera(), with_forward(camera()), ColorData{}, camera(0, 0)};
    for (const ColorData& d : datas) {
        // 2000 K and 15000 K lie outside the calibration range, so the clamped ends of the weight
        // are covered too.
        for (const double k : {2000.0, 2856.0, 4000.0, 5500.0, 6504.0, 9000.0, 15000.0}) {
            for (const double tint : {-40.0, 0.0, 40.0}) {
                const CameraTransform t = camera_transform_of(d, temp_tint_to_xy(k, tint));
                EXPECT_EQ(std::min({t.gains[0], t.gains[1], t.gains[2]}), 1.0f) << k << " " << tint;
                double sum = 0;
                // All nine entries are summed: a balanced grey of (1, 1, 1) must keep a mean of 1
                // over the three channels, though a single row may sum to something else.
                for (const double v : t.matrix.m) sum += v;
                EXPECT_NEAR(sum / 3, 1.0, 1e-12) << k << " " << tint;
                EXPECT_EQ(t.baseline_exposure, d.baseline_exposure);
            }
        }
    }
}

TEST(NeutralToXy, ConvergesToTheWhiteThatMadeTheNeutral) {
    const ColorData datas[] = {camera(), with_forward(camera()), camera(21, 21), ColorData{}};
    for (const ColorData& d : datas) {
        for (const double k : {2500.0, 3200.0, 4300.0, 5600.0, 6504.0, 8000.0}) {
            for (const double tint : {-20.0, 0.0, 30.0}) {
                const auto white = temp_tint_to_xy(k, tint);
                // The neutral is the camera's response to the white itself. The matrix depends on
                // the white being sought, so the solver has to iterate to get back to it.
                const auto n = xyz_to_camera(d, white).apply(white.to_xyz());
                const auto found = neutral_to_xy(d, n);
                EXPECT_NEAR(found.x, white.x, 1e-8) << k << " " << tint;
                EXPECT_NEAR(found.y, white.y, 1e-8) << k << " " << tint;
            }
        }
    }
}

TEST(NeutralToXy, StopsOnUnusableCandidates) {
    const ColorData d = camera();
    // X + Y + Z not positive: the next candidate is D65, from where the iteration goes on.
    const auto from_d65 = neutral_to_xy(d, {-1, -1, -1});
    EXPECT_TRUE(std::isfinite(from_d65.x) && std::isfinite(from_d65.y));
    // A candidate with y <= 0 ends at the last white reached: D50 on the first pass.
    ColorData srgb;  // camera = linear sRGB, so the neutral is an sRGB colour
    // Mapped back, this colour has X + Y + Z = 1.0 but Y = -0.2, so it passes the test on the sum
    // and fails the one on y.
    const auto xyz_neg_y = zorva::color::SRGB.from_xyz().apply({0.3, -0.2, 0.9});
    EXPECT_EQ(neutral_to_xy(srgb, xyz_neg_y), D50);
    // A sum that is not a number is not positive either: D65 each time.
    EXPECT_EQ(neutral_to_xy(srgb, {NAN, 1, 1}), D65);
    // A singular matrix stops at once.
    ColorData singular;
    // An all-zero matrix has no inverse, so no candidate can be formed and the starting white D50
    // comes back.
    singular.color_matrix1 = Mat3{};
    EXPECT_EQ(neutral_to_xy(singular, {1, 1, 1}), D50);
    // Candidates are kept inside 0.1..0.7.
    const auto clamped = neutral_to_xy(srgb, zorva::color::SRGB.from_xyz().apply({0.01, 0.01, 5}));
    // Unclamped, x would be 0.01 / 5.02, about 0.002, so the lower limit is at work here.
    EXPECT_GE(clamped.x, 0.1);
    EXPECT_LE(clamped.y, 0.7);
}

TEST(NeutralWhite, RoundTripsThroughTheCameraTransform) {
    const ColorData d = with_forward(camera());
    const auto current = at_kelvin(5000);
    const auto target = temp_tint_to_xy(3400, 10);
    // The working-space colour of a grey lit by `target`, rendered for `current`.
    const CameraTransform t = camera_transform_of(d, current);
    // These steps repeat the rendering by hand: camera response to the target white, gains of the
    // current white, then its matrix. neutral_white has to undo them in reverse.
    auto cam = xyz_to_camera(d, target).apply(target.to_xyz());
    for (std::size_t i = 0; i < 3; ++i) cam[i] *= t.gains[i];
    const auto rendered = t.matrix.apply(cam);
    const auto found = neutral_white(d, rendered, current);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->x, target.x, 1e-7);
    EXPECT_NEAR(found->y, target.y, 1e-7);

    // There is no answer without a colour matrix, for a colour with negative red, or for black,
    // which has no chromaticity.
    EXPECT_FALSE(neutral_white(ColorData{}, rendered, current));
    EXPECT_FALSE(neutral_white(d, {-0.2, 0.5, 0.5}, current));
    EXPECT_FALSE(neutral_white(d, {0, 0, 0}, current));
}

TEST(AsShotWhite, RulesInOrder) {
    const ColorData base = camera();
    const std::array<float, 3> mult{2.0f, 1.0f, 1.5f};
    // Multipliers are the reciprocals of the neutral: gains of 2.0, 1.0 and 1.5 mean a neutral of
    // 0.5, 1 and 0.667.
    const auto from_mult = neutral_to_xy(base, {0.5, 1.0, 1.0 / 1.5});

    ColorData xy = base;
    xy.as_shot_xy = zorva::color::Xy{0.4, 0.38};
    // Both tags are set on purpose, to show that the chromaticity wins over the neutral.
    xy.as_shot_neutral = std::array<double, 3>{0.5, 1, 0.6};
    EXPECT_EQ(as_shot_white_xy_of(xy, mult), (zorva::color::Xy{0.4, 0.38}));

    ColorData neutral = base;
    neutral.as_shot_neutral = std::array<double, 3>{0.5, 1, 0.6};
    EXPECT_EQ(as_shot_white_xy_of(neutral, mult), neutral_to_xy(base, {0.5, 1, 0.6}));

    EXPECT_EQ(as_shot_white_xy_of(base, mult), from_mult);
    EXPECT_EQ(as_shot_white_xy_of(base, std::nullopt), D65);
    // One bad multiplier discards the whole triple. Its reciprocal would be infinite, negative,
    // zero or not a number.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), NAN}) {
        EXPECT_EQ(as_shot_white_xy_of(base, std::array<float, 3>{2.0f, bad, 1.5f}), D65) << bad;
    }
}

TEST(Rebalance, EqualWhitesGiveIdentityAndNoMatrixGivesNone) {
    const ColorData d = with_forward(camera());
    for (const double k : {3000.0, 5000.0, 7500.0}) {
        const auto m = rebalance(d, at_kelvin(k), at_kelvin(k));
        ASSERT_TRUE(m);
        for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(m->m[i], Mat3::identity().m[i], 1e-12);
    }
    EXPECT_FALSE(rebalance(ColorData{}, D65, D50));

    // From W1 to W2 maps the render of a colour under W1 onto its render under W2.
    const auto w1 = at_kelvin(3500), w2 = at_kelvin(6000);
    const auto t1 = camera_transform_of(d, w1), t2 = camera_transform_of(d, w2);
    const std::array<double, 3> cam{0.3, 0.5, 0.2};
    auto b1 = cam, b2 = cam;
    for (std::size_t i = 0; i < 3; ++i) {
        b1[i] *= t1.gains[i];
        // The gain ratio is taken in float, which rounds by up to about 6e-8 of its value. Using
        // t2's gain directly could differ by that much, far beyond the 1e-12 allowed below.
        b2[i] *= static_cast<double>(t1.gains[i]) * static_cast<double>(t2.gains[i] / t1.gains[i]);
    }
    const auto moved = rebalance(d, w1, w2)->apply(t1.matrix.apply(b1));
    const auto direct = t2.matrix.apply(b2);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(moved[i], direct[i], 1e-12);
}
