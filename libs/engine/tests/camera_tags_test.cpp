// The starting colour as DNG colour data: the raw's lens geometry, the neutral and matrices of
// the tags, what exiftool reads back from our writer's DNG, and the opcode list kept while the
// colour is fitted for export.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "camera_look_fixture.h"
#include "shared_tools.h"
#include "zorva/engine/develop/camera_preview.h"
#include "zorva/looks/tags.h"
#include "zorva/looks/tone_fit.h"
#include "zorva/json/value_dump.h"

namespace camera_tags {
namespace {

namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;
namespace fx = camera_proxy_fixture;
namespace lf = camera_look_fixture;
namespace op = zorva::raw::opcodes;
using zorva::color::Mat3;
using zorva::pipeline::tone::CameraTone;

// Each entry of `sets` is the coefficient set of one plane. The centre falls to 0.5, 0.5 unless a
// case moves it.
op::Opcode rectilinear(std::vector<std::array<double, 6>> sets, double cx = 0.5, double cy = 0.5) {
    return {op::WarpRectilinear{std::move(sets), cx, cy}};
}
op::Opcode rectilinear2(bool optional) {
    op::WarpRectilinear2 w;
    w.sets.push_back({});
    w.optional = optional;
    return {w};
}

// lens_geometry takes the first WarpRectilinear that has a plane, a centre within 0 to 1 on both
// axes and radial terms that are numbers. One that fails is passed over and the search goes on. A
// WarpRectilinear2 at either end of the list, optional or not, leaves no geometry at all, even
// when usable warps stand beside it.
TEST(CameraTags, LensGeometryOfTheFirstUsableRectilinearWarp) {
    // Only `one` carries tangential terms (0.1 and 0.2), so the cases that expect it also show
    // that the last two coefficients come back as zero.
    const std::array<double, 6> one{1.01, -0.02, 0.003, -0.0004, 0.1, 0.2}, two{1.1, 0.2, 0.3, 0.4, 0, 0},
        three{1.5, 0.5, 0.25, 0.125, 0, 0};
    const auto g = [](std::array<double, 6> set, double cx, double cy) {
        return std::optional(lk::LensGeometry{{set[0], set[1], set[2], set[3], 0, 0}, cx, cy});
    };
    const struct {
        const char* name;
        std::vector<op::Opcode> list;
        std::optional<lk::LensGeometry> expected;
    } cases[] = {
        {"empty list", {}, std::nullopt},
        {"one plane gives plane 0", {rectilinear({one}, 0.4, 0.6)}, g(one, 0.4, 0.6)},
        {"three planes give plane 1", {rectilinear({one, two, three})}, g(two, 0.5, 0.5)},
        {"no planes is skipped", {rectilinear({}), rectilinear({three})}, g(three, 0.5, 0.5)},
        {"cx 1.2 is skipped for the next", {rectilinear({one}, 1.2), rectilinear({two}, 0.3)}, g(two, 0.3, 0.5)},
        {"cx 1.2 and none left", {rectilinear({one}, 1.2)}, std::nullopt},
        {"cy below 0", {rectilinear({one}, 0.5, -0.01)}, std::nullopt},
        {"centre at the edges", {rectilinear({one}, 0.0, 1.0)}, g(one, 0.0, 1.0)},
        {"radial NaN", {rectilinear({{1, NAN, 0, 0, 0, 0}}), rectilinear({one})}, g(one, 0.5, 0.5)},
        {"tangential NaN is not read", {rectilinear({{1, 0, 0, 0, NAN, INFINITY}})}, g({1, 0, 0, 0, 0, 0}, 0.5, 0.5)},
        {"a WarpRectilinear2 before", {rectilinear2(false), rectilinear({one})}, std::nullopt},
        {"a WarpRectilinear2 after", {rectilinear({one}), rectilinear2(false)}, std::nullopt},
        {"a skipped WarpRectilinear2 still counts",
         {rectilinear2(true), rectilinear({one}), rectilinear({two})},
         std::nullopt},
        {"fisheye and vignette are not geometry",
         {op::Opcode{op::WarpFisheye{{{1, 0, 0, 0}}, 0.5, 0.5}}, op::Opcode{op::FixVignetteRadial{}},
          rectilinear({three})},
         g(three, 0.5, 0.5)},
    };
    for (const auto& c : cases) {
        const auto got = lk::lens_geometry(c.list);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->coefficients, c.expected->coefficients) << c.name;
        EXPECT_EQ(got->cx, c.expected->cx) << c.name;
        EXPECT_EQ(got->cy, c.expected->cy) << c.name;
    }
}

// Builds a start under D65 with the given gains. Each row of the transform's matrix sums to 1, for
// example 1.1 - 0.05 - 0.05, which is what lets a test expect the baseline exposure of 0.25 back
// unaltered. With `look` set it also carries a matrix, a tone curve and a hue and saturation table
// for the camera profile tags.
lk::StartingColour start_with(std::array<float, 3> gains, bool look) {
    lk::StartingColour s;
    s.white = zorva::color::D65;
    s.transform.matrix = Mat3{{1.1, -0.05, -0.05, -0.02, 1.04, -0.02, 0.0, -0.1, 1.1}};
    s.transform.gains = gains;
    s.transform.baseline_exposure = 0.25;
    if (look) {
        lk::CameraLook l;
        l.matrix = Mat3{{1.05, -0.03, -0.02, -0.01, 1.02, -0.01, 0.0, -0.04, 1.04}};
        CameraTone::Knots knots{};
        // The knots climb by a factor of 1.25 from 0.001, so x rises strictly, and y = 0.96x / (x
        // + 0.15) rises with it but stays below 0.96. The first knot is 0.001 and about 0.0064.
        for (std::size_t k = 0; k < knots.size(); ++k) {
            const float x = 0.001f * std::pow(1.25f, static_cast<float>(k));
            knots[k] = {x, 0.96f * x / (x + 0.15f)};
        }
        l.tone = *CameraTone::make(knots);
        zorva::raw::profile::HsvTable t;
        t.hue_divisions = 6;
        t.sat_divisions = 2;
        t.val_divisions = 1;
        // Twelve entries are the 6 x 2 x 1 of the divisions and must change with them. The hue
        // runs fastest: entry 7 is the second hue of the second saturation row and gets 2.0, 1.07
        // and 1.0.
        for (std::uint32_t i = 0; i < 12; ++i)
            t.data.push_back({2.0f * static_cast<float>(i % 6), 1.0f + 0.01f * i, 1.0f});
        l.hue_sat = t;
        s.look = l;
    }
    return s;
}

// The neutral is the reciprocal of the gains: 2.0 gives 0.5, 1.0 gives 1.0 and 1.5 gives 2/3. The
// start has no look and no colour data is passed, so the profile's tone curve and hue map stay
// absent.
TEST(CameraTags, NeutralMatricesAndExposureFromTheTransform) {
    const auto tags = lk::colour_tags(start_with({2.0f, 1.0f, 1.5f}, false), {}, 0.75);
    ASSERT_TRUE(tags);
    ASSERT_TRUE(tags->as_shot_neutral);
    EXPECT_DOUBLE_EQ((*tags->as_shot_neutral)[0], 0.5);
    EXPECT_DOUBLE_EQ((*tags->as_shot_neutral)[1], 1.0);
    EXPECT_NEAR((*tags->as_shot_neutral)[2], 2.0 / 3.0, 1e-15);
    // A look-less raw still gets its matrix, forward matrix, neutral and exposure.
    EXPECT_TRUE(tags->color_matrix1);
    EXPECT_EQ(tags->calibration_illuminant1, 21);
    EXPECT_FALSE(tags->color_matrix2);
    EXPECT_EQ(tags->calibration_illuminant2, 0);
    EXPECT_TRUE(tags->forward_matrix1);
    EXPECT_FALSE(tags->forward_matrix2);
    EXPECT_FALSE(tags->camera_profile.tone_curve);
    EXPECT_FALSE(tags->camera_profile.hue_sat_maps[0]);
    EXPECT_EQ(tags->baseline_sharpness, 0.75);
    // The mean row sum of the transform is 1.0 here: the exposure is the transform's.
    EXPECT_NEAR(tags->baseline_exposure, 0.25, 1e-12);
    // The declared matrix maps the white onto the neutral.
    const auto cam = tags->color_matrix1->apply(zorva::color::D65.to_xyz());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(cam[k], (*tags->as_shot_neutral)[k], 1e-12) << k;
    // The forward matrix takes camera white to the D50 white.
    const auto white = tags->forward_matrix1->apply({1, 1, 1});
    const auto d50 = zorva::color::D50.to_xyz();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(white[k], d50[k], 2e-3) << k;

    // Each set spoils a single channel, and between them all three positions are hit, so a check
    // of one channel only would not pass. The reciprocal of zero is infinite and that of infinity
    // is zero, neither of which can serve as a neutral.
    const struct {
        const char* name;
        std::array<float, 3> gains;
    } refused[] = {{"zero", {0.0f, 1.0f, 1.5f}},
                   {"negative", {2.0f, -1.0f, 1.0f}},
                   {"NaN", {2.0f, 1.0f, NAN}},
                   {"infinite", {INFINITY, 1.0f, 1.0f}}};
    for (const auto& c : refused) EXPECT_FALSE(lk::colour_tags(start_with(c.gains, false), {}, std::nullopt)) << c.name;
    // The gains are good here, so the refusal has to come from the all-zero matrix, which has no
    // inverse.
    auto flat = start_with({1, 1, 1}, false);
    flat.transform.matrix = Mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_FALSE(lk::colour_tags(flat, {}, std::nullopt));
    // An xy white is turned into XYZ by dividing by y, so a white with y = 0 can't be declared.
    EXPECT_FALSE(lk::declaring(zorva::color::Xy{0.0, 0.0}, {1, 1, 1}));
}

// Colour data passed beside the start has both of its matrices and illuminant codes taken over as
// they are, in place of the single matrix derived from the transform. The forward matrix is the
// same for both illuminants.
TEST(CameraTags, SpectralSourceGivesItsTwoMatrices) {
    zorva::raw::ColorData filled;
    filled.color_matrix1 = Mat3{{0.9, 0.1, 0, 0, 1, 0, 0, 0.1, 0.9}};
    filled.color_matrix2 = Mat3{{1.0, 0, 0, 0, 1, 0, 0, 0, 1}};
    filled.calibration_illuminant1 = 17;
    filled.calibration_illuminant2 = 21;
    const auto tags = lk::colour_tags(start_with({2, 1, 1.5}, true), {filled, zorva::color::D65}, std::nullopt);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->color_matrix1, filled.color_matrix1);
    EXPECT_EQ(tags->color_matrix2, filled.color_matrix2);
    EXPECT_EQ(tags->calibration_illuminant1, 17);
    EXPECT_EQ(tags->calibration_illuminant2, 21);
    EXPECT_EQ(tags->forward_matrix2, tags->forward_matrix1);
    // Element 4 is the middle of the second matrix. One NaN there refuses the tags as a whole; the
    // good first matrix is not used on its own.
    filled.color_matrix2->m[4] = NAN;
    EXPECT_FALSE(lk::colour_tags(start_with({2, 1, 1.5}, true), {filled, zorva::color::D65}, std::nullopt));
}

// exiftool's JSON gives a single value as a number and a list as one string with spaces between,
// and this reads both into a vector. Reading stops at the first token that is not a number, so a
// garbled list comes out short and fails the size check in expect_near.
std::vector<double> numbers(const nlohmann::json& v) {
    std::vector<double> out;
    if (v.is_number()) return {v.get<double>()};
    std::istringstream in(v.get<std::string>());
    for (double d; in >> d;) out.push_back(d);
    return out;
}

// The sizes are compared first because the loop indexes `want` by the length of `got`. A failed
// ASSERT leaves only this helper; the calling test goes on with its next check.
void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tol, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " " << i;
}

TEST(CameraTags, OurDngCarriesTheTagsAsExiftoolReadsThem) {
    const zorva_test::TempDir dir;
    const auto start = start_with({2.0f, 1.0f, 1.5f}, true);
    const auto tags = lk::colour_tags(start, {}, std::nullopt);
    ASSERT_TRUE(tags);
    ASSERT_TRUE(tags->camera_profile.tone_curve);
    auto raw = fx::raw_of(fx::sensor(64, 48, {0, 0, 64, 48}));
    raw.color = *tags;
    zorva::raw::dngwrite::DngWriteOptions options;
    options.kind = static_cast<std::uint32_t>(zorva::raw::dngwrite::StorageKind::Uncompressed);
    const auto dng = zorva::raw::dngwrite::write_dng(raw, options);
    ASSERT_TRUE(dng) << dng.error().message();
    const auto path = dir / "look.dng";
    zorva_test::write_file(path, *dng);

    // -j asks for JSON and -n for plain numbers. The last three tags are asked for although none
    // is expected: exiftool omits a tag it doesn't find, so their absence from the answer shows
    // that the writer left them out. Stderr is dropped to keep warnings out of the JSON.
    const auto r = zorva_test::run(
        "exiftool -j -n -m -b -ColorMatrix1 -CalibrationIlluminant1 -ForwardMatrix1 -AsShotNeutral "
        "-BaselineExposure -ProfileHueSatMapDims -ProfileToneCurve -ColorMatrix2 "
        "-CameraCalibration1 -AnalogBalance " +
            zorva_test::shell_quote(path.string()),
        zorva_test::Stderr::dropped);
    ASSERT_EQ(r.status, 0) << r.output << " (exiftool missing? run scripts/install-deps)";
    const auto j = zorva::json::parse_text(r.output).at(0);
    expect_near(numbers(j.at("ColorMatrix1")),
                std::vector<double>(tags->color_matrix1->m.begin(), tags->color_matrix1->m.end()), 1e-6,
                "ColorMatrix1");
    EXPECT_EQ(j.at("CalibrationIlluminant1"), 21);
    expect_near(numbers(j.at("ForwardMatrix1")),
                std::vector<double>(tags->forward_matrix1->m.begin(), tags->forward_matrix1->m.end()), 1e-6,
                "ForwardMatrix1");
    expect_near(numbers(j.at("AsShotNeutral")), {0.5, 1.0, 2.0 / 3.0}, 1e-6, "AsShotNeutral");
    expect_near(numbers(j.at("BaselineExposure")), {tags->baseline_exposure}, 1e-6, "BaselineExposure");
    expect_near(numbers(j.at("ProfileHueSatMapDims")), {6, 2, 1}, 0, "ProfileHueSatMapDims");
    std::vector<double> curve;
    for (const auto& p : tags->camera_profile.tone_curve->points) {
        curve.push_back(p.x);
        curve.push_back(p.y);
    }
    expect_near(numbers(j.at("ProfileToneCurve")), curve, 1e-6, "ProfileToneCurve");
    EXPECT_FALSE(j.contains("ColorMatrix2"));
    EXPECT_FALSE(j.contains("CameraCalibration1"));
    EXPECT_FALSE(j.contains("AnalogBalance"));

    // -m: exiftool leaves arrays of more than 500 values (the tone curve) undecoded otherwise.
    const auto v = zorva_test::run("exiftool -validate -warning -a -m " + zorva_test::shell_quote(path.string()));
    ASSERT_EQ(v.status, 0) << v.output;
    // Searched for rather than compared, as other lines may surround it. The run of spaces is
    // exiftool's column padding and has to match exactly.
    EXPECT_NE(v.output.find("Validate                        : OK"), std::string::npos) << v.output;
}

TEST(CameraTags, ExportKeepsTheOpcodeListAndAnOwnMatrixRawUnchanged) {
    const zorva_test::TempDir dir;
    const auto sensor = fx::sensor(768, 512, {0, 0, 768, 512});
    const auto file = lf::look_file(sensor, fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir, 92), {});
    // The WarpRectilinear2 at the end means that lens_geometry finds nothing in this list. The
    // opcodes still have to come through whole and in order.
    const std::vector<op::Opcode> list = {rectilinear({{1.0, 0.001, 0, 0, 0, 0}}),
                                          op::Opcode{op::FixVignetteRadial{{0.1, 0, 0, 0, 0}, 0.5, 0.5}},
                                          op::Opcode{op::WarpFisheye{{{1, 0, 0, 0}}, 0.5, 0.5}}, rectilinear2(false)};

    auto maker = lf::decoded_as(file, zorva::raw::RawFormat::Arw, lf::Matrix::borrowed);
    maker.opcodes3 = list;
    cp::with_starting_colour(maker, file);
    EXPECT_EQ(maker.opcodes3, list);
    // The borrowed matrix gave way to the declared one.
    EXPECT_TRUE(maker.color.color_matrix1);
    EXPECT_FALSE(maker.color.color_matrix2);
    EXPECT_TRUE(maker.color.forward_matrix1);

    // A DNG whose own matrix is kept is the opposite case: starting_colour_tags has nothing for
    // it, so with_starting_colour must leave it alone. The copy taken before the call is what
    // shows that.
    auto own = lf::decoded_as(file, zorva::raw::RawFormat::Dng, lf::Matrix::kept);
    own.opcodes3 = list;
    const auto before = own;
    EXPECT_FALSE(cp::starting_colour_tags(own, file));
    cp::with_starting_colour(own, file);
    EXPECT_EQ(own.color, before.color);
    EXPECT_EQ(own.opcodes3, before.opcodes3);
}

// A conversion through the library's memo gives the tags of its own fit the first time, keeps
// that fit, and takes it from there afterwards: a fit kept under the key is what a later
// conversion declares (no second fit), while one kept by a load that saw lens data is not.
TEST(CameraTags, ConversionTakesItsFitFromTheMemo) {
    namespace files = zorva::engine::files;
    const zorva_test::TempDir dir;
    const auto sensor = fx::sensor(768, 512, {0, 0, 768, 512});
    const auto file = lf::look_file(sensor, fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir, 92), {});
    // Each conversion writes its tags into the raw it is given, so each starts from a fresh
    // decode.
    const auto raw = [&] { return lf::decoded_as(file, zorva::raw::RawFormat::Arw, lf::Matrix::borrowed); };
    auto fitted = raw();
    cp::with_starting_colour(fitted, file);
    ASSERT_TRUE(fitted.color.color_matrix1);

    files::LookMemo memo;
    files::LookKey key{"/photos/a.arw", files::FileStamp{1, 2, 3, 4, 5}, 6};
    // A load's fit with the lens: another fit, kept apart.
    files::LookKey lensed = key;
    // The two keys differ in nothing but `lens`. The start kept under this one is a default one,
    // so that a recall mixing up the keys can show when `first` is compared with `fitted`.
    lensed.lens = true;
    memo.keep(lensed, files::RememberedLook{lk::StartingColour{}, std::nullopt});
    const files::LookRecall recall{&memo, key};

    auto first = raw();
    cp::with_starting_colour(first, file, &recall);
    EXPECT_EQ(first.color, fitted.color);
    ASSERT_TRUE(memo.find(key));
    EXPECT_TRUE(memo.find(lensed)) << "the load's fit stays beside the conversion's";
    // Equal colours here don't yet show that the fit was reused, as a second fit of the same file
    // would give them too; the altered start further down settles that.
    auto second = raw();
    cp::with_starting_colour(second, file, &recall);
    EXPECT_EQ(second.color, fitted.color);

    // What the memo holds is what is declared: a kept start without the look changes the tags.
    files::RememberedLook plain = *memo.find(key);
    // Without a look to remove, the reset would alter nothing and the last check would test
    // nothing.
    ASSERT_TRUE(plain.start.look);
    plain.start.look.reset();
    memo.keep(key, plain);
    auto third = raw();
    cp::with_starting_colour(third, file, &recall);
    EXPECT_FALSE(third.color == fitted.color);
}

}  // namespace
}  // namespace camera_tags
