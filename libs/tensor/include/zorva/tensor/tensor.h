#pragma once
// A tensor: 32-bit floats shared by reference, seen through a shape, strides and an offset.
// Views (reshape of dense values, permute, transpose, narrow, broadcast) share the values;
// contiguous() copies a view into dense row-major order. Values are never changed after a
// tensor is made, so views may be read from any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zorva/tensor/error.h"

namespace zorva::tensor {

using Shape = std::vector<std::size_t>;

// "[1024, 3, 14, 14]".
std::string shape_text(const Shape& shape);
// The number of values of a shape (1 for a scalar).
std::size_t element_count(const Shape& shape) noexcept;

enum class DType : std::uint8_t { F32 };

namespace detail {
class GpuContext;
struct Storage;
}  // namespace detail

// Where a tensor's operations run: the CPU, or a GPU device (zorva/tensor/gpu.h opens one),
// which keeps values in device buffers between its kernels.
struct Device {
    enum class Kind : std::uint8_t { cpu, gpu };
    Kind kind = Kind::cpu;
    // The GPU device's kernels and buffers; none on the CPU.
    std::shared_ptr<const detail::GpuContext> context;

    static Device cpu() noexcept { return {}; }
    bool is_gpu() const noexcept { return kind == Kind::gpu; }
    bool operator==(const Device&) const = default;
};

class Tensor {
public:
    // A scalar zero.
    Tensor();

    // Row-major values of `shape`; their count must match.
    static std::expected<Tensor, Error> from_vec(std::vector<float> values, Shape shape,
                                                 Device device = Device::cpu());
    static Tensor full(float value, Shape shape, Device device = Device::cpu());
    static Tensor zeros(Shape shape, Device device = Device::cpu()) { return full(0.0f, std::move(shape), device); }

    const Shape& shape() const noexcept { return shape_; }
    const std::vector<std::size_t>& strides() const noexcept { return strides_; }
    std::size_t rank() const noexcept { return shape_.size(); }
    std::size_t dim(std::size_t axis) const noexcept { return shape_[axis]; }
    std::size_t elements() const noexcept { return element_count(shape_); }
    DType dtype() const noexcept { return DType::F32; }
    const Device& device() const noexcept { return device_; }
    // Dense row-major order from the offset on.
    bool is_contiguous() const noexcept;

    // The same values in another shape of as many values: a view when dense, else a copy.
    std::expected<Tensor, Error> reshape(Shape shape) const;
    // Dimensions reordered: result dimension i is dimension order[i].
    std::expected<Tensor, Error> permute(const std::vector<std::size_t>& order) const;
    std::expected<Tensor, Error> transpose(std::size_t a, std::size_t b) const;
    // `length` indices of `axis` from `start`.
    std::expected<Tensor, Error> narrow(std::size_t axis, std::size_t start, std::size_t length) const;
    // Stretched to `shape` by the broadcasting rules (missing leading dimensions and
    // dimensions of 1 repeat, without copying).
    std::expected<Tensor, Error> broadcast_as(const Shape& shape) const;
    // A dense copy, or the tensor itself when already dense.
    Tensor contiguous() const;
    std::expected<Tensor, Error> to_dtype(DType dtype) const;
    std::expected<Tensor, Error> to_device(Device device) const;

    // The values in row-major order of the shape.
    std::vector<float> to_vec() const;

    // Whether these values are dense and seen by no other tensor, so that an operation may
    // overwrite them instead of making new ones.
    bool sole_dense() const noexcept { return data_.use_count() == 1 && is_contiguous(); }

    // Dense values (is_contiguous() must hold): the CPU kernels' access. Values only a GPU
    // device holds are read back first.
    std::span<const float> values() const;
    // The storage from the offset on, for strided reads.
    const float* base() const;

    // A dense tensor of `shape` whose values the caller fills before sharing it.
    static Tensor uninitialized(Shape shape, Device device = Device::cpu());
    std::span<float> mutable_values();

    // The shared values behind the view and its offset into them: the GPU kernels' access.
    const std::shared_ptr<detail::Storage>& storage() const noexcept { return data_; }
    std::size_t offset() const noexcept { return offset_; }
    // A dense tensor over values already made (a GPU kernel's output).
    static Tensor over(std::shared_ptr<detail::Storage> storage, Shape shape, Device device);

private:
    Tensor(std::shared_ptr<detail::Storage> data, std::size_t offset, Shape shape, std::vector<std::size_t> strides,
           Device device);

    std::shared_ptr<detail::Storage> data_;
    std::size_t offset_ = 0;
    Shape shape_;
    std::vector<std::size_t> strides_;
    Device device_;
};

// Dense row-major strides of a shape.
std::vector<std::size_t> dense_strides(const Shape& shape);

// Tensors of one shape but along `axis`, joined along it.
std::expected<Tensor, Error> cat(std::span<const Tensor> parts, std::size_t axis);

}  // namespace zorva::tensor
