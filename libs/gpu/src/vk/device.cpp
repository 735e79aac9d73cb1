/*
 * Creates and tears down the logical Vulkan device, makes its buffers and routes its errors.
 * Results of Vulkan calls go through check, which turns a failure into either a device loss or a
 * report. A report lands in the calling thread's innermost matching error scope, or in the
 * uncaught callback when there is none. Each buffer has a memory allocation of its own, counted
 * against the adapter's limit. A buffer given up while submitted work is unfinished waits in
 * doomed_ under the number of the last submission, since the GPU may still be using it.
 */
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "hooks.h"
#include "vk/vk.h"

namespace zorva::gpu::vk {
namespace {

struct ScopeEntry {
    const Device* device;
    Filter filter;
    std::optional<std::string> error;
};

// Error scopes are per thread, as WebGPU's are per device and thread.
thread_local std::vector<ScopeEntry> open_scopes;

// VK_ERROR_TOO_MANY_OBJECTS belongs here because vkAllocateMemory returns it when the limit on
// live allocations is reached.
bool out_of_memory(VkResult r) {
    return r == VK_ERROR_OUT_OF_DEVICE_MEMORY || r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_TOO_MANY_OBJECTS;
}

// Storage buffers can be copied from and to, for read-backs and staged uploads. Parameter buffers
// carry storage usage as well, so that the same buffer can be bound either way.
VkBufferUsageFlags usage_of(Use use) {
    switch (use) {
        case Use::storage:
            return VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        case Use::params: return VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        case Use::readback: return VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        case Use::staging: return VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    }
    return 0;
}

}  // namespace

std::expected<std::shared_ptr<Device>, std::string> Device::create(std::shared_ptr<Instance> instance,
                                                                   const Adapter& adapter, Callbacks callbacks,
                                                                   bool texel_views) {
    std::shared_ptr<Device> self(new Device());
    self->texel_views_ = texel_views;
    self->instance_ = std::move(instance);
    self->adapter_ = adapter;
    self->callbacks_ = std::move(callbacks);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = adapter.queue_family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkPhysicalDeviceFeatures offered{};
    vkGetPhysicalDeviceFeatures(adapter.handle, &offered);
    // Starts with every feature off and asks only for what the adapter offers, since
    // vkCreateDevice fails on a feature that is not supported.
    VkPhysicalDeviceFeatures features{};
    // Out-of-range reads and writes of a kernel stay inside its buffers.
    features.robustBufferAccess = offered.robustBufferAccess;
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.pEnabledFeatures = &features;
    if (const VkResult r = vkCreateDevice(adapter.handle, &info, nullptr, &self->device_); r != VK_SUCCESS)
        return std::unexpected(fmt::format("vkCreateDevice: {}", result_name(r)));
    vkGetDeviceQueue(self->device_, adapter.queue_family, 0, &self->queue_);
    // Without debug utils these pointers are left unset, and set_name then does nothing.
    if (self->instance_->debug_utils()) {
        const auto get = [&](const char* name) { return vkGetInstanceProcAddr(self->instance_->handle(), name); };
        self->set_name_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(get("vkSetDebugUtilsObjectNameEXT"));
        self->begin_label_ = reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(get("vkCmdBeginDebugUtilsLabelEXT"));
        self->end_label_ = reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(get("vkCmdEndDebugUtilsLabelEXT"));
    }
    // From here on validation messages reach report on this device; earlier ones go to the log.
    self->instance_->attach(self.get());
    self->set_name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(self->device_), "zorva");
    return self;
}

// Vulkan wants every child object gone before vkDestroyDevice, and none destroyed while the GPU
// uses it. Hence the order: wait for idle, destroy the kits in flight, the doomed buffers and the
// free kits, then the device. A lost device is not waited for.
Device::~Device() {
    if (!lost()) vkDeviceWaitIdle(device_);
    std::deque<InFlight> flights;
    std::vector<Doomed> doomed;
    {
        std::lock_guard g(flight_lock_);
        flights.swap(in_flight_);
        doomed.swap(doomed_);
    }
    for (auto& f : flights)
        for (auto& k : f.kits) destroy_kit(*k);
    flights.clear();
    for (auto& d : doomed) destroy_now(d.buffer);
    for (auto& k : free_kits_) destroy_kit(*k);
    vkDestroyDevice(device_, nullptr);
    instance_->attach(nullptr);
}

// Returns whether the call worked. Positive codes such as VK_TIMEOUT and VK_INCOMPLETE count as
// success, so a caller that cares about them must look at the result itself.
bool Device::check(VkResult r, std::string_view what) {
    if (hooks::take_lost()) r = VK_ERROR_DEVICE_LOST;
    if (r >= 0) {
        // An injected error is reported but the call still returns true, just as a real validation
        // message does not make a Vulkan call fail.
        if (auto injected = hooks::take_error())
            report(injected->first == hooks::Injected::validation ? Filter::validation : Filter::internal,
                   std::move(injected->second));
        return true;
    }
    const std::string text = fmt::format("{}: {}", what, result_name(r));
    if (r == VK_ERROR_DEVICE_LOST)
        lose(text);
    else
        report(out_of_memory(r) ? Filter::out_of_memory : Filter::internal, text);
    return false;
}

void Device::lose(std::string message) {
    // The exchange lets only the first loss through, so the callback runs once even when several
    // threads hit the lost device together.
    if (lost_.exchange(true, std::memory_order_acq_rel)) return;
    // Vulkan gives no reason for a loss.
    if (callbacks_.lost) callbacks_.lost("Unknown", message);
}

// Searches from the innermost scope outwards, passing over scopes of other devices and other
// filters. With a validation scope opened first and an out_of_memory scope inside it, a validation
// error skips the inner one and lands in the outer.
void Device::report(Filter filter, std::string text) {
    for (auto it = open_scopes.rbegin(); it != open_scopes.rend(); ++it) {
        if (it->device != this || it->filter != filter) continue;
        // A scope keeps its first error and swallows later ones, which are often only consequences
        // of it.
        if (!it->error) it->error = std::move(text);
        return;
    }
    if (callbacks_.uncaught) callbacks_.uncaught(text);
}

void Device::push_scope(Filter filter) { open_scopes.push_back({this, filter, std::nullopt}); }

// Closes this device's innermost scope on the calling thread, so it must run on the thread that
// pushed it. An empty result means that the scope caught nothing or that none was open.
std::optional<std::string> Device::pop_scope() {
    for (auto it = open_scopes.rbegin(); it != open_scopes.rend(); ++it) {
        if (it->device != this) continue;
        auto error = std::move(it->error);
        // base() of a reverse iterator points one past its element, so the step comes first: for
        // the last of three entries it.base() is the end, and std::next(it).base() is index 2.
        open_scopes.erase(std::next(it).base());
        return error;
    }
    return std::nullopt;
}

void Device::set_name(VkObjectType type, std::uint64_t handle, const char* name) const {
    if (!set_name_ || !handle) return;
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name;
    set_name_(device_, &info);
}

// Picks the first type among those allowed by bits that has all the needed and wanted flags, else
// the first with the needed ones. For a readback, if type 1 is visible and coherent and type 2
// visible and cached, type 1 becomes the fallback and type 2 is returned. Nothing comes back if no
// allowed type has the needed flags.
std::optional<std::uint32_t> Device::memory_type(std::uint32_t bits, Use use) const {
    const auto& m = adapter_.memory;
    VkMemoryPropertyFlags need = 0, want = 0;
    switch (use) {
        case Use::storage: want = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
        case Use::params:
        case Use::staging:
            need = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            break;
        case Use::readback:
            need = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            want = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
            break;
    }
    std::optional<std::uint32_t> fallback;
    for (std::uint32_t i = 0; i < m.memoryTypeCount; ++i) {
        if (!(bits & (1u << i))) continue;
        const auto flags = m.memoryTypes[i].propertyFlags;
        if ((flags & need) != need) continue;
        if ((flags & want) == want) return i;
        if (!fallback) fallback = i;
    }
    return fallback;
}

// Failure gives a Buffer with a null handle, and the reason has by then gone to report or lose, so
// callers test the handle. The caller owns the result and gives it back through destroy.
Buffer Device::create_buffer(VkDeviceSize size, Use use, std::span<const std::byte> contents) {
    Buffer b;
    if (hooks::take_out_of_memory()) {
        report(Filter::out_of_memory, "vkAllocateMemory: VK_ERROR_OUT_OF_DEVICE_MEMORY");
        return b;
    }
    if (allocations_.load(std::memory_order_relaxed) >= adapter_.limits.allocations) {
        report(Filter::out_of_memory,
               fmt::format("the device allows {} memory allocations at once", adapter_.limits.allocations));
        return b;
    }
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage_of(use);
    const bool viewed = use == Use::storage && texel_views_;
    if (viewed) info.usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!check(vkCreateBuffer(device_, &info, nullptr, &b.handle), "vkCreateBuffer")) return {};
    b.size = size;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device_, b.handle, &req);
    const auto type = memory_type(req.memoryTypeBits, use);
    if (!type) {
        report(Filter::out_of_memory, "no memory type fits the buffer");
        vkDestroyBuffer(device_, b.handle, nullptr);
        return {};
    }
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = *type;
    if (!check(vkAllocateMemory(device_, &alloc, nullptr, &b.memory), "vkAllocateMemory")) {
        // No memory exists yet and allocations_ has not been raised, so only the handle is undone.
        // The later failures use destroy_now, which also frees the memory and lowers the count.
        vkDestroyBuffer(device_, b.handle, nullptr);
        return {};
    }
    allocations_.fetch_add(1, std::memory_order_relaxed);
    const auto flags = adapter_.memory.memoryTypes[*type].propertyFlags;
    b.host_visible = flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    b.coherent = flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    if (!check(vkBindBufferMemory(device_, b.handle, b.memory, 0), "vkBindBufferMemory")) {
        destroy_now(b);
        return {};
    }
    // A kernel may read the same buffer as floats or as unsigned integers, and a texel view has a
    // fixed format, so each buffer gets one view of each kind, indexed by View.
    if (viewed)
        for (const View v : {View::f32, View::u32}) {
            VkBufferViewCreateInfo view{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
            view.buffer = b.handle;
            view.format = v == View::u32 ? VK_FORMAT_R32_UINT : VK_FORMAT_R32_SFLOAT;
            view.range = VK_WHOLE_SIZE;
            if (!check(vkCreateBufferView(device_, &view, nullptr, &b.views[static_cast<std::size_t>(v)]),
                       "vkCreateBufferView")) {
                destroy_now(b);
                return {};
            }
        }
    // Parameter arenas and staging buffers stay mapped; so do storage buffers in host-visible
    // memory (unified memory), which uploads write and read-backs read in place.
    const bool mapped_storage = use == Use::storage && b.host_visible && !hooks::staging_forced();
    // Readback buffers are not mapped here. Host-visible storage stays unmapped too when a test
    // forces staging, which sends its contents down the upload_staged path below.
    if (use == Use::params || use == Use::staging || mapped_storage) {
        if (!check(vkMapMemory(device_, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped), "vkMapMemory")) {
            destroy_now(b);
            return {};
        }
    }
    if (!contents.empty()) {
        // Contents longer than the buffer are cut: 100 bytes for a buffer of 64 copy 64.
        const auto n = std::min<std::size_t>(contents.size(), size);
        if (b.mapped) {
            std::memcpy(b.mapped, contents.data(), n);
            // Memory that is not coherent needs a flush before the device can see the write. The
            // whole range is given, which avoids the alignment rule for partial flushes.
            if (!b.coherent) {
                VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
                range.memory = b.memory;
                range.size = VK_WHOLE_SIZE;
                vkFlushMappedMemoryRanges(device_, 1, &range);
            }
        } else if (!upload_staged(b, contents.first(n))) {
            destroy_now(b);
            return {};
        }
    }
    return b;
}

// Fills a buffer the CPU cannot write by recording a copy from a mapped staging buffer. It returns
// once the copy is submitted, without waiting for it to run.
bool Device::upload_staged(Buffer& target, std::span<const std::byte> contents) {
    // This calls back into create_buffer, but with no contents and a use that is always mapped, so
    // it goes no deeper.
    Buffer staging = create_buffer(contents.size(), Use::staging);
    if (!staging.handle) return false;
    std::memcpy(staging.mapped, contents.data(), contents.size());
    auto kit = begin();
    if (!kit) {
        destroy_now(staging);
        return false;
    }
    const VkBufferCopy region{0, 0, contents.size()};
    vkCmdCopyBuffer(kit->cmd, staging.handle, target.handle, 1, &region);
    barrier(*kit);
    // The copy reads the staging buffer after this function has returned, so ownership passes to
    // the kit that carries the copy.
    kit->doomed.push_back(staging);
    std::vector<std::unique_ptr<Kit>> kits;
    kits.push_back(std::move(kit));
    return submit(std::move(kits)) != 0;
}

// Frees the buffer at once if no submission is outstanding or the device is lost; otherwise it is
// queued. With 7 submitted and 5 completed it is queued under 7, because any submission up to 7
// may use it.
void Device::destroy(Buffer buffer) {
    if (!buffer.handle) return;
    {
        std::lock_guard g(flight_lock_);
        const auto last = submitted_.load(std::memory_order_acquire);
        if (!lost() && completed_.load(std::memory_order_acquire) < last) {
            doomed_.push_back({last, buffer});
            return;
        }
    }
    destroy_now(buffer);
}

// For buffers the GPU no longer uses. Views go before their buffer and the buffer before its
// memory. Missing parts are skipped, so it also cleans up a half-built buffer, and the final reset
// makes a second call harmless.
void Device::destroy_now(Buffer& b) {
    for (const VkBufferView v : b.views)
        if (v) vkDestroyBufferView(device_, v, nullptr);
    if (b.mapped) vkUnmapMemory(device_, b.memory);
    if (b.handle) vkDestroyBuffer(device_, b.handle, nullptr);
    if (b.memory) {
        vkFreeMemory(device_, b.memory, nullptr);
        allocations_.fetch_sub(1, std::memory_order_relaxed);
    }
    b = {};
}

}  // namespace zorva::gpu::vk
