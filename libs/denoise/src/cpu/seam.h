#pragma once
// The tests' way into a runner: each layer's output as it is made, and the idle workspaces.
// Nothing in the program uses it.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "zorva/denoise/cpu/net_runner.h"

namespace zorva::denoise::cpu {

struct NetRunnerSeam {
    // (layer, its output tensor, the tensor's values), after the layer's finite check.
    using LayerObserver = std::function<void(std::size_t, const Tensor&, std::span<const float>)>;

    static std::expected<std::vector<float>, denoise_core::run::Error> run(const NetRunner& runner,
                                                                           std::span<const float> tile,
                                                                           const LayerObserver& observer);
    static std::size_t idle_workspaces(const NetRunner& runner);
};

}  // namespace zorva::denoise::cpu
