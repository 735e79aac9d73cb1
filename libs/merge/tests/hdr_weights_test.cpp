// Saturation planes, the bilinear map reader and the weighted radiance merge of one pixel:
// the roll-off, the floors, the clipped reference, coverage and ghosts.

#include <gtest/gtest.h>

#include <cmath>

#include "zorva/merge/hdr_steps.h"

namespace {

namespace hdr = zorva::merge::hdr;
namespace zr = zorva::raster;
using zorva::merge::frame::Frame;

TEST(HdrSaturation, BrightestChannelDilatedThreeByThree) {
    // In the 4 by 4 case the bright pixel at (1, 1) raises columns and rows 0 to 2 to 1. The
    // corner's 0.2 spreads to its three neighbours, but (2, 2) keeps the larger 1. Negative values
    // are floored at 0, and a NaN channel gives way to the finite one.
    const struct {
        const char* name;
        std::size_t w, h;
        std::vector<zr::Rgb> pixels;
        std::vector<float> want;
    } cases[] = {
        {"empty", 0, 3, {}, {}},
        {"one_pixel", 1, 1, {{0.1f, 0.7f, 0.3f}}, {0.7f}},
        {"one_negative_pixel", 1, 1, {{-0.1f, -0.7f, -0.3f}}, {0.0f}},
        {"nan_channels_ignored", 1, 1, {{NAN, 0.2f, NAN}}, {0.2f}},
        // A clipped pixel raises its whole neighbourhood, not further.
        {"single_bright_pixel",
         4,
         4,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  //
          {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0},  //
          {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  //
          {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.2f, -1, 0}},
         {1, 1, 1, 0,  //
          1, 1, 1, 0,  //
          1, 1, 1, 0.2f,  //
          0, 0, 0.2f, 0.2f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const zr::RgbImage image(c.w, c.h, zr::PixelVec<zr::Rgb>(c.pixels.begin(), c.pixels.end()));
        // The level is the largest of the three channels, followed by the maximum over the
        // neighbourhood. Nothing is averaged, so the values can be compared exactly.
        const auto plane = hdr::saturation(image);
        EXPECT_EQ(std::vector<float>(plane.begin(), plane.end()), c.want);
    }
}

TEST(HdrSamplePlane, BilinearWithTheEdgesRepeated) {
    // Values sit at pixel centres, so the first is read at x = 0.5 and the second at 1.5. Beyond
    // the outer centres the nearest value is repeated, with no extrapolation.
    const zr::Plane row(2, 1, zr::PixelVec<float>{0.0f, 1.0f});
    const zr::Plane one(1, 1, zr::PixelVec<float>{0.25f});
    const zr::Plane square(2, 2, zr::PixelVec<float>{0.0f, 1.0f, 2.0f, 3.0f});
    // For "quarter", x = 0.75 is a quarter of the way to the right column, giving 0.25 in the top
    // row and 2.25 in the bottom one. y = 1.25 is three quarters of the way down: 0.25 * 0.25 +
    // 0.75 * 2.25 = 1.75.
    const struct {
        const char* name;
        const zr::Plane& plane;
        float x, y, want;
    } cases[] = {
        {"first_centre", row, 0.5f, 0.5f, 0.0f},
        {"between", row, 1.0f, 0.5f, 0.5f},
        {"second_centre", row, 1.5f, 0.5f, 1.0f},
        {"left_of_the_plane", row, -3.0f, 0.5f, 0.0f},
        {"right_of_the_plane", row, 7.0f, 9.0f, 1.0f},
        {"single_value_anywhere", one, 13.0f, -4.0f, 0.25f},
        {"middle_of_four", square, 1.0f, 1.0f, 1.5f},
        {"quarter", square, 0.75f, 1.25f, 0.25f + 0.75f * 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(hdr::sample_plane(c.plane, c.x, c.y), c.want);
    }
    // A plane without values has no edge to repeat, so reading it gives 0.
    EXPECT_EQ(hdr::sample_plane(zr::Plane{}, 0.5f, 0.5f), 0.0f);
}

// One pixel of a bracket: the frames' values, exposures and saturation levels.
struct Pixel {
    // All lists run in step, one entry for each frame. The exposures are relative to the
    // reference, whose own is 1.
    std::vector<zr::Rgb> values;
    std::vector<float> exposure;
    std::vector<float> saturation;  // the frames' planes at the pixel
    std::size_t reference;
    // Left empty, it means that all frames cover the pixel.
    std::vector<bool> covered = {};
    // 0 keeps a frame and 1 removes it. The reference's own entry has no effect: it is 1 in the
    // half-ghost case and the reference still has its full weight.
    std::vector<float> ghost = {};  // map values; none without maps
};

// Builds a one-pixel bracket and runs the real row merge on it. The saturation levels are handed
// in directly and not computed from the values, so a case can set the two independently.
zr::Rgb merged(const Pixel& p) {
    const std::size_t n = p.values.size();
    std::vector<Frame> frames(n);
    std::vector<hdr::Coverage> covered(n);
    std::vector<hdr::SaturationPlane> planes(n);
    hdr::GhostMaps ghosts;
    for (std::size_t i = 0; i < n; ++i) {
        frames[i].image = zr::RgbImage::filled(1, 1, p.values[i]);
        planes[i] = hdr::SaturationPlane{p.saturation[i]};
        // An empty coverage stands for a frame that covers everything, so only an uncovered frame
        // gets a list, with a single 0 for its one pixel.
        if (!p.covered.empty() && !p.covered[i]) covered[i] = std::vector<std::uint8_t>{0};
        if (!p.ghost.empty()) ghosts.maps.push_back(zr::Plane::filled(1, 1, p.ghost[i]));
    }
    // Without maps the pointer is null, which is different from maps full of zeros only in the
    // path taken, not in the weights expected.
    const hdr::MergeInputs in{frames, covered, p.exposure, planes, p.reference, p.ghost.empty() ? nullptr : &ghosts};
    zr::Rgb out{};
    hdr::merge_row(in, 0, std::span<zr::Rgb>(&out, 1));
    return out;
}

// The weighted mean of the values in the reference's scale, with the weights given.
float mean_of(const Pixel& p, const std::vector<double>& weight, float zr::Rgb::*channel) {
    // Dividing by the exposure brings each value to the reference's scale: 0.05 at a quarter of
    // the exposure is 0.2. Only the ratios of the weights matter, as the sum is divided by their
    // total.
    double sum = 0, total = 0;
    for (std::size_t i = 0; i < weight.size(); ++i) {
        sum += weight[i] * static_cast<double>(p.values[i].*channel) / static_cast<double>(p.exposure[i]);
        total += weight[i];
    }
    return static_cast<float>(sum / total);
}

TEST(HdrWeightedMerge, OnePixelOfTheBracket) {
    // Small floors that keep the total above zero when every ordinary weight is gone. The darkest
    // frame's is a thousand times the reference's, so with all frames clipped the result is close
    // to the darkest: (3.88 * DARK + 1 * REF) / (DARK + REF), about 3.877.
    constexpr float DARK = 0.000001f, REF = 0.000000001f;
    // The reference's base weight at 0.9 of its clip: t = 0.625 on the roll-off.
    constexpr double ROLLED = 1 - 0.625 * 0.625 * (3 - 2 * 0.625);
    const zr::Rgb grey{0.2f, 0.2f, 0.2f};
    // A frame's base weight is its exposure: 0.25, 1 or 4. In the red of "two_that_disagree", 0.1
    // / 0.25 = 0.4 meets 0.3, and (0.25 * 0.4 + 1 * 0.3) / 1.25 = 0.32. With the reference at 0.9,
    // a level of 0.0675 / 0.25 = 0.27 is below 0.35 * 0.9 = 0.315 and loses even its floor, while
    // 0.1575 / 0.25 = 0.63 is above 0.54 and stays. A ghost scales the floor along with the
    // weight.
    const struct {
        const char* name;
        Pixel pixel;
        std::vector<double> weights;  // expected, frame by frame
    } cases[] = {
        {"two_that_agree", {{{0.05f, 0.05f, 0.05f}, grey}, {0.25f, 1.0f}, {0.05f, 0.2f}, 1}, {0.25 + DARK, 1 + REF}},
        {"two_that_disagree",
         {{{0.1f, 0.05f, 0.02f}, {0.3f, 0.2f, 0.1f}}, {0.25f, 1.0f}, {0.1f, 0.3f}, 1},
         {0.25 + DARK, 1 + REF}},
        {"under_the_roll_off", {{{0.05f, 0.05f, 0.05f}, {0.3f, 0.2f, 0.1f}}, {0.25f, 1.0f}, {0.05f, 0.79f}, 1},
         {0.25 + DARK, 1 + REF}},
        {"reference_rolled_off_fully", {{{0.05f, 0.05f, 0.05f}, {0.3f, 0.2f, 0.1f}}, {0.25f, 1.0f}, {0.05f, 0.96f}, 1},
         {0.25 + DARK, REF}},
        {"all_clipped_take_the_darkest",
         {{{0.97f, 0.97f, 0.97f}, {1, 1, 1}, {1, 1, 1}}, {0.25f, 1.0f, 4.0f}, {0.97f, 1.0f, 1.0f}, 1},
         {DARK, REF, 0}},
        {"uncovered_frame_left_out",
         {{{0.05f, 0.05f, 0.05f}, grey, {0.9f, 0.5f, 0.5f}}, {0.25f, 1.0f, 4.0f}, {0.05f, 0.2f, 0.5f}, 1,
          {true, true, false}},
         {0.25 + DARK, 1 + REF, 0}},
        // The reference at 0.9 of its clip: A = 0.9; frames whose S ÷ e is under 0.35 A drop out,
        // those above 0.6 A keep their weight.
        {"clipped_reference_refuses_a_dim_frame",
         {{{0.0675f, 0.0675f, 0.0675f}, {0.9f, 0.5f, 0.5f}}, {0.25f, 1.0f}, {0.0675f, 0.9f}, 1},
         {DARK * 0.0, ROLLED + REF}},
        {"clipped_reference_keeps_a_frame_that_agrees",
         {{{0.1575f, 0.1575f, 0.1575f}, {0.9f, 0.5f, 0.5f}}, {0.25f, 1.0f}, {0.1575f, 0.9f}, 1},
         {0.25 + DARK, ROLLED + REF}},
        {"full_ghost_removes_the_frame",
         {{{0.1f, 0.1f, 0.1f}, grey, {0.9f, 0.7f, 0.6f}}, {0.25f, 1.0f, 4.0f}, {0.1f, 0.2f, 0.7f}, 1, {}, {1, 0, 1}},
         {0, 1 + REF, 0}},
        {"half_ghost_halves_the_weight",
         {{{0.1f, 0.1f, 0.1f}, grey, {0.9f, 0.7f, 0.6f}}, {0.25f, 1.0f, 4.0f}, {0.1f, 0.2f, 0.7f}, 1, {}, {0.5f, 1, 0}},
         {(0.25 + DARK) * 0.5, 1 + REF, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const zr::Rgb got = merged(c.pixel);
        // One list of weights serves all three channels, so a merge that weighted each channel by
        // itself would shift the colour and fail where the frames disagree. The floors show up at
        // this tolerance only in the case where no ordinary weight is left.
        EXPECT_NEAR(got.r, mean_of(c.pixel, c.weights, &zr::Rgb::r), 2e-6f);
        EXPECT_NEAR(got.g, mean_of(c.pixel, c.weights, &zr::Rgb::g), 2e-6f);
        EXPECT_NEAR(got.b, mean_of(c.pixel, c.weights, &zr::Rgb::b), 2e-6f);
    }
}

}  // namespace
