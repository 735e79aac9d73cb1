/*
 * Builds tensors whose element count matches their shape and stays within the rank and element
 * limits, and words the errors of the network runtime. Both factories go through the same count
 * check before they call the constructor, so a bad shape comes back as an error and not as a
 * tensor.
 */
#include "zorva/faces/net/tensor.h"

#include <cmath>
#include <new>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zorva::faces::net {

base::ErrorKind NetError::kind() const noexcept {
    return reason_ == Reason::Unsupported ? base::ErrorKind::Unsupported : base::ErrorKind::Malformed;
}

std::string NetError::message() const {
    return (reason_ == Reason::Unsupported ? "this model uses something the built-in runtime does not support: "
                                           : "the model does not fit together: ") +
           text_;
}

namespace {

// The element count of a shape within the tensor limits.
std::optional<std::uint64_t> tensor_count(const std::vector<std::size_t>& shape) {
    // An empty shape gives 1. A zero dimension, an overflow or a passed limit gives no count.
    if (shape.size() > Tensor::MAX_RANK) return std::nullopt;
    std::uint64_t n = 1;
    for (const std::size_t d : shape)
        if (d == 0 || __builtin_mul_overflow(n, d, &n) || n > Tensor::MAX_ELEMENTS) return std::nullopt;
    return n;
}

}  // namespace

// The shape [2,3] needs exactly 6 finite values. A NaN or infinity is refused with the same
// message as a wrong count.
std::expected<Tensor, NetError> Tensor::make(std::vector<std::size_t> shape, std::vector<float> data) {
    const auto n = tensor_count(shape);
    bool finite = true;
    for (const float v : data) finite = finite && std::isfinite(v);
    if (!n || *n != data.size() || !finite)
        return shape_err(fmt::format("{} values do not fill the shape [{}]", data.size(), fmt::join(shape, ", ")));
    return Tensor(std::move(shape), std::move(data));
}

std::expected<Tensor, NetError> Tensor::zeros(std::vector<std::size_t> shape) {
    const auto n = tensor_count(shape);
    if (!n) return shape_err("a tensor would be too large");
    std::vector<float> data;
    // A shape within the limits can still be more than the machine can give, so a failed
    // allocation becomes an ordinary error.
    try {
        data.assign(static_cast<std::size_t>(*n), 0.0f);
    } catch (const std::bad_alloc&) {
        return shape_err("not enough memory for a model tensor");
    }
    return Tensor(std::move(shape), std::move(data));
}

}  // namespace zorva::faces::net
