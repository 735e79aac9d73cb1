// The tone-curve editor's and grading wheels' arithmetic against references worked out
// independently in Python (numpy, colorsys): the parametric curve, the pointer's hue and
// saturation under each modifier, the disc's vertex colours and the point-colour swatches;
// then the point and split-handle limits, the backdrop and the hidden-wheel record.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "python_ref.h"
#include "zorva/ui/panels/edit/curve_math.h"
#include "zorva/ui/panels/edit/swatch.h"
#include "zorva/ui/panels/edit/wheels.h"

namespace zorva::ui::edit_curve_wheel_math {
namespace {

namespace pe = panels::edit;
namespace cv = panels::edit::curve;
using cv::Point;

// Runs the reference script over `lines` and returns its named answers.
std::map<std::string, std::vector<double>> reference(const std::vector<std::string>& lines) {
    // The process id in the name keeps test programs running at the same time from overwriting
    // each other's case file.
    const auto dir = std::filesystem::temp_directory_path() /
                     fmt::format("zorva-curve-wheel-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->random_seed());
    std::filesystem::create_directories(dir);
    {
        // The inner scope closes the stream, so every line is on disk before the script reads the
        // file.
        std::ofstream f(dir / "cases.txt");
        for (const auto& l : lines) f << l << '\n';
    }
    std::string out;
    const bool ran = zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/curve_wheel_ref.py",
                                            (dir / "cases.txt").string(), out);
    // Removed before the result is looked at, so a failed run leaves no folder behind either.
    std::filesystem::remove_all(dir);
    // An empty map reports the failure. Callers assert that it is not empty before they look up a
    // case, since `at` would throw on the missing name.
    if (!ran) return {};
    return zorva_test::parse_named(out);
}

// Runs all cases through the script in one go and then compares sample by sample. The rows vary
// the four amounts, their extremes and splits far from the usual 25, 50 and 75.
TEST(CurveMath, ParametricCurveEqualsTheFormulaOverAmountsAndSplits) {
    struct Case {
        const char* name;
        double highlights, lights, darks, shadows, ss, sm, sh;
    };
    const Case cases[] = {
        {"flat", 0, 0, 0, 0, 25, 50, 75},
        {"all_up", 100, 100, 100, 100, 25, 50, 75},
        {"all_down", -100, -100, -100, -100, 25, 50, 75},
        {"s_curve", 60, 30, -30, -60, 25, 50, 75},
        {"narrow_splits", -40, 80, -80, 40, 10, 20, 30},
        {"wide_splits", 100, -100, 100, -100, 70, 80, 90},
        {"clamped_top", 100, 100, 0, 0, 30, 35, 40},
    };
    std::vector<std::string> lines;
    // The order of the fields is a contract with the script, and the case name is the key its
    // answer is returned under.
    for (const Case& c : cases)
        lines.push_back(fmt::format("parametric {} {} {} {} {} {} {} {}", c.name, c.highlights, c.lights, c.darks,
                                    c.shadows, c.ss, c.sm, c.sh));
    const auto ref = reference(lines);
    ASSERT_FALSE(ref.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        develop::settings::ToneCurve tc;
        tc.highlights = c.highlights, tc.lights = c.lights, tc.darks = c.darks, tc.shadows = c.shadows;
        tc.split_shadows = c.ss, tc.split_mid = c.sm, tc.split_highlights = c.sh;
        const auto got = cv::parametric_samples(tc);
        const auto& want = ref.at(c.name);
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Samples are spaced evenly at 1/64 of the x range, so x is checked against its index
            // alone and only y needs the reference.
            EXPECT_DOUBLE_EQ(got[i].x, static_cast<double>(i) / 64);
            EXPECT_NEAR(got[i].y, want[i], 1e-12) << "sample " << i;
        }
    }
}

// Calls the limit directly, without a panel: a point stays at least 0.01 from each neighbour in x,
// and its y passes through unchanged.
TEST(CurveMath, DraggedPointKeepsOffItsNeighbours) {
    const std::vector<Point> pts{{0, 0}, {0.3, 0.4}, {0.31, 0.45}, {0.315, 0.5}, {0.7, 0.6}, {1, 1}};
    struct Case {
        const char* name;
        std::size_t index;
        Point to, want;
    };
    // Point 4 has neighbours at 0.315 and 1, so it may move from 0.325 to 0.99. Point 2 sits
    // between 0.3 and 0.315, where the limits 0.31 and 0.305 cross, and goes to the midpoint
    // 0.3075. The first and last points have one neighbour each, which gives 0.29 and 0.71.
    const Case cases[] = {
        {"middle_free", 4, {0.5, 0.9}, {0.5, 0.9}},
        {"past_right_neighbour", 4, {0.99, 0.2}, {0.99, 0.2}},
        {"past_left_neighbour", 4, {0.1, 0.2}, {0.325, 0.2}},
        {"stops_short_of_next", 1, {0.9, 0.1}, {0.30, 0.1}},
        {"neighbours_0.015_apart_give_midpoint", 2, {0.6, 0.3}, {0.3075, 0.3}},
        {"first_stays_short_of_next", 0, {0.5, 0.2}, {0.29, 0.2}},
        {"last_stays_past_previous", 5, {0.1, 0.9}, {0.71, 0.9}},
        {"y_is_free", 4, {0.6, 0.0}, {0.6, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point got = cv::constrain(pts, c.index, c.to);
        EXPECT_NEAR(got.x, c.want.x, 1e-12);
        EXPECT_DOUBLE_EQ(got.y, c.want.y);
    }
}

TEST(CurveMath, WorkingPointsSortDropNonFiniteAndFallBackToIdentity) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<Point> stored, want;
    };
    // A point with a NaN or infinite coordinate is dropped first. If fewer than two remain, as in
    // "one_left", the straight line takes their place. Points of equal x keep their stored order,
    // so 0.7 stays ahead of 0.2.
    const Case cases[] = {
        {"empty", {}, {{0, 0}, {1, 1}}},
        {"one_left", {{0.5, 0.5}, {nan, 0.2}}, {{0, 0}, {1, 1}}},
        {"sorted_stably", {{1, 1}, {0.5, 0.7}, {0, 0}, {0.5, 0.2}}, {{0, 0}, {0.5, 0.7}, {0.5, 0.2}, {1, 1}}},
        {"infinite_dropped", {{0, 0}, {0.4, INFINITY}, {1, 1}}, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = cv::working_points(c.stored);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Exact comparison is right here, as the points are only reordered or dropped and
            // never recalculated.
            EXPECT_EQ(got[i].x, c.want[i].x);
            EXPECT_EQ(got[i].y, c.want[i].y);
        }
    }
    std::vector<Point> pts{{0, 0}, {0.5, 0.5}, {1, 1}};
    EXPECT_EQ(cv::insert_point(pts, {0.5, 0.9}), 2U) << "after every point of equal x";
    // The new x of 0.2 falls between the points at 0 and 0.5, so it goes in at index 1.
    EXPECT_EQ(cv::insert_point(pts, {0.2, 0.1}), 1U);
}

TEST(CurveMath, SplitHandlesKeepFiveApartWithinTheirRange) {
    // On this plot a pointer x of 10 means 0 percent and 210 means 100 percent.
    const cv::Plot plot{10, 210, 200};
    struct Case {
        const char* name;
        std::size_t k;
        std::array<double, 3> values;
        double spec_min, spec_max, pointer_x, want;
    };
    // For the crowded middle the limits are 40 + 5 = 45 and 48 - 5 = 43, and the lower one wins.
    // In "stops_short_of_next" a pointer at 200 stands for 95 percent but is held at 50 - 5 = 45.
    // In the last row the pointer is at 131, which is 60.5 percent and rounds up to 61; rounding
    // halves to even would give 60.
    const Case cases[] = {
        {"crowded_middle_sits_at_lower_limit_left", 1, {40, 43, 48}, 20, 80, 10, 45},
        {"crowded_middle_sits_at_lower_limit_right", 1, {40, 43, 48}, 20, 80, 210, 45},
        {"stops_short_of_next", 0, {25, 50, 75}, 10, 70, 200, 45},
        {"stops_short_of_previous", 2, {25, 50, 75}, 30, 90, 10, 55},
        {"never_below_spec_min", 0, {25, 50, 75}, 10, 70, 0, 10},
        {"never_above_spec_max", 2, {25, 50, 75}, 30, 90, 210, 90},
        {"rounds_half_away", 1, {25, 50, 75}, 20, 80, 10 + 200 * 0.605, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Range r = cv::split_range(c.k, c.values, c.spec_min, c.spec_max);
        EXPECT_DOUBLE_EQ(cv::split_value(plot, c.pointer_x, r), c.want);
    }
}

TEST(CurveMath, HdrBackdropUsesOnlyBinsBelowSdrWhite) {
    raster::Histogram h = raster::Histogram::empty(raster::HdrBins{128, 3});
    // The bins from 128 on are a hundred times taller. If they counted towards the peak or were
    // drawn, the heights could not all be 1.
    for (std::size_t i = 0; i < 256; ++i) h.luma[i] = i < 128 ? 10 : 1000;
    const auto heights = cv::backdrop_heights(h, "luma");
    for (std::size_t i = 0; i < 256; ++i) EXPECT_DOUBLE_EQ(heights[i], 1.0) << i;
    // The same counts without the HDR record use all 256 bins. The peak is now 1000, so the low
    // bins shrink to the square root of 10/1000, which is 0.1.
    h.hdr.reset();
    const auto sdr = cv::backdrop_heights(h, "luma");
    EXPECT_NEAR(sdr[0], std::sqrt(10.0 / 1000), 1e-12);
    EXPECT_DOUBLE_EQ(sdr[255], 1.0);
    // A bin of its own near an end is averaged over the bins that exist.
    raster::Histogram one = raster::Histogram::empty();
    // Each bin is averaged with up to two bins on either side. Bin 0 has three bins to share 300,
    // giving 100, which is the peak; bin 1 has four, giving 75; bin 3 no longer reaches bin 0 and
    // stays at zero.
    one.r[0] = 300;
    const auto r = cv::backdrop_heights(one, "red");
    EXPECT_DOUBLE_EQ(r[0], 1.0);
    EXPECT_NEAR(r[1], std::sqrt(75.0 / 100), 1e-12);
    EXPECT_DOUBLE_EQ(r[3], 0.0);
    // With no counts at all the peak is raised to 1, so the division gives 0 and not NaN.
    EXPECT_DOUBLE_EQ(cv::backdrop_heights(raster::Histogram::empty(), "luma")[7], 0.0) << "peak at least 1";
}

TEST(GradingWheelMath, PointerGivesHueAndSaturationUnderEachModifier) {
    struct Case {
        const char* name;
        double h, s;
        // Offsets from the wheel's centre in screen pixels, so a negative y lies above it. The
        // first is where the button went down and the second is where the pointer is now.
        kit::Vec2 grab_at, now;
        bool shift, ctrl, alt;
    };
    const float r = 40;
    const Case cases[] = {
        {"plain_right", 0, 0, {20, 0}, {20, 0}, false, false, false},
        {"plain_up_left", 200, 50, {-10, -10}, {-15, -25}, false, false, false},
        {"plain_outside_disc", 90, 30, {0, 0}, {-90, 60}, false, false, false},
        {"shift_keeps_hue", 120, 50, {0, 0}, {-5, -30}, true, false, false},
        {"shift_opposite_side_gives_zero", 45, 60, {0, 0}, {-20, 20}, true, false, false},
        {"shift_from_zero_saturation_takes_direction", 300, 0, {-12, -16}, {-24, -32}, true, false, false},
        {"ctrl_keeps_saturation", 10, 70, {0, 0}, {0, 30}, false, true, false},
        {"shift_and_ctrl_is_shift", 10, 70, {0, 0}, {10, -3}, true, true, false},
        {"alt_fine_from_grab", 30, 50, {17.3f, -10}, {27.3f, 10}, false, false, true},
        {"alt_with_shift", 30, 50, {5, 5}, {45, -15}, true, false, true},
        {"negative_stored_hue", -90, 50, {0, 0}, {0, 0}, true, false, false},
        {"radius_below_one", 0, 0, {1, 0}, {0.5f, 0.5f}, false, false, false},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        // The radius is picked by case name both here and in the comparison loop below. The two
        // must agree, or the script and the code would answer for different wheels.
        const float radius = std::string_view(c.name) == "radius_below_one" ? 0.5f : r;
        lines.push_back(fmt::format("wheel {} {} {} {} {} {} {} {} {} {} {}", c.name, c.h, c.s, c.grab_at.x, c.grab_at.y,
                                    c.now.x, c.now.y, radius, int(c.shift), int(c.ctrl), int(c.alt)));
    }
    const auto ref = reference(lines);
    ASSERT_FALSE(ref.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float radius = std::string_view(c.name) == "radius_below_one" ? 0.5f : r;
        const pe::WheelMods mods = pe::WheelMods::of({.alt = c.alt, .ctrl = c.ctrl, .shift = c.shift, .command = c.ctrl});
        // The grab records the stored hue and saturation and the place of the press. The result is
        // then worked out from that record and the present pointer position, not from the values
        // of the previous move.
        const pe::WheelGrab grab = pe::make_grab(c.h, c.s, c.grab_at, mods);
        const pe::HueSat got = pe::pointer_hue_sat(grab, mods, c.now, radius);
        const auto& want = ref.at(c.name);
        // Compared without a tolerance, so both sides have to round in the same way.
        EXPECT_EQ(got.hue, want.at(0));
        EXPECT_EQ(got.sat, want.at(1));
    }
}

TEST(GradingWheelMath, ModifiersAndGrabEdgeCases) {
    // The flags are shift, ctrl and alt in that order. Shift wins when it is held together with
    // the command key, so only one of the two restrictions applies at a time.
    EXPECT_EQ(pe::WheelMods::of({.shift = true, .command = true}), (pe::WheelMods{true, false, false}));
    EXPECT_EQ(pe::WheelMods::of({.ctrl = true}), (pe::WheelMods{false, true, false}));
    EXPECT_EQ(pe::WheelMods::of({.alt = true}), (pe::WheelMods{false, false, true}));
    // A saturation that is not a number: 0, and the pointer's direction as the hue.
    const pe::WheelGrab g = pe::make_grab(40, std::nan(""), {0, -10}, {});
    EXPECT_EQ(g.start_sat, 0);
    EXPECT_FLOAT_EQ(g.start_hue, 90);
    // Pressing Alt mid-drag re-anchors where the handle is: no jump.
    const pe::WheelMods fine{false, false, true};
    const pe::WheelGrab anchored = pe::make_grab(60, 50, {30, -20}, fine);
    // The pointer has not moved since the grab, so the stored 60 and 50 come back unchanged.
    // Taking the hue from the pointer's direction would give about 34 instead.
    EXPECT_EQ(pe::pointer_hue_sat(anchored, fine, {30, -20}, 40), (pe::HueSat{60, 50}));
    EXPECT_FLOAT_EQ(pe::single_wheel_radius(100), 40);
    EXPECT_FLOAT_EQ(pe::single_wheel_radius(300), 80);
    EXPECT_FLOAT_EQ(pe::single_wheel_radius(200), 60);
    // Stored names are matched exactly, capitals included. "Shadows" and an empty name are not
    // known views, so the three-wheel view is shown.
    for (const auto& [stored, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Shadows", "3way"}, {"", "3way"}, {"global", "global"}, {"midtones", "midtones"}})
        EXPECT_EQ(pe::grading_view(stored), shown) << stored;
}

TEST(GradingWheelMath, DiscVertexColoursEqualColorsys) {
    const auto ref = reference({"disc"});
    ASSERT_FALSE(ref.empty());
    const auto& want = ref.at("disc");
    const pe::DiscMesh mesh = pe::disc_mesh({100, 100}, 50);
    // One centre vertex and 12 rings of 73. A ring has 72 steps of 5 degrees, and its closing
    // vertex repeats the first.
    ASSERT_EQ(mesh.colours.size(), 1U + 12 * 73);
    ASSERT_EQ(want.size(), mesh.colours.size() * 3);
    // The reference is a flat list with red, green and blue for each vertex, hence the stride of
    // 3. Alpha is not part of it and must be 255 throughout.
    for (std::size_t i = 0; i < mesh.colours.size(); ++i) {
        const kit::Color32 c = mesh.colours[i];
        EXPECT_EQ(c.r, want[3 * i]) << i;
        EXPECT_EQ(c.g, want[3 * i + 1]) << i;
        EXPECT_EQ(c.b, want[3 * i + 2]) << i;
        EXPECT_EQ(c.a, 255);
    }
    // Ring 12 at 90 degrees lies straight up; the fan and the quads cover 72 + 11 × 144 triangles.
    EXPECT_NEAR(mesh.vertices[1 + 11 * 73 + 18].x, 100, 1e-4);
    EXPECT_NEAR(mesh.vertices[1 + 11 * 73 + 18].y, 50, 1e-4);
    // The innermost ring is a fan of 72 triangles. Each of the 11 bands outside it has 72 quads of
    // two triangles, so there are 1656 triangles and 4968 indices.
    EXPECT_EQ(mesh.indices.size(), 3U * (72 + 11 * 144));
}

// The record holds one photo's id and a flag for each of three wheels. An empty optional is the
// only form of "nothing hidden", so clearing the last flag drops the whole record.
TEST(GradingWheelMath, HiddenWheelsBelongToOnePhoto) {
    using H = state::HiddenGrading;
    std::optional<H> h;
    h = pe::toggle_wheel(h, 1, 1);
    EXPECT_EQ(h, (H{1, {false, true, false}}));
    EXPECT_TRUE(pe::wheel_hidden(h, 1, 1));
    EXPECT_FALSE(pe::wheel_hidden(h, 2, 1)) << "no effect on another photo";
    h = pe::toggle_wheel(h, 2, 0);
    EXPECT_EQ(h, (H{2, {true, false, false}})) << "another photo's record is replaced";
    h = pe::toggle_wheel(h, 2, 0);
    EXPECT_EQ(h, std::nullopt) << "never three false flags";
    EXPECT_EQ(pe::toggle_wheel(std::nullopt, 1, 3), std::nullopt) << "the global wheel is never hidden";
    // Index 3 is the global wheel, which has no flag of its own. The answer stays false even when
    // all three flags are set, and the flags must not be indexed with it.
    EXPECT_FALSE(pe::wheel_hidden(H{1, {true, true, true}}, 1, 3));
}

TEST(PointColorSwatch, EqualsTheOkLabReference) {
    struct Case {
        const char* name;
        double L, c, h;
    };
    // Besides ordinary colours, the rows cover values that need limiting: chroma too strong for
    // the display range, lightness above 1 and a negative hue, where -120 is the same angle as
    // 240.
    const Case cases[] = {
        {"grey", 0.5, 0, 0},        {"black", 0, 0, 0},          {"white", 1, 0, 0},
        {"red", 0.63, 0.22, 29},    {"sky", 0.7, 0.1, 240},      {"skin", 0.75, 0.06, 60},
        {"green_out_of_gamut", 0.8, 0.35, 140}, {"deep_blue_out", 0.35, 0.3, 264}, {"over_white", 1.2, 0.05, 90},
        {"negative_hue", 0.6, 0.12, -120},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases) lines.push_back(fmt::format("swatch {} {} {} {}", c.name, c.L, c.c, c.h));
    const auto ref = reference(lines);
    ASSERT_FALSE(ref.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = pe::swatch_rgb(c.L, c.c, c.h);
        const auto& want = ref.at(c.name);
        // The channels must match exactly, so the conversion, the limiting and the rounding all
        // have to agree with the reference.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], want.at(i)) << i;
    }
}

TEST(ColorMixerBands, StoredModeAndBlackAndWhiteTest) {
    // A name that is not one of the mixer's bands, such as "cyan" or "hue", falls back to red.
    // Known names pass through as they are.
    for (const auto& [stored, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Red", "red"}, {"cyan", "red"}, {"hue", "red"}, {"aqua", "aqua"}, {"magenta", "magenta"}})
        EXPECT_EQ(pe::mixer_band(stored), shown) << stored;
    struct Case {
        const char* profile;
        develop::settings::Treatment treatment;
        bool bw;
    };
    using T = develop::settings::Treatment;
    // Either the treatment or the profile is enough to make a photo black and white. For profiles
    // it takes "bn.mono" or an id that goes on after "bn.bw."; the bare "bn.bw" and the similar
    // "bn.bwx" do not count.
    const Case cases[] = {{"bn.color", T::Color, false}, {"bn.mono", T::Color, true}, {"bn.bw.selenium", T::Color, true},
                          {"bn.bw", T::Color, false},    {"bn.bwx", T::Color, false}, {"bn.color", T::Bw, true}};
    for (const Case& c : cases) {
        develop::settings::DevelopSettings d;
        d.profile.id = c.profile;
        d.treatment = c.treatment;
        EXPECT_EQ(pe::black_and_white(d), c.bw) << c.profile;
    }
}

}  // namespace
}  // namespace zorva::ui::edit_curve_wheel_math
