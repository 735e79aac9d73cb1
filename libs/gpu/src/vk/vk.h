#pragma once
// A thin wrapper over Vulkan, shaped like the WebGPU operations the render uses: an instance
// with its adapters, a device with error scopes and loss and error notifications, buffers,
// and encoder kits (a command buffer with its descriptor sets and parameter arena) that are
// submitted under a fence and recycled once it signals. Private to the library.

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/gpu/ctx.h"

namespace zorva::gpu::vk {

enum class Filter : std::uint8_t { out_of_memory, validation, internal };

// "VK_ERROR_DEVICE_LOST"
std::string_view result_name(VkResult r);

class Device;

struct Adapter {
    VkPhysicalDevice handle = VK_NULL_HANDLE;
    std::string name;
    ctx::AdapterType type = ctx::AdapterType::other;
    ctx::Limits limits;
    std::uint32_t queue_family = 0;
    VkDeviceSize offset_alignment = 16;  // of a parameter block, whether uniform or storage
    VkDeviceSize uniform_range = 0;      // bytes one uniform binding may see
    // Uniform texel buffers: elements one may see, bindings a stage may have, and whether
    // R32_SFLOAT and R32_UINT may be read through them.
    std::uint32_t texel_elements = 0;
    std::uint32_t texel_bindings = 0;
    bool texel_formats = false;
    VkPhysicalDeviceMemoryProperties memory{};
};

class Instance {
public:
    static std::expected<std::shared_ptr<Instance>, std::string> create(bool validation);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    VkInstance handle() const { return instance_; }
    bool debug_utils() const { return debug_utils_; }
    // Ranked: discrete, integrated, virtual, CPU, other.
    std::vector<Adapter> adapters() const;
    // Where validation-layer messages go.
    void attach(Device* device);

private:
    Instance() = default;
    static VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                     VkDebugUtilsMessageTypeFlagsEXT types,
                                                     const VkDebugUtilsMessengerCallbackDataEXT* data, void* self);
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    bool debug_utils_ = false;
    std::atomic<Device*> device_{nullptr};
};

enum class Use : std::uint8_t { storage, params, readback, staging };

// The formats a storage buffer is viewed in as a uniform texel buffer.
enum class View : std::uint8_t { f32, u32 };

struct Buffer {
    VkBuffer handle = VK_NULL_HANDLE;
    // Whole-buffer views, made with it on a device that reads through texel buffers.
    std::array<VkBufferView, 2> views{};
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;  // persistently mapped (arenas, staging, host-visible storage)
    bool host_visible = false;
    bool coherent = true;
};

struct Fence;

// One command buffer being recorded or in flight, with the descriptor pools and parameter
// arena its dispatches use. One thread records into a kit at a time.
struct Kit {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> descriptor_pools;
    std::size_t descriptor_pool = 0;
    struct Chunk {
        Buffer buffer;
        VkDeviceSize used = 0;
    };
    std::vector<Chunk> chunks;
    std::size_t chunk = 0;
    std::vector<Buffer> doomed;  // destroyed once the kit's work is done
    bool recording = false;
    bool broken = false;  // a recording call failed: submitting it is skipped
};

struct Callbacks {
    std::function<void(const std::string& message)> uncaught;
    std::function<void(const std::string& reason, const std::string& message)> lost;
};

enum class WaitResult : std::uint8_t { done, timed_out, failed };

class Device {
public:
    // With `texel_views`, storage buffers may also be read as uniform texel buffers, through
    // the views each one is made with.
    static std::expected<std::shared_ptr<Device>, std::string> create(std::shared_ptr<Instance> instance,
                                                                      const Adapter& adapter, Callbacks callbacks,
                                                                      bool texel_views = false);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    VkDevice handle() const { return device_; }
    const Adapter& adapter() const { return adapter_; }
    bool lost() const { return lost_.load(std::memory_order_acquire); }

    // Routes a result: out of memory to the OOM scope, device loss to the loss notification,
    // other errors to the internal scope. True on success. Test hooks may turn a success into
    // an injected error here.
    bool check(VkResult r, std::string_view what);
    void report(Filter filter, std::string text);
    void push_scope(Filter filter);
    // The error the innermost scope caught; scopes of this device only.
    std::optional<std::string> pop_scope();

    void set_name(VkObjectType type, std::uint64_t handle, const char* name) const;

    // A buffer of `size` bytes, its contents copied in when given; an empty record when
    // creation failed (reported). Memory allocations past the device's count fail as out of
    // memory.
    Buffer create_buffer(VkDeviceSize size, Use use, std::span<const std::byte> contents = {});
    // Once the last submitted work is done (or the device is lost).
    void destroy(Buffer buffer);
    std::uint32_t allocations() const { return allocations_.load(std::memory_order_relaxed); }

    std::unique_ptr<Kit> begin();
    // Parameter words into the kit's arena, `stride` bytes apart (the bytes between are 0): its
    // buffer, offset and range.
    VkDescriptorBufferInfo params(Kit& kit, std::span<const std::uint32_t> words, VkDeviceSize stride);
    VkDescriptorSet descriptor_set(Kit& kit, VkDescriptorSetLayout layout);
    void barrier(Kit& kit) const;
    void begin_label(Kit& kit, const char* label) const;
    void end_label(Kit& kit) const;
    bool end(Kit& kit);
    // Submits the kits under one fence; 0 when nothing was submitted.
    std::uint64_t submit(std::vector<std::unique_ptr<Kit>> kits);
    // Gives a kit back unsubmitted.
    void discard(std::unique_ptr<Kit> kit);
    std::uint64_t submitted() const { return submitted_.load(std::memory_order_acquire); }
    // Waits for the work of submission `serial` and everything before it.
    WaitResult wait(std::uint64_t serial, std::chrono::nanoseconds limit, std::string* error);
    // Recycles the kits and buffers whose work is done, without waiting.
    void poll();
    // Waits for all submitted work (nothing once the device is lost), then recycles.
    void wait_idle();

private:
    Device() = default;
    std::optional<std::uint32_t> memory_type(std::uint32_t bits, Use use) const;
    void lose(std::string message);
    void reset(Kit& kit);
    void destroy_now(Buffer& buffer);
    void destroy_kit(Kit& kit);
    bool upload_staged(Buffer& target, std::span<const std::byte> contents);

    std::shared_ptr<Instance> instance_;
    Adapter adapter_;
    Callbacks callbacks_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::mutex queue_lock_;
    std::atomic<bool> lost_{false};
    std::atomic<std::uint32_t> allocations_{0};
    bool texel_views_ = false;

    struct InFlight {
        std::uint64_t serial = 0;
        std::shared_ptr<Fence> fence;
        std::vector<std::unique_ptr<Kit>> kits;
    };
    struct Doomed {
        std::uint64_t serial = 0;
        Buffer buffer;
    };
    std::mutex flight_lock_;
    std::deque<InFlight> in_flight_;
    std::vector<Doomed> doomed_;
    std::atomic<std::uint64_t> submitted_{0};
    std::atomic<std::uint64_t> completed_{0};

    std::mutex free_lock_;
    std::vector<std::unique_ptr<Kit>> free_kits_;

    PFN_vkSetDebugUtilsObjectNameEXT set_name_ = nullptr;
    PFN_vkCmdBeginDebugUtilsLabelEXT begin_label_ = nullptr;
    PFN_vkCmdEndDebugUtilsLabelEXT end_label_ = nullptr;
};

}  // namespace zorva::gpu::vk
