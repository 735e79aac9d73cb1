// White-balance estimation: the gain and median rules, the grey world, neutral preview pixels
// over raw cells (checked against a numpy reference), refusals and their fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raw_python.h"
#include "zorva/raw/wb_estimate.h"

namespace {

using namespace zorva::raw;
using wb_estimate::Multipliers;
using wb_estimate::RawArea;

// A mosaic with its view: stride x rows samples, an active area inside.
struct Mosaic {
    std::vector<std::uint16_t> samples;
    Cfa cfa = Cfa::bayer_static("RGGB");
    BlackLevel black = BlackLevel::uniform(0);
    // The active rectangle lies inside a larger frame: stride counts the samples of a whole row,
    // margins included, and left and top count from the frame's first sample. All start at 0, so a
    // scene has to set them before area() is useful.
    std::size_t stride = 0, left = 0, top = 0, width = 0, height = 0;
    // Samples at or past 0.98 of this, about 16055.3, count as clipped.
    float white = 16383;

    RawArea area() const {
        return RawArea{samples, cfa, black, stride, left, top, width, height, white};
    }
    // Gives 0 for red, 1 for green and 2 for blue. Coordinates count from the frame's corner, not
    // from the active area, so an odd margin shifts which colour the active area starts with.
    unsigned colour(std::size_t x, std::size_t y) const {
        return cfa.pattern[x % cfa.width + cfa.width * (y % cfa.height)];
    }
};

// A whole-frame Bayer mosaic whose every sample of colour k is level[k] above a black of 64.
Mosaic flat(std::size_t w, std::size_t h, std::array<std::uint16_t, 3> level) {
    Mosaic m;
    m.stride = m.width = w;
    m.height = h;
    m.black = BlackLevel::uniform(64);
    m.samples.resize(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) m.samples[y * w + x] = static_cast<std::uint16_t>(64 + level[m.colour(x, y)]);
    return m;
}

// Interleaved 8-bit RGB without row padding, w * h * 3 bytes in all.
std::vector<std::uint8_t> solid_preview(std::size_t w, std::size_t h, std::array<std::uint8_t, 3> c) {
    std::vector<std::uint8_t> out;
    out.reserve(w * h * 3);
    for (std::size_t i = 0; i < w * h; ++i) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Gains are relative to green, so the middle one must be exactly 1. The ASSERT leaves the helper
// before an empty result is dereferenced.
void expect_gains(const std::optional<Multipliers>& m, double r, double b) {
    ASSERT_TRUE(m.has_value());
    EXPECT_FLOAT_EQ((*m)[0], static_cast<float>(r));
    EXPECT_EQ((*m)[1], 1.0f);
    EXPECT_FLOAT_EQ((*m)[2], static_cast<float>(b));
}

TEST(WbGains, AcceptsOnlyFiniteGainsWithinTenfold) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double r, b;
        bool ok;
    };
    // Both ends of the range, 0.1 and 10, are included. The remaining cases step just past an end
    // or use a value that is not finite or is negative, in either position.
    for (const Case c : {Case{1, 1, true}, Case{0.1, 10, true}, Case{10, 0.1, true}, Case{0.0999, 1, false},
                         Case{1, 10.001, false}, Case{nan, 1, false}, Case{1, inf, false}, Case{-2, 1, false}}) {
        const auto g = wb_estimate::gains(c.r, c.b);
        EXPECT_EQ(g.has_value(), c.ok) << c.r << " " << c.b;
        if (g && c.ok) expect_gains(g, c.r, c.b);
    }
}

TEST(WbMedian, UpperMedianInTheTotalOrderOfDoubles) {
    std::vector<double> none;
    EXPECT_FALSE(wb_estimate::median(none));
    std::vector<double> odd{3, 1, 2};
    // The answer is the element at index n / 2 after sorting: index 1 of three values here, and
    // index 2 of the four below.
    EXPECT_EQ(wb_estimate::median(odd), 2.0);
    std::vector<double> even{4, 1, 3, 2};
    EXPECT_EQ(wb_estimate::median(even), 3.0);
    // Negative NaN sorts first and positive NaN last; -0 before +0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sorted, these are -NaN, -infinity, 1, 5, NaN, so index 2 holds 1. Plain < gives no
    // consistent order once NaN is present, and the result would then depend on the input order.
    std::vector<double> odd_values{nan, -nan, 1, -std::numeric_limits<double>::infinity(), 5};
    EXPECT_EQ(wb_estimate::median(odd_values), 1.0);
    std::vector<double> zeros{0.0, -0.0};
    const auto z = wb_estimate::median(zeros);
    ASSERT_TRUE(z);
    // 0.0 == -0.0 is true, so only the sign bit tells which of the two zeros was picked.
    EXPECT_FALSE(std::signbit(*z));
    std::vector<double> signed_nan{nan, -nan};
    EXPECT_FALSE(std::signbit(*wb_estimate::median(signed_nan)));
    // With 64 values the answer is the 33rd smallest.
    std::vector<double> many(64);
    // 37 and 64 have no common factor, so this yields each of 0 to 63 once in a scrambled order,
    // and the element at index 32 is 32.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>((i * 37) % 64);
    EXPECT_EQ(wb_estimate::median(many), 32.0);
}

TEST(WbGreyWorld, RatiosOfBlackSubtractedMeans) {
    // Gains are green over red and green over blue: 1000 / 500 = 2 and 1000 / 800 = 1.25. Leaving
    // the black of 64 in would give 1064 / 564, about 1.89, instead.
    const Mosaic m = flat(16, 12, {500, 1000, 800});
    expect_gains(wb_estimate::grey_world(m.area()), 2.0, 1.25);
}

TEST(WbGreyWorld, TenfoldIsTheLastAcceptedRatio) {
    expect_gains(wb_estimate::grey_world(flat(8, 8, {1000, 10000, 1000}).area()), 10.0, 10.0);
    // 10001 / 1000 = 10.001 is just over the limit. Even the brightest sample, 10065, is well
    // below clipping, so the ratio alone decides.
    EXPECT_FALSE(wb_estimate::grey_world(flat(8, 8, {1000, 10001, 1000}).area()));
}

TEST(WbGreyWorld, NoAnswerWithoutEveryColour) {
    Mosaic mono = flat(8, 8, {500, 500, 500});
    // A 1 x 1 pattern of green leaves red and blue without a single sample to average.
    mono.cfa = Cfa{{1}, 1, 1};
    EXPECT_FALSE(wb_estimate::grey_world(mono.area()));
    // Every red sample equals black, and green over a red mean of 0 would not be finite.
    Mosaic dark = flat(8, 8, {0, 500, 500});  // red mean 0
    EXPECT_FALSE(wb_estimate::grey_world(dark.area()));
    // Red is stored as 16364, beyond the clipping limit of about 16055.3, so all of red is
    // dropped.
    Mosaic clipped = flat(8, 8, {16300, 500, 500});  // every red sample at or past 0.98 of white
    EXPECT_FALSE(wb_estimate::grey_world(clipped.area()));
    Mosaic no_stride = flat(8, 8, {500, 500, 500});
    no_stride.stride = 0;
    EXPECT_FALSE(wb_estimate::grey_world(no_stride.area()));
    Mosaic no_pattern = flat(8, 8, {500, 500, 500});
    no_pattern.cfa = Cfa{};
    EXPECT_FALSE(wb_estimate::grey_world(no_pattern.area()));
}

TEST(WbGreyWorld, SamplesPastTheBufferAreSkipped) {
    Mosaic m = flat(16, 12, {500, 1000, 800});
    m.height = 400;  // rows past the samples add nothing
    expect_gains(wb_estimate::grey_world(m.area()), 2.0, 1.25);
    // 181 samples remain: eleven full rows and 5 of the 16 samples of the twelfth. Every sample of
    // a colour has the same level, so the means hold whether or not that partial row is counted.
    m.samples.resize(16 * 11 + 5);  // a partly present last row
    expect_gains(wb_estimate::grey_world(m.area()), 2.0, 1.25);
}

TEST(WbFromRgb, NeutralPixelsOverUnclippedCells) {
    // The preview is half the raw size each way, so one preview pixel covers a 2 x 2 cell, which
    // holds a full RGGB group.
    const Mosaic m = flat(64, 48, {500, 1000, 800});
    const auto grey = solid_preview(32, 24, {128, 128, 128});
    expect_gains(wb_estimate::from_rgb(grey, 32, 24, m.area()), 2.0, 1.25);
}

TEST(WbFromRgb, WhichPreviewPixelsLookNeutral) {
    // 8 x 8 = 64 preview pixels: exactly enough when all of them count.
    const Mosaic m = flat(16, 16, {500, 1000, 800});
    struct Case {
        std::array<std::uint8_t, 3> rgb;
        bool counts;
    };
    // A pixel counts when all channels lie in 30 to 240 and the largest exceeds the smallest by
    // less than 12. The accepted cases have a spread of 11 at either end of the range; each
    // refused one breaks a single condition: 29 is too dark, 241 too bright, and 112 - 100 = 12
    // too far apart.
    for (const Case c : {Case{{30, 30, 41}, true}, Case{{240, 235, 229}, true}, Case{{29, 30, 30}, false},
                         Case{{230, 241, 235}, false}, Case{{100, 100, 112}, false}}) {
        const auto preview = solid_preview(8, 8, c.rgb);
        EXPECT_EQ(wb_estimate::from_rgb(preview, 8, 8, m.area()).has_value(), c.counts)
            << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    }
    // 63 neutral pixels are too few.
    auto preview = solid_preview(8, 8, {128, 128, 128});
    // Only the first pixel's red changes, which takes that one pixel out of the count.
    preview[0] = 255;
    EXPECT_FALSE(wb_estimate::from_rgb(preview, 8, 8, m.area()));
}

TEST(WbFromRgb, CellsWithAMeanOfOneAreSkipped) {
    const auto preview = solid_preview(8, 8, {128, 128, 128});
    EXPECT_FALSE(wb_estimate::from_rgb(preview, 8, 8, flat(16, 16, {1, 20, 16}).area()));
    // A red mean of 2 is used, and 20 / 2 = 10 is still an accepted gain.
    expect_gains(wb_estimate::from_rgb(preview, 8, 8, flat(16, 16, {2, 20, 16}).area()), 10.0, 1.25);
}

TEST(WbFromRgb, RefusalsFallBackToTheGreyWorld) {
    const Mosaic m = flat(200, 100, {500, 1000, 800});
    const auto grey_world = wb_estimate::grey_world(m.area());
    ASSERT_TRUE(grey_world);
    struct Case {
        const char* what;
        std::size_t w, h;
        // 0 stands for the exact size, w * h * 3, which is worked out in the loop.
        std::size_t bytes;  // preview bytes offered
    };
    // The area's aspect is 200 / 100 = 2. 104 / 50 = 2.08 is refused and 103 / 50 = 2.06 passes;
    // 202 x 101 has the right shape and is refused for its size alone.
    for (const Case c : {Case{"aspect 4% off", 104, 50, 104 * 50 * 3}, Case{"aspect 3% off is fine", 103, 50, 0},
                         Case{"wider than the area", 202, 101, 202 * 101 * 3},
                         Case{"short preview", 100, 50, 100 * 50 * 3 - 1}, Case{"no width", 0, 50, 0}}) {
        const std::size_t bytes = c.bytes ? c.bytes : c.w * c.h * 3;
        // 200 in every channel looks neutral, so the colour of the preview never causes a refusal
        // here, only its dimensions or length.
        const auto preview = std::vector<std::uint8_t>(bytes, 200);
        // The raw is neutral-grey-cast free, so a usable preview gives the flat-scene answer too;
        // a refusal shows as from_rgb giving nothing.
        const bool usable = std::string(c.what) == "aspect 3% off is fine";
        EXPECT_EQ(wb_estimate::from_rgb(preview, c.w, c.h, m.area()).has_value(), usable) << c.what;
        // This holds for the usable case too, because every cell of the flat scene has the same
        // ratios as the whole.
        EXPECT_EQ(wb_estimate::as_shot_rgb(preview, c.w, c.h, m.area()), grey_world) << c.what;
    }
    Mosaic no_stride = m;
    no_stride.stride = 0;
    EXPECT_FALSE(wb_estimate::from_rgb(solid_preview(100, 50, {90, 90, 90}), 100, 50, no_stride.area()));
    Mosaic short_rows = m;
    // One missing sample is enough for a refusal here, whereas grey_world skips what lies past the
    // buffer and still answers.
    short_rows.samples.pop_back();  // the last row no longer ends inside the samples
    EXPECT_FALSE(wb_estimate::from_rgb(solid_preview(100, 50, {90, 90, 90}), 100, 50, short_rows.area()));
}

TEST(WbFromRgb, ClippedCellsAreNotNeutral) {
    // The right half of the raw is clipped; the preview is neutral only there.
    Mosaic m = flat(64, 32, {500, 1000, 800});
    // 16100 is past the clipping limit of about 16055.3 for every colour.
    for (std::size_t y = 0; y < 32; ++y)
        for (std::size_t x = 32; x < 64; ++x) m.samples[y * 64 + x] = 16100;
    std::vector<std::uint8_t> preview;
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t x = 0; x < 32; ++x) {
            // Preview columns 0 to 15 lie over raw columns 0 to 31, the unclipped half. At 0 they
            // are below the neutral minimum of 30, so no cell is both neutral and unclipped.
            const std::uint8_t c = x < 16 ? 0 : 150;  // black (not neutral-looking) on the left
            preview.insert(preview.end(), {c, c, c});
        }
    EXPECT_FALSE(wb_estimate::from_rgb(preview, 32, 16, m.area()));
    EXPECT_EQ(wb_estimate::as_shot_rgb(preview, 32, 16, m.area()), wb_estimate::grey_world(m.area()));
}

// A random mosaic with black patterns, deltas, clipping, margins and a preview with many
// near-neutral pixels, against the numpy reference.
struct Reference {
    // The flags mirror whether the optional holds a value. Green is left out because its gain is
    // always 1.
    bool grey_found = false, rgb_found = false;
    double grey_r = 0, grey_b = 0, rgb_r = 0, rgb_b = 0;
};

Reference run_reference(const Mosaic& m, const std::vector<std::uint8_t>& preview, std::size_t w, std::size_t h) {
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test processes that run at the same time apart, and the random part
    // separates calls within one process.
    const auto tag = std::to_string(::getpid()) + "_" + std::to_string(std::rand());
    const auto raw_path = dir / ("zorva_wb_raw_" + tag), rgb_path = dir / ("zorva_wb_rgb_" + tag);
    {
        FILE* f = std::fopen(raw_path.c_str(), "wb");
        // Each sample is written as two raw bytes in host order. Both files must be closed before
        // the script starts, or buffered data could still be missing from them.
        std::fwrite(m.samples.data(), 2, m.samples.size(), f);  // little-endian host
        std::fclose(f);
        FILE* g = std::fopen(rgb_path.c_str(), "wb");
        std::fwrite(preview.data(), 1, preview.size(), g);
        std::fclose(g);
    }
    // The scene goes to the script as text, one line per item: a keyword followed by its numbers.
    // std::to_string prints six decimals, which is exact for the half-step black deltas used here.
    std::string in = "raw " + raw_path.string() + "\nrgb " + rgb_path.string() + "\n";
    in += "area " + std::to_string(m.stride) + " " + std::to_string(m.left) + " " + std::to_string(m.top) + " " +
          std::to_string(m.width) + " " + std::to_string(m.height) + " " + std::to_string(m.white) + "\n";
    in += "preview " + std::to_string(w) + " " + std::to_string(h) + "\n";
    in += "cfa " + std::to_string(m.cfa.width) + " " + std::to_string(m.cfa.height);
    for (auto c : m.cfa.pattern) in += " " + std::to_string(c);
    in += "\nblack " + std::to_string(m.black.repeat_cols) + " " + std::to_string(m.black.repeat_rows);
    for (auto v : m.black.values) in += " " + std::to_string(v);
    in += "\ndelta_h";
    for (auto v : m.black.delta_h) in += " " + std::to_string(v);
    in += "\ndelta_v";
    for (auto v : m.black.delta_v) in += " " + std::to_string(v);
    in += "\n";
    // The qualification is needed: the function being defined has the same name and would hide the
    // shared helper.
    const auto named = zorva_raw_test::run_reference("wb_estimate_ref.py", in);
    std::filesystem::remove(raw_path);
    std::filesystem::remove(rgb_path);
    Reference r;
    // The first number is the found flag, followed by the red and blue gains. A missing or short
    // line records a failure and leaves the flag false, and the next line is still examined.
    if (auto it = named.find("grey"); it != named.end() && it->second.size() >= 3)
        r.grey_found = it->second[0] != 0, r.grey_r = it->second[1], r.grey_b = it->second[2];
    else
        ADD_FAILURE() << "no grey line from the reference";
    if (auto it = named.find("rgb"); it != named.end() && it->second.size() >= 3)
        r.rgb_found = it->second[0] != 0, r.rgb_r = it->second[1], r.rgb_b = it->second[2];
    else
        ADD_FAILURE() << "no rgb line from the reference";
    return r;
}

// Each region of the scene has its own camera cast; the preview marks some regions neutral.
void random_scene(Mosaic& m, std::vector<std::uint8_t>& preview, std::size_t w, std::size_t h, unsigned seed) {
    // The seed fixes the engine's sequence, but the distributions may turn it into different
    // numbers in another standard library. Both sides of the comparison get the same generated
    // data, so that does not matter.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-40, 40), cast(300, 3000), grey(40, 220), jitter(-6, 6), pick(0, 9);
    // The caller must have set the geometry and the pattern before this. The extra row leaves a
    // margin below the active area.
    m.samples.assign(m.stride * (m.top + m.height + 1), 0);
    const std::size_t regions = 6;
    std::vector<std::array<int, 3>> region(regions * regions);
    for (auto& r : region) r = {cast(rng), cast(rng), cast(rng)};
    // Maps a preview pixel to one of 6 x 6 regions. Multiplying before dividing keeps the integer
    // result in range: for w = 40, column 39 gives 234 / 40 = 5. Coordinates must be below w and
    // h, or the index could run past the table.
    const auto region_of = [&](std::size_t fx, std::size_t fy) { return (fy * regions / h) * regions + fx * regions / w; };
    for (std::size_t y = 0; y < m.samples.size() / m.stride; ++y)
        for (std::size_t x = 0; x < m.stride; ++x) {
            // Margin samples take the region of the nearest active column. Testing against left
            // first keeps the unsigned subtraction from wrapping around.
            const std::size_t ax = x < m.left ? 0 : std::min(x - m.left, m.width - 1);
            const std::size_t ay = y < m.top ? 0 : std::min(y - m.top, m.height - 1);
            // Active coordinates are scaled to preview coordinates before the lookup, so the raw
            // casts and the preview's neutral regions line up.
            const auto& r = region[region_of(ax * w / m.width, ay * h / m.height)];
            // Before clipping is added, values run from 200 + 300 - 40 = 460 to 3240, which is
            // above every black level in use and far below the clipping limit.
            int v = 200 + r[m.colour(x, y)] + noise(rng);
            if (pick(rng) == 0 && (x + y) % 7 == 0) v = 16383;  // scattered clipped samples
            m.samples[y * m.stride + x] = static_cast<std::uint16_t>(std::clamp(v, 0, 65535));
        }
    preview.clear();
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // The regions are six to a row, so the remainder depends only on the column: region
            // columns 0 and 3 are coloured and the other four look neutral.
            const bool neutral = region_of(x, y) % 3 != 0;
            // Grey with jitter stays within 34 to 226, inside the neutral range. The spread can
            // reach 12, so a few of these pixels just fail the test. In coloured regions even the
            // darkest grey, 40, gives 40, 20, 13, far from neutral.
            const int g = grey(rng);
            if (neutral)
                preview.insert(preview.end(), {std::uint8_t(g + jitter(rng)), std::uint8_t(g + jitter(rng)),
                                               std::uint8_t(g + jitter(rng))});
            else
                preview.insert(preview.end(), {std::uint8_t(g), std::uint8_t(g / 2), std::uint8_t(g / 3)});
        }
}

void expect_reference(const Mosaic& m, const std::vector<std::uint8_t>& preview, std::size_t w, std::size_t h) {
    const Reference ref = run_reference(m, preview, w, h);
    // The scenes are made so that both ways give an answer.
    EXPECT_TRUE(ref.grey_found && ref.rgb_found);
    const auto grey = wb_estimate::grey_world(m.area());
    // Both sides must agree on whether there is an answer before the gains are compared. The
    // tolerances are relative to the reference gain.
    ASSERT_EQ(grey.has_value(), ref.grey_found);
    if (grey) {
        EXPECT_NEAR((*grey)[0], ref.grey_r, 1e-5 * ref.grey_r);
        EXPECT_NEAR((*grey)[2], ref.grey_b, 1e-5 * ref.grey_b);
    }
    const auto rgb = wb_estimate::from_rgb(preview, w, h, m.area());
    ASSERT_EQ(rgb.has_value(), ref.rgb_found);
    if (rgb) {
        EXPECT_NEAR((*rgb)[0], ref.rgb_r, 1e-6 * ref.rgb_r);
        EXPECT_NEAR((*rgb)[2], ref.rgb_b, 1e-6 * ref.rgb_b);
    }
}

TEST(WbReference, MarginsBlackPatternAndDeltasMatchNumpy) {
    Mosaic m;
    m.stride = 173;
    // Odd margins start the active area at the opposite corner of the 2 x 2 pattern, so counting
    // colours from the wrong origin would swap red and blue.
    m.left = 9;
    m.top = 5;
    m.width = 160;
    m.height = 120;
    m.cfa = Cfa::bayer_static("GBRG");
    // Black repeats over 2 x 2 samples, with a further offset per column and per row added below.
    m.black = BlackLevel{{60, 64, 70, 66}, {}, {}, 2, 2};
    for (std::size_t i = 0; i < m.width; ++i) m.black.delta_h.push_back(static_cast<float>(i % 5) * 0.5f);
    for (std::size_t i = 0; i < 50; ++i) m.black.delta_v.push_back(static_cast<float>(i % 3));  // fewer than the rows
    std::vector<std::uint8_t> preview;
    random_scene(m, preview, 40, 30, 7);
    expect_reference(m, preview, 40, 30);
}

TEST(WbReference, XTransPatternMatchesNumpy) {
    Mosaic m;
    // A preview pixel covers 3 x 3 samples, half of the pattern's 6 x 6 period each way, so
    // neighbouring cells see different parts of it.
    m.stride = m.width = 216;
    m.height = 144;
    m.cfa = Cfa::xtrans();
    m.black = BlackLevel::uniform(200);
    std::vector<std::uint8_t> preview;
    random_scene(m, preview, 72, 48, 11);
    expect_reference(m, preview, 72, 48);
}

TEST(WbReference, LargePreviewsShareCellsAndStillMatchNumpy) {
    // 1800 x 1200 preview pixels are more than the cells allowed: pixels pair up 2 x 2.
    Mosaic m;
    // Preview and area have the same size, so a single preview pixel covers just one sample of one
    // colour. A 2 x 2 group covers a whole RGGB group, the pattern a Mosaic has by default.
    m.stride = m.width = 1800;
    m.height = 1200;
    m.black = BlackLevel::uniform(128);
    std::vector<std::uint8_t> preview;
    random_scene(m, preview, 1800, 1200, 3);
    expect_reference(m, preview, 1800, 1200);
}

}  // namespace
