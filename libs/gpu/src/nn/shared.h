#pragma once
// What every tile of one denoise runner uses, and the workspaces of the tiles in flight.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nn/dev.h"
#include "zorva/gpu/nn/plan.h"

namespace zorva::gpu::nn {

struct Pipelines {
    VkDescriptorSetLayout conv_set = VK_NULL_HANDLE;
    VkPipelineLayout conv_layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout pool_set = VK_NULL_HANDLE;
    VkPipelineLayout pool_layout = VK_NULL_HANDLE;
    std::map<Kernel, VkPipeline> conv;
    VkPipeline pool = VK_NULL_HANDLE;
};

// One tile in flight: a buffer per slot, the input, output and read-back buffers, and a bound
// set per step. `serial` is its last submission: it may not be freed before that is done.
struct Workspace {
    std::vector<vk::Buffer> slots;
    vk::Buffer input, output, readback;
    VkDescriptorPool descriptors = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> sets;
    std::uint64_t serial = 0;
};

struct Shared {
    std::shared_ptr<const Dev> dev;
    std::vector<Step> steps;
    std::vector<std::uint64_t> slots;
    std::uint64_t tile = 0;
    std::uint64_t channels = 0;
    std::size_t input_len = 0;   // floats
    std::size_t output_len = 0;  // floats
    Pipelines pipelines;
    std::vector<std::pair<vk::Buffer, vk::Buffer>> layers;  // weights, biases
    std::vector<vk::Buffer> params;                          // per step
    vk::Buffer dummy;

    std::mutex idle_lock;
    std::vector<std::unique_ptr<Workspace>> idle;
    std::mutex count_lock;
    std::size_t count = 0;
    std::condition_variable returned;
    // Workspaces dropped while their last submission may still run.
    std::mutex parked_lock;
    std::vector<std::unique_ptr<Workspace>> parked;

    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared();

    // A new workspace; device errors go to the open scopes (an incomplete one is dropped).
    std::unique_ptr<Workspace> workspace();
    // Frees it once its work is done, parks it until then.
    void drop(std::unique_ptr<Workspace> ws);
    // Frees the parked workspaces whose work is done (or whose device is lost).
    void sweep();
};

inline constexpr std::size_t MAX_WORKSPACES = 2;

}  // namespace zorva::gpu::nn
