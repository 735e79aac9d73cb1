#pragma once
// The face interpreter's data value: a shape and 32-bit float data, row-major.

#include <cstdint>
#include <expected>
#include <vector>

#include "zorva/faces/net/error.h"

namespace zorva::faces::net {

class Tensor {
public:
    static constexpr std::size_t MAX_RANK = 8;
    static constexpr std::uint64_t MAX_ELEMENTS = 67'108'864;

    // The values must fill the shape exactly and all be finite.
    static std::expected<Tensor, NetError> make(std::vector<std::size_t> shape, std::vector<float> data);
    static std::expected<Tensor, NetError> zeros(std::vector<std::size_t> shape);

    const std::vector<std::size_t>& shape() const noexcept { return shape_; }
    const std::vector<float>& data() const noexcept { return data_; }
    std::vector<float>& data() noexcept { return data_; }
    // Copies are explicit.
    Tensor clone() const { return Tensor(shape_, data_); }

    Tensor(Tensor&&) noexcept = default;
    Tensor& operator=(Tensor&&) noexcept = default;

private:
    Tensor(std::vector<std::size_t> shape, std::vector<float> data) : shape_(std::move(shape)), data_(std::move(data)) {}
    Tensor(const Tensor&) = default;

    std::vector<std::size_t> shape_;
    std::vector<float> data_;
};

}  // namespace zorva::faces::net
