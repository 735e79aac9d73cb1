/*
 * Runs one convolution on the GPU and returns its values as floats. FaceGpu::conv filters the job,
 * waits for its turn, uploads the input and asks Access::conv_dispatches for the passes; record
 * writes them into a command kit, and finish submits it, waits and maps the read-back buffer. Two
 * error scopes are opened before the first buffer is made, and each later path must close both,
 * through finish or drop_scopes. Weights and constants are cached per FaceGpu and share one byte
 * count, resident_, held against a cap.
 */
#include <algorithm>
#include <cstring>
#include <future>

#include <fmt/format.h>

#include "ctx/core.h"
#include "faces/run.h"
#include "hooks.h"
#include "zorva/gpu/faces/pace.h"
#include "zorva/gpu/gpu.h"

namespace zorva::gpu::faces {
namespace {

using zorva::faces::net::ConvAnswer;
using zorva::faces::net::ConvJob;
using zorva::faces::net::Declined;
using zorva::faces::net::DeviceFailure;

// Both limits are upper bounds: finish takes the smaller of each and its hook's value, so a hook
// can only shorten a wait.
constexpr std::chrono::seconds POLL_LIMIT{30};
constexpr std::chrono::seconds MAP_LIMIT{10};

}  // namespace

// Returns null when the device gives no buffer, so callers must test the result. With empty
// contents and a nonzero size, nothing is supplied to fill the buffer.
std::shared_ptr<DeviceBuffer> make_buffer(const Dev& d, std::uint64_t bytes, vk::Use use,
                                          std::span<const std::byte> contents, const char* label) {
    static constexpr std::byte ZEROS[16]{};
    hooks::uploaded(contents.size());
    // An empty operand, such as the bias of a layer without one, becomes 16 zero bytes so that
    // there is still something to bind. The upload hook has already counted it as 0 bytes.
    if (contents.empty() && bytes == 0 && use == vk::Use::storage) contents = ZEROS;
    // Vulkan doesn't allow a buffer of size zero, hence the floor of 4.
    const std::uint64_t size = std::max<std::uint64_t>({bytes, contents.size(), 4});
    vk::Buffer b = d.device->create_buffer(size, use, contents);
    if (!b.handle) return nullptr;
    d.device->set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(b.handle), label);
    return std::make_shared<DeviceBuffer>(d.device, b);
}

// Writes the passes into the kit in order without submitting anything. After an error the kit may
// hold some of the passes, so the caller must discard it.
std::expected<void, std::string> record(const Dev& d, vk::Kit& kit, std::span<const Dispatch> dispatches) {
    if (dispatches.empty()) return {};
    auto& device = *d.device;
    const bool uniform = d.params == kernels::ParamBlock::uniform;
    device.begin_label(kit, "faces");
    for (const Dispatch& x : dispatches) {
        if (x.words.size() > kernels::PARAM_WORDS) {
            // Each early return closes the label opened above, to keep the kit's labels paired.
            device.end_label(kit);
            return std::unexpected(std::string("parameters too large"));
        }
        const auto it = d.pipelines.find(x.kernel);
        if (it == d.pipelines.end()) {
            device.end_label(kit);
            return std::unexpected(fmt::format("no face kernel {}", x.kernel));
        }
        // Words lie UNIFORM_PARAM_STRIDE apart in a uniform block and 4 bytes apart in a storage
        // block.
        const auto info0 = device.params(kit, x.words, uniform ? kernels::UNIFORM_PARAM_STRIDE : sizeof(std::uint32_t));
        const VkDescriptorSet set = info0.buffer ? device.descriptor_set(kit, d.set) : VK_NULL_HANDLE;
        if (!set) continue;  // reported to the scopes; the kit is not submitted
        // The writes point into infos and views, so these arrays must stay in place until
        // vkUpdateDescriptorSets has returned.
        std::array<VkDescriptorBufferInfo, 5> infos{};
        std::array<VkBufferView, 5> views{};
        std::array<VkWriteDescriptorSet, 5> writes{};
        infos[0] = info0;
        for (std::uint32_t i = 0; i < 5; ++i) {
            writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &infos[i];
        }
        // Binding 0 holds the parameters, and its type must equal the one build_kernels put into
        // the set layout.
        writes[0].descriptorType = ctx::param_descriptor(d.params);
        for (std::uint32_t i = 1; i < 5; ++i) {
            // Operand i - 1 sits at binding i. A null operand is replaced by the small unused
            // buffer, so all five bindings of the set are written.
            const vk::Buffer& bound = x.buffers[i - 1] ? *x.buffers[i - 1] : d.unused;
            // The texel flags were filled in when the layout was built; choosing the type from
            // anything else could make the descriptor disagree with the layout.
            if (d.texel[i - 1]) {
                views[i] = bound.views[static_cast<std::size_t>(vk::View::f32)];
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
                writes[i].pBufferInfo = nullptr;
                writes[i].pTexelBufferView = &views[i];
            } else {
                infos[i] = {bound.handle, 0, VK_WHOLE_SIZE};
            }
        }
        vkUpdateDescriptorSets(device.handle(), 5, writes.data(), 0, nullptr);
        vkCmdBindPipeline(kit.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, it->second);
        vkCmdBindDescriptorSets(kit.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, d.layout, 0, 1, &set, 0, nullptr);
        vkCmdDispatch(kit.cmd, x.groups[0], x.groups[1], x.groups[2]);
        // A later pass may read what this one wrote: "reduce" sums the partial results of the pass
        // before it.
        device.barrier(kit);
        hooks::dispatched(x.kernel);
    }
    device.end_label(kit);
    return {};
}

// Validation is pushed last and so lies on top; finish relies on this order when it pops.
void open_scopes(const Dev& d) {
    d.device->push_scope(vk::Filter::out_of_memory);
    d.device->push_scope(vk::Filter::validation);
}

// For paths that leave before finish. The caller already has its own error or answer, so whatever
// the scopes caught is dropped.
void drop_scopes(const Dev& d) {
    (void)d.device->pop_scope();
    (void)d.device->pop_scope();
}

// Takes the kit over, and closes both scopes on each path before it returns. A null kit is
// allowed: nothing is submitted, and the scopes can still tell why it could not be made.
std::expected<std::vector<float>, std::string> finish(const Dev& d, std::unique_ptr<vk::Kit> kit,
                                                      const vk::Buffer& readback, std::uint64_t bytes) {
    auto& device = *d.device;
    std::string poll_error;
    bool polled = false;
    std::vector<std::unique_ptr<vk::Kit>> kits;
    if (kit) kits.push_back(std::move(kit));
    // Serial 0 stands for work that was not submitted, and then there is nothing to wait for.
    const std::uint64_t serial = kits.empty() ? 0 : device.submit(std::move(kits));
    if (serial == 0)
        poll_error = device.lost() ? "the device is lost" : "the work was not submitted";
    else
        polled = device.wait(serial, std::min<std::chrono::nanoseconds>(POLL_LIMIT, hooks::work_wait()), &poll_error) ==
                 vk::WaitResult::done;
    // Both scopes are popped before either is looked at, so an early return can't leave one open
    // for the next job.
    const auto validation = device.pop_scope();
    const auto oom = device.pop_scope();
    // Running out of memory fails only this job. A validation error or unfinished work marks the
    // device broken, which makes later calls to conv fail at once. The scopes are looked at before
    // the wait's result because they name the cause, where poll_error may only say that nothing
    // was submitted.
    if (oom) return std::unexpected("the GPU ran out of memory: " + *oom);
    if (validation) {
        mark_broken("device error: " + *validation);
        return std::unexpected("the GPU reported an error: " + *validation);
    }
    if (!polled) {
        mark_broken("the GPU did not finish a face model: " + poll_error);
        return std::unexpected("the GPU did not finish: " + poll_error);
    }
    // The mapping's result comes over a one-shot channel, as a map callback would send it.
    std::promise<std::expected<void*, std::string>> sent;
    auto result = sent.get_future();
    // When the hook withholds the mapping, the promise stays alive but unset, so the wait below
    // runs into its limit instead of seeing a broken promise.
    if (!hooks::map_withheld()) {
        void* p = nullptr;
        const VkResult r = vkMapMemory(device.handle(), readback.memory, 0, VK_WHOLE_SIZE, 0, &p);
        if (r == VK_SUCCESS)
            sent.set_value(p);
        else
            sent.set_value(std::unexpected(fmt::format("vkMapMemory: {}", vk::result_name(r))));
    }
    const auto limit = std::min<std::chrono::milliseconds>(MAP_LIMIT, hooks::map_wait());
    if (result.wait_for(limit) != std::future_status::ready)
        return std::unexpected(fmt::format("reading the result back failed: no mapping within {} ms", limit.count()));
    const auto mapped = result.get();
    if (!mapped) return std::unexpected("reading the result back failed: " + mapped.error());
    // Without coherent memory the host could read stale bytes, so the range is invalidated after
    // mapping and before the copy.
    if (!readback.coherent) {
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = readback.memory;
        range.size = VK_WHOLE_SIZE;
        vkInvalidateMappedMemoryRanges(device.handle(), 1, &range);
    }
    // The caller passes 4 bytes per value, so the division is exact: 4000 bytes give 1000 floats.
    std::vector<float> out(bytes / 4);
    std::memcpy(out.data(), *mapped, 4 * out.size());
    vkUnmapMemory(device.handle(), readback.memory);
    return out;
}

// Has three outcomes: an error, an empty optional when the plan doesn't suit the device, or the
// passes to record. The passes hold plain pointers to buffers, so input, output and held must
// outlive the recording and the wait.
std::expected<std::optional<std::vector<Dispatch>>, std::string> Access::conv_dispatches(FaceGpu& g, const ConvJob& job,
                                                                                         const vk::Buffer& input,
                                                                                         const vk::Buffer& output,
                                                                                         Held& held) {
    const Dev& d = *g.dev_;
    const auto plan = plan_conv(job, d.limits());
    if (!plan) return std::unexpected(plan.error());
    if (!*plan) return std::optional<std::vector<Dispatch>>();
    const ConvPlan& p = **plan;

    std::shared_ptr<Resident> resident;
    {
        // The lock covers only the lookup, and the upload below runs without it. Two threads may
        // therefore build the same node's buffers at once; the second lookup keeps the first pair
        // and counts its bytes once.
        std::lock_guard lock(g.weights_lock_);
        if (const auto it = g.weights_.find(job.node); it != g.weights_.end()) resident = it->second;
    }
    if (!resident) {
        resident = std::make_shared<Resident>();
        const std::span<const float> bias = job.bias ? *job.bias : std::span<const float>();
        resident->weights = make_buffer(d, 0, vk::Use::storage, bytes_of(job.weights), "faces weights");
        resident->bias = make_buffer(d, 0, vk::Use::storage, bytes_of(bias), "faces bias");
        if (!resident->weights || !resident->bias) return std::unexpected(std::string("the GPU ran out of memory: weights"));
        // One bias value per output channel is counted even when the job has no bias: 1000 weights
        // and 10 channels count as 4040 bytes.
        const std::uint64_t bytes = 4 * (job.weights.size() + job.out_channels);
        std::lock_guard lock(g.weights_lock_);
        // Beyond the cap the buffers are not cached. They still serve this job through held, and
        // the next job for the node uploads them again.
        if (!g.weights_.contains(job.node) && g.resident_.load() + bytes <= hooks::faces_resident_cap()) {
            g.resident_ += bytes;
            g.weights_.emplace(job.node, resident);
        }
    }
    held.push_back(resident->weights);
    held.push_back(resident->bias);

    const std::vector<std::uint32_t> words(p.words.begin(), p.words.end());
    const std::string_view kernel = p.kernel == ConvKernel::direct ? "direct" : "tiled";
    std::vector<Dispatch> out;
    const vk::Buffer* w = &resident->weights->buffer;
    const vk::Buffer* b = &resident->bias->buffer;
    // With a single split the pass writes the final values straight to the output.
    if (p.splits == 1) {
        out.push_back({words, kernel, {&input, w, b, &output}, p.groups});
        return out;
    }
    // Each split needs a full set of output values: 1000 values in 3 splits take 12000 bytes. The
    // reduce pass then turns them into the output.
    auto partial = make_buffer(d, 4 * p.total * p.splits, vk::Use::storage, {}, "faces partial sums");
    if (!partial) return std::unexpected(std::string("the GPU ran out of memory: partial sums"));
    held.push_back(partial);
    out.push_back({words, kernel, {&input, w, b, &partial->buffer}, p.groups});
    out.push_back({words, "reduce", {&partial->buffer, w, b, &output}, p.reduce});
    return out;
}

// The key alone decides a hit and the values are not compared, so one key must always stand for
// the same values. As with weights, the upload happens outside the lock, and a constant beyond the
// cap is returned but not kept.
std::shared_ptr<DeviceBuffer> Access::constant(FaceGpu& g, std::span<const float> values, std::uint64_t key) {
    {
        std::lock_guard lock(g.constants_lock_);
        if (const auto it = g.constants_.find(key); it != g.constants_.end()) return it->second;
    }
    auto made = make_buffer(*g.dev_, 0, vk::Use::storage, bytes_of(values), "faces constant");
    if (!made) return nullptr;
    const std::uint64_t bytes = 4 * values.size();
    std::lock_guard lock(g.constants_lock_);
    if (!g.constants_.contains(key) && g.resident_.load() + bytes <= hooks::faces_resident_cap()) {
        g.resident_ += bytes;
        g.constants_.emplace(key, made);
    }
    return made;
}

FaceGpu::FaceGpu(std::shared_ptr<const Dev> dev) : dev_(std::move(dev)) {}
FaceGpu::~FaceGpu() = default;

std::string FaceGpu::device() const { return dev_->name + " (" + dev_->backend + ")"; }

// Declined means the GPU passes on this job, while DeviceFailure carries an error. The cheap tests
// come first, so a refused job neither waits for a turn nor allocates anything.
ConvAnswer FaceGpu::conv(const ConvJob& job) {
    if (const auto why = broken_reason()) return DeviceFailure{"the GPU is not used any more: " + *why};
    if (gpu::switched_off()) return Declined{};
    if (job.macs() < MIN_CONV_MACS) return Declined{};
    std::uint64_t values = 0;
    // The byte sizes below rest on this product, so an overflow must be caught here.
    if (__builtin_mul_overflow(job.out_channels, job.out_h, &values) || __builtin_mul_overflow(values, job.out_w, &values))
        return DeviceFailure{"a layer too large"};
    const Dev& d = *dev_;
    // Dividing the limit instead of multiplying the count can't overflow, and it bounds 4 * values
    // for the lines below.
    if (values > d.binding / 4 || job.input.size() > d.binding / 4) return Declined{};
    return guarded([&]() -> ConvAnswer {
        // Locals go in reverse order: the held buffers first, then the turn with its rest, and the
        // exit token last.
        const auto token = exit::enter();
        if (!token) return DeviceFailure{"the app is closing"};
        const Turn turn = Turn::take();
        hooks::stage_done("face conv");
        open_scopes(d);
        const std::uint64_t bytes = 4 * values;
        Held held;
        auto input = make_buffer(d, 0, vk::Use::storage, bytes_of(job.input), "faces input");
        auto output = make_buffer(d, bytes, vk::Use::storage, {}, "faces values");
        const vk::Buffer none;
        // A failed buffer is passed on as an empty one. Nothing is recorded with it, because the
        // test below requires all the buffers.
        auto planned = Access::conv_dispatches(*this, job, input ? input->buffer : none, output ? output->buffer : none, held);
        if (!planned) {
            drop_scopes(d);
            return DeviceFailure{planned.error()};
        }
        if (!*planned) {
            drop_scopes(d);
            return Declined{};
        }
        auto readback = make_buffer(d, bytes, vk::Use::readback, {}, "faces read-back");
        auto kit = d.device->begin();
        if (kit && input && output && readback) {
            if (auto recorded = record(d, *kit, **planned); !recorded) {
                d.device->discard(std::move(kit));
                drop_scopes(d);
                return DeviceFailure{recorded.error()};
            }
            const VkBufferCopy region{0, 0, bytes};
            // The shader writes to the storage buffer, and only the read-back buffer is mapped by
            // the host, so the values are copied within the same kit.
            vkCmdCopyBuffer(kit->cmd, output->buffer.handle, readback->buffer.handle, 1, &region);
            d.device->barrier(*kit);
        }
        // Called even when nothing was recorded, since it pops the scopes and turns what they
        // caught into the error.
        auto read = finish(d, std::move(kit), readback ? readback->buffer : none, bytes);
        if (!read) return DeviceFailure{read.error()};
        return std::move(*read);
    });
}

}  // namespace zorva::gpu::faces
