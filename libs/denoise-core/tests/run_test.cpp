// The tiled run with fake runners: validation in order, tiled pictures equal to one tile,
// progress, cancelling, failures in tile order, unusable outputs, and the same bits whatever
// the threads' timing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <cstring>

#include "rerun_child.h"
#include "run_fakes.h"

namespace {

using namespace denoise_core_test;
using zorva::denoise_core::bayer::Layout;
using zorva::raster::RgbImage;
using run::RunOptions;
using run::RunProgress;

// A quiet NaN, used below as a mosaic sample, a gain mean and a model output, one for each place
// where finiteness is checked.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Gain and clip keep the defaults of RunOptions, so a test that wants scale matching or highlight
// protection sets them itself.
RunOptions options(std::size_t tile, std::size_t overlap, std::size_t parallel = 2) {
    RunOptions o;
    o.tile = tile;
    o.overlap = overlap;
    o.parallel = parallel;
    return o;
}

// Turns success and failure into one string, so a single EXPECT_EQ covers both; "ran" matches none
// of the expected error texts, so an unexpected success fails with a readable value.
std::string outcome(const std::expected<RgbImage, run::Error>& r) { return r ? "ran" : r.error().message(); }

// Up to the gain cases, each case breaks the rule it names and also later ones, so the message
// shows which check came first. The order pinned is size, sample count, finite samples, tile with
// overlap and layout, gain, clip, and only then the cancel flag.
TEST(DenoiseRun, ValidationFailsAtTheFirstRuleBrokenInOrder) {
    const auto good = mosaic_of(8, 6);
    auto bad = good;
    bad[3] = NaN;
    const auto gain = [](float m, float d) { return zorva::denoise_core::manifest::MatchMean{m, d}; };
    struct Case {
        const char* name;
        std::size_t w, h;
        const std::vector<float>* mosaic;
        Layout layout;
        RunOptions o;
        const char* text;
    };
    // Takes the options by value and returns the changed copy, so `ok` and `broken` stay as they
    // are for the next case.
    auto with = [](RunOptions o, auto change) {
        change(o);
        return o;
    };
    const RunOptions ok = options(16, 7);
    // Breaks the tile size, gain and clip together; later cases repair them from the front, for
    // example setting tile 16 so that the NaN gain is the next rule to fail.
    const RunOptions broken = with(ok, [&](RunOptions& o) {
        o.tile = 15;
        o.gain = gain(NaN, 0);
        o.clip = 0.0f;
    });
    // Both mosaics hold 8 × 6 = 48 samples. Passed as 8 × 5, `bad` fails on its length before its
    // NaN at index 3 is reported. In the overflow case the largest size_t times 2 wraps round, so
    // a plain product could not be relied on to refuse it.
    const Case cases[] = {
        {"no size", 0, 6, &bad, Layout{2, 0}, broken, "the picture has no size, or is too large"},
        {"too large", 11'000, 10'001, &bad, Layout{}, broken, "the picture has no size, or is too large"},
        {"overflowing", std::numeric_limits<std::size_t>::max(), 2, &bad, Layout{}, broken,
         "the picture has no size, or is too large"},
        {"length", 8, 5, &bad, Layout{}, broken, "the mosaic does not have width × height samples"},
        {"not finite", 8, 6, &bad, Layout{}, broken, "the mosaic has samples that are not finite"},
        {"tile 15", 8, 6, &good, Layout{}, broken, "the tile size and overlap do not fit"},
        {"tile 2049", 8, 6, &good, Layout{}, with(broken, [](RunOptions& o) { o.tile = 2049; }),
         "the tile size and overlap do not fit"},
        {"overlap 8 of 16", 8, 6, &good, Layout{}, with(broken, [](RunOptions& o) { o.tile = 16, o.overlap = 8; }),
         "the tile size and overlap do not fit"},
        {"overlap 1024 of 2048", 8, 6, &good, Layout{}, with(broken, [](RunOptions& o) { o.tile = 2048, o.overlap = 1024; }),
         "the tile size and overlap do not fit"},
        {"red_y 2", 8, 6, &good, Layout{0, 2}, with(broken, [](RunOptions& o) { o.tile = 16; }),
         "the tile size and overlap do not fit"},
        {"gain NaN", 8, 6, &good, Layout{}, with(broken, [](RunOptions& o) { o.tile = 16; }),
         "the model gain is not finite or within its supported range"},
        {"gain below 0.000001", 8, 6, &good, Layout{}, with(broken, [&](RunOptions& o) { o.tile = 16, o.gain = gain(1e-7f, 0); }),
         "the model gain is not finite or within its supported range"},
        {"deviation above 0.5", 8, 6, &good, Layout{}, with(broken, [&](RunOptions& o) { o.tile = 16, o.gain = gain(1, 0.51f); }),
         "the model gain is not finite or within its supported range"},
        {"clip 0", 8, 6, &good, Layout{}, with(ok, [](RunOptions& o) { o.clip = 0.0f; }),
         "the highlight clip must be finite and positive"},
        {"clip infinite", 8, 6, &good, Layout{}, with(ok, [](RunOptions& o) { o.clip = std::numeric_limits<float>::infinity(); }),
         "the highlight clip must be finite and positive"},
        // Accepted: validation passes, and the cancel flag stops the run before any tile.
        {"tile 2048 with overlap 1023", 8, 6, &good, Layout{1, 1}, with(ok, [](RunOptions& o) { o.tile = 2048, o.overlap = 1023; }),
         "cancelled"},
        {"tile 16, gain at its bounds, clip", 8, 6, &good, Layout{}, with(ok, [&](RunOptions& o) {
             // Both gain values are accepted at their upper bounds, while the cases above refuse a
             // deviation of 0.51 and a mean of 1e-7.
             o.gain = gain(1e12f, 0.5f);
             o.clip = 0.99f;
         }),
         "cancelled"},
    };
    // With the flag already set, accepted options end as "cancelled" without computing anything,
    // so a runner of side 16 will do even for the case with tile 2048.
    const RunProgress cancelled{nullptr, std::make_shared<const std::atomic<bool>>(true)};
    const PointwiseRunner runner(16);
    for (const Case& c : cases) {
        const auto r = run::denoise_bayer(*c.mosaic, c.w, c.h, c.layout, runner, c.o, cancelled);
        EXPECT_EQ(outcome(r), c.text) << c.name;
    }
}

// Runs and expects success, returning an empty picture after a failure. EXPECT_TRUE evaluates its
// streamed message only when the check fails, so error() is not reached on a result that holds a
// picture.
RgbImage ran(const std::vector<float>& mosaic, std::size_t w, std::size_t h, Layout layout, const run::TileRunner& runner,
             const RunOptions& o, const RunProgress& progress = {}) {
    auto r = run::denoise_bayer(mosaic, w, h, layout, runner, o, progress);
    EXPECT_TRUE(r) << r.error().message();
    return r ? std::move(*r) : RgbImage();
}

// The runner's output for a cell depends on that cell alone, so overlapping tiles agree on shared
// cells and blending should change nothing beyond rounding. A difference points to packing, tile
// placement or blend weights.
TEST(DenoiseRun, APointwiseRunnerGivesTheSamePictureTiledAsInOneTile) {
    // 129 pixels make 65 cells, one more than a tile of 64, so the thin pictures need two tiles
    // along one axis and one along the other. The largest, 301 × 203, is 151 × 102 cells and still
    // fits the single tile of 256.
    const std::pair<std::size_t, std::size_t> sizes[] = {{301, 203}, {129, 3}, {3, 129}, {1, 1}, {2, 1}};
    for (const Layout layout : {Layout{0, 0}, Layout{1, 0}, Layout{0, 1}, Layout{1, 1}}) {
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " red at " + std::to_string(layout.red_x) + "," +
                         std::to_string(layout.red_y));
            const auto mosaic = mosaic_of(w, h);
            const RgbImage tiled = ran(mosaic, w, h, layout, PointwiseRunner(64), options(64, 16, 3));
            const RgbImage whole = ran(mosaic, w, h, layout, PointwiseRunner(256), options(256, 16));
            // ASSERT leaves the test here if a run failed and gave an empty picture, before the
            // loop indexes its pixels.
            ASSERT_EQ(tiled.pixel_count(), w * h);
            ASSERT_EQ(whole.pixel_count(), w * h);
            for (std::size_t i = 0; i < w * h; ++i) {
                const auto a = tiled.pixels()[i], b = whole.pixels()[i];
                // The tolerance is relative, since blending weighted copies of equal values may
                // round differently from a single tile.
                ASSERT_NEAR(a.r, b.r, 1e-6 * std::abs(b.r)) << i;
                ASSERT_NEAR(a.g, b.g, 1e-6 * std::abs(b.g)) << i;
                ASSERT_NEAR(a.b, b.b, 1e-6 * std::abs(b.b)) << i;
                // Red is the site itself plus a quarter of its cell's red: its own cell, also
                // where the cell hangs over the picture's edge.
                const std::size_t x = i % w, y = i / w;
                // With red_x = 1 the red columns are the odd ones: x = 1 gives (1 + 1) % 2 = 0. At
                // a red site the runner gives 1 × sample + 0.25 × sample, so a sample of 0.05
                // comes out as 0.0625.
                const bool red_site = (x + layout.red_x) % 2 == 0 && (y + layout.red_y) % 2 == 0;
                if (red_site) ASSERT_NEAR(b.r, 1.25f * mosaic[i], 1e-6f) << x << "," << y;
            }
        }
    }
}

TEST(DenoiseRun, ProgressCountsEveryTileInOrder) {
    std::mutex lock;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    const auto record = std::make_shared<const std::function<void(std::size_t, std::size_t)>>([&](std::size_t d, std::size_t n) {
        const std::lock_guard hold(lock);
        seen.emplace_back(d, n);
    });
    // The number of tiles at once, including 0 and more than the run will use, must not alter the
    // count or order of the reports.
    for (const std::size_t parallel : {0, 1, 3, 9}) {
        seen.clear();
        // 120 × 90 cells in tiles of 32 overlapping by 8: 5 × 4 tiles.
        ran(mosaic_of(240, 180), 240, 180, Layout{}, PointwiseRunner(32), options(32, 8, parallel), RunProgress{record, nullptr});
        // The step between tiles is 32 - 8 = 24 cells: 120 cells need 5 tiles across and 90 need 4
        // down. The size is checked first because the loop below covers only the reports that
        // arrived.
        ASSERT_EQ(seen.size(), 20u) << parallel;
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::make_pair(i + 1, std::size_t{20})) << parallel;
    }
    seen.clear();
    // 5 × 5 pixels are 3 × 3 cells, less than one tile, which still counts as a full tile of work.
    ran(mosaic_of(5, 5), 5, 5, Layout{}, PointwiseRunner(16), options(16, 4), RunProgress{record, nullptr});
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}}));
}

TEST(DenoiseRun, ACancelSetBeforeTheStartCallsNoRunner) {
    // The hook fails nothing; the runner is used here for its call counter.
    const HookedRunner runner(16, [](auto) { return std::nullopt; });
    const RunProgress cancelled{nullptr, std::make_shared<const std::atomic<bool>>(true)};
    const auto r = run::denoise_bayer(mosaic_of(64, 64), 64, 64, Layout{}, runner, options(16, 4), cancelled);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().variant(), run::Error::Variant::Cancelled);
    EXPECT_EQ(runner.calls(), 0);
}

// Tiles are told apart by their first packed sample: the mosaic's value at the tile's first
// red site.
TEST(DenoiseRun, AFailureOnTheFirstTileOfTheSecondGroupIsReportedAfterTheFirstGroupIsBlended) {
    // 128 × 8 cells: 8 tiles of 16 across without overlap, in groups of 2.
    const std::size_t W = 256;
    std::vector<float> mosaic(W * 16, 0.5f);
    // A tile of 16 cells spans 32 pixels, so column 32·t of the first row is tile t's first red
    // site. Tile 2 gets 0.03, which tile_of turns back into 3 - 1 = 2.
    for (std::size_t t = 0; t < 8; ++t) mosaic[2 * 16 * t] = 0.01f * static_cast<float>(t + 1);
    const auto tile_of = [](std::span<const float> in) { return static_cast<int>(std::lround(in[0] * 100)) - 1; };
    std::mutex lock;
    std::set<int> computed;
    const HookedRunner runner(16, [&](std::span<const float> in) -> std::optional<run::Error> {
        const int t = tile_of(in);
        {
            // Hooks of one group run at the same time, so the shared set needs the lock.
            const std::lock_guard hold(lock);
            computed.insert(t);
        }
        if (t == 2) return run::Error::run("the device was lost");
        return std::nullopt;
    });
    std::vector<std::size_t> done;
    const auto record = std::make_shared<const std::function<void(std::size_t, std::size_t)>>(
        [&](std::size_t d, std::size_t) { done.push_back(d); });
    const auto r = run::denoise_bayer(mosaic, W, 16, Layout{}, runner, options(16, 0, 2), RunProgress{record, nullptr});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), run::Error::run("the device was lost"));
    EXPECT_EQ(r.error().message(), "the model could not run: the device was lost");
    // Only the two tiles of the first group are reported; the failure ends the run before tile 2
    // is counted.
    EXPECT_EQ(done, (std::vector<std::size_t>{1, 2}));
    // Groups 1 to 3 ran (the third while the second was blended), the fourth never.
    EXPECT_EQ(computed, (std::set<int>{0, 1, 2, 3, 4, 5}));
}

TEST(DenoiseRun, UnusableOutputsAreOutputErrors) {
    struct Case {
        const char* name;
        std::size_t count;
        float value;
        const char* text;
    } const cases[] = {
        {"one value short", 12 * 16 * 16 - 1, 0.5f, "the model gave 3071 numbers for a tile, not the 3072 expected"},
        {"one value more", 12 * 16 * 16 + 1, 0.5f, "the model gave 3073 numbers for a tile, not the 3072 expected"},
        {"not finite", 12 * 16 * 16, NaN, "the model gave numbers that are not finite"},
        {"infinite after blending", 12 * 16 * 16, 3e38f, "the model gave numbers that are not finite after tile blending"},
    };
    for (const Case& c : cases) {
        // 40 × 20 pixels are 20 × 10 cells, giving two tiles across and one down. Each value of
        // 3e38 is below the float limit of about 3.4e38, so it passes the per-tile check and fails
        // only once summed.
        const FixedRunner runner(c.count, c.value);
        // Two tiles overlapping: 3e38 twice over in the colour sum is infinite.
        EXPECT_EQ(outcome(run::denoise_bayer(mosaic_of(40, 20), 40, 20, Layout{}, runner, options(16, 4), {})), c.text) << c.name;
    }
    // A gain that takes finite values past the largest float.
    RunOptions o = options(16, 4);
    // Dividing 3e33 by a mean of 1e-6 gives 3e39, past the float limit. The picture is 10 × 10
    // cells, a single tile, so blending stays finite and the later check is the one that reports.
    o.gain = zorva::denoise_core::manifest::MatchMean{1e-6f, 0.0f};
    EXPECT_EQ(outcome(run::denoise_bayer(mosaic_of(20, 20), 20, 20, Layout{}, FixedRunner(12 * 16 * 16, 3e33f), o, {})),
              "the model gave numbers that are not finite after scale matching or highlight protection");
}

TEST(DenoiseRun, ARunnerSleepingAtRandomGivesTheSameBitsEveryRun) {
    std::mutex lock;
    // The seed is fixed, but which tile draws which wait depends on thread scheduling, so timing
    // still varies between runs.
    std::mt19937 rng(3);
    const HookedRunner runner(32, [&](auto) -> std::optional<run::Error> {
        std::chrono::microseconds wait;
        {
            // The generator is shared by the threads and needs the lock; the sleep comes after its
            // release, or the tiles would wait in turn instead of overlapping.
            const std::lock_guard hold(lock);
            wait = std::chrono::microseconds(rng() % 400);
        }
        std::this_thread::sleep_for(wait);
        return std::nullopt;
    });
    // Gain and clip are both set so that scale matching and highlight protection are covered by
    // the comparison too.
    RunOptions o = options(32, 8, 9);
    o.gain = zorva::denoise_core::manifest::MatchMean{1.0f, 0.2f};
    o.clip = 0.9f;
    const auto mosaic = mosaic_of(199, 141);
    const RgbImage first = ran(mosaic, 199, 141, Layout{1, 0}, runner, o);
    for (int k = 1; k < 20; ++k) {
        const RgbImage again = ran(mosaic, 199, 141, Layout{1, 0}, runner, o);
        // Compares bytes, not values, so a difference in the last bit of one channel fails, as a
        // changed summing order could cause.
        ASSERT_EQ(std::memcmp(first.pixels().data(), again.pixels().data(), first.pixel_count() * sizeof(first.pixels()[0])), 0)
            << "run " << k;
    }
    // Nine were asked for, but the run holds to four. The runner counts time spent in the hook,
    // sleep included, and a bound is checked because scheduling may give fewer.
    EXPECT_LE(runner.most_at_once(), 4);
}

// The timing line is written when the variable is present, even empty, with the tiles at once
// after their limit; the test runs again in a child that has it.
TEST(DenoiseRun, WithProfilingPresentButEmptyTheTimingLineIsWritten) {
    // The second variable marks the child, which skips this branch and runs the real check;
    // without it the child would start children of its own.
    if (std::getenv("ZORVA_DENOISE_PROFILE_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child("DenoiseRun.WithProfilingPresentButEmptyTheTimingLineIsWritten",
                                                      {{"ZORVA_PROFILE", ""}, {"ZORVA_DENOISE_PROFILE_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        // A filter that matches no test also exits successfully, so the output must show that one
        // test really passed. The name given above has to follow any renaming of this test.
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    testing::internal::CaptureStderr();
    ran(mosaic_of(100, 60), 100, 60, Layout{}, PointwiseRunner(16), options(16, 4, 9));
    const std::string line = testing::internal::GetCapturedStderr();
    // 50 × 30 cells at a step of 12 need 4 × 3 = 12 tiles, and the 9 requested at once appear as
    // 4. The times vary, so only the fixed text around them is compared.
    EXPECT_TRUE(line.starts_with("[denoise] 12 tiles, 4 at once: tiles ")) << line;
    EXPECT_NE(line.find(" ms (blending, "), std::string::npos) << line;
    EXPECT_NE(line.find(" ms of it, overlaps the model), normalise "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" ms\n")) << line;
}

}  // namespace
