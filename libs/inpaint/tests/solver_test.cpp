/*
 * Checks the patch-match solver against brute-force sums, hand-built match fields and weights
 * worked out on paper. A test makes a Picture, gets or writes the source and active masks, and
 * builds a Solver over the picture's pixels. The test owns the field of matches and the parallel
 * array of distances, both indexed y * width + x, and hands them to patchmatch and vote. The vote
 * lands in the picture's own pixels, so the picture must outlive its solver.
 */
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <limits>
#include <random>

#include "fixtures.h"
#include "zorva/inpaint/patchmatch.h"

namespace {

using namespace zorva::inpaint::patchmatch;
using inpaint_test::Picture;

// As a bound for dist it asks for the full sum; as a stored distance it marks a pixel that has no
// usable match yet.
constexpr float inf = std::numeric_limits<float>::infinity();

using inpaint_test::never;

Solver solver_for(Picture& p, int r, const CancelFn& cancel = never) {
    auto m = inpaint_test::masks_by_windows(p, r);
    return Solver(std::move(m.source_ok), std::move(m.sources), std::move(m.active), p.pixels, p.hole, cancel,
                  p.width, p.height, p.channels, r);
}

TEST(SplitMix64, PublishedOutputsFromStateZero) {
    // Each call adds the same constant to the state, so after three calls the state is three times
    // that constant, wrapped modulo 2^64.
    std::uint64_t state = 0;
    EXPECT_EQ(splitmix64(state), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(splitmix64(state), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(splitmix64(state), 0x06C45D188009454Full);
    EXPECT_EQ(state, 3 * 0x9E3779B97F4A7C15ull);
}

// The mean squared difference over the part of the patch at (x, y) inside the level.
double brute_distance(const Picture& p, int r, int x, int y, int sx, int sy) {
    double s = 0.0;
    std::size_t n = 0;
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            // Only the target patch is clipped; the source patch is read at the same offsets
            // unchecked, so it must lie inside the level wherever the target does. At (0, 0) with
            // r = 3, offsets 0 to 3 remain on each axis: 16 of 49 pixels.
            if (x + dx < 0 || x + dx >= w || y + dy < 0 || y + dy >= h) continue;
            for (std::size_t c = 0; c < p.channels; ++c) {
                const double d = p.pixels[((y + dy) * w + x + dx) * p.channels + c] -
                                 p.pixels[((sy + dy) * w + sx + dx) * p.channels + c];
                s += d * d;
                ++n;
            }
        }
    }
    // n counts channel values, not pixels: 48 for that corner with three channels. The centre is
    // always inside, so n is not zero.
    return s / static_cast<double>(n);
}

TEST(PatchDistance, ClippedPatchesAndTheEarlyExit) {
    Picture p = inpaint_test::textured_picture(40, 30, 3);
    inpaint_test::add_disc(p, 20, 15, 5);
    const Solver s = solver_for(p, 3);
    struct Case {
        const char* what;
        int x, y, sx, sy;
    };
    const Case cases[] = {
        {"inside", 20, 15, 5, 5},    {"top-left corner", 0, 0, 30, 20}, {"right border", 39, 12, 3, 3},
        {"bottom border", 17, 29, 34, 4}, {"itself", 10, 10, 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(s.dist(c.x, c.y, c.sx, c.sy, inf), brute_distance(p, 3, c.x, c.y, c.sx, c.sy), 1e-5) << c.what;
    }
    // With a bound, a candidate the full sum would take below it is never turned away.
    std::mt19937 rng(11);
    const auto& sources = s.sources();
    for (int k = 0; k < 2000; ++k) {
        const int x = static_cast<int>(rng() % p.width), y = static_cast<int>(rng() % p.height);
        const Match m = sources[rng() % sources.size()];
        const float full = s.dist(x, y, m.x, m.y, inf);
        // The factor runs from 0.5 to just under 1.5, so that bounds fall on both sides of the
        // full distance.
        const float bound = full * (0.5f + static_cast<float>(rng() % 1000) / 1000.0f);
        const float bounded = s.dist(x, y, m.x, m.y, bound);
        if (full < bound) {
            // Exact equality: giving a bound may stop the sum early but must not change a sum that
            // finishes.
            ASSERT_EQ(bounded, full) << "x " << x << " y " << y;
        } else {
            ASSERT_TRUE(bounded == full || bounded == inf);
        }
    }
}

// A level where only column 5 is active; the patch of every active pixel matches itself.
struct ColumnLevel {
    // Declared before the solver, which works on these pixels; members are destroyed in reverse
    // order, so the solver goes first.
    Picture p;
    std::vector<Match> field;
    std::vector<float> distances;
    std::unique_ptr<Solver> solver;

    explicit ColumnLevel(std::size_t rows) : p(inpaint_test::textured_picture(12, rows, 1)) {
        // The ramp repeats after 97 pixels, which is no multiple of the 12 columns, so rows start
        // at different values: row 1 at 0.12, row 9 at 0.11 (108 % 97 = 11).
        for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] += 0.01f * static_cast<float>(i % 97);
        std::vector<std::uint8_t> ok(12 * rows, 0), active(12 * rows, 0);
        std::vector<Match> sources;
        // Sources are the centres whose 3x3 patch fits, and the mask and the list must name the
        // same ones. Column 5 is active in the first and last rows too, though those pixels are no
        // sources.
        for (int y = 1; y + 1 < static_cast<int>(rows); ++y) {
            for (int x = 1; x < 11; ++x) {
                ok[y * 12 + x] = 1;
                sources.push_back({x, y});
            }
        }
        for (std::size_t y = 0; y < rows; ++y) active[y * 12 + 5] = 1;
        solver = std::make_unique<Solver>(ok, sources, active, p.pixels, p.hole, never, 12, rows, 1, 1);
        field.assign(12 * rows, Match{});
        distances.assign(12 * rows, inf);
    }
    // Stores the true distance beside each match, since a pass weighs new candidates against the
    // stored number.
    void point_all_at(Match m) {
        for (std::size_t y = 0; y < p.height; ++y) {
            field[y * 12 + 5] = m;
            distances[y * 12 + 5] = solver->dist(5, static_cast<int>(y), m.x, m.y, inf);
        }
    }
};

TEST(PatchMatchPass, PropagationStaysInsideItsBand) {
    ColumnLevel level(32);  // two bands of 16 rows
    level.point_all_at({9, 20});
    // Rows 2 and 14 match themselves: a forward pass carries row 2's match down its band.
    for (const int y : {2, 14}) {
        level.field[y * 12 + 5] = {5, y};
        level.distances[y * 12 + 5] = 0.0f;
    }
    level.solver->patchmatch(level.field, level.distances, 0, 1, 0);
    for (int y = 2; y <= 15; ++y) EXPECT_EQ(level.field[y * 12 + 5], (Match{5, y})) << "row " << y;
    EXPECT_EQ(level.field[16 * 12 + 5], (Match{9, 20})) << "the first row of a band takes nothing from above";

    ColumnLevel short_level(12);  // one band
    short_level.point_all_at({9, 9});
    short_level.field[3 * 12 + 5] = {5, 3};
    short_level.distances[3 * 12 + 5] = 0.0f;
    short_level.solver->patchmatch(short_level.field, short_level.distances, 0, 1, 0);
    for (int y = 3; y <= 10; ++y) EXPECT_EQ(short_level.field[y * 12 + 5], (Match{5, y})) << "row " << y;
    // The row above proposes (5, 11), but its 3x3 patch would need row 12, so the old match stays.
    EXPECT_EQ(short_level.field[11 * 12 + 5], (Match{9, 9})) << "(5, 11) is no source";
    // A reverse pass runs upwards.
    short_level.solver->patchmatch(short_level.field, short_level.distances, 0, 1, 1);
    for (int y = 1; y <= 10; ++y) EXPECT_EQ(short_level.field[y * 12 + 5], (Match{5, y})) << "row " << y;
}

// With one possible source, no candidate is worth evaluating: propagation proposes the
// current match again (the inactive even columns hold (7, 7), one step to its left), a (0, 0)
// offset is skipped and every other candidate is no source. A stale distance in the array
// shows whether anything was evaluated.
TEST(PatchMatchPass, RepeatsZeroOffsetsAndNonSourcesAreNeverTried) {
    Picture p = inpaint_test::textured_picture(30, 20, 2);
    std::vector<std::uint8_t> ok(30 * 20, 0), active(30 * 20, 0);
    ok[7 * 30 + 8] = 1;
    std::vector<Match> field(30 * 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            active[y * 30 + x] = x % 2;
            // An active pixel has an inactive one on its left; (7, 7) moved one step right is (8,
            // 7), the match it already holds. From the row above it is offered (8, 8), which is no
            // source.
            field[y * 30 + x] = x % 2 ? Match{8, 7} : Match{7, 7};
        }
    }
    const Solver s(ok, {{8, 7}}, active, p.pixels, p.hole, never, 30, 20, 2, 2);
    // The real distance must be below the stale 5, or an evaluation of (8, 7) could go unnoticed.
    ASSERT_LT(s.dist(3, 3, 8, 7, inf), 5.0f);
    const std::vector<Match> before = field;
    std::vector<float> distances(30 * 20, 5.0f);
    s.patchmatch(field, distances, 40, 3, 0);
    EXPECT_TRUE(field == before);
    for (float d : distances) ASSERT_EQ(d, 5.0f);
}

TEST(PatchMatchPass, OnlyWholePatchesFreeOfTheHoleAreTaken) {
    Picture p = inpaint_test::textured_picture(60, 50, 3);
    inpaint_test::add_disc(p, 12, 10, 8);  // touches the top-left border
    inpaint_test::add_rect(p, 40, 30, 60, 50);
    const Solver s = solver_for(p, 3);
    std::vector<Match> field(60 * 50);
    std::vector<float> distances(60 * 50, inf);
    const auto sources = s.sources();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!s.active()[i]) continue;
        // Stepping through the list by a fixed stride gives scattered starting matches that are
        // the same on every run.
        field[i] = sources[(i * 7919) % sources.size()];
        distances[i] = s.dist(static_cast<int>(i % 60), static_cast<int>(i / 60), field[i].x, field[i].y, inf);
    }
    for (std::size_t pass = 0; pass < 6; ++pass) s.patchmatch(field, distances, 60, 9 + pass, pass);
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!s.active()[i]) continue;
        const Match m = field[i];
        // With radius 3 a whole patch needs three pixels on each side, so x is 3 to 56 and y is 3
        // to 46. These checks come first because they also keep the mask index below in range.
        ASSERT_GE(m.x, 3);
        ASSERT_GE(m.y, 3);
        ASSERT_LT(m.x + 3, 60);
        ASSERT_LT(m.y + 3, 50);
        ASSERT_TRUE(s.source_ok()[m.y * 60 + m.x]) << "match " << m.x << "," << m.y;
        // The match and its distance must change together, and the stored distance must be the
        // full sum, not a partial one from an early exit.
        ASSERT_EQ(distances[i], s.dist(static_cast<int>(i % 60), static_cast<int>(i / 60), m.x, m.y, inf));
    }
}

// One hole pixel at (10, 10) voted on by its 3x3 neighbourhood (r = 1): neighbour q's match
// is chosen so that the pixel its source patch lays over p has the value values[q].
struct VoteFixture {
    Picture p = inpaint_test::smooth_picture(24, 24, 1);
    std::vector<Match> field = std::vector<Match>(24 * 24);
    std::vector<float> distances = std::vector<float>(24 * 24, inf);
    std::vector<std::uint8_t> active = std::vector<std::uint8_t>(24 * 24, 0);

    VoteFixture() {
        p.hole[10 * 24 + 10] = 1;
        // The old value differs from the 0.75 that is voted for, so an untouched pixel can be told
        // from a voted one.
        p.pixels[10 * 24 + 10] = 0.25f;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int q = (10 + dy) * 24 + 10 + dx;
                active[q] = 1;
                // The step from q to p is (-dx, -dy). For q = (9, 9) the match is (17, 17), and
                // one step right and down from it is (18, 18).
                field[q] = {18 + dx, 18 + dy};  // lays (18, 18) over p
            }
        }
        p.pixels[18 * 24 + 18] = 0.75f;
    }
    // The solver is built here, not in the constructor, so a test can first change distances,
    // matches and pixels. Only (18, 18) is marked as a source, yet matches such as (17, 17) still
    // vote: the field is used as it stands.
    float run() {
        std::vector<std::uint8_t> ok(24 * 24, 0);
        ok[18 * 24 + 18] = 1;
        const Solver s(ok, {{18, 18}}, active, p.pixels, p.hole, never, 24, 24, 1, 1);
        s.vote(field, distances);
        return p.pixels[10 * 24 + 10];
    }
};

TEST(Vote, WeightsAndUnusableVotes) {
    {
        VoteFixture f;
        // Without the floor the exponent would be 0 / 0.
        std::fill(f.distances.begin(), f.distances.end(), 0.0f);
        EXPECT_EQ(f.run(), 0.75f) << "distances all 0: sigma^2 is floored, every weight 1";
    }
    {
        VoteFixture f;
        // All weights are missing here, so there is no weight sum to divide by.
        EXPECT_EQ(f.run(), 0.25f) << "no finite distance in the window: the pixel keeps its value";
    }
    {
        VoteFixture f;
        f.distances[9 * 24 + 9] = std::numeric_limits<float>::quiet_NaN();
        // The other seven distances stay infinite, which leaves this single vote to decide the
        // value.
        f.distances[11 * 24 + 11] = 0.0f;
        EXPECT_EQ(f.run(), 0.75f) << "a NaN distance is no vote";
    }
    {
        // One vote from a pixel of another source: weights exp(-d / 2 sigma^2) with sigma^2 the
        // 3/4 quantile of the nine distances.
        VoteFixture f;
        const float d[9] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.09f};
        // k runs row by row through the window: k = 0 is (9, 9) and k = 8 is (11, 11).
        for (int k = 0; k < 9; ++k) f.distances[(9 + k / 3) * 24 + 9 + k % 3] = d[k];
        f.field[9 * 24 + 9] = {3, 3};  // lays (4, 4) over p
        f.p.pixels[4 * 24 + 4] = 0.0f;
        const double sigma2 = 0.07;  // index min(8, 27/4 = 6)
        double acc = 0.0, wsum = 0.0;
        for (int k = 0; k < 9; ++k) {
            // The weights fall from about 0.931 at k = 0 to 0.526 at k = 8.
            const double w = std::exp(-d[k] / (2 * sigma2));
            // Only the first vote is 0, the other eight are 0.75, so the mean comes to about
            // 0.641.
            acc += w * (k == 0 ? 0.0 : 0.75);
            wsum += w;
        }
        EXPECT_NEAR(f.run(), acc / wsum, 1e-6);
    }
}

TEST(Vote, ReadsTheImageAsItWasAndWritesOnlyTheHole) {
    Picture p = inpaint_test::textured_picture(40, 40, 3);
    inpaint_test::add_rect(p, 10, 10, 20, 13);
    // Copied before the vote, which overwrites p.
    const Picture before = p;
    const Solver s = solver_for(p, 2);
    std::vector<Match> field(40 * 40);
    std::vector<float> distances(40 * 40, inf);
    // Every active pixel matches the patch 20 columns to the right: each hole pixel takes the
    // value at (x + 20, y) of the image before the vote, whatever its row's neighbours got.
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!s.active()[i]) continue;
        field[i] = {static_cast<int>(i % 40) + 20, static_cast<int>(i / 40)};
        // Equal distances give equal weights, and all voters lay the same source pixel over a hole
        // pixel, so the mean is that pixel up to rounding.
        distances[i] = 0.5f;
    }
    s.vote(field, distances);
    for (std::size_t y = 0; y < 40; ++y) {
        for (std::size_t x = 0; x < 40; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t i = (y * 40 + x) * 3 + c;
                const float want = p.hole[y * 40 + x] ? before.pixels[(y * 40 + x + 20) * 3 + c] : before.pixels[i];
                ASSERT_NEAR(p.pixels[i], want, 1e-6) << x << "," << y;
                // Compared as bytes: a known pixel must not even be rewritten with a value that
                // merely compares equal.
                if (!p.hole[y * 40 + x]) ASSERT_EQ(std::memcmp(&p.pixels[i], &before.pixels[i], 4), 0);
            }
        }
    }
}

TEST(SolverThreads, PassesAndVotesAreBitIdenticalOnOneAndEightThreads) {
    struct Run {
        std::vector<Match> field;
        std::vector<float> distances;
        std::vector<float> image;
    };
    auto run = [](int threads) {
        Picture p = inpaint_test::textured_picture(300, 300, 3);
        inpaint_test::add_disc(p, 150, 140, 40);
        inpaint_test::add_disc(p, 60, 250, 15);
        Run out;
        // The arena caps how many threads may work on what is started inside it, so the solver is
        // also built in here.
        oneapi::tbb::task_arena(threads).execute([&] {
            const Solver s = solver_for(p, 3);
            out.field.assign(300 * 300, Match{});
            out.distances.assign(300 * 300, inf);
            // Both runs start from the same state and draw in index order on one thread, so they
            // begin with the same field.
            std::uint64_t state = 5;
            for (std::size_t i = 0; i < out.field.size(); ++i) {
                if (!s.active()[i]) continue;
                out.field[i] = s.sources()[splitmix64(state) % s.sources().size()];
                out.distances[i] =
                    s.dist(static_cast<int>(i % 300), static_cast<int>(i / 300), out.field[i].x, out.field[i].y, inf);
            }
            // One downward and one upward pass, so both directions are compared.
            for (std::size_t pass = 0; pass < 2; ++pass) s.patchmatch(out.field, out.distances, 300, 77, pass);
            s.vote(out.field, out.distances);
        });
        // The solver is gone by now, so the pixels it worked on can be moved out.
        out.image = std::move(p.pixels);
        return out;
    };
    const Run one = run(1), eight = run(8);
    EXPECT_TRUE(one.field == eight.field);
    EXPECT_TRUE(inpaint_test::same_bits(one.distances, eight.distances));
    EXPECT_TRUE(inpaint_test::same_bits(one.image, eight.image));
}

}  // namespace
