// Opcode list 3 on RGB images and the rectilinear lens warps.
#include <gtest/gtest.h>

#include <cmath>

#include "zorva/raw/opcode_apply.h"
#include "zorva/raw/warp.h"

namespace zorva::raw::opcodes::warp_test {
namespace {

using raster::Image;
using raster::Rgb;

// Every channel depends on both x and y, each with a different shape, so a shift along either axis
// changes the pixel values. The result depends on nothing but position, so two calls of one size
// give equal images.
Image<Rgb> pattern(std::size_t w, std::size_t h) {
    return Image<Rgb>::from_fn(w, h, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{fx + 0.25f * fy, std::cos(fx * 0.3f) * fy, 1.0f + fx * fy * 0.01f};
    });
}

// A size mismatch ends this helper before any pixel is read, since ASSERT returns from the
// enclosing void function; the calling test still runs on.
void expect_near(const Image<Rgb>& a, const Image<Rgb>& b, float tol) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (std::size_t y = 0; y < a.height(); ++y) {
        for (std::size_t x = 0; x < a.width(); ++x) {
            EXPECT_NEAR(a(x, y).r, b(x, y).r, tol) << x << "," << y;
            EXPECT_NEAR(a(x, y).g, b(x, y).g, tol) << x << "," << y;
            EXPECT_NEAR(a(x, y).b, b(x, y).b, tol) << x << "," << y;
        }
    }
}

// Slots 0 to 14 are the radial polynomial, lowest power first, and 17 and 18 bound the radii where
// it holds. The default bounds 0 and 1 span every radius of a warp centred in the image, because
// radii are divided by the distance to the farthest corner.
std::array<double, 19> wr2_set(double kr0, double kr1 = 0.0, double lo = 0.0, double hi = 1.0) {
    std::array<double, 19> s{};
    s[0] = kr0;
    s[1] = kr1;
    s[17] = lo;
    s[18] = hi;
    return s;
}

TEST(OpcodeList3, ListsThatChangeNothing) {
    const Image<Rgb> src = pattern(9, 7);
    Image<Rgb> img = src;
    apply_list3({}, img);
    EXPECT_EQ(img, src);
    // The fisheye coefficients are not an identity and the trim bounds lie well inside 9 x 7, so
    // acting on either opcode would alter the pixels or the size, and the exact comparison would
    // fail.
    const std::vector<Opcode> inert{Opcode{WarpFisheye{{{1.3, 0.2, 0, 0}}, 0.5, 0.5}}, Opcode{TrimBounds{1, 1, 3, 3}},
                                    Opcode{Other{1, 0, {1, 2, 3}}}};
    apply_list3(inert, img);
    EXPECT_EQ(img, src);
}

TEST(OpcodeList3, AnIdentityWarpReturnsTheInput) {
    const Image<Rgb> src = pattern(31, 17);
    // With a factor of 1 the centre cancels out, so an off-centre 0.3, 0.6 must work as well. The
    // tolerance covers rounding, as each position is normalised and scaled back before sampling.
    const std::array<double, 6> identity{1, 0, 0, 0, 0, 0};
    expect_near(warp_rectilinear(src, std::span(&identity, 1), 0.3, 0.6), src, 1e-4f);
    const auto id2 = wr2_set(1.0);
    expect_near(warp_rectilinear2(src, std::span(&id2, 1), 0.5, 0.5, false), src, 1e-4f);
    expect_near(warp_rectilinear2(src, std::span(&id2, 1), 0.5, 0.5, true), src, 1e-4f);
    // No set at all: an unchanged copy.
    EXPECT_EQ(warp_rectilinear2(src, {}, 0.5, 0.5, false), src);
}

// Vertical lines at known columns (and horizontal lines at known rows) move towards the
// centre by 1/1.01 of their distance under kr0 = 1.01.
TEST(OpcodeList3, Kr0Of101ShrinksAGridAboutTheCentreByOnePercent) {
    // An odd size puts the centre on a pixel: 0.5 * (101 - 1) = 50, which is also one of the
    // lines.
    const std::size_t n = 101;
    const std::vector<std::size_t> lines{10, 30, 50, 70, 90};
    // Soft lines (a Gaussian profile) so that their centroids are sub-pixel exact.
    const auto profile = [&](std::size_t i) {
        double v = 0;
        for (std::size_t line : lines) {
            const double d = static_cast<double>(i) - static_cast<double>(line);
            v += std::exp(-d * d / 4.5);
        }
        return static_cast<float>(v);
    };
    // Red varies only with x and green only with y, so one image measures the horizontal and the
    // vertical shift separately.
    const auto grid = Image<Rgb>::from_fn(n, n, [&](std::size_t x, std::size_t y) { return Rgb{profile(x), profile(y), 0.0f}; });
    Image<Rgb> img = grid;
    apply_list3(std::vector<Opcode>{Opcode{WarpRectilinear{{{1.01, 0, 0, 0, 0, 0}}, 0.5, 0.5}}}, img);
    const double centre = 50.0;
    for (std::size_t line : lines) {
        // Centroid of the red line along the middle row, and of the green line down the middle column.
        double sx = 0, wx = 0, sy = 0, wy = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double di = static_cast<double>(i);
            // Lines stand 20 apart and move by at most 0.4, so a window of 8 holds the whole soft
            // profile of one line and practically nothing of its neighbours.
            if (std::fabs(di - static_cast<double>(line)) > 8) continue;
            sx += di * img(i, 50).r;
            wx += img(i, 50).r;
            sy += di * img(50, i).g;
            wy += img(50, i).g;
        }
        const double d = static_cast<double>(line) - centre;
        // The centre line has no distance to form a ratio with, and dividing by d would be a
        // division by zero, so its position is checked directly.
        if (d == 0) {
            EXPECT_NEAR(sx / wx, centre, 1e-3);
            continue;
        }
        // Bilinear sampling biases a centroid by a few thousandths of a pixel.
        EXPECT_NEAR((sx / wx - centre) / d, 1.0 / 1.01, 5e-4) << line;
        EXPECT_NEAR((sy / wy - centre) / d, 1.0 / 1.01, 5e-4) << line;
    }
}

TEST(OpcodeList3, TwoSetsWarpRedWithTheFirstAndGreenAndBlueWithTheSecond) {
    const Image<Rgb> src = pattern(21, 15);
    // Set a is the identity while b has radial and tangential terms, so a channel that used the
    // wrong set would differ.
    const std::array<double, 6> a{1, 0, 0, 0, 0, 0}, b{1.05, -0.1, 0, 0, 0.01, -0.01};
    const std::vector<std::array<double, 6>> both{a, b};
    const auto got = warp_rectilinear(src, both, 0.4, 0.5);
    const auto with_a = warp_rectilinear(src, std::span(&a, 1), 0.4, 0.5);
    const auto with_b = warp_rectilinear(src, std::span(&b, 1), 0.4, 0.5);
    for (std::size_t y = 0; y < src.height(); ++y) {
        for (std::size_t x = 0; x < src.width(); ++x) {
            EXPECT_EQ(got(x, y).r, with_a(x, y).r);
            EXPECT_EQ(got(x, y).g, with_b(x, y).g);
            EXPECT_EQ(got(x, y).b, with_b(x, y).b);
        }
    }
    EXPECT_NE(with_a, with_b);
}

TEST(OpcodeList3, TangentialTermsByHand) {
    // One pixel, by hand: 5 x 5, centre (2, 2), R = sqrt(8); pixel (4, 2): dx = 2 / sqrt(8), dy = 0.
    const auto src = Image<Rgb>::from_fn(5, 5, [](std::size_t x, std::size_t y) {
        return Rgb{static_cast<float>(x), static_cast<float>(y), 0.0f};
    });
    // Slots 4 and 5 are the tangential terms. The source image stores its own coordinates as
    // colour, so red and green of the output give the position that was sampled.
    const std::array<double, 6> set{1, 0, 0, 0, 0.1, 0.2};
    const auto out = warp_rectilinear(src, std::span(&set, 1), 0.5, 0.5);
    // Here r2 = 0.5, so xw = 0.7071 + 0.2 * 1.5 = 1.0071 and the source column is 2 + 2.828 *
    // 1.0071 = 4.85, held at 4. With dy = 0 the mixed terms vanish: yw = 0.05 and the row is
    // 2.141.
    const double R = std::sqrt(8.0), dx = 2.0 / R, r2 = dx * dx;
    const double xw = dx + 0.2 * (r2 + 2 * dx * dx);
    const double yw = 0.1 * r2;
    EXPECT_NEAR(out(4, 2).r, std::min(2.0 + R * xw, 4.0), 1e-5);  // past the edge: the edge pixel
    EXPECT_NEAR(out(4, 2).g, 2.0 + R * yw, 1e-5);
}

TEST(OpcodeList3, OptionalWarpRectilinear2ReplacesTheNextWarp) {
    const Image<Rgb> src = pattern(25, 19);
    const WarpRectilinear2 opt{{wr2_set(1.02, -0.03)}, 0.5, 0.5, false, true};
    WarpRectilinear2 req = opt;
    req.optional = false;
    const WarpRectilinear wr{{{0.98, 0.02, 0, 0, 0, 0}}, 0.5, 0.5};
    const FixVignetteRadial vig{{0.2, 0, 0, 0, 0}, 0.5, 0.5};

    // The expected images are built by calling the warps one at a time in list order, so exact
    // equality shows which opcodes ran and in what sequence.
    const auto w2 = [&](const Image<Rgb>& i) { return warp_rectilinear2(i, opt.sets, 0.5, 0.5, false); };
    const auto w1 = [&](const Image<Rgb>& i) { return warp_rectilinear(i, wr.sets, 0.5, 0.5); };
    const auto v = [&](Image<Rgb> i) {
        const std::vector<Opcode> one{Opcode{vig}};
        apply_list3(one, i);
        return i;
    };

    Image<Rgb> img = src;
    // The plain warp directly follows the optional one and is dropped, so only the
    // second-generation warp shows.
    apply_list3(std::vector<Opcode>{Opcode{opt}, Opcode{wr}}, img);
    EXPECT_EQ(img, w2(src));

    img = src;
    apply_list3(std::vector<Opcode>{Opcode{req}, Opcode{wr}}, img);
    EXPECT_EQ(img, w1(w2(src)));

    img = src;
    // With the vignette in between, the plain warp is no longer the next opcode, so all three run.
    apply_list3(std::vector<Opcode>{Opcode{opt}, Opcode{vig}, Opcode{wr}}, img);
    EXPECT_EQ(img, w1(v(w2(src))));
}

TEST(OpcodeList3, VignetteGainIsTheSameForAllThreeChannels) {
    const auto src = Image<Rgb>::filled(6, 4, Rgb{1.0f, 2.0f, 4.0f});
    Image<Rgb> img = src;
    apply_list3(std::vector<Opcode>{Opcode{FixVignetteRadial{{0.5, 0.1, 0, 0, 0}, 0.5, 0.5}}}, img);
    for (const Rgb& p : img.pixels()) {
        EXPECT_GT(p.r, 1.0f);
        // Doubling and quadrupling are exact in binary floating point, so a gain shared by the
        // channels keeps the ratios 1 : 2 : 4 without rounding differences.
        EXPECT_EQ(p.g, 2.0f * p.r);
        EXPECT_EQ(p.b, 4.0f * p.r);
    }
    // Corner pixels (at equal distance from the centre) get the same gain; the middle less.
    EXPECT_EQ(img(0, 0), img(5, 3));
    EXPECT_LT(img(2, 1).r, img(0, 0).r);
}

TEST(OpcodeList3, PerPixelOpcodesSeeTheImageAsThreePlanes) {
    // The opcode below covers row 1 up to but excluding 2, columns 0 to 3, and one plane starting
    // at plane 1. With every sample at 1, a touched value equals its factor, 5.
    const auto src = Image<Rgb>::filled(3, 2, Rgb{1.0f, 1.0f, 1.0f});
    Image<Rgb> img = src;
    // Plane 1 only, second row only.
    apply_list3(std::vector<Opcode>{Opcode{ScalePerRow{{1, 0, 2, 3, 1, 1, 1, 1}, {5.f}}}}, img);
    for (std::size_t x = 0; x < 3; ++x) {
        EXPECT_EQ(img(x, 0), (Rgb{1, 1, 1}));
        EXPECT_EQ(img(x, 1), (Rgb{1, 5, 1}));
    }
}

TEST(OpcodeList3, ReciprocalOfAZeroPolynomialLeavesPixelsInPlace) {
    const Image<Rgb> src = pattern(13, 11);
    const std::array<double, 19> zero{};
    std::array<double, 19> set = zero;
    // The upper radius has to be 1, otherwise the valid range would be empty. The reciprocal of 0
    // is not finite, so there is no factor and each pixel keeps its position.
    set[18] = 1.0;
    expect_near(warp_rectilinear2(src, std::span(&set, 1), 0.5, 0.5, true), src, 1e-4f);
}

TEST(OpcodeList3, Wr2FactorIsLimitedToTheValidRadii) {
    const auto set = wr2_set(1.0, 1.0, 0.2, 0.8);  // f = 1 + r
    EXPECT_DOUBLE_EQ(*wr2_factor(set, 0.5, false), 1.5);
    EXPECT_EQ(wr2_factor(set, 0.9, false), wr2_factor(set, 0.8, false));
    EXPECT_EQ(wr2_factor(set, 5.0, false), wr2_factor(set, 0.8, false));
    EXPECT_EQ(wr2_factor(set, 0.1, false), wr2_factor(set, 0.2, false));
    EXPECT_DOUBLE_EQ(*wr2_factor(set, 0.5, true), 1.0 / 1.5);
    // Swapped bounds act the same; a bound that is not a number yields to the other.
    EXPECT_EQ(wr2_factor(wr2_set(1.0, 1.0, 0.8, 0.2), 0.9, false), wr2_factor(set, 0.8, false));
    // With the lower bound not a number both bounds become 0.8, so every radius is read as 0.8 and
    // gives 1 + 0.8, from above as well as from below.
    EXPECT_DOUBLE_EQ(*wr2_factor(wr2_set(1.0, 1.0, std::nan(""), 0.8), 0.9, false), 1.8);
    EXPECT_DOUBLE_EQ(*wr2_factor(wr2_set(1.0, 1.0, std::nan(""), 0.8), 0.1, false), 1.8);
    // Horner over all fifteen radial terms.
    std::array<double, 19> all{};
    for (std::size_t i = 0; i < 15; ++i) all[i] = 1.0;
    all[18] = 1.0;
    // Fifteen unit terms at r = 0.5 form a geometric series, 1 + 0.5 + ... + 0.5^14, just under 2.
    EXPECT_DOUBLE_EQ(*wr2_factor(all, 0.5, false), (1.0 - std::pow(0.5, 15)) / 0.5);
    // Not finite: nothing.
    EXPECT_FALSE(wr2_factor(wr2_set(0.0), 0.5, true));
    // At r = 1 the sum 1e308 + 1e308 overflows to infinity.
    EXPECT_FALSE(wr2_factor(wr2_set(1e308, 1e308), 1.0, false));
}

TEST(OpcodeList3, ValidRadiiClampTheWarp) {
    // Between 0.2 and 0.8 the factor is 1 + r; outside it is frozen at 1.2 or 1.8.
    const Image<Rgb> src = pattern(41, 41);
    const auto set = wr2_set(1.0, 1.0, 0.2, 0.8);
    const auto got = warp_rectilinear2(src, std::span(&set, 1), 0.5, 0.5, false);
    // Half the diagonal, about 28.28, is the unit of radius. Pixel (24, 20) has r = 0.141, so it
    // samples column 20 + 4 * 1.2 = 24.8; the corner would sample 20 + 20 * 1.8 = 56 and is held
    // at 40.
    const double R = std::hypot(20.0, 20.0);
    // (20 + 4, 20): r = 4 / R < 0.2 uses factor 1.2; (40, 40) r = 1 uses 1.8 (outside: the edge).
    const float sx = static_cast<float>(20.0 + R * (4.0 / R * 1.2));
    // The sampler counts from pixel edges, with pixel centres at half positions, hence the added
    // 0.5.
    EXPECT_NEAR(got(24, 20).r, src.sample_bilinear(sx + 0.5f, 20.5f).r, 1e-5);
    EXPECT_EQ(got(40, 40), src(40, 40));
}

TEST(OpcodeList3, OneByOneImagesAreWarped) {
    const auto src = Image<Rgb>::filled(1, 1, Rgb{0.1f, 0.2f, 0.3f});
    const std::array<double, 6> set{1.5, 0.3, 0, 0, 0.1, 0.1};
    // The farthest corner is at distance zero here. Whatever the coefficients or the centre, the
    // only pixel there is to read is the one at the edge, so the image comes back exactly.
    EXPECT_EQ(warp_rectilinear(src, std::span(&set, 1), 0.5, 0.5), src);
    const auto s2 = wr2_set(2.0);
    EXPECT_EQ(warp_rectilinear2(src, std::span(&s2, 1), 3.0, -3.0, false), src);
    Image<Rgb> empty;
    apply_list3(std::vector<Opcode>{Opcode{WarpRectilinear{{set}, 0.5, 0.5}}}, empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace zorva::raw::opcodes::warp_test
