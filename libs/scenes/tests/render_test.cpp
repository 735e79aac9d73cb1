/*
 * Checks the scene painters at three levels: the row painter's pixels, the fitted sizes, and the
 * noise, hash and sky primitives beneath them. The pixel tests rebuild a pixel from single samples
 * and demand exact equality, so they must do the same float operations in the same order as the
 * painter. Parallel, serial and stoppable paintings are compared bit for bit with each other.
 * Other tests sample chosen scene points directly, where y grows downward over [0, 1] and x runs
 * from 0 to the aspect ratio. The tests share constants and helpers but no changing state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/color/matrix.h"
#include "zorva/scenes/render.h"
#include "zorva/scenes/scene.h"

using namespace zorva;
using namespace zorva::scenes;

namespace {

// A new kind needs its own entry here. If the count grows and the list doesn't, the array still
// compiles and its last element is the enumerator of value 0, so the new kind would go untested.
constexpr std::array<SceneKind, SCENE_KIND_COUNT> KINDS = {
    SceneKind::MountainLake, SceneKind::Dunes, SceneKind::Seascape, SceneKind::Aurora, SceneKind::ForestFog,
    SceneKind::Lavender,     SceneKind::Flower, SceneKind::Canyon,  SceneKind::Lagoon, SceneKind::BluePeaks};

std::string kind_name(SceneKind k) { return "kind " + std::to_string(static_cast<int>(k)); }

// What a pixel of a w x h picture is from its ss x ss samples at the sub-pixel centres.
Rgb pixel_from_samples(SceneKind kind, std::uint32_t seed, std::size_t w, std::size_t h, std::size_t x, std::size_t y,
                       unsigned ss) {
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const PaintCtx ctx{seed, aspect};
    Rgb sum{0, 0, 0};
    for (unsigned j = 0; j < ss; ++j) {
        for (unsigned i = 0; i < ss; ++i) {
            // Sample i sits at the centre of its sub-column, so with ss = 2 the offsets inside the
            // pixel are 0.25 and 0.75. For x = 10 in a picture 48 wide the two u values are 10.25
            // / 48 and 10.75 / 48.
            const float u = (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / static_cast<float>(ss)) / static_cast<float>(w);
            const float v = (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / static_cast<float>(ss)) / static_cast<float>(h);
            // u is a fraction of the width, but sample takes x in units of the picture's height:
            // at 600 x 500 the right edge is x = 1.2.
            sum = sum + paint::sample(kind, ctx, u * aspect, v);
        }
    }
    // The average comes before the colour conversion and the clamp after it. Clamping each sample
    // would drop negative parts that other samples can cancel, and give another pixel.
    const Rgb avg = sum * (1.0f / static_cast<float>(ss * ss));
    const auto m = color::SRGB.to_space(color::REC2020).to_f32().apply({avg.r, avg.g, avg.b});
    return {std::max(m[0], 0.0f), std::max(m[1], 0.0f), std::max(m[2], 0.0f)};
}

float distance(const Rgb& a, const Rgb& b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

}  // namespace

// The limit is inclusive and counts output pixels, not samples: 547 x 548 = 299756 and 600 x 500 =
// 300000 get 2 x 2 samples each, 548 x 548 = 300304 gets one.
TEST(RowPainter, SupersamplesUpToThreeHundredThousandPixels) {
    struct Case {
        const char* name;
        std::size_t w, h;
        unsigned ss;
    };
    const Case cases[] = {
        {"just_under_as_547x548", 547, 548, 2},
        {"just_over_as_548x548", 548, 548, 1},
        {"exactly_300000", 600, 500, 2},
        {"one_more_than_300000", 300001, 1, 1},
        {"one_pixel", 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paint::supersampling(c.w, c.h), c.ss);
        const auto img = paint::render_rows(SceneKind::Canyon, 17, c.w, c.h, true);
        ASSERT_EQ(img.width(), c.w);
        ASSERT_EQ(img.height(), c.h);
        // A pixel well inside, and the last one.
        for (const auto& [x, y] : {std::pair{c.w / 3, c.h / 2}, std::pair{c.w - 1, c.h - 1}}) {
            EXPECT_EQ(img(x, y), pixel_from_samples(SceneKind::Canyon, 17, c.w, c.h, x, y, c.ss)) << x << "," << y;
        }
    }
}

// One pixel has aspect 1, so x needs no scaling and the sample points can be written out as plain
// numbers, independent of pixel_from_samples. They are added row by row, since another order of
// float additions could change the last bit.
TEST(RowPainter, OnePixelAveragesTheFourQuarterPointsOfEveryKind) {
    for (const SceneKind kind : KINDS) {
        SCOPED_TRACE(kind_name(kind));
        const auto img = paint::render_rows(kind, 5, 1, 1, false);
        ASSERT_EQ(img.pixel_count(), 1u);
        const PaintCtx ctx{5, 1.0f};
        const Rgb sum = paint::sample(kind, ctx, 0.25f, 0.25f) + paint::sample(kind, ctx, 0.75f, 0.25f) +
                        paint::sample(kind, ctx, 0.25f, 0.75f) + paint::sample(kind, ctx, 0.75f, 0.75f);
        const Rgb avg = sum * 0.25f;
        const auto m = color::SRGB.to_space(color::REC2020).to_f32().apply({avg.r, avg.g, avg.b});
        EXPECT_EQ(img(0, 0), (Rgb{std::max(m[0], 0.0f), std::max(m[1], 0.0f), std::max(m[2], 0.0f)}));
    }
}

TEST(RowPainter, AZeroSideGivesAnEmptyPictureOfThatSize) {
    // The asked sides are kept even when one is zero: 7 x 0 reports width 7 and not 0 x 0.
    for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{0, 7}, {7, 0}, {0, 0}}) {
        const auto img = paint::render_rows(SceneKind::Seascape, 3, w, h, true);
        EXPECT_EQ(img.width(), w);
        EXPECT_EQ(img.height(), h);
        EXPECT_TRUE(img.empty());
    }
}

TEST(RowPainter, EveryKindIsBitIdenticalInParallelAndInOrderAtOddSizes) {
    for (const SceneKind kind : KINDS) {
        for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{37, 23}, {23, 41}}) {
            SCOPED_TRACE(kind_name(kind) + " at " + std::to_string(w) + "x" + std::to_string(h));
            const auto par = paint::render_rows(kind, 97, w, h, true);
            const auto ser = paint::render_rows(kind, 97, w, h, false);
            ASSERT_EQ(par.pixel_count(), w * h);
            EXPECT_TRUE(std::ranges::equal(par.pixels(), ser.pixels()));
        }
    }
}

// A stop asked before each row: never set, the picture painted whole is the painter's own;
// set after some rows, no picture at all and no row started once it was seen.
TEST(RowPainter, AStoppedPaintingGivesNoPictureAndAnUnstoppedOneTheSamePixels) {
    const std::size_t w = 31, h = 40;
    for (const bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "parallel" : "in order");
        const auto whole = paint::render_rows_unless(SceneKind::Canyon, 5, w, h, parallel, [] { return false; });
        ASSERT_TRUE(whole);
        EXPECT_TRUE(std::ranges::equal(whole->pixels(), paint::render_rows(SceneKind::Canyon, 5, w, h, false).pixels()));

        // The stop comes at the first question, after one row, midway and at the last row.
        // Painting in order with h = 40, the last case has 39 rows done when question 40 is
        // answered with true, and there is still no picture.
        for (const int rows_before_stop : {0, 1, 12, static_cast<int>(h) - 1}) {
            SCOPED_TRACE(rows_before_stop);
            // Atomic because several threads may ask at once. fetch_add returns the count before
            // the call, so with 12 the first twelve questions get false and the thirteenth true.
            // Later answers stay true, so a thread that asks late sees the stop as well.
            std::atomic<int> asked{0};
            const auto stopped = paint::render_rows_unless(SceneKind::Canyon, 5, w, h, parallel,
                                                           [&] { return asked.fetch_add(1) >= rows_before_stop; });
            EXPECT_FALSE(stopped);
            // Once one row saw the stop, no thread asks again: at most one look per thread
            // beyond the rows painted.
            if (parallel)
                EXPECT_LE(asked.load(), rows_before_stop + 1 + static_cast<int>(base::concurrency()));
            else
                EXPECT_EQ(asked.load(), rows_before_stop + 1);
        }
    }
    // The same rule through Scene: a stop that never comes leaves the pixels of render_fit, one
    // that is set at once leaves no picture.
    const Scene lake = demo_library()[0];
    const auto fitted = lake.render_fit_unless(45, true, [] { return false; });
    ASSERT_TRUE(fitted);
    EXPECT_TRUE(std::ranges::equal(fitted->pixels(), lake.render_fit(45).pixels()));
    EXPECT_FALSE(lake.render_fit_unless(45, false, [] { return true; }));
}

// The painter remembers lattice gradients and values along the width between samples; a
// small picture of every kind meets thousands of cells and columns, so a value kept under
// the wrong key changes some pixel.
TEST(RowPainter, EveryPixelOfEveryKindIsTheAverageOfItsOwnSamples) {
    constexpr std::size_t w = 48, h = 32;
    for (const SceneKind kind : KINDS) {
        SCOPED_TRACE(kind_name(kind));
        const auto img = paint::render_rows(kind, 61, w, h, false);
        // Counted and not asserted pixel by pixel, so a broken kind reports one number instead of
        // up to 1536 failures.
        std::size_t differing = 0;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) differing += img(x, y) != pixel_from_samples(kind, 61, w, h, x, y, 2);
        EXPECT_EQ(differing, 0u);
    }
}

TEST(RowPainter, NoChannelIsNegativeAndNothingIsClampedAbove) {
    float brightest = 0;
    for (const SceneKind kind : KINDS) {
        SCOPED_TRACE(kind_name(kind));
        const auto img = paint::render_rows(kind, 44, 96, 64, true);
        for (const Rgb& p : img.pixels()) {
            ASSERT_GE(p.r, 0.0f);
            ASSERT_GE(p.g, 0.0f);
            ASSERT_GE(p.b, 0.0f);
            // Only the seascape feeds the maximum, so a bright pixel of another kind can't hide a
            // sun disc cut off at 1.
            if (kind == SceneKind::Seascape) brightest = std::max({brightest, p.r, p.g, p.b});
        }
    }
    EXPECT_GT(brightest, 2.0f) << "the sea's sun disc shines far above 1";
}

// Each border is a height y at a given x. The point on it is compared with its neighbours one
// float step above and below: over so small a step smooth paint hardly changes, so a large
// difference means that the step crossed the border.
TEST(RowPainter, SamplesOnABorderLieOnTheSideTheSceneGivesThem) {
    struct Case {
        const char* name;
        SceneKind kind;
        std::uint32_t seed;
        float px;
        float (*border)(std::uint32_t seed, float px);
        bool with_below;  // the border row paints like the rows below it
    };
    // The crest is computed for an aspect of 1.5, which must equal the aspect of ctx in the loop,
    // or y could miss the painted crest.
    const auto dune = [](std::uint32_t s, float px) { return layout::dune_crest({s, 1.5f}, 0, px); };
    const auto sea = [](std::uint32_t, float) { return layout::SEA_HORIZON; };
    const auto lake = [](std::uint32_t, float) { return layout::AURORA_LAKE; };
    const auto lagoon_sky = [](std::uint32_t, float) { return layout::LAGOON_HORIZON; };
    const auto shore = [](std::uint32_t s, float px) { return layout::lagoon_shore(s, px); };
    const auto water_line = [](std::uint32_t, float) { return alpine::WATER_LINE; };
    const auto crest = [](std::uint32_t s, float px) { return ridge_top(alpine::ridge(s, false, 2), alpine::HORIZON, px); };
    const Case cases[] = {
        {"dune_crest_is_sand", SceneKind::Dunes, 7, 0.7f, dune, true},
        {"sea_horizon_is_sky", SceneKind::Seascape, 3, 0.3f, sea, false},
        {"aurora_lake_level_is_land", SceneKind::Aurora, 21, 0.6f, lake, false},
        {"lagoon_horizon_is_sky", SceneKind::Lagoon, 19, 0.3f, lagoon_sky, false},
        {"lagoon_shoreline_is_beach", SceneKind::Lagoon, 19, 0.4f, shore, true},
        {"alpine_water_line_is_painted_directly", SceneKind::MountainLake, 11, 0.01f, water_line, false},
        {"alpine_crest_is_rock", SceneKind::MountainLake, 41, 1.2f, crest, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaintCtx ctx{c.seed, 1.5f};
        const float y = c.border(c.seed, c.px);
        const Rgb on = paint::sample(c.kind, ctx, c.px, y);
        // Smaller y is higher up. The targets -1 and 2 only give the direction of the step and lie
        // outside the picture's heights.
        const Rgb above = paint::sample(c.kind, ctx, c.px, std::nextafter(y, -1.0f));
        const Rgb below = paint::sample(c.kind, ctx, c.px, std::nextafter(y, 2.0f));
        const Rgb& same = c.with_below ? below : above;
        const Rgb& other = c.with_below ? above : below;
        // The border must be 50 times closer to its own side: a distance of 0.001 there asks for
        // more than 0.05 across. Equal colours on both sides fail too, because the comparison is
        // strict.
        EXPECT_LT(distance(on, same) * 50, distance(on, other));
    }
}

TEST(RowPainter, FlowerPetalsAreVioletForOddSeedsAndMagentaForEven) {
    struct Case {
        const char* name;
        std::uint32_t seed;
        bool violet;
    };
    const Case cases[] = {{"seed_13", 13, true}, {"seed_71", 71, true}, {"seed_113", 113, true},
                          {"seed_12", 12, false}, {"seed_70", 70, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaintCtx ctx{c.seed, 1.5f};
        // Halfway out along the middle of a petal.
        const float turn = 3.0f * cell_hash(c.seed, 2, 7);
        // Centre and turn are derived from hash cells of the seed and have to match the painter's
        // own placement, or the sample misses the petal. The hash is in [0, 1), so cx lies between
        // 0.675 and 0.825.
        const float cx = 1.5f * (0.45f + 0.1f * cell_hash(c.seed, 1, 7));
        // With turn = 0 the angle is -90 degrees, which is straight up as y grows downward: the
        // sample is then at y = 0.46 - 0.168 = 0.292.
        const float angle = -turn - 3.14159265f / 2.0f;
        const Rgb p = paint::sample(SceneKind::Flower, ctx, cx + 0.28f * 0.6f * std::cos(angle), 0.46f + 0.28f * 0.6f * std::sin(angle));
        if (c.violet) {
            EXPECT_GT(p.b, p.r);
        } else {
            EXPECT_GT(p.r, 1.5f * p.b);
        }
        EXPECT_LT(p.g, std::max(p.r, p.b)) << "a petal, not the leaves behind it";
    }
}

TEST(SceneFit, SizesKeepTheAspectWithinTheNativeSize) {
    const auto scenes = demo_library();
    const Scene& landscape = scenes[0];
    const Scene& portrait = scenes[6];
    struct Case {
        const char* name;
        const Scene& scene;
        std::size_t max_side;
        std::size_t w, h;
    };
    // The longer side becomes max_side, capped at its native length; the other is rounded to the
    // nearest pixel and is at least 1. 1000 * 4000 / 6000 = 666.7 gives 667, while 512 leads to
    // 341.3 and so 341.
    const Case cases[] = {
        {"nothing_asked_gives_one_pixel", landscape, 0, 1, 1},
        {"portrait_nothing_asked", portrait, 0, 1, 1},
        {"one_pixel_landscape", landscape, 1, 1, 1},
        {"landscape_1000", landscape, 1000, 1000, 667},
        {"portrait_300", portrait, 300, 200, 300},
        {"landscape_512", landscape, 512, 512, 341},
        {"native_landscape", landscape, 6000, 6000, 4000},
        {"beyond_native_landscape", landscape, 6001, 6000, 4000},
        {"far_beyond_native_portrait", portrait, 100000, 4000, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scene.fit(c.max_side), (Scene::Size{c.w, c.h}));
    }
    const auto one = landscape.render_fit(0);
    EXPECT_EQ(one.width(), 1u);
    EXPECT_EQ(one.height(), 1u);
}

TEST(SceneFit, ParallelAndSerialFittingGiveTheSamePixels) {
    for (const Scene& s : demo_library()) {
        SCOPED_TRACE(s.title);
        const auto a = s.render_fit(45);
        const auto b = s.render_fit_serial(45);
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        EXPECT_EQ(std::max(a.width(), a.height()), 45u);
        EXPECT_TRUE(std::ranges::equal(a.pixels(), b.pixels()));
    }
}

TEST(Primitives, NoiseIsZeroOnTheLatticeAndContinuousAcrossCells) {
    for (const std::uint32_t seed : {0u, 5u, 0xFFFFFFFFu}) {
        // Negative coordinates matter because cells there must come from rounding down; cutting
        // toward zero would merge the two cells around 0.
        for (int i = -3; i <= 3; ++i) {
            for (int j = -3; j <= 3; ++j) {
                const auto x = static_cast<float>(i), y = static_cast<float>(j);
                EXPECT_EQ(noise::noise(seed, x, y), 0.0f);
                // Either side of a cell border.
                const float left = noise::noise(seed, std::nextafter(x, -10.0f), y + 0.3f);
                // x itself belongs to the right cell and the float just below it to the left one,
                // so the values are computed in different cells and must still meet. The offset
                // 0.3 keeps off the lattice points, where both would be zero anyway.
                const float right = noise::noise(seed, x, y + 0.3f);
                EXPECT_NEAR(left, right, 1e-5f);
            }
        }
    }
    // -0.5 lies in the cell below 0: halfway between lattice points, not at one.
    EXPECT_NE(noise::noise(3, -0.5f, 0.25f), 0.0f);
    EXPECT_NEAR(noise::noise(3, -0.5f, 0.25f), noise::noise(3, std::nextafter(-0.5f, 0.0f), 0.25f), 1e-5f);
}

TEST(Primitives, CellHashStaysBelowOne) {
    float top = 0;
    for (std::uint32_t s = 0; s < 64; ++s) {
        for (int i = -200; i < 200; ++i) {
            const float h = cell_hash(s * 2654435761u, i, i * 7 - 3);
            ASSERT_GE(h, 0.0f);
            ASSERT_LT(h, 1.0f);
            top = std::max(top, h);
        }
    }
    // Of 25600 evenly spread values about 26 would exceed 0.999, so a hash squeezed into a smaller
    // range fails here.
    EXPECT_GT(top, 0.999f);
}

TEST(Primitives, SkyAtAndAboveTheHorizon) {
    const Sky s{0.5f, 0.9f, srgb(47, 92, 158), srgb(242, 192, 142), 0.62f, srgb(255, 194, 122), 0.0f, 0.0f, 0.0f, {}, 0.0f};
    Rgb c;
    // At the horizon's own height the colour must be exact. At y = -0.3, above the picture's top
    // edge, the gradient must hold the zenith colour and not run past it.
    paint::sky(c, 1, s, 0.1f, 0.62f);
    EXPECT_EQ(c, s.horizon);
    paint::sky(c, 1, s, 0.1f, -0.3f);
    EXPECT_LT(distance(c, s.zenith), 1e-6f);
}

TEST(Primitives, BlueHourHasNoSunDiscCloudsOrGlintButStars) {
    const PaintCtx ctx{23, 1.5f};
    int stars = 0;
    float brightest = 0;
    for (int row = 0; row < 200; ++row) {
        for (int col = 0; col < 300; ++col) {
            const float x = static_cast<float>(col) * 0.005f, y = static_cast<float>(row) * 0.005f;
            Rgb c;
            paint::alpine(c, ctx, true, x, y);
            brightest = std::max({brightest, c.r, c.g, c.b});
            // Counts bright samples near the top, not stars: one star may light several grid
            // points, and a single lit point is enough.
            if (y < 0.1f && c.b > 0.3f) ++stars;
        }
    }
    EXPECT_LT(brightest, 1.0f) << "no sun disc and no glint";
    EXPECT_GT(stars, 0);
}
