/*
 * Records GPU work into reusable kits, submits them under fences and recycles them once the work
 * is done. A kit comes from begin, is filled through params, descriptor_set and barrier, and goes
 * to submit or back through discard. Submitted kits stay in in_flight_, ordered by serial, until
 * poll retires them and discard puts them on free_kits_. A failed recording step marks a kit
 * broken, and submit then refuses its whole batch. Where queue_lock_ and flight_lock_ are both
 * needed, queue_lock_ is taken first.
 */
#include <cstring>

#include <fmt/format.h>

#include "hooks.h"
#include "vk/vk.h"

namespace zorva::gpu::vk {

// Destroys its fence with the last shared_ptr to it. A thread inside wait holds its own reference,
// so poll can drop the flight entry while that thread still uses the handle.
struct Fence {
    VkDevice device = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    ~Fence() {
        if (fence) vkDestroyFence(device, fence, nullptr);
    }
};

namespace {

// Parameter words of many dispatches share one arena chunk of this size.
constexpr VkDeviceSize CHUNK_BYTES = 64 * 1024;
// Sets per descriptor pool, and storage descriptors per set at most (binding 0 and nine).
constexpr std::uint32_t SETS_PER_POOL = 256;
constexpr std::uint32_t DESCRIPTORS_PER_SET = 16;

// Rounds v up to a multiple of a, which must not be 0 but need not be a power of two: 100 with 64
// gives 163 / 64 * 64 = 128.
VkDeviceSize align_up(VkDeviceSize v, VkDeviceSize a) { return (v + a - 1) / a * a; }

}  // namespace

std::unique_ptr<Kit> Device::begin() {
    std::unique_ptr<Kit> kit;
    {
        std::lock_guard g(free_lock_);
        if (!free_kits_.empty()) {
            kit = std::move(free_kits_.back());
            free_kits_.pop_back();
        }
    }
    if (!kit) {
        kit = std::make_unique<Kit>();
        VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // Without the flag for resetting single command buffers, a used cmd becomes recordable
        // again only through the pool reset in reset.
        pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool.queueFamilyIndex = adapter_.queue_family;
        if (!check(vkCreateCommandPool(device_, &pool, nullptr, &kit->pool), "vkCreateCommandPool")) return nullptr;
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        alloc.commandPool = kit->pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        if (!check(vkAllocateCommandBuffers(device_, &alloc, &kit->cmd), "vkAllocateCommandBuffers")) {
            destroy_kit(*kit);
            return nullptr;
        }
    }
    VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!check(vkBeginCommandBuffer(kit->cmd, &info), "vkBeginCommandBuffer")) {
        discard(std::move(kit));
        return nullptr;
    }
    kit->recording = true;
    // Vulkan orders nothing between submissions by itself: what earlier work wrote is made
    // visible to this command buffer first.
    barrier(*kit);
    return kit;
}

// A pipeline barrier reaches back over command buffer boundaries to everything submitted earlier
// on the queue, so the one recorded by begin covers previous submissions too. The host is a
// destination because a signalled fence alone does not make device writes visible to mapped reads.
void Device::barrier(Kit& kit) const {
    VkMemoryBarrier b{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT |
                      VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(kit.cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT |
                             VK_PIPELINE_STAGE_HOST_BIT,
                         0, 1, &b, 0, nullptr, 0, nullptr);
}

void Device::begin_label(Kit& kit, const char* label) const {
    if (!begin_label_) return;
    VkDebugUtilsLabelEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
    info.pLabelName = label;
    begin_label_(kit.cmd, &info);
}

void Device::end_label(Kit& kit) const {
    if (end_label_) end_label_(kit.cmd);
}

// Places the words in the current chunk, at an offset rounded up to offset_alignment. With an
// alignment of 64, three words at stride 16 take bytes 0 to 47 and the next block starts at 64. A
// block stays taken until reset, as the GPU reads it when the dispatch runs.
VkDescriptorBufferInfo Device::params(Kit& kit, std::span<const std::uint32_t> words, VkDeviceSize stride) {
    // Vulkan accepts no descriptor range of 0, so even an empty span takes 4 bytes.
    const VkDeviceSize bytes = std::max<VkDeviceSize>(words.size() * stride, 4);
    while (true) {
        if (kit.chunk < kit.chunks.size()) {
            auto& c = kit.chunks[kit.chunk];
            const VkDeviceSize at = align_up(c.used, adapter_.offset_alignment);
            if (at + bytes <= c.buffer.size) {
                auto* to = static_cast<std::byte*>(c.buffer.mapped) + at;
                if (stride == sizeof(std::uint32_t)) {
                    std::memcpy(to, words.data(), words.size_bytes());
                } else {
                    std::memset(to, 0, bytes);
                    for (std::size_t i = 0; i < words.size(); ++i) std::memcpy(to + i * stride, &words[i], sizeof words[i]);
                }
                c.used = at + bytes;
                return {c.buffer.handle, at, bytes};
            }
            // With used at 0, no block of this recording lies in the chunk, so it can be destroyed
            // at once. After the erase, kit.chunk names the next chunk or the end.
            if (c.used == 0) {
                // Too small even when empty: a chunk of its own size takes its place.
                destroy_now(c.buffer);
                kit.chunks.erase(kit.chunks.begin() + static_cast<std::ptrdiff_t>(kit.chunk));
                continue;
            }
            ++kit.chunk;
            continue;
        }
        // The new chunk lands at index kit.chunk, so the next round of the loop writes into it.
        Buffer b = create_buffer(std::max(CHUNK_BYTES, bytes), Use::params);
        if (!b.handle) {
            kit.broken = true;
            return {};
        }
        kit.chunks.push_back({b, 0});
    }
}

// Fills one pool after another and creates a new one when the list runs out. The index grows by
// one at a time, so it never skips past the list's size. Sets are not freed singly; reset empties
// whole pools.
VkDescriptorSet Device::descriptor_set(Kit& kit, VkDescriptorSetLayout layout) {
    while (true) {
        if (kit.descriptor_pool == kit.descriptor_pools.size()) {
            // Binding 0 is a uniform block or one more storage buffer; inputs are storage or
            // uniform texel buffers.
            const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, SETS_PER_POOL * DESCRIPTORS_PER_SET},
                                                  {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, SETS_PER_POOL},
                                                  {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, SETS_PER_POOL * DESCRIPTORS_PER_SET}};
            VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
            info.maxSets = SETS_PER_POOL;
            info.poolSizeCount = texel_views_ ? 3 : 2;
            info.pPoolSizes = sizes;
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (!check(vkCreateDescriptorPool(device_, &info, nullptr, &pool), "vkCreateDescriptorPool")) {
                kit.broken = true;
                return VK_NULL_HANDLE;
            }
            kit.descriptor_pools.push_back(pool);
        }
        VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        alloc.descriptorPool = kit.descriptor_pools[kit.descriptor_pool];
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult r = vkAllocateDescriptorSets(device_, &alloc, &set);
        if (r == VK_SUCCESS) return set;
        // These two results only mean that this pool is used up, so they go to the next pool
        // instead of to check.
        if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL) {
            check(r, "vkAllocateDescriptorSets");
            kit.broken = true;
            return VK_NULL_HANDLE;
        }
        ++kit.descriptor_pool;
    }
}

// Calling it again on an ended kit succeeds, so submit accepts kits the caller has already ended.
bool Device::end(Kit& kit) {
    if (!kit.recording) return true;
    kit.recording = false;
    return check(vkEndCommandBuffer(kit.cmd), "vkEndCommandBuffer");
}

// All or nothing: a lost device, one broken kit or a failed Vulkan call sends every kit to discard
// and returns 0. The pointers must not be null.
std::uint64_t Device::submit(std::vector<std::unique_ptr<Kit>> kits) {
    std::vector<VkCommandBuffer> cmds;
    bool ok = !lost();
    for (auto& k : kits) {
        if (!end(*k) || k->broken) ok = false;
        cmds.push_back(k->cmd);
    }
    auto fence = std::make_shared<Fence>();
    fence->device = device_;
    if (ok) {
        VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        ok = check(vkCreateFence(device_, &info, nullptr, &fence->fence), "vkCreateFence");
    }
    if (ok) {
        VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        info.commandBufferCount = static_cast<std::uint32_t>(cmds.size());
        info.pCommandBuffers = cmds.data();
        std::lock_guard q(queue_lock_);
        if (check(vkQueueSubmit(queue_, 1, &info, fence->fence), "vkQueueSubmit")) {
            // Serials follow the queue's order: the flight list is changed under the queue's lock.
            std::lock_guard g(flight_lock_);
            // fetch_add returns the old count, so the first serial is 1 and 0 stays free to mean
            // nothing was submitted.
            const std::uint64_t serial = submitted_.fetch_add(1, std::memory_order_acq_rel) + 1;
            in_flight_.push_back({serial, std::move(fence), std::move(kits)});
            return serial;
        }
    }
    for (auto& k : kits) discard(std::move(k));
    return 0;
}

// The GPU must not be using the kit any more, because reset recycles its pools and destroys its
// doomed buffers.
void Device::discard(std::unique_ptr<Kit> kit) {
    if (!kit) return;
    if (kit->recording) end(*kit);
    reset(*kit);
    std::lock_guard g(free_lock_);
    free_kits_.push_back(std::move(kit));
}

WaitResult Device::wait(std::uint64_t serial, std::chrono::nanoseconds limit, std::string* error) {
    std::shared_ptr<Fence> fence;
    {
        std::lock_guard g(flight_lock_);
        // Serials ascend, so the last match is the newest submission not past the one asked for.
        // With 5, 6 and 7 in flight, asking for 6 takes its own fence, and 4 finds none and needs
        // no wait. One fence is enough: its signal also covers everything submitted earlier.
        for (const auto& f : in_flight_)
            if (f.serial <= serial) fence = f.fence;
    }
    VkResult r = VK_SUCCESS;
    if (fence && !lost()) {
        r = hooks::take_work_withheld() ? VK_TIMEOUT
                                        : vkWaitForFences(device_, 1, &fence->fence, VK_TRUE,
                                                          static_cast<std::uint64_t>(limit.count()));
        if (r == VK_TIMEOUT) {
            if (error)
                *error = fmt::format("the device did not finish its work within {} ms",
                                     std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
            return WaitResult::timed_out;
        }
    }
    // lost is asked as well, because a loss noticed earlier skips the wait and leaves r at
    // VK_SUCCESS.
    if (!check(r, "vkWaitForFences") || lost()) {
        if (error) *error = r == VK_SUCCESS ? "vkWaitForFences: VK_ERROR_DEVICE_LOST" : fmt::format("vkWaitForFences: {}", result_name(r));
        return WaitResult::failed;
    }
    poll();
    return WaitResult::done;
}

// Retires submissions from the front and stops at the first unfinished one. Once the device is
// lost, fences are no longer asked and everything counts as done; otherwise its kits and buffers
// would never be released.
void Device::poll() {
    std::vector<std::unique_ptr<Kit>> done;
    std::vector<Buffer> doomed;
    {
        std::lock_guard g(flight_lock_);
        while (!in_flight_.empty()) {
            auto& f = in_flight_.front();
            if (!lost()) {
                const VkResult r = vkGetFenceStatus(device_, f.fence->fence);
                if (r == VK_NOT_READY) break;
                if (r != VK_SUCCESS && !check(r, "vkGetFenceStatus") && !lost()) break;
            }
            completed_.store(f.serial, std::memory_order_release);
            for (auto& k : f.kits) done.push_back(std::move(k));
            in_flight_.pop_front();
        }
        const auto completed = completed_.load(std::memory_order_acquire);
        const bool all = lost();
        // Removal moves the last entry into the gap, so i stays put to look at that one next.
        for (std::size_t i = 0; i < doomed_.size();) {
            if (all || doomed_[i].serial <= completed) {
                doomed.push_back(doomed_[i].buffer);
                doomed_[i] = doomed_.back();
                doomed_.pop_back();
            } else {
                ++i;
            }
        }
    }
    for (auto& b : doomed) destroy_now(b);
    for (auto& k : done) discard(std::move(k));
}

// Holds the queue lock throughout, since Vulkan allows a queue one user at a time; submit blocks
// meanwhile.
void Device::wait_idle() {
    if (!lost()) {
        std::lock_guard q(queue_lock_);
        vkQueueWaitIdle(queue_);
    }
    poll();
}

// Empties the kit but keeps its pools and chunks, so a recycled kit allocates again only when it
// outgrows them.
void Device::reset(Kit& kit) {
    if (kit.pool) vkResetCommandPool(device_, kit.pool, 0);
    for (auto p : kit.descriptor_pools) vkResetDescriptorPool(device_, p, 0);
    kit.descriptor_pool = 0;
    for (auto& c : kit.chunks) c.used = 0;
    kit.chunk = 0;
    for (auto& b : kit.doomed) destroy_now(b);
    kit.doomed.clear();
    kit.broken = false;
}

void Device::destroy_kit(Kit& kit) {
    reset(kit);
    for (auto& c : kit.chunks) destroy_now(c.buffer);
    kit.chunks.clear();
    for (auto p : kit.descriptor_pools) vkDestroyDescriptorPool(device_, p, nullptr);
    kit.descriptor_pools.clear();
    if (kit.pool) vkDestroyCommandPool(device_, kit.pool, nullptr);
    kit.pool = VK_NULL_HANDLE;
}

}  // namespace zorva::gpu::vk
