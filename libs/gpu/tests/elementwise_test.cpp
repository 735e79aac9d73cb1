/*
 * Runs the kernels that work value by value on the device and compares them with the pipeline's
 * CPU functions. A test uploads a picture or plane, sends kernels through map, with a gaussian or
 * guided pass between them where the algorithm blurs, and reads the last buffer back from the
 * RenderRun. Kernel parameters travel as 32-bit words, floats by way of word(). The comparison is
 * exact, elementwise or within a scaled tolerance, depending on how much rounding the steps in
 * between may add.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "kernel_fixture.h"
#include "zorva/color/matrix.h"
#include "zorva/pipeline/local/airlight.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/local/noise.h"
#include "zorva/pipeline/local/white_balance.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/pipeline/redeye.h"
#include "zorva/raster/blur.h"

namespace zorva::gpu::passes {
namespace {

using test::floats;
using test::RenderRun;
using test::render_gpu;
using raster::Rgb;
using raster::RgbImage;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The CPU's logarithm is within a few units in the last place of its argument's.
constexpr double LOG_ABSOLUTE = 3e-7;
// A matte of 0..1 through the cross guided filter: the guided filter's cancellation, on a
// guide whose level is far above its spread.
constexpr double GUIDED_MASK_TOLERANCE = 3e-4;

// The photos, and a strip of awkward pixels: negative, NaN, black, huge.
std::vector<std::pair<std::string, RgbImage>> inputs() {
    auto list = test::photos(640, 427);
    const Rgb odd[] = {{-0.2f, 0.1f, 0.3f}, {NaN, 0.5f, 0.2f}, {0, 0, 0},         {1e6f, 2e6f, 5e5f},
                       {0.3f, -1.0f, NaN},  {1e-9f, 0, 0},     {-1e-3f, -2e-3f, -1e-3f}, {0.18f, 0.18f, 0.18f}};
    // The eight pixels repeat along x + y, so each row is shifted by one against the row above and
    // an awkward pixel meets different neighbours across and down.
    list.emplace_back("odd", RgbImage::from_fn(257, 3, [&](std::size_t x, std::size_t y) { return odd[(x + y) % 8]; }));
    return list;
}

// Dispatches one kernel over the pixels of img and returns what it wrote. out_per_pixel sizes the
// destination in floats, 1 for a plane and 3 for a colour, and must match what the kernel writes,
// because the comparison goes over the whole buffer.
std::vector<float> run_rgb_kernel(RenderRun& run, std::string_view kernel, const RgbImage& img,
                                  std::span<const std::uint32_t> extra, std::size_t out_per_pixel) {
    const auto a = test::upload(img);
    const auto dst = render_gpu().buffer(out_per_pixel * img.pixels().size());
    map(run.cx(), kernel, img.pixels().size(), extra, &a, nullptr, nullptr, dst);
    return run.read(dst);
}

TEST(GpuElementwiseTest, PlanesOfAnImageEqualTheirCpuTwins) {
    for (const auto& [name, img] : inputs()) {
        RenderRun run;
        // A logarithm's rounding is absolute where its value is near 0.
        test::expect_elementwise(run_rgb_kernel(run, "log_lum_k", img, {}, 1), floats(pipeline::local::log_lum(img)),
                                 name + " log_lum", 2e-6, LOG_ABSOLUTE);
        test::expect_exact(run_rgb_kernel(run, "dark_k", img, {}, 1), floats(pipeline::local::dark_plane(img)),
                           name + " dark");
        test::expect_elementwise(run_rgb_kernel(run, "chroma_k", img, {}, 3),
                                 floats(img.map([](const Rgb& c) { return pipeline::masks::chromaticity(c); })),
                                 name + " chromaticity");
    }
}

TEST(GpuElementwiseTest, WhiteBalanceEqualsTheCpuGainAndIsNeverNegative) {
    // Each run of three entries sums to 1, and the negative entries can push a channel below zero
    // even for a positive pixel, which gives the sign check below something to catch.
    const color::Mat3f m{{1.31f, -0.2f, -0.11f, -0.05f, 1.02f, 0.03f, 0.01f, -0.3f, 1.29f}};
    for (const auto& [name, img] : inputs()) {
        for (const bool with_matrix : {false, true}) {
            for (const float gain : {1.0f, 0.37f, 2.5f}) {
                RenderRun run;
                // The words are a flag, nine matrix entries and the gain. The matrix is sent even
                // when the flag is 0, so the gain stays at word 10 in both cases.
                std::vector<std::uint32_t> extra{with_matrix ? 1u : 0u};
                for (float v : m.m) extra.push_back(word(v));
                extra.push_back(word(gain));
                const auto gpu = run_rgb_kernel(run, "wb_k", img, extra, 3);
                // wb_gain changes its picture in place, so it gets a copy and img can serve the
                // next gain.
                auto cpu = img;
                pipeline::local::wb_gain(cpu, with_matrix ? std::optional(m) : std::nullopt, gain);
                const auto what = fmt::format("{} matrix {} gain {}", name, with_matrix, gain);
                test::expect_elementwise(gpu, floats(cpu), what);
                // A NaN fails v >= 0 too, so this also demands that the NaN channels of the odd
                // strip come out as numbers.
                EXPECT_TRUE(std::all_of(gpu.begin(), gpu.end(), [](float v) { return v >= 0.0f; })) << what;
            }
        }
    }
}

TEST(GpuElementwiseTest, SubsampleTakesEveryStrideth) {
    const auto img = test::nikon(37, 23);
    const auto f = floats(img);
    for (const std::uint32_t stride : {1u, 7u, 300u}) {
        RenderRun run;
        // The stride runs over floats, not pixels, and the count is rounded up because element 0
        // is taken too: 37 · 23 · 3 = 2553 floats at stride 300 give 9 values, at indices 0 to
        // 2400.
        const std::size_t n = (f.size() + stride - 1) / stride;
        const auto a = test::upload(img);
        const auto dst = render_gpu().buffer(n);
        const std::uint32_t extra[] = {stride};
        map(run.cx(), "subsample", n, extra, &a, nullptr, nullptr, dst);
        std::vector<float> cpu;
        for (std::size_t i = 0; i < f.size(); i += stride) cpu.push_back(f[i]);
        test::expect_exact(run.read(dst), cpu, fmt::format("stride {}", stride));
    }
}

// Luminance noise reduction step by step on the CPU's own planes, then the whole chain.
TEST(GpuElementwiseTest, LuminanceNoiseReductionEqualsTheCpuSteps) {
    using pipeline::local::NrLuminance;
    const NrLuminance params[] = {{1.0f, 0.002f, 0.3f, 0.0f, 0.4f}, {3.2f, 0.02f, 0.8f, 0.5f, 1.0f},
                                  {9.0f, 0.1f, 1.0f, 1.0f, 2.0f}};
    for (const auto& [name, img] : test::photos(640, 427)) {
        const std::size_t n = img.pixels().size();
        const auto l = pipeline::local::log_lum(img);
        for (const NrLuminance& p : params) {
            RenderRun run;
            auto& cx = run.cx();
            const auto what = fmt::format("{} sigma {} contrast {}", name, p.sigma, p.contrast);
            const auto f = pipeline::local::guided(l, p.sigma, p.eps);
            // Each single step below starts from these CPU planes and not from an earlier device
            // result, so an error in one step can't hide in or spoil the check of the next.
            const auto gl = test::upload(l), gf = test::upload(f), gimg = test::upload(img);
            // Step 1 of the contrast restore, then step 2 on the CPU's blur of it.
            const auto diff = render_gpu().buffer(n);
            map(cx, "nr_diff", n, {}, nullptr, &gl, &gf, diff);
            // The difference is filtered minus original, the sign that nr_diff must use with gl as
            // its first plane and gf as its second.
            const auto cpu_diff = test::plane_of(640, 427, [&] {
                std::vector<float> v(n);
                for (std::size_t i = 0; i < n; ++i) v[i] = f.pixels()[i] - l.pixels()[i];
                return v;
            }());
            test::expect_exact(run.read(diff), floats(cpu_diff), what + " diff");
            const auto blurred = test::upload(raster::gaussian(cpu_diff, p.restore_sigma));
            const auto restored = render_gpu().buffer(n);
            const std::uint32_t contrast[] = {word(p.contrast)};
            map(cx, "nr_restore", n, contrast, nullptr, &gf, &blurred, restored);
            const auto cpu_restored = pipeline::local::nr_restore_contrast(l, f, p);
            test::expect_elementwise(run.read(restored), floats(cpu_restored), what + " restore");
            // The factor on each pixel, from the CPU's planes.
            const auto final_f = test::upload(p.contrast > 0 ? cpu_restored : f);
            const auto out = render_gpu().buffer(3 * n);
            const std::uint32_t k[] = {word(p.strength)};
            map(cx, "nr_lum", n, k, &gimg, &gl, &final_f, out);
            auto cpu = img;
            // The CPU does the whole reduction in one call, so this one result is the reference
            // for both the factor step and the full chain.
            pipeline::local::apply_nr(cpu, p, std::nullopt);
            test::expect_elementwise(run.read(out), floats(cpu), what + " factor");
            // The whole chain on the device: the guided filter's tolerance.
            const auto gl2 = render_gpu().buffer(n);
            map(cx, "log_lum_k", n, {}, &gimg, nullptr, nullptr, gl2);
            // From here each step reads the device's own earlier output, so rounding builds up
            // from the logarithm to the factor.
            auto gf2 = guided(cx, gl2, 640, 427, p.sigma, p.eps);
            if (p.contrast > 0) {
                const auto d2 = render_gpu().buffer(n);
                map(cx, "nr_diff", n, {}, nullptr, &gl2, &gf2, d2);
                const auto b2 = gaussian(cx, d2, 640, 427, 1, p.restore_sigma);
                auto r2 = render_gpu().buffer(n);
                map(cx, "nr_restore", n, contrast, nullptr, &gf2, &b2, r2);
                // Moving the restored plane into gf2 lets nr_lum below read the same variable
                // whether or not the contrast was restored.
                gf2 = std::move(r2);
            }
            const auto out2 = render_gpu().buffer(3 * n);
            map(cx, "nr_lum", n, k, &gimg, &gl2, &gf2, out2);
            // The allowance is taken relative to the scale of the input picture, since the error
            // of the chain grows with the size of its values.
            test::expect_within(run.read(out2), floats(cpu), 3e-4, test::scale_of(floats(img)), what + " chain");
        }
    }
}

TEST(GpuElementwiseTest, ColourNoiseReductionEqualsTheCpuOneAndIsNeverNegative) {
    using pipeline::local::NrColor;
    for (const auto& [name, img] : inputs()) {
        const std::uint32_t w = img.width(), h = img.height();
        const std::size_t n = img.pixels().size();
        for (const NrColor& p : {NrColor{1.0f, 0.4f}, NrColor{7.5f, 1.0f}}) {
            RenderRun run;
            auto& cx = run.cx();
            const auto what = fmt::format("{} sigma {} amount {}", name, p.sigma, p.amount);
            const auto a = test::upload(img);
            const auto chroma = render_gpu().buffer(3 * n);
            map(cx, "chroma_k", n, {}, &a, nullptr, nullptr, chroma);
            // The chromaticity is blurred as three interleaved channels, hence the 3. nr_col then
            // needs the picture, its sharp chromaticity and the blurred one to mix the last two by
            // the amount.
            const auto blurred = gaussian(cx, chroma, w, h, 3, p.sigma);
            const auto out = render_gpu().buffer(3 * n);
            const std::uint32_t t[] = {word(p.amount)};
            map(cx, "nr_col", n, t, &a, &chroma, &blurred, out);
            const auto gpu = run.read(out);
            auto cpu = img;
            pipeline::local::apply_nr(cpu, std::nullopt, p);
            // The odd strip is left out of the comparison with the CPU and held to the sign check
            // below, which a NaN would fail as well.
            if (name != "odd") test::expect_within(gpu, floats(cpu), 2e-5, test::scale_of(floats(img)), what);
            EXPECT_TRUE(std::all_of(gpu.begin(), gpu.end(), [](float v) { return v >= 0.0f; })) << what;
        }
    }
}

// The brush's auto-mask: the larger of the stroke and the cross guided filter of the stroke
// along the guide.
TEST(GpuElementwiseTest, CrossGuidedTrioEqualsTheBrushAutoMaskStep) {
    for (const auto& [name, img] : test::photos(640, 427)) {
        const std::uint32_t w = 640, h = 427;
        const std::size_t n = std::size_t{w} * h;
        const auto guide = pipeline::local::log_lum(img);
        const auto stroke = raster::Plane::from_fn(w, h, [](std::size_t x, std::size_t y) {
            const double d = std::hypot(double(x) - 300.0, double(y) - 200.0);
            // The stroke is a soft disc around (300, 200): 1 up to a distance of 80, 0 from 120
            // on, and linear between, so a distance of 100 gives 0.5.
            return float(std::clamp((120.0 - d) / 40.0, 0.0, 1.0));
        });
        for (const float sigma : {2.0f, 25.6f}) {
            for (const float eps : {0.02f, 0.2f}) {
                RenderRun run;
                auto& cx = run.cx();
                const auto g = test::upload(guide), p = test::upload(stroke);
                const auto first = render_gpu().buffer(2 * n), second = render_gpu().buffer(2 * n);
                // xguided_pre writes two values per pixel and is run twice, the word choosing
                // which pair, so the four planes the filter has to average are blurred two at a
                // time.
                const std::uint32_t pair0[] = {0}, pair1[] = {1};
                map(cx, "xguided_pre", n, pair0, &g, &p, nullptr, first);
                map(cx, "xguided_pre", n, pair1, &g, &p, nullptr, second);
                const auto m0 = gaussian(cx, first, w, h, 2, sigma), m1 = gaussian(cx, second, w, h, 2, sigma);
                const auto ab = render_gpu().buffer(2 * n);
                const std::uint32_t e[] = {word(eps)};
                // The two blurred pairs become one pair of coefficients per pixel, with eps as the
                // regulariser. That pair must be blurred in turn before it is applied to the
                // guide.
                map(cx, "xguided_ab", n, e, &m0, &m1, nullptr, ab);
                const auto k = gaussian(cx, ab, w, h, 2, sigma);
                const auto out = render_gpu().buffer(n);
                // The stroke goes in as the third input because this kernel also takes the maximum
                // with it; the CPU filter doesn't, so the loop below does that step by hand.
                map(cx, "xguided_apply", n, {}, &g, &k, &p, out);
                const auto cross = pipeline::local::guided_cross(guide, stroke, sigma, eps);
                std::vector<float> cpu(n);
                for (std::size_t i = 0; i < n; ++i) cpu[i] = std::max(stroke.pixels()[i], cross.pixels()[i]);
                test::expect_within(run.read(out), cpu, GUIDED_MASK_TOLERANCE, 1.0,
                                    fmt::format("{} sigma {} eps {}", name, sigma, eps));
            }
        }
    }
}

}  // namespace
}  // namespace zorva::gpu::passes
