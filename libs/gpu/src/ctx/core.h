#pragma once
// The shared state behind a `Gpu` handle, and the one door to the private members of the
// public handle types.

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vk/vk.h"
#include "zorva/gpu/ctx.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::ctx {

inline constexpr std::uint64_t MIB = 1 << 20;

struct Kernel {
    VkPipeline pipeline = VK_NULL_HANDLE;  // every feature switched on
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    std::uint32_t buffers = 0;
    // Per buffer binding: the view it is read through as a uniform texel buffer, or none for
    // a storage buffer.
    std::vector<std::optional<vk::View>> views;
    std::uint32_t features = 0;
    std::vector<std::uint32_t> spirv;  // kept when there are features, for the variants
};

struct Core {
    std::shared_ptr<vk::Device> device;
    std::string adapter_name;
    AdapterType type = AdapterType::other;
    Limits limits;
    std::uint64_t storage_limit = 0;
    std::map<std::string, Kernel, std::less<>> kernels;
    // Whether dispatches that name their features get a pipeline with the others compiled out.
    bool specialise = false;
    std::mutex variant_lock;
    std::map<std::pair<std::string, std::vector<std::uint32_t>>, VkPipeline, std::less<>> variants;
    kernels::ParamBlock params = kernels::ParamBlock::uniform;
    kernels::Reads reads = kernels::Reads::storage;
    std::vector<VkPipelineLayout> pipeline_layouts;
    std::vector<VkDescriptorSetLayout> set_layouts;
    vk::Buffer dummy;

    std::mutex pool_lock;
    std::vector<Tracked> pool;  // oldest first
    std::uint64_t pool_bytes = 0;

    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core();

    // Counts a new device buffer in the allocated bytes; an empty record stays empty.
    Tracked track(vk::Buffer buffer);
    // Returns given-back buffers to the pool, or to this thread's retired list inside a render.
    void give_back(Tracked tracked);
    // This thread's retired buffers of this device go to the pool.
    void recycle_retired();
    void add_to_pool(std::vector<Tracked> list);
    void trim(std::uint64_t limit);
    bool usable() const;
    Buf placeholder(std::shared_ptr<Core> self, std::size_t n);
    // The kernel's pipeline for these feature values, made on first use; null when that failed
    // (reported to the scopes).
    VkPipeline variant(const std::string& name, const Kernel& kernel, std::span<const std::uint32_t> values);
};

struct Access {
    static const vk::Buffer* buffer(const Tracked& t) { return t.buffer_.get(); }
    static const vk::Buffer* buffer(const Buf& b) { return b.tracked_ ? buffer(*b.tracked_) : nullptr; }
    static const std::shared_ptr<vk::Device>& device(const Tracked& t) { return t.device_; }
    static Tracked make_tracked(std::shared_ptr<vk::Device> device, vk::Buffer buffer);
    static Buf make_buf(std::shared_ptr<Core> core, std::optional<Tracked> tracked, std::size_t len);
    static CommandBuffer make_command_buffer(std::shared_ptr<Core> core, std::unique_ptr<vk::Kit> kit);
    static Encoder make_encoder(std::shared_ptr<Core> core, std::unique_ptr<vk::Kit> kit);
    static std::unique_ptr<vk::Kit> take_kit(Encoder& e) { return std::move(e.kit_); }
    static std::unique_ptr<vk::Kit> take_kit(CommandBuffer& c) { return std::move(c.kit_); }
    static vk::Kit* kit(Encoder& e) { return e.kit_.get(); }
    static const std::shared_ptr<Core>& core(const Gpu& g) { return g.core_; }
};

inline VkDescriptorType param_descriptor(kernels::ParamBlock block) {
    return block == kernels::ParamBlock::uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

// A compute pipeline of the words with entry point "main", its boolean specialisation
// constants 0, 1, ... set to `features` (none: their defaults), labelled `name`; null when it
// failed (reported to the scopes).
VkPipeline make_pipeline(vk::Device& device, std::span<const std::uint32_t> spirv, VkPipelineLayout layout,
                         std::span<const std::uint32_t> features, const std::string& name);

// Submits and recycles the thread's retired buffers; the submission's serial, 0 when nothing
// was submitted.
std::uint64_t submit_kits(Core& core, std::vector<std::unique_ptr<vk::Kit>> kits);

}  // namespace zorva::gpu::ctx
