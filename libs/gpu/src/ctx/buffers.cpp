/*
 * Hands out device storage buffers and takes them back through a pool, so that later requests
 * reuse their memory. A Tracked owns one device buffer and destroys it; a Buf wraps a Tracked and
 * gives it back to its Core instead. Outside a render, on a usable device, it enters the pool at
 * once; otherwise it waits on the thread's retired list until that thread submits or its outermost
 * RenderScope ends. Gpu::buffer looks in the pool before it creates, while uploads with data
 * create a new buffer.
 */
#include <atomic>

#include <fmt/format.h>

#include "ctx/core.h"
#include "hooks.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/pool.h"

namespace zorva::gpu::ctx {
namespace {

// Bytes of every live Tracked, so pooled and retired bytes are included here and the three counts
// must not be added up. Relaxed order is enough because no other data is published through them.
std::atomic<std::uint64_t> ALLOCATED{0};
std::atomic<std::uint64_t> POOLED{0};
std::atomic<std::uint64_t> RETIRED_BYTES{0};

// Buffers given back inside a render: the work recorded so far may still read them, so they
// wait for this thread's next submission. Destroyed with the thread.
struct Retired {
    std::vector<Tracked> list;
    ~Retired() {
        for (const auto& t : list) RETIRED_BYTES.fetch_sub(t.size(), std::memory_order_relaxed);
    }
};
thread_local Retired RETIRED;
// A depth, not a flag, since render scopes can nest on one thread.
thread_local std::uint32_t IN_RENDER = 0;

}  // namespace

Counters counters() {
    return {ALLOCATED.load(std::memory_order_relaxed), POOLED.load(std::memory_order_relaxed),
            RETIRED_BYTES.load(std::memory_order_relaxed)};
}

Tracked::Tracked(Tracked&& o) noexcept
    : device_(std::move(o.device_)), buffer_(std::move(o.buffer_)), size_(std::exchange(o.size_, 0)) {}

Tracked& Tracked::operator=(Tracked&& o) noexcept {
    if (this != &o) {
        // The old buffer moves into `gone` and is destroyed at the end of this block, after the
        // new one is in place.
        Tracked gone(std::move(*this));
        device_ = std::move(o.device_);
        buffer_ = std::move(o.buffer_);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

Tracked::~Tracked() {
    // A moved-from or empty Tracked ends here. For the others the shared device pointer keeps the
    // device alive until its buffer is destroyed.
    if (!buffer_) return;
    ALLOCATED.fetch_sub(size_, std::memory_order_relaxed);
    device_->destroy(*buffer_);
}

Tracked Access::make_tracked(std::shared_ptr<vk::Device> device, vk::Buffer buffer) {
    Tracked t;
    t.size_ = buffer.size;
    t.device_ = std::move(device);
    t.buffer_ = std::make_unique<vk::Buffer>(buffer);
    ALLOCATED.fetch_add(t.size_, std::memory_order_relaxed);
    return t;
}

Buf Access::make_buf(std::shared_ptr<Core> core, std::optional<Tracked> tracked, std::size_t len) {
    Buf b;
    b.core_ = std::move(core);
    // An empty Tracked, as track returns for a null handle, is not kept: the Buf then has its
    // length but no buffer, and gives nothing back.
    if (tracked && *tracked) b.tracked_ = std::move(tracked);
    b.len_ = len;
    return b;
}

Buf& Buf::operator=(Buf&& o) noexcept {
    if (this != &o) {
        // The replaced buffer leaves through the destructor of `gone`, so it is given back like
        // any other instead of being destroyed.
        Buf gone(std::move(*this));
        core_ = std::move(o.core_);
        tracked_ = std::move(o.tracked_);
        // A moved-from optional still counts as holding a value, so it is emptied by hand.
        o.tracked_.reset();
        len_ = o.len_;
    }
    return *this;
}

Buf::~Buf() {
    if (core_ && tracked_ && *tracked_) core_->give_back(std::move(*tracked_));
}

Tracked Core::track(vk::Buffer buffer) {
    if (!buffer.handle) return {};
    return Access::make_tracked(device, buffer);
}

bool Core::usable() const { return !device->lost() && !gpu::broken(); }

void Core::give_back(Tracked tracked) {
    if (IN_RENDER == 0 && usable()) {
        std::vector<Tracked> one;
        one.push_back(std::move(tracked));
        add_to_pool(std::move(one));
        return;
    }
    RETIRED_BYTES.fetch_add(tracked.size(), std::memory_order_relaxed);
    RETIRED.list.push_back(std::move(tracked));
}

// Must run after the thread's recorded work is submitted, or be called when none is pending,
// because the pool may hand these buffers to another thread at once.
void Core::recycle_retired() {
    std::vector<Tracked> mine;
    auto& list = RETIRED.list;
    for (std::size_t i = 0; i < list.size();) {
        // The list is shared by all devices this thread uses; buffers of another device stay until
        // that device's own turn.
        if (Access::device(list[i]) == device) {
            RETIRED_BYTES.fetch_sub(list[i].size(), std::memory_order_relaxed);
            mine.push_back(std::move(list[i]));
            // The last element fills the gap, so `i` stays put to look at it next. When `i` is the
            // last one this is a self-assignment, which Tracked's operator= lets pass.
            list[i] = std::move(list.back());
            list.pop_back();
        } else {
            ++i;
        }
    }
    add_to_pool(std::move(mine));
}

void Core::add_to_pool(std::vector<Tracked> list) {
    if (list.empty()) return;
    {
        std::lock_guard g(pool_lock);
        for (auto& t : list) {
            pool_bytes += t.size();
            POOLED.fetch_add(t.size(), std::memory_order_relaxed);
            pool.push_back(std::move(t));
        }
    }
    // Called with the lock released, because trim takes the same mutex, which is not recursive.
    trim(gpu::pool_limit());
}

void Core::trim(std::uint64_t limit) {
    std::vector<Tracked> removed;
    {
        std::lock_guard g(pool_lock);
        std::size_t k = 0;
        // Removal goes from the front until the rest fits: with a limit of 100 and sizes 60, 50
        // and 30, the 60 goes and 80 remain. A limit of 0 empties the pool.
        while (pool_bytes > limit && k < pool.size()) {
            pool_bytes -= pool[k].size();
            POOLED.fetch_sub(pool[k].size(), std::memory_order_relaxed);
            removed.push_back(std::move(pool[k]));
            ++k;
        }
        pool.erase(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (removed.empty()) return;
    // Destroyed outside the lock, then a poll without waiting lets the device release them.
    removed.clear();
    device->poll();
}

// Stands in after a refused request: the Buf reports the `n` elements asked for but is backed by
// 16 bytes, and the failure has been recorded by the caller.
Buf Core::placeholder(std::shared_ptr<Core> self, std::size_t n) {
    vk::Buffer b = device->create_buffer(16, vk::Use::storage);
    device->set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(b.handle), "placeholder");
    return Access::make_buf(std::move(self), track(b), n);
}

Core::~Core() {
    // Submitted work may still use the pipelines and the dummy buffer.
    device->wait_idle();
    {
        std::lock_guard g(pool_lock);
        // Only the pooled count is corrected here; the allocated count falls as clear destroys
        // each Tracked.
        for (const auto& t : pool) POOLED.fetch_sub(t.size(), std::memory_order_relaxed);
        pool.clear();
    }
    for (const auto& [name, k] : kernels) vkDestroyPipeline(device->handle(), k.pipeline, nullptr);
    for (const auto& [key, pipeline] : variants) vkDestroyPipeline(device->handle(), pipeline, nullptr);
    for (auto l : pipeline_layouts) vkDestroyPipelineLayout(device->handle(), l, nullptr);
    for (auto l : set_layouts) vkDestroyDescriptorSetLayout(device->handle(), l, nullptr);
    device->destroy(dummy);
}

// `n` counts 4-byte elements, and 0 is treated as 1. A buffer from the pool is not cleared here,
// so it may still hold earlier data.
Buf Gpu::buffer(std::size_t n) const {
    const std::uint64_t words = std::max<std::uint64_t>(n, 1);
    const std::uint64_t bytes = 4 * words;
    if (bytes > core_->storage_limit) {
        // The request is rounded up to whole MiB, so that one 4 bytes over a 128 MiB limit reads
        // as 129 and not as 128.
        fail(FailureKind::TooLarge, fmt::format("a {} MiB buffer exceeds the device's {} MiB storage-buffer limit",
                                                (bytes + MIB - 1) / MIB, core_->storage_limit / MIB));
        return core_->placeholder(core_, n);
    }
    {
        std::lock_guard g(core_->pool_lock);
        auto& pool = core_->pool;
        std::size_t best = pool.size();
        for (std::size_t i = 0; i < pool.size(); ++i) {
            const auto size = pool[i].size();
            // Accepts up to a quarter more than needed: 1000 elements take a buffer of 4000 to
            // 5000 bytes. The smallest that fits wins, and `best` equal to the pool's size means
            // none was found.
            if (size < bytes || size > 5 * words) continue;
            if (best == pool.size() || size < pool[best].size()) best = i;
        }
        if (best < pool.size()) {
            Tracked t = std::move(pool[best]);
            // Moving the last element into the gap avoids shifting the others, at the price of the
            // pool's order.
            if (best + 1 != pool.size()) pool[best] = std::move(pool.back());
            pool.pop_back();
            core_->pool_bytes -= t.size();
            POOLED.fetch_sub(t.size(), std::memory_order_relaxed);
            return Access::make_buf(core_, std::move(t), n);
        }
    }
    // Pooled buffers hold memory allocations too: give them back before the device's count
    // runs out.
    if (core_->device->allocations() + 8 >= core_->limits.allocations) core_->trim(0);
    return Access::make_buf(core_, core_->track(core_->device->create_buffer(bytes, vk::Use::storage)), n);
}

namespace {

Buf upload_bytes(const std::shared_ptr<Core>& core, std::span<const std::byte> bytes, std::size_t n) {
    hooks::uploaded(bytes.size());
    if (bytes.size() > core->storage_limit) {
        fail(FailureKind::TooLarge, fmt::format("a {} MiB buffer exceeds the device's {} MiB storage-buffer limit",
                                                (bytes.size() + MIB - 1) / MIB, core->storage_limit / MIB));
        return core->placeholder(core, n);
    }
    if (core->device->allocations() + 8 >= core->limits.allocations) core->trim(0);
    return Access::make_buf(core, core->track(core->device->create_buffer(bytes.size(), vk::Use::storage, bytes)), n);
}

}  // namespace

Buf Gpu::upload(std::span<const float> values) const {
    // An empty span still yields a buffer, of length 1 and with its content not set here.
    if (values.empty()) return buffer(1);
    return upload_bytes(core_, std::as_bytes(values), values.size());
}

Buf Gpu::upload(std::span<const std::uint32_t> words) const {
    if (words.empty()) return buffer(1);
    return upload_bytes(core_, std::as_bytes(words), words.size());
}

void Gpu::pool(std::vector<Tracked> list) const { core_->add_to_pool(std::move(list)); }

void Gpu::trim(std::uint64_t limit) const { core_->trim(limit); }

std::pair<std::uint64_t, std::size_t> Gpu::pooled() const {
    // One lock covers both values, so bytes and count belong to the same moment.
    std::lock_guard g(core_->pool_lock);
    return {core_->pool_bytes, core_->pool.size()};
}

RenderScope::RenderScope(const Gpu& gpu) : core_(gpu.core_) { ++IN_RENDER; }

RenderScope::~RenderScope() {
    if (IN_RENDER > 0) --IN_RENDER;
    // Collects what was given back after the thread's last submission, which would otherwise stay
    // on its list.
    if (IN_RENDER == 0) core_->recycle_retired();
}

std::uint64_t submit_kits(Core& core, std::vector<std::unique_ptr<vk::Kit>> kits) {
    std::uint64_t serial = 0;
    if (!kits.empty()) serial = core.device->submit(std::move(kits));
    // Recycling before the submission would let another thread take a buffer and submit writes to
    // it ahead of this work. Without kits the serial is 0 and the list is still recycled.
    core.recycle_retired();
    return serial;
}

}  // namespace zorva::gpu::ctx
