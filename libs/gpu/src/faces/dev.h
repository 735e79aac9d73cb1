#pragma once
// The face accelerator's own device, made once per process, with its kernels; and the device
// buffers its caches keep.

#include <expected>
#include <map>
#include <memory>
#include <string>

#include "vk/vk.h"
#include "zorva/gpu/faces/plan.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::faces {

struct Dev {
    std::string name;  // the adapter's
    std::string backend;
    ctx::AdapterType type = ctx::AdapterType::other;
    std::shared_ptr<vk::Device> device;
    std::uint64_t binding = 0;  // the smaller of the largest binding and the largest buffer
    std::uint64_t buffer = 0;   // the largest buffer
    std::uint32_t workgroups = 0;
    kernels::ParamBlock params = kernels::ParamBlock::uniform;
    kernels::Reads reads = kernels::Reads::storage;
    VkDescriptorSetLayout set = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::map<std::string, VkPipeline, std::less<>> pipelines;  // by entry point
    std::array<bool, 4> texel{};                               // per operand binding
    vk::Buffer unused;

    // The limits plans use (a test may lower the workgroup count).
    Limits limits() const;
};

// The device, or why there is none: broken, switched off, closing, or the creation's error
// (kept for the run).
std::expected<std::shared_ptr<const Dev>, std::string> dev();

// Device memory that lives as long as its owner; destroyed once the work using it is done.
struct DeviceBuffer {
    std::shared_ptr<vk::Device> device;
    vk::Buffer buffer;
    DeviceBuffer(std::shared_ptr<vk::Device> d, vk::Buffer b) : device(std::move(d)), buffer(b) {}
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;
    ~DeviceBuffer() {
        if (buffer.handle) device->destroy(buffer);
    }
};

struct Resident {
    std::shared_ptr<DeviceBuffer> weights, bias;
};

}  // namespace zorva::gpu::faces
