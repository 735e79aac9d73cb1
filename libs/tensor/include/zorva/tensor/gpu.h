#pragma once
// The GPU device over Vulkan: the tensor kernels compiled on a device of their own. Tensors
// on it keep their values in device buffers between kernels; a weight is uploaded on its
// first use and kept, and values come back to the host only when read there.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "zorva/gpu/ctx.h"
#include "zorva/tensor/error.h"
#include "zorva/tensor/tensor.h"

namespace zorva::tensor {

// The first adapter of the build's backends; the context's rule holds (a software adapter
// only when the options allow one).
std::expected<Device, Error> gpu_device(const gpu::ctx::Options& options = gpu::ctx::Options::from_env());
// The adapter's name, or "CPU".
std::string device_name(const Device& device);
// The most values one buffer of the device may hold (no bound on the CPU).
std::size_t largest_buffer(const Device& device);
// A failure of the GPU device recorded on this thread (lost, out of memory, a buffer too
// large) since the last call, as the error of the work that ran: its results are not to be
// trusted. Nothing on the CPU.
std::optional<Error> take_device_error();

}  // namespace zorva::tensor
