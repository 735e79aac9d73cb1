/*
 * Checks how white balance settings become a change of pixel values. The helpers build a synthetic
 * source and settings document; effective_wb resolves the two to a temperature and tint,
 * wb_matrix_for turns that white into an optional 3x3 matrix, and wb_gain applies the matrix to an
 * image. normalize_wb rewrites the stored settings for a source, and has to leave the resolved
 * white where it was. The tests share no state. One of them runs a Python script under
 * ZORVA_TEST_DIR for its reference matrices, so it needs a working interpreter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "python_ref.h"
#include "zorva/color/cct.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/source.h"
#include "zorva/raw/color.h"

namespace ds = zorva::develop::settings;
using zorva::color::Mat3;
using zorva::color::Mat3f;
using zorva::color::temp_tint_to_xy;
using zorva::pipeline::CameraColor;
using zorva::pipeline::SourceInfo;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using ds::WbMode;
using ds::WbScale;
using namespace zorva::pipeline::local;

namespace {

// Each kind stands for one combination of the flags set in source(): no flag, raw with
// relative_wb, raw alone, and raw with fitted_look.
enum class Kind { Jpeg, RelativeRaw, AbsoluteRaw, FittedRaw };

// The defaults 5000 and 8 are the as-shot white that many expected values below rely on. No camera
// is attached here; a test that wants the camera path sets it afterwards.
SourceInfo source(Kind kind, double at = 5000, double an = 8) {
    SourceInfo s;
    s.as_shot_temp = at;
    s.as_shot_tint = an;
    s.raw = kind != Kind::Jpeg;
    s.relative_wb = kind == Kind::RelativeRaw;
    s.fitted_look = kind == Kind::FittedRaw;
    return s;
}

// The argument order differs from the field order of the aggregate: scale comes second here but
// last in d.wb.
ds::DevelopSettings doc(WbMode mode, WbScale scale, double temp, double tint) {
    ds::DevelopSettings d;
    d.wb = {mode, temp, tint, scale};
    return d;
}

// A plausible camera (DNG-like colour and forward matrices under A and D65).
std::shared_ptr<const CameraColor> camera() {
    auto c = std::make_shared<CameraColor>();
    c->data.color_matrix1 =
        Mat3{{0.759047, -0.22787, 0.042531, -0.502563, 1.37732, 0.491076, -0.066877, 0.150947, 0.900094}};
    c->data.color_matrix2 =
        Mat3{{0.482867, -0.070899, -0.024574, -0.489531, 1.16667, 0.274244, -0.123988, 0.201218, 0.610148}};
    c->data.forward_matrix1 =
        Mat3{{0.787201, 0.113043, 0.064052, 0.265374, 0.902211, -0.167585, 0.052744, -0.364541, 1.1369}};
    c->data.forward_matrix2 =
        Mat3{{0.840001, 0.174345, -0.05005, 0.340881, 0.981246, -0.322127, 0.039232, -0.209817, 0.995689}};
    // Codes 17 and 21 are the EXIF light sources for standard light A and D65, so the matrices
    // numbered 1 belong to A and those numbered 2 to D65.
    c->data.calibration_illuminant1 = 17;
    c->data.calibration_illuminant2 = 21;
    // Has to be the same white as the defaults of source(), because the camera and the SourceInfo
    // each carry their own as-shot white.
    c->as_shot_xy = temp_tint_to_xy(5000, 8);
    return c;
}

// Gives the mode as its number, for failure messages.
std::string text(WbMode m) { return std::to_string(static_cast<int>(m)); }

// The rows pin down which value wins. AsShot takes the source's white whatever the document holds.
// JPEG and relative raw rows otherwise use the document's numbers, even under a preset name.
// Absolute raw rows replace a named preset's numbers with fixed ones, so Tungsten with 9000/40
// gives 2850/0, while Auto and Custom keep the document's. Fitted raw on the legacy scale converts
// the document's numbers, presets included.
TEST(EffectiveWb, EverySourceAndMode) {
    struct Case {
        const char* name;
        Kind kind;
        WbMode mode;
        WbScale scale;
        double temp, tint;
        double expected_temp, expected_tint;
        // Zero asks for exact equality, since such rows only select a value. A positive tolerance
        // also marks the row as a legacy conversion, which changes the source it runs against.
        double tolerance;
    };
    // As shot (5000, 8) unless the row is about the legacy conversion, which uses 6500/0 so
    // that a relative value means the same absolute white.
    const Case cases[] = {
        {"jpeg_as_shot", Kind::Jpeg, WbMode::AsShot, WbScale::Kelvin, 3000, 5, 5000, 8, 0},
        {"jpeg_daylight_uses_the_document", Kind::Jpeg, WbMode::Daylight, WbScale::Legacy, 6100, 3, 6100, 3, 0},
        {"jpeg_tungsten_kelvin_uses_the_document", Kind::Jpeg, WbMode::Tungsten, WbScale::Kelvin, 7000, -2, 7000, -2, 0},
        {"jpeg_custom", Kind::Jpeg, WbMode::Custom, WbScale::Legacy, 4200, 11, 4200, 11, 0},
        {"relative_raw_as_shot", Kind::RelativeRaw, WbMode::AsShot, WbScale::Legacy, 3000, 5, 5000, 8, 0},
        {"relative_raw_shade_uses_the_document", Kind::RelativeRaw, WbMode::Shade, WbScale::Kelvin, 8000, 4, 8000, 4, 0},
        {"relative_raw_auto", Kind::RelativeRaw, WbMode::Auto, WbScale::Legacy, 5100, -7, 5100, -7, 0},
        {"raw_as_shot", Kind::AbsoluteRaw, WbMode::AsShot, WbScale::Kelvin, 3000, 5, 5000, 8, 0},
        {"raw_daylight", Kind::AbsoluteRaw, WbMode::Daylight, WbScale::Kelvin, 3000, 5, 5500, 10, 0},
        {"raw_cloudy", Kind::AbsoluteRaw, WbMode::Cloudy, WbScale::Kelvin, 3000, 5, 6500, 10, 0},
        {"raw_shade", Kind::AbsoluteRaw, WbMode::Shade, WbScale::Kelvin, 3000, 5, 7500, 10, 0},
        {"raw_tungsten", Kind::AbsoluteRaw, WbMode::Tungsten, WbScale::Kelvin, 9000, 40, 2850, 0, 0},
        {"raw_fluorescent", Kind::AbsoluteRaw, WbMode::Fluorescent, WbScale::Kelvin, 3000, 5, 3800, 21, 0},
        {"raw_flash", Kind::AbsoluteRaw, WbMode::Flash, WbScale::Kelvin, 3000, 5, 5500, 0, 0},
        {"raw_auto_uses_the_document", Kind::AbsoluteRaw, WbMode::Auto, WbScale::Kelvin, 4321, -3, 4321, -3, 0},
        {"raw_custom_uses_the_document", Kind::AbsoluteRaw, WbMode::Custom, WbScale::Kelvin, 3333, 6, 3333, 6, 0},
        {"raw_legacy_scale_without_fitted_look_keeps_presets", Kind::AbsoluteRaw, WbMode::Tungsten,
         WbScale::Legacy, 6500, 0, 2850, 0, 0},
        {"fitted_as_shot", Kind::FittedRaw, WbMode::AsShot, WbScale::Legacy, 3000, 5, 5000, 8, 0},
        {"fitted_kelvin_daylight", Kind::FittedRaw, WbMode::Daylight, WbScale::Kelvin, 3000, 5, 5500, 10, 0},
        {"fitted_legacy_neutral_is_as_shot", Kind::FittedRaw, WbMode::Custom, WbScale::Legacy, 6500, 0, 5000, 8, 0},
        {"fitted_legacy_daylight_converts_the_document", Kind::FittedRaw, WbMode::Daylight, WbScale::Legacy, 7000,
         -4, 7000, -4, 0.05},
        {"fitted_legacy_custom_converts_the_document", Kind::FittedRaw, WbMode::Custom, WbScale::Legacy, 4400, 5,
         4400, 5, 0.05},
    };
    for (const Case& c : cases) {
        // With an as-shot white of 6500/0 the legacy neutral and the as-shot white coincide, so a
        // legacy 7000/-4 has to come back as 7000/-4 within 0.05.
        const bool converts = c.tolerance > 0;
        const SourceInfo s = converts ? source(c.kind, 6500, 0) : source(c.kind);
        const auto got = effective_wb(s, doc(c.mode, c.scale, c.temp, c.tint));
        if (c.tolerance == 0) {
            EXPECT_EQ(got.temp, c.expected_temp) << c.name;
            EXPECT_EQ(got.tint, c.expected_tint) << c.name;
        } else {
            EXPECT_NEAR(got.temp, c.expected_temp, c.tolerance) << c.name;
            EXPECT_NEAR(got.tint, c.expected_tint, c.tolerance) << c.name;
        }
    }
}

TEST(EffectiveWb, FittedLegacyMovesTheAsShotWhite) {
    // 5500 K is warmer than 6500 K, so the result is warmer than the as-shot 5000 K.
    const auto got = effective_wb(source(Kind::FittedRaw), doc(WbMode::Custom, WbScale::Legacy, 5500, 0));
    // The bounds fix the direction and rough size of the shift, not an exact value. Scaling 5000
    // by 5500/6500, for instance, would give about 4230, well inside them.
    EXPECT_LT(got.temp, 4800);
    EXPECT_GT(got.temp, 3800);
    // A non-finite value cannot be converted and is passed on unchanged.
    const auto inf = std::numeric_limits<double>::infinity();
    const auto kept = effective_wb(source(Kind::FittedRaw), doc(WbMode::Custom, WbScale::Legacy, inf, 3));
    // The whole pair is kept: the tint stays at the document's 3 and does not fall back to the
    // as-shot 8.
    EXPECT_EQ(kept.temp, inf);
    EXPECT_EQ(kept.tint, 3);
}

TEST(LegacyWhite, NeutralIsTheAsShotWhite) {
    for (const auto& [at, an] : std::vector<std::pair<double, double>>{
             {5000, 8}, {2850, 0}, {6500, 0}, {9000, -25}, {3300, 30}}) {
        // 6500/0 is the neutral point of the legacy scale, so for any as-shot white in the list
        // the result must be that white's own chromaticity.
        const auto w = legacy_white(6500, 0, at, an);
        ASSERT_TRUE(w) << at << " " << an;
        const auto xy = temp_tint_to_xy(at, an);
        EXPECT_NEAR(w->x, xy.x, 1e-9) << at << " " << an;
        EXPECT_NEAR(w->y, xy.y, 1e-9) << at << " " << an;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each of the four arguments is made non-finite in turn; one bad value is enough to give no
    // result.
    EXPECT_FALSE(legacy_white(nan, 0, 5000, 0));
    EXPECT_FALSE(legacy_white(6500, inf, 5000, 0));
    EXPECT_FALSE(legacy_white(6500, 0, -inf, 0));
    EXPECT_FALSE(legacy_white(6500, 0, 5000, nan));
}

TEST(NormalizeWb, Cases) {
    struct Case {
        const char* name;
        Kind kind;
        ds::WhiteBalance before;
        ds::WhiteBalance after;
    };
    // Besides the scale, only a legacy value on a fitted raw is rewritten, and its mode must then
    // become Custom. If the Cloudy row kept its mode on the Kelvin scale it would resolve to the
    // preset 6500/10 instead of 5000/8. AsShot ignores the stored numbers, so there they stay as
    // they are. The absolute raw Tungsten row can keep its mode because its preset applies on both
    // scales.
    const Case cases[] = {
        {"jpeg_gets_the_legacy_scale", Kind::Jpeg, {WbMode::Daylight, 6100, 3, WbScale::Kelvin},
         {WbMode::Daylight, 6100, 3, WbScale::Legacy}},
        {"relative_raw_gets_the_legacy_scale", Kind::RelativeRaw, {WbMode::Custom, 4000, 2, WbScale::Kelvin},
         {WbMode::Custom, 4000, 2, WbScale::Legacy}},
        {"absolute_raw_becomes_kelvin", Kind::AbsoluteRaw, {WbMode::Tungsten, 6500, 0, WbScale::Legacy},
         {WbMode::Tungsten, 6500, 0, WbScale::Kelvin}},
        {"absolute_raw_stays_kelvin", Kind::AbsoluteRaw, {WbMode::Custom, 4100, -5, WbScale::Kelvin},
         {WbMode::Custom, 4100, -5, WbScale::Kelvin}},
        {"fitted_neutral_becomes_the_as_shot_white", Kind::FittedRaw, {WbMode::Cloudy, 6500, 0, WbScale::Legacy},
         {WbMode::Custom, 5000, 8, WbScale::Kelvin}},
        {"fitted_as_shot_only_changes_scale", Kind::FittedRaw, {WbMode::AsShot, 4000, 1, WbScale::Legacy},
         {WbMode::AsShot, 4000, 1, WbScale::Kelvin}},
        {"fitted_kelvin_is_kept", Kind::FittedRaw, {WbMode::Daylight, 3000, 1, WbScale::Kelvin},
         {WbMode::Daylight, 3000, 1, WbScale::Kelvin}},
    };
    for (const Case& c : cases) {
        ds::DevelopSettings d;
        d.wb = c.before;
        normalize_wb(d, source(c.kind));
        EXPECT_EQ(d.wb, c.after) << c.name;
    }
    // A converted legacy value lands on the same white as before.
    ds::DevelopSettings d = doc(WbMode::Custom, WbScale::Legacy, 5800, 6);
    const SourceInfo s = source(Kind::FittedRaw);
    // Must be read before normalize_wb, which changes the document in place.
    const auto before = effective_wb(s, d);
    normalize_wb(d, s);
    EXPECT_EQ(d.wb.scale, WbScale::Kelvin);
    EXPECT_EQ(d.wb.mode, WbMode::Custom);
    const auto after = effective_wb(s, d);
    // Exact equality is possible because a Custom value on the Kelvin scale is handed back as
    // stored, so the document must hold the very numbers that effective_wb gave before.
    EXPECT_EQ(after.temp, before.temp);
    EXPECT_EQ(after.tint, before.tint);
}

TEST(WbMatrix, NoneAtTheAsShotWhite) {
    // Being at the as-shot white allows for a tiny difference: 5e-7 in both temperature and tint
    // still yields no matrix, while 2e-6 in temperature alone yields one.
    EXPECT_FALSE(wb_matrix_for(source(Kind::Jpeg), doc(WbMode::Custom, WbScale::Kelvin, 5000 + 5e-7, 8 - 5e-7)));
    EXPECT_TRUE(wb_matrix_for(source(Kind::Jpeg), doc(WbMode::Custom, WbScale::Kelvin, 5000 + 2e-6, 8)));
    // AsShot resolves to 5000/8 and the legacy neutral on the next line does too, so neither needs
    // a matrix although the stored numbers differ from the as-shot ones.
    EXPECT_FALSE(wb_matrix_for(source(Kind::AbsoluteRaw), doc(WbMode::AsShot, WbScale::Kelvin, 3000, 0)));
    EXPECT_FALSE(wb_matrix_for(source(Kind::FittedRaw), doc(WbMode::Custom, WbScale::Legacy, 6500, 0)));

    // Without a matrix only negative channels (and NaN) are clamped to 0.
    RgbImage img(3, 1, std::vector<Rgb>{{-0.1f, 0.5f, 2.0f}, {0.25f, -3.0f, 0.0f},
                                        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.125f}});
    wb_gain(img, std::nullopt, 1.0f);
    // There is no upper clamp: 2.0 passes through, so highlights above 1 survive.
    EXPECT_EQ(img(0, 0), (Rgb{0.0f, 0.5f, 2.0f}));
    EXPECT_EQ(img(1, 0), (Rgb{0.25f, 0.0f, 0.0f}));
    EXPECT_EQ(img(2, 0), (Rgb{0.0f, 1.0f, 0.125f}));
}

TEST(WbMatrix, KeepsTheLuminanceOfWhite) {
    for (const auto& [t, n] : std::vector<std::pair<double, double>>{{2850, 0}, {3800, 21}, {7500, 10}, {12000, -40}}) {
        const auto m = wb_matrix_for(source(Kind::Jpeg), doc(WbMode::Custom, WbScale::Kelvin, t, n));
        ASSERT_TRUE(m);
        const auto white = m->apply({1.0f, 1.0f, 1.0f});
        // The three weights add up to 1, so (1, 1, 1) has luminance 1 before the matrix and must
        // still have it afterwards.
        EXPECT_NEAR(0.2627 * white[0] + 0.678 * white[1] + 0.0593 * white[2], 1.0, 1e-6) << t << " " << n;
        // And it is a real change: a warmer target pulls blue up relative to red.
        if (t < 5000) {
            // The as-shot temperature is 5000, so this covers the 2850 and 3800 rows.
            EXPECT_GT(white[2], white[0]);
        }
    }
}

TEST(WbMatrix, MatchesNumpyFromPublishedConstants) {
    struct Case {
        const char* name;
        Kind kind;
        double at, an;
        ds::WhiteBalance wb;
        // Names the formula the script should use. "kelvin_shade" is known only to this test and
        // is sent as "kelvin" with the preset's numbers filled in.
        const char* how;
    };
    const Case cases[] = {
        {"jpeg_to_tungsten_white", Kind::Jpeg, 6500, 0, {WbMode::Custom, 3200, 0, WbScale::Legacy}, "kelvin"},
        {"jpeg_cooler_greener", Kind::Jpeg, 5200, 6, {WbMode::Custom, 7500, -12, WbScale::Legacy}, "kelvin"},
        {"relative_raw_warm_to_cool", Kind::RelativeRaw, 3000, -3, {WbMode::Auto, 9000, 20, WbScale::Kelvin},
         "kelvin"},
        {"absolute_raw_preset_without_camera", Kind::AbsoluteRaw, 5000, 8, {WbMode::Shade, 0, 0, WbScale::Kelvin},
         "kelvin_shade"},
        {"fitted_legacy_relative_white", Kind::FittedRaw, 5000, 8, {WbMode::Custom, 5600, 4, WbScale::Legacy},
         "legacy"},
    };
    std::string args;
    for (const Case& c : cases) {
        const bool shade = std::string(c.how) == "kelvin_shade";
        // The Shade row stores 0/0 because the preset overrides it; the script knows nothing of
        // presets and is given the resolved 7500/10.
        const double t = shade ? 7500 : c.wb.temp, n = shade ? 10 : c.wb.tint;
        // One space-separated argument per case: the first becomes
        // "6500.000000,0.000000,3200.000000,0.000000,kelvin".
        args += " " + std::to_string(c.at) + "," + std::to_string(c.an) + "," + std::to_string(t) + "," +
                std::to_string(n) + "," + (shade ? "kelvin" : c.how);
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/wb_matrix_ref.py", args, out));
    auto ref = zorva_test::parse_named(out);
    // Results are matched to cases by position, as m0, m1 and so on, so the arguments must be sent
    // in table order.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ds::DevelopSettings d;
        d.wb = c.wb;
        const auto m = wb_matrix_for(source(c.kind, c.at, c.an), d);
        ASSERT_TRUE(m) << c.name;
        const auto& want = ref["m" + std::to_string(i)];
        // Checked before the entries are indexed, so a missing or short matrix stops the test and
        // shows the script's output.
        ASSERT_EQ(want.size(), 9u) << c.name << "\n" << out;
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m->m[k], want[k], 1e-6) << c.name << " entry " << k;
    }
}

TEST(WbMatrix, CameraPathIsTheCameraRebalance) {
    SourceInfo s = source(Kind::AbsoluteRaw);
    s.camera = camera();
    // The white is resolved before the camera is involved: Tungsten becomes 2850/0, and Daylight
    // becomes 5500/10 even on the legacy scale, because the source has no fitted look.
    for (const auto& wb : {ds::WhiteBalance{WbMode::Tungsten, 0, 0, WbScale::Kelvin},
                           ds::WhiteBalance{WbMode::Custom, 7200, -9, WbScale::Kelvin},
                           ds::WhiteBalance{WbMode::Daylight, 0, 0, WbScale::Legacy}}) {
        ds::DevelopSettings d;
        d.wb = wb;
        const auto eff = effective_wb(s, d);
        const auto want = zorva::raw::color::rebalance(s.camera->data, s.camera->as_shot_xy,
                                                       temp_tint_to_xy(eff.temp, eff.tint));
        ASSERT_TRUE(want);
        const auto got = wb_matrix_for(s, d);
        ASSERT_TRUE(got);
        // Compared exactly after narrowing to float, so wb_matrix_for has to give the same floats
        // as calling rebalance directly.
        EXPECT_EQ(*got, want->to_f32()) << text(wb.mode);
    }
    // Relative sources, and cameras without a colour matrix, take the Bradford path.
    const ds::DevelopSettings d = doc(WbMode::Custom, WbScale::Kelvin, 7200, -9);
    SourceInfo relative = source(Kind::RelativeRaw);
    relative.camera = camera();
    SourceInfo plain = source(Kind::RelativeRaw);
    // The camera is attached to only one of the two, so equal results show that a relative source
    // ignores it.
    EXPECT_EQ(wb_matrix_for(relative, d), wb_matrix_for(plain, d));
    SourceInfo no_matrix = source(Kind::AbsoluteRaw);
    no_matrix.camera = std::make_shared<CameraColor>();
    EXPECT_EQ(wb_matrix_for(no_matrix, d), wb_matrix_for(source(Kind::AbsoluteRaw), d));
    // Shows that the camera does change the matrix for this same document; without that, the two
    // equalities above would prove little.
    EXPECT_NE(wb_matrix_for(s, d), wb_matrix_for(source(Kind::AbsoluteRaw), d));
}

TEST(WbGain, MatrixThenGainThenClamp) {
    // Stored row by row: the first three numbers make the new red from the old red, green and
    // blue.
    const Mat3f m{{0.9f, 0.2f, -0.1f, 0.05f, 1.0f, -0.05f, -0.3f, 0.1f, 1.2f}};
    const std::vector<Rgb> px{{0.5f, 0.25f, 0.125f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}};
    // Pixels fill the image row by row, so index 1 is (1, 0) and index 2 is (0, 1).
    RgbImage img(2, 2, px);
    wb_gain(img, m, 1.0f);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const auto& p = px[i];
        // The expected values are worked out in double and clamped only at the end. The last pixel
        // (0, 0, 2) gives -0.2, -0.1 and 2.4, so red and green become 0 and blue stays above 1.
        const double r = 0.9 * p.r + 0.2 * p.g - 0.1 * p.b, g = 0.05 * p.r + 1.0 * p.g - 0.05 * p.b,
                     b = -0.3 * p.r + 0.1 * p.g + 1.2 * p.b;
        const Rgb got = img.pixels()[i];
        EXPECT_NEAR(got.r, std::max(r, 0.0), 1e-6) << i;
        EXPECT_NEAR(got.g, std::max(g, 0.0), 1e-6) << i;
        EXPECT_NEAR(got.b, std::max(b, 0.0), 1e-6) << i;
    }
    // Black stays black; the pure red pixel's negative blue is clamped.
    EXPECT_EQ(img(0, 1), (Rgb{0, 0, 0}));
    // Unclamped, it would be -0.3 x 1.0 = -0.3.
    EXPECT_EQ(img(1, 0).b, 0.0f);
}

}  // namespace
