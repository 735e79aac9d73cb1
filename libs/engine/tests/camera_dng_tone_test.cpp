// The tone-only fit of a DNG with its own colour: which DNGs get it, the attempts it makes with
// the DNG's colour declared, its refusals (a small preview, another framing, a tone that clips)
// and the embedded vignetting taken out of the raw side first. Its lines follow ZORVA_PROFILE
// as it is at each line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "camera_look_fixture.h"
#include "zorva/engine/develop/camera_preview/driver.h"
#include "zorva/looks/look.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/pipeline/optics/lens.h"
#include "zorva/raw/profile.h"
#include "zorva/raw/tone_curve.h"

namespace camera_dng_tone {
namespace {

namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;
namespace fx = camera_proxy_fixture;
namespace lf = camera_look_fixture;
using zorva::pipeline::tone::CameraTone;
using zorva::raster::RgbImage;

// Knots of a tone that levels off at `top`. The x values grow by 1.26 a step from 0.0008 to about
// 1.03 at k = 31. Up there the exponential is practically 1, and the small last term, which
// shrinks as k grows, keeps each y above the one before; at k = 31 it is 0.
CameraTone tone_reaching(float top) {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        const float x = 0.0008f * std::pow(1.26f, static_cast<float>(k));
        knots[k] = {x, top * (1.0f - std::exp(-x / 0.05f)) - 0.00001f * static_cast<float>(31 - k)};
    }
    return *CameraTone::make(knots);
}

// The two members go together: raw is decoded from the bytes in file, and the fit is handed both.
struct Dng {
    fx::Blob file;
    zorva::raw::RawImage raw;
};

// The proxy fixture's DNG with its own matrix and a preview of the window (u0, 0)-(u0 + 1, 1).
Dng dng_with_preview(const zorva_test::TempDir& dir, std::size_t w, std::size_t h, double u0 = 0) {
    // The sensor side is the same for each call; only the size of the preview and its window vary.
    // A u0 other than 0 shifts the preview against the raw by that fraction of the width.
    const auto sensor = fx::sensor(768, 512, {0, 0, 768, 512});
    Dng d;
    d.file = lf::look_file(sensor, fx::preview_jpeg(w, h, u0, 0, u0 + 1, 1, dir, 92), {});
    d.raw = lf::decoded_as(d.file, zorva::raw::RawFormat::Dng, lf::Matrix::kept);
    return d;
}

// The white point is worked out first from the multipliers, because the transform depends on it.
// The tests that change a raw call this again after the change.
zorva::raw::color::CameraTransform transform_of(const zorva::raw::RawImage& raw) {
    return zorva::raw::color::camera_transform_of(
        raw.color, zorva::raw::color::as_shot_white_xy_of(raw.color, raw.wb_multipliers));
}

// What the fit was asked, and the look it answers with.
struct Asked {
    // The first two vectors grow together, one entry per call of the fit, so entry i of each
    // describes the same attempt.
    std::vector<lk::Attempt> attempts;
    std::vector<bool> declared_identity;
    RgbImage first_source;
};

// Builds a fit that records what it is asked. It keeps a reference to `asked`, which must outlive
// the returned function, and a copy of the tone. Without a tone it refuses each attempt, so the
// search runs to its end.
cp::AttemptFn answering(Asked& asked, std::optional<CameraTone> tone) {
    return [&asked, tone](const RgbImage& raw, const RgbImage&, const std::optional<lk::DeclaredColour>& d,
                          const lk::Attempt& a) -> std::optional<lk::CameraLook> {
        // Tested before the push below; the other way round the list would never be empty here and
        // no source would be kept.
        if (asked.attempts.empty()) asked.first_source = raw;
        asked.attempts.push_back(a);
        // True only when a colour was declared, its matrix is the identity and it has no table.
        asked.declared_identity.push_back(d && d->matrix == zorva::color::Mat3::identity() && !d->table);
        if (!tone) return std::nullopt;
        lk::CameraLook look;
        look.matrix = zorva::color::Mat3::diag(2, 2, 2);  // the path keeps the DNG's colour
        look.tone = *tone;
        return look;
    };
}

// The path's own lines; the fit's steps have theirs, read once per process.
std::string dng_tone_lines(const std::string& text) {
    // Keeps the lines that begin with the path's mark and ends each with a newline, also a last
    // one that had none. Other steps may write to the same stream, so the tests compare this
    // extract and not the whole text.
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // find gives npos when no newline is left; min turns that into the end of the text, and
        // the next start then lies past it and ends the loop.
        const auto end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, 8, "DNGTONE ") == 0) out += text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return out;
}

// Runs the path with ZORVA_PROFILE set, and gives back its standard error.
std::string lines_of_run(const Dng& d, const cp::AttemptFn& fit, std::optional<lk::CameraLook>& out,
                         const std::optional<zorva::develop::settings::EmbeddedLens>& lens = std::nullopt) {
    ::setenv("ZORVA_PROFILE", "1", 1);
    testing::internal::CaptureStderr();
    // The call sits between setting and unsetting the variable, so the runs that follow start
    // without it.
    out = cp::fit_dng_tone(d.raw, d.file, transform_of(d.raw), lens, fit);
    const std::string text = testing::internal::GetCapturedStderr();
    ::unsetenv("ZORVA_PROFILE");
    return dng_tone_lines(text);
}

TEST(CameraDngTone, AcceptedWithTheDngsOwnColourAfterFourDeclaredAttempts) {
    const zorva_test::TempDir dir;
    const Dng d = dng_with_preview(dir, 720, 480);
    ASSERT_TRUE(cp::wants_dng_tone(d.raw, transform_of(d.raw)));
    Asked refused;
    std::optional<lk::CameraLook> look;
    EXPECT_EQ(lines_of_run(d, answering(refused, std::nullopt), look), "DNGTONE refused fit\n");
    EXPECT_FALSE(look);
    // All four attempts share their second and fourth values. The third changes fastest and the
    // first slowest.
    const std::vector<lk::Attempt> order = {{0, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}};
    EXPECT_EQ(refused.attempts, order);
    EXPECT_EQ(refused.declared_identity, std::vector<bool>(4, true));

    Asked asked;
    const CameraTone gentle = tone_reaching(0.95f);
    EXPECT_EQ(lines_of_run(d, answering(asked, gentle), look), "DNGTONE accepted\n");
    ASSERT_TRUE(look);
    // The answered look carried a diagonal of 2, so an identity here shows that the path replaced
    // the fit's matrix while it kept the tone.
    EXPECT_EQ(look->matrix, zorva::color::Mat3::identity());
    EXPECT_FALSE(look->hue_sat);
    EXPECT_EQ(look->tone, gentle);
    // The first attempt was accepted, so the other three were not asked for.
    EXPECT_EQ(asked.attempts.size(), 1u);

    // Without the variable, nothing is written.
    testing::internal::CaptureStderr();
    Asked quiet;
    EXPECT_TRUE(cp::fit_dng_tone(d.raw, d.file, transform_of(d.raw), std::nullopt, answering(quiet, gentle)));
    EXPECT_EQ(dng_tone_lines(testing::internal::GetCapturedStderr()), "");
}

TEST(CameraDngTone, RefusedForASmallPreviewAnotherFramingOrATheClippingTone) {
    const zorva_test::TempDir dir;
    const struct {
        const char* name;
        Dng dng;
        // The level that the answered tone reaches: 0.95 stays clear of white, 0.9999 all but
        // touches it.
        float top;
        const char* line;
    } cases[] = {
        {"a preview at half the raw's size", dng_with_preview(dir, 384, 256), 0.95f, "DNGTONE refused preview\n"},
        {"the preview two proxy pixels over", dng_with_preview(dir, 720, 480, 2.0 / 96), 0.95f,
         "DNGTONE refused structure\n"},
        {"a tone that clips what neither the preview nor the default clips", dng_with_preview(dir, 720, 480), 0.9999f,
         "DNGTONE refused clip\n"},
    };
    for (const auto& c : cases) {
        Asked asked;
        std::optional<lk::CameraLook> look;
        EXPECT_EQ(lines_of_run(c.dng, answering(asked, tone_reaching(c.top)), look), c.line) << c.name;
        EXPECT_FALSE(look) << c.name;
    }
}

TEST(CameraDngTone, OnlyDngsWithMatricesAndNoToneOfTheirOwn) {
    const zorva_test::TempDir dir;
    const Dng d = dng_with_preview(dir, 720, 480);
    const auto curve = [](std::vector<double> v) { return zorva::raw::profile::ToneCurve::from_tag(v); };
    zorva::raw::profile::HsvTable table;
    // One hue by two saturations by one value needs two entries. They shift nothing and scale by
    // 1, so the table is refused for being there, not for its effect.
    table.hue_divisions = 1;
    table.sat_divisions = 2;
    table.val_divisions = 1;
    table.data = {{0, 1, 1}, {0, 1, 1}};
    const struct {
        const char* name;
        std::function<void(zorva::raw::RawImage&)> change;
        bool wanted;
    } cases[] = {
        {"no curve", [](auto&) {}, true},
        {"an identity curve",
         [&](auto& r) {
             r.color.camera_profile.tone_curve = curve({0, 0, 1, 1});
         },
         true},
        {"a curve 0.004 off",
         [&](auto& r) {
             r.color.camera_profile.tone_curve = curve({0, 0, 0.5, 0.504, 1, 1});
         },
         true},
        {"a curve 0.02 off",
         [&](auto& r) {
             r.color.camera_profile.tone_curve = curve({0, 0, 0.5, 0.52, 1, 1});
         },
         false},
        {"a look table", [&](auto& r) { r.color.camera_profile.look_table = table; }, false},
        {"a gain table map", [](auto& r) { r.color.gain_table_map.emplace(); }, false},
        {"no matrix", [](auto& r) { r.color.color_matrix1.reset(); }, false},
        {"not a DNG", [](auto& r) { r.format = zorva::raw::RawFormat::OtherTiff; }, false},
    };
    for (const auto& c : cases) {
        // Each case changes a fresh copy, so the changes do not add up from one case to the next.
        auto raw = d.raw;
        c.change(raw);
        // The transform is computed from the changed raw, so the case without a matrix is judged
        // on a transform that lacks it too.
        EXPECT_EQ(cp::wants_dng_tone(raw, transform_of(raw)), c.wanted) << c.name;
        // starting_colour takes the path for exactly these.
        auto again = raw;
        ::setenv("ZORVA_PROFILE", "1", 1);
        // The fit passed below refuses each attempt, which is enough: the path writes a DNGTONE
        // line for a refusal as well, so the line shows that the path was taken.
        testing::internal::CaptureStderr();
        (void)cp::starting_colour_with(again, d.file, std::nullopt, std::nullopt,
                                       [](const RgbImage&, const RgbImage&, const std::optional<lk::DeclaredColour>&,
                                          const lk::Attempt&) { return std::optional<lk::CameraLook>(); });
        const std::string text = testing::internal::GetCapturedStderr();
        ::unsetenv("ZORVA_PROFILE");
        EXPECT_EQ(text.find("DNGTONE") != std::string::npos, c.wanted && c.name != std::string("not a DNG"))
            << c.name << text;
    }
}

// Runs the same DNG without and with an embedded vignette and compares the raw sides the fit
// received. Their ratio at a pixel has to be the lens model's gain there. Both fits refuse, since
// only their input matters.
TEST(CameraDngTone, EmbeddedVignettingIsTakenOutOfTheRawSide) {
    const zorva_test::TempDir dir;
    const Dng d = dng_with_preview(dir, 720, 480);
    zorva::develop::settings::EmbeddedLens lens;
    zorva::develop::settings::EmbeddedVignette v;
    v.k = {0.2, 0, 0, 0, 0};
    v.center = {0.5, 0.5};
    v.radius = 0.5;
    lens.vignette = v;
    Asked plain, corrected;
    std::optional<lk::CameraLook> look;
    (void)lines_of_run(d, answering(plain, std::nullopt), look);
    (void)lines_of_run(d, answering(corrected, std::nullopt), look, lens);
    // Equal widths, so that the same x and y name the same place in both images.
    ASSERT_EQ(plain.first_source.width(), corrected.first_source.width());
    const double w = static_cast<double>(plain.first_source.width()),
                 h = static_cast<double>(plain.first_source.height());
    // The corner, a point near the middle, the right edge and the bottom row, so that small and
    // large distances from the centre are both covered.
    for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {47, 31}, {95, 10}, {20, 63}}) {
        const auto a = plain.first_source(x, y), b = corrected.first_source(x, y);
        if (!std::isfinite(a.g)) continue;  // clipped
        // The half added to x and y puts the point at the pixel's centre. The tolerance is a
        // fraction of the gain.
        const double g = zorva::pipeline::optics::embedded_vignette_gain(v, x + 0.5, y + 0.5, w, h);
        EXPECT_NEAR(b.g / a.g, g, 1e-5 * g) << x << "," << y;
    }
}

// Points are continuous positions, so a mirrored x is 96 - 10 = 86 and not 85. Codes 0 to 3 keep
// the axes; 4 to 7 swap them along with width and height, as code 5 turns (10, 20) into (64 - 20,
// 10) = (44, 10) in a 64 x 96 frame.
TEST(CameraDngTone, ProxyPointsInTheSensorFrame) {
    // A 96 x 64 proxy; (10, 20) under each orientation code.
    const struct {
        std::uint8_t code;
        cp::SensorPoint want;
    } cases[] = {
        {0, {10, 20, 96, 64}}, {1, {86, 20, 96, 64}}, {2, {86, 44, 96, 64}}, {3, {10, 44, 96, 64}},
        {4, {20, 10, 64, 96}}, {5, {44, 10, 64, 96}}, {6, {44, 86, 64, 96}}, {7, {20, 86, 64, 96}},
    };
    for (const auto& c : cases) {
        const auto got = cp::to_sensor_frame(c.code, 10, 20, 96, 64);
        EXPECT_EQ(got.x, c.want.x) << int(c.code);
        EXPECT_EQ(got.y, c.want.y) << int(c.code);
        EXPECT_EQ(got.width, c.want.width) << int(c.code);
        EXPECT_EQ(got.height, c.want.height) << int(c.code);
    }
}

// The DNG tone curve and the profile-table kernel the fit runs the raw side through.
CameraTone early_tone() {
    // A tone that is at its top well before x = 1: 0.2 + 0.03 * 27 = 1.01 is cut to 0.999 at k =
    // 27, where x is about 0.6.
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        const float x = 0.0005f * std::pow(1.3f, static_cast<float>(k));
        knots[k] = {x, std::min(0.999f, 0.2f + 0.03f * static_cast<float>(k))};
    }
    return *CameraTone::make(knots);
}

TEST(CameraDngTone, SamplesTheToneFromZeroToOneCappedAtOne) {
    const CameraTone tone = early_tone();
    const auto curve = lk::dng_tone_curve(tone);
    ASSERT_TRUE(curve);
    // The point at zero and 257 more from 2^-12 up to 1.
    ASSERT_EQ(curve->points.size(), 258u);
    EXPECT_EQ(curve->points.front(), (zorva::raw::profile::CurvePoint{0, 0}));
    EXPECT_EQ(curve->points[1].x, std::exp2(-12.0f));
    EXPECT_EQ(curve->points.back().x, 1.0f);
    for (std::size_t i = 1; i < curve->points.size(); ++i) {
        const auto& p = curve->points[i];
        EXPECT_LE(p.y, 1.0f) << i;
        // Compared exactly, since each point is meant to hold the tone's own value at its x, with
        // 1 as the limit.
        EXPECT_EQ(p.y, std::min(tone.apply(p.x), 1.0f)) << i;
    }
}

// The two matrices are inverses of each other, so with no table between them the trip there and
// back must return each pixel, within 1e-6 for float rounding.
TEST(CameraDngTone, KernelWithoutTablesIsTheIdentity) {
    zorva::raw::profile::ProfileTables tables;
    const auto forward = lk::table_space_matrix();
    tables.to_profile = forward.to_f32();
    tables.from_profile = forward.inverse().to_f32();
    zorva::raster::RgbImage image(7, 5, zorva::raster::PixelVec<zorva::raster::Rgb>(35));
    std::mt19937 rng(3);
    // Goes up to 1.2, so values above 1 have to pass unchanged too. The fixed seed gives the same
    // pixels on each run.
    std::uniform_real_distribution<float> u(0.0f, 1.2f);
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x) image(x, y) = {u(rng), u(rng), u(rng)};
    // A copy, because fit_dng_tone writes its result into the image it is given.
    const auto before = image;
    lk::fit_dng_tone(image, tables, 1.6f);
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x) {
            EXPECT_NEAR(image(x, y).r, before(x, y).r, 1e-6);
            EXPECT_NEAR(image(x, y).g, before(x, y).g, 1e-6);
            EXPECT_NEAR(image(x, y).b, before(x, y).b, 1e-6);
        }
}

}  // namespace
}  // namespace camera_dng_tone
