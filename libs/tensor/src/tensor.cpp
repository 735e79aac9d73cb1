// Tensors and their views.

#include "zorva/tensor/tensor.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "gpu/context.h"
#include "gpu/ops.h"
#include "zorva/tensor/gpu.h"
#include "storage.h"
#include "walk.h"

namespace zorva::tensor {

// Gives text such as "[2, 3, 4]" for error messages, and "[]" for a rank of zero.
std::string shape_text(const Shape& shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(shape[i]);
    }
    return s + "]";
}

// An empty shape counts as 1, a single value, while a dimension of zero makes the whole count 0.
std::size_t element_count(const Shape& shape) noexcept {
    std::size_t n = 1;
    for (const std::size_t d : shape) n *= d;
    return n;
}

// Row-major strides in floats, built from the last dimension backwards: {2, 3, 4} gives {12, 4,
// 1}.
std::vector<std::size_t> dense_strides(const Shape& shape) {
    std::vector<std::size_t> s(shape.size());
    std::size_t step = 1;
    for (std::size_t i = shape.size(); i-- > 0;) {
        s[i] = step;
        step *= shape[i];
    }
    return s;
}

// A default tensor is a single zero of rank 0 on the CPU, so it has readable storage like any
// other.
Tensor::Tensor() : Tensor(detail::Storage::on_host(1), 0, {}, {}, Device::cpu()) { data_->host[0] = 0.0f; }

// Takes the parts as given and checks nothing. Callers must make sure that offset and strides stay
// within the storage for every index of the shape.
Tensor::Tensor(std::shared_ptr<detail::Storage> data, std::size_t offset, Shape shape,
               std::vector<std::size_t> strides, Device device)
    : data_(std::move(data)), offset_(offset), shape_(std::move(shape)), strides_(std::move(strides)), device_(device) {}

std::expected<Tensor, Error> Tensor::from_vec(std::vector<float> values, Shape shape, Device device) {
    if (values.size() != element_count(shape))
        return std::unexpected(message("cannot make a tensor of shape " + shape_text(shape) + " from " +
                                       std::to_string(values.size()) + " values"));
    // Values made for a GPU device (weights above all) live there alone, unless no buffer of
    // the device holds them (then the operations on them run on the CPU).
    if (device.is_gpu() && !values.empty() && values.size() <= largest_buffer(device))
        return detail::uploaded(std::move(values), std::move(shape), device);
    // Empty values come here for a GPU device too; uninitialized() still allocates one float for
    // them.
    Tensor t = uninitialized(std::move(shape), device);
    std::copy(values.begin(), values.end(), t.data_->host.get());
    return t;
}

// Up to 32,768 values are filled on the calling thread. Larger tensors are filled through
// par_chunks, where each part is a separate span and so no two writes meet.
Tensor Tensor::full(float value, Shape shape, Device device) {
    Tensor t = uninitialized(std::move(shape), device);
    const auto v = t.mutable_values();
    if (v.size() <= 32768) {
        std::fill(v.begin(), v.end(), value);
        return t;
    }
    (void)base::par_chunks(v, 16384, [&](std::size_t, std::span<float> part) { std::fill(part.begin(), part.end(), value); });
    return t;
}

Tensor Tensor::uninitialized(Shape shape, Device device) {
    // Not filled: the kernels write every value, and large score tensors would pay twice.
    const std::size_t n = std::max<std::size_t>(element_count(shape), 1);
    // The strides must be computed before the shape is moved into the constructor below.
    auto strides = dense_strides(shape);
    return Tensor(detail::Storage::on_host(n), 0, std::move(shape), std::move(strides), std::move(device));
}

// Wraps storage that already holds dense row-major values starting at offset 0. The size is not
// checked against the shape, so the storage must hold at least that many floats.
Tensor Tensor::over(std::shared_ptr<detail::Storage> storage, Shape shape, Device device) {
    auto strides = dense_strides(shape);
    return Tensor(std::move(storage), 0, std::move(shape), std::move(strides), std::move(device));
}

// Meant for a tensor just made by uninitialized(), full() or the like. Views share storage, so a
// write here would show in each of them, and any device copy is dropped.
std::span<float> Tensor::mutable_values() { return {data_->writable() + offset_, elements()}; }

// Gives elements() consecutive floats from the offset and ignores the strides, so a strided view
// has to go through contiguous() first, as to_vec() does.
std::span<const float> Tensor::values() const { return {data_->host_values() + offset_, elements()}; }

// Points at the view's first value; a caller with a strided view steps from here by its strides.
// The first call may have to read the values back from the device.
const float* Tensor::base() const { return data_->host_values() + offset_; }

// Compares the strides with the dense ones from the last dimension backwards. A dimension of one
// is skipped because its index is always 0 and its stride never counts. The offset plays no part,
// so rows narrowed from a dense matrix still pass.
bool Tensor::is_contiguous() const noexcept {
    std::size_t step = 1;
    for (std::size_t i = shape_.size(); i-- > 0;) {
        if (shape_[i] != 1 && strides_[i] != step) return false;
        step *= shape_[i];
    }
    return true;
}

// A contiguous tensor keeps its storage and offset and only gets new strides. Other views are
// copied dense first, since their strides need not fit the new shape.
std::expected<Tensor, Error> Tensor::reshape(Shape shape) const {
    if (element_count(shape) != elements())
        return std::unexpected(
            message("cannot reshape a tensor of shape " + shape_text(shape_) + " to " + shape_text(shape)));
    const Tensor dense = contiguous();
    auto strides = dense_strides(shape);
    return Tensor(dense.data_, dense.offset_, std::move(shape), std::move(strides), device_);
}

// Moves no values: the result shares the storage and reorders shape and strides. Stored as {4, 6,
// 5} with strides {30, 5, 1}, order {2, 1, 0} gives shape {5, 6, 4} with strides {1, 5, 30}.
std::expected<Tensor, Error> Tensor::permute(const std::vector<std::size_t>& order) const {
    if (order.size() != rank())
        return std::unexpected(message("permutation of " + std::to_string(order.size()) +
                                       " dimensions for a tensor of shape " + shape_text(shape_)));
    std::vector<bool> seen(rank(), false);
    Shape shape(rank());
    std::vector<std::size_t> strides(rank());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The order has exactly rank() entries, so rejecting values out of range and repeats
        // leaves only true permutations. The range test must come first, as it guards the index
        // into seen.
        if (order[i] >= rank() || seen[order[i]])
            return std::unexpected(message("bad permutation for a tensor of shape " + shape_text(shape_)));
        seen[order[i]] = true;
        shape[i] = shape_[order[i]];
        strides[i] = strides_[order[i]];
    }
    return Tensor(data_, offset_, std::move(shape), std::move(strides), device_);
}

// Swaps two entries of the identity order and leaves the rest to permute(), so this is a view too.
// Equal a and b give the same layout back.
std::expected<Tensor, Error> Tensor::transpose(std::size_t a, std::size_t b) const {
    if (a >= rank() || b >= rank())
        return std::unexpected(message("cannot swap dimensions " + std::to_string(a) + " and " + std::to_string(b) +
                                       " of a tensor of shape " + shape_text(shape_)));
    std::vector<std::size_t> order(rank());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::swap(order[a], order[b]);
    return permute(order);
}

std::expected<Tensor, Error> Tensor::narrow(std::size_t axis, std::size_t start, std::size_t length) const {
    // Start is checked before the subtraction, which would otherwise wrap around. Comparing length
    // with what remains also avoids an overflow in start + length. A length of zero is allowed,
    // even at the very end.
    if (axis >= rank() || start > shape_[axis] || length > shape_[axis] - start)
        return std::unexpected(message("cannot take " + std::to_string(length) + " from " + std::to_string(start) +
                                       " of dimension " + std::to_string(axis) + " of a tensor of shape " +
                                       shape_text(shape_)));
    Shape shape = shape_;
    shape[axis] = length;
    // Only the offset and one dimension change. Taking 3 from 2 of the last dimension of a dense
    // {4, 6} moves the offset by 2 and keeps strides {6, 1}, so the view is no longer contiguous.
    return Tensor(data_, offset_ + start * strides_[axis], std::move(shape), strides_, device_);
}

// Lines the dimensions up from the last one. New leading dimensions and stretched ones get stride
// 0, so each index there reads the same value: {3, 1} with strides {1, 1} seen as {2, 3, 4} gets
// strides {0, 1, 0}.
std::expected<Tensor, Error> Tensor::broadcast_as(const Shape& shape) const {
    if (shape.size() < rank())
        return std::unexpected(message("cannot broadcast " + shape_text(shape_) + " to " + shape_text(shape)));
    const std::size_t lead = shape.size() - rank();
    std::vector<std::size_t> strides(shape.size(), 0);
    for (std::size_t i = 0; i < rank(); ++i) {
        if (shape_[i] == shape[lead + i])
            strides[lead + i] = strides_[i];
        else if (shape_[i] != 1)
            return std::unexpected(message("cannot broadcast " + shape_text(shape_) + " to " + shape_text(shape)));
    }
    return Tensor(data_, offset_, shape, std::move(strides), device_);
}

// Returns the same storage when the view is already dense, so the result is not always a private
// copy. Otherwise the values are gathered in row-major order, on the device when it takes the
// operation.
Tensor Tensor::contiguous() const {
    if (is_contiguous()) return *this;
    if (detail::gpu::takes(*this, {}, elements())) return detail::gpu::contiguous(*this);
    Tensor out = uninitialized(shape_, device_);
    float* dst = out.mutable_values().data();
    const float* src = base();
    // The walk merges dimensions where it can. A stored {6, 4} seen as {4, 6} has strides {1, 4},
    // which do not merge, giving 4 rows of 6 values read 4 apart.
    const auto w = detail::make_walk<1>(shape_, {strides_});
    const std::size_t length = w.row_length(), step = w.row_stride(0);
    detail::for_rows(w, [&](std::size_t row, const std::array<std::size_t, 1>& off) {
        const float* s = src + off[0];
        // Rows may run in parallel and in any order, so each finds its own place from its number
        // and writes a range no other row touches.
        float* d = dst + row * length;
        for (std::size_t i = 0; i < length; ++i) d[i] = s[i * step];
    });
    return out;
}

// Storage holds floats only, so the requested type is ignored and the result shares the same
// values.
std::expected<Tensor, Error> Tensor::to_dtype(DType) const { return *this; }

std::expected<Tensor, Error> Tensor::to_device(Device device) const {
    // Values never change, so the copy on the other side is made when first needed.
    return Tensor(data_, offset_, shape_, strides_, std::move(device));
}

// Values come in the view's own row-major order, not in the order of the storage.
std::vector<float> Tensor::to_vec() const {
    const Tensor dense = contiguous();
    const auto v = dense.values();
    return {v.begin(), v.end()};
}

// Parts must agree in rank and in every dimension but the axis, whose lengths add up. The result
// takes the device of the first part.
std::expected<Tensor, Error> cat(std::span<const Tensor> parts, std::size_t axis) {
    if (parts.empty()) return std::unexpected(message("nothing to concatenate"));
    const Shape& first = parts[0].shape();
    if (axis >= first.size())
        return std::unexpected(message("cannot concatenate along dimension " + std::to_string(axis) +
                                       " tensors of shape " + shape_text(first)));
    Shape shape = first;
    shape[axis] = 0;
    for (const Tensor& p : parts) {
        bool same = p.rank() == first.size();
        for (std::size_t i = 0; same && i < first.size(); ++i) same = i == axis || p.dim(i) == first[i];
        if (!same)
            return std::unexpected(message("cannot concatenate tensors of shapes " + shape_text(first) + " and " +
                                           shape_text(p.shape()) + " along dimension " + std::to_string(axis)));
        shape[axis] += p.dim(axis);
    }
    bool on_device = detail::gpu::takes(parts[0], {}, element_count(shape));
    // One part that the device does not take sends the whole operation to the CPU loop below.
    for (const Tensor& p : parts) on_device = on_device && detail::gpu::takes(parts[0], {&p}, 0);
    if (on_device) return detail::gpu::cat(parts, axis, shape);
    Tensor out = Tensor::uninitialized(shape, parts[0].device());
    float* dst = out.mutable_values().data();
    // Joining {2, 3, 4}, {2, 4, 4} and {2, 2, 4} along dimension 1 gives {2, 9, 4}: outer is 2,
    // inner is 4 and an output row is 36 floats. The parts start at 0, 12 and 28 within each
    // output row.
    std::size_t outer = 1, inner = 1;
    for (std::size_t i = 0; i < axis; ++i) outer *= shape[i];
    for (std::size_t i = axis + 1; i < shape.size(); ++i) inner *= shape[i];
    const std::size_t out_row = shape[axis] * inner;
    std::size_t at = 0;
    for (const Tensor& p : parts) {
        const Tensor dense = p.contiguous();
        const float* src = dense.base();
        const std::size_t row = p.dim(axis) * inner;
        for (std::size_t o = 0; o < outer; ++o) std::copy_n(src + o * row, row, dst + o * out_row + at);
        at += row;
    }
    return out;
}

}  // namespace zorva::tensor
