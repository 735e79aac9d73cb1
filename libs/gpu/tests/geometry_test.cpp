/*
 * Checks how the device samples a source image into an output frame, with the CPU's oriented and
 * sampled images as the reference. Most tests upload a source, let `sample` choose the work from
 * the frame, and read the floats back; copies and blank pixels must match exactly, interpolated
 * ones within a tolerance scaled by the source's range. Warps that need double precision must be
 * declined. The later tests build parameter blocks themselves and run single kernels, so they
 * depend on the positions of words in those blocks.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kernel_fixture.h"
#include "warp_cases.h"
#include "zorva/gpu/render/coverage.h"
#include "zorva/gpu/render/sample.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu::render {
namespace {

using base::Orientation;
using raster::Rgb;
using raster::RgbImage;
using test::floats;
using test::Frame;
using test::RenderRun;
using test::render_gpu;

// Positions run in single precision on the device (1e-3 of the range allowed; lavapipe stays
// under 1e-4).
constexpr double SAMPLE_TOLERANCE = 2e-4;

// The usual route through `sample` for frames the device is expected to accept. A refusal is
// recorded as a failure and an empty vector returned, so nothing is read from a missing buffer.
// The upload names no device, so `run` should be made without one too.
std::vector<float> sampled(RenderRun& run, const RgbImage& src, const Frame& frame, std::uint32_t w, std::uint32_t h) {
    const auto out = sample(run.cx(), test::upload(src), src.width(), src.height(), frame, w, h);
    if (!out) {
        ADD_FAILURE() << "declined";
        return {};
    }
    return run.read(*out);
}

// The eight EXIF samples as stored, cut to each size, turned as their tags say.
TEST(GpuGeometryTest, OrientationsAreExactCopies) {
    for (int n = 1; n <= 8; ++n) {
        const auto d = test::decoded_file(test::orientation_sample(n));
        for (const auto& [w, h] : {std::pair{640u, 427u}, std::pair{2560u, 1707u}}) {
            // Cut before turning, so w and h are those of the stored image. The output size is
            // then taken from the turned CPU image: for a quarter turn 640 × 427 becomes 427 ×
            // 640.
            const RgbImage stored = test::cut_to(d.to_working(), w, h);
            const Frame f = test::plain_frame(w, h, d.orientation);
            const RgbImage cpu = stored.oriented(d.orientation);
            RenderRun run;
            test::expect_exact(sampled(run, stored, f, cpu.width(), cpu.height()), floats(cpu),
                               fmt::format("landscape_{} {}x{}", n, w, h));
        }
    }
}

TEST(GpuGeometryTest, AQuarterTurnOfFourByTwo) {
    // Each source pixel holds its own coordinates, so an output pixel tells which source pixel it
    // was copied from.
    const RgbImage src = RgbImage::from_fn(4, 2, [](std::size_t x, std::size_t y) { return Rgb{float(x), float(y), 0}; });
    RenderRun run;
    const auto out = run.read(*sample(run.cx(), test::upload(src), 4, 2, test::plain_frame(4, 2, Orientation::Rotate90), 2, 4));
    ASSERT_EQ(out.size(), 3u * 8);
    // The output is 2 wide with three floats per pixel, so at(1, 3) starts at 3 · (3 · 2 + 1) = 21
    // of 24.
    const auto at = [&](std::size_t x, std::size_t y) { return std::pair{out[3 * (y * 2 + x)], out[3 * (y * 2 + x) + 1]}; };
    EXPECT_EQ(at(0, 0), (std::pair{0.0f, 1.0f}));
    EXPECT_EQ(at(1, 3), (std::pair{3.0f, 0.0f}));
    // Two rows giving the source position from the output position: x' = 0·x + 1·y + 0 and y' =
    // −1·x + 0·y + 1. Output (0, 0) thus reads (0, 1) and output (1, 3) reads (3, 0), as checked
    // above.
    const auto m = orientation_map(Orientation::Rotate90, 4, 2);
    EXPECT_EQ(m, (std::array<std::int32_t, 6>{0, 1, 0, -1, 0, 1}));
}

TEST(GpuGeometryTest, AnUntouchedSourceOfTheOutputSizeDispatchesNoSampling) {
    const auto img = test::nikon(64, 40);
    RenderRun run;
    testing::count_dispatches(true);
    const auto count = [] {
        return testing::dispatches("orient") + testing::dispatches("sample_affine") + testing::dispatches("sample_warp");
    };
    // Counts are compared before and after, not with zero, so dispatches counted earlier do not
    // matter. The pixels are checked as well, because skipping the work is right only if the
    // result is still the source.
    const auto before = count();
    test::expect_exact(sampled(run, img, test::plain_frame(64, 40), 64, 40), floats(img), "mode 0");
    EXPECT_EQ(count(), before);
    testing::count_dispatches(false);
}

TEST(GpuGeometryTest, AffineSamplingEqualsTheCpuFrame) {
    struct Case {
        std::string name;
        std::uint32_t sw, sh, w, h;
        double angle;
        bool flip_h, flip_v;
        geom::Rect crop;
    };
    // Straightening, flips, a reduction and odd sizes, each with its crop rectangle as fractions
    // of the frame.
    const Case cases[] = {
        {"crop, 7 degree straighten, both flips", 640, 427, 500, 333, 7.0, true, true, {0.1, 0.08, 0.9, 0.85}},
        {"straighten at full size", 2560, 1707, 1280, 853, -7.0, false, true, {0.05, 0.05, 0.95, 0.95}},
        {"pre-shrink to 640 wide", 3000, 2000, 640, 427, 0.0, false, false, {0, 0, 1, 1}},
        {"odd sizes", 37, 23, 51, 19, 2.5, true, false, {0.0, 0.1, 1.0, 0.9}},
    };
    for (const Case& c : cases) {
        for (const auto& [name, img] : test::photos(c.sw, c.sh)) {
            Frame f = test::plain_frame(c.sw, c.sh);
            f.crop.angle = c.angle;
            f.crop.rect = c.crop;
            f.flip_h = c.flip_h;
            f.flip_v = c.flip_v;
            // The source width picks out the pre-shrink case, 3000 to 640. Without this check the
            // case could pass by plain sampling and no longer cover the resize that comes first.
            if (c.sw == 3000) EXPECT_TRUE(f.sample_plan(c.sw, c.sh, c.w, c.h).resize) << "no pre-shrink";
            const RgbImage cpu = f.sample(img, c.w, c.h);
            RenderRun run;
            // The tolerance is relative to the range of the source's values, so a bright photo is
            // allowed a larger absolute difference than a dim one.
            test::expect_within(sampled(run, img, f, c.w, c.h), floats(cpu), SAMPLE_TOLERANCE,
                                test::range_of(floats(img)), name + " " + c.name);
        }
    }
}

// The render's device reads the source and the coverage bits through texel buffers, a GPU from
// storage buffers: every word the same, for each orientation, the affine cases (with a
// pre-shrink) and the warps.
TEST(GpuGeometryTest, TexelReadsGiveTheStorageReadsWords) {
    const ctx::Gpu& texel = render_gpu();
    const ctx::Gpu& storage = test::storage_reads_gpu();
    ASSERT_TRUE(texel.texel_reads());
    ASSERT_FALSE(storage.texel_reads());
    struct Case {
        std::string name;
        Frame frame;
        std::uint32_t sw, sh, w, h;
    };
    std::vector<Case> cases;
    for (int n = 1; n < 8; ++n) {
        const auto o = static_cast<Orientation>(n);
        // A quarter turn swaps the output's sides, 61 × 37 to 37 × 61. As the sides differ, a
        // mixed-up width would scramble the rows.
        const bool turned = base::exchanges_width_height(o);
        cases.push_back({fmt::format("orientation {}", n), test::plain_frame(61, 37, o), 61, 37, turned ? 37u : 61u,
                         turned ? 61u : 37u});
    }
    Frame straightened = test::plain_frame(640, 427);
    straightened.crop.angle = 7.0;
    straightened.crop.rect = {0.1, 0.08, 0.9, 0.85};
    straightened.flip_h = straightened.flip_v = true;
    cases.push_back({"crop, straighten, flips", straightened, 640, 427, 500, 333});
    cases.push_back({"pre-shrink", test::plain_frame(1500, 1000), 1500, 1000, 320, 213});
    Frame odd = test::plain_frame(37, 23);
    odd.crop.angle = 2.5;
    odd.flip_h = true;
    cases.push_back({"odd sizes", odd, 37, 23, 51, 19});
    // Warps that need double precision are left out, because `sample` declines them and there
    // would be nothing to compare.
    for (const auto& c : test::warp_cases(640, 427))
        if (!c.frame.warp->needs_f64()) cases.push_back({c.name, c.frame, 640, 427, 640, 427});
    for (const Case& c : cases) {
        for (const auto& [name, img] : test::photos(c.sw, c.sh)) {
            const std::string what = name + " " + c.name;
            std::vector<float> got[2];
            for (int k = 0; k < 2; ++k) {
                const ctx::Gpu& gpu = k == 0 ? texel : storage;
                RenderRun run(gpu);
                // Source and run belong to the same device; a buffer uploaded to the other one
                // could not be used here.
                const auto out = sample(run.cx(), test::upload(img, gpu), c.sw, c.sh, c.frame, c.w, c.h);
                ASSERT_TRUE(out) << what;
                got[k] = run.read(*out);
            }
            test::expect_exact(got[0], got[1], what);
        }
    }
}

// The blank pixels are exactly those with a clear coverage bit, and exact; the others match.
TEST(GpuGeometryTest, WarpedSamplingEqualsTheCpuFrame) {
    // The same warps at the source's own size and reduced by 3.2, from 2560 to 800 wide.
    for (const auto& [sw, sh, w, h] : {std::tuple{640u, 427u, 640u, 427u}, std::tuple{2560u, 1707u, 800u, 533u}}) {
        for (const auto& [name, img] : test::photos(sw, sh)) {
            const double range = test::range_of(floats(img));
            for (const auto& c : test::warp_cases(sw, sh)) {
                const auto what = fmt::format("{} {} {}x{}", name, c.name, sw, sh);
                RenderRun run;
                const auto out = sample(run.cx(), test::upload(img), sw, sh, c.frame, w, h);
                // A refusal is the expected result here: the caller has to see it and sample on
                // the CPU instead.
                if (c.frame.warp->needs_f64()) {
                    EXPECT_FALSE(out) << what << ": left to the CPU";
                    continue;
                }
                ASSERT_TRUE(out) << what;
                const auto gpu = run.read(*out);
                const RgbImage cpu = c.frame.sample(img, w, h);
                // Uses the output-to-source mapping of the same sample plan, so its bits speak of
                // the positions the frame is sampled at.
                const auto mask = coverage_mask(*c.frame.warp, c.frame.sample_plan(sw, sh, w, h).out_to_src, w, h);
                std::vector<float> g_in, c_in, g_blank, c_blank;
                for (auto* v : {&g_in, &c_in, &g_blank, &c_blank}) v->reserve(gpu.size());
                const auto cf = floats(cpu);
                for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
                    const std::size_t x = i % w, y = i / w;
                    // One bit per pixel, lowest bit first, with every row starting on a new 32-bit
                    // word. At w = 640 a row takes 20 words, so pixel (37, 1) is bit 5 of word 21.
                    const bool in = (mask[y * ((w + 31) / 32) + x / 32] >> (x % 32)) & 1u;
                    for (int k = 0; k < 3; ++k) {
                        (in ? g_in : g_blank).push_back(gpu[3 * i + k]);
                        (in ? c_in : c_blank).push_back(cf[3 * i + k]);
                    }
                }
                test::expect_exact(g_blank, c_blank, what + " blank");
                // Checks the CPU's side against the blank value; the exact comparison before it
                // carries this over to the device. If a warp leaves no pixel blank, both checks
                // pass on empty lists.
                EXPECT_TRUE(std::all_of(c_blank.begin(), c_blank.end(), [](float v) { return v == 0.55f; })) << what;
                test::expect_within(g_in, c_in, SAMPLE_TOLERANCE, range, what);
            }
        }
    }
}

// Reads the block by word index: 14 switches the perspective path, 63 sampling per channel, 64 the
// vignetting gain. It also relies on the order of warp_cases, where case 0 has a perspective, case
// 3 chromatic aberration and case 4 vignetting.
TEST(GpuGeometryTest, TheWarpBlockCarriesThePerspectiveOnlyWhenThereIsOne) {
    const auto cases = test::warp_cases(640, 427);
    const auto plan = cases[0].frame.sample_plan(640, 427, 640, 427);
    EXPECT_EQ(warp_block(*cases[0].frame.warp, plan, 640, 427, 640, 427)[14], 1u);
    auto identity = *cases[0].frame.warp;
    identity.persp = {};
    identity.persp_inv = {};
    const auto block = warp_block(identity, plan, 640, 427, 640, 427);
    EXPECT_EQ(block[14], 0u);
    EXPECT_EQ(block[63], 0u);
    EXPECT_EQ(block[64], 0u);
    // The identity taken through the perspective path maps every pixel where the plain path does.
    const RgbImage src = test::nikon(96, 64);
    const auto s = test::upload(src);
    // Every pixel is marked as covered: 96 bits make 3 words per row, for 64 rows. No pixel is
    // blanked, so the whole picture takes part in the comparison.
    const std::vector<std::uint32_t> all(3 * 64, ~0u);
    const auto cov = render_gpu().upload(std::span<const std::uint32_t>(all));
    auto small = identity;
    small.w = 96;
    small.h = 64;
    Frame f = test::plain_frame(96, 64);
    // A small turn puts the sample points between pixel centres, so a shift in position between
    // the two paths changes the interpolated values.
    f.crop.angle = 4.0;
    auto plain = warp_block(small, f.sample_plan(96, 64, 96, 64), 96, 64, 96, 64);
    auto through = plain;
    // The two blocks differ in this word alone, so the second run takes the perspective path with
    // a perspective that changes nothing.
    through[14] = 1;
    RenderRun run;
    std::vector<std::vector<float>> got;
    for (const auto* p : {&plain, &through}) {
        const auto out = render_gpu().buffer(3 * 96 * 64);
        // Six by four groups for 96 × 64 pixels, that is 16 × 16 pixels to a group; another size
        // needs other counts or part of the output stays unwritten.
        run.cx().run("sample_warp", *p, {&s, &out, &cov}, {6, 4, 1});
        got.push_back(run.read(out));
    }
    // Close but not exact: the extra arithmetic of the perspective path may round differently.
    test::expect_within(got[1], got[0], 1e-5, test::range_of(floats(src)), "identity perspective");
    // Chromatic aberration samples per channel; vignetting gains.
    EXPECT_EQ(warp_block(*cases[3].frame.warp, plan, 640, 427, 640, 427)[63], 1u);
    EXPECT_EQ(warp_block(*cases[4].frame.warp, plan, 640, 427, 640, 427)[64], 1u);
}

// The kernels on their own: a clear bit blanks whatever the source holds, and a point left of
// and above the first pixel centre repeats the corner pixel.
TEST(GpuGeometryTest, ClearBitsAreBlankAndEdgesRepeat) {
    const RgbImage src = RgbImage::from_fn(8, 8, [](std::size_t x, std::size_t y) { return Rgb{float(x), float(y), 9.0f}; });
    RenderRun run;
    const auto s = test::upload(src);
    auto warp = test::Warp::neutral(8, 8);
    test::Frame f = test::plain_frame(8, 8);
    auto block = warp_block(warp, f.sample_plan(8, 8, 8, 8), 8, 8, 8, 8);
    // Eight pixels fit in one word, so there is one word for each of the 8 rows, and 0xff sets
    // exactly the bits in use.
    const std::vector<std::uint32_t> none(8, 0u), all(8, 0xffu);
    for (const auto* bits : {&none, &all}) {
        const auto cov = render_gpu().upload(std::span<const std::uint32_t>(*bits));
        const auto out = render_gpu().buffer(3 * 64);
        run.cx().run("sample_warp", block, {&s, &out, &cov}, {1, 1, 1});
        const auto v = run.read(out);
        for (std::size_t i = 0; i < 64; ++i) {
            // With a neutral warp at equal size a covered pixel must be the source pixel itself.
            // The source's blue is 9 everywhere, so a pixel that should be blank but was sampled
            // cannot pass for 0.55.
            const Rgb want = bits == &none ? Rgb{0.55f, 0.55f, 0.55f} : src.pixels()[i];
            ASSERT_EQ((Rgb{v[3 * i], v[3 * i + 1], v[3 * i + 2]}), want) << i;
        }
    }
    // Every output pixel at (0.2, 0.1) and at (-3, 4.5): the edge pixels.
    for (const auto& [X, Y, want] : {std::tuple{0.2f, 0.1f, Rgb{0, 0, 9}}, std::tuple{-3.0f, 4.5f, Rgb{0, 4, 9}}}) {
        const auto out = render_gpu().buffer(3 * 4);
        // Source size, output size, then a mapping whose four factors are zero, leaving only the
        // offset: all four output pixels land on (X, Y). Pixel centres lie at halves, so (0.2,
        // 0.1) is before the first centre on both axes and gives pixel (0, 0), while (−3, 4.5) is
        // held to column 0 at the centre of row 4.
        const std::uint32_t p[] = {8, 8, 2, 2, 0, 0, 0, 0, passes::word(X), passes::word(Y)};
        run.cx().run("sample_affine", p, {&s, &out, nullptr}, {1, 1, 1});
        const auto v = run.read(out);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((Rgb{v[3 * i], v[3 * i + 1], v[3 * i + 2]}), want) << X << "," << Y;
    }
}

}  // namespace
}  // namespace zorva::gpu::render
