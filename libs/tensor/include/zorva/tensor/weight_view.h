#pragma once
// Weights by name. A weight source answers full dotted names; a weight view carries a prefix,
// the element type and the device, and narrows by pushing segments, so a block asks for its
// "weight" without knowing where it sits in the network.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "zorva/tensor/error.h"
#include "zorva/tensor/tensor.h"

namespace zorva::tensor {

// How a source would make a weight it lacks; sources that only read files ignore it.
enum class Init : std::uint8_t { none };

class WeightSource {
public:
    virtual ~WeightSource() = default;
    virtual bool contains_tensor(std::string_view name) const = 0;
    // The weight `name`, which must have `shape`.
    virtual std::expected<Tensor, Error> get(const Shape& shape, std::string_view name, Init init, DType dtype,
                                             Device device) const = 0;
    // The weight `name` in whatever shape it has.
    virtual std::expected<Tensor, Error> get_unchecked(std::string_view name, DType dtype, Device device) const = 0;
};

class WeightView {
public:
    WeightView(std::shared_ptr<const WeightSource> source, DType dtype, Device device)
        : source_(std::move(source)), dtype_(dtype), device_(device) {}

    // A narrower view: the prefix with `segment` appended.
    WeightView push(std::string_view segment) const;
    // The full dotted name of `name` under this view.
    std::string path(std::string_view name) const;
    const std::string& prefix() const noexcept { return prefix_; }
    DType dtype() const noexcept { return dtype_; }
    Device device() const noexcept { return device_; }

    bool contains(std::string_view name) const { return source_->contains_tensor(path(name)); }
    std::expected<Tensor, Error> get(const Shape& shape, std::string_view name) const {
        return source_->get(shape, path(name), Init::none, dtype_, device_);
    }
    std::expected<Tensor, Error> get_unchecked(std::string_view name) const {
        return source_->get_unchecked(path(name), dtype_, device_);
    }

private:
    std::shared_ptr<const WeightSource> source_;
    std::string prefix_;
    DType dtype_;
    Device device_;
};

}  // namespace zorva::tensor
