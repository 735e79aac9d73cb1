#pragma once
// The denoise module's own device, made once per process, and its broken state.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "vk/vk.h"
#include "zorva/gpu/backend.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::nn {

struct Dev {
    std::string name;  // the adapter's
    std::string backend;
    ctx::AdapterType type = ctx::AdapterType::other;
    std::shared_ptr<vk::Device> device;
    std::uint64_t buffer_limit = 0;  // the largest binding or buffer, at most 2^31 bytes
    kernels::ParamBlock params = kernels::ParamBlock::uniform;
    kernels::Reads reads = kernels::Reads::storage;
};

// The device, or why there is none: broken, switched off, closing, or the creation's error
// (kept for the run).
std::expected<std::shared_ptr<const Dev>, std::string> dev();

// The device on the first adapter of `backends` that suits (software ones only when allowed).
std::expected<std::shared_ptr<const Dev>, std::string> make_device(backend::Backends backends);

}  // namespace zorva::gpu::nn
