/*
 * Checks a Gaussian blur built from three box passes: the choice of radii from sigma, the
 * whole-image blur, and the variants that work by planes, tiles or strips. reference_gaussian is a
 * plain one-thread version of the algorithm, and gaussian() must equal it exactly; the other
 * variants are held just as strictly to gaussian(), directly or through gaussian_planes. A change
 * to the order of float additions in the blur can therefore fail these tests even if the picture
 * looks the same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "random_plane.h"
#include "zorva/raster/blur.h"

using namespace zorva::raster;

TEST(Radii, WorkedValues) {
    // On 4000x3000 none of these sigmas reaches the size cap. The last column is the sigma that
    // the three boxes really give, sqrt(sum((2r + 1)^2 - 1) / 12): radii 1, 1, 2 make sqrt((8 + 8
    // + 24) / 12) = 1.8257.
    struct Row { float sigma; BoxRadii radii; float box; };
    for (const Row r : {Row{0.5f, {0, 0, 0}, 0.0f}, Row{0.8f, {0, 0, 1}, 0.8165f}, Row{1.0f, {0, 0, 1}, 0.8165f},
                        Row{1.5f, {1, 1, 1}, 1.4142f}, Row{2.0f, {1, 1, 2}, 1.8257f}, Row{3.0f, {2, 2, 3}, 2.8284f},
                        Row{5.0f, {4, 4, 5}, 4.8305f}, Row{10.0f, {9, 9, 10}, 9.8319f}, Row{25.0f, {24, 24, 25}, 24.8328f},
                        Row{100.0f, {99, 99, 100}, 99.8332f}}) {
        const auto got = radii_for(4000, 3000, r.sigma);
        ASSERT_TRUE(got.has_value()) << r.sigma;
        EXPECT_EQ(*got, r.radii) << r.sigma;
        EXPECT_NEAR(box_sigma(r.sigma), r.box, 1e-4) << r.sigma;
    }
}

TEST(Radii, CapsAndRefusals) {
    // Sigma is capped at twice the longer side. For 10x5 that is 20, so 100 and infinity agree;
    // for 1x1 it is 2, which gives the radii of the 2.0 row above.
    EXPECT_EQ(radii_for(10, 5, 100.0f), (BoxRadii{19, 19, 20}));
    EXPECT_EQ(radii_for(1, 1, 50.0f), (BoxRadii{1, 1, 2}));
    EXPECT_EQ(radii_for(1, 1, std::numeric_limits<float>::infinity()), (BoxRadii{1, 1, 2}));
    EXPECT_EQ(radii_for(10, 5, std::numeric_limits<float>::infinity()), (BoxRadii{19, 19, 20}));
    EXPECT_FALSE(radii_for(0, 5, 2.0f).has_value());
    EXPECT_FALSE(radii_for(5, 0, 2.0f).has_value());
    // 0.3 itself is refused and the next float above it is accepted below, which pins the bound as
    // exclusive.
    for (float s : {std::nanf(""), -1.0f, 0.0f, 0.3f}) {
        EXPECT_FALSE(radii_for(10, 10, s).has_value()) << s;
        EXPECT_EQ(box_sigma(s), 0.0f) << s;
    }
    EXPECT_TRUE(radii_for(10, 10, std::nextafter(0.3f, 1.0f)).has_value());
    // Huge sigma is capped at 65536 without overflow.
    const auto big = radii_for(SIZE_MAX / 4, 10, 1e30f);
    ASSERT_TRUE(big.has_value());
    EXPECT_GE((*big)[0], 65535u);
    EXPECT_GT(box_sigma(std::numeric_limits<float>::infinity()), 65000.0f);
}

namespace {

using raster_samples::random_plane;

// Straight transcription of the Part's algorithm, single-threaded, for comparison.
Image<float> reference_gaussian(const Image<float>& img, float sigma) {
    // The radii come from the same function that the Radii tests cover, so a mismatch against this
    // reference points at the passes and not at the choice of radii.
    const auto radii = radii_for(img.width(), img.height(), sigma);
    if (!radii) return img;
    const std::size_t w = img.width(), h = img.height();
    std::vector<float> a(img.pixels().begin(), img.pixels().end());
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t r : *radii) {
            if (!r) continue;
            // Each pass reads from a copy of the row, because the running sum still needs samples
            // already overwritten in a.
            std::vector<float> s(a.begin() + static_cast<long>(y * w), a.begin() + static_cast<long>((y + 1) * w));
            const float q = 1.0f / static_cast<float>(2 * r + 1);
            float sum = 0;
            // The first window is summed in full with indices clamped to the row, so border
            // samples count more than once. For r = 1 and the row 1, 2, 3 the sum starts as 1 + 1
            // + 2 = 4.
            for (std::size_t k = 0; k <= 2 * r; ++k) {
                const long i = static_cast<long>(k) - static_cast<long>(r);
                sum = sum + s[static_cast<std::size_t>(std::clamp<long>(i, 0, static_cast<long>(w) - 1))];
            }
            for (std::size_t x = 0; x < w; ++x) {
                a[y * w + x] = sum * q;
                // The entering sample is added before the leaving one is subtracted, as another
                // order could round differently. In the same example the sum runs 4, then 4 + 3 -
                // 1 = 6, then 6 + 3 - 1 = 8, giving 4/3, 2 and 8/3.
                sum = (sum + s[std::min(x + r + 1, w - 1)]) - s[x >= r ? x - r : 0];
            }
        }
    }
    std::vector<float> b(a.size(), 0.0f);
    for (std::size_t r : *radii) {
        // A zero radius skips the pass altogether, since even a one-sample running sum would round
        // and could change bits.
        if (!r) continue;
        const float q = 1.0f / static_cast<float>(2 * r + 1);
        // Column sums restart from scratch every 32 rows. Rounding error gathers in a running sum,
        // so the band starts are part of the result: for h = 70 they are rows 0, 32 and 64, and
        // moving them could break the exact match.
        for (std::size_t band = 0; band * 32 < h; ++band) {
            std::vector<float> c(w, 0.0f);
            for (std::size_t k = 0; k <= 2 * r; ++k) {
                const long yy = std::clamp<long>(static_cast<long>(band * 32 + k) - static_cast<long>(r), 0, static_cast<long>(h) - 1);
                for (std::size_t x = 0; x < w; ++x) c[x] = c[x] + a[static_cast<std::size_t>(yy) * w + x];
            }
            for (std::size_t y = band * 32; y < std::min(h, band * 32 + 32); ++y) {
                for (std::size_t x = 0; x < w; ++x) {
                    b[y * w + x] = c[x] * q;
                    c[x] = (c[x] + a[std::min(y + r + 1, h - 1) * w + x]) - a[(y >= r ? y - r : 0) * w + x];
                }
            }
        }
        a.swap(b);
    }
    return Image<float>(w, h, std::move(a));
}

}  // namespace

TEST(Gaussian, MatchesTheAlgorithmBitForBit) {
    // The sizes take in a height that is no multiple of 32, a single column, a single row, and a
    // side shorter than the window, where clamping acts at both ends.
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{97, 71}, {1, 40}, {40, 1}, {3, 200}}) {
        const auto img = random_plane(w, h, 7);
        for (float sigma : {0.8f, 1.0f, 2.0f, 3.7f, 10.0f, 60.0f}) {
            EXPECT_EQ(gaussian(img, sigma), reference_gaussian(img, sigma)) << w << "x" << h << " sigma " << sigma;
        }
    }
}

TEST(Gaussian, NoOpCases) {
    const auto img = random_plane(9, 8, 1);
    // 0.5 differs from the rest: it has radii, all of them zero, while the others have none. Both
    // routes must hand back the input unchanged.
    for (float s : {std::nanf(""), -2.0f, 0.0f, 0.3f, 0.5f}) EXPECT_EQ(gaussian(img, s), img) << s;
    const Image<float> e(0, 5, {});
    const auto r = gaussian(e, 3.0f);
    EXPECT_EQ(r.width(), 0u);
    EXPECT_EQ(r.height(), 5u);
}

TEST(Gaussian, ConstantStaysConstant) {
    const auto img = Image<float>::filled(50, 40, 0.37f);
    const auto r = gaussian(img, 4.0f);
    // Near and not equal, because multiplying by a rounded 1 / (2r + 1) is inexact.
    for (float v : r.pixels()) EXPECT_NEAR(v, 0.37f, 1e-5f);
    const Image<float> one(1, 1, {0.8f});
    EXPECT_NEAR(gaussian(one, 50.0f)(0, 0), 0.8f, 1e-6f);
}

TEST(Gaussian, ImpulseSpreadsSymmetricallyAndKeepsItsSum) {
    auto img = Image<float>::zeroed(101, 101);
    img(50, 50) = 1.0f;
    const auto r = gaussian(img, 5.0f);  // radii 4, 4, 5: 13 <= 50
    double sum = 0;
    for (float v : r.pixels()) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // The passes reach 4 + 4 + 5 = 13 pixels, so d covers the whole spread. It stays clear of the
    // edges, where clamping would count border samples again and upset the sum.
    for (std::size_t d = 1; d < 14; ++d) {
        EXPECT_NEAR(r(50 - d, 50), r(50 + d, 50), 1e-8f);
        EXPECT_NEAR(r(50, 50 - d), r(50, 50 + d), 1e-8f);
    }
    EXPECT_GT(r(50, 50), r(51, 50));
}

TEST(Gaussian, InfiniteSigmaUsesTheCap) {
    const auto img = random_plane(6, 4, 2);
    EXPECT_EQ(gaussian(img, std::numeric_limits<float>::infinity()), gaussian(img, 12.0f));
}

TEST(Gaussian, RgbEqualsThreePlanes) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    const auto img = Image<Rgb>::from_fn(45, 70, [&](std::size_t, std::size_t) { return Rgb{d(rng), d(rng), d(rng)}; });
    const auto r = gaussian(img, 3.0f);
    const auto pr = gaussian(img.map([](const Rgb& p) { return p.r; }), 3.0f);
    const auto pg = gaussian(img.map([](const Rgb& p) { return p.g; }), 3.0f);
    const auto pb = gaussian(img.map([](const Rgb& p) { return p.b; }), 3.0f);
    for (std::size_t i = 0; i < r.pixel_count(); ++i) {
        // Exact equality holds only if interleaved channels go through the same operations, in the
        // same order, as a lone plane.
        ASSERT_EQ(r.pixels()[i], (Rgb{pr.pixels()[i], pg.pixels()[i], pb.pixels()[i]}));
    }
}

// Three planes blurred together from rows made on the fly: each exactly its own plane blur,
// including the sizes and sigmas where no pass runs, one-pixel sides and several 32-row bands.
TEST(GaussianPlanes, EachEqualsItsOwnBlur) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{45, 70}, {1, 40}, {40, 1}, {1, 1}, {3, 200}}) {
        const std::array<Image<float>, 3> planes{random_plane(w, h, 11), random_plane(w, h, 12), random_plane(w, h, 13)};
        for (float sigma : {std::nanf(""), 0.5f, 0.8f, 3.0f, 10.0f, 60.0f}) {
            const auto got = gaussian_planes<3>(w, h, sigma, [&](std::size_t y, std::span<float> row) {
                ASSERT_EQ(row.size(), 3 * w);
                // Rows are handed over interleaved: plane k of pixel x sits at 3 * x + k, so a row
                // takes 3 * w floats.
                for (std::size_t x = 0; x < w; ++x)
                    for (std::size_t k = 0; k < 3; ++k) row[3 * x + k] = planes[k](x, y);
            });
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(got[k], gaussian(planes[k], sigma)) << w << "x" << h << " sigma " << sigma << " plane " << k;
        }
    }
}

// Tile by tile and strip by strip, the same bits as the planes blurred whole: heights within
// one tile, across several and not a whole number of bands, widths of one strip and of
// several, radii up to the picture's size. Every pixel is handed over once. `take` overwrites
// the pixels it is given, as the colour noise reduction does, so a row filled again after a
// part of it was taken shows as a difference.
TEST(GaussianRowsBanded, EqualsTheWholePlanesWhileTakenRowsAreOverwritten) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{45, 70}, {1, 40}, {40, 1}, {37, 1100}, {3, 2049}, {333, 300}}) {
        for (float sigma : {std::nanf(""), 0.8f, 3.0f, 12.0f, 60.0f}) {
            // Made anew for each sigma, because the take callback below wipes them with -1.
            std::array<Image<float>, 3> planes{random_plane(w, h, 21), random_plane(w, h, 22), random_plane(w, h, 23)};
            const auto fill = [&](std::size_t y, std::span<float> row) {
                for (std::size_t x = 0; x < w; ++x)
                    for (std::size_t k = 0; k < 3; ++k) row[3 * x + k] = planes[k](x, y);
            };
            // Has to run before the banded call, which destroys the planes that fill reads from.
            const auto whole = gaussian_planes<3>(w, h, sigma, fill);
            std::array<Image<float>, 3> got{Image<float>::filled(w, h, 0.0f), Image<float>::filled(w, h, 0.0f), Image<float>::filled(w, h, 0.0f)};
            std::vector<int> taken(w * h, 0);
            gaussian_rows_banded<3>(w, h, sigma, fill,
                                    [&](std::size_t y, std::size_t x0, std::size_t x1, const float* values) {
                                        for (std::size_t x = x0; x < x1; ++x) {
                                            ++taken[y * w + x];
                                            for (std::size_t k = 0; k < 3; ++k) {
                                                // values starts at column x0, not at column 0: with
                                                // x0 = 32, pixel 33 of plane 2 reads values[5].
                                                got[k].pixels()[y * w + x] = values[3 * (x - x0) + k];
                                                planes[k].pixels()[y * w + x] = -1.0f;
                                            }
                                        }
                                    });
            // Counting the ones catches a pixel that was missed as well as one handed over twice.
            EXPECT_EQ(std::ranges::count(taken, 1), static_cast<std::ptrdiff_t>(w * h)) << w << "x" << h << " sigma " << sigma;
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(got[k], whole[k]) << w << "x" << h << " sigma " << sigma << " plane " << k;
        }
    }
}

// One plane through the tiles, to the bit as gaussian(), whole and handed over tile by tile
// (each tile once, from the top, joined without gaps, every row filled once and before its
// tile is taken): tall pictures that take several tiles
// with a part band at the end, several strips of columns, sigmas with no pass and up to a
// reach near the tiles' own, and short ones that go the whole-plane way.
TEST(GaussianBanded, EqualsTheWholeBlur) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{37, 1100}, {5, 2049}, {1, 3000}, {45, 70}, {1, 1}, {0, 0},
                        {700, 900}}) {
        const auto plane = random_plane(w, h, 31);
        for (float sigma : {std::nanf(""), 0.5f, 0.8f, 3.0f, 12.0f, 32.0f, 60.0f}) {
            const Image<float> whole = gaussian(plane, sigma);
            EXPECT_EQ(gaussian_banded(plane, sigma), whole) << w << "x" << h << " sigma " << sigma;
            std::vector<float> joined;
            std::vector<int> filled(h, 0);
            gaussian_in_tiles(
                w, h, sigma,
                [&](std::size_t y, std::span<float> row) {
                    ++filled[y];
                    std::copy_n(plane.pixels().data() + y * w, w, row.data());
                },
                [&](std::size_t y0, std::size_t rows, const float* values) {
                    // joined holds y0 * w floats only if the earlier tiles came in order and
                    // without gaps or repeats.
                    ASSERT_EQ(y0 * w, joined.size());
                    // Tested as the tile arrives, so a row filled too late fails here; a row
                    // filled again afterwards is caught by the final count.
                    for (std::size_t y = y0; y < y0 + rows; ++y) ASSERT_EQ(filled[y], 1) << y;
                    joined.insert(joined.end(), values, values + rows * w);
                });
            EXPECT_EQ(joined, std::vector<float>(whole.pixels().begin(), whole.pixels().end()))
                << w << "x" << h << " sigma " << sigma;
            EXPECT_EQ(std::ranges::count(filled, 1), static_cast<std::ptrdiff_t>(h)) << w << "x" << h << " sigma " << sigma;
        }
    }
}

TEST(BoxV, RefusesShortBuffers) {
    // A 5x2 plane needs 10 samples: a has exactly enough and b is one short, so b is what must
    // trigger the throw.
    std::vector<float> a(10), b(9);
    EXPECT_THROW(box_v<float>(a, b, 5, 2, 1), RasterFailure);
}
