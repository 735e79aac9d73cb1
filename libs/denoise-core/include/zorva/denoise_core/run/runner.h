#pragma once
// Anything that denoises one packed tile of a model's side T: 4·T² floats in (planes R, G of
// the red rows, G of the blue rows, B, each T × T), 12·T² out (planes R, G, B, each 2T × 2T).

#include <expected>
#include <span>
#include <vector>

#include "zorva/denoise_core/run/error.h"

namespace zorva::denoise_core::run {

class TileRunner {
public:
    virtual ~TileRunner() = default;
    // Called from several threads at once. The run checks the count and the values itself.
    virtual std::expected<std::vector<float>, Error> run(std::span<const float> tile) const = 0;
};

}  // namespace zorva::denoise_core::run
