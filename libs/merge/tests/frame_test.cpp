// Frames from photo files: raw files developed with their lens opcodes held back, rendered
// images decoded, exposures from EXIF, clip levels, pending orientation, the colour source;
// then the clip rule, the consensus white balance and the as-shot white on their own.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tools.h"
#include "zorva/codecs/decode.h"
#include "zorva/merge/frame.h"
#include "zorva/raw/color_data.h"
#include "zorva/raw/probe.h"

namespace merge_frame {
namespace {

namespace zf = zorva::merge::frame;
namespace op = zorva::raw::opcodes;
namespace zr = zorva::raster;
using zorva::base::Orientation;

// Opcode list 3 of lens.dng, in this order: an optional WarpRectilinear2 and the
// WarpRectilinear it stands in for, a required WarpRectilinear2 and the WarpRectilinear after
// it (both applied), a FixVignetteRadial and a GainMap.
std::vector<op::Opcode> lens_list() {
    // Entry 0 asks to be skipped by readers that don't know it, and entry 1 is the plain warp for
    // them. A reader that applies entry 0 has to leave entry 1 out, or the picture is warped
    // twice.
    op::WarpRectilinear2 optional;
    std::array<double, 19> set{};
    // The braces zero all 19 values, so only the three entries set below differ from 0.
    set[0] = 1;
    set[1] = 0.004;
    set[op::WarpRectilinear2::MAX_RADIUS] = 1;
    optional.sets = {set};
    optional.optional = true;
    // Copied so that both warps share one coefficient set. The flag and the centre, 0.45, are what
    // tell them apart when the tests compare lists.
    op::WarpRectilinear2 required = optional;
    required.optional = false;
    required.cx = 0.45;
    op::WarpRectilinear skipped{{{1, 0.01, 0, 0, 0, 0}}, 0.5, 0.5};
    op::WarpRectilinear after{{{1, -0.01, 0, 0, 0.001, 0}}, 0.55, 0.5};
    op::FixVignetteRadial vignette{{0.2, 0.05, 0, 0, 0}, 0.5, 0.5};
    op::GainMap gain;
    // The area spans the whole uncropped picture, 48 rows by 64 columns, the same size that the
    // tests pass to cropped().
    gain.area = {0, 0, 48, 64, 0, 3, 1, 1};
    gain.points_v = 2;
    gain.points_h = 2;
    gain.spacing_v = 1;
    gain.spacing_h = 1;
    gain.map_planes = 1;
    // One gain per map point and plane: 2 × 2 × 1 = 4 values.
    gain.gains = {1.0f, 1.1f, 1.2f, 1.3f};
    // The tests pick entries by position: 0, 2, 3 and 4 are expected in the frame, 1 is dropped
    // and 5 goes into the pixels. Reordering this list means changing those indices too.
    return {op::Opcode{optional}, op::Opcode{skipped}, op::Opcode{required},
            op::Opcode{after},    op::Opcode{vignette}, op::Opcode{gain}};
}

// Shares one temporary directory of generated photo files between the tests of the suite. A test
// that needs to change a file has to work on a copy, or the tests after it would see the change.
class FrameFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<zorva_test::TempDir>();
        const auto list = *dir_ / "opcodes.bin";
        // The list must be on disk before the script runs, which gets its path as the second
        // argument. Writing it from lens_list() ties the list in lens.dng to the one the tests
        // compare with.
        zorva_test::write_file(list, op::write_list(lens_list()));
        std::string out;
        // The outcome is only stored here. SetUp() checks it before each test, so a failed script
        // shows up there and not as a confusing missing file later.
        made_ = merge_test::run_python("make_frames.py", zorva_test::shell_quote(dir_->path()) + " " +
                                                             zorva_test::shell_quote(list),
                                       out);
    }
    // Destroys the directory object as soon as the suite ends instead of leaving it to static
    // destruction at program exit.
    static void TearDownTestSuite() { dir_.reset(); }
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on to read
    // files that were not made.
    void SetUp() override { ASSERT_TRUE(made_); }

    static std::vector<std::uint8_t> bytes(const std::string& name) { return zorva_test::read_file(*dir_ / name); }
    static std::filesystem::path path(const std::string& name) { return *dir_ / name; }

    // Loads with an empty colour source, so the file's own colour data is used. By default there
    // is no size limit and the orientation stays pending.
    static std::expected<zf::Frame, zorva::merge::MergeError> load(const std::vector<std::uint8_t>& file,
                                                                  std::optional<std::uint64_t> side = std::nullopt,
                                                                  bool orient = false) {
        return zf::load_frame_with(file, side, orient, {});
    }

    // Static because GoogleTest builds a new fixture object for each test, while the files are
    // made once for the whole suite.
    static inline std::unique_ptr<zorva_test::TempDir> dir_;
    static inline bool made_ = false;
};

// Counts the differing pixels and reports one number, where a check per pixel could print
// thousands of failures. The size checks come first because the loop indexes both images by the
// size of the first. A failed ASSERT here leaves only this helper, and the calling test carries
// on.
void expect_same_pixels(const zr::RgbImage& got, const zr::RgbImage& want) {
    ASSERT_EQ(got.width(), want.width());
    ASSERT_EQ(got.height(), want.height());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < got.pixels().size(); ++i) differ += !(got.pixels()[i] == want.pixels()[i]);
    EXPECT_EQ(differ, 0u);
}

TEST_F(FrameFiles, LensOpcodesAreHeldBackCroppedAndLeftOutOfTheDevelop) {
    const auto file = bytes("lens.dng");
    // A second, direct decode of the same bytes supplies the expected colour data, multipliers and
    // pixels, independently of the frame loader.
    auto raw = zorva::raw::decode(file);
    ASSERT_TRUE(raw) << raw.error().message();
    ASSERT_EQ(raw->opcodes3, lens_list());  // the file carries the list as written

    const auto frame = load(file);
    ASSERT_TRUE(frame) << frame.error().message();
    // The ones the develop step would apply, re-expressed for the 56 × 40 crop at (4, 2); the
    // optional warp keeps its place without its flag, the warp it stood in for is gone.
    const op::CropWindow crop{4, 2, 56, 40};
    const auto list = lens_list();
    std::vector<op::Opcode> want;
    // Index 1 is missing because the optional warp at 0 replaces it, and index 5 because the gain
    // map is applied to the pixels.
    for (const std::size_t i : {0u, 2u, 3u, 4u}) {
        // cropped() needs the full size as well as the window, since the opcodes were written for
        // the 64 × 48 picture.
        auto cropped = list[i].cropped(64, 48, crop);
        ASSERT_TRUE(cropped) << i;
        if (auto* w = std::get_if<op::WarpRectilinear2>(&cropped->op)) w->optional = false;
        want.push_back(*cropped);
    }
    EXPECT_EQ(frame->opcodes, want);
    // Guards the comparison above: if equality ignored the flag, that check would pass whether or
    // not the loader cleared it.
    ASSERT_NE(frame->opcodes[0], list[0].cropped(64, 48, crop));  // the flag was cleared

    // Developed with only the gain map applied, negatives and NaN made 0.
    raw->opcodes3 = {list[5]};
    auto developed = raw->develop(2);
    ASSERT_TRUE(developed);
    // The test is written as !(c >= 0) because NaN fails every comparison; c < 0 would let NaN
    // through.
    for (auto& p : developed->pixels())
        for (float* c : {&p.r, &p.g, &p.b})
            if (!(*c >= 0)) *c = 0;
    expect_same_pixels(frame->image, *developed);

    EXPECT_TRUE(frame->is_raw);
    EXPECT_EQ(frame->wb_multipliers, raw->wb_multipliers);
    ASSERT_TRUE(frame->color.raw_data());
    EXPECT_EQ(*frame->color.raw_data(), raw->color);
    EXPECT_EQ(frame->baseline_exposure, raw->color.baseline_exposure);
}

TEST_F(FrameFiles, OrientationIsPendingUntilOrientedWhichDropsTheOpcodes) {
    const auto file = bytes("lens.dng");
    auto frame = load(file);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->orientation, Orientation::Rotate90);  // EXIF 6
    EXPECT_EQ(frame->image.width(), 56u);
    EXPECT_FALSE(frame->opcodes.empty());
    // Taken before orient(), which replaces the frame's image and would leave nothing unturned to
    // compare with.
    const auto turned = frame->image.oriented(Orientation::Rotate90);
    frame->orient();
    EXPECT_EQ(frame->orientation, Orientation::Normal);
    // The opcodes were expressed for the unturned 56 × 40 crop, so the list is emptied when the
    // image turns.
    EXPECT_TRUE(frame->opcodes.empty());
    expect_same_pixels(frame->image, turned);

    // Asking for orientation at load time must give the same result as loading and then calling
    // orient().
    const auto at_once = load(file, std::nullopt, true);
    ASSERT_TRUE(at_once);
    EXPECT_EQ(at_once->orientation, Orientation::Normal);
    EXPECT_TRUE(at_once->opcodes.empty());
    expect_same_pixels(at_once->image, turned);

    // A JPEG's EXIF 6 is pending the same way; its bright left edge ends at the top.
    auto jpeg = load(bytes("turned.jpg"));
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    EXPECT_EQ(jpeg->orientation, Orientation::Rotate90);
    EXPECT_EQ(jpeg->image.width(), 64u);
    jpeg->orient();
    // A quarter turn swaps the sides, so 64 wide becomes 48 wide. This is an ASSERT because the
    // lookups below use coordinates that are only valid in the turned picture.
    ASSERT_EQ(jpeg->image.width(), 48u);
    EXPECT_GT(jpeg->image(24, 0).g, 0.9f);
    EXPECT_LT(jpeg->image(24, 63).g, 0.1f);
}

TEST_F(FrameFiles, ExposureFromExifWithItsDefaults) {
    // The steps below rewrite the metadata, so they work on a copy; other tests load plain.dng and
    // expect it untouched.
    const auto copy = path("exposure.dng");
    std::filesystem::copy_file(path("plain.dng"), copy, std::filesystem::copy_options::overwrite_existing);
    // Exposure is log2(ISO × time ÷ f-number²). The first step gives 400 × 1/125 ÷ 64 = 0.05,
    // about -4.32. Without an ISO, 100 is used and the value falls by exactly 2, to about -6.32.
    // Without a time there is no exposure at all.
    const struct {
        const char* exiftool_args;
        std::optional<double> exposure;
    } steps[] = {
        {"-ExposureTime=1/125 -ISO=400 -FNumber=8", std::log2(400.0 / 125 / 64)},
        {"-ISO=", std::log2(100.0 / 125 / 64)},  // ISO 100 without one
        {"-ExposureTime=", std::nullopt},
    };
    // The steps build on one another in the same file: the second still relies on the time and
    // f-number written by the first, so their order matters.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.exiftool_args);
        // An exiftool argument with nothing after the equals sign deletes that tag. The arguments
        // are left unquoted because one string can hold several of them; only the path is quoted.
        merge_test::oracle(std::string("exiftool -q -overwrite_original ") + s.exiftool_args + " " +
                           zorva_test::shell_quote(copy));
        const auto frame = load(zorva_test::read_file(copy));
        ASSERT_TRUE(frame) << frame.error().message();
        // Must be fatal, because the next line reads the frame's value whenever one is expected.
        ASSERT_EQ(frame->exposure.has_value(), s.exposure.has_value());
        if (s.exposure) EXPECT_NEAR(*frame->exposure, *s.exposure, 1e-12);
    }
}

TEST_F(FrameFiles, RenderedFramesAndTheirClipLevels) {
    const struct {
        const char* file;
        bool clip_under_peak;  // else 1.0
    } cases[] = {
        {"white.jpg", true},   // reaches 1.0
        {"dark.jpg", false},   // peaks near 0.5, no pile-up
        {"black.png", false},
        {"pileup.png", true},  // half the picture at its peak
        {"ramp.png", false},   // the band below the peak is as full as the peak
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = bytes(c.file);
        const auto frame = load(file);
        ASSERT_TRUE(frame) << frame.error().message();
        float peak = 0;
        for (const auto& p : frame->image.pixels()) peak = std::max({peak, p.r, p.g, p.b});
        // Compared exactly, since the expected value is computed with the same float arithmetic
        // from the peak of the loaded pixels.
        EXPECT_EQ(frame->clip, c.clip_under_peak ? 0.995f * std::min(peak, 1.0f) : 1.0f) << "peak " << peak;
        // The check above follows whatever peak was found, so it would still pass if the white
        // picture loaded too dark. This one pins the result itself.
        if (std::string_view(c.file) == "white.jpg") EXPECT_EQ(frame->clip, 0.995f);
        if (std::string_view(c.file) == "dark.jpg") EXPECT_NEAR(peak, 0.5, 0.02);

        // Decoded again without the frame loader, to have the file's own colour space to compare
        // with.
        const auto decoded = zorva::codecs::decode(file, {});
        ASSERT_TRUE(decoded);
        const auto* rendered = std::get_if<zf::FrameColor::Rendered>(&frame->color.value);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rendered->to_xyz_d50, decoded->space.to_xyz_d50);
        EXPECT_FALSE(frame->is_raw);
        EXPECT_FALSE(frame->wb_multipliers);
        EXPECT_TRUE(frame->opcodes.empty());
        EXPECT_EQ(frame->baseline_exposure, 0);
        EXPECT_FALSE(frame->exposure);
        EXPECT_EQ(frame->orientation, Orientation::Normal);
    }
}

// The limit applies to the longer side and the shape is kept: 64 × 48 limited to 32 becomes 32 ×
// 24.
TEST_F(FrameFiles, MaximumSideFitsTheFrame) {
    const struct {
        const char* file;
        std::uint64_t side;
        std::size_t width, height;
    } cases[] = {
        {"plain.dng", 32, 32, 24},
        {"plain.dng", 1000, 64, 48},  // never enlarged
        {"white.jpg", 16, 16, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.side));
        const auto frame = load(bytes(c.file), c.side);
        ASSERT_TRUE(frame) << frame.error().message();
        EXPECT_EQ(frame->image.width(), c.width);
        EXPECT_EQ(frame->image.height(), c.height);
    }
}

TEST_F(FrameFiles, ColourSourceReplacesTheRawColourData) {
    const auto file = bytes("plain.dng");
    std::size_t seen = 0;
    const zf::ColorSource source = [&](zorva::raw::RawImage& image,
                                       std::span<const std::uint8_t> given) -> std::optional<zorva::raw::ColorData> {
        // Records how many bytes the source is handed, to check below that it gets the whole file
        // and not just the decoded image.
        seen = given.size();
        auto c = image.color;
        c.baseline_exposure = 1.25;
        c.as_shot_neutral = std::array<double, 3>{1, 1, 1};
        return c;
    };
    const auto frame = zf::load_frame_with(file, std::nullopt, false, source);
    ASSERT_TRUE(frame);
    EXPECT_EQ(seen, file.size());
    // The frame's own exposure field must come from the replaced colour data too, not from what
    // the file said.
    EXPECT_EQ(frame->baseline_exposure, 1.25);
    EXPECT_EQ(frame->color.raw_data()->as_shot_neutral, (std::array<double, 3>{1, 1, 1}));

    // A source that returns nothing leaves the file's colour data in place, so the neutral below
    // is the one stored in plain.dng.
    const zf::ColorSource none = [](zorva::raw::RawImage&, std::span<const std::uint8_t>) {
        return std::optional<zorva::raw::ColorData>{};
    };
    const auto kept = zf::load_frame_with(file, std::nullopt, false, none);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->color.raw_data()->as_shot_neutral, (std::array<double, 3>{0.5, 1, 0.8}));
}

TEST_F(FrameFiles, UnreadableFilesAreReadErrorsWithTheDecodersText) {
    const std::vector<std::uint8_t> junk(300, 0x5a);
    const auto frame = load(junk);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().message(), "could not read a photo: " + zorva::codecs::decode(junk, {}).error().message());

    const auto broken = bytes("broken.dng");
    const auto raw = load(broken);
    ASSERT_FALSE(raw);
    // The file is still recognised as raw although it can't be decoded, which is why the expected
    // text comes from the raw decoder and not from the image codecs as for the junk bytes.
    ASSERT_TRUE(zorva::raw::probe(broken));
    EXPECT_EQ(raw.error().message(), "could not read a photo: " + zorva::raw::decode(broken).error().message());
}

TEST(FrameClip, Levels) {
    const float inf = INFINITY, nan = NAN;
    const auto one = [](float v, std::size_t n) { return std::vector<float>(n, v); };
    const auto join = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A peak of 1 or more gives 0.995, however far beyond 1 it lies. A lower peak counts as
    // clipping only if enough pixels pile up there: four of 100 at 0.8 give 0.995 × 0.8 = 0.796,
    // three give the default of 1.
    const struct {
        const char* name;
        std::vector<float> values;  // one pixel each, grey
        float clip;
    } cases[] = {
        {"empty", {}, 1.0f},
        {"black", one(0, 100), 1.0f},
        {"negative", one(-1, 100), 1.0f},
        {"reaches_one", join(one(0.2f, 99), {1.0f}), 0.995f},
        {"beyond_one", join(one(0.2f, 99), {3.0f}), 0.995f},
        {"infinite_peak", join(one(0.2f, 99), {inf}), 0.995f},
        {"nan_is_ignored", join(one(0.5f, 99), {nan}), 0.995f * 0.5f},
        {"pile_up", join(one(0.2f, 96), one(0.8f, 4)), 0.995f * 0.8f},
        {"three_at_the_top_are_no_pile_up", join(one(0.2f, 97), one(0.8f, 3)), 1.0f},
        // Four at the top of 100,000 pixels are not more than one in ten thousand.
        {"too_few_of_many", join(one(0.2f, 99996), one(0.8f, 4)), 1.0f},
        // top ÷ 0.005 must exceed band × 4 ÷ 0.02: 4 at the top against 4 in the band is no pile-up.
        {"band_as_dense", join(join(one(0.2f, 92), one(0.8f, 4)), one(0.78f, 4)), 1.0f},
        {"band_thinner", join(join(one(0.2f, 93), one(0.8f, 4)), one(0.78f, 3)), 0.995f * 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No values make a 0 × 0 image, which must give the default level.
        auto image = zr::RgbImage::zeroed(c.values.size(), c.values.empty() ? 0 : 1);
        for (std::size_t i = 0; i < c.values.size(); ++i) image.pixels()[i] = {c.values[i], c.values[i], c.values[i]};
        EXPECT_EQ(zf::clip_level(image), c.clip);
    }
}

// The other fields keep their defaults, so the consensus can rest on the multipliers alone.
zf::Frame with_multipliers(std::optional<std::array<float, 3>> m) {
    zf::Frame f;
    f.wb_multipliers = m;
    return f;
}

TEST(FrameConsensus, MediansOfTheRatios) {
    using M = std::optional<std::array<float, 3>>;
    // Red and blue are divided by green, and their medians are taken separately. In the first case
    // red is (2.0 + 2.2) ÷ 2 = 2.1 and blue (1.5 + 1.4) ÷ 2 = 1.45. In the last, red 2 comes from
    // the third frame and blue 2 from the second. One bad channel rules out the whole frame: if
    // the red of {3, 1, -1} still counted, the median would be 2.5 instead of 2.
    const struct {
        const char* name;
        std::vector<M> multipliers;
        M want;
    } cases[] = {
        {"two_and_one_without", {M{{2.0f, 1.0f, 1.5f}}, M{{2.2f, 1.0f, 1.4f}}, std::nullopt}, M{{2.1f, 1.0f, 1.45f}}},
        {"none_has_any", {std::nullopt, std::nullopt}, std::nullopt},
        {"no_frames", {}, std::nullopt},
        {"ratios_not_channels", {M{{4.0f, 2.0f, 3.0f}}}, M{{2.0f, 1.0f, 1.5f}}},
        {"unusable_are_left_out",
         {M{{2.0f, 1.0f, 1.5f}}, M{{0.0f, 1.0f, 1.0f}}, M{{INFINITY, 1.0f, 1.0f}}, M{{1.0f, NAN, 1.0f}},
          M{{3.0f, 1.0f, -1.0f}}},
         M{{2.0f, 1.0f, 1.5f}}},
        {"odd_count_takes_the_middle", {M{{1.0f, 1.0f, 1.0f}}, M{{5.0f, 1.0f, 2.0f}}, M{{2.0f, 1.0f, 9.0f}}},
         M{{2.0f, 1.0f, 2.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zf::Frame> frames;
        for (const auto& m : c.multipliers) frames.push_back(with_multipliers(m));
        const auto got = zf::consensus_multipliers(frames);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got)
            for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ((*got)[i], (*c.want)[i]) << i;
    }

    // By indices: the chosen frames only; indices out of range are skipped.
    std::vector<zf::Frame> frames;
    for (const float r : {2.0f, 3.0f, 10.0f}) frames.push_back(with_multipliers(std::array<float, 3>{r, 1.0f, 1.0f}));
    // Frames 0 and 1 give (2 + 3) ÷ 2 = 2.5. Had the unchosen frame with 10 counted, the median
    // would be 3.
    const std::size_t chosen[] = {0, 1, 7};
    const auto some = zf::consensus_multipliers(frames, chosen);
    ASSERT_TRUE(some);
    EXPECT_FLOAT_EQ((*some)[0], 2.5f);
    // With no index in range there is nothing to average, so the result is empty, as for no
    // frames.
    const std::size_t outside[] = {5, 9};
    EXPECT_FALSE(zf::consensus_multipliers(frames, outside));
}

TEST(FrameConsensus, MedianInTheTotalOrder) {
    EXPECT_FALSE(zf::median({}));
    EXPECT_EQ(zf::median({3.0}), 3.0);
    EXPECT_EQ(zf::median({4.0, 1.0, 2.0}), 2.0);
    // An even count gives the mean of the two middle values: of 1, 2, 4 and 8 that is (2 + 4) ÷ 2.
    EXPECT_EQ(zf::median({4.0, 1.0, 2.0, 8.0}), 3.0);
    // NaN sorts above every number, -NaN below.
    EXPECT_EQ(zf::median({NAN, 1.0, 2.0}), 2.0);
    EXPECT_EQ(zf::median({-NAN, 1.0, 2.0}), 1.0);
    EXPECT_EQ(zf::median({INFINITY, -INFINITY, 0.0}), 0.0);
}

TEST(FrameColour, AsShotMultipliersSetTheNeutralOfRawColourOnly) {
    zorva::raw::ColorData data;
    data.as_shot_neutral = std::array<double, 3>{0.5, 1, 0.7};
    data.as_shot_xy = zorva::color::Xy{0.31, 0.33};
    // The neutral is the reciprocal of the multipliers: 1 ÷ 2 = 0.5, 1 ÷ 1 = 1 and 1 ÷ 1.25 = 0.8.
    // A single channel that is zero, negative or not finite refuses the whole set.
    const struct {
        const char* name;
        std::array<float, 3> m;
        bool changes;
    } cases[] = {
        {"usable", {2.0f, 1.0f, 1.25f}, true},
        {"zero", {2.0f, 0.0f, 1.25f}, false},
        {"negative", {2.0f, 1.0f, -1.0f}, false},
        {"infinite", {INFINITY, 1.0f, 1.25f}, false},
        {"nan", {2.0f, NAN, 1.25f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zf::FrameColor color{zf::FrameColor::Raw(data)};
        color.set_as_shot_multipliers(c.m);
        if (c.changes) {
            EXPECT_EQ(color.raw_data()->as_shot_neutral, (std::array<double, 3>{0.5, 1, 0.8}));
            // The stored xy white is dropped when the neutral is set, since it would go on
            // describing the earlier white.
            EXPECT_FALSE(color.raw_data()->as_shot_xy);
        } else {
            // Refused multipliers leave everything alone, the xy white included.
            EXPECT_EQ(*color.raw_data(), data);
        }
    }
    // A default colour is a rendered one; it has no neutral to set, and the call must not turn it
    // into raw colour.
    zf::FrameColor rendered;
    rendered.set_as_shot_multipliers({2.0f, 1.0f, 1.25f});
    EXPECT_TRUE(std::holds_alternative<zf::FrameColor::Rendered>(rendered.value));

    // A copy is deep: setting it leaves the original as it was.
    const zf::FrameColor original{zf::FrameColor::Raw(data)};
    auto copy = original;
    copy.set_as_shot_multipliers({2.0f, 1.0f, 1.25f});
    // The original must still have 0.7 for blue, not the 0.8 just set in the copy.
    EXPECT_EQ(original.raw_data()->as_shot_neutral, data.as_shot_neutral);
    EXPECT_NE(copy.raw_data(), original.raw_data());
}

}  // namespace
}  // namespace merge_frame
