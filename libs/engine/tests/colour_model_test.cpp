// The camera colour model against a numpy reference, its 16-lane route against the per-pixel
// one, and where the as-shot white of a camera without a matrix comes from.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/looks/look.h"
#include "zorva/engine/files/colour_model.h"
#include "zorva/raw/spectral.h"

namespace {

using zorva::color::Mat3;
using zorva::color::Mat3f;
using zorva::looks::HueSat;
using zorva::engine::files::CameraColourModel;
using zorva::engine::files::WbScaleOf;
using zorva::raw::profile::HsvTable;
using zorva::raw::profile::ProfileTables;
namespace raster = zorva::raster;

// A table holding `entry` everywhere.
HsvTable constant_table(std::array<float, 3> entry, std::size_t hues = 6, std::size_t sats = 2) {
    // One value division means hues * sats entries fill the table, 12 with the defaults. The count
    // in assign has to follow the three divisions, so raising val_divisions alone would leave the
    // data too short.
    HsvTable t;
    t.hue_divisions = hues;
    t.sat_divisions = sats;
    t.val_divisions = 1;
    t.data.assign(hues * sats, entry);
    return t;
}

// A table whose entries differ, so that every lane interpolates its own cell.
HsvTable varied_table(bool srgb_value) {
    // The loop's 12 * 3 * 2 = 72 entries must agree with the divisions set here. The fixed seed
    // gives the same table on each call, and the braces draw hue, saturation scale and value scale
    // in that order.
    HsvTable t;
    t.hue_divisions = 12;
    t.sat_divisions = 3;
    t.val_divisions = 2;
    t.srgb_value = srgb_value;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> hue(-20, 20), scale(0.7f, 1.3f);
    for (std::size_t i = 0; i < 12 * 3 * 2; ++i) t.data.push_back({hue(rng), scale(rng), scale(rng)});
    return t;
}

// Each run of three coefficients sums to 1, for example 1.62 - 0.41 - 0.21 = 1.00. The negative
// ones can push a strongly coloured pixel below zero, which exercises the clamp.
const Mat3 CAMERA{{1.62, -0.41, -0.21, -0.18, 1.37, -0.19, 0.02, -0.33, 1.31}};

// The hand-picked pixels come first, so even short images meet NaN, negatives and black. The loop
// only grows the list: a request for 3 still returns 5, and callers must go by their own count
// instead of the returned size. The random rest runs past both 0 and 1.
std::vector<std::array<float, 3>> awkward_pixels(std::size_t n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> v(-0.2f, 1.8f);
    std::vector<std::array<float, 3>> px;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    px.push_back({nan, 0.3f, 0.2f});
    px.push_back({-0.5f, -0.1f, -0.2f});
    px.push_back({0, 0, 0});
    px.push_back({4.0f, 2.5f, 3.0f});
    px.push_back({0.5f, nan, nan});
    while (px.size() < n) px.push_back({v(rng), v(rng), v(rng)});
    return px;
}

// Nine significant digits are enough for a float to survive the trip through text. Each number
// brings its own leading space, so that several blocks can be joined on one line.
std::string numbers(std::span<const float> v) {
    std::string s;
    for (float x : v) s += fmt::format(" {:.9g}", x);
    return s;
}

// One entry is enough for the reference because the tables written here hold the same entry
// everywhere; a varied table could not be passed this way. A missing table takes a single word
// where a present one takes three numbers.
std::string entry_text(const std::optional<HsvTable>& t) {
    if (!t) return " none";
    return numbers(t->data.front());
}

// profile_map and profile_look count only when with_profile is set, since the tables are filled
// inside that branch.
struct Config {
    const char* name;
    bool profile_map;
    bool profile_look;
    bool with_profile;
    bool with_look;
};

class ColourModelReference : public testing::TestWithParam<Config> {};

// Sends the model and its pixels to the Python reference as text, applies the model to the same
// pixels as a one-row image, then compares channel by channel. The layout written here is a
// contract with the script: gains, exposure and matrix on the first line, then a profile line, a
// look line, and one line per pixel.
TEST_P(ColourModelReference, MatchesNumpyOnAwkwardPixels) {
    const Config c = GetParam();
    CameraColourModel model;
    model.matrix = CAMERA;
    model.gains = {2.1f, 1.0f, 1.55f};
    model.exposure = 1.41421356f;
    if (c.with_profile) {
        ProfileTables tables;
        // The two profile tables and the fitted look turn hue by different amounts (12, -8 and 25)
        // and scale differently, so a table that is skipped or swapped for another shows up in the
        // result.
        if (c.profile_map) tables.hue_sat_map = constant_table({12.0f, 1.2f, 0.9f});
        if (c.profile_look) tables.look = constant_table({-8.0f, 0.8f, 1.1f});
        tables.to_profile = zorva::looks::table_space_matrix().to_f32();
        tables.from_profile = zorva::looks::table_space_matrix().inverse().to_f32();
        model.profile = std::make_shared<const ProfileTables>(std::move(tables));
    }
    const HsvTable look_table = constant_table({25.0f, 1.3f, 1.0f});
    if (c.with_look) model.look = std::make_shared<const HueSat>(look_table);

    const auto pixels = awkward_pixels(200);
    const zorva_test::TempDir dir;
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before
        // Python opens it.
        std::ofstream in(dir / "in.txt");
        in << numbers(model.gains) << fmt::format(" {:.9g}", model.exposure) << numbers(model.matrix.to_f32().m) << "\n";
        if (model.profile)
            in << "1" << numbers(model.profile->to_profile.m) << numbers(model.profile->from_profile.m)
               << entry_text(model.profile->hue_sat_map) << entry_text(model.profile->look) << "\n";
        else in << "0\n";
        if (model.look)
            in << "1" << numbers(model.look->to_table().m) << numbers(model.look->from_table().m)
               << numbers(look_table.data.front()) << "\n";
        else in << "0\n";
        for (const auto& p : pixels) in << fmt::format("{} {} {}\n", p[0], p[1], p[2]);
    }
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/colour_model_ref.py", (dir / "in.txt").string(),
                                                out));
    std::istringstream lines(out);
    raster::RgbImage image(pixels.size(), 1, raster::PixelVec<raster::Rgb>(pixels.size()));
    for (std::size_t i = 0; i < pixels.size(); ++i) image.at(i, 0) = {pixels[i][0], pixels[i][1], pixels[i][2]};
    model.apply(image);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::array<double, 3> want{};
        ASSERT_TRUE(lines >> want[0] >> want[1] >> want[2]) << out;
        const auto& got = image.at(i, 0);
        const std::array<float, 3> g{got.r, got.g, got.b};
        for (int k = 0; k < 3; ++k) {
            // A NaN fails this comparison too, so the pixels with NaN input must come out as real
            // numbers.
            EXPECT_GE(g[k], 0.0f);
            // The tolerance is absolute up to 1 and relative above it: 2e-5 for an expected 0.3,
            // 8e-5 for an expected 4.
            EXPECT_NEAR(g[k], want[k], 2e-5 * std::max(1.0, std::abs(want[k])))
                << c.name << " pixel " << i << " channel " << k << " in " << pixels[i][0] << " " << pixels[i][1] << " "
                << pixels[i][2];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, ColourModelReference,
                         testing::Values(Config{"Plain", false, false, false, false},
                                         Config{"ProfileMapAndLook", true, true, true, false},
                                         Config{"ProfileMapOnly", true, false, true, false},
                                         Config{"FittedLook", false, false, false, true},
                                         Config{"ProfileAndFittedLook", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourModel, PlainModelIsExposureTimesMatrixTimesGainsClampedBelow) {
    CameraColourModel model;
    model.matrix = Mat3::identity();
    model.gains = {2, 1, 0.5f};
    model.exposure = 2;
    const Mat3f m = model.matrix.to_f32();
    // Traced per channel as input * gain * exposure: 0.25 * 2 * 2 = 1, -1 * 1 * 2 = -2 which
    // clamps to 0, and 3 * 0.5 * 2 = 3, which stays because there is no upper clamp.
    const auto out = model.pixel(m, {0.25f, -1.0f, 3.0f});
    EXPECT_EQ(out, (std::array<float, 3>{1.0f, 0.0f, 3.0f}));
}

// The 16-lane route gives the per-pixel route's bits, whatever the row's length.
class LaneRows : public testing::TestWithParam<std::size_t> {};

TEST_P(LaneRows, AreBitIdenticalToThePixelRoute) {
    for (const bool srgb : {false, true}) {
        const HsvTable table = varied_table(srgb);
        CameraColourModel model;
        model.matrix = CAMERA;
        model.gains = {1.9f, 1.0f, 1.4f};
        model.exposure = 0.8f;
        model.look = std::make_shared<const HueSat>(table);
        ASSERT_NE(model.look->table(), nullptr);
        const std::size_t w = GetParam();
        const auto px = awkward_pixels(w * 3);
        raster::RgbImage image(w, 3, raster::PixelVec<raster::Rgb>(w * 3));
        for (std::size_t i = 0; i < w * 3; ++i) image.pixels()[i] = {px[i][0], px[i][1], px[i][2]};
        // apply works in place, so the inputs are copied first for the per-pixel route to read.
        const raster::RgbImage before = image;
        model.apply(image);
        const Mat3f m = model.matrix.to_f32();
        for (std::size_t i = 0; i < w * 3; ++i) {
            const auto& p = before.pixels()[i];
            const auto want = model.pixel(m, {p.r, p.g, p.b});
            const auto& got = image.pixels()[i];
            // Comparing bytes is stricter than comparing floats: it tells -0 from 0. It relies on
            // the pixel type being exactly three packed floats.
            EXPECT_EQ(std::memcmp(&got, want.data(), sizeof got), 0) << "srgb " << srgb << " pixel " << i;
        }
    }
}

// Around the lane count of 16: 1 and 15 are less than a block, 16 fills one exactly, and 17 leaves
// one pixel over.
INSTANTIATE_TEST_SUITE_P(Lengths, LaneRows, testing::Values(1, 15, 16, 17),
                         [](const auto& info) { return fmt::format("Width{}", info.param); });

TEST(HueSat, KeepsTheInputWhereTheTableDarkensTooFarAndBlendsBetween) {
    // Value scale v: the mapped luminance is v times the input's for a neutral-free table.
    const auto mapped = [](float value_scale) {
        const HsvTable t = constant_table({0.0f, 1.0f, value_scale});
        const HueSat h(t);
        return h.apply({0.4f, 0.3f, 0.2f});
    };
    const std::array<float, 3> in{0.4f, 0.3f, 0.2f};
    // Exact equality: at a value scale of 0.1 the input itself comes back, not a close
    // recomputation of it.
    EXPECT_EQ(mapped(0.1f), in);
    const auto full = mapped(0.5f);
    // The input's luminance, 0.10508 + 0.2034 + 0.01186 = 0.32034. The table halves the value, yet
    // the result must have this luminance again.
    const float y = 0.2627f * 0.4f + 0.678f * 0.3f + 0.0593f * 0.2f;
    EXPECT_NEAR(0.2627f * full[0] + 0.678f * full[1] + 0.0593f * full[2], y, 1e-6);
    const HsvTable t = constant_table({0.0f, 1.0f, 1.0f});
    // Black has zero luminance, so a ratio of luminances would be 0 / 0 here; the result must
    // still be exact zeros.
    EXPECT_EQ(HueSat(t).apply({0, 0, 0}), (std::array<float, 3>{0, 0, 0}));
}

// The first three fields after the name are the input; white, no_white and from_table are what the
// lookup must answer.
struct WbCase {
    const char* name;
    zorva::raw::RawFormat format;
    bool matrix;
    int camera;  // 0 none, 1 a spectral record's, 2 unknown
    bool white;
    bool no_white;
    bool from_table;
};

class WbScale : public testing::TestWithParam<WbCase> {};

TEST_P(WbScale, FindsWhereTheWhiteComesFrom) {
    const WbCase c = GetParam();
    zorva::raw::ColorData colour;
    if (c.matrix) colour.color_matrix2 = CAMERA;
    colour.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.7};
    zorva::meta::Metadata m;
    // Taking make and model from the table's first record keeps the known-camera cases matching
    // whatever cameras it lists, as long as it is not empty.
    const auto& record = zorva::raw::spectral::cameras().front();
    if (c.camera == 1) {
        m.make = std::string(record.make);
        m.model = std::string(record.model);
    } else if (c.camera == 2) {
        m.make = "Nobody";
        m.model = "Camera 0";
    }
    const auto wb = WbScaleOf::of(c.format, colour, std::array<float, 3>{2.0f, 1.0f, 1.4f}, m);
    EXPECT_EQ(wb.has_matrix, c.matrix);
    EXPECT_EQ(wb.white.has_value(), c.white);
    EXPECT_EQ(wb.no_white, c.no_white);
    EXPECT_EQ(wb.from_table, c.from_table);
    // A known camera is not enough for a spectral record: the DNG and the CR2 with a matrix both
    // name one and must still get null.
    EXPECT_EQ(wb.spectral != nullptr, c.camera == 1 && c.from_table);
}

using F = zorva::raw::RawFormat;
INSTANTIATE_TEST_SUITE_P(
    Cases, WbScale,
    testing::Values(WbCase{"DngNeverUsesTheTables", F::Dng, false, 1, false, false, false},
                    WbCase{"Cr2WithAMatrix", F::Cr2, true, 1, false, false, false},
                    WbCase{"Cr2WithoutMatrixOrTableEntry", F::Cr2, false, 2, false, true, false},
                    WbCase{"ArwWithoutAModel", F::Arw, false, 0, false, true, false},
                    WbCase{"NefFromTheSpectralRecord", F::Nef, false, 1, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
