// The stitch driver from known cameras: its refusals, the output size and its limits, the
// stage reports and a cancel at each of them, the seam owner on a tie, the starting gains,
// crop, fill, colour and metadata of the result, the same bits on any thread count, and a
// failed allocation turned into an error value.

#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>
#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "stitch_tools.h"
#include "zorva/merge/pano/stitch.h"
#include "zorva/merge/pano/tile.h"
#include "zorva/raw/color_data.h"

namespace {

namespace zm = zorva::merge;
namespace zmp = zorva::merge::pano;
using stitch_test::Row;
using stitch_test::row_of;
using zm::frame::Frame;

struct Report {
    std::string stage;
    float fraction = 0;
    friend bool operator==(const Report&, const Report&) = default;
};

// Records every report; answers false at report number `stop` (from 0).
zmp::StageProgress recorder(std::vector<Report>& log, std::size_t stop = std::numeric_limits<std::size_t>::max()) {
    return [&log, stop](std::string_view stage, float fraction) {
        log.push_back({std::string(stage), fraction});
        return log.size() - 1 != stop;
    };
}

std::string text_of(const std::expected<zmp::PanoResult, zm::MergeError>& r) {
    return r ? std::string("a panorama") : r.error().message();
}

TEST(PanoStitch, FewerThanTwoFramesAreRefusedBeforeAnyReport) {
    for (const std::size_t n : {0u, 1u}) {
        std::vector<Report> log;
        std::vector<Frame> frames(n);
        const auto r = zmp::stitch(std::move(frames), {}, recorder(log));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), std::to_string(n) + " photo(s) selected; at least 2 are needed");
        EXPECT_TRUE(std::holds_alternative<zm::MergeError::TooFewPhotos>(r.error().value()));
        EXPECT_TRUE(log.empty());
    }
}

TEST(PanoStitch, RegistrationReportsAndRefusals) {
    // A cancel at the first report: nothing registered.
    auto row = row_of(2, 20, 100, 120, 80);
    std::vector<Report> log;
    const auto stopped = zmp::stitch(row.frames, {}, recorder(log, 0));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), "cancelled");
    EXPECT_EQ(log, (std::vector<Report>{{"Finding features", 0.01f}}));

    // Flat grey frames have no features: the registration's message, after its first report.
    log.clear();
    std::vector<Frame> flat(3);
    for (auto& f : flat) f.image = zorva::raster::RgbImage::filled(64, 48, {0.2f, 0.2f, 0.2f});
    const auto refused = zmp::stitch(std::move(flat), {}, recorder(log));
    EXPECT_EQ(text_of(refused), "the photos don't overlap enough to be stitched");
    EXPECT_EQ(log, (std::vector<Report>{{"Finding features", 0.01f}, {"Matching", 0.2f}}));
}

TEST(PanoStitch, OutputScaleLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double asked, w, h, scale;
    } cases[] = {
        {"native_fits", 512, 4000, 3000, 1},
        {"never_enlarged", 512, 100, 50, 1},
        {"asked_20", 20, 8000, 5000, std::sqrt(20e6 / 40e6)},
        {"zero_counts_as_0.1", 0, 1000, 1000, std::sqrt(0.1)},
        {"negative_counts_as_0.1", -5, 1000, 1000, std::sqrt(0.1)},
        {"ten_thousand_counts_as_512", 10000, 40000, 20000, std::sqrt(512e6 / 800e6)},
        {"nan_counts_as_512", nan, 40000, 20000, std::sqrt(512e6 / 800e6)},
        // 200,000 × 1,000 at 512 megapixels would be 1 across: the side caps it at 65,000.
        {"long_side_capped", 512, 200000, 1000, 65000.0 / 200000},
        {"long_side_capped_down", 512, 1000, 100000, 0.65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(zmp::output_scale(c.asked, c.w, c.h), c.scale);
    }
    // The blend levels: ⌊log2(min) − 3⌋ within 1..7.
    const struct {
        std::size_t w, h, levels;
    } levels[] = {{2, 2, 1}, {31, 900, 1}, {32, 40, 2}, {1000, 1023, 6}, {1024, 5000, 7}, {100000, 65001, 7}};
    for (const auto& c : levels) EXPECT_EQ(zmp::blend_levels(c.w, c.h), c.levels) << c.w << " x " << c.h;
}

TEST(PanoStitch, OutputSizeFollowsTheExtentAndTheAskedSize) {
    for (const double asked : {512.0, 0.05, 0.02}) {
        SCOPED_TRACE(asked);
        auto row = row_of(3, 25, 300, 320, 240);
        const auto sizes = zmp::frame_sizes(row.frames);
        const auto extent = zmp::bounds(sizes, row.registration.cameras, zmp::Projection::Cylindrical, 300);
        ASSERT_TRUE(extent);
        const double w = (*extent)[2] - (*extent)[0], h = (*extent)[3] - (*extent)[1];
        const double s = zmp::output_scale(asked, w, h);
        const auto r = zmp::stitch_registered(std::move(row.frames), row.registration,
                                              {.max_megapixels = asked, .projection = zmp::Projection::Cylindrical}, {});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->image.width(), static_cast<std::size_t>(std::ceil(w * s)) + 1);
        EXPECT_EQ(r->image.height(), static_cast<std::size_t>(std::ceil(h * s)) + 1);
        EXPECT_EQ(r->coverage.width(), r->image.width());
        EXPECT_EQ(r->coverage.height(), r->image.height());
        EXPECT_DOUBLE_EQ(r->native_megapixels, w * h / 1e6);
        EXPECT_DOUBLE_EQ(r->focal, 300 * s);
        EXPECT_DOUBLE_EQ(r->origin[0], (*extent)[0] * s);
        EXPECT_DOUBLE_EQ(r->origin[1], (*extent)[1] * s);
        EXPECT_EQ(r->projection, zmp::Projection::Cylindrical);
        EXPECT_EQ(r->used, (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_EQ(r->rms_px, 0.25);
    }
}

TEST(PanoStitch, PerspectiveRefusesWhatItCannotFlatten) {
    // Focal 50 on 100 px: 45° either side; turned ±40° the frames reach 85° off the axis.
    auto wide = row_of(2, 80, 50, 100, 100);
    const auto refused = zmp::stitch_registered(wide.frames, wide.registration,
                                                {.projection = zmp::Projection::Perspective}, {});
    EXPECT_EQ(text_of(refused), "the field of view (170°) is too wide for a perspective projection");
    // Turned ±50° they reach past 90°: no extent at all.
    auto wider = row_of(2, 100, 50, 100, 100);
    EXPECT_EQ(text_of(zmp::stitch_registered(wider.frames, wider.registration,
                                             {.projection = zmp::Projection::Perspective}, {})),
              "the field of view (190°) is too wide for a perspective projection");
    // The same frames made cylindrical are fine.
    EXPECT_TRUE(zmp::stitch_registered(std::move(wide.frames), wide.registration,
                                       {.projection = zmp::Projection::Cylindrical}, {}));
}

TEST(PanoStitch, ReportsInOrderAndCancelsAtEachOfThem) {
    auto row = row_of(3, 20, 200, 200, 150);
    row.registration.cameras.push_back(std::nullopt);  // a fourth frame without a camera
    row.frames.push_back(stitch_test::frame_of(*row.registration.cameras[0], 200, 150));
    std::vector<Report> log;
    const auto whole = zmp::stitch_registered(row.frames, row.registration, {}, recorder(log));
    ASSERT_TRUE(whole) << whole.error().message();
    const std::vector<Report> expected{{"Projecting", 0.45f},       {"Exposure compensation", 0.6f},
                                       {"Blending", 0.7f},          {"Blending", static_cast<float>(0.7 + 0.2 * 1 / 4)},
                                       {"Blending", static_cast<float>(0.7 + 0.2 * 2 / 4.0)},
                                       {"Blending", static_cast<float>(0.7 + 0.2 * 3 / 4.0)},
                                       {"Finishing", 0.92f}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(whole->used, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(whole->cameras.size(), 4u);
    EXPECT_FALSE(whole->cameras[3]);
    EXPECT_EQ(whole->gains.size(), 4u);
    EXPECT_NE(whole->projection, zmp::Projection::Auto);
    for (std::size_t stop = 0; stop < expected.size(); ++stop) {
        SCOPED_TRACE(stop);
        std::vector<Report> seen;
        const auto r = zmp::stitch_registered(row.frames, row.registration, {}, recorder(seen, stop));
        EXPECT_EQ(text_of(r), "cancelled");
        EXPECT_EQ(seen.size(), stop + 1);
    }
}

TEST(PanoStitch, ATieGoesToTheLowerFrame) {
    // Two frames with the same camera: every canvas pixel has equal weights, so frame 0 owns
    // all of them and frame 1, in another colour of the same mean, shows nowhere.
    const std::size_t w = 160, h = 120;
    const auto cam = pano_test::camera(150, pano_test::about_y(0), w, h);
    auto first = stitch_test::frame_of(cam, w, h);
    Frame second = first;
    for (auto& p : second.image.pixels()) p = {p.b, p.g, p.r};
    std::vector<Frame> frames;
    frames.push_back(first);
    frames.push_back(std::move(second));
    zmp::Registration reg{{cam, cam}, 0};
    const auto r = zmp::stitch_registered(std::move(frames), reg, {.projection = zmp::Projection::Perspective}, {});
    ASSERT_TRUE(r) << r.error().message();

    const std::size_t levels = zmp::blend_levels(r->image.width(), r->image.height()), b = std::size_t{1} << levels;
    const zmp::Canvas canvas{zmp::Projection::Perspective, r->focal, r->origin[0], r->origin[1], b,
                             (r->image.width() + b - 1) / b * b, (r->image.height() + b - 1) / b * b};
    const auto tile = zmp::render_tile(first.image, cam, canvas);
    ASSERT_TRUE(tile);
    const auto g0 = static_cast<float>(r->gains[0]);
    double worst = 0;
    std::size_t covered = 0;
    for (std::size_t y = 0; y < r->image.height(); ++y)
        for (std::size_t x = 0; x < r->image.width(); ++x) {
            if (r->coverage.pixels()[y * r->image.width() + x] != 1) continue;
            ++covered;
            const auto want = tile->at((y - tile->y) * tile->width + (x - tile->x));
            const auto& got = r->image.pixels()[y * r->image.width() + x];
            for (const auto& [a, e] : {std::pair{got.r, want.r}, {got.g, want.g}, {got.b, want.b}})
                worst = std::max(worst, std::abs(static_cast<double>(a) / (e * g0) - 1));
        }
    EXPECT_GT(covered, w * h / 2);
    EXPECT_LT(worst, 1e-5);
}

TEST(PanoStitch, StartingGainsFromTheExposures) {
    auto exposed = [](std::vector<std::optional<double>> evs) {
        std::vector<Frame> frames(evs.size());
        for (std::size_t k = 0; k < evs.size(); ++k) frames[k].exposure = evs[k];
        return frames;
    };
    const struct {
        const char* name;
        std::vector<std::optional<double>> evs;
        std::size_t reference;
        std::vector<double> gains;
    } cases[] = {
        {"brighter_gets_less", {0.0, 1.0, -2.0}, 0, {1, 0.5, 4}},
        {"reference_not_first", {0.0, 1.0, -2.0}, 1, {2, 1, 8}},
        {"frame_without", {0.0, std::nullopt, 1.5}, 0, {1, 1, std::exp2(-1.5)}},
        {"reference_without", {std::nullopt, 1.0, -2.0}, 0, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zmp::initial_gains(exposed(c.evs), c.reference), c.gains);
    }
    // Tiny frames have no overlap statistic worth solving: the result keeps the starts. Frame
    // 0 has no camera, so frame 1 is the reference.
    auto row = row_of(3, 2, 10, 8, 8);
    row.registration.cameras[0].reset();
    row.frames[0].exposure = 5;
    row.frames[1].exposure = 1;
    row.frames[2].exposure = 2;
    const auto r = zmp::stitch_registered(std::move(row.frames), row.registration, {}, {});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->gains, (std::vector<double>{std::exp2(-4), 1, 0.5}));
    EXPECT_EQ(r->used, (std::vector<std::size_t>{1, 2}));
}

TEST(PanoStitch, CropFillAndWhatTheReferenceGives) {
    auto row = row_of(3, 18, 220, 240, 160);
    // Frame 0 gets no camera: frame 1 is the reference.
    row.registration.cameras[0].reset();
    zorva::raw::ColorData data;
    for (std::size_t k = 0; k < 3; ++k) {
        row.frames[k].color.value = zm::frame::RawColor(data);
        row.frames[k].meta.model = "Camera " + std::to_string(k);
        row.frames[k].baseline_exposure = 0.25 * static_cast<double>(k);
    }
    row.frames[0].wb_multipliers = std::array<float, 3>{9.0f, 1.0f, 9.0f};
    row.frames[1].wb_multipliers = std::array<float, 3>{2.0f, 1.0f, 1.5f};
    row.frames[2].wb_multipliers = std::array<float, 3>{2.2f, 1.0f, 1.7f};

    const auto plain = zmp::stitch_registered(row.frames, row.registration, {.projection = zmp::Projection::Auto}, {});
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_FALSE(plain->crop);
    EXPECT_NE(plain->projection, zmp::Projection::Auto);
    EXPECT_EQ(plain->metadata.model, "Camera 1");
    EXPECT_EQ(plain->baseline_exposure, 0.25);
    const auto* colour = plain->color.raw_data();
    ASSERT_TRUE(colour);
    ASSERT_TRUE(colour->as_shot_neutral);
    // The median of two is their mean: (2.1, 1, 1.6).
    EXPECT_NEAR((*colour->as_shot_neutral)[0], 1 / 2.1, 1e-6);
    EXPECT_NEAR((*colour->as_shot_neutral)[2], 1 / 1.6, 1e-6);
    // Some of the output is uncovered (the frames' arcs leave corners), and there 0.
    const auto& cov = plain->coverage.pixels();
    std::size_t empty = 0;
    for (std::size_t k = 0; k < cov.size(); ++k)
        if (cov[k] == 0) {
            ++empty;
            EXPECT_EQ(plain->image.pixels()[k], (zorva::raster::Rgb{0, 0, 0}));
        }
    EXPECT_GT(empty, 0u);

    const auto finished = zmp::stitch_registered(row.frames, row.registration,
                                                 {.auto_crop = true, .fill_edges = true}, {});
    ASSERT_TRUE(finished) << finished.error().message();
    ASSERT_TRUE(finished->crop);
    const auto [x, y, w, h] = *finished->crop;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 1 + 1e-12);
    EXPECT_LE(y + h, 1 + 1e-12);
    EXPECT_GT(w * h, 0.3);
    // The fill leaves the coverage and colours what it did not cover.
    EXPECT_EQ(finished->coverage.pixels().size(), cov.size());
    EXPECT_TRUE(std::ranges::equal(finished->coverage.pixels(), cov));
    for (std::size_t k = 0; k < cov.size(); ++k)
        if (cov[k] == 0) ASSERT_GT(finished->image.pixels()[k].g, 0.0f) << k;
}

TEST(PanoStitch, SameBitsOnOneAndEightThreads) {
    const auto row = row_of(3, 22, 260, 300, 200);
    const auto run = [&](int threads) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        return zmp::stitch_registered(row.frames, row.registration, {.boundary_warp = 40, .fill_edges = true}, {});
    };
    const auto one = run(1), eight = run(8);
    ASSERT_TRUE(one && eight);
    EXPECT_TRUE(std::ranges::equal(one->image.pixels(), eight->image.pixels()));
    EXPECT_TRUE(std::ranges::equal(one->coverage.pixels(), eight->coverage.pixels()));
    EXPECT_EQ(one->gains, eight->gains);
}

// The process's address space held to what it uses now plus a little, so that a large
// allocation fails at once instead of being made.
void limit_address_space(std::size_t extra) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlimit small{pages * 4096 + extra, pages * 4096 + extra};
    if (::setrlimit(RLIMIT_AS, &small) != 0) std::_Exit(3);
}

TEST(PanoStitchDeathTest, AFailedAllocationIsAnErrorValue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A 10 px focal length on frame 1 spreads it over about 160° at the other
            // frame's focal length of 100,000: the panorama is as large as may be asked for.
            auto row = row_of(2, 1, 1e5, 200, 100);
            row.registration.cameras[1]->focal = 10;
            // One thread: a worker the pool started after the limit would fail to get its stack,
            // and the pool ends the process on that instead of failing the allocation.
            const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
            limit_address_space(std::size_t{256} << 20);
            const auto r = zmp::stitch_registered(std::move(row.frames), row.registration, {}, {});
            std::_Exit(!r && r.error().message() == "not enough memory to stitch this panorama; lower its size" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
