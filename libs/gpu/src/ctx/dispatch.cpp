/*
 * Records GPU work, submits it and reads results back. An encoder owns one kit, to which copies,
 * clears and dispatches append commands; finishing moves the kit into a command buffer, and
 * submitting takes it out again. Each command recorded here is followed by a barrier, so later
 * commands can rely on its result. A null kit marks an encoder whose work has moved on, and
 * recording into it does nothing. Misuse such as a wrong buffer count throws, while other failures
 * go to the failure state or to the device's error scopes, which are pushed and popped at the end
 * of this code.
 */
#include <cstring>
#include <functional>
#include <future>
#include <stdexcept>

#include <fmt/format.h>

#include "ctx/core.h"
#include "hooks.h"
#include "zorva/base/parallel.h"
#include "zorva/base/zeroed_vector.h"

namespace zorva::gpu::ctx {

const std::string& Gpu::adapter_name() const { return core_->adapter_name; }
std::string_view Gpu::backend_name() const { return backend::backend_name(backend::Backend::vulkan); }
AdapterType Gpu::adapter_type() const { return core_->type; }
const Limits& Gpu::limits() const { return core_->limits; }
std::uint64_t Gpu::storage_limit() const { return core_->storage_limit; }
bool Gpu::texel_reads() const { return core_->reads == kernels::Reads::texel; }
bool Gpu::lost() const { return core_->device->lost(); }
// The map's transparent comparison lets a string view be looked up without building a string.
bool Gpu::has_kernel(std::string_view name) const { return core_->kernels.find(name) != core_->kernels.end(); }

Encoder::Encoder() = default;
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&& o) noexcept {
    if (this != &o) {
        // The old contents move into a temporary whose destructor discards the old kit through the
        // old core. Assigning the members directly would delete that kit without handing it back
        // to the device. The self-check is needed because this step empties the object.
        Encoder gone(std::move(*this));
        core_ = std::move(o.core_);
        kit_ = std::move(o.kit_);
    }
    return *this;
}
Encoder::~Encoder() {
    // Reached with a kit only when the encoder was dropped unfinished; finishing or reading back
    // has already taken it otherwise.
    if (kit_) core_->device->discard(std::move(kit_));
}

CommandBuffer::CommandBuffer() = default;
CommandBuffer::CommandBuffer(CommandBuffer&&) noexcept = default;
CommandBuffer& CommandBuffer::operator=(CommandBuffer&& o) noexcept {
    if (this != &o) {
        // As in the encoder, the temporary hands an unsubmitted kit back through the core it
        // belongs to.
        CommandBuffer gone(std::move(*this));
        core_ = std::move(o.core_);
        kit_ = std::move(o.kit_);
    }
    return *this;
}
CommandBuffer::~CommandBuffer() {
    if (kit_) core_->device->discard(std::move(kit_));
}

CommandBuffer Access::make_command_buffer(std::shared_ptr<Core> core, std::unique_ptr<vk::Kit> kit) {
    CommandBuffer c;
    c.core_ = std::move(core);
    c.kit_ = std::move(kit);
    return c;
}

Encoder Access::make_encoder(std::shared_ptr<Core> core, std::unique_ptr<vk::Kit> kit) {
    Encoder e;
    e.core_ = std::move(core);
    e.kit_ = std::move(kit);
    return e;
}

Encoder Gpu::encoder() const { return Access::make_encoder(core_, core_->device->begin()); }

void Encoder::copy(const Buf& src, const Buf& dst) { copy_into(src, dst, 0); }

void Encoder::copy_into(const Buf& src, const Buf& dst, std::size_t dst_word) {
    const auto* s = Access::buffer(src);
    const auto* d = Access::buffer(dst);
    if (!kit_ || !s || !d || failed()) return;
    const VkDeviceSize at = 4 * static_cast<VkDeviceSize>(dst_word);
    // Besides skipping a copy that starts past the end, this keeps the unsigned subtraction below
    // from wrapping.
    if (at >= d->size) return;
    // The copy is cut to what fits, without an error. Copying 8 words to word 6 of a 40-byte
    // buffer starts at byte 24 and moves 16 bytes, not 32.
    const VkDeviceSize bytes = std::min<VkDeviceSize>({4 * static_cast<VkDeviceSize>(src.len()), s->size, d->size - at});
    // Vulkan does not allow a copy region of size zero.
    if (bytes == 0) return;
    const VkBufferCopy region{0, at, bytes};
    vkCmdCopyBuffer(kit_->cmd, s->handle, d->handle, 1, &region);
    core_->device->barrier(*kit_);
}

void Encoder::copy_from(const Buf& src, std::size_t src_word, const Buf& dst) {
    const auto* s = Access::buffer(src);
    const auto* d = Access::buffer(dst);
    if (!kit_ || !s || !d || failed()) return;
    const VkDeviceSize at = 4 * static_cast<VkDeviceSize>(src_word);
    // The readable end is the smaller of the logical length and the device buffer's real size.
    // With 10 words and a start at word 7, bytes 28 to 40 remain, so at most 12 are copied.
    const VkDeviceSize end = std::min<VkDeviceSize>(4 * static_cast<VkDeviceSize>(src.len()), s->size);
    if (at >= end) return;
    const VkDeviceSize bytes = std::min<VkDeviceSize>({end - at, 4 * static_cast<VkDeviceSize>(dst.len()), d->size});
    if (bytes == 0) return;
    const VkBufferCopy region{at, 0, bytes};
    vkCmdCopyBuffer(kit_->cmd, s->handle, d->handle, 1, &region);
    core_->device->barrier(*kit_);
}

void Encoder::clear(const Buf& buffer) {
    const auto* b = Access::buffer(buffer);
    if (!kit_ || !b || failed()) return;
    // Clears the whole device buffer, including bytes past the logical length.
    vkCmdFillBuffer(kit_->cmd, b->handle, 0, VK_WHOLE_SIZE, 0);
    core_->device->barrier(*kit_);
}

// The core is copied but the kit is moved, so the encoder is left empty and its destructor has
// nothing to discard.
CommandBuffer Encoder::finish() { return Access::make_command_buffer(core_, std::move(kit_)); }

void Gpu::run(Encoder& encoder, std::string_view name, std::span<const std::uint32_t> params,
              std::span<const Buf* const> buffers, std::array<std::uint32_t, 3> groups,
              std::span<const std::uint32_t> features) const {
    // Everything that can fail comes before the dispatch is recorded, so each early return below
    // leaves this dispatch out entirely.
    if (failed()) return;
    const auto it = core_->kernels.find(name);
    if (it == core_->kernels.end()) {
        fail(FailureKind::Fatal, fmt::format("unknown kernel {}", name));
        return;
    }
    const Kernel& k = it->second;
    if (buffers.size() != k.buffers)
        throw std::logic_error(fmt::format("kernel {} takes {} buffers, {} given", name, k.buffers, buffers.size()));
    // An empty list is accepted for any kernel and means the full pipeline; otherwise there must
    // be one value per feature.
    if (!features.empty() && features.size() != k.features)
        throw std::logic_error(fmt::format("kernel {} has {} features, {} given", name, k.features, features.size()));
    auto* kit = Access::kit(encoder);
    if (!kit) return;
    auto& device = *core_->device;
    const auto& most = core_->limits.workgroups;
    // A count of zero passes, since Vulkan accepts it and runs no workgroups.
    if (groups[0] > most[0] || groups[1] > most[1] || groups[2] > most[2]) {
        device.report(vk::Filter::validation,
                      fmt::format("{}: {}×{}×{} workgroups exceed the device's {}×{}×{}", name, groups[0], groups[1],
                                  groups[2], most[0], most[1], most[2]));
        return;
    }
    if (params.size() > kernels::PARAM_WORDS) {
        fail(FailureKind::Fatal,
             fmt::format("kernel {}: {} parameter words, at most {}", name, params.size(), kernels::PARAM_WORDS));
        return;
    }
    // The set layout has a parameter binding even for a kernel called without parameters, so one
    // zero word is passed in their place.
    static constexpr std::uint32_t NO_WORDS[1] = {0};
    const bool uniform = core_->params == kernels::ParamBlock::uniform;
    const auto info0 = device.params(*kit, params.empty() ? std::span<const std::uint32_t>(NO_WORDS) : params,
                                     uniform ? kernels::UNIFORM_PARAM_STRIDE : sizeof(std::uint32_t));
    if (!info0.buffer) return;
    VkPipeline pipeline = k.pipeline;
    // When this does not hold, the feature values have no effect beyond the count check above, and
    // the full pipeline runs.
    if (!features.empty() && core_->specialise && !hooks::full_kernels()) {
        pipeline = core_->variant(it->first, k, features);
        if (!pipeline) return;
    }
    const VkDescriptorSet set = device.descriptor_set(*kit, k.set_layout);
    if (!set) return;

    // Room for the parameter block and 15 buffers, so a kernel may take no more than that. The
    // writes point into the other two arrays, which must live until the update call.
    std::array<VkDescriptorBufferInfo, 16> infos{};
    std::array<VkBufferView, 16> views{};
    std::array<VkWriteDescriptorSet, 16> writes{};
    const std::uint32_t count = k.buffers + 1;
    infos[0] = info0;
    for (std::uint32_t i = 0; i < count; ++i) {
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        // Every write starts as a storage buffer; binding 0 and the texel bindings are then
        // changed. The final types must match those the kernel's set layout was built with.
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    writes[0].descriptorType = param_descriptor(core_->params);
    for (std::uint32_t i = 1; i < count; ++i) {
        const Buf* b = buffers[i - 1];
        const vk::Buffer* vb = b ? Access::buffer(*b) : nullptr;
        // A null pointer and a buffer with no device memory behind it both end up on the dummy.
        const vk::Buffer& bound = vb ? *vb : core_->dummy;
        if (const auto view = k.views[i - 1]) {
            // The buffer carries one ready-made view per element type, and the kernel's entry
            // picks which. A texel descriptor is described by a view, so the buffer info is
            // cleared.
            views[i] = bound.views[static_cast<std::size_t>(*view)];
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
            writes[i].pBufferInfo = nullptr;
            writes[i].pTexelBufferView = &views[i];
        } else {
            infos[i] = {bound.handle, 0, VK_WHOLE_SIZE};
        }
    }
    // The set is written before it is bound, because updating it afterwards would invalidate the
    // command buffer being recorded.
    vkUpdateDescriptorSets(device.handle(), count, writes.data(), 0, nullptr);
    // Uses the map's key, since a string view need not end in a null character.
    device.begin_label(*kit, it->first.c_str());
    vkCmdBindPipeline(kit->cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(kit->cmd, VK_PIPELINE_BIND_POINT_COMPUTE, k.layout, 0, 1, &set, 0, nullptr);
    vkCmdDispatch(kit->cmd, groups[0], groups[1], groups[2]);
    device.end_label(*kit);
    device.barrier(*kit);
    hooks::dispatched(name);
}

void Gpu::submit(std::vector<CommandBuffer> buffers) const {
    std::vector<std::unique_ptr<vk::Kit>> kits;
    for (auto& c : buffers)
        if (auto k = Access::take_kit(c)) kits.push_back(std::move(k));
    submit_kits(*core_, std::move(kits));
}

void Gpu::wait_idle() const { core_->device->wait_idle(); }

namespace {

// Bytes one worker copies of a read-back.
constexpr std::size_t COPY_CHUNK = std::size_t{1} << 20;

// Hands the first `bytes` of the buffer, as the device wrote them, to `take`; or says why not.
// A buffer in host-visible memory is read in place, others through a "readback" copy.
std::expected<void, std::string> read_back(Core& core, Encoder&& encoder, const vk::Buffer* source, std::size_t bytes,
                                           const std::function<void(const std::byte*, std::size_t)>& take) {
    auto& device = *core.device;
    vk::Kit* kit = Access::kit(encoder);
    // A placeholder or a buffer that could not be made holds fewer bytes than asked for.
    const std::size_t have = source ? std::min<std::size_t>(bytes, source->size) : 0;
    const bool in_place = source && source->mapped;
    vk::Buffer staging;
    // Destroys the staging buffer on every way out, early returns included. It holds a reference,
    // so it sees the buffer assigned further down; for an in-place read the record stays empty.
    struct Release {
        vk::Device& device;
        vk::Buffer& buffer;
        ~Release() { device.destroy(buffer); }
    } release{device, staging};
    if (!in_place) {
        // A Vulkan buffer cannot have size zero, so reading 0 values still makes one of 4 bytes.
        staging = device.create_buffer(std::max<std::size_t>(bytes, 4), vk::Use::readback);
        if (!staging.handle) return std::unexpected(std::string("the read-back buffer could not be made"));
        device.set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(staging.handle), "readback");
        if (kit && have) {
            const VkBufferCopy region{0, 0, have};
            vkCmdCopyBuffer(kit->cmd, source->handle, staging.handle, 1, &region);
            device.barrier(*kit);
        }
    }
    std::vector<std::unique_ptr<vk::Kit>> kits;
    // The encoder's work is submitted for an in-place read too, as it may be what fills the
    // buffer.
    if (auto k = Access::take_kit(encoder)) kits.push_back(std::move(k));
    const std::uint64_t serial = submit_kits(core, std::move(kits));
    if (serial == 0) return std::unexpected(std::string(device.lost() ? "the device is lost" : "the work was not submitted"));

    std::string error;
    // The memory is looked at only once the device has finished; before that it could still hold
    // old contents.
    if (device.wait(serial, hooks::work_wait(), &error) != vk::WaitResult::done) return std::unexpected(error);

    // The mapping result arrives over a one-shot channel, as a WebGPU map callback would.
    std::promise<std::expected<void*, std::string>> sent;
    auto result = sent.get_future();
    // When the result is withheld the promise stays unset, and the wait below runs to its limit
    // and returns an error. Otherwise the value is already there and the wait ends at once.
    if (!hooks::map_withheld()) {
        if (in_place) {
            // This memory is mapped already, and Vulkan forbids mapping it a second time.
            sent.set_value(source->mapped);
        } else {
            void* p = nullptr;
            const VkResult r = vkMapMemory(device.handle(), staging.memory, 0, VK_WHOLE_SIZE, 0, &p);
            if (device.check(r, "vkMapMemory"))
                sent.set_value(p);
            else
                sent.set_value(std::unexpected(fmt::format("vkMapMemory: {}", vk::result_name(r))));
        }
    }
    const auto limit = hooks::map_wait();
    if (result.wait_for(limit) != std::future_status::ready)
        return std::unexpected(fmt::format("map callback: no result within {} ms", limit.count()));
    const auto mapped = result.get();
    if (!mapped) return std::unexpected(mapped.error());
    const vk::Buffer& read = in_place ? *source : staging;
    // Without coherent memory the CPU could read stale cache contents, so the range is invalidated
    // before the first read. The whole size avoids having to align the range.
    if (!read.coherent) {
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = read.memory;
        range.size = VK_WHOLE_SIZE;
        vkInvalidateMappedMemoryRanges(device.handle(), 1, &range);
    }
    // May pass fewer bytes than were asked for, and the pointer is good only during the call,
    // because staging memory is unmapped right after.
    take(static_cast<const std::byte*>(*mapped), have);
    if (!in_place) vkUnmapMemory(device.handle(), staging.memory);
    return {};
}

}  // namespace

template <class T>
std::vector<T> Gpu::finish_and_read(Encoder&& encoder, const Buf& buffer, std::size_t n) const {
    if (n > buffer.len())
        throw std::logic_error(fmt::format("readback of {} values from a buffer of {}", n, buffer.len()));
    if constexpr (std::is_same_v<T, Rgb>)
        if (n % 3 != 0) throw std::logic_error(fmt::format("readback of {} values as RGB triples", n));
    // Here n counts 32-bit words, not elements: 12 words make 12 floats, or 48 / 12 = 4 triples of
    // three floats.
    const std::size_t count = n * 4 / sizeof(T);
    // Takes ownership after the argument checks, so an early return below discards the recorded
    // work, while a throw above leaves the encoder with the caller.
    Encoder owned(std::move(encoder));
    if (failed()) return std::vector<T>(count);
    // Fresh pages are faulted in on the worker pool and the bytes copied there too: a large
    // read-back otherwise spends most of its time in one thread's page faults.
    std::vector<T> out = base::zeroed_vector<T>(count);
    const auto read = read_back(*core_, std::move(owned), Access::buffer(buffer), 4 * n, [&](const std::byte* p, std::size_t have) {
        auto* to = reinterpret_cast<std::byte*>(out.data());
        // If the source held fewer bytes than requested, the rest of the output stays zero.
        base::par_chunks(std::min(have, count * sizeof(T)), COPY_CHUNK,
                         [&](std::size_t begin, std::size_t end) { std::memcpy(to + begin, p + begin, end - begin); });
    });
    if (!read) {
        fail(FailureKind::Fatal, "readback failed: " + read.error());
        return std::vector<T>(count);
    }
    return out;
}

// The template's body is visible only in this source file, so other code can link just the types
// instantiated here.
template std::vector<float> Gpu::finish_and_read<float>(Encoder&&, const Buf&, std::size_t) const;
template std::vector<Rgb> Gpu::finish_and_read<Rgb>(Encoder&&, const Buf&, std::size_t) const;
template std::vector<Rgba8> Gpu::finish_and_read<Rgba8>(Encoder&&, const Buf&, std::size_t) const;

ErrorScopes ErrorScopes::push(const Gpu& gpu) {
    auto& device = *gpu.core_->device;
    // The returned object keeps the core, and with it the device, alive until the scopes are
    // popped.
    device.push_scope(vk::Filter::out_of_memory);
    device.push_scope(vk::Filter::validation);
    device.push_scope(vk::Filter::internal);
    return ErrorScopes(gpu.core_);
}

// The moved-from object loses its core, so its destructor does not pop the scopes a second time.
ErrorScopes::ErrorScopes(ErrorScopes&& o) noexcept : core_(std::move(o.core_)) {}

ErrorScopes::~ErrorScopes() {
    if (core_) pop();
}

std::optional<std::pair<std::string, FailureKind>> ErrorScopes::pop() {
    if (!core_) return std::nullopt;
    auto& device = *core_->device;
    // All three come off in reverse order of pushing, even if the first holds an error, so that
    // the device's scope stack stays balanced.
    const auto internal = device.pop_scope();
    const auto validation = device.pop_scope();
    const auto oom = device.pop_scope();
    // Marks the scopes as popped: a second call returns nothing and the destructor does no more.
    core_.reset();
    // Running out of memory is reported ahead of the others, so its own failure kind is not hidden
    // behind a fatal one.
    if (oom) return std::pair{"out of device memory: " + *oom, FailureKind::OutOfMemory};
    if (internal) return std::pair{"device error: " + *internal, FailureKind::Fatal};
    if (validation) return std::pair{"device error: " + *validation, FailureKind::Fatal};
    return std::nullopt;
}

}  // namespace zorva::gpu::ctx
