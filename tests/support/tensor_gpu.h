#pragma once
// The tensor layer's GPU device the tests run on: lavapipe (allowed by the tests' switch) with
// validation, once reading its inputs through texel buffers as a software device does and once
// through storage buffers as a GPU does. Without a Vulkan device the tests fail, never skip.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "zorva/gpu/testing.h"
#include "zorva/tensor/gpu.h"

namespace tensor_gpu {

// Beside the test program, so that every device and child compiles each kernel once.
inline std::filesystem::path kernels_folder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::temp_directory_path() : self.parent_path()) / "tensor_kernels";
}

inline zorva::gpu::ctx::Options software() {
    zorva::gpu::ctx::Options o;
    o.allow_software = true;
    o.validation = true;
    return o;
}

inline zorva::tensor::Device open_device(bool storage_reads, zorva::gpu::ctx::Options options = software()) {
    zorva::gpu::testing::keep_kernels_in(kernels_folder());
    zorva::gpu::testing::force_storage_reads(storage_reads);
    auto d = zorva::tensor::gpu_device(options);
    zorva::gpu::testing::force_storage_reads(false);
    if (!d) throw std::runtime_error("no Vulkan device to test on: " + d.error().text());
    return *d;
}

// The process's two devices, made on first use.
inline const zorva::tensor::Device& device(bool storage_reads) {
    static const zorva::tensor::Device texel = open_device(false);
    static const zorva::tensor::Device storage = open_device(true);
    return storage_reads ? storage : texel;
}

}  // namespace tensor_gpu
