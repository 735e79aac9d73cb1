// A device for the tests: lavapipe with validation, and a small kernel module of the tests'
// own. Without a Vulkan device the tests fail, they never skip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "zorva/gpu/ctx.h"
#include "zorva/gpu/kernels.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu::test {

// Beside the test program in the build folder.
inline std::filesystem::path kept_kernels_folder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::temp_directory_path() : self.parent_path()) / "gpu_kernels";
}

// The program's devices, in every case and forked child, compile each kernel text once for
// the build folder: the first takes shaderc's time, the others read its words.
inline const bool KERNELS_KEPT = [] {
    testing::keep_kernels_in(kept_kernels_folder());
    return true;
}();

inline constexpr std::string_view PROBE_SOURCE = R"(
float probe_pf(uint i) { return uintBitsToFloat(P[i]); }
uint probe_index() {
    return gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * gl_NumWorkGroups.x * 256u;
}
void scale() {
    uint i = probe_index();
    if (i >= P[0]) return;
    dst[i] = src[i] * probe_pf(1u);
}
void ok_bits() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= 36u) return;
    uint m = i / 9u;
    uint r = (i % 9u) / 3u;
    vec3 row = m == 0u ? OK_TO_LMS[r] : (m == 1u ? OK_FROM_LMS[r] : (m == 2u ? OK_TO_LAB[r] : OK_FROM_LAB[r]));
    dst[i] = row[i % 3u];
}
// Parameter word i, for the first P[0] words.
void params_back() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= P[0]) return;
    dst[i] = uintBitsToFloat(P[i]);
}
// 1 where each of the two features is compiled in, else 0.
void switches() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= 2u) return;
    dst[i] = (i == 0u ? USE_FIRST : USE_SECOND) ? 1.0 : 0.0;
}
)";

inline constexpr std::string_view PROBE_FEATURES[] = {"FIRST", "SECOND"};

inline const kernels::Module& probe_module() {
    static const kernels::Module m{"probe",
                                   {{"src", kernels::Element::f32, true}, {"dst", kernels::Element::f32, false}},
                                   {{"scale", 256, 1}, {"ok_bits", 64, 4}, {"params_back", 256, 1}, {"switches", 256, 1}},
                                   PROBE_SOURCE,
                                   PROBE_FEATURES};
    return m;
}

inline ctx::Options test_options() {
    ctx::Options o;
    o.allow_software = true;
    o.validation = true;
    return o;
}

inline std::expected<ctx::Gpu, base::ErrorCause> open_gpu(ctx::Options options = test_options()) {
    return ctx::Gpu::create(backend::BUILD_BACKENDS, std::span<const kernels::Module>(&probe_module(), 1), options);
}

// One device per test program: made on first use, kept to the end.
inline const ctx::Gpu& shared_gpu() {
    static const std::optional<ctx::Gpu> gpu = [] {
        auto g = open_gpu();
        if (!g) ADD_FAILURE() << "no Vulkan device: " << g.error();
        return g ? std::optional<ctx::Gpu>(std::move(*g)) : std::nullopt;
    }();
    if (!gpu) throw std::runtime_error("no Vulkan device to test on");
    return *gpu;
}

}  // namespace zorva::gpu::test
