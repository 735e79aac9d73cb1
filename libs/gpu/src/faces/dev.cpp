/*
 * Creates the face device with its kernels once per process and hands it out. The first call to
 * dev runs create_device and make_device, which choose an adapter, open it and let build_kernels
 * compile both shader modules; the result, device or error, is kept for the run. A process-wide
 * broken state is consulted on each call to dev, so a device that failed later is no longer handed
 * out. accelerator wraps the shared device in a new FaceGpu.
 */
#include "faces/dev.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "ctx/core.h"
#include "hooks.h"
#include "kernels/kept.h"
#include "kernels/shaders.h"
#include "own_device.h"
#include "zorva/base/log.h"
#include "zorva/gpu/faces/accelerator.h"
#include "zorva/gpu/gpu.h"

namespace zorva::gpu::faces {
namespace {

constexpr std::string_view TARGET = "zorva_gpu::faces";

using kernels::Binding;
using kernels::Element;

constexpr Binding fetched(std::string_view name) { return {name, Element::f32, true, true}; }
constexpr Binding written(std::string_view name) { return {name, Element::f32, false}; }

const kernels::Module& conv_module() {
    static const kernels::Module m{"faces conv",
                                   {fetched("src"), fetched("wgt"), fetched("bias"), written("dst")},
                                   {{"tiled"}, {"direct"}, {"reduce"}},
                                   shaders::faces_conv};
    return m;
}

// The bindings must keep the pattern of the conv module, three fetched operands and then one
// written, because the set layout is derived from that module alone.
const kernels::Module& ops_module() {
    static const kernels::Module m{"faces ops",
                                   {fetched("a"), fetched("b"), fetched("c"), written("dst")},
                                   {{"unary"}, {"affine"}, {"prelu"}, {"binary"}, {"transpose"}, {"maxpool"}, {"resize"},
                                    {"gavg"}, {"gemv"}},
                                   shaders::faces_ops};
    return m;
}

// One state for the whole process: opening the device receives it, mark_broken writes to it and
// broken_reason reads it.
own::Broken& broken_state() {
    static own::Broken b;
    return b;
}

// The one set layout both modules bind through, its pipeline layout, and every entry point.
bool build_kernels(Dev& d) {
    // Stops at the first failure and returns false. The caller must have error scopes open, as the
    // details of a failure are collected from them.
    auto& device = *d.device;
    const auto& m = conv_module();
    std::array<VkDescriptorSetLayoutBinding, 5> bindings{};
    for (std::uint32_t i = 0; i < bindings.size(); ++i)
        bindings[i] = {i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    // Binding 0 is the parameter block; the operands follow at 1 to 4, which is why operand
    // indices below are shifted by one.
    bindings[0].descriptorType = ctx::param_descriptor(d.params);
    for (std::uint32_t i = 1; i < bindings.size(); ++i) {
        // Stored in the device because record needs the same answer when it writes descriptors for
        // this layout.
        d.texel[i - 1] = kernels::texel_bound(m.bindings[i - 1], d.reads);
        if (d.texel[i - 1]) bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    }
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    set_info.pBindings = bindings.data();
    if (!device.check(vkCreateDescriptorSetLayout(device.handle(), &set_info, nullptr, &d.set), "vkCreateDescriptorSetLayout"))
        return false;
    device.set_name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<std::uint64_t>(d.set), "faces conv");
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 1;
    info.pSetLayouts = &d.set;
    if (!device.check(vkCreatePipelineLayout(device.handle(), &info, nullptr, &d.layout), "vkCreatePipelineLayout"))
        return false;
    const kernels::Compiler compiler;
    for (const kernels::Module* module : {&conv_module(), &ops_module()}) {
        // The source text is made once per module and then specialised for each entry point.
        const std::string text = kernels::module_source(*module, "", {}, d.params, d.reads);
        for (const auto& entry : module->entries) {
            const auto spirv = kernels::compile_kept(compiler, kernels::entry_source(text, entry), entry.name,
                                                     hooks::kernel_folder());
            if (!spirv) {
                // A compile error doesn't come from a Vulkan call, so it is reported by hand to
                // reach the validation scope, from which make_device builds its message.
                device.report(vk::Filter::validation, fmt::format("{}: {}", entry.name, spirv.error().message));
                return false;
            }
            const VkPipeline p = ctx::make_pipeline(device, *spirv, d.layout, {}, std::string(entry.name));
            if (!p) return false;
            // These names are the keys that record looks up, so a plan's pipeline name must match
            // an entry point exactly.
            d.pipelines.emplace(std::string(entry.name), p);
        }
    }
    return true;
}

// Returns a complete device or an error text; a device with only some of its kernels is not
// returned.
std::expected<std::shared_ptr<const Dev>, std::string> make_device(backend::Backends backends) {
    const auto options = ctx::Options::from_env();
    auto chosen = own::choose_adapter(backends, options, false);
    if (!chosen) return std::unexpected(chosen.error());
    const vk::Adapter& adapter = chosen->adapter;
    const std::string& name = adapter.name;
    const auto& lim = chosen->limits;
    // Tested before the device is opened. The plans give one group up to 256 values, and the
    // kernels bind four operands.
    if (lim.maxComputeSharedMemorySize < 8192 || lim.maxComputeWorkGroupSize[0] < 256 ||
        lim.maxComputeWorkGroupInvocations < 256 || adapter.limits.storage_buffers_per_stage < 4)
        return std::unexpected(name + " is too limited for the face kernels");

    // A bound storage buffer must respect both limits, so plans are checked against the smaller
    // one.
    const std::uint64_t binding = std::min(adapter.limits.storage_binding, adapter.limits.buffer_size);
    // A software device reads the fetched operands through texel buffers when every buffer fits one.
    const bool texel = adapter.type == ctx::AdapterType::cpu && adapter.texel_formats &&
                       binding / 4 <= adapter.texel_elements && adapter.texel_bindings >= 4;
    auto device = own::open(*chosen, TARGET, "faces", broken_state(), texel, "zorva-faces");
    if (!device) return std::unexpected(device.error());

    auto out = std::make_shared<Dev>();
    out->name = name;
    out->backend = std::string(backend::backend_name(backend::Backend::vulkan));
    out->type = adapter.type;
    out->device = std::move(*device);
    out->binding = binding;
    out->buffer = adapter.limits.buffer_size;
    // Plans don't track which axis a count goes to, so the smallest of the three limits holds for
    // each axis.
    out->workgroups = std::min({lim.maxComputeWorkGroupCount[0], lim.maxComputeWorkGroupCount[1],
                                lim.maxComputeWorkGroupCount[2]});
    out->params = kernels::param_block(adapter.uniform_range);
    out->reads = texel ? kernels::Reads::texel : kernels::Reads::storage;
    auto& d = *out->device;
    // The scopes are popped in the reverse of this order below; a changed order would attach
    // messages to the wrong kind.
    d.push_scope(vk::Filter::out_of_memory);
    d.push_scope(vk::Filter::validation);
    d.push_scope(vk::Filter::internal);
    bool built = false;
    backend::with_marker("face kernel compilation", [&] { built = build_kernels(*out); });
    // Made while the scopes are open, so a failure here is caught as well. It stands in for
    // operands that a pass leaves null.
    out->unused = d.create_buffer(16, vk::Use::storage);
    if (out->unused.handle) d.set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(out->unused.handle), "faces unused");
    const auto internal = d.pop_scope();
    const auto validation = d.pop_scope();
    const auto oom = d.pop_scope();
    // Success needs more than a true result from build_kernels: anything caught by a scope also
    // refuses the device. The message prefers internal over validation over memory errors.
    if (!built || internal || validation || oom || !out->unused.handle)
        return std::unexpected(fmt::format("{}: device creation failed ({})", name,
                                           internal     ? *internal
                                           : validation ? *validation
                                           : oom        ? *oom
                                                        : std::string("the face kernels could not be made")));
    base::log::info(TARGET, fmt::format("gpu (faces): {} ({})", name, out->backend));
    return std::shared_ptr<const Dev>(std::move(out));
}

std::expected<std::shared_ptr<const Dev>, std::string> create_device() {
    const auto backends = backend::compute_backends();
    // An empty result means the GPU is turned off, and like any other result it is kept by dev for
    // the run.
    if (!backends) return std::unexpected(std::string("disabled by ZORVA_GPU_BACKEND=off"));
    return backend::with_init_marker(*backends, [&] { return make_device(*backends); });
}

}  // namespace

Limits Dev::limits() const {
    // Zero from the hook means no override; any other value replaces the device's own count.
    const std::uint32_t hooked = hooks::faces_workgroups();
    return {binding, buffer, hooked != 0 ? hooked : workgroups};
}

std::optional<std::string> broken_reason() { return broken_state().reason(); }

void mark_broken(std::string_view text) { broken_state().mark(text); }

// The broken and switched-off tests run before the kept result is used, so they take effect even
// after a successful creation. A FaceGpu made earlier still holds the device, which is why conv
// repeats both tests.
std::expected<std::shared_ptr<const Dev>, std::string> dev() {
    if (const auto why = broken_reason()) return std::unexpected("stopped after a GPU failure: " + *why);
    if (const auto off = gpu::switched_off()) return std::unexpected(*off);
    // Kept for the run and never destroyed: the driver's own statics may be gone at exit.
    using Cell = std::expected<std::shared_ptr<const Dev>, std::string>;
    static std::once_flag once;
    static Cell* cell = nullptr;
    static std::atomic<bool> filled{false};
    // The acquire load pairs with the release store below, so a caller that sees true also sees
    // the finished cell. Only callers that find it unfilled need an exit token.
    if (!filled.load(std::memory_order_acquire)) {
        auto token = exit::enter();
        if (!token) return std::unexpected(std::string("the app is closing"));
        // Concurrent first callers wait here until the cell is set. An error is stored like a
        // device, so creation is not tried again; only an exception would let the next caller
        // retry.
        std::call_once(once, [] {
            cell = new Cell(create_device());
            filled.store(true, std::memory_order_release);
        });
    }
    return *cell;
}

std::expected<std::shared_ptr<FaceGpu>, std::string> accelerator() {
    auto d = dev();
    if (!d) return std::unexpected(d.error());
    // Each call starts with empty weight and constant caches, while the device and its pipelines
    // are shared.
    return std::make_shared<FaceGpu>(*d);
}

}  // namespace zorva::gpu::faces
