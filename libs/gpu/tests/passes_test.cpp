/*
 * Runs the device's resize, blur, median, guided and tone-base passes and holds them against the
 * CPU functions for the same work. A typical comparison makes a RenderRun, uploads an image, hands
 * the run's Cx to the pass, which records dispatches on it, and reads the result back through the
 * run. Passes that do arithmetic get a tolerance together with the input's scale, while the median
 * and the cases that reduce to a copy must match exactly. The remaining tests pin the batching of
 * dispatches, the resampling table and the failure record. Dispatch counts and failures live
 * outside a run, so tests that use them take a baseline or clear them first.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <limits>

#include <fmt/format.h>

#include "kernel_fixture.h"
#include "zorva/gpu/testing.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/raster/blur.h"

namespace zorva::gpu::passes {
namespace {

using test::floats;
using test::RenderRun;
using test::render_gpu;

struct Sized {
    std::uint32_t w, h;
};

// The photo as the image, its log luminance as the plane, at each size of the table.
// The guided filters' variance q − m² cancels most digits where the variance is far below the
// squared level, and the CPU's row sums carry their rounding across the whole row: their
// coefficients keep less than the blur's precision.
constexpr double GUIDED_TOLERANCE = 3e-4;
// The CPU's horizontal boxes slide one running sum along the whole row, whose rounding grows
// with the row; the device sums each window afresh.
constexpr double BLUR_TOLERANCE = 2e-5;

// The loops over this table read a width of 640 as "use the whole 640x427 photo" and cut the photo
// for other widths, so a further entry 640 wide must also be 427 high. Sides of 1 leave one of the
// two directions with a single sample per line.
const Sized SIZES[] = {{640, 427}, {1, 1}, {1, 257}, {257, 1}, {37, 23}, {333, 5}};

TEST(GpuPassesTest, MapFoldsItsWorkgroupsIntoRowsOf32768) {
    using G = std::array<std::uint32_t, 3>;
    // No elements still gives one workgroup, not a dispatch of zero groups.
    EXPECT_EQ(map_groups(0), (G{1, 1, 1}));
    EXPECT_EQ(map_groups(256), (G{1, 1, 1}));
    // A group covers 256 elements and a partial group counts as a whole one, so 257 elements need
    // two.
    EXPECT_EQ(map_groups(257), (G{2, 1, 1}));
    EXPECT_EQ(map_groups(32768 * 256), (G{32768, 1, 1}));
    // 9,000,000 / 256 rounds up to 35,157 groups, more than one row of 32,768 holds, so a second
    // row is added. The grid then has 65,536 groups, and the surplus ones have no element to work
    // on.
    EXPECT_EQ(map_groups(9'000'000), (G{32768, 2, 1}));
}

TEST(GpuPassesTest, SubmitsAfterTheDispatchThatReachesTheBatch) {
    RenderRun run;
    auto& cx = run.cx();
    const auto src = render_gpu().upload(std::vector<float>{7.0f, 8.0f});
    const auto dst = cx.zeroed(2);
    const std::uint32_t params[] = {1, 1};  // one element, stride 1: every other invocation returns
    cx.run("subsample", params, {&src, nullptr, nullptr, &dst}, {32768, 1, 1});
    // The count is in invocations, 256 to a group: 32,768 groups make 8,388,608, which is half of
    // SUBMIT_EVERY.
    EXPECT_EQ(cx.recorded(), Cx::SUBMIT_EVERY / 2);
    cx.run("subsample", params, {&src, nullptr, nullptr, &dst}, {32767, 1, 1});
    // 32,767 further groups stop exactly one group short of the threshold, so nothing may have
    // been submitted yet.
    EXPECT_EQ(cx.recorded(), Cx::SUBMIT_EVERY - 256);
    cx.run("subsample", params, {&src, nullptr, nullptr, &dst}, {2, 1, 1});
    // Two groups carry the count 256 past the threshold. The crossing dispatch still belongs to
    // the batch, and the count restarts at 0 instead of keeping the excess.
    EXPECT_EQ(cx.recorded(), 0u);
    cx.run("subsample", params, {&src, nullptr, nullptr, &dst}, {1, 1, 1});
    EXPECT_EQ(cx.recorded(), 256u);
    // The second element keeps the zero that cx.zeroed gave it, which shows that the thousands of
    // surplus invocations wrote nothing. The first value has to survive the submit in between.
    EXPECT_EQ(run.read(dst), (std::vector<float>{7.0f, 0.0f}));
}

TEST(GpuPassesTest, TapsTableHeadsThenWeights) {
    const auto entries = raster::weights(10, 4, raster::ResampleFilter::Triangle);
    const auto t = taps(10, 4, 1);
    // The heads take three words for each of the 4 outputs, so the first weight sits at word 12. A
    // head holds the first source index, the number of weights and the position of those weights
    // counted from the start of the table.
    std::size_t at = 12;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(t[3 * i], entries[i].first);
        // Fatal on a mismatch because the inner loop uses this count to index the table.
        ASSERT_EQ(t[3 * i + 1], entries[i].taps.size());
        EXPECT_EQ(t[3 * i + 2], at);
        for (std::size_t k = 0; k < entries[i].taps.size(); ++k) EXPECT_EQ(t[at + k], word(entries[i].taps[k]));
        at += entries[i].taps.size();
    }
    // Nothing may follow the last output's weights.
    EXPECT_EQ(t.size(), at);
}

TEST(GpuPassesTest, ResizeEqualsTheCpuResize) {
    struct Case {
        Sized from, to;
    };
    // The cases mix shrinking and enlarging, change one side only (37x23 to 36x23), move the sides
    // in opposite directions (257x1 to 255x2) and spread a single pixel over 5x4.
    const Case cases[] = {{{640, 427}, {301, 199}}, {{640, 427}, {1000, 700}}, {{640, 427}, {37, 1}},
                          {{1, 257}, {3, 64}},      {{257, 1}, {255, 2}},      {{37, 23}, {36, 23}},
                          {{1, 1}, {5, 4}}};
    for (const auto& [name, photo] : test::photos(640, 427)) {
        for (const Case& c : cases) {
            const auto img = c.from.w == 640 ? photo : test::cut_to(photo, c.from.w, c.from.h);
            for (std::uint8_t filter = 0; filter < 4; ++filter) {
                RenderRun run;
                // The device takes the filter as its code and the CPU as the enum, so both must
                // come from the same number; code 1 is Triangle.
                const auto f = *raster::filter_from_code(filter);
                const auto cpu = raster::resize(img, c.to.w, c.to.h, f);
                const auto gpu = resize(run.cx(), test::upload(img), c.from.w, c.from.h, c.to.w, c.to.h, 3, filter);
                test::expect_within(run.read(gpu), floats(cpu), 1e-5, test::scale_of(floats(img)),
                                    fmt::format("{} {}x{} to {}x{} filter {}", name, c.from.w, c.from.h, c.to.w, c.to.h,
                                                filter));
            }
        }
    }
}

// The render's device (a software one) reads the box passes', the median's and the
// resampling's inputs through texel buffers; a GPU reads them from storage buffers. Every
// output word must be the same, over odd sizes, channel counts, radii and filters, on values
// with signed zeros, subnormals and a NaN among them. (No infinities: the NaN a sum of both
// makes takes its sign from the order the compiler gives the operands, not from the reads.)
TEST(GpuPassesTest, TexelReadsGiveTheStorageReadsWords) {
    const ctx::Gpu& texel = render_gpu();
    const ctx::Gpu& storage = test::storage_reads_gpu();
    // Both checks are fatal because without them the test could compare one way of reading with
    // itself and pass.
    ASSERT_TRUE(texel.texel_reads());
    ASSERT_FALSE(storage.texel_reads());
    using Pass = std::function<Buf(Cx&, const Buf&, std::uint32_t w, std::uint32_t h, std::uint32_t nc)>;
    // One pass to run on both devices. Ops marked one_channel are skipped unless nc is 1, because
    // the median lambda ignores nc and sizes its buffers for a single plane.
    struct Op {
        std::string name;
        Pass pass;
        bool one_channel = false;
    };
    std::vector<Op> ops;
    for (const float sigma : {0.8f, 3.0f, 40.0f})
        ops.push_back({fmt::format("gaussian {}", sigma),
                       [sigma](Cx& cx, const Buf& b, std::uint32_t w, std::uint32_t h, std::uint32_t nc) {
                           return gaussian(cx, b, w, h, nc, sigma);
                       }});
    for (std::uint8_t filter = 0; filter < 4; ++filter) {
        ops.push_back({fmt::format("resize up, filter {}", filter),
                       [filter](Cx& cx, const Buf& b, std::uint32_t w, std::uint32_t h, std::uint32_t nc) {
                           // Both sides change by different amounts: 37x23 becomes 75x26.
                           return resize(cx, b, w, h, 2 * w + 1, h + 3, nc, filter);
                       }});
        ops.push_back({fmt::format("resize down, filter {}", filter),
                       [filter](Cx& cx, const Buf& b, std::uint32_t w, std::uint32_t h, std::uint32_t nc) {
                           // The added 1 keeps each side above zero after the integer division:
                           // 37x23 becomes 13x12, and 1x1 stays 1x1, which resize treats as a
                           // copy.
                           return resize(cx, b, w, h, w / 3 + 1, h / 2 + 1, nc, filter);
                       }});
    }
    for (const std::uint32_t r : {1u, 7u, 24u})
        ops.push_back({fmt::format("median {}", r),
                       [r](Cx& cx, const Buf& b, std::uint32_t w, std::uint32_t h, std::uint32_t) {
                           const std::uint32_t params[] = {w, h, 1, r};
                           // Rounds up to whole groups of 16x16, so that 37x23 gets 3x2 groups and
                           // the right and bottom edges are covered.
                           const std::array<std::uint32_t, 3> groups{(w + 15) / 16, (h + 15) / 16, 1};
                           // Widening w first makes the product a size_t rather than a 32-bit one.
                           Buf t1 = cx.gpu().buffer(std::size_t{w} * h);
                           Buf t2 = cx.gpu().buffer(std::size_t{w} * h);
                           cx.run("median_h", params, {&b, &t1}, groups);
                           // The vertical pass reads what the horizontal one wrote to t1, so the
                           // order and the separate buffers both matter.
                           cx.run("median_v", params, {&t1, &t2}, groups);
                           return t2;
                       },
                       true});
    // 1e-40 and -3e-39 are below the smallest normal float, about 1.18e-38, so a read path that
    // flushed subnormals to zero would show up here.
    const float specials[] = {-0.0f, 0.0f, 1e-40f, -3e-39f, std::numeric_limits<float>::quiet_NaN()};
    const Sized sizes[] = {{1, 1}, {37, 23}, {257, 5}, {5, 257}, {333, 1}, {301, 199}};
    for (const Sized s : sizes) {
        for (const std::uint32_t nc : {1u, 2u, 3u}) {
            std::vector<float> v(std::size_t{nc} * s.w * s.h);
            // Every 157th value from index 11 on is a special one, taken in turn: index 11 is -0,
            // 168 is 0, and 639 is the NaN. An input therefore needs at least 640 values to hold
            // all five, which 37x23 reaches with one channel (851) and 333x1 only from two
            // channels on.
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] = i % 157 == 11 ? specials[(i / 157) % std::size(specials)] : 2.0f * std::sin(0.37f * float(i)) + 0.5f;
            for (const Op& op : ops) {
                if (op.one_channel && nc != 1) continue;
                const std::string what = fmt::format("{} of {}x{}x{}", op.name, s.w, s.h, nc);
                std::vector<float> got[2];
                for (int k = 0; k < 2; ++k) {
                    const ctx::Gpu& gpu = k == 0 ? texel : storage;
                    RenderRun run(gpu);
                    // Uploaded once per device, since the source has to live on the device whose
                    // pass reads it.
                    const Buf src = gpu.upload(std::span<const float>(v));
                    got[k] = run.read(op.pass(run.cx(), src, s.w, s.h, nc));
                }
                test::expect_exact(got[0], got[1], what);
            }
        }
    }
}

TEST(GpuPassesTest, ResizeToTheSameSizeCopiesWithoutDispatch) {
    RenderRun run;
    const auto img = test::nikon(37, 23);
    testing::count_dispatches(true);
    // The counters are not reset by switching counting on, so the test compares with a baseline
    // taken here.
    const auto before = testing::dispatches("resize_h") + testing::dispatches("resize_v");
    const auto same = resize(run.cx(), test::upload(img), 37, 23, 37, 23, 3, 3);
    test::expect_exact(run.read(same), floats(img), "same size");
    // Has to come before the 1x1 resize below, which does dispatch the two kernels.
    EXPECT_EQ(testing::dispatches("resize_h") + testing::dispatches("resize_v"), before);
    // A side of 0 becomes 1.
    const auto thin = resize(run.cx(), test::upload(img), 37, 23, 0, 0, 3, 1);
    // One pixel of three channels.
    EXPECT_EQ(thin.len(), 3u);
    test::expect_within(run.read(thin), floats(raster::resize(img, 1, 1, raster::ResampleFilter::Triangle)), 1e-5,
                        test::scale_of(floats(img)), "to 1x1");
    testing::count_dispatches(false);
}

TEST(GpuPassesTest, GaussianEqualsTheCpuBlurOverSigmasAndSizes) {
    for (const auto& [name, photo] : test::photos(640, 427)) {
        for (const Sized s : SIZES) {
            const auto img = s.w == 640 ? photo : test::cut_to(photo, s.w, s.h);
            const auto lum = test::lum_plane(img);
            // 0.3 is a sigma at which the blur is a plain copy, as GaussianOfNothingToDoIsACopy
            // checks, and 0.31 lies just above it. At 60 the blur is far wider than the small
            // sizes, so its windows run past both edges.
            for (const float sigma : {0.3f, 0.31f, 2.0f, 6.9f, 60.0f}) {
                RenderRun run;
                const auto what = fmt::format("{} {}x{} sigma {}", name, s.w, s.h, sigma);
                const auto rgb = gaussian(run.cx(), test::upload(img), s.w, s.h, 3, sigma);
                test::expect_within(run.read(rgb), floats(raster::gaussian(img, sigma)), BLUR_TOLERANCE,
                                    test::scale_of(floats(img)), what + " rgb");
                const auto plane = gaussian(run.cx(), test::upload(lum), s.w, s.h, 1, sigma);
                test::expect_within(run.read(plane), floats(raster::gaussian(lum, sigma)), BLUR_TOLERANCE,
                                    test::scale_of(floats(lum)), what + " plane");
            }
        }
    }
}

TEST(GpuPassesTest, GaussianAtFullSize) {
    for (const auto& [name, img] : test::photos(2560, 1707)) {
        RenderRun run;
        // The same tolerance has to hold on rows four times as long as those of the 640-pixel
        // photos, where the CPU's running sum has gathered more rounding.
        const auto gpu = gaussian(run.cx(), test::upload(img), 2560, 1707, 3, 6.9f);
        test::expect_within(run.read(gpu), floats(raster::gaussian(img, 6.9f)), BLUR_TOLERANCE, test::scale_of(floats(img)),
                            name + " 2560x1707");
    }
}

TEST(GpuPassesTest, GaussianOfNothingToDoIsACopy) {
    RenderRun run;
    const auto img = test::nikon(37, 23);
    testing::count_dispatches(true);
    const auto before = testing::dispatches("box_h") + testing::dispatches("box_v");
    // Comparisons with NaN are false, so how the early return is phrased matters: a bare "sigma <=
    // 0.3" would let NaN through to the box passes.
    for (const float sigma : {0.3f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto out = gaussian(run.cx(), test::upload(img), 37, 23, 3, sigma);
        test::expect_exact(run.read(out), floats(img), fmt::format("sigma {}", sigma));
    }
    // A width of 0 must give an empty buffer without a dispatch, even though sigma 5 asks for a
    // real blur.
    const auto empty = gaussian(run.cx(), render_gpu().buffer(0), 0, 23, 3, 5.0f);
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_EQ(testing::dispatches("box_h") + testing::dispatches("box_v"), before);
    testing::count_dispatches(false);
}

TEST(GpuPassesTest, MedianEqualsTheCpuMedianBitForBit) {
    for (const auto& [name, photo] : test::photos(640, 427)) {
      for (const Sized s : SIZES) {
        const auto lum = test::lum_plane(s.w == 640 ? photo : test::cut_to(photo, s.w, s.h));
        for (const std::uint32_t r : {1u, 6u, 24u}) {
            RenderRun run;
            const std::uint32_t params[] = {s.w, s.h, 1, r};
            const auto src = test::upload(lum);
            const auto t1 = render_gpu().buffer(lum.pixels().size());
            const auto t2 = render_gpu().buffer(lum.pixels().size());
            const std::array<std::uint32_t, 3> groups{(s.w + 15) / 16, (s.h + 15) / 16, 1};
            run.cx().run("median_h", params, {&src, &t1}, groups);
            run.cx().run("median_v", params, {&t1, &t2}, groups);
            // No tolerance here, unlike for the blurs: a median orders values and does not sum
            // them, so there is no rounding to allow for.
            test::expect_exact(run.read(t2), floats(pipeline::local::median_hv(lum, r)),
                               fmt::format("{} {}x{} radius {}", name, s.w, s.h, r));
        }
      }
    }
}

// Signed zeros, infinities and NaNs are ordered as the CPU orders them (IEEE total order),
// and a radius above 24 is 24.
TEST(GpuPassesTest, MedianOrdersSpecialValuesAndCapsItsRadius) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v;
    for (int i = 0; i < 120; ++i) {
        const float specials[] = {-0.0f, 0.0f, inf, -inf, nan, -nan, 1e-40f, -1e-40f};
        // Each third value is special. As 3 and 8 share no factor, i % 8 runs through all eight
        // entries, and the 40 special values hold each of them five times.
        v.push_back(i % 3 == 0 ? specials[i % 8] : std::sin(float(i)) * 4.0f);
    }
    const auto p = test::plane_of(120, 1, v);
    RenderRun run;
    const auto src = test::upload(p);
    const auto dst = render_gpu().buffer(120);
    for (const std::uint32_t r : {1u, 5u, 30u}) {
        const std::uint32_t params[] = {120, 1, 1, r};
        // Eight groups of 16 cover the 120 columns. Only the horizontal pass runs, so its
        // counterpart is the CPU's median of one row.
        run.cx().run("median_h", params, {&src, &dst}, {8, 1, 1});
        std::vector<float> cpu(120);
        // The device is given the radius 30 as it is, while the CPU is given 24, so equality shows
        // that the kernel does the capping itself.
        pipeline::local::median_row(v, cpu, std::min(r, 24u));
        test::expect_exact(run.read(dst), cpu, fmt::format("radius {}", r));
    }
}

TEST(GpuPassesTest, GuidedFiltersEqualTheCpuOnes) {
    for (const auto& [name, photo] : test::photos(640, 427)) {
        const auto lum = test::lum_plane(photo);
        const double scale = test::scale_of(floats(lum));
        for (const float sigma : {2.0f, 6.9f, 60.0f}) {
            for (const float eps : {0.001f, 0.05f, 0.35f}) {
                RenderRun run;
                const auto what = fmt::format("{} sigma {} eps {}", name, sigma, eps);
                // Both filters read this one upload within the same run, so neither may write to
                // its source.
                const auto src = test::upload(lum);
                test::expect_within(run.read(guided(run.cx(), src, 640, 427, sigma, eps)),
                                    floats(pipeline::local::guided(lum, sigma, eps)), GUIDED_TOLERANCE, scale, what);
                test::expect_within(run.read(guided_fast(run.cx(), src, 640, 427, sigma, eps)),
                                    floats(pipeline::local::guided_fast(lum, sigma, eps)), GUIDED_TOLERANCE, scale,
                                    what + " fast");
            }
        }
    }
}

TEST(GpuPassesTest, GuidedFastBelowAStepOfTwoIsGuided) {
    const auto lum = test::lum_plane(test::nikon(257, 31));
    for (const float sigma : {0.5f, 3.0f, 5.9f}) {
        // States the precondition: at a step of 2 or more the two filters are separate
        // approximations and exact equality would be the wrong demand.
        ASSERT_LT(pipeline::local::guided_fast_step(sigma), 2u);
        RenderRun run;
        const auto src = test::upload(lum);
        test::expect_exact(run.read(guided_fast(run.cx(), src, 257, 31, sigma, 0.1f)),
                           run.read(guided(run.cx(), src, 257, 31, sigma, 0.1f)), fmt::format("sigma {}", sigma));
    }
}

TEST(GpuPassesTest, ToneBaseEqualsTheCpuOne) {
    for (const auto& [name, photo] : test::photos(640, 427)) {
        for (const Sized s : {Sized{640, 427}, Sized{1, 257}, Sized{37, 23}}) {
            const auto lum = test::lum_plane(s.w == 640 ? photo : test::cut_to(photo, s.w, s.h));
            // The radius 0 is part of the contract too and must give what the CPU gives for it.
            for (const std::uint32_t median : {0u, 1u, 6u}) {
                for (const float sigma : {2.0f, 24.0f}) {
                    RenderRun run;
                    const auto gpu = tone_base(run.cx(), test::upload(lum), s.w, s.h, median, sigma);
                    test::expect_within(run.read(gpu), floats(pipeline::local::tone_base(lum, median, sigma)),
                                        GUIDED_TOLERANCE, test::scale_of(floats(lum)),
                                        fmt::format("{} {}x{} median {} sigma {}", name, s.w, s.h, median, sigma));
                }
            }
        }
    }
}

// Above the storage limit the pass records TooLarge and the render goes on to its end.
TEST(GpuPassesTest, AnImageAboveTheStorageLimitIsTooLarge) {
    auto options = test::test_options();
    options.limits_text = "1";
    const auto small = ctx::Gpu::create(backend::BUILD_BACKENDS, kernels::render_modules(), options);
    ASSERT_TRUE(small) << small.error();
    // A failure left by an earlier test would otherwise be the one taken at the end.
    ctx::clear_failure();
    {
        // The inner block ends the scope, the Cx and the buffers before the failure is taken, and
        // before the device they belong to goes.
        ctx::RenderScope scope(*small);
        Cx cx(*small);
        const auto img = test::nikon(640, 427);
        // Uploaded through the small device itself, because test::upload has no parameter to
        // choose one.
        const auto src = small->upload(floats(img));
        const auto out = gaussian(cx, src, 640, 427, 3, 2.0f);
        // The result keeps its full length of 819,840 floats although the pass fails, so later
        // code can go on using its size. The read below likewise returns that many values, and
        // their contents are not checked.
        EXPECT_EQ(out.len(), 3u * 640 * 427);
        const auto back = cx.read<float>(out, out.len());
        EXPECT_EQ(back.size(), out.len());
    }
    const auto f = ctx::take_failure();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, ctx::FailureKind::TooLarge);
}

}  // namespace
}  // namespace zorva::gpu::passes
