/*
 * Turns a set of allowed backends and options into a ready device handle, and makes the compute
 * pipelines that dispatches run. Creation goes from instance to adapter, limits, device, shared
 * core, kernel table and dummy buffer, and a step that fails returns an error cause instead of a
 * handle. The order matters: the device is created for the chosen read mode, and the core must
 * know its parameter block and read mode before the kernels are built, because both the descriptor
 * layouts and the shader text depend on them. Kernel build errors come back through error scopes,
 * not return values. Dispatches later use the same pipeline maker for variants with particular
 * feature values.
 */
#include <fmt/format.h>

#include "ctx/core.h"
#include "hooks.h"
#include "kernels/kept.h"
#include "zorva/base/log.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::ctx {
namespace {

constexpr std::string_view TARGET = "zorva_gpu";

}  // namespace

VkPipeline make_pipeline(vk::Device& device, std::span<const std::uint32_t> spirv, VkPipelineLayout layout,
                         std::span<const std::uint32_t> features, const std::string& name) {
    const VkDevice d = device.handle();
    VkShaderModuleCreateInfo module_info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes while the span counts 32-bit words: 100 words give 400.
    module_info.codeSize = spirv.size() * 4;
    module_info.pCode = spirv.data();
    VkShaderModule shader = VK_NULL_HANDLE;
    if (!device.check(vkCreateShaderModule(d, &module_info, nullptr, &shader), "vkCreateShaderModule"))
        return VK_NULL_HANDLE;
    std::vector<VkSpecializationMapEntry> entries(features.size());
    // Constant i reads the four bytes at offset 4 * i, so with features {1, 0, 1} constant 2 reads
    // bytes 8 to 11 and gets 1.
    for (std::uint32_t i = 0; i < entries.size(); ++i) entries[i] = {i, 4 * i, sizeof(VkBool32)};
    const VkSpecializationInfo spec{static_cast<std::uint32_t>(entries.size()), entries.data(), features.size_bytes(),
                                    features.data()};
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = shader;
    info.stage.pName = "main";
    info.stage.pSpecializationInfo = features.empty() ? nullptr : &spec;
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const bool made =
        device.check(vkCreateComputePipelines(d, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), "vkCreateComputePipelines");
    // The module is needed only while the pipeline is being created, so it goes on success and
    // failure alike.
    vkDestroyShaderModule(d, shader, nullptr);
    if (!made) return VK_NULL_HANDLE;
    device.set_name(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline), name.c_str());
    return pipeline;
}

namespace {

// A software device reads the fetched inputs through uniform texel buffers when every buffer
// it may bind fits one; a GPU keeps the storage buffers it has always read.
kernels::Reads reads_for(const vk::Adapter& a, std::uint64_t storage_limit) {
    // The limit is in bytes and a texel element here is one 32-bit word, hence the division: a
    // limit of 128 MiB needs at least 33,554,432 texel elements.
    constexpr std::uint32_t MOST_BINDINGS = 16;
    const bool fits = storage_limit / 4 <= a.texel_elements && a.texel_bindings >= MOST_BINDINGS;
    return a.type == AdapterType::cpu && a.texel_formats && fits && !hooks::storage_reads_forced()
               ? kernels::Reads::texel
               : kernels::Reads::storage;
}

// Builds every entry point of the modules into the kernel table; errors go to the scopes.
void build_kernels(Core& core, std::span<const kernels::Module> modules) {
    // A failure skips one entry point, or the whole module when one of its layouts fails, and the
    // loop carries on. The caller learns of it only through the scopes it opened beforehand.
    auto& device = *core.device;
    const VkDevice d = device.handle();
    const kernels::Compiler compiler;
    const auto folder = hooks::kernel_folder();
    for (const auto& m : modules) {
        // Binding 0 is the parameter block, so a module with 3 bindings gets 4 descriptors but
        // only 3 views. A view's index is therefore one below its binding number.
        const auto count = static_cast<std::uint32_t>(m.bindings.size() + 1);
        std::vector<VkDescriptorSetLayoutBinding> bindings(count);
        std::vector<std::optional<vk::View>> views(count - 1);
        for (std::uint32_t i = 0; i < count; ++i)
            bindings[i] = {i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        bindings[0].descriptorType = param_descriptor(core.params);
        for (std::uint32_t i = 1; i < count; ++i) {
            const auto& b = m.bindings[i - 1];
            // A binding skipped here keeps the storage type and an empty view, and the dispatch
            // code picks its descriptor type from that same view.
            if (!kernels::texel_bound(b, core.reads)) continue;
            bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
            views[i - 1] = b.element == kernels::Element::u32 ? vk::View::u32 : vk::View::f32;
        }
        VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        set_info.bindingCount = count;
        set_info.pBindings = bindings.data();
        VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
        if (!device.check(vkCreateDescriptorSetLayout(d, &set_info, nullptr, &set_layout), "vkCreateDescriptorSetLayout"))
            continue;
        // Each layout is recorded in the core as soon as it exists, so the core still holds it
        // when a later step fails. All entry points of the module share this pair of layouts.
        core.set_layouts.push_back(set_layout);
        VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        layout_info.setLayoutCount = 1;
        layout_info.pSetLayouts = &set_layout;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        if (!device.check(vkCreatePipelineLayout(d, &layout_info, nullptr, &layout), "vkCreatePipelineLayout")) continue;
        core.pipeline_layouts.push_back(layout);

        // The source is generated from the same parameter block and read mode as the bindings
        // above. The two must agree, or the shader would declare resources of another type than
        // the set layout offers.
        const std::string text =
            kernels::module_source(m, kernels::shared_helpers(), kernels::finish_fields(), core.params, core.reads);
        for (const auto& e : m.entries) {
            const auto spirv = kernels::compile_kept(compiler, kernels::entry_source(text, e), e.name, folder);
            if (!spirv) {
                // A compile error is not a Vulkan result, so it is reported by hand; the
                // validation filter makes it count as a build failure like the others.
                device.report(vk::Filter::validation, fmt::format("{}: {}", e.name, spirv.error().message));
                continue;
            }
            const std::string name(e.name);
            const VkPipeline pipeline = make_pipeline(device, *spirv, layout, {}, name);
            if (!pipeline) continue;
            const auto features = static_cast<std::uint32_t>(m.features.size());
            // The buffer count leaves out the parameter block, as callers pass only the buffers
            // after it.
            core.kernels[name] = {pipeline, layout, set_layout, count - 1, views, features,
                                  features ? *spirv : std::vector<std::uint32_t>{}};
        }
    }
}

// This callback and the next are handed to the device before the core exists. They can reach
// neither core nor handle, so they pass the failure on through a free function that takes just the
// message.
void on_uncaught(const std::string& message) {
    base::log::error(TARGET, "gpu: " + message);
    gpu::mark_broken("device error: " + message);
}

void on_lost(const std::string& reason, const std::string& message) {
    base::log::error(TARGET, fmt::format("gpu: device lost ({}): {}", reason, message));
    gpu::mark_broken(fmt::format("device lost ({}): {}", reason, message));
}

}  // namespace

VkPipeline Core::variant(const std::string& name, const Kernel& kernel, std::span<const std::uint32_t> values) {
    // The lock is held through the compile, so two threads asking for the same variant make it
    // once. A thread wanting a different variant waits as well.
    std::lock_guard g(variant_lock);
    // The key holds the whole list of values, so {1, 0} and {0, 1} are separate pipelines of one
    // kernel.
    auto key = std::pair{name, std::vector<std::uint32_t>(values.begin(), values.end())};
    if (const auto it = variants.find(key); it != variants.end()) return it->second;
    const VkPipeline pipeline = make_pipeline(*device, kernel.spirv, kernel.layout, values, name);
    // A failed pipeline is not stored, so the next dispatch with these values tries again.
    if (pipeline) variants.emplace(std::move(key), pipeline);
    return pipeline;
}

namespace {

std::unexpected<base::ErrorCause> refused(base::ErrorKind kind, std::string text) {
    return std::unexpected(base::ErrorCause{kind, std::move(text)});
}

}  // namespace

std::expected<Gpu, base::ErrorCause> Gpu::create(backend::Backends backends, const Options& options) {
    return create(backends, kernels::render_modules(), options);
}

std::expected<Gpu, base::ErrorCause> Gpu::create(backend::Backends backends, std::span<const kernels::Module> modules,
                                                 const Options& options) {
    const std::string set = backends.text();
    // Vulkan has no counterpart of the instance flags and backend options: the validation
    // layer is the test switch's.
    if (!backends.contains(backend::Backend::vulkan))
        return refused(base::ErrorKind::Unsupported, fmt::format("no GPU adapter among {} (only vulkan is built)", set));
    auto instance = vk::Instance::create(options.validation);
    if (!instance) return refused(base::ErrorKind::Unsupported, fmt::format("no GPU adapter among {} ({})", set, instance.error()));
    auto adapters = (*instance)->adapters();
    if (adapters.empty()) return refused(base::ErrorKind::Unsupported, fmt::format("no GPU adapter among {} (no Vulkan device found)", set));
    // Only the first adapter is considered: when a check below refuses it, the others are not
    // tried. It is a copy, so its limits can be lowered here.
    vk::Adapter adapter = adapters.front();
    const std::string& name = adapter.name;
    if (adapter.type == AdapterType::cpu && !options.allow_software) {
        base::log::info(TARGET, fmt::format("gpu: only a software adapter ({}), using the CPU pipeline", name));
        return refused(base::ErrorKind::Unsupported, fmt::format("software adapter ({}) skipped: the CPU pipeline is faster", name));
    }
    if (adapter.limits.storage_buffers_per_stage < 10) {
        base::log::info(TARGET, fmt::format("gpu: {} has too few storage buffers per stage", name));
        return refused(base::ErrorKind::Unsupported,
                       fmt::format("{} has too few storage buffers per shader stage ({} < 10)", name,
                                   adapter.limits.storage_buffers_per_stage));
    }
    // This must come before the storage limit is worked out, so that lowered limits also steer the
    // read mode and the device creation. Text that does not parse leaves the adapter's limits as
    // they are.
    if (options.limits_text)
        if (const auto o = parse_limits(*options.limits_text)) {
            adapter.limits = lowered(adapter.limits, *o);
            base::log::info(TARGET, fmt::format("gpu: ZORVA_GPU_LIMITS: storage bindings ≤ {} MiB, buffers ≤ {} MiB",
                                                o->storage_binding / MIB, o->buffer_size / MIB));
        }

    // Dispatches bind whole buffers, so both limits apply: 128 MiB bindings with 256 MiB buffers
    // give 128 MiB.
    const std::uint64_t storage_limit = std::min(adapter.limits.storage_binding, adapter.limits.buffer_size);
    const kernels::Reads reads = reads_for(adapter, storage_limit);
    auto device = vk::Device::create(*instance, adapter, {on_uncaught, on_lost}, reads == kernels::Reads::texel);
    if (!device) return refused(base::ErrorKind::Unsupported, fmt::format("{}: device creation failed ({})", name, device.error()));
    auto core = std::make_shared<Core>();
    core->device = std::move(*device);
    core->adapter_name = name;
    core->type = adapter.type;
    core->limits = adapter.limits;
    core->params = kernels::param_block(adapter.uniform_range);
    core->reads = reads;
    // A software device runs both sides of every branch, so the steps a dispatch leaves off
    // cost it their whole code; a GPU skips them for next to nothing and keeps the one full
    // pipeline per kernel, with no compile when a new set of steps first comes.
    core->specialise = adapter.type == AdapterType::cpu;
    // The switch overrides the choice made from the uniform range, and has to act before the
    // kernels are built.
    if (hooks::storage_params_forced())
        core->params = kernels::ParamBlock::storage;
    else if (core->params == kernels::ParamBlock::storage)
        base::log::info(TARGET, fmt::format("gpu: {} binds at most {} uniform bytes: parameters go in a storage buffer",
                                            name, adapter.uniform_range));

    core->device->push_scope(vk::Filter::validation);
    core->device->push_scope(vk::Filter::internal);
    build_kernels(*core, modules);
    // Scopes come off in the reverse order of pushing, so internal is popped before validation.
    const auto internal = core->device->pop_scope();
    const auto validation = core->device->pop_scope();
    // One failed entry point refuses the whole device, so a partly filled kernel table never
    // reaches a handle.
    if (internal || validation) {
        const std::string& error = internal ? *internal : *validation;
        base::log::error(TARGET, fmt::format("gpu: kernels failed to build on {}: {}", name, error));
        return refused(base::ErrorKind::Internal, fmt::format("{}: kernels failed to build ({})", name, error));
    }

    // Dispatches bind this buffer wherever a caller passes none, so that no binding is left
    // without a descriptor.
    core->dummy = core->device->create_buffer(16, vk::Use::storage);
    if (!core->dummy.handle) return refused(base::ErrorKind::TooLarge, fmt::format("{}: device creation failed (no memory for a 16-byte buffer)", name));
    core->device->set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(core->dummy.handle), "dummy");
    core->storage_limit = storage_limit;
    base::log::info(TARGET, fmt::format("gpu: {} ({}), buffers ≤ {} MiB", name, backend::backend_name(backend::Backend::vulkan),
                                        core->storage_limit / MIB));
    return Gpu(std::move(core));
}

}  // namespace zorva::gpu::ctx
