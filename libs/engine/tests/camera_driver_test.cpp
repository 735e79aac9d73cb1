// Which fits give a raw its starting colour: the attempt order, the refit without clipped
// pixels, the formats never fitted, the black-and-white count, the partial fit's thresholds,
// the spectral fallback, the optimiser check and the DNG tone path's refusals, each with its
// diagnostic line only while ZORVA_PROFILE is set.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>

#include "camera_look_fixture.h"
#include "rerun_child.h"
#include "zorva/engine/develop/camera_preview/driver.h"
#include "zorva/looks/partial.h"
#include "zorva/engine/develop/camera_profiles.h"
#include "zorva/engine/develop/camera_preview/proxies.h"
#include "zorva/pipeline/tone.h"

namespace camera_driver {
namespace {

namespace cp = zorva::engine::camera_preview;
namespace lk = zorva::looks;
namespace fx = camera_proxy_fixture;
namespace lf = camera_look_fixture;
using zorva::color::Mat3;
using zorva::pipeline::tone::CameraTone;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using zorva::raw::RawFormat;

// The variable that carries a mode to the test rerun in a child process. Where it is not set,
// CameraDriverChild.Run skips itself.
constexpr const char* CHILD = "ZORVA_DRIVER_CHILD";

// Knots of a curve that bends over slowly, with x rising by 1.26 a step from 0.0008. With a gain
// of 1 the knot at k = 31 has an x near 1.03 and a y near 0.84, so the cap is not reached. The cap
// itself rises with k, so capped knots would still increase.
CameraTone gentle_tone(float gain = 1.0f) {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        const float x = 0.0008f * std::pow(1.26f, static_cast<float>(k));
        knots[k] = {x, std::min(0.97f * gain * x / (x + 0.16f), 0.999f - 0.0001f * static_cast<float>(31 - k))};
    }
    return *CameraTone::make(knots);
}

// Puts the tag on the matrix's diagonal, so a test can tell from the look it gets back which
// answer the driver kept.
lk::CameraLook tagged_look(double tag) {
    lk::CameraLook look;
    look.matrix = Mat3::diag(tag, tag, tag);
    look.tone = gentle_tone();
    return look;
}

// Tells the proxy without clipped pixels from the full one: there, clipped pixels are NaN. Only
// red is looked at, and one such pixel is enough, so the picture must have at least one for the
// two to differ.
bool has_nan(const RgbImage& image) {
    for (const Rgb& p : image.pixels())
        if (std::isnan(p.r)) return true;
    return false;
}

// Names the flags that are set, so a failure can be read: none gives "{}", two give "{declared,
// edges}". The comma depends on the text already being longer than its opening brace.
std::string text_of(const lk::Attempt& a) {
    std::string s = "{";
    for (const auto& [on, name] : {std::pair{a.conditional, "conditional"},
                                   {a.declared, "declared"},
                                   {a.away_from_edges, "edges"},
                                   {a.dark_pairs, "dark"}})
        if (on) s += std::string(s.size() > 1 ? ", " : "") + name;
    return s + "}";
}

// Every attempt the driver asks for, on which proxy, answered by `answer`.
struct Recorder {
    struct Call {
        std::string attempt;
        bool without_clipped;
        bool declared_given;
    };
    std::vector<Call> calls;
    // Refuses by default, so a recorder left as it is sees the search through to its end.
    std::function<std::optional<lk::CameraLook>(const Call&)> answer = [](const Call&) { return std::nullopt; };

    // The returned function holds a pointer to this recorder, which must stay where it is for as
    // long as the driver may call it.
    cp::AttemptFn fn() {
        return [this](const RgbImage& raw, const RgbImage&, const std::optional<lk::DeclaredColour>& declared,
                      const lk::Attempt& attempt) {
            // Recorded before it is answered, so an answer can count the calls including its own;
            // the search test picks the third attempt that way.
            calls.push_back({text_of(attempt), has_nan(raw), declared.has_value()});
            return answer(calls.back());
        };
    }
    // The attempts on one of the two proxies, in the order they were asked for.
    std::vector<std::string> attempts(bool without_clipped) const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.without_clipped == without_clipped) out.push_back(c.attempt);
        return out;
    }
};

// Edges change fastest, then declared, with the declared form first, and conditional last. Without
// a declared colour the same order remains with the declared entries taken out.
const std::vector<std::string> WITH_DECLARED = {
    "{declared}",    "{declared, edges}",       "{}",
    "{edges}",       "{conditional, declared}", "{conditional, declared, edges}",
    "{conditional}", "{conditional, edges}"};
const std::vector<std::string> WITHOUT_DECLARED = {"{}", "{edges}", "{conditional}", "{conditional, edges}"};

TEST(CameraDriver, SearchOrderWithAndWithoutADeclaredColour) {
    // The content does not matter, because the recorder does not fit anything. With no NaN in it,
    // each call is filed under false.
    const RgbImage img(4, 4, zorva::raster::PixelVec<Rgb>(16, Rgb{}));
    for (const bool declared : {true, false}) {
        Recorder r;
        const auto d = declared ? std::optional(lk::DeclaredColour{}) : std::nullopt;
        EXPECT_FALSE(cp::search_ordered(img, img, d, r.fn()));
        EXPECT_EQ(r.attempts(false), declared ? WITH_DECLARED : WITHOUT_DECLARED);
        // The first accepted attempt ends the search and comes back with its look.
        Recorder third;
        third.answer = [&](const Recorder::Call&) {
            // The call being answered is already in the list, so a size of 3 means the third
            // attempt.
            return third.calls.size() == 3 ? std::optional(tagged_look(3)) : std::nullopt;
        };
        const auto found = cp::search_ordered(img, img, d, third.fn());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->first.matrix, Mat3::diag(3, 3, 3));
        // Index 2 is the third entry: "{}" with a declared colour, "{conditional}" without.
        EXPECT_EQ(text_of(found->second), (declared ? WITH_DECLARED : WITHOUT_DECLARED)[2]);
        EXPECT_EQ(third.calls.size(), 3u);
    }
}

// A maker raw of the proxy fixture's picture, or of another picture, made by ImageMagick.
struct MakerRaw {
    fx::Blob file;
    zorva::raw::RawImage raw;
};

// Slanted stripes that the fixture's picture does not have. For u and v from 0 to 1 the channels
// stay between 0.05 and 0.7, well short of clipping.
fx::Rgb other_picture(double u, double v) {
    const double a = 0.5 + 0.5 * std::cos(2 * 3.14159265358979 * (9 * v - 4 * u));
    return {static_cast<float>(0.6 - 0.5 * a), static_cast<float>(0.1 + 0.6 * u * a),
            static_cast<float>(0.05 + 0.6 * v)};
}

// The sensor side is the same for any preview scene. Passing another scene for the preview gives a
// raw whose two pictures do not match. The default camera and the removed matrix leave the fit as
// the source of colour.
MakerRaw maker_raw(const zorva_test::TempDir& dir, RawFormat format, const lf::Camera& camera = {},
                   lf::Matrix matrix = lf::Matrix::removed, const fx::Scene& preview_scene = fx::textured) {
    const auto sensor = fx::sensor(768, 512, {0, 0, 768, 512});
    MakerRaw m;
    m.file = lf::look_file(sensor, fx::preview_jpeg(384, 256, 0, 0, 1, 1, dir, 92, preview_scene), camera);
    m.raw = lf::decoded_as(m.file, format, matrix);
    return m;
}

// The answers differ by proxy: 2 on all pixels, 5 or nothing on the unclipped ones. A 5 in the
// result shows that the refit replaced the first look, a 2 that a refused refit leaves it in
// place.
TEST(CameraDriver, RefitWithoutClippedPixelsKeptOrRefused) {
    const zorva_test::TempDir dir;
    for (const bool refit : {true, false}) {
        auto m = maker_raw(dir, RawFormat::Arw);
        Recorder r;
        r.answer = [&](const Recorder::Call& c) -> std::optional<lk::CameraLook> {
            if (!c.without_clipped) return tagged_look(2);
            return refit ? std::optional(tagged_look(5)) : std::nullopt;
        };
        const auto start = cp::starting_colour_with(m.raw, m.file, std::nullopt, std::nullopt, r.fn());
        ASSERT_TRUE(start.look) << refit;
        EXPECT_EQ(start.look->matrix, Mat3::diag(refit ? 5 : 2, refit ? 5 : 2, refit ? 5 : 2));
        // One attempt on all pixels, the same once more on the unclipped ones.
        ASSERT_EQ(r.calls.size(), 2u);
        EXPECT_EQ(r.calls[0].attempt, "{}");
        EXPECT_EQ(r.calls[1].attempt, "{}");
        EXPECT_TRUE(r.calls[1].without_clipped);
    }
}

// The camera has a profile, so a colour is declared in each call. As each attempt is refused, the
// whole list of eight is gone through twice, first with all pixels and then without the clipped
// ones.
TEST(CameraDriver, ProfileCameraDeclaresItsColourAndSearchesAgainWithoutClippedPixels) {
    const zorva_test::TempDir dir;
    auto m = maker_raw(dir, RawFormat::Arw, {"SONY", "ILCE-7M4", std::nullopt}, lf::Matrix::removed, other_picture);
    Recorder r;
    (void)cp::starting_colour_with(m.raw, m.file, std::nullopt, std::nullopt, r.fn());
    EXPECT_EQ(r.attempts(false), WITH_DECLARED);
    EXPECT_EQ(r.attempts(true), WITH_DECLARED);
    for (const auto& c : r.calls) EXPECT_TRUE(c.declared_given);
    // Nothing fitted the other picture: the spectral data give the camera its colour.
    EXPECT_TRUE(m.raw.color.color_matrix1 && m.raw.color.color_matrix2);
    EXPECT_EQ(m.raw.color.calibration_illuminant1, 17);
}

TEST(CameraDriver, FailedFitWithoutAProfileTakesTheSpectralColour) {
    // A camera the spectral data know but no camera profile covers: the search runs without a
    // declared colour, nothing fits the other picture, and the spectral colour replaces the
    // borrowed matrix; white and transform follow it.
    const zorva_test::TempDir dir;
    auto m = maker_raw(dir, RawFormat::Arw, {"SONY", "ILCE-7M3", std::nullopt}, lf::Matrix::removed, other_picture);
    // A precondition: without it, the matrices found after the call would prove nothing.
    ASSERT_FALSE(m.raw.color.color_matrix1);
    Recorder r;
    const auto start = cp::starting_colour_with(m.raw, m.file, std::nullopt, std::nullopt, r.fn());
    EXPECT_EQ(r.attempts(false), WITHOUT_DECLARED);
    EXPECT_EQ(r.attempts(true), WITHOUT_DECLARED);
    for (const auto& c : r.calls) EXPECT_FALSE(c.declared_given);
    EXPECT_FALSE(start.look);
    ASSERT_TRUE(m.raw.color.color_matrix1 && m.raw.color.color_matrix2);
    EXPECT_FALSE(start.transform.no_matrix);
    // Worked out again from the raw as the call left it. A white or transform still based on the
    // colour from before the replacement would not match.
    const auto white = zorva::raw::color::as_shot_white_xy_of(m.raw.color, m.raw.wb_multipliers);
    EXPECT_EQ(start.white.x, white.x);
    EXPECT_EQ(start.white.y, white.y);
    EXPECT_EQ(start.transform.matrix, zorva::raw::color::camera_transform_of(m.raw.color, white).matrix);
}

struct Unfitted {
    RawFormat format;
    const char* model;
    bool spectral;
};

// For these formats the fit is not asked at all, whatever the camera. The model then decides: one
// that the spectral data know gets a matrix, "Proxy Test" does not and ends with a transform
// marked as having none.
TEST(CameraDriver, FormatsNeverFittedGetSpectralColourOrThePlainTransform) {
    const zorva_test::TempDir dir;
    const Unfitted cases[] = {
        {RawFormat::Mef, "ILCE-7M4", true},     {RawFormat::X3f, "ILCE-7M4", true},
        {RawFormat::Crw, "ILCE-7M4", true},     {RawFormat::Mrw, "ILCE-7M4", true},
        {RawFormat::CfaTiff, "ILCE-7M4", true}, {RawFormat::KodakDcs, "ILCE-7M4", true},
        {RawFormat::Mef, "Proxy Test", false},  {RawFormat::KodakDcs, "Proxy Test", false},
    };
    for (const auto& c : cases) {
        auto m = maker_raw(dir, c.format, {"SONY", c.model, std::nullopt});
        Recorder r;
        const auto start = cp::starting_colour_with(m.raw, m.file, std::nullopt, std::nullopt, r.fn());
        const std::string name = std::string(zorva::raw::format_name(c.format)) + " " + c.model;
        EXPECT_TRUE(r.calls.empty()) << name;
        EXPECT_FALSE(start.look) << name;
        EXPECT_EQ(start.transform.no_matrix, !c.spectral) << name;
        EXPECT_EQ(m.raw.color.color_matrix1.has_value(), c.spectral) << name;
    }
}

// A missing matrix stops the two formats of the DNG kind, and a borrowed one does not help
// OtherTiff. Arw and Nef are fitted with the matrix removed, borrowed or kept.
TEST(CameraDriver, OwnMatrixOfADngCountsAndABorrowedOneOfAMakerRawDoesNot) {
    const zorva_test::TempDir dir;
    const struct {
        RawFormat format;
        lf::Matrix matrix;
        bool fitted;
    } cases[] = {
        {RawFormat::Arw, lf::Matrix::removed, true},
        {RawFormat::Arw, lf::Matrix::borrowed, true},
        {RawFormat::Nef, lf::Matrix::kept, true},
        {RawFormat::Dng, lf::Matrix::removed, false},
        {RawFormat::OtherTiff, lf::Matrix::borrowed, false},
    };
    for (const auto& c : cases) {
        auto m = maker_raw(dir, c.format, {}, c.matrix);
        // Taken before the call, which receives the raw as something it may change.
        const Mat3 borrowed =
            zorva::raw::color::camera_transform_of(
                m.raw.color, zorva::raw::color::as_shot_white_xy_of(m.raw.color, m.raw.wb_multipliers))
                .matrix;
        Recorder r;
        r.answer = [](const Recorder::Call&) { return std::optional(tagged_look(2)); };
        const auto start = cp::starting_colour_with(m.raw, m.file, std::nullopt, std::nullopt, r.fn());
        const std::string name = std::string(zorva::raw::format_name(c.format)) + " " + std::to_string(int(c.matrix));
        EXPECT_EQ(!r.calls.empty(), c.fitted) << name;
        EXPECT_EQ(start.look.has_value(), c.fitted) << name;
        // The fit renders through the matrix the raw came with.
        if (c.fitted) EXPECT_EQ(start.transform.matrix, borrowed) << name;
    }
}

// Each limit is tested from both sides: 255 pixels are too few and 256 enough, one coloured pixel
// in 1000 is let through and two are not, a spread of 0.0021 is colour and 0.0019 is grey.
TEST(CameraDriver, BlackAndWhiteNeedsEnoughPixelsAndAlmostNoColour) {
    const auto grey = [](std::size_t n, std::size_t coloured, float spread = 0.0021f) {
        RgbImage img(n, 1, zorva::raster::PixelVec<Rgb>(n, Rgb{0.3f, 0.3f, 0.3f}));
        // Only red is raised, so the gap between the largest and smallest channel is the spread
        // itself.
        for (std::size_t i = 0; i < coloured; ++i) img(i, 0) = {0.3f + spread, 0.3f, 0.3f};
        return img;
    };
    const struct {
        const char* name;
        RgbImage image;
        bool expected;
    } cases[] = {
        {"255 grey pixels", grey(255, 0), false},
        {"256 grey pixels", grey(256, 0), true},
        {"1 coloured in 1000", grey(1000, 1), true},
        {"2 coloured in 1000", grey(1000, 2), false},
        {"spread at 0.002 is grey", grey(1000, 5, 0.0019f), true},
        {"not finite counts as coloured",
         [&] {
             auto img = grey(1000, 0);
             // Two bad pixels, one in green and one in blue, because two in 1000 is the share that
             // is refused. Red stays finite in both, so a check of red alone would miss them.
             img(3, 0).g = NAN;
             img(4, 0).b = INFINITY;
             return img;
         }(),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(cp::black_and_white(c.image), c.expected) << c.name;
}

// The declared matrix is to be applied after the camera transform t, so it must be the profile's
// matrix times the inverse of t. Multiplying it by t again has to give the profile's matrix back.
TEST(CameraDriver, DeclaredColourUndoesTheCameraTransform) {
    zorva::looks::camera_profiles::CameraProfile profile;
    profile.matrix = {{{1.2, -0.1, -0.1}, {-0.05, 1.1, -0.05}, {0.0, -0.2, 1.2}}};
    const Mat3 t{{0.9, 0.2, -0.1, 0.05, 1.0, -0.05, 0.0, 0.1, 0.9}};
    const auto d = cp::declared_colour(profile, t);
    ASSERT_TRUE(d);
    const Mat3 back = d->matrix.mul(t);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(back.at(int(r), int(c)), profile.matrix[r][c], 1e-12);
    EXPECT_FALSE(d->table);
    // The second row is twice the first, so this transform has no inverse and no colour can be
    // declared.
    EXPECT_FALSE(cp::declared_colour(profile, Mat3{{1, 2, 3, 2, 4, 6, 0, 0, 1}}));
}

// 256 pairs of six hues whose raw luma rises with the index and whose preview luma follows a
// permutation with the given sum of squared rank differences; the `chromatic` brightest
// previews spread above 0.05. The proxies hold the same colours, pixel i being pair i.
struct PartialCase {
    lk::PairLists pairs;
    RgbImage source, preview;
};

// Builds the permutation from separate swaps. Each position is swapped at most once, so the
// contributions simply add up. The distance is the largest whose square still fits, or the next
// shorter one with two free positions. For a sum of 1398080, half is 699040; its root exceeds the
// list, so the first swap is 0 with 255, which takes 65025 off.
std::vector<std::size_t> permutation_with(std::size_t m, std::uint64_t squared_sum) {
    std::vector<std::size_t> p(m);
    std::iota(p.begin(), p.end(), 0);
    std::set<std::size_t> free(p.begin(), p.end());
    std::uint64_t left = squared_sum / 2;  // a swap of distance k adds 2 k²
    while (left > 0) {
        auto k = static_cast<std::size_t>(std::sqrt(static_cast<double>(left)));
        while (k * k > left) --k;
        bool swapped = false;
        for (; k > 0 && !swapped; --k)
            for (const std::size_t a : free)
                if (free.count(a + k)) {
                    std::swap(p[a], p[a + k]);
                    free.erase(a);
                    free.erase(a + k);
                    left -= k * k;
                    swapped = true;
                    // Leaves the loop at once, because the erase above has removed the element it
                    // stands on.
                    break;
                }
        // With no free pair left the result falls short of the sum asked for.
        // PartialCasesHaveTheirRankCorrelationAndVividShare checks that the sums used here are
        // reached.
        if (!swapped) break;
    }
    return p;
}

PartialCase partial_case(std::uint64_t squared_sum, std::size_t chromatic) {
    constexpr std::size_t M = 256;
    const auto perm = permutation_with(M, squared_sum);
    // Directions of zero luma, so a colour's luma is its level.
    const std::array<std::array<double, 3>, 6> hues{
        {{1, -0.3875, 0}, {-1, 0.3875, 0}, {0, -0.0875, 1}, {0, 0.0875, -1}, {1, -0.3, -1}, {-1, 0.3, 1}}};
    PartialCase out{
        {}, RgbImage(16, 16, zorva::raster::PixelVec<Rgb>(M)), RgbImage(16, 16, zorva::raster::PixelVec<Rgb>(M))};
    for (std::size_t i = 0; i < M; ++i) {
        // Rises with i, from 0.002 to about 0.19, so a pair's rank on the raw side is i. On the
        // preview side it is perm[i], and the rank difference is that of the permutation.
        const double yr = 0.002 * std::pow(1.018, static_cast<double>(i));
        const double yp = 0.02 + 0.7 * static_cast<double>(perm[i]) / 255.0;
        const auto& h = hues[i % 6];
        // The brightest previews are the vivid ones (a spread of at least 0.16); the others
        // spread by at most 0.04.
        const double amp = perm[i] >= M - chromatic ? 0.2 : 0.02;
        lk::ColourPair pair;
        for (std::size_t k = 0; k < 3; ++k) {
            pair.raw[k] = yr * (1 + amp * h[k]);
            // The preview's colours are a tenth stronger than the raw's, so the two sides differ
            // in saturation as well as in tone.
            pair.preview[k] = yp * (1 + 1.1 * amp * h[k]);
        }
        out.pairs.fit.push_back(pair);
        out.pairs.wide.push_back(pair);
        out.source(i % 16, i / 16) = {float(pair.raw[0]), float(pair.raw[1]), float(pair.raw[2])};
        out.preview(i % 16, i / 16) = {float(pair.preview[0]), float(pair.preview[1]), float(pair.preview[2])};
    }
    return out;
}

// Counts the pairs whose preview channels lie more than 0.05 apart, the bool being added as 0 or
// 1.
std::size_t vivid(const lk::PairLists& pairs) {
    std::size_t n = 0;
    for (const auto& p : pairs.fit)
        n += std::max({p.preview[0], p.preview[1], p.preview[2]}) -
                 std::min({p.preview[0], p.preview[1], p.preview[2]}) >
             0.05;
    return n;
}

// Σd² = m (m² − 1) / 12 gives ρ 0.5 exactly; 1400876 gives 0.49900006.
constexpr std::uint64_t RHO_HALF = 1398080, RHO_0499 = 1400876;

// Checks the made-up cases themselves, since the line tests below rely on them lying just on or
// just beside a threshold. 256 / 20 is 12.8, cut to 12.
TEST(CameraDriver, PartialCasesHaveTheirRankCorrelationAndVividShare) {
    EXPECT_EQ(zorva::looks::rank_correlation(partial_case(RHO_HALF, 12).pairs.fit), 0.5);
    const double below = lk::rank_correlation(partial_case(RHO_0499, 12).pairs.fit);
    EXPECT_LT(below, 0.5);
    EXPECT_GT(below, 0.4989);
    EXPECT_EQ(vivid(partial_case(RHO_HALF, 12).pairs), 12u);  // 256 / 20
    EXPECT_EQ(vivid(partial_case(RHO_HALF, 11).pairs), 11u);
}

// Does the work of one mode in a process of its own, so a setting that is read once per process
// starts fresh. It checks nothing; its parent reads what it wrote.
TEST(CameraDriverChild, Run) {
    const char* mode = std::getenv(CHILD);
    if (!mode) GTEST_SKIP() << "run by the line tests";
    const std::string m = mode;
    const zorva_test::TempDir dir;
    if (m.rfind("partial ", 0) == 0) {
        // The mode's text selects the case. "partial vivid one fewer" names no correlation and so
        // gets the sum for 0.5, with 11 vivid pairs in place of 12.
        const std::uint64_t sum = m.find("0.499") != std::string::npos ? RHO_0499 : RHO_HALF;
        const std::size_t chromatic = m.find("one fewer") != std::string::npos ? 11 : 12;
        const auto c = partial_case(sum, chromatic);
        (void)lk::partial_on_pairs(c.source, c.preview, c.pairs, false);
    } else if (m == "refit refused") {
        auto raw = maker_raw(dir, RawFormat::Arw);
        Recorder r;
        r.answer = [](const Recorder::Call& c) {
            // Accepts on all pixels and refuses without the clipped ones, which leads to the line
            // about keeping the first fit.
            return c.without_clipped ? std::nullopt : std::optional(tagged_look(2));
        };
        (void)cp::starting_colour_with(raw.raw, raw.file, std::nullopt, std::nullopt, r.fn());
    } else if (m == "spectral") {
        auto raw =
            maker_raw(dir, RawFormat::Arw, {"SONY", "ILCE-7M4", std::nullopt}, lf::Matrix::removed, other_picture);
        Recorder r;
        (void)cp::starting_colour_with(raw.raw, raw.file, std::nullopt, std::nullopt, r.fn());
    } else if (m.rfind("dro ", 0) == 0) {
        // Both modes set the value, to 1 or to 0; neither leaves it out.
        const std::uint32_t dro = m == "dro on" ? 1 : 0;
        auto raw = maker_raw(dir, RawFormat::Arw, {"SONY", "Proxy Test", dro});
        Recorder r;
        r.answer = [](const Recorder::Call&) { return std::optional(tagged_look(2)); };
        (void)cp::starting_colour_with(raw.raw, raw.file, std::nullopt, std::nullopt, r.fn());
    }
}

struct LineCase {
    const char* mode;
    std::vector<std::string> lines;  // each exactly as written, in this order
    std::vector<std::string> absent;
};

class CameraDriverLines : public testing::TestWithParam<LineCase> {};

// Text after the last newline counts as a line, while a newline at the very end adds no empty one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& l : lines)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

// Runs each mode twice in a child: with ZORVA_PROFILE set, the wanted lines must be there; without
// it, not one "[profile]" may appear.
TEST_P(CameraDriverLines, OnlyWithProfiling) {
    const LineCase& c = GetParam();
    // A new directory for the camera profiles, so the runs do not depend on what the machine's own
    // environment points to. It must live until both children have ended.
    const zorva_test::TempDir profiles;
    const std::vector<std::pair<std::string, std::optional<std::string>>> base = {
        {CHILD, c.mode}, {"ZORVA_CAMERA_PROFILES", profiles.path().string()}};
    auto on = base;
    on.push_back({"ZORVA_PROFILE", "1"});
    const auto run = zorva_test::rerun_in_child("CameraDriverChild.Run", on, 2);
    ASSERT_TRUE(run.ok) << run.text;
    const auto lines = lines_of(run.text);
    // Each wanted text only has to begin one of the lines, so numbers that follow it are left
    // open.
    for (const auto& want : c.lines) EXPECT_TRUE(has_line_starting(lines, want)) << want << "\n" << run.text;
    for (const auto& not_want : c.absent)
        EXPECT_FALSE(has_line_starting(lines, not_want)) << not_want << "\n" << run.text;
    auto off = base;
    // No value rather than an empty one: this run has to go without the variable even if the tests
    // were started with it set.
    off.push_back({"ZORVA_PROFILE", std::nullopt});
    const auto quiet = zorva_test::rerun_in_child("CameraDriverChild.Run", off, 2);
    ASSERT_TRUE(quiet.ok) << quiet.text;
    EXPECT_EQ(quiet.text.find("[profile]"), std::string::npos) << quiet.text;
}

// The start of the line for tagged_look(2), whose matrix has 2 on its diagonal. The tone follows
// after the comma.
const std::string LOOK_2 = "[profile] Arw camera look: [[2, 0, 0], [0, 2, 0], [0, 0, 2]], ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraDriverLines,
    testing::Values(
        LineCase{
            "partial rho 0.5", {"[profile] camera look partial (tone"}, {"[profile] camera look partial: luminance"}},
        LineCase{"partial rho 0.499",
                 {"[profile] camera look partial: luminance rank correlation 0.499, not the same picture"},
                 {"[profile] camera look partial (tone"}},
        LineCase{"partial vivid m/20", {"[profile] camera look partial (tone"}, {}},
        LineCase{"partial vivid one fewer", {"[profile] camera look partial (tone"}, {}},
        LineCase{
            "refit refused",
            {"[profile] camera look: no fit without the clipped pixels on the accepted attempt, keeping the fit on all "
             "pixels",
             LOOK_2},
            {}},
        LineCase{"spectral",
                 {"[profile] Arw camera colour from spectral sensitivities: Sony ILCE-7M4"},
                 {"[profile] Arw camera look:"}},
        LineCase{"dro on", {LOOK_2}, {}}, LineCase{"dro off", {LOOK_2}, {}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "partial rho 0.5" becomes
        // partial_rho_0_5. The cast is needed because isalnum is undefined for negative values.
        std::string n;
        for (const char ch : std::string(info.param.mode)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// The exact ends of the lines that depend on the case.
TEST(CameraDriver, DampedMatrixAndOptimiserShowInTheirLines) {
    const zorva_test::TempDir profiles;
    const auto line_of = [&](const char* mode, const std::string& start) {
        const auto run = zorva_test::rerun_in_child(
            "CameraDriverChild.Run",
            {{CHILD, mode}, {"ZORVA_PROFILE", "1"}, {"ZORVA_CAMERA_PROFILES", profiles.path().string()}}, 2);
        EXPECT_TRUE(run.ok) << run.text;
        for (const auto& l : lines_of(run.text))
            if (l.rfind(start, 0) == 0) return l;
        // The failure is recorded here because the empty string returned next would satisfy the
        // check that "damped matrix" is absent.
        ADD_FAILURE() << "no line " << start << " in\n" << run.text;
        return std::string();
    };
    // Twelve vivid pairs of 256 are enough for a matrix, eleven are not: the line is written in
    // both cases and only the first names the damped matrix.
    EXPECT_NE(
        line_of("partial vivid m/20", "[profile] camera look partial (tone").find(", damped matrix) holdout RMS "),
        std::string::npos);
    EXPECT_EQ(line_of("partial vivid one fewer", "[profile] camera look partial (tone").find("damped matrix"),
              std::string::npos);
    // Both modes start their line alike, as the same look is accepted; the difference is in the
    // ending.
    const std::string on = line_of("dro on", LOOK_2), off = line_of("dro off", LOOK_2);
    EXPECT_TRUE(on.ends_with(", hue/sat table false, camera profile available false, DRO tone replaced true")) << on;
    EXPECT_TRUE(off.ends_with(", hue/sat table false, camera profile available false, DRO tone replaced false")) << off;
    // The expected text comes from the driver's own formatter, applied to the tone that the
    // child's recorder answered with. The last check then ties that text to the first knot's x of
    // 0.0008.
    const std::string tone = cp::tone_text(tagged_look(2).tone);
    EXPECT_TRUE(off.ends_with(tone + ", hue/sat table false, camera profile available false, DRO tone replaced false"))
        << off;
    EXPECT_EQ(tone.rfind("[[0.0008, ", 0), 0u) << tone;
}

}  // namespace
}  // namespace camera_driver
