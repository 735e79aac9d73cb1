/*
 * Checks border mirroring, the choice of demosaicing method, and what demosaic() returns for
 * images that have no pattern, no pixels or inconsistent fields. The main dispatch test works in
 * two steps: it compares choose() with a table, then compares demosaic() with the expected method
 * called directly through run(), so a right choice that is not followed fails too. Mosaics come
 * from mosaic_fn and view. Since view dereferences the pattern, images without one are passed to
 * demosaic() alone.
 */
#include <gtest/gtest.h>

#include "demosaic_support.h"
#include "zorva/raw/demosaic.h"
#include "zorva/raw/demosaic_ahd.h"
#include "zorva/raw/demosaic_bilinear.h"
#include "zorva/raw/demosaic_ppg.h"
#include "zorva/raw/demosaic_xtrans.h"

namespace zorva::raw::demosaic {
namespace {

using raster::Image;
using raster::PixelVec;
using raster::Rgb;
using testing::mosaic_fn;
using testing::view;

TEST(DemosaicMirror, ReflectsAboutTheEdgePixel) {
    struct Case {
        std::ptrdiff_t c;
        std::size_t n, expected;
    };
    // With n = 5 positions repeat every 8 steps: 5 folds to 8 - 5 = 3, because edge pixel 4 is not
    // repeated, and both 9 and -7 land on 1. With n = 1 the period is 0, so every coordinate has
    // to give 0 without a division by it.
    for (const Case& k : {Case{-1, 5, 1}, Case{-2, 5, 2}, Case{5, 5, 3}, Case{6, 5, 2}, Case{9, 5, 1}, Case{-7, 5, 1},
                          Case{4, 5, 4}, Case{0, 5, 0}, Case{-1, 2, 1}, Case{2, 2, 0}, Case{3, 2, 1}, Case{-3, 2, 1},
                          Case{-1, 1, 0}, Case{7, 1, 0}, Case{-1000001, 1, 0}}) {
        EXPECT_EQ(mirror(k.c, k.n), k.expected) << k.c << " on " << k.n;
    }
}

TEST(DemosaicMirror, HasPeriodTwoNMinusTwoAndStaysInside) {
    for (std::size_t n : {2u, 3u, 5u, 8u}) {
        // Going out and back visits each end pixel once: 5 pixels run 0 1 2 3 4 3 2 1 and start
        // again. Size 1 is left to the table above, as a period of 0 would compare a position with
        // itself.
        const auto period = static_cast<std::ptrdiff_t>(2 * n - 2);
        for (std::ptrdiff_t c = -40; c <= 40; ++c) {
            EXPECT_LT(mirror(c, n), n);
            EXPECT_EQ(mirror(c, n), mirror(c + period, n)) << c << " on " << n;
            EXPECT_EQ(mirror(c, n), mirror(-c, n)) << c << " on " << n;  // symmetric about pixel 0
        }
    }
}

TEST(DemosaicMosaic, ColourAndSampleComeFromTheMirroredPosition) {
    // Each value spells out its position, so 11 can only have been read at x = 1, y = 1.
    const Normalized n = mosaic_fn(3, 2, Cfa::bayer_static("RGGB"), [](auto x, auto y) { return float(10 * y + x); });
    const Mosaic m = view(n);
    EXPECT_EQ(m.sample(-1, 0), 1.0f);
    EXPECT_EQ(m.color(-1, 0), 1);
    EXPECT_EQ(m.sample(3, -1), 11.0f);  // (1, 1)
    // For sizes above 1 reflection keeps a coordinate odd or even, since 2n - 2 is even. The
    // mirrored colour therefore matches a 2 x 2 pattern continued past the border.
    EXPECT_EQ(m.color(3, -1), 2);
}

struct DispatchCase {
    const char* name;
    Cfa cfa;
    std::size_t w, h;
    std::uint8_t quality;
    Method method;
};

Image<Rgb> run(Method method, const Mosaic& m) {
    switch (method) {
        case Method::Bilinear: return bilinear::bilinear(m);
        case Method::Ppg: return ppg::ppg(m);
        case Method::Ahd: return ahd::ahd(m);
        case Method::Generic: return xtrans::generic(m);
    }
    // Reached only for a value outside the enumeration; the empty image then differs from any
    // picture with pixels.
    return {};
}

TEST(DemosaicDispatch, ChoosesByPatternSizeAndQuality) {
    const Cfa rggb = Cfa::bayer_static("RGGB");
    const Cfa not_bayer{{0, 1, 1, 1}, 2, 2};
    // The greens lie side by side instead of diagonally, yet the table expects the Bayer methods
    // for it.
    const Cfa greens_in_a_row{{1, 1, 0, 2}, 2, 2};
    const Cfa one_cell{{1}, 1, 1};
    const Cfa two_cells{{0, 2}, 2, 1};
    const Cfa with_unknown{{0, 1, 3, 2}, 2, 2};
    // Quality 0 gives bilinear for every pattern here. Above that, a Bayer mosaic needs 4 pixels
    // on both sides: 4 x 4 gets Ahd, while 3 x 100 falls back to Bilinear, not Generic. The other
    // patterns get Generic even at 2 x 3.
    const std::vector<DispatchCase> cases = {
        {"bayer q0", rggb, 8, 8, 0, Method::Bilinear},
        {"bayer q1", rggb, 8, 8, 1, Method::Ppg},
        {"bayer q2", rggb, 8, 8, 2, Method::Ahd},
        {"bayer q255", rggb, 8, 8, 255, Method::Ahd},
        {"bayer 4x4 q1", rggb, 4, 4, 1, Method::Ppg},
        {"bayer 4x4 q2", rggb, 4, 4, 2, Method::Ahd},
        {"bayer 3 wide q2", rggb, 3, 100, 2, Method::Bilinear},
        {"bayer 3 high q1", rggb, 100, 3, 1, Method::Bilinear},
        {"bayer 1x1 q2", rggb, 1, 1, 2, Method::Bilinear},
        {"greens in a row q2", greens_in_a_row, 6, 6, 2, Method::Ahd},
        {"greens in a row q1", greens_in_a_row, 6, 6, 1, Method::Ppg},
        {"RGGG q0", not_bayer, 8, 8, 0, Method::Bilinear},
        {"RGGG q1", not_bayer, 8, 8, 1, Method::Generic},
        {"xtrans q0", Cfa::xtrans(), 12, 12, 0, Method::Bilinear},
        {"xtrans q2", Cfa::xtrans(), 12, 12, 2, Method::Generic},
        {"xtrans 2x3 q2", Cfa::xtrans(), 2, 3, 2, Method::Generic},
        {"1x1 pattern q0", one_cell, 5, 5, 0, Method::Bilinear},
        {"1x1 pattern q2", one_cell, 3, 2, 2, Method::Generic},
        {"2x1 pattern q1", two_cells, 4, 3, 1, Method::Generic},
        {"unknown cell q1", with_unknown, 6, 6, 1, Method::Generic},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose(c.cfa, c.w, c.h, c.quality), c.method) << c.name;
        // Uneven values matter: on a flat picture the methods agree and the comparison below could
        // not tell them apart.
        const Normalized n = mosaic_fn(c.w, c.h, c.cfa, [](auto x, auto y) { return 0.1f * float((x * 7 + y * 3) % 11); });
        const Image<Rgb> got = demosaic(n, c.quality);
        EXPECT_EQ(got, run(c.method, view(n))) << c.name;
        EXPECT_EQ(got.width(), c.w);
        EXPECT_EQ(got.height(), c.h);
    }
}

TEST(DemosaicDispatch, ImagesWithoutPatternPassThrough) {
    const std::vector<float> s = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        std::size_t w, h, channels;
        std::vector<Rgb> expected;
    };
    for (const Case& c : {
             Case{"grey", 4, 3, 1, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7},
                                    {8, 8, 8}, {9, 9, 9}, {10, 10, 10}, {11, 11, 11}, {12, 12, 12}}},
             Case{"two channels", 3, 2, 2, {{1, 2, 2}, {3, 4, 4}, {5, 6, 6}, {7, 8, 8}, {9, 10, 10}, {11, 12, 12}}},
             Case{"rgb", 2, 2, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
             Case{"rgba", 3, 1, 4, {{1, 2, 3}, {5, 6, 7}, {9, 10, 11}}},
             Case{"five channels", 2, 1, 5, {{1, 2, 3}, {6, 7, 8}}},
         }) {
        // Takes only the samples the case needs, for example 2 * 1 * 5 = 10 of the 12.
        const Normalized n{PixelVec<float>(s.begin(), s.begin() + c.w * c.h * c.channels), std::nullopt, c.w, c.h,
                           c.channels};
        const Image<Rgb> got = demosaic(n, 2);
        EXPECT_EQ(got, Image<Rgb>(c.w, c.h, c.expected)) << c.name;
    }
}

TEST(DemosaicDispatch, EmptyAndChannelLessImages) {
    for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 5}, {5, 0}, {0, 0}}) {
        const Image<Rgb> got = demosaic(Normalized{{}, Cfa::bayer_static("RGGB"), w, h, 1}, 2);
        // The size survives without pixels: 0 x 5 stays 0 x 5.
        EXPECT_EQ(got.width(), w);
        EXPECT_EQ(got.height(), h);
        EXPECT_TRUE(got.empty());
    }
    EXPECT_EQ(demosaic(Normalized{{}, std::nullopt, 3, 2, 0}, 0), Image<Rgb>::filled(3, 2, Rgb{0, 0, 0}));
}

// Inputs that break the mosaic's invariants must not be read out of bounds.
TEST(DemosaicDispatch, BrokenInputGivesBlackNotACrash) {
    const Image<Rgb> black = Image<Rgb>::filled(4, 4, Rgb{0, 0, 0});
    EXPECT_EQ(demosaic(Normalized{PixelVec<float>(15, 1.0f), Cfa::bayer_static("RGGB"), 4, 4, 1}, 2), black);
    // Three cells cannot fill a 2 x 2 pattern; the line above is one sample short of 16, and the
    // next has a pattern without cells.
    EXPECT_EQ(demosaic(Normalized{PixelVec<float>(16, 1.0f), Cfa{{0, 1, 2}, 2, 2}, 4, 4, 1}, 0), black);
    EXPECT_EQ(demosaic(Normalized{PixelVec<float>(16, 1.0f), Cfa{{}, 0, 0}, 4, 4, 1}, 1), black);
    // Three channels with samples for only one pixel: the rest stays black.
    const Image<Rgb> rgb = demosaic(Normalized{{1, 2, 3, 4}, std::nullopt, 2, 1, 3}, 0);
    // Sample 4 belongs to an incomplete second pixel and is dropped, not kept as its red.
    EXPECT_EQ(rgb, Image<Rgb>(2, 1, std::vector<Rgb>{{1, 2, 3}, {0, 0, 0}}));
}

}  // namespace
}  // namespace zorva::raw::demosaic
