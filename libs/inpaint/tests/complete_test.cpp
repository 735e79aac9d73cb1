/*
 * Checks patch-based hole filling on synthetic striped pictures: what comes back, whether it
 * repeats bit for bit, and how it stops. The tests make a picture, punch holes into its mask and
 * pass both to complete or to complete_with, which also reports a status and so tells refusal,
 * completion and cancellation apart. One test rebuilds the result step by step from the membrane
 * fill and a Solver, so a change in the order of random draws, passes or votes shows up there. The
 * tests share one set of parameters, and most results are compared as bits, not within a
 * tolerance.
 */
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "fixtures.h"
#include "zorva/inpaint/membrane.h"
#include "zorva/inpaint/patchmatch.h"

namespace {

using namespace zorva::inpaint::patchmatch;
using inpaint_test::Picture;

// OneLevelSchedule repeats the patch radius 3, the 8 iterations and the 2 passes as literals, so a
// change here has to be carried over there.
constexpr Params spot{3, 8, 2, 2, 96, 1};
using inpaint_test::never;

// Compares whole pixels as bytes, so even a change from 0.0 to -0.0 counts. A failed ASSERT here
// leaves this helper but not the test that called it.
void expect_known_bits(const Picture& p, const std::vector<float>& out) {
    ASSERT_EQ(out.size(), p.pixels.size());
    for (std::size_t i = 0; i < p.hole.size(); ++i) {
        if (p.hole[i]) continue;
        ASSERT_EQ(std::memcmp(&out[i * p.channels], &p.pixels[i * p.channels], p.channels * sizeof(float)), 0)
            << "known pixel " << i % p.width << "," << i / p.width;
    }
}

TEST(Complete, CopiesAndRefusals) {
    Picture none = inpaint_test::textured_picture(50, 40, 3);
    const auto copy = complete(50, 40, 3, none.pixels, none.hole, spot);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(inpaint_test::same_bits(*copy, none.pixels)) << "no hole";
    // A zero width or height is a valid, finished request with empty output, unlike the size
    // mismatches below, which give NoResult.
    for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{0, 7}, {9, 0}}) {
        const auto out = complete_with(w, h, 3, {}, {}, spot, never);
        EXPECT_EQ(out.status, Status::Completed);
        EXPECT_TRUE(out.pixels.empty());
    }

    Picture p = inpaint_test::textured_picture(50, 40, 3);
    inpaint_test::add_disc(p, 25, 20, 5);
    struct Bad {
        const char* what;
        std::size_t w, h, c, pixel_len, hole_len;
    };
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
    // A 50 x 40 picture needs 2000 mask entries and, with 3 channels, 6000 floats; each row breaks
    // one such rule. With no channels the lengths do agree (2000 * 0 = 0), so the channel count
    // itself has to be refused. In the last two rows the products exceed size_t and would wrap, so
    // comparing lengths after a plain multiplication is not enough.
    const Bad bad[] = {
        {"no channels", 50, 40, 0, 0, 2000},
        {"short mask", 50, 40, 3, 6000, 1999},
        {"long pixels", 50, 40, 2, 6000, 2000},
        {"short pixels", 50, 40, 3, 5999, 2000},
        {"width times height overflows", huge / 2, 3, 3, 6000, 2000},
        {"channels overflow", 50, 40, huge / 1000, 6000, 2000},
    };
    for (const Bad& b : bad) {
        const auto out = complete_with(b.w, b.h, b.c, std::span(p.pixels).first(b.pixel_len),
                                       std::span(p.hole).first(b.hole_len), spot, never);
        EXPECT_EQ(out.status, Status::NoResult) << b.what;
        EXPECT_FALSE(complete(b.w, b.h, b.c, std::span(p.pixels).first(b.pixel_len),
                              std::span(p.hole).first(b.hole_len), spot))
            << b.what;
    }
}

// Radius 3 means a patch of 2 * 3 + 1 = 7 pixels a side. Known pixels exist in the first half of
// the test, but no patch can be copied from them, and the answer must be no result, not a guess.
TEST(Complete, NoWholePatchFreeOfTheHoleGivesNone) {
    Picture p = inpaint_test::textured_picture(60, 50, 3);
    std::fill(p.hole.begin(), p.hole.end(), 1);
    // Known 6 x 6 islands: none holds a whole 7 x 7 patch.
    for (const auto& [x0, y0] : {std::pair{2, 2}, {30, 20}, {50, 40}}) {
        for (int y = y0; y < y0 + 6; ++y) {
            for (int x = x0; x < x0 + 6; ++x) p.hole[y * 60 + x] = 0;
        }
    }
    EXPECT_FALSE(complete(60, 50, 3, p.pixels, p.hole, spot));
    std::fill(p.hole.begin(), p.hole.end(), 1);
    EXPECT_FALSE(complete(60, 50, 3, p.pixels, p.hole, spot)) << "all hole";
}

// A small hole is solved on one level: membrane start, a random field, then the coarse
// iterations with a search over the whole image. Rebuilt here from the membrane fill and a Solver.
TEST(Complete, OneLevelSchedule) {
    for (const auto& [w, h, radius] : {std::tuple{70, 60, 6.0}, std::tuple{41, 120, 12.0}}) {
        Picture p = inpaint_test::textured_picture(w, h, 3);
        inpaint_test::add_disc(p, w * 0.5, h * 0.4, radius);
        const auto got = complete(w, h, 3, p.pixels, p.hole, spot);
        ASSERT_TRUE(got);

        // The membrane fill replaces the pixels but the hole mask stays, because the masks and the
        // Solver still need to know which pixels are being solved.
        Picture level = p;
        level.pixels = zorva::inpaint::membrane::membrane_fill(w, h, 3, p.pixels, p.hole);
        auto masks = inpaint_test::masks_by_windows(level, 3);
        const Solver s(masks.source_ok, masks.sources, masks.active, level.pixels, level.hole, never, w, h, 3, 3);
        std::vector<Match> field(w * h);
        std::vector<float> distances(w * h, std::numeric_limits<float>::infinity());
        // One draw is taken per active pixel in row order, and none for the others. An extra or
        // missing draw would shift all later starting matches and break the comparison of bits.
        std::uint64_t state = spot.seed ^ 0x9E3779B97F4A7C15ull;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (masks.active[i]) field[i] = masks.sources[splitmix64(state) % masks.sources.size()];
        }
        for (std::uint64_t it = 0; it < 8; ++it) {
            for (std::size_t i = 0; i < field.size(); ++i) {
                if (masks.active[i]) {
                    // The previous vote changed the pixels, so distances kept from before it no
                    // longer fit the picture. They are worked out again for the current matches
                    // before the search compares candidates with them.
                    distances[i] = s.dist(static_cast<int>(i % w), static_cast<int>(i / w), field[i].x, field[i].y,
                                          std::numeric_limits<float>::infinity());
                }
            }
            for (std::uint64_t pass = 0; pass < 2; ++pass) {
                // The last argument numbers the passes without a gap over all iterations:
                // iteration 3, pass 1 gives 3 * 2 + 1 = 7, and the last one gives 15.
                s.patchmatch(field, distances, std::max(w, h), spot.seed + it, it * 2 + pass);
            }
            // The vote writes into level.pixels, which is why that vector holds the final picture
            // after the loop.
            s.vote(field, distances);
        }
        EXPECT_TRUE(inpaint_test::same_bits(*got, level.pixels)) << w << " x " << h;
    }
}

TEST(Complete, KnownPixelsStayAndSeedsRepeat) {
    struct Case {
        const char* what;
        std::size_t w, h;
        std::function<void(Picture&)> holes;
    };
    const Case cases[] = {
        {"one level", 80, 70, [](Picture& p) { inpaint_test::add_disc(p, 30, 30, 6); }},
        {"several levels", 200, 180, [](Picture& p) { inpaint_test::add_disc(p, 90, 100, 30); }},
        {"on two borders", 160, 150, [](Picture& p) { inpaint_test::add_rect(p, 0, 0, 40, 25); }},
        {"wide, skipping the quick levels", 400, 380,
         [](Picture& p) { inpaint_test::add_rect(p, 60, 150, 300, 170); }},
    };
    for (const Case& c : cases) {
        Picture p = inpaint_test::textured_picture(c.w, c.h, 3);
        c.holes(p);
        const auto a = complete(c.w, c.h, 3, p.pixels, p.hole, spot);
        ASSERT_TRUE(a) << c.what;
        expect_known_bits(p, *a);
        for (float v : *a) ASSERT_TRUE(std::isfinite(v)) << c.what;
        const auto b = complete(c.w, c.h, 3, p.pixels, p.hole, spot);
        ASSERT_TRUE(b);
        EXPECT_TRUE(inpaint_test::same_bits(*a, *b)) << c.what << ": same seed";
        Params other = spot;
        other.seed = 2;
        const auto d = complete(c.w, c.h, 3, p.pixels, p.hole, other);
        ASSERT_TRUE(d);
        EXPECT_FALSE(inpaint_test::same_bits(*a, *d)) << c.what << ": another seed";
        // The texture is two-valued stripes: a fill copied from it stays near the stripe values.
        double far = 0.0;
        // Counts channel values, not pixels, so the average below is per value.
        std::size_t n = 0;
        for (std::size_t i = 0; i < p.hole.size(); ++i) {
            if (!p.hole[i]) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                const float v = (*a)[i * 3 + k];
                // Distance to the nearer stripe level. A perfect copy averages about 0.025, since
                // the texture adds noise of 0 to 0.05, while a flat grey of 0.5 scores 0.3. The
                // bound of 0.12 lies between the two.
                far += std::min(std::fabs(v - 0.2f), std::fabs(v - 0.8f));
                ++n;
            }
        }
        EXPECT_LT(far / double(n), 0.12) << c.what << ": the fill looks like the stripes";
    }
}

// An arena of 1 keeps the work on a single thread and one of 8 allows up to eight. Equal bits mean
// that no result depends on how the work is split or in which order the parts finish.
TEST(Complete, ThreadCountFree) {
    Picture p = inpaint_test::textured_picture(260, 240, 3);
    inpaint_test::add_disc(p, 120, 110, 36);
    std::optional<std::vector<float>> one, eight;
    oneapi::tbb::task_arena(1).execute([&] { one = complete(260, 240, 3, p.pixels, p.hole, spot); });
    oneapi::tbb::task_arena(8).execute([&] { eight = complete(260, 240, 3, p.pixels, p.hole, spot); });
    ASSERT_TRUE(one && eight);
    EXPECT_TRUE(inpaint_test::same_bits(*one, *eight));
}

TEST(CompleteCancel, EveryCallCanStopItAndNothingPartialComesBack) {
    struct Case {
        const char* what;
        std::size_t w, h;
        double radius;
    };
    const Case cases[] = {
        {"one level on the calling thread", 64, 56, 6.0},
        {"levels with parallel bands and rows", 200, 170, 30.0},
    };
    for (const Case& c : cases) {
        Picture p = inpaint_test::textured_picture(c.w, c.h, 3);
        inpaint_test::add_disc(p, c.w * 0.5, c.h * 0.5, c.radius);
        // Atomic because the check may be called from several threads at once. Relaxed order is
        // enough, as only the count matters.
        std::atomic<std::size_t> calls{0};
        const CancelFn counting = [&] {
            calls.fetch_add(1, std::memory_order_relaxed);
            return false;
        };
        const Outcome full = complete_with(c.w, c.h, 3, p.pixels, p.hole, spot, counting);
        ASSERT_EQ(full.status, Status::Completed);
        const std::size_t total = calls.load();
        ASSERT_GT(total, 0u);
        // Stops the run at each question in turn, including the last, which must still give
        // Cancelled. This relies on the number of questions being the same in each run: with fewer
        // than total, the last k would never be reached and the run would complete.
        for (std::size_t k = 1; k <= total; ++k) {
            std::atomic<std::size_t> seen{0};
            // Stays true after call k, so other threads that ask later get the same answer. With k
            // = 5, calls 1 to 4 return false and call 5 onwards true.
            const CancelFn at_k = [&] { return seen.fetch_add(1, std::memory_order_relaxed) + 1 >= k; };
            const Outcome out = complete_with(c.w, c.h, 3, p.pixels, p.hole, spot, at_k);
            ASSERT_EQ(out.status, Status::Cancelled) << c.what << ": call " << k << " of " << total;
            ASSERT_TRUE(out.pixels.empty());
        }
        std::atomic<std::size_t> first{0};
        const CancelFn at_once = [&] {
            first.fetch_add(1);
            return true;
        };
        EXPECT_EQ(complete_with(c.w, c.h, 3, p.pixels, p.hole, spot, at_once).status, Status::Cancelled);
        EXPECT_EQ(first.load(), 1u) << "nothing is built before the first question";
    }
}

}  // namespace
