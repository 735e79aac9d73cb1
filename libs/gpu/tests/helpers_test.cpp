/*
 * Runs one probe kernel over a real photo and compares the shared shader helpers with the same
 * formulas computed on the CPU. The kernel writes a fixed number of values per pixel; the test
 * reads them back, computes its own values in the same order, and sorts both into one series per
 * helper. Each series then gets the tolerance that its arithmetic allows, from equal bits to a
 * bound on the absolute difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel_fixture.h"
#include "zorva/color/perceptual.h"
#include "zorva/pipeline/local/log_lum.h"

namespace zorva::gpu::kernels {
namespace {

// Must equal the 12u by which the probe steps through dst, and the order of the values there must
// match want and names in the test.
constexpr std::size_t OUTPUTS = 12;

// Calls each shared helper on the pixels of src, OUTPUTS values per pixel.
constexpr std::string_view HELPER_PROBE = R"(
void helpers_probe() {
    uint i = lin_index(gl_GlobalInvocationID, gl_NumWorkGroups);
    if (i >= pu(0u)) return;
    vec3 v = vec3(src[3u * i], src[3u * i + 1u], src[3u * i + 2u]);
    uint o = i * 12u;
    dst[o] = lum2020(v);
    dst[o + 1u] = log_lum(v);
    vec3 lab = oklab(v);
    dst[o + 2u] = lab.x;
    dst[o + 3u] = lab.y;
    dst[o + 4u] = lab.z;
    vec3 back = oklab_inv(lab);
    dst[o + 5u] = back.x;
    dst[o + 6u] = back.y;
    dst[o + 7u] = back.z;
    dst[o + 8u] = cbrt(v.x - 0.5);
    dst[o + 9u] = sstep(0.2, pf(1u), v.y);
    dst[o + 10u] = rem_euclid(v.x * 7.0 - 3.0, 2.5);
    dst[o + 11u] = wrap_angle(v.z * 20.0 - 10.0);
}
)";

// Multiplies row by row, with m[0] to m[2] as the first row. The brackets spell out the order of
// the additions, on which the rounding depends.
std::array<float, 3> mul(const std::array<float, 9>& m, const std::array<float, 3>& v) {
    return {(m[0] * v[0] + m[1] * v[1]) + m[2] * v[2], (m[3] * v[0] + m[4] * v[1]) + m[5] * v[2],
            (m[6] * v[0] + m[7] * v[1]) + m[8] * v[2]};
}

float rem_euclid_cpu(float x, float m) {
    const float r = std::fmod(x, m);
    return r < 0.0f ? r + m : r;
}

TEST(GpuHelpersTest, SharedHelpersEqualTheirCpuForms) {
    static const Module probe{"helper_probe",
                              {{"src", Element::f32, true}, {"dst", Element::f32, false}},
                              {{"helpers_probe", 256, 1}},
                              HELPER_PROBE};
    const auto gpu = ctx::Gpu::create(backend::BUILD_BACKENDS, std::span<const Module>(&probe, 1), test::test_options());
    ASSERT_TRUE(gpu) << gpu.error();
    // Index 1 is the landscape, whose full range exercises the helpers more widely than the flat
    // patch at index 0.
    const auto img = test::photos(64, 48)[1].second;
    const std::size_t n = img.pixels().size();
    // Clears what earlier work left, so the failure check after the scope speaks for this run
    // only.
    ctx::clear_failure();
    std::vector<float> out;
    {
        ctx::RenderScope scope(*gpu);
        passes::Cx cx(*gpu);
        const auto src = gpu->upload(test::floats(img));
        const auto dst = gpu->buffer(OUTPUTS * n);
        // The probe reads word 0 as the pixel count and word 1 as a float, the upper edge of the
        // smooth step; hence the float is passed as its bits.
        const std::uint32_t params[] = {static_cast<std::uint32_t>(n), passes::word(0.8f)};
        cx.run("helpers_probe", params, {&src, &dst}, passes::map_groups(n));
        out = cx.read<float>(dst, dst.len());
    }
    ASSERT_FALSE(ctx::take_failure());
    const auto& k = color::mats();
    std::vector<std::vector<float>> g(OUTPUTS), c(OUTPUTS);
    for (std::size_t i = 0; i < n; ++i) {
        const raster::Rgb p = img.pixels()[i];
        const std::array<float, 3> lms = mul(k.rgb_to_lms, {p.r, p.g, p.b});
        const auto lab = mul(k.lms_to_lab, {std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2])});
        const auto l = mul(k.lab_to_lms, lab);
        const auto back = mul(k.lms_to_rgb, {l[0] * l[0] * l[0], l[1] * l[1] * l[1], l[2] * l[2] * l[2]});
        // Smooth step from 0.2 to 0.8: a green of 0.35 gives t = 0.25 and the value 0.0625 × 2.5 =
        // 0.15625.
        float t = (p.g - 0.2f) / (0.8f - 0.2f);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        // The last entry wraps an angle into -π to π by shifting it up by π, taking the remainder
        // and shifting back: a blue of 0 gives -10, which becomes about 2.566.
        const float want[OUTPUTS] = {(0.2627f * p.r + 0.678f * p.g) + 0.0593f * p.b,
                                     pipeline::local::log_lum(p),
                                     lab[0], lab[1], lab[2], back[0], back[1], back[2],
                                     std::cbrt(p.r - 0.5f),
                                     t * t * (3.0f - 2.0f * t),
                                     rem_euclid_cpu(p.r * 7.0f - 3.0f, 2.5f),
                                     rem_euclid_cpu(p.b * 20.0f - 10.0f + 3.14159265358979323846f,
                                                    6.28318530717958647692f) - 3.14159265358979323846f};
        for (std::size_t j = 0; j < OUTPUTS; ++j) {
            g[j].push_back(out[OUTPUTS * i + j]);
            c[j].push_back(want[j]);
        }
    }
    const char* names[OUTPUTS] = {"lum2020", "log_lum", "oklab L", "oklab a", "oklab b", "back r",
                                  "back g",  "back b",  "cbrt",    "sstep",   "rem_euclid", "wrap_angle"};
    // A plain weighted sum has to agree bit for bit.
    test::expect_exact(g[0], c[0], names[0]);
    test::expect_elementwise(g[1], c[1], names[1], 2e-6, 3e-7);
    // The cube root is a power on the device; the opponent axes are differences near 0.
    for (std::size_t j = 2; j <= 8; ++j) test::expect_within(g[j], c[j], 2e-6, 1.0, names[j]);
    test::expect_elementwise(g[9], c[9], names[9]);
    // Bounds the absolute difference by 2e-6 × 10 = 2e-5, since a remainder near 0 can carry the
    // rounding of a much larger input.
    for (std::size_t j = 10; j <= 11; ++j) test::expect_within(g[j], c[j], 2e-6, 10.0, names[j]);
}

}  // namespace
}  // namespace zorva::gpu::kernels
