// The linear DNG of a merge: the scaling and its BaselineExposure, the samples of each format,
// the colour data of raw and of rendered sources, and the file as exiftool, LibRaw, rawspeed,
// tifffile and our own reader see it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "tools.h"
#include "zorva/codecs/space.h"
#include "zorva/merge/output.h"
#include "zorva/raw/probe.h"

namespace merge_output {
namespace {

namespace mo = zorva::merge::output;
namespace zf = zorva::merge::frame;
namespace zr = zorva::raster;
using mo::SampleFormat;
using zorva::base::Orientation;
using zorva::color::Mat3;

// A matrix entry as LibRaw prints it.
std::string fixed4(double v) {
    // Room enough for matrix entries; snprintf would cut a longer number short rather than write
    // past the end.
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// Gives the first capture group of the first place the pattern is found, so each pattern needs a
// group around the part wanted. Without a match the result is empty, which compares unequal to any
// expected text and so fails the check instead of throwing.
std::optional<std::string> match(const std::string& text, const char* pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return std::nullopt;
    return m[1].str();
}

// A merged result: a smooth picture up to 2.0 with one pixel at 3.8, and one negative, one
// infinite and one NaN value that carry no light.
zr::RgbImage hdr_result() {
    // The last pixel has index 39 + 40 · 29 = 1199, so t runs from 0 to exactly 1. Red climbs to
    // 2.0 and green to 1.51, while blue falls from 0.75 to 0.25.
    auto image = zr::RgbImage::from_fn(40, 30, [](std::size_t x, std::size_t y) {
        const float t = static_cast<float>(x + 40 * y) / 1199.0f;
        return zr::Rgb{2.0f * t, 1.5f * t + 0.01f, 0.25f + 0.5f * (1 - t)};
    });
    // The peak is four times 0.95, the highest value that is written unscaled, so the whole
    // picture is stored at a quarter. Tests below rely on that factor; a brighter pixel here would
    // change it.
    image(7, 3) = {3.8f, 1.0f, 0.5f};
    image(8, 3) = {-0.5f, 0.3f, 0.3f};
    image(9, 3) = {INFINITY, 0.3f, 0.3f};
    image(10, 3) = {0.3f, NAN, 0.3f};
    return image;
}

// The colour of raw frames: a camera's matrices under illuminants A and D65, a gain table map.
zf::FrameColor raw_colour() {
    zorva::raw::ColorData c;
    c.color_matrix1 = Mat3{{0.9, -0.3, -0.05, -0.45, 1.25, 0.2, -0.1, 0.2, 0.6}};
    c.color_matrix2 = Mat3{{0.75, -0.2, -0.07, -0.4, 1.2, 0.22, -0.05, 0.15, 0.55}};
    c.calibration_illuminant1 = 17;
    c.calibration_illuminant2 = 21;
    c.as_shot_neutral = std::array<double, 3>{0.5, 1, 0.7};
    c.baseline_exposure = 0.35;
    // Left empty: its presence is enough to show that the writer drops the map.
    c.gain_table_map.emplace();
    return zf::FrameColor{zf::FrameColor::Raw(c)};
}

// The colour of rendered frames is nothing but a matrix from linear RGB to XYZ under D50; the
// other colour data has to be derived from it.
zf::FrameColor jpeg_colour() {
    return zf::FrameColor{
        zf::FrameColor::Rendered{zorva::codecs::space::rgb_to_xyz_d50(zorva::color::SRGB)}};
}

// Light above 0.95 is scaled down and the baseline raised by as many stops, so the two cancel when
// the file is developed. For a peak of 3.8 the scale is 0.95 / 3.8 = 1/4, which is two stops, and
// a base of 0.5 is written as 2.5. A peak of 0.95 or less leaves both as they were.
TEST(LinearDng, ScalingAndBaselineExposure) {
    const struct {
        const char* name;
        float peak;
        double base;
        double baseline;  // written
        float scale;
    } cases[] = {
        {"peak_3_8_is_quartered", 3.8f, 0.5, 2.5, 0.25f},
        {"peak_0_9_stays", 0.9f, 0.5, 0.5, 1.0f},
        {"peak_at_headroom_stays", 0.95f, -1, -1, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = zr::RgbImage::filled(4, 2, zr::Rgb{0.1f, 0.2f, 0.3f});
        image(1, 1) = {c.peak, 0.5f, INFINITY};  // infinity is not the peak
        const auto dng =
            mo::write_linear_dng(image, jpeg_colour(), Orientation::Normal, {}, SampleFormat::Float32, {}, c.base);
        ASSERT_TRUE(dng) << dng.error().message();
        const auto back = zorva::raw::decode(*dng);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_NEAR(back->color.baseline_exposure, c.baseline, 1e-9);
        const auto& s = std::get<std::vector<float>>(back->data);
        // Exact comparison works because the samples are stored as 32-bit floats and a scale of 1
        // or 1/4 only changes the exponent.
        EXPECT_EQ(s[0], 0.1f * c.scale);
        // Samples are interleaved by row: pixel (1, 1) of an image 4 wide starts at (1 · 4 + 1) ·
        // 3 = 15, and its infinite blue is sample 17.
        EXPECT_EQ(s[(1 * 4 + 1) * 3], c.peak * c.scale);
        EXPECT_EQ(s[(1 * 4 + 1) * 3 + 2], 0.0f);
    }
}

TEST(LinearDng, IntegerSamplesRoundAndUnusableValuesAreZero) {
    // The peak of 0.95 keeps the scale at 1, so the expected integers follow from the values
    // directly: 0.95 · 65535 = 62258.25 becomes 62258, and 0.5 · 65535 = 32767.5 goes up to 32768.
    auto image = zr::RgbImage::filled(3, 1, zr::Rgb{0.95f, 0.5f, 0.0f});
    image(1, 0) = {-0.25f, NAN, INFINITY};
    // The first value comes to 0.475 of a step and rounds down to 0; 0.25 comes to 16383.75 and
    // rounds up to 16384.
    image(2, 0) = {0.95f / 65535.0f * 0.5f, 0.25f, 0.2f};
    const auto dng = mo::write_linear_dng(image, jpeg_colour(), Orientation::Normal, {}, SampleFormat::Uint16, {}, 0);
    ASSERT_TRUE(dng);
    const auto back = zorva::raw::decode(*dng);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(back->data),
              (std::vector<std::uint16_t>{62258, 32768, 0, 0, 0, 0, 0, 16384, 13107}));
    EXPECT_EQ(back->white.front(), 65535.0f);
    for (const auto format : {SampleFormat::Float16, SampleFormat::Float32}) {
        const auto f = mo::write_linear_dng(image, jpeg_colour(), Orientation::Normal, {}, format, {}, 0);
        ASSERT_TRUE(f);
        // The samples are copied here because the decoded image is a temporary that ends with this
        // statement; a reference to them would dangle.
        const auto floats = std::get<std::vector<float>>(zorva::raw::decode(*f)->data);
        EXPECT_EQ(floats[3], 0.0f);
        EXPECT_EQ(floats[4], 0.0f);
        EXPECT_EQ(floats[5], 0.0f);
    }
}

TEST(LinearDng, ColourDataOfRawAndRenderedSources) {
    const auto raw = mo::color_data(raw_colour());
    auto want = *raw_colour().raw_data();
    // Raw colour passes through unchanged apart from the gain table map.
    want.gain_table_map.reset();
    EXPECT_EQ(raw, want);

    const auto m = zorva::codecs::space::rgb_to_xyz_d50(zorva::color::SRGB);
    const auto jpeg = mo::color_data(jpeg_colour());
    EXPECT_EQ(jpeg.forward_matrix1, m);
    ASSERT_TRUE(jpeg.color_matrix1);
    // ColorMatrix1 takes XYZ under D65 to the image's RGB: D65 white gives sRGB's white.
    const auto cm = *jpeg.color_matrix1;
    // Takes RGB to XYZ under D50 and from there to D65. The colour matrix goes the opposite way,
    // so their product must be the identity.
    const auto b = zorva::color::bradford(zorva::color::D50, zorva::color::D65).mul(m);
    const auto id = cm.mul(b);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(id.at(r, c), r == c ? 1 : 0, 1e-12);
    EXPECT_EQ(jpeg.calibration_illuminant1, 21);
    // A rendered picture is already white balanced, so its neutral is equal in all three channels.
    EXPECT_EQ(jpeg.as_shot_neutral, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(jpeg.baseline_exposure, 0);
    EXPECT_FALSE(jpeg.color_matrix2 || jpeg.forward_matrix2 || jpeg.camera_calibration1 || jpeg.analog_balance ||
                 jpeg.as_shot_xy || jpeg.gain_table_map);
    EXPECT_EQ(jpeg.calibration_illuminant2, 0);
    EXPECT_EQ(jpeg.camera_profile, zorva::raw::profile::ProfileLook{});

    // A singular matrix gives the identity rather than a matrix of infinities.
    const auto flat = mo::color_data(zf::FrameColor{zf::FrameColor::Rendered{Mat3{}}});
    EXPECT_EQ(flat.color_matrix1, Mat3::identity());
}

TEST(LinearDng, EmptyImageIsAWriteError) {
    const auto dng = mo::write_linear_dng(zr::RgbImage::zeroed(0, 0), jpeg_colour(), Orientation::Normal, {},
                                          SampleFormat::Float16, {}, 0);
    ASSERT_FALSE(dng);
    EXPECT_EQ(dng.error().message(), "could not write the result: empty image");
    // One side of zero is enough to make the image empty.
    EXPECT_FALSE(mo::write_linear_dng(zr::RgbImage::zeroed(5, 0), jpeg_colour(), Orientation::Normal, {},
                                      SampleFormat::Uint16, {}, 0));
}

TEST(LinearDng, OrientationMetadataAndOpcodesGoWithTheImage) {
    zorva::meta::Metadata meta;
    meta.make = "Kelvara";
    meta.model = "Test Camera";
    meta.width = 4000;
    // Differs from the orientation passed to the writer, which is the one that has to end up in
    // the file.
    meta.orientation = Orientation::Normal;
    meta.description = "Merged from a.dng, b.dng";
    const std::vector<zorva::raw::opcodes::Opcode> lens{
        zorva::raw::opcodes::Opcode{zorva::raw::opcodes::FixVignetteRadial{{0.3, 0.1, 0, 0, 0}, 0.5, 0.5}}};
    const auto dng =
        mo::write_linear_dng(hdr_result(), raw_colour(), Orientation::Rotate90, meta, SampleFormat::Float16, lens, 0);
    ASSERT_TRUE(dng);
    const auto back = zorva::raw::decode(*dng);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->orientation, Orientation::Rotate90);
    // The lens corrections belong in the third opcode list; the other two stay empty.
    EXPECT_EQ(back->opcodes3, lens);
    EXPECT_TRUE(back->opcodes1.empty() && back->opcodes2.empty());
    EXPECT_EQ(back->metadata.make, meta.make);
    EXPECT_EQ(back->metadata.model, meta.model);
    EXPECT_EQ(back->metadata.description, meta.description);
    // The size is the image's own, whatever the caller's metadata said.
    EXPECT_EQ(back->metadata.width, 40u);
    EXPECT_EQ(back->samples_per_pixel, 3u);
    EXPECT_FALSE(back->cfa);
    EXPECT_FALSE(back->color.gain_table_map);
}

// Per source (raw or JPEG frames) and format, the result file as others read it.
class LinearDngOracles : public ::testing::TestWithParam<std::tuple<bool, SampleFormat>> {};

// Writes one file and has each reader check what it can report: exiftool the validity and tags,
// LibRaw the size and matrix, and then rawspeed or tifffile the samples, depending on the format.
// Our own decoder supplies the samples these are compared with, and finally develops the file for
// comparison with the source picture.
TEST_P(LinearDngOracles, AgreeOnTheFile) {
    const auto [from_raw, format] = GetParam();
    const zorva_test::TempDir dir;
    const auto file = dir / "merged.dng";
    const auto image = hdr_result();
    // The written baseline starts from this argument. With the two stops of scaling it becomes
    // 2.35 for raw frames and 2 for rendered ones.
    const double base = from_raw ? 0.35 : 0;
    const auto colour = from_raw ? raw_colour() : jpeg_colour();
    const auto dng = mo::write_linear_dng(image, colour, Orientation::Normal, {}, format, {}, base);
    ASSERT_TRUE(dng) << dng.error().message();
    zorva_test::write_file(file, *dng);
    const auto q = zorva_test::shell_quote(file);

    const auto valid = merge_test::oracle("exiftool -validate -warning -a " + q);
    EXPECT_EQ(match(valid, R"(Validate\s*:\s*([^\n]+))"), "OK") << valid;
    const auto tags = merge_test::oracle("exiftool -n -s -BaselineExposure -ImageWidth -ImageHeight " + q);
    const auto baseline = match(tags, R"(BaselineExposure\s*:\s*(\S+))");
    ASSERT_TRUE(baseline) << tags;
    EXPECT_NEAR(std::stod(*baseline), base + 2, 1e-6);  // scaled by 0.95 ÷ 3.8

    const auto& written = mo::color_data(colour);
    const auto id = merge_test::oracle("raw-identify -v " + q);
    EXPECT_EQ(match(id, R"(Image size:\s+(\d+ x \d+))"), "40 x 30") << id;
    EXPECT_EQ(match(id, R"(Raw colors:\s*(\d+))"), "3") << id;
    // Builds the matrix as the tool prints it, with tabs between columns and a newline after each
    // row, since the pattern below captures the three lines whole.
    std::string rows;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rows += fixed4(written.color_matrix1->at(r, c)) + (c < 2 ? "\t" : "\n");
    EXPECT_EQ(match(id, R"(DNG color matrix 1:\n((?:[^\n]+\n){3}))"), rows) << id;
    // Raw frames have illuminant A in first place, so this holds for rendered ones only.
    if (!from_raw) EXPECT_EQ(match(id, R"(DNG Illuminant 1: ([^\n]+))"), "D65") << id;

    const auto back = zorva::raw::decode(*dng);
    ASSERT_TRUE(back) << back.error().message();
    if (format != SampleFormat::Uint16) {
        const auto rs = merge_test::oracle("darktable-rs-identify " + q);
        EXPECT_EQ(match(rs, R"(dimUncropped: (\S+))"), "40x30") << rs;
        EXPECT_EQ(match(rs, R"(cpp: (\d+))"), "3") << rs;
        // Negative, infinite and NaN inputs were written as 0, so the sum is finite and can be
        // compared with a relative tolerance.
        double sum = 0;
        for (const float v : std::get<std::vector<float>>(back->data)) sum += static_cast<double>(v);
        const auto theirs = match(rs, R"(Image float sum: (\S+))");
        ASSERT_TRUE(theirs) << rs;
        EXPECT_NEAR(std::stod(*theirs), sum, 1e-6 * sum);
    } else {
        const auto samples = dir / "samples.u16";
        std::string out;
        ASSERT_TRUE(merge_test::run_python("dng_samples.py",
                                           q + " " + zorva_test::shell_quote(samples), out));
        const auto words = zorva_test::read_file(samples);
        // Each sample is two bytes, low byte first: the bytes 2 and 1 make 2 + 1 · 256 = 258.
        std::vector<std::uint16_t> theirs(words.size() / 2);
        for (std::size_t i = 0; i < theirs.size(); ++i)
            theirs[i] = static_cast<std::uint16_t>(words[2 * i] | words[2 * i + 1] << 8);
        EXPECT_EQ(theirs, std::get<std::vector<std::uint16_t>>(back->data));
    }

    // Our reader develops it back to the image times the scale.
    auto developed = back->develop(2);
    ASSERT_TRUE(developed) << developed.error().message();
    // The loop below uses the source image's index for both pictures, so the sizes must agree
    // first.
    ASSERT_EQ(developed->width(), 40u);
    ASSERT_EQ(developed->height(), 30u);
    // Allowed error per format. A half float keeps 11 significant bits, so rounding is off by at
    // most about 0.0005 of the value; for integers one whole step is allowed, twice what rounding
    // can cause.
    const double step = format == SampleFormat::Float16 ? 1e-3 : format == SampleFormat::Float32 ? 1e-6 : 1.0 / 65535;
    std::size_t off = 0;
    for (std::size_t i = 0; i < image.pixels().size(); ++i) {
        const auto& p = image.pixels()[i];
        const auto& d = developed->pixels()[i];
        const float want[] = {p.r, p.g, p.b}, got[] = {d.r, d.g, d.b};
        for (int c = 0; c < 3; ++c) {
            // The peak of 3.8 is expected as 0.95, and -0.5, infinity and NaN as 0. This goes by
            // component: the pixel with a NaN green keeps its red of 0.3, expected as 0.075.
            const double w = std::isfinite(want[c]) ? std::max(0.0, static_cast<double>(want[c]) * 0.25) : 0.0;
            off += std::fabs(got[c] - w) > step * std::max(1.0, w);
        }
    }
    // A single sample out of tolerance among the 40 · 30 · 3 = 3600 is enough to fail.
    EXPECT_EQ(off, 0u);
}

// Two sources times three formats make six runs, each with its own temporary directory.
INSTANTIATE_TEST_SUITE_P(RawAndJpegFrames, LinearDngOracles,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(SampleFormat::Float16,
                                                                                 SampleFormat::Float32,
                                                                                 SampleFormat::Uint16)));

}  // namespace
}  // namespace merge_output
