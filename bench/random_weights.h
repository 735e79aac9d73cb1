#pragma once
// Random tensors and a weight source that makes one of whatever shape a block asks for, so a
// network can be built at the model's sizes without its weights file.
#include <cmath>
#include <random>
#include <string_view>

#include "zorva/tensor/weight_view.h"

namespace bench {

inline zorva::tensor::Tensor random_tensor(zorva::tensor::Shape shape, float scale, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(zorva::tensor::element_count(shape));
    for (float& x : v) x = d(gen);
    return *zorva::tensor::Tensor::from_vec(std::move(v), std::move(shape));
}

// Matrices scaled by 1 ÷ √inputs, everything else within ±0.1; every name exists.
class RandomSource final : public zorva::tensor::WeightSource {
public:
    bool contains_tensor(std::string_view) const override { return true; }
    std::expected<zorva::tensor::Tensor, zorva::tensor::Error> get(const zorva::tensor::Shape& shape, std::string_view,
                                                                   zorva::tensor::Init, zorva::tensor::DType,
                                                                   zorva::tensor::Device) const override {
        return random_tensor(shape, shape.size() == 2 ? 1.0f / std::sqrt(float(shape[1])) : 0.1f, seed_++);
    }
    std::expected<zorva::tensor::Tensor, zorva::tensor::Error> get_unchecked(std::string_view, zorva::tensor::DType,
                                                                             zorva::tensor::Device) const override {
        return std::unexpected(zorva::tensor::message("no shape"));
    }

private:
    mutable unsigned seed_ = 100;
};

}  // namespace bench
