// The tone fit of a colour model over two proxies with its dark refit, and the tone-only look
// of a black-and-white preview, with their profile lines read from a child process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>

#include "rerun_child.h"
#include "zorva/looks/tone_fit.h"

namespace {

namespace cp = zorva::looks;
using zorva::pipeline::tone::CameraTone;
using zorva::pipeline::tone::ToneMap;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

// Samples the curve 0.97x / (x + 0.16), which rises steadily and stays below 0.97; x = 0.16 gives
// 0.485. The scenes are rendered through this tone, so a good fit has to find it again.
CameraTone tone0() {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        // 1.26 cubed is almost exactly 2, so three knots cover each doubling of x and the darks
        // get as many knots per stop as the brights.
        const float x = 0.0008f * std::pow(1.26f, static_cast<float>(k));
        knots[k] = {x, 0.97f * x / (x + 0.16f)};
    }
    return *CameraTone::make(knots);
}

// The two images have the same size and match pixel by pixel. Tests that need a mismatch rearrange
// only the preview.
struct Scene {
    RgbImage raw, preview;
};

// 4 x 4 flat blocks of slightly coloured raw colour with luma log-uniform in [low, 1.2];
// the preview is the raw through `tone`, in colour or as grey.
Scene scene(double low, unsigned seed, bool grey_preview = false) {
    constexpr std::size_t W = 96, H = 96;
    std::mt19937 rng(seed);
    // Drawing the logarithm gives each stop about the same number of blocks. From 0.0005 to 1.2 is
    // about 11 stops, from 0.05 only about 4.6.
    std::uniform_real_distribution<double> lum(std::log(low), std::log(1.2)), tint(0.85, 1.15);
    const auto tm = ToneMap::camera(tone0(), 0, 0, 0);
    RgbImage raw(W, H, zorva::raster::PixelVec<Rgb>(W * H)), preview(W, H, zorva::raster::PixelVec<Rgb>(W * H));
    for (std::size_t by = 0; by < H; by += 4)
        for (std::size_t bx = 0; bx < W; bx += 4) {
            const double y = std::exp(lum(rng));
            std::array<double, 3> c{y * tint(rng), y, y * tint(rng)};
            // The tints shift the luma, so the colour is scaled back until its luma is y again.
            // With y = 0.1 and tints 1.1 and 0.9 the luma is 0.102, and s is about 0.98. The three
            // weights add up to 1.
            const double s = y / (0.2627 * c[0] + 0.678 * c[1] + 0.0593 * c[2]);
            for (double& v : c) v *= s;
            auto d = cp::displayed(c, tm);
            if (grey_preview) {
                // The grey is the luma of the rendered colour, so the preview keeps the brightness
                // of each block and loses only its hue. The raw stays coloured.
                const double g = 0.2627 * d[0] + 0.678 * d[1] + 0.0593 * d[2];
                d = {g, g, g};
            }
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t i = 0; i < 4; ++i) {
                    raw(bx + i, by + j) = {float(c[0]), float(c[1]), float(c[2])};
                    preview(bx + i, by + j) = {float(d[0]), float(d[1]), float(d[2])};
                }
        }
    return {raw, preview};
}

// Collects the pairs and fits the tone with the colour part held at the identity matrix. `away`
// goes to both steps, so they work under the same setting. The result is empty when no pairs can
// be collected.
std::optional<CameraTone> tone_of(const Scene& s, bool away, bool conditional) {
    const auto lists = cp::collect_pairs(s.raw, s.preview, away, false, 0.0f, 3.0f);
    if (!lists) return std::nullopt;
    return cp::fit_tone_with_shadows(cp::fit_partial_on(zorva::color::Mat3::identity()), s.raw, s.preview, lists->fit, away,
                                     conditional);
}

TEST(CameraToneShadows, RecoversTheToneWithAndWithoutEdgesAndMedians) {
    const Scene s = scene(0.0005, 1);
    const CameraTone want = tone0();
    for (bool away : {false, true})
        for (bool conditional : {false, true}) {
            const auto tone = tone_of(s, away, conditional);
            ASSERT_TRUE(tone) << away << conditional;
            // Probes 23 points from 0.002 to about 0.64, all inside the luma range that the scene
            // covers.
            for (float x = 0.002f; x < 0.8f; x *= 1.3f)
                EXPECT_NEAR(tone->apply(x), want.apply(x), 0.01) << "x " << x << " away " << away << " conditional " << conditional;
        }
}

// Checks nothing itself: it writes headed sections to stderr, which
// ProfileLinesOnlyWhereTheyBelong reads from a child process. The headings must match the names
// looked up there.
TEST(CameraToneShadows, ChildScenes) {
    const auto mark = [](const char* name) {
        std::fputs(name, stderr);
        std::fputs("\n", stderr);
    };
    mark("== with darks");
    (void)tone_of(scene(0.0005, 2), false, false);
    // At luma 0.05 the tone already gives about 0.23, far above the 0.015 that counts as dark
    // below.
    mark("== no darks");
    (void)tone_of(scene(0.05, 3), false, false);
    mark("== dark order unrelated");
    Scene s = scene(0.0005, 4);
    std::mt19937 rng(9);
    std::vector<std::size_t> dark;
    for (std::size_t i = 0; i < s.preview.pixels().size(); ++i)
        if (0.2627f * s.preview.pixels()[i].r + 0.678f * s.preview.pixels()[i].g + 0.0593f * s.preview.pixels()[i].b < 0.015f)
            dark.push_back(i);
    // Permutes the preview values among the dark pixels only. The brighter pairs stay intact,
    // while a dark raw value no longer says anything about its preview value.
    auto shuffled = dark;
    std::ranges::shuffle(shuffled, rng);
    // The copy is needed because the loop writes into the preview: reading from the same image
    // would pick up pixels already replaced.
    const auto before = s.preview;
    for (std::size_t k = 0; k < dark.size(); ++k) s.preview(dark[k] % 96, dark[k] / 96) = before(shuffled[k] % 96, shuffled[k] / 96);
    (void)tone_of(s, false, false);
    mark("== black and white");
    const auto bw = scene(0.0005, 5, true);
    const auto look = cp::fit_tone_only(bw.raw, bw.preview, std::nullopt);
    mark(look ? "look" : "no look");
    mark("== unrelated black and white");
    // Whole blocks swapped, so both pair settings still find flat pixels.
    Scene u = scene(0.0005, 6, true);
    std::vector<std::size_t> blocks(24 * 24);
    std::iota(blocks.begin(), blocks.end(), std::size_t{0});
    std::ranges::shuffle(blocks, rng);
    const auto kept = u.preview;
    // Block b sits at column b % 24 and row b / 24, so block 25 starts at pixel (4, 4). Each block
    // is filled from the one the shuffle assigned to it.
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t i = 0; i < 4; ++i)
                u.preview(b % 24 * 4 + i, b / 24 * 4 + j) = kept(blocks[b] % 24 * 4 + i, blocks[b] / 24 * 4 + j);
    mark(cp::fit_tone_only(u.raw, u.preview, std::nullopt) ? "look" : "no look");
    // Closes the last section, so that the test runner's own output after it is not taken as part
    // of it.
    mark("== end");
}

// The scene without darks, its first pixels replaced: `leading` runs of one pixel that counts
// with the darks but is not dark (a raw channel at 0.0005) and two darks, then the rest of the
// darks, grey and rendered through the tone in rising order.
Scene with_darks(std::size_t darks, std::size_t leading) {
    // Starts from a scene without darks, so that the darks written below are the only ones and
    // their number is exact.
    Scene s = scene(0.05, 11);
    const auto tm = ToneMap::camera(tone0(), 0, 0, 0);
    std::size_t at = 0, made = 0;
    const auto put = [&](const std::array<double, 3>& c) {
        const auto d = cp::displayed(c, tm);
        s.raw(at % 96, at / 96) = {float(c[0]), float(c[1]), float(c[2])};
        s.preview(at % 96, at / 96) = {float(d[0]), float(d[1]), float(d[2])};
        ++at;
    };
    const auto dark = [&] {
        // Runs from 0.0003 to just under 0.0022, where the tone gives about 0.013. `made` counts
        // up here, so the leading runs and the final loop share one rising series.
        const double y = 0.0003 + 0.0019 * static_cast<double>(made++) / static_cast<double>(darks);
        put({y, y, y});
    };
    for (std::size_t k = 0; k < leading; ++k) {
        // The luma is about 0.22 despite the low red. As a run is three pixels long, this one
        // falls on the held-out place each time.
        put({0.0005, 0.3, 0.3});
        dark();
        dark();
    }
    while (made < darks) dark();
    return s;
}

// Every third pixel of the darks' class is held out, so `leading` runs take held-out places
// from the darks: 96 darks after two runs leave 31 held out.
TEST(CameraToneShadows, ChildRefitBounds) {
    struct Case {
        const char* name;
        std::size_t darks, leading;
    };
    // Each case moves one limit. 95 darks still leave 32 held out (places 0, 3, ... 93), so only
    // the total is short. One run makes 97 pixels with 33 held out, one of them not dark, leaving
    // 32; two runs make 98, also with 33, leaving 31.
    for (const Case c : {Case{"95 darks", 95, 0}, Case{"96 darks", 96, 0}, Case{"32 held out", 96, 1},
                         Case{"31 held out", 96, 2}}) {
        std::fprintf(stderr, "== %s\n", c.name);
        (void)tone_of(with_darks(c.darks, c.leading), false, false);
    }
    std::fputs("== end\n", stderr);
}

// Returns the heading and the text up to the next one, or an empty string when the heading is
// absent.
std::string section(const std::string& text, const std::string& name) {
    // The "== " in front keeps "black and white" from matching inside "unrelated black and white".
    const auto a = text.find("== " + name + "\n");
    if (a == std::string::npos) return "";
    const auto b = text.find("\n==", a + 1);
    return text.substr(a, b - a);
}

TEST(CameraToneShadows, ProfileLinesOnlyWhereTheyBelong) {
    const auto run = zorva_test::rerun_in_child("CameraToneShadows.ChildScenes", {{"ZORVA_PROFILE", "1"}}, 2);
    ASSERT_TRUE(run.ok) << run.text;
    EXPECT_NE(section(run.text, "with darks").find("[profile] camera toe: "), std::string::npos) << run.text;
    EXPECT_NE(section(run.text, "with darks").find(" dark pairs, held-out error "), std::string::npos) << run.text;
    EXPECT_EQ(section(run.text, "no darks").find("camera toe"), std::string::npos) << run.text;
    EXPECT_EQ(section(run.text, "dark order unrelated").find("camera toe"), std::string::npos) << run.text;
    const std::string bw = section(run.text, "black and white");
    EXPECT_NE(bw.find("[profile] camera look from a black-and-white JPEG: holdout luminance RMS "), std::string::npos) << bw;
    // The newline matters: "look" alone would also be found in "no look".
    EXPECT_NE(bw.find("\nlook"), std::string::npos) << bw;
    const std::string unrelated = section(run.text, "unrelated black and white");
    const std::string rank = "[profile] camera look from a black-and-white JPEG: luminance rank correlation ";
    const auto first = unrelated.find(rank);
    ASSERT_NE(first, std::string::npos) << unrelated;
    EXPECT_NE(unrelated.find(rank, first + 1), std::string::npos) << "one line for each pair setting\n" << unrelated;
    EXPECT_NE(unrelated.find(", not the same picture"), std::string::npos) << unrelated;
    EXPECT_NE(unrelated.find("no look"), std::string::npos) << unrelated;
    // The same scenes without a value for the variable must print no profile line at all.
    const auto quiet = zorva_test::rerun_in_child("CameraToneShadows.ChildScenes", {{"ZORVA_PROFILE", std::nullopt}}, 2);
    ASSERT_TRUE(quiet.ok) << quiet.text;
    EXPECT_EQ(quiet.text.find("[profile]"), std::string::npos) << quiet.text;
}

TEST(CameraToneShadows, DarkRefitNeedsEnoughDarksAndHeldOutDarks) {
    const auto run = zorva_test::rerun_in_child("CameraToneShadows.ChildRefitBounds", {{"ZORVA_PROFILE", "1"}}, 2);
    ASSERT_TRUE(run.ok) << run.text;
    const struct {
        const char* name;
        bool refit_tried;
    } cases[] = {{"95 darks", false}, {"96 darks", true}, {"32 held out", true}, {"31 held out", false}};
    for (const auto& c : cases) {
        const std::string part = section(run.text, c.name);
        // Without this check a missing section would pass as a case in which no refit was tried.
        ASSERT_FALSE(part.empty()) << c.name << "\n" << run.text;
        EXPECT_EQ(part.find("[profile] camera toe: ") != std::string::npos, c.refit_tried) << c.name << "\n" << part;
        // The count stays 96 in the "32 held out" case too, so the leading pixel is not counted as
        // a dark pair.
        if (c.refit_tried) EXPECT_NE(part.find("camera toe: 96 dark pairs, held-out error "), std::string::npos) << part;
    }
}

TEST(CameraToneShadows, RefitReplacesOnlyBelow99PercentOfTheFirstError) {
    // The limit is computed once, so the first row lies exactly on it and nextafter gives the
    // closest double below. A refit has to be strictly lower to win, which is also why two zero
    // errors keep the first fit.
    const double e1 = 0.3, at = 0.99 * e1;
    const struct {
        const char* what;
        double e1, e2;
        bool refit;
    } cases[] = {
        {"exactly 0.99 x", e1, at, false},
        {"just below", e1, std::nextafter(at, 0.0), true},
        {"equal", e1, e1, false},
        {"refit error NaN", e1, std::nan(""), false},
        {"refit error infinite", e1, INFINITY, false},
        {"first error infinite", INFINITY, 1.0, true},
        {"both zero", 0.0, 0.0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(cp::refit_wins(c.e1, c.e2), c.refit) << c.what;
}

TEST(CameraToneShadows, ToneOnlyLookKeepsTheDeclaredColour) {
    const auto bw = scene(0.0005, 7, true);
    cp::DeclaredColour declared;
    // 1800 is 72 x 5 x 5, one entry for each cell of the table.
    declared.table = zorva::raw::profile::HsvTable{72, 5, 5, std::vector<zorva::raw::profile::HsvEntry>(1800, {0, 1, 1}), true};
    const auto look = cp::fit_tone_only(bw.raw, bw.preview, declared);
    ASSERT_TRUE(look);
    ASSERT_TRUE(look->hue_sat);
    EXPECT_EQ(look->hue_sat->data, declared.table->data);
    // A grey preview holds no colour to fit a matrix to, so the matrix stays the identity and the
    // colour comes from the declared table alone.
    EXPECT_EQ(look->matrix, zorva::color::Mat3::identity());
    const auto plain = cp::fit_tone_only(bw.raw, bw.preview, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hue_sat);
}

}  // namespace
