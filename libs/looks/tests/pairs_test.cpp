// Colour pairs from proxies, the clipped pixels taken out, and the shared measures against
// scipy and a float32 numpy reference.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "python_ref.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/looks/pairs.h"

namespace {

namespace cp = zorva::looks;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using zorva::pipeline::tone::ToneMap;

// Checks how a raw proxy and its preview become colour pairs, and how colours are then measured.
// The first tests feed flat synthetic images to collect_pairs and change one thing at a time: the
// pixel count, the share of coloured pixels, one pixel's values, or one edge. Clipped pixels are
// turned into NaN by without_clipped, which collect_pairs then drops as raw values that are not
// finite. The measures are tried on hand-made edge cases first, then on seeded random data written
// to a text file for a Python script, whose printed answers are read back in the same order.
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF_F = std::numeric_limits<float>::infinity();

RgbImage filled_image(std::size_t w, std::size_t h, Rgb p) { return RgbImage(w, h, zorva::raster::PixelVec<Rgb>(w * h, p)); }

// All three lie inside the limits of the fit list, so a test can spoil one property at a time.
// GREY has equal channels and therefore no spread: it still becomes a pair, but does not count as
// coloured under a positive spread limit.
constexpr Rgb RAW_OK{0.3f, 0.25f, 0.2f};
constexpr Rgb COLOURED{0.5f, 0.3f, 0.2f};
constexpr Rgb GREY{0.3f, 0.3f, 0.3f};

// Looks a pixel up by its preview colour alone. The floats are widened to double without rounding,
// so exact equality works, but the colour sought must differ from the filler pixels or the answer
// says nothing about the pixel under test.
bool holds(const std::vector<cp::ColourPair>& list, Rgb preview) {
    const std::array<double, 3> want{preview.r, preview.g, preview.b};
    return std::ranges::any_of(list, [&](const cp::ColourPair& p) { return p.preview == want; });
}

TEST(CameraPairs, CountsAndColouredShareDecideWhetherThereArePairs) {
    // Proxies of different sizes give no pairs, even though each is large enough on its own to be
    // tried.
    EXPECT_FALSE(cp::collect_pairs(filled_image(10, 10, RAW_OK), filled_image(10, 11, COLOURED), false, false, 0.05f, 3.0f));
    struct Case {
        std::size_t pixels, coloured;
        float spread;
        bool pairs;
    };
    // At least 256 pairs are needed, and the coloured ones must reach a twentieth of the count,
    // rounded down. So 256 pixels need 12 and 512 need 25, while 520 need 26 and fail with 25. A
    // plain comparison with 5 percent would wrongly refuse 12 of 256, which is 4.7 percent. A
    // spread limit of minus infinity makes even grey pixels count as coloured.
    for (const Case c : {Case{255, 255, 0.05f, false}, {256, 12, 0.05f, true}, {256, 11, 0.05f, false},
                         {256, 0, 0.05f, false}, {256, 0, 0.005f, false}, {256, 0, -INF_F, true},
                         {512, 25, 0.05f, true}, {512, 26, 0.05f, true}, {520, 25, 0.05f, false}}) {
        RgbImage preview = filled_image(c.pixels, 1, GREY);
        for (std::size_t i = 0; i < c.coloured; ++i) preview(i, 0) = COLOURED;
        const auto lists = cp::collect_pairs(filled_image(c.pixels, 1, RAW_OK), preview, false, false, c.spread, 3.0f);
        EXPECT_EQ(lists.has_value(), c.pairs) << c.pixels << " pixels, " << c.coloured << " coloured";
        if (lists) {
            EXPECT_EQ(lists->fit.size(), c.pixels);
            // The expected values are float literals widened to double. Writing 0.3 in place of
            // 0.3f would fail, as the two differ after about seven digits.
            EXPECT_EQ(lists->fit.front().raw, (std::array<double, 3>{0.3f, 0.25f, 0.2f}));
        }
    }
}

// The fit list applies its floor and ceiling to single preview channels as well as to luma, while
// the wide list goes by luma. DarkRedChannel shows it: red is 0.003 but the luma is about 0.0155,
// so the pixel is missing from the normal fit list and present in the wide one.
TEST(CameraPairs, FloorsAndLimitsOfEachList) {
    struct Case {
        const char* name;
        Rgb raw, preview;
        bool fit, fit_dark, wide;
    };
    const float one_luma_b = 1.0000006f;  // (1, 1, b) has a luma of exactly 1 in floats
    // The raw limits are exclusive at both ends: 0.001 and 1.5 are out, 0.0011 and 1.499 are in.
    // The preview ceilings of the fit list, 0.98 for a channel and 0.85 for luma, also shut out
    // the value itself, whereas the wide list still takes a luma of exactly 1.
    const std::vector<Case> cases{
        {"DarkPreview", RAW_OK, {0.005f, 0.006f, 0.005f}, false, true, false},
        {"DarkRedChannel", RAW_OK, {0.003f, 0.02f, 0.02f}, false, true, true},
        {"RawAtLowerLimit", {0.001f, 0.3f, 0.3f}, COLOURED, false, false, false},
        {"RawAtUpperLimit", {0.3f, 1.5f, 0.3f}, COLOURED, false, false, false},
        {"RawJustInside", {0.0011f, 1.499f, 0.3f}, COLOURED, true, true, true},
        {"RawNaN", {NAN_F, 0.3f, 0.3f}, COLOURED, false, false, false},
        {"PreviewChannelAt098", RAW_OK, {0.98f, 0.3f, 0.2f}, false, false, true},
        {"PreviewLumaAt085", RAW_OK, {0.85f, 0.85f, 0.85f}, false, false, true},
        {"PreviewLumaOfOne", RAW_OK, {1.0f, 1.0f, one_luma_b}, false, false, true},
        {"PreviewLumaAboveOne", RAW_OK, {1.0f, 1.0f, 1.0000021f}, false, false, false},
        {"PreviewNegative", RAW_OK, {-0.001f, 0.3f, 0.3f}, false, false, false},
        {"PreviewInfinite", RAW_OK, {INF_F, 0.3f, 0.3f}, false, false, false},
    };
    for (const Case& c : cases) {
        // 300 ordinary coloured pixels keep the lists alive; the case's pixel is the last.
        RgbImage raw = filled_image(301, 1, RAW_OK), preview = filled_image(301, 1, {0.4f, 0.2f, 0.1f});
        raw(300, 0) = c.raw;
        preview(300, 0) = c.preview;
        // Asking for dark pixels lowers the floor of the fit list but leaves its ceilings alone,
        // and the wide list has to come out the same either way.
        for (const bool dark : {false, true}) {
            const auto lists = cp::collect_pairs(raw, preview, false, dark, 0.05f, 3.0f);
            ASSERT_TRUE(lists) << c.name;
            EXPECT_EQ(holds(lists->fit, c.preview), dark ? c.fit_dark : c.fit) << c.name << (dark ? " dark" : "");
            EXPECT_EQ(holds(lists->wide, c.preview), c.wide) << c.name << (dark ? " dark" : "");
        }
    }
}

// The order of the additions matters. The edge test below compares ratios of these lumas to the
// last bit, so a different grouping could round to a neighbouring float and move the bright pixel
// to the other side of the limit.
float float_luma(Rgb p) { return (0.2627f * p.r + 0.678f * p.g) + 0.0593f * p.b; }

TEST(CameraPairs, AwayFromEdgesKeepsFlatPixelsOnly) {
    // A 20 x 20 field with a pixel about three times as bright and a black one.
    const Rgb base{0.25f, 0.125f, 0.0625f}, bright{0.75f, 0.375f, 0.1875f};
    RgbImage preview = filled_image(20, 20, base);
    preview(5, 5) = bright;
    preview(5, 14) = {0.0f, 0.0f, 0.0f};  // the darkest counts as 0.0001: its neighbourhood is an edge
    const RgbImage raw = filled_image(20, 20, RAW_OK);
    // The bright pixel's windows are flat at exactly their ratio, not just below it.
    const float ratio = float_luma(bright) / float_luma(base);
    const auto all = cp::collect_pairs(raw, preview, false, false, 0.05f, ratio);
    const auto at = cp::collect_pairs(raw, preview, true, false, 0.05f, ratio);
    // One float step below the true ratio is enough to turn the bright pixel's surroundings into
    // an edge. Together with the call above, this pins the comparison as inclusive.
    const auto below = cp::collect_pairs(raw, preview, true, false, 0.05f, std::nextafter(ratio, 0.0f));
    ASSERT_TRUE(all && at && below);
    // 399 pixels without the black one; 8 leave around the black one, 9 around the bright one.
    EXPECT_EQ(all->fit.size(), 399u);
    // A window is 3 x 3, so an odd pixel spoils itself and its 8 neighbours. The black pixel was
    // already missing from the 399 for being too dark, which leaves 8 more to lose. The special
    // pixels are far enough apart that their windows do not overlap, so the losses simply add up.
    EXPECT_EQ(at->fit.size(), 399u - 8u);
    EXPECT_TRUE(holds(at->fit, bright));
    EXPECT_EQ(below->fit.size(), 399u - 8u - 9u);
    EXPECT_FALSE(holds(below->fit, bright));
    // The raw proxy's edges count too.
    RgbImage raw_edge = raw;
    // Exactly four times RAW_OK, so above the limit of about 3, yet each channel stays under 1.5.
    // The pixel is therefore lost to the edge check and not to the raw limits.
    raw_edge(10, 10) = {1.2f, 1.0f, 0.8f};
    const auto both = cp::collect_pairs(raw_edge, preview, true, false, 0.05f, ratio);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->fit.size(), at->fit.size() - 9u);
}

// An image comes back only when there is something to remove. A mask with no marks, one of the
// wrong length and an empty one all give nothing, so a caller must be ready to go on with the
// image it already has.
TEST(CameraPairs, WithoutClippedPixels) {
    const RgbImage img = filled_image(4, 3, GREY);
    EXPECT_FALSE(cp::without_clipped(img, std::vector<std::uint8_t>(12, 0)));
    EXPECT_FALSE(cp::without_clipped(img, std::vector<std::uint8_t>(11, 1)));
    EXPECT_FALSE(cp::without_clipped(img, {}));
    std::vector<std::uint8_t> mask(12, 0);
    mask[0] = mask[7] = 1;
    const auto out = cp::without_clipped(img, mask);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 4u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(std::isnan(out->pixels()[i].g), mask[i] == 1) << i;
}

TEST(CameraPairs, ClippedPixelsProfileLine) {
    // The test runs itself again in a child process with profiling switched on. The second
    // variable tells the child that it is the child; without it, each run would start another. The
    // name passed here must follow the test's own name if that changes.
    if (std::getenv("ZORVA_PAIRS_PROFILE_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child("CameraPairs.ClippedPixelsProfileLine",
                                                      {{"ZORVA_PROFILE", "1"}, {"ZORVA_PAIRS_PROFILE_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        // A filter that matches no test also ends successfully in gtest, so the child's exit alone
        // would not show that the test ran.
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    std::vector<std::uint8_t> mask(12, 0);
    mask[3] = mask[4] = mask[5] = 1;
    // Capturing has to start before the call. The whole of stderr is compared, so any additional
    // output would fail the test too.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cp::without_clipped(filled_image(4, 3, GREY), mask));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[profile] camera look: 3 of 12 proxy pixels have a clipped sensor channel\n");
}

TEST(CameraMeasures, DisplayedEdges) {
    const ToneMap plain = ToneMap::make(0, 0, 0);
    // Black, negative and NaN channels all come out as exact zeros, so no NaN reaches the measures
    // that use the displayed colour.
    EXPECT_EQ(cp::displayed({0, 0, 0}, plain), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(cp::displayed({-0.2, -1, -0.001}, plain), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(cp::displayed({std::nan(""), -1, 0}, plain), (std::array<double, 3>{0, 0, 0}));
    const auto d = cp::displayed({0.4, 0.2, 0.1}, plain);
    EXPECT_NEAR(d[0] / d[1], 2.0, 1e-12) << "neutral chroma keeps the channel ratios";
    EXPECT_NEAR(d[1] / d[2], 2.0, 1e-12);
}

// With equal channels, the luma follows the given number, and equal numbers give equal lumas. The
// lists can therefore be written directly as lumas, with ties where they are wanted.
std::vector<cp::ColourPair> grey_pairs(const std::vector<std::pair<double, double>>& lumas) {
    std::vector<cp::ColourPair> out;
    for (const auto& [a, b] : lumas) out.push_back({{a, a, a}, {b, b, b}});
    return out;
}

TEST(CameraMeasures, RankCorrelationEdges) {
    EXPECT_EQ(cp::rank_correlation_ties({}), 0.0);
    EXPECT_EQ(cp::rank_correlation({}), 0.0);
    // Equal lumas leave the ranks without any variance, and the correlation would be zero divided
    // by zero. The result is defined as 0 instead.
    EXPECT_EQ(cp::rank_correlation_ties(grey_pairs({{0.2, 0.1}, {0.2, 0.5}, {0.2, 0.3}})), 0.0) << "identical raw lumas";
    const auto rising = grey_pairs({{0.1, 0.2}, {0.2, 0.3}, {0.5, 0.35}, {0.9, 0.8}});
    EXPECT_DOUBLE_EQ(cp::rank_correlation_ties(rising), 1.0);
    EXPECT_DOUBLE_EQ(cp::rank_correlation(rising), 1.0);
    const auto falling = grey_pairs({{0.1, 0.9}, {0.2, 0.3}, {0.5, 0.25}});
    EXPECT_DOUBLE_EQ(cp::rank_correlation_ties(falling), -1.0);
}

// Pairs with many tied lumas, through scipy's spearmanr and numpy's stable argsort ranks.
TEST(CameraMeasures, RankCorrelationsAgainstScipyAndNumpy) {
    std::mt19937 rng(29);
    const zorva_test::TempDir dir;
    std::ofstream in(dir / "pairs.txt");
    std::vector<double> ours_ties, ours_positions;
    for (int list = 0; list < 40; ++list) {
        const std::size_t n = 3 + rng() % 300;
        // Odd lists draw from 7 levels and are full of ties; even lists draw from 401 and have far
        // fewer. Ties are where the two functions differ, as one shares ranks among equals and the
        // other ranks by position.
        std::uniform_int_distribution<int> level(0, list % 2 ? 6 : 400);
        std::vector<std::pair<double, double>> lumas;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = level(rng) / 97.0;
            // Every third list adds a smaller random part to the raw luma, which gives a clear
            // correlation. The others draw both sides independently.
            const double b = list % 3 == 0 ? a + level(rng) / 301.0 : level(rng) / 53.0;
            lumas.emplace_back(a, b);
        }
        const auto pairs = grey_pairs(lumas);
        ours_ties.push_back(cp::rank_correlation_ties(pairs));
        ours_positions.push_back(cp::rank_correlation(pairs));
        // The default format prints the shortest text that reads back as the same double, so ties
        // stay ties in Python.
        for (const auto& p : pairs) in << fmt::format("{} {} ", p.raw[0], p.preview[0]);
        in << "\n";
    }
    // Must come before the script runs, or the last lines could still be in the stream's buffer.
    in.close();
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/camera_measures_ref.py",
                                       "ranks '" + (dir / "pairs.txt").string() + "'", out));
    std::istringstream lines(out);
    for (std::size_t i = 0; i < ours_ties.size(); ++i) {
        double scipy = 0, numpy = 0;
        ASSERT_TRUE(lines >> scipy >> numpy) << out;
        EXPECT_NEAR(ours_ties[i], scipy, 1e-12) << "list " << i;
        EXPECT_NEAR(ours_positions[i], numpy, 1e-12) << "list " << i;
    }
}

// displayed and clips_more on awkward colours against the reference's float32 arithmetic.
TEST(CameraMeasures, DisplayedAndClipShareAgainstNumpy) {
    ToneMap map = ToneMap::make(35, -20, 15);
    map.chroma = {0.7f, 0.9f, 1.1f, 1.25f, 1.25f, 1.0f, 0.8f, 0.6f};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.2, 1.6);
    // The tiny values probe the narrowing to float: 1e-46 becomes zero, while 1e-45 becomes the
    // smallest float above zero, about 1.4e-45.
    std::vector<std::array<double, 3>> colours{{0, 0, 0}, {1e-46, 1e-46, 1e-46}, {1e-45, 0, 0}, {3e-6, 2e-6, 1e-6},
                                               {1e-5, 1e-5, 1e-5}, {-1, 0.5, 0.2}, {std::nan(""), 0.2, 0.2},
                                               {0.18, 0.18, 0.18}, {30, 20, 10}};
    for (int i = 0; i < 400; ++i) {
        // Scales run from 1e-8 to just under 10, evenly in powers of ten, so dark colours are
        // tried as often as bright ones.
        const double scale = std::pow(10.0, -8.0 + 9.0 * (rng() % 1000) / 1000.0);
        colours.push_back({u(rng) * scale, u(rng) * scale, u(rng) * scale});
    }
    const zorva_test::TempDir dir;
    {
        // The inner block closes the file before Python opens it. The script gets the curve on the
        // first line, the chroma gains on the second, then one colour a line.
        std::ofstream in(dir / "measures.txt");
        in << fmt::format("{}\n", fmt::join(map.curve, " "));
        in << fmt::format("{}\n", fmt::join(map.chroma, " "));
        for (const auto& c : colours) in << fmt::format("{} {} {}\n", c[0], c[1], c[2]);
    }
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/camera_measures_ref.py",
                                       "display '" + (dir / "measures.txt").string() + "'", out));
    std::istringstream lines(out);
    for (const auto& c : colours) {
        std::array<double, 3> want{};
        ASSERT_TRUE(lines >> want[0] >> want[1] >> want[2]) << out;
        const auto got = cp::displayed(c, map);
        // The tolerance is absolute up to 1 and relative above: a reference value of 20 may be off
        // by 2e-5.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-6 * std::max(1.0, std::abs(want[k])))
                << c[0] << " " << c[1] << " " << c[2] << " channel " << k;
    }
    std::vector<Rgb> pixels;
    for (const auto& c : colours)
        pixels.push_back({static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])});
    // This pixel is not among the colours written to the file, yet the share still has to agree
    // with the reference.
    pixels.push_back({INF_F, 1, 1});
    double share = 0;
    // The share follows the last colour in the output, so it can be read only after the loop above
    // has consumed all the colours.
    ASSERT_TRUE(lines >> share) << out;
    EXPECT_NEAR(cp::clips_more(pixels, map), share, 1e-12);
    // Guards the comparison above, which would also pass if both sides found no clipping at all.
    EXPECT_GT(share, 0.0) << "some colours clip";
    EXPECT_EQ(cp::clips_more({}, map), 0.0);
}

}  // namespace
