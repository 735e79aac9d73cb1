#pragma once
// The GPU device's context: the device with the tensor kernels, buffers of tensors' values on
// it, and the one way kernels run (each submitted at once, so a buffer dropped afterwards
// goes back to the pool behind all work that reads it).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/gpu/ctx.h"
#include "zorva/tensor/error.h"
#include "zorva/tensor/tensor.h"

namespace zorva::tensor::detail {

class DeviceBuffer {
public:
    explicit DeviceBuffer(::zorva::gpu::ctx::Buf buf) : buf_(std::move(buf)) {}
    const ::zorva::gpu::ctx::Buf& buf() const noexcept { return buf_; }

private:
    ::zorva::gpu::ctx::Buf buf_;
};

class GpuContext {
public:
    explicit GpuContext(::zorva::gpu::ctx::Gpu gpu) : gpu_(std::move(gpu)) {}
    const ::zorva::gpu::ctx::Gpu& gpu() const noexcept { return gpu_; }

    // A kernel over `invocations` threads laid out as lin_index expects.
    void run(std::string_view kernel, std::span<const std::uint32_t> params,
             std::initializer_list<const ::zorva::gpu::ctx::Buf*> buffers, std::uint64_t invocations) const;
    // A kernel with one workgroup per item (rows of a reduction), on a 2-D grid.
    void run_per_group(std::string_view kernel, std::span<const std::uint32_t> params,
                       std::initializer_list<const ::zorva::gpu::ctx::Buf*> buffers, std::uint64_t groups) const;
    void run_groups(std::string_view kernel, std::span<const std::uint32_t> params,
                    std::initializer_list<const ::zorva::gpu::ctx::Buf*> buffers, std::array<std::uint32_t, 3> groups) const;
    // The first n values of a buffer; zeros after a failure (recorded on this thread).
    std::vector<float> read(const ::zorva::gpu::ctx::Buf& buf, std::size_t n) const;

private:
    ::zorva::gpu::ctx::Gpu gpu_;
};

// The kernels of the tensor layer.
std::span<const ::zorva::gpu::kernels::Module> tensor_modules();

// The buffer of a tensor's values on `context`'s device (whatever device the tensor names),
// uploaded first when only the host or another device holds them.
std::shared_ptr<const DeviceBuffer> buffer_of(const Tensor& t, const std::shared_ptr<const GpuContext>& context);
// A fresh dense tensor of `shape` on the device whose values a kernel writes.
Tensor fresh(const Device& device, Shape shape);
// The values uploaded at once, with no host copy kept (a weight read from its file); kept on
// the host when the upload fails (the failure is recorded on this thread).
Tensor uploaded(std::vector<float> values, Shape shape, const Device& device);
// The GPU failure recorded on this thread, taken, as an error.
std::optional<Error> take_device_error();

}  // namespace zorva::tensor::detail
