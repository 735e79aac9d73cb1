// What the GPU benchmarks share: the render's device on whatever Vulkan device the machine has
// (the software device too), and wall-clock timing.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>

#include "timing.h"
#include "zorva/gpu/ctx.h"

namespace bench {

inline const zorva::gpu::ctx::Gpu& render_gpu() {
    static const std::optional<zorva::gpu::ctx::Gpu> g = [] {
        zorva::gpu::ctx::Options o;
        o.allow_software = true;
        auto made = zorva::gpu::ctx::Gpu::create(zorva::gpu::backend::BUILD_BACKENDS, o);
        if (!made) throw std::runtime_error("no Vulkan device: " + made.error());
        return std::optional<zorva::gpu::ctx::Gpu>(std::move(*made));
    }();
    return *g;
}

inline double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench
