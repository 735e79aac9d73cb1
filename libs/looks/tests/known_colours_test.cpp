// A colour model's colours worked out once for a proxy: which colours are taken from them and
// which are worked out, which pixels they cover, and that the fits sharing them give exactly
// what they give without.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "camera_block_proxies.h"
#include "zorva/looks/chroma.h"
#include "zorva/looks/pairs.h"
#include "zorva/looks/tone_fit.h"

namespace {

namespace cp = zorva::looks;
using zorva::color::Mat3;
using zorva::pipeline::tone::CameraTone;
using zorva::pipeline::tone::ToneMap;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;
using zorva::raw::profile::HsvTable;
using Vec3 = std::array<double, 3>;

// A fitted-size table whose entries turn and scale by hue, saturation and value.
HsvTable turning_hue_table() {
    HsvTable t;
    t.hue_divisions = 72;
    t.sat_divisions = 5;
    t.val_divisions = 5;
    t.srgb_value = true;
    for (std::size_t a = 0; a < 1800; ++a) {
        const double s = static_cast<double>(a % 5), h = static_cast<double>((a / 5) % 72), v = static_cast<double>(a / 360);
        t.data.push_back({s == 0 ? 0.0f : static_cast<float>(8 * std::sin(h / 7) * s / 4),
                          s == 0 ? 1.0f : static_cast<float>(1 + 0.25 * std::cos(h / 5 + v)), 1.0f});
    }
    return t;
}

const Mat3 KNOWN_MATRIX{{1.12, -0.08, -0.04, -0.05, 1.06, -0.01, 0.01, -0.09, 1.08}};

TEST(KnownColours, TakenInTheirOrderAndWorkedOutFromTheFirstColourNotFoundAhead) {
    const HsvTable table = turning_hue_table();
    const cp::HueSat hue_sat(table);
    const cp::ColourModel plain = cp::fit_pairs_on(KNOWN_MATRIX, &hue_sat);
    const Vec3 a{0.1, 0.2, 0.3}, b{0.4, 0.1, 0.05}, c{0.02, 0.03, 0.2}, d{0.6, 0.5, 0.1}, x{0.3, 0.3, 0.01};
    const Vec3 zero{0.0, 0.2, 0.1}, negative_zero{-0.0, 0.2, 0.1};
    // Marked colours, so that what was taken from them shows.
    cp::KnownColours known{{a, b, c, d, zero}, {{101, 0, 0}, {102, 0, 0}, {103, 0, 0}, {104, 0, 0}, {105, 0, 0}}};
    const auto mark = [](double m) { return std::optional<Vec3>{Vec3{m, 0, 0}}; };
    const std::optional<Vec3> worked;  // worked out by the model
    struct Case {
        std::string name;
        std::vector<Vec3> colours;
        std::vector<std::optional<Vec3>> expected;
        bool with_known = true;
    };
    const Case cases[] = {
        {"every one in order", {a, b, c, d}, {mark(101), mark(102), mark(103), mark(104)}},
        {"some skipped", {a, c, d}, {mark(101), mark(103), mark(104)}},
        {"a colour twice", {b, b, c}, {mark(102), mark(102), mark(103)}},
        {"an unknown colour ends the walk", {a, x, c}, {mark(101), worked, worked}},
        {"a colour behind the walk", {c, a, d}, {mark(103), worked, worked}},
        {"the sign of a zero counts", {negative_zero}, {worked}},
        {"no known colours", {a, b}, {worked, worked}, false},
        {"nothing asked", {}, {}},
    };
    for (const Case& k : cases) {
        cp::ColourModel model = plain;
        if (k.with_known) model.known = &known;
        std::vector<Vec3> colours = k.colours;
        model.apply_all(colours);
        ASSERT_EQ(colours.size(), k.expected.size()) << k.name;
        for (std::size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(colours[i], k.expected[i] ? *k.expected[i] : plain(k.colours[i])) << k.name << " #" << i;
    }
}

TEST(KnownColours, CoverTheUsablePixelsInOrderAndOnlyTheFlatOnesAwayFromEdges) {
    constexpr std::size_t W = 24, H = 8;
    RgbImage raw(W, H, zorva::raster::PixelVec<Rgb>(W * H)), preview(W, H, zorva::raster::PixelVec<Rgb>(W * H));
    // A step of ten times in luma between columns 11 and 12; the pixels beside it are edges.
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            const float v = x < 12 ? 0.03f : 0.3f;
            raw(x, y) = {v * 1.1f, v, v * 0.8f};
            preview(x, y) = {v, v, v};
        }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Channels the fits never take: not finite, at or below 0.0001, at or above 1.5.
    // They lie in the bright half, where their lumas keep their neighbours flat.
    raw(16, 3) = {nan, 0.3f, 0.3f};
    raw(17, 3) = {0.5f, 0.0001f, 0.5f};
    raw(18, 3) = {0.3f, 0.3f, 1.5f};
    raw(19, 3) = {-0.2f, 0.3f, 0.3f};
    const HsvTable table = turning_hue_table();
    const cp::HueSat hue_sat(table);
    const cp::ColourModel model = cp::fit_pairs_on(KNOWN_MATRIX, &hue_sat);
    for (const bool away : {false, true}) {
        const cp::KnownColours known = cp::known_colours(model, raw, preview, away);
        std::vector<Vec3> expected;
        for (std::size_t y = 0; y < H; ++y)
            for (std::size_t x = 0; x < W; ++x) {
                if (y == 3 && x >= 16 && x <= 19) continue;
                if (away && (x == 11 || x == 12)) continue;
                const Rgb& p = raw(x, y);
                expected.push_back({p.r, p.g, p.b});
            }
        EXPECT_EQ(known.raw, expected) << away;
        ASSERT_EQ(known.model.size(), known.raw.size());
        for (std::size_t i = 0; i < known.raw.size(); ++i) EXPECT_EQ(known.model[i], model(known.raw[i])) << away << " #" << i;
    }
}

// Random 4 x 4 blocks rendered through the model and a filmic tone with chroma gains.
camera_block_proxies::Proxies through_table(const cp::ColourModel& model) {
    CameraTone::Knots knots{};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        const float x = 0.0008f * std::pow(1.26f, static_cast<float>(k));
        knots[k] = {x, 0.97f * x / (x + 0.16f)};
    }
    // Chroma gains of its own, for the chroma fit to find.
    const auto tone = CameraTone::make(knots)->with_chroma({1.0f, 1.1f, 1.3f, 1.3f, 1.25f, 1.15f, 1.0f, 1.0f});
    const auto tm = ToneMap::camera(*tone, 0, 0, 0);
    return camera_block_proxies::blocks(96, 64, 3, 0.0005, 1.2, 0.4, [&](const Vec3& c) { return cp::displayed(model(c), tm); });
}

TEST(KnownColours, FitsSharingThemGiveWhatTheyGiveWithout) {
    const HsvTable table = turning_hue_table();
    const cp::HueSat hue_sat(table);
    const cp::ColourModel plain = cp::fit_pairs_on(KNOWN_MATRIX, &hue_sat);
    const auto p = through_table(plain);
    for (const bool away : {false, true})
        for (const bool conditional : {false, true}) {
            const auto lists = cp::collect_pairs(p.raw, p.preview, away, false, 0.005f, 3.0f);
            ASSERT_TRUE(lists);
            const cp::KnownColours known = cp::known_colours(plain, p.raw, p.preview, away);
            cp::ColourModel shared = plain;
            shared.known = &known;
            const auto tone = cp::fit_tone_with_shadows(plain, p.raw, p.preview, lists->fit, away, conditional);
            ASSERT_TRUE(tone) << away << conditional;
            EXPECT_EQ(cp::fit_tone_with_shadows(shared, p.raw, p.preview, lists->fit, away, conditional), tone)
                << away << conditional;
            const cp::CameraLook look{table, KNOWN_MATRIX, *tone};
            const auto chroma = cp::fit_chroma(lists->wide, look);
            ASSERT_TRUE(chroma) << away << conditional;
            EXPECT_EQ(cp::detail::fit_chroma_through(lists->wide, look, shared), chroma) << away << conditional;
        }
}

}  // namespace
