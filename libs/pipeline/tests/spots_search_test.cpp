// The automatic source search: rings, the ranking of the 48 candidates, the preview and its
// maps, and the chosen offset in photo coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "spot_scenes.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/spots.h"

namespace {

using namespace zorva::pipeline;
using namespace zorva_test;
using zorva::develop::settings::DevelopSettings;
using zorva::geom::Orientation;
using zorva::geom::Point;

// The candidate offsets in the order the search makes them.
std::vector<spots::Offset> generation_order(float r) {
    std::vector<spots::Offset> out;
    for (const float k : {2.4f, 3.2f, 4.2f}) {
        for (int j = 0; j < 16; ++j) {
            const float a = static_cast<float>(j) / 16.0f * 2.0f * std::numbers::pi_v<float>;
            out.push_back({k * (r * std::cos(a)), k * (r * std::sin(a))});
        }
    }
    return out;
}

TEST(SpotRings, SamplesByAngleThenRadiusAndNoneOffThePicture) {
    // Red is x, green is y: every sample says where it was taken.
    const RgbImage ramp = RgbImage::from_fn(200, 200, [](std::size_t x, std::size_t y) {
        return Rgb{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 1.0f};
    });
    const auto ring = spots::ring_stats(ramp, 100.0f, 100.0f, 10.0f, 30.0f);
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->size(), spots::RING_SAMPLES);
    const struct {
        std::size_t index;
        float x, y;
    } cases[] = {
        {0, 110, 100},  // angle 0: inner, middle, outer
        {1, 120, 100},
        {2, 130, 100},
        {18, 100, 110},  // a quarter turn towards +y
        {20, 100, 130},
        {36, 90, 100},   // half a turn
        {71, 100, 70},   // the last angle's outer sample sits near three quarters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const float turn = static_cast<float>(c.index / 3) / 24.0f * 2.0f * std::numbers::pi_v<float>;
        if (c.index == 71) {
            EXPECT_NEAR((*ring)[c.index].r, 100.0f + 30.0f * std::cos(turn), 1e-3);
            EXPECT_NEAR((*ring)[c.index].g, 100.0f + 30.0f * std::sin(turn), 1e-3);
            continue;
        }
        EXPECT_NEAR((*ring)[c.index].r, c.x, 1e-3);
        EXPECT_NEAR((*ring)[c.index].g, c.y, 1e-3);
    }
    // A sample point on or past any edge ends the ring.
    for (const auto& [cx, cy] : {std::pair{25.0f, 100.0f}, std::pair{100.0f, 170.0f}, std::pair{171.0f, 100.0f}}) {
        EXPECT_FALSE(spots::ring_stats(ramp, cx, cy, 10.0f, 30.0f)) << cx << ", " << cy;
    }
    EXPECT_TRUE(spots::ring_stats(ramp, 30.0f, 100.0f, 10.0f, 30.0f));
    EXPECT_FALSE(spots::ring_stats(RgbImage{}, 0.0f, 0.0f, 1.0f, 2.0f));
}

TEST(SpotRanking, UniformPictureKeepsTheOrderOfGeneration) {
    // Every candidate scores 0: the stable order is nearer distance first, then smaller angle.
    const RgbImage grey = flat(400, 400, 0.18f);
    const auto ranked = spots::ranked_sources(grey, 200.0f, 200.0f, 10.0f);
    EXPECT_EQ(ranked, generation_order(10.0f));
    ASSERT_FALSE(ranked.empty());
    EXPECT_FLOAT_EQ(ranked.front().dx, 24.0f);
    EXPECT_FLOAT_EQ(ranked.front().dy, 0.0f);
}

TEST(SpotRanking, CandidatesWhoseRingsLeaveThePictureAreDropped) {
    const struct {
        const char* what;
        std::size_t side;
        float cx, cy, r;
        std::size_t expected;
    } cases[] = {
        {"a large spot in a corner", 100, 40.0f, 40.0f, 20.0f, 0},
        {"the spot's own ring leaves the picture", 400, 5.0f, 200.0f, 10.0f, 0},
        {"far from every edge", 400, 200.0f, 200.0f, 10.0f, 48},
        // Near the left edge only candidates to the right keep their rings inside.
        {"near the left edge", 400, 30.0f, 200.0f, 10.0f, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ranked = spots::ranked_sources(flat(c.side, c.side, 0.18f), c.cx, c.cy, c.r);
        if (c.expected == 0xFFFF) {
            EXPECT_GT(ranked.size(), 0u);
            EXPECT_LT(ranked.size(), 48u);
            for (const auto& d : ranked) EXPECT_GT(c.cx + d.dx - 1.6f * c.r, 0.0f);
            continue;
        }
        EXPECT_EQ(ranked.size(), c.expected);
    }
}

TEST(SpotRanking, MatchingSurroundingsAndAnEvenInsideWin) {
    // A textured picture whose patch around the spot is repeated at a candidate's offset, the
    // spot itself covered by a blemish: the repeat's ring matches and its inside is even.
    const float r = 8.0f;
    const float cx = 150.5f, cy = 120.5f;
    const spots::Offset want = generation_order(r)[16 + 5];  // distance 3.2 r, angle 5/16 turn
    RgbImage img = textured(320, 260);
    const RgbImage clean = img;
    for (std::size_t y = 0; y < img.height(); ++y) {
        for (std::size_t x = 0; x < img.width(); ++x) {
            const float px = x + 0.5f - cx - want.dx, py = y + 0.5f - cy - want.dy;
            if (std::hypot(px, py) < 2.2f * r) img(x, y) = clean.sample_bilinear(px + cx, py + cy);
            if (std::hypot(x + 0.5f - cx, y + 0.5f - cy) < 0.9f * r) img(x, y) = Rgb{0.02f, 0.02f, 0.02f};
        }
    }
    const auto ranked = spots::ranked_sources(img, cx, cy, r);
    ASSERT_FALSE(ranked.empty());
    EXPECT_NEAR(ranked.front().dx, want.dx, 1e-4);
    EXPECT_NEAR(ranked.front().dy, want.dy, 1e-4);
}

TEST(SpotRanking, UndefinedAndNegativeValuesCountAsZero) {
    // A picture of NaN and negative values ranks like one of zeros.
    RgbImage odd = flat(300, 300, 0.0f);
    for (std::size_t i = 0; i < odd.pixel_count(); ++i) {
        const float v = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? -1.0f : 0.0f);
        odd.pixels()[i] = Rgb{v, v, v};
    }
    const auto ranked = spots::ranked_sources(odd, 150.0f, 150.0f, 10.0f);
    EXPECT_EQ(ranked.size(), 48u);
}

TEST(SpotPreview, SizeFollowsTheCropsAspect) {
    const struct {
        double aspect;
        std::uint32_t w, h;
    } sizes[] = {
        {1.0, 512, 512},
        {511.5 / 512.5, 512, 512},
        {512.5 / 511.5, 512, 512},
        {1.5, 512, 341},
        {2.0 / 3.0, 341, 512},
        {1.0 / 1024.0, 1, 512},  // never below one pixel
        {4000.0, 512, 1},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.aspect);
        EXPECT_EQ(spots::preview_size(s.aspect), std::pair(s.w, s.h));
    }
    // The same through a photo: its orientation and crop decide the aspect.
    const struct {
        std::size_t w, h;
        Orientation orientation;
        zorva::geom::Rect crop;
        std::uint32_t pw, ph;
    } photos[] = {
        {600, 400, Orientation::Normal, {0, 0, 1, 1}, 512, 341},
        {600, 400, Orientation::Rotate90, {0, 0, 1, 1}, 341, 512},
        {400, 600, Orientation::Normal, {0, 0, 1, 1}, 341, 512},
        {600, 400, Orientation::Normal, {0.1, 0.0, 0.7666666666666667, 1.0}, 512, 512},
    };
    for (const auto& p : photos) {
        SCOPED_TRACE(std::to_string(p.w) + " x " + std::to_string(p.h));
        DevelopSettings d;
        d.orientation = p.orientation;
        d.crop.geometry.rect = p.crop;
        const auto preview = spots::search_preview(flat(p.w, p.h, 0.2f), SourceInfo{}, d);
        EXPECT_EQ(preview.image.width(), p.pw);
        EXPECT_EQ(preview.image.height(), p.ph);
    }
}

TEST(SpotPreview, BackMapUndoesTheForwardMapUnderEveryGeometry) {
    const RgbImage src = textured(300, 200);
    const Point probes[] = {{0.5, 0.5}, {0.31, 0.72}, {0.9, 0.1}, {0.05, 0.95}, {0.2, 0.4}};
    for (int o = 0; o < 8; ++o) {
        for (const bool flip_h : {false, true}) {
            for (const bool flip_v : {false, true}) {
                for (const double angle : {0.0, 7.5}) {
                    SCOPED_TRACE(::testing::Message() << "orientation " << o << " flips " << flip_h << flip_v
                                                      << " angle " << angle);
                    DevelopSettings d;
                    d.orientation = static_cast<Orientation>(o);
                    d.crop.flip_h = flip_h;
                    d.crop.flip_v = flip_v;
                    d.crop.geometry = {{0.2, 0.15, 0.8, 0.85}, angle};
                    const auto p = spots::search_preview(src, SourceInfo{}, d);
                    for (const Point& q : probes) {
                        const Point out = p.n2o.apply(q.x, q.y);
                        const Point back = p.back.apply(out.x, out.y);
                        EXPECT_NEAR(back.x, q.x, 1e-9);
                        EXPECT_NEAR(back.y, q.y, 1e-9);
                    }
                }
            }
        }
    }
}

// A 600 × 400 photo (preview 512 × 341, 0.8533 preview pixels a photo pixel) whose spot's
// surroundings repeat at a known place: pick_source must find that offset.
struct RepeatScene {
    RgbImage photo;
    Spot spot;
    spots::Offset preview_offset;  // where the repeat lies, in preview pixels
};

RepeatScene repeat_scene() {
    RepeatScene s;
    const double k = 512.0 / 600.0;
    const double r_preview = 9.0;
    s.spot = circle(SpotMode::Heal, 0.4, 0.45, r_preview / 512.0, std::nullopt);
    s.preview_offset = generation_order(static_cast<float>(r_preview))[16 + 3];
    const double cx = 0.4 * 600, cy = 0.45 * 400;
    const double dx = s.preview_offset.dx / k, dy = s.preview_offset.dy / k;
    const double copy_r = 2.4 * r_preview / k, blemish_r = 0.9 * r_preview / k;
    s.photo = RgbImage::from_fn(600, 400, [&](std::size_t x, std::size_t y) {
        const double px = x + 0.5, py = y + 0.5;
        if (std::hypot(px - cx, py - cy) < blemish_r) return Rgb{0.03f, 0.03f, 0.03f};
        // Around the repeat: the spot's surroundings, shifted.
        if (std::hypot(px - cx - dx, py - cy - dy) < copy_r) return texture_at(px - dx, py - dy);
        return texture_at(px, py);
    });
    return s;
}

TEST(SpotPick, FindsTheRepeatedSurroundingsWithinAPreviewPixel) {
    const RepeatScene s = repeat_scene();
    const auto offset = spots::pick_source(s.photo, SourceInfo{}, DevelopSettings{}, s.spot, std::nullopt);
    ASSERT_TRUE(offset);
    // Normalised to preview pixels: 512 across, 341 down.
    EXPECT_NEAR(offset->x * 512.0, s.preview_offset.dx, 1.0);
    EXPECT_NEAR(offset->y * 341.0, s.preview_offset.dy, 1.0);
    // Twice the same, bit for bit, and the same through a preview built once.
    const auto again = spots::pick_source(s.photo, SourceInfo{}, DevelopSettings{}, s.spot, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(offset->x), std::bit_cast<std::uint64_t>(again->x));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(offset->y), std::bit_cast<std::uint64_t>(again->y));
}

TEST(SpotPick, APreviewBuiltOnceAnswersAsEachCallWould) {
    const RgbImage photo = textured(640, 480);
    DevelopSettings d;
    d.orientation = Orientation::Rotate270;
    d.crop.geometry = {{0.1, 0.05, 0.9, 0.95}, -3.0};
    d.crop.flip_h = true;
    const auto preview = spots::search_preview(photo, SourceInfo{}, d);
    const struct {
        Spot spot;
        std::optional<Point> avoid;
    } cases[] = {
        {circle(SpotMode::Heal, 0.5, 0.5, 0.02, std::nullopt), std::nullopt},
        {circle(SpotMode::Clone, 0.3, 0.6, 0.01, std::nullopt), std::nullopt},
        {circle(SpotMode::Heal, 0.3, 0.6, 0.01, std::nullopt), Point{0.03, -0.01}},
        {circle(SpotMode::Remove, 0.97, 0.03, 0.05, std::nullopt), std::nullopt},  // no candidate
        {Spot{}, std::nullopt},                                                      // no points
    };
    for (const auto& c : cases) {
        const auto once = spots::pick_source(preview, c.spot, c.avoid);
        const auto each = spots::pick_source(photo, SourceInfo{}, d, c.spot, c.avoid);
        ASSERT_EQ(once.has_value(), each.has_value());
        if (once) {
            EXPECT_EQ(once->x, each->x);
            EXPECT_EQ(once->y, each->y);
        }
    }
}

TEST(SpotPick, RadiusFromTheSpotsSizeOnThePreview) {
    // On a uniform photo the first candidate wins: (2.4 r, 0) in preview pixels.
    const RgbImage grey = flat(600, 400, 0.2f);
    const struct {
        const char* what;
        double size;
        double radius;  // preview pixels
    } cases[] = {
        {"10 preview pixels", 10.0 / 512.0, 10.0},
        {"zero", 0.0, 1.0},
        {"negative", -1.0, 1.0},
        {"undefined", std::numeric_limits<double>::quiet_NaN(), 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto offset = spots::pick_source(grey, SourceInfo{}, DevelopSettings{},
                                               circle(SpotMode::Heal, 0.5, 0.5, c.size, std::nullopt), std::nullopt);
        ASSERT_TRUE(offset);
        EXPECT_NEAR(offset->x * 512.0, 2.4 * c.radius, 1e-4);
        EXPECT_NEAR(offset->y, 0.0, 1e-9);
    }
    EXPECT_EQ(spots::render_size(3.0), 2.0);
    EXPECT_EQ(spots::render_size(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(spots::render_size(-0.5), -0.5);
    // Searched as 2, a size of 3 finds nothing on a 512-pixel preview, as 2 does.
    EXPECT_FALSE(spots::pick_source(grey, SourceInfo{}, DevelopSettings{},
                                    circle(SpotMode::Heal, 0.5, 0.5, 3.0, std::nullopt), std::nullopt));
}

TEST(SpotPick, AvoidingAnOffsetTakesTheBestCandidateMoreThanARadiusAway) {
    const RgbImage grey = flat(600, 400, 0.2f);
    const Spot spot = circle(SpotMode::Heal, 0.5, 0.5, 10.0 / 512.0, std::nullopt);
    const auto best = spots::pick_source(grey, SourceInfo{}, DevelopSettings{}, spot, std::nullopt);
    ASSERT_TRUE(best);
    const auto other = spots::pick_source(grey, SourceInfo{}, DevelopSettings{}, spot, best);
    ASSERT_TRUE(other);
    // The second candidate lies 0.94 r from the first, the third 1.84 r: the third.
    const spots::Offset third = generation_order(10.0f)[2];
    EXPECT_NEAR(other->x * 512.0, third.dx, 1e-3);
    EXPECT_NEAR(other->y * 341.0, third.dy, 2e-2);  // 341 rows for 400 · 512 / 600
    // A brush spot searches around its first point only.
    Spot stroke = spot;
    stroke.points.push_back({0.1, 0.1});
    stroke.points.push_back({0.9, 0.9});
    EXPECT_EQ(spots::pick_source(grey, SourceInfo{}, DevelopSettings{}, stroke, std::nullopt), best);
}

TEST(SpotPick, NoAnswerWhenEveryCandidateIsNearTheOneToAvoid) {
    // A 40-pixel-wide strip with the spot at its top: only the candidates straight down keep
    // their rings inside, at 2.4, 3.2 and 4.2 radii.
    const RgbImage grey = flat(40, 512, 0.2f);
    const Spot spot = circle(SpotMode::Heal, 0.5, 20.0 / 512.0, 8.0 / 512.0, std::nullopt);
    const auto preview = spots::search_preview(grey, SourceInfo{}, DevelopSettings{});
    ASSERT_EQ(preview.image.width(), 40u);
    const auto ranked = spots::ranked_sources(preview.image, 20.0f, 20.0f, 8.0f);
    ASSERT_EQ(ranked.size(), 3u);
    for (const auto& [d, down] : {std::pair{ranked[0], 19.2f}, std::pair{ranked[1], 25.6f}, std::pair{ranked[2], 33.6f}}) {
        EXPECT_NEAR(d.dx, 0.0f, 1e-5);
        EXPECT_NEAR(d.dy, down, 1e-4);
    }
    const auto first = spots::pick_source(preview, spot, Point{0.0, 19.2 / 512.0});
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->y * 512.0, 33.6, 1e-4);
    // 26 pixels down lies within 8 of all three.
    EXPECT_FALSE(spots::pick_source(preview, spot, Point{0.0, 26.0 / 512.0}));
    EXPECT_FALSE(spots::pick_source(preview, Spot{}, std::nullopt));
}

}  // namespace
