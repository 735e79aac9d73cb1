// The colour matrix, hue/saturation table and chroma gain fits: known answers on synthetic
// pairs, the refusals, and numpy references computed straight from the formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <tbb/global_control.h>

#include "python_ref.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/looks/chroma.h"

namespace {

namespace cp = zorva::looks;
using zorva::color::Mat3;
using zorva::pipeline::tone::CameraTone;
using zorva::pipeline::tone::ToneMap;
using Vec3 = std::array<double, 3>;


// Keeps luma: each row's weighted sum equals the weight of its column.
const Mat3 M0{{1.18, -0.14, -0.04, -0.06, 1.05, 0.01, 0.02, -0.11, 1.09}};

// Divides out what each column adds to luma, so a column's weighted sum must not be zero. The
// three weights add up to 1, which keeps the luma of a grey equal to its channel value.
Mat3 luma_preserving(const Mat3& m) {
    // Scale columns so that luma(M x) = luma(x) for every x.
    const double w[3] = {0.2627, 0.678, 0.0593};
    Mat3 out = m;
    for (int c = 0; c < 3; ++c) {
        // For column 0 of M0, s = 0.2627 * 1.18 - 0.678 * 0.06 + 0.0593 * 0.02 = 0.2705, so the
        // column is multiplied by 0.2627 / 0.2705, about 0.971.
        double s = 0;
        for (int r = 0; r < 3; ++r) s += w[r] * m.at(r, c);
        for (int r = 0; r < 3; ++r) out.m[static_cast<std::size_t>(r * 3 + c)] *= w[c] / s;
    }
    return out;
}

std::vector<Vec3> random_colours(std::size_t n, unsigned seed, double lo = 0.02, double hi = 0.9) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<Vec3> out(n);
    // The braces fix the order of the three draws, so one seed gives the same colours on each
    // call.
    for (auto& c : out) c = {u(rng), u(rng), u(rng)};
    return out;
}

// The preview is the exact matrix product when the noise is 0. Otherwise each channel is scaled by
// its own factor, so 0.05 means about 5 % of the channel's value and dark channels get small
// errors.
std::vector<cp::ColourPair> pairs_through(const std::vector<Vec3>& raw, const Mat3& m, double noise = 0, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, noise);
    std::vector<cp::ColourPair> out;
    for (const Vec3& r : raw) {
        Vec3 p = m.apply(r);
        if (noise > 0)
            for (double& x : p) x *= 1 + n(rng);
        out.push_back({r, p});
    }
    return out;
}

// One pair a line, raw before preview. fmt prints a double with the digits needed to read back the
// same value, so the Python side starts from identical numbers.
void write_pairs(std::ostream& out, std::span<const cp::ColourPair> pairs) {
    for (const auto& p : pairs)
        out << fmt::format("{} {} {} {} {} {}\n", p.raw[0], p.raw[1], p.raw[2], p.preview[0], p.preview[1], p.preview[2]);
}

// A failed run is only recorded here and the caller goes on with whatever text came back. The
// callers therefore assert on each number they read.
std::string run_ref(const std::string& mode, const zorva_test::TempDir& dir, const std::string& file) {
    std::string out;
    EXPECT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/camera_chroma_ref.py",
                                       mode + " '" + (dir / file).string() + "'", out));
    return out;
}

TEST(CameraMatrixFit, RecoversAKnownMatrixAndIgnoresHeldOutPairs) {
    const Mat3 m0 = luma_preserving(M0);
    // The 0.5 % noise leaves room for the 0.01 tolerance below. Every third pair is then spoilt,
    // 1000 of the 3000, which would pull the entries far off if the fit used them.
    auto pairs = pairs_through(random_colours(3000, 7), m0, 0.005);
    // Held-out pairs never enter the fit, however wrong they are.
    for (std::size_t i = 0; i < pairs.size(); i += 3) pairs[i].preview = {5.0, 0.001, 3.0};
    const auto m = cp::fit_matrix(pairs);
    ASSERT_TRUE(m);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m->m[k], m0.m[k], 0.01) << "entry " << k;
}

TEST(CameraMatrixFit, RefusesWhatItCannotDetermine) {
    struct Case {
        const char* name;
        std::vector<cp::ColourPair> pairs;
    };
    std::vector<Case> cases;
    cases.push_back({"no pairs", {}});
    {  // every colour nearly one hue: S is ill-conditioned
        std::vector<cp::ColourPair> p;
        for (int i = 0; i < 300; ++i) {
            // Green is off the common direction by at most 6e-5, so the colours are almost, but
            // not exactly, multiples of one vector.
            const double k = 0.1 + i * 0.002, e = 1e-5 * (i % 7);
            p.push_back({{0.5 * k, 0.3 * k + e, 0.2 * k}, {0.5 * k, 0.3 * k, 0.2 * k}});
        }
        cases.push_back({"one hue", p});
    }
    {  // only dark or negative lumas
        // The luma of each raw colour is -0.1 here, as the weights add up to 1.
        std::vector<cp::ColourPair> p(90, cp::ColourPair{{-0.1, -0.1, -0.1}, {0.3, 0.2, 0.1}});
        cases.push_back({"no positive luma", p});
    }
    {  // a fit that would need an entry of 8 or more
        // Red becomes 9 r - 8 g. The pairs carry no noise, so the matrix that explains them holds
        // the 9 itself, and the fit has to refuse it rather than clip it.
        Mat3 big{{9.0, -8.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
        cases.push_back({"entry of 8", pairs_through(random_colours(600, 3, 0.3, 0.6), big)});
    }
    for (const Case& c : cases) EXPECT_FALSE(cp::fit_matrix(c.pairs)) << c.name;
}

TEST(CameraMatrixFit, MatchesNumpyRidgeSolve) {
    const zorva_test::TempDir dir;
    // The second list is the rough one: 97 pairs is no multiple of three, some raw channels are
    // negative, the noise is 20 % and M0 goes in without its columns rescaled.
    std::vector<std::vector<cp::ColourPair>> lists{pairs_through(random_colours(500, 11), luma_preserving(M0), 0.05, 2),
                                                   pairs_through(random_colours(97, 12, -0.05, 1.2), M0, 0.2, 3)};
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const std::string file = fmt::format("pairs{}.txt", l);
        {
            // The stream lives in its own block so that it is flushed and closed before Python
            // opens the file.
            std::ofstream f(dir / file);
            write_pairs(f, lists[l]);
        }
        const auto m = cp::fit_matrix(lists[l]);
        ASSERT_TRUE(m) << "list " << l;
        std::istringstream in(run_ref("matrix", dir, file));
        for (std::size_t k = 0; k < 9; ++k) {
            double want = 0;
            ASSERT_TRUE(in >> want);
            // The tolerance is absolute for entries up to 1 in size and relative above that. The
            // reference prints its entries in the order of m, row by row.
            EXPECT_NEAR(m->m[k], want, 1e-9 * std::max(1.0, std::abs(want))) << "list " << l << " entry " << k;
        }
    }
}

Vec3 rgb_of_hsv(double h, double s, double v) {
    // Adding 360 first lets a hue turned below zero wrap: -9 becomes 351, or 5.85 sixths, which is
    // sector 5.
    h = std::fmod(h + 360.0, 360.0) / 60.0;
    const int i = static_cast<int>(h) % 6;
    // For hue 90, saturation 0.5 and value 0.8, i is 1 and f is 0.5, so p = 0.4 and q = 0.6, and
    // the colour is {0.6, 0.8, 0.4}. At saturation 0 the four values agree and the result is grey.
    const double f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

// Pairs made in the table's HSV: the preview's hue turned and its saturation scaled.
std::vector<cp::ColourPair> hue_turned_pairs(std::size_t n, unsigned seed, double turn_degrees, double sat_scale) {
    // The colours are built in the table's space and taken back through the inverse, so a fit that
    // applies the forward matrix meets the hues and saturations drawn here.
    const Mat3 inv = cp::table_space_matrix().inverse();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> hue(0, 360), sat(0.15, 0.8), val(0.05, 0.9);
    std::vector<cp::ColourPair> out;
    for (std::size_t i = 0; i < n; ++i) {
        const double h = hue(rng), s = sat(rng), v = val(rng);
        // Both sides share v, so only hue and saturation differ. The cap at 1 matters for large
        // scales: 0.8 * 1.2 stays at 0.96, but with a scale of 3 each saturation above a third
        // ends at 1.
        out.push_back({inv.apply(rgb_of_hsv(h, s, v)), inv.apply(rgb_of_hsv(h + turn_degrees, std::min(s * sat_scale, 1.0), v))});
    }
    return out;
}

TEST(CameraHueSatFit, FewSamplesGiveNoTableAndGreyEntriesStayNeutral) {
    // 95 pairs: 63 fitted ones, one short of a table.
    EXPECT_FALSE(cp::fit_hue_sat(hue_turned_pairs(95, 4, 6, 1.1), Mat3::identity()));
    // Grey raw colours give no samples at all.
    std::vector<cp::ColourPair> grey(600, cp::ColourPair{{0.3, 0.3, 0.3}, {0.4, 0.2, 0.1}});
    EXPECT_FALSE(cp::fit_hue_sat(grey, Mat3::identity()));
    // One pair more leaves 64 fitted ones, which is enough for a table.
    const auto table = cp::fit_hue_sat(hue_turned_pairs(96, 4, 6, 1.1), Mat3::identity());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->hue_divisions, 72u);
    EXPECT_EQ(table->sat_divisions, 5u);
    EXPECT_EQ(table->val_divisions, 5u);
    EXPECT_TRUE(table->srgb_value);
    ASSERT_EQ(table->data.size(), 1800u);
    // 72 * 5 * 5 = 1800 entries with saturation running fastest, so each fifth one is a saturation
    // of 0. A grey has no hue to turn, and the value scale stays 1 in the whole table.
    for (std::size_t a = 0; a < table->data.size(); ++a) {
        if (a % 5 == 0) {
            EXPECT_EQ(table->data[a], (zorva::raw::profile::HsvEntry{0, 1, 1})) << a;
        }
        EXPECT_EQ(table->data[a][2], 1.0f) << a;
    }
}

TEST(CameraHueSatFit, FollowsTheTurnAndIsTheSameOnOneThread) {
    const auto pairs = hue_turned_pairs(20000, 9, 6.0, 1.2);
    const auto table = cp::fit_hue_sat(pairs, Mat3::identity());
    ASSERT_TRUE(table);
    // Every sample carries the same turn and scale, so each entry is the same share W / (W + 5)
    // of both, and the best-supported entries come close to the whole of them.
    float largest = 0;
    for (std::size_t a = 0; a < table->data.size(); ++a) {
        const auto& e = table->data[a];
        if (a % 5 == 0) continue;
        // The share is below 1, so a turn may fall short of 6 degrees but never pass it or change
        // sign.
        EXPECT_GE(e[0], 0.0f) << a;
        EXPECT_LE(e[0], 6.0f) << a;
        // The share acts on the turn and on the logarithm of the scale. With W = 45 it is 0.9,
        // giving a turn of 5.4 and a scale of 1.2^0.9 = 1.178, and both sides here come to 0.9.
        EXPECT_NEAR(e[0] / 6.0, std::log(e[1]) / std::log(1.2), 1e-4) << a;
        largest = std::max(largest, e[0]);
    }
    // More than 5 of the 6 degrees needs a W above 25.
    EXPECT_GT(largest, 5.0f);
    // The limit holds until the end of the test, so only the second fit is bound to one thread.
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto single = cp::fit_hue_sat(pairs, Mat3::identity());
    ASSERT_TRUE(single);
    // Equality is exact on purpose. Floating-point sums depend on their order, so this fails if
    // the way the work is split among threads reaches the result.
    EXPECT_EQ(single->data, table->data);
}

TEST(CameraHueSatFit, MatchesNumpyKernelSums) {
    auto pairs = hue_turned_pairs(3000, 21, -9.0, 0.8);
    // Clamped differences (50 degrees counts as 30, a ratio of 3 as e^0.7) and grey previews.
    const auto wild = hue_turned_pairs(300, 22, 50.0, 3.0);
    pairs.insert(pairs.end(), wild.begin(), wild.end());
    // The greys land on indices 0 to 693, among the first 3000 pairs, and leave the wild ones at
    // the end as they are.
    for (std::size_t i = 0; i < 100; ++i) pairs[i * 7].preview = {0.2, 0.2, 0.2};
    const Mat3 look = luma_preserving(M0);
    const zorva_test::TempDir dir;
    {
        std::ofstream f(dir / "hs.txt");
        // The two matrices come first, the look's and then the table space's, so the script works
        // with the very numbers the fit uses. The order must match what the script reads.
        f << fmt::format("{}\n{}\n", fmt::join(look.m, " "), fmt::join(cp::table_space_matrix().m, " "));
        write_pairs(f, pairs);
    }
    const auto table = cp::fit_hue_sat(pairs, look);
    ASSERT_TRUE(table);
    std::istringstream in(run_ref("huesat", dir, "hs.txt"));
    for (std::size_t a = 0; a < 1800; ++a) {
        double h = 0, s = 0;
        ASSERT_TRUE(in >> h >> s) << a;
        EXPECT_NEAR(table->data[a][0], h, 1e-5) << a;
        EXPECT_NEAR(table->data[a][1], s, 1e-5) << a;
    }
}

CameraTone filmic_tone() {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        // Knots step by a factor of 1.25 from 0.002 to about 2. Both coordinates rise, from y =
        // 0.0128 to about 0.90, and the result of make is used without a check, so new constants
        // must still give a valid curve.
        const float x = 0.002f * std::pow(1.25f, static_cast<float>(k));
        knots[k] = {x, 0.97f * x / (x + 0.15f)};
    }
    return *CameraTone::make(knots);
}

// Previews rendered with known chroma gains through the look's tone.
std::vector<cp::ColourPair> chroma_pairs(const CameraTone& tone, const zorva::pipeline::tone::Chroma& gains) {
    const auto tm = ToneMap::camera(*tone.with_chroma(gains), 0, 0, 0);
    std::vector<cp::ColourPair> out;
    // The seed is fixed, so each call renders the same raw colours and two sets differ only by
    // tone and gains. Some raw channels lie above 1.
    for (const Vec3& r : random_colours(1500, 31, 0.005, 1.5)) out.push_back({r, cp::displayed(r, tm)});
    return out;
}

TEST(CameraChromaFit, LowersTheHeldOutErrorOrRefuses) {
    cp::CameraLook look;
    look.tone = filmic_tone();
    const zorva::pipeline::tone::Chroma gains{0.8f, 0.9f, 1.2f, 1.3f, 1.25f, 1.1f, 0.9f, 0.8f};
    const auto tone = cp::fit_chroma(chroma_pairs(look.tone, gains), look);
    ASSERT_TRUE(tone);
    // Only the gains may change; the curve itself has to come back as it went in.
    EXPECT_EQ(tone->knots(), look.tone.knots());
    // The previews were made with 1.3 here, so this asks for a clear move in the right direction
    // and not for full recovery.
    EXPECT_GT(tone->chroma()[3], 1.1f);
    // Held-out pairs grey: any gains leave their error as it was, so none are taken.
    auto grey_held = chroma_pairs(look.tone, gains);
    for (std::size_t i = 0; i < grey_held.size(); i += 3) grey_held[i] = {{0.2, 0.2, 0.2}, {0.3, 0.3, 0.3}};
    EXPECT_FALSE(cp::fit_chroma(grey_held, look));
    // Too few coloured samples.
    auto few = chroma_pairs(look.tone, gains);
    few.resize(95);
    EXPECT_FALSE(cp::fit_chroma(few, look));
}

TEST(CameraChromaFit, GainsMatchNumpy) {
    cp::CameraLook look;
    look.tone = filmic_tone();
    // The previews are rendered without this matrix, so the fitted gains need not equal the ones
    // given below. Only agreement with the reference counts here.
    look.matrix = luma_preserving(M0);
    auto pairs = chroma_pairs(look.tone, {1.1f, 1.2f, 0.7f, 0.9f, 1.4f, 1.0f, 0.6f, 1.3f});
    const auto tone = cp::fit_chroma(pairs, look);
    ASSERT_TRUE(tone);
    const zorva_test::TempDir dir;
    {
        // The map is built from the look's tone before the fit, since the reference must start
        // from the same curve and gains as fit_chroma.
        const auto tm = ToneMap::camera(look.tone, 0, 0, 0);
        std::ofstream f(dir / "chroma.txt");
        f << fmt::format("{}\n{}\n{}\n", fmt::join(tm.curve, " "), fmt::join(tm.chroma, " "), fmt::join(look.matrix.m, " "));
        write_pairs(f, pairs);
    }
    std::istringstream in(run_ref("chroma", dir, "chroma.txt"));
    for (std::size_t k = 0; k < 8; ++k) {
        double want = 0;
        ASSERT_TRUE(in >> want);
        EXPECT_NEAR(tone->chroma()[k], want, 1e-6) << "gain " << k;
    }
}

// Run in a child with ZORVA_PROFILE set or not; writes the chroma line when it is set.
TEST(CameraChromaFit, ChildWritesChromaLine) {
    // Nothing is asserted in this test; the next one starts it in a child process and reads what
    // it prints.
    cp::CameraLook look;
    look.tone = filmic_tone();
    (void)cp::fit_chroma(chroma_pairs(look.tone, {1, 1, 1.5f, 1.5f, 1.5f, 1, 1, 1}), look);
}

TEST(CameraChromaFit, ProfileLineOnlyWithProfiling) {
    const auto on = zorva_test::rerun_in_child("CameraChromaFit.ChildWritesChromaLine", {{"ZORVA_PROFILE", "1"}}, 2);
    ASSERT_TRUE(on.ok) << on.text;
    const auto at = on.text.find("[profile] ARW chroma curve [");
    ASSERT_NE(at, std::string::npos) << on.text;
    // If no newline follows, the length is larger than the rest of the text and substr takes all
    // of it.
    const std::string line = on.text.substr(at, on.text.find('\n', at) - at);
    EXPECT_NE(line.find("]: held-out error "), std::string::npos) << line;
    EXPECT_NE(line.find(" -> "), std::string::npos) << line;
    // Seven commas separate eight gains.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 7) << line;
    const auto off = zorva_test::rerun_in_child("CameraChromaFit.ChildWritesChromaLine", {{"ZORVA_PROFILE", std::nullopt}}, 2);
    ASSERT_TRUE(off.ok) << off.text;
    // Without the variable no profile line of any kind may appear, not just no chroma line.
    EXPECT_EQ(off.text.find("[profile]"), std::string::npos) << off.text;
}

}  // namespace
