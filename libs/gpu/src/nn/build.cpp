/*
 * Sets up everything a denoise network needs on the GPU and tears it down again. runner checks the
 * network, lets layout plan it, then fills a Shared with pipelines, weight buffers, parameter
 * buffers and a first Workspace, all under error scopes that decide whether setup succeeded.
 * Shared holds what tiles have in common, while a Workspace holds the buffers and descriptor sets
 * that one tile writes to. Because the GPU may still be using a Workspace when its owner is
 * finished with it, drop parks busy ones and sweep frees them later.
 */
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "ctx/core.h"
#include "hooks.h"
#include "kernels/kept.h"
#include "kernels/shaders.h"
#include "nn/shared.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/nn/runner.h"

namespace zorva::gpu::nn {
namespace {

using kernels::Binding;
using kernels::Element;

constexpr Binding fetched(std::string_view name) { return {name, Element::f32, true, true}; }
constexpr Binding written(std::string_view name) { return {name, Element::f32, false}; }

// The order of the bindings is the order in which Shared::workspace fills `bound`; the two must
// change together.
const kernels::Module& conv_module() {
    static const kernels::Module m{"nn_conv",
                                   {fetched("src0"), fetched("src1"), fetched("wgt"), fetched("bias"), written("dst")},
                                   {{"nn_conv", 256, 1}},
                                   shaders::nn_conv};
    return m;
}

const kernels::Module& pool_module() {
    static const kernels::Module m{"nn_pool", {fetched("src"), written("dst")}, {{"nn_pool", 64, 1}}, shaders::nn_pool};
    return m;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again and the loop ends.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool texel(const Dev& d, const Binding& b) { return kernels::texel_bound(b, d.reads); }

// The set layout of a module (binding 0 the parameter block) and its pipeline layout.
bool layouts(const Dev& d, const kernels::Module& m, VkDescriptorSetLayout& set, VkPipelineLayout& layout) {
    auto& device = *d.device;
    // One more than the module's own bindings, for the parameter block in front; hence the i - 1
    // when looking up a module binding below.
    std::vector<VkDescriptorSetLayoutBinding> bindings(m.bindings.size() + 1);
    for (std::uint32_t i = 0; i < bindings.size(); ++i)
        bindings[i] = {i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    // The descriptor types chosen here must agree with the declarations module_source writes and
    // with the writes in Shared::workspace; all three decide from the same d.params and d.reads.
    bindings[0].descriptorType = ctx::param_descriptor(d.params);
    for (std::uint32_t i = 1; i < bindings.size(); ++i)
        if (texel(d, m.bindings[i - 1])) bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    set_info.pBindings = bindings.data();
    // The handle goes straight into the caller's field, so a set layout made before a failing
    // pipeline layout is still known to ~Shared.
    if (!device.check(vkCreateDescriptorSetLayout(device.handle(), &set_info, nullptr, &set), "vkCreateDescriptorSetLayout"))
        return false;
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 1;
    info.pSetLayouts = &set;
    return device.check(vkCreatePipelineLayout(device.handle(), &info, nullptr, &layout), "vkCreatePipelineLayout");
}

VkPipeline pipeline(const Dev& d, const kernels::Compiler& compiler, const kernels::Module& m, std::string text,
                    VkPipelineLayout layout) {
    // Both modules here have a single entry, so front() is the whole module. kernel_folder decides
    // whether the SPIR-V may come from an earlier compilation.
    const auto spirv = kernels::compile_kept(compiler, kernels::entry_source(text, m.entries.front()), m.name,
                                             hooks::kernel_folder());
    // A compile error is reported into the validation scope, where runner finds it; the null
    // handle alone carries no reason.
    if (!spirv) {
        d.device->report(vk::Filter::validation, fmt::format("{}: {}", m.name, spirv.error().message));
        return VK_NULL_HANDLE;
    }
    return ctx::make_pipeline(*d.device, *spirv, layout, {}, std::string(m.name));
}

// The two layouts, a convolution pipeline per distinct tile constants and the pool's.
void build_pipelines(Shared& s) {
    const Dev& d = *s.dev;
    auto& p = s.pipelines;
    // Returning early needs no result of its own: runner learns of the failure from its error
    // scopes.
    if (!layouts(d, conv_module(), p.conv_set, p.conv_layout) || !layouts(d, pool_module(), p.pool_set, p.pool_layout))
        return;
    const kernels::Compiler compiler;
    const std::string conv_text = kernels::module_source(conv_module(), "", {}, d.params, d.reads);
    for (const auto& step : s.steps) {
        // Steps with equal kernels share one pipeline, and pooling steps all use the single one
        // made after the loop.
        if (step.kernel.pool || p.conv.contains(step.kernel)) continue;
        std::string text = conv_text;
        replace_all(text, "{{BM}}", std::to_string(step.kernel.bm));
        replace_all(text, "{{BN}}", std::to_string(step.kernel.bn));
        replace_all(text, "{{BK}}", std::to_string(step.kernel.bk));
        // BN columns by BK input channels, counted in groups of four floats: 32 columns and 16
        // channels give 32 · 16 / 4 = 128.
        replace_all(text, "{{B_VECS}}", std::to_string(step.kernel.bn * step.kernel.bk / 4));
        if (const VkPipeline made = pipeline(d, compiler, conv_module(), std::move(text), p.conv_layout))
            p.conv.emplace(step.kernel, made);
    }
    p.pool = pipeline(d, compiler, pool_module(), kernels::module_source(pool_module(), "", {}, d.params, d.reads),
                      p.pool_layout);
}

template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& v) {
    // Only a view: the vector has to outlive the call that reads the bytes.
    return std::as_bytes(std::span(v));
}

// The parameter words as binding 0 holds them (16 bytes a word in a uniform block).
std::vector<std::uint32_t> block_words(const Dev& d, const std::vector<std::uint32_t>& words) {
    if (d.params == kernels::ParamBlock::storage) return words;
    std::vector<std::uint32_t> out(kernels::PARAM_WORDS * kernels::UNIFORM_PARAM_STRIDE / 4, 0);
    // With a stride of 16 bytes, word 3 lands at index 3 · 16 / 4 = 12, and the three words after
    // it stay zero as padding.
    for (std::size_t i = 0; i < words.size(); ++i) out[i * kernels::UNIFORM_PARAM_STRIDE / 4] = words[i];
    return out;
}

vk::Buffer named(vk::Device& device, vk::Buffer b, const char* name) {
    if (b.handle) device.set_name(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(b.handle), name);
    return b;
}

// Call this only once the device has finished with the workspace. Destroying the pool frees its
// descriptor sets too, and the final reset drops the stale handles.
void free_workspace(vk::Device& device, Workspace& ws) {
    for (auto& b : ws.slots) device.destroy(b);
    device.destroy(ws.input);
    device.destroy(ws.output);
    device.destroy(ws.readback);
    if (ws.descriptors) vkDestroyDescriptorPool(device.handle(), ws.descriptors, nullptr);
    ws = {};
}

// Tells whether the device has finished with the work numbered `serial`. Zero stands for no work
// to wait for, a lost device will not run any more, and the zero timeout makes this a poll that
// does not block. Anything except a timeout counts as finished.
bool done(vk::Device& device, std::uint64_t serial) {
    return serial == 0 || device.lost() || device.wait(serial, std::chrono::nanoseconds(0), nullptr) != vk::WaitResult::timed_out;
}

}  // namespace

// Makes one tile's private buffers and one descriptor set per step. It needs the set layouts,
// layers, params and dummy in place, because the sets point at them. Returns null after freeing
// what it had made; the cause is left to the device's error reporting.
std::unique_ptr<Workspace> Shared::workspace() {
    auto& device = *dev->device;
    auto ws = std::make_unique<Workspace>();
    // The floor of 16 bytes keeps a zero-sized request from reaching the device, as Vulkan allows
    // no empty buffers.
    for (const auto size : slots) ws->slots.push_back(named(device, device.create_buffer(std::max<std::uint64_t>(size, 16), vk::Use::storage), "activations"));
    ws->input = named(device, device.create_buffer(std::max<std::uint64_t>(4 * input_len, 16), vk::Use::storage), "input");
    ws->output = named(device, device.create_buffer(std::max<std::uint64_t>(4 * output_len, 16), vk::Use::storage), "output");
    ws->readback = named(device, device.create_buffer(4 * output_len, vk::Use::readback), "readback");
    const bool made = ws->input.handle && ws->output.handle && ws->readback.handle &&
                      std::all_of(ws->slots.begin(), ws->slots.end(), [](const vk::Buffer& b) { return b.handle != VK_NULL_HANDLE; });
    // Vulkan does not accept a pool for zero sets, so an empty plan still asks for one.
    const auto n = static_cast<std::uint32_t>(std::max<std::size_t>(steps.size(), 1));
    // Sized for the larger module, the convolution: one parameter block, up to five storage
    // buffers, or four texel buffers when the inputs are fetched. Ten steps give 10, 50 and 40. If
    // the parameter block is itself a storage buffer, Vulkan adds up the two entries of that type.
    const VkDescriptorPoolSize sizes[] = {{ctx::param_descriptor(dev->params), n},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 5 * n},
                                          {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 4 * n}};
    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool_info.maxSets = n;
    pool_info.poolSizeCount = 3;
    pool_info.pPoolSizes = sizes;
    // `made` is tested first, so no pool is created when a buffer is missing.
    if (!made || !device.check(vkCreateDescriptorPool(device.handle(), &pool_info, nullptr, &ws->descriptors),
                               "vkCreateDescriptorPool")) {
        free_workspace(device, *ws);
        return nullptr;
    }
    // Turns a planned place into a buffer of this workspace. The references stay good because
    // ws->slots no longer grows after this point.
    const auto place = [&](const Place& p) -> const vk::Buffer& {
        return p.kind == Place::Kind::Input ? ws->input : p.kind == Place::Kind::Output ? ws->output : ws->slots[p.slot];
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const kernels::Module& m = step.kernel.pool ? pool_module() : conv_module();
        VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        alloc.descriptorPool = ws->descriptors;
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = step.kernel.pool ? &pipelines.pool_set : &pipelines.conv_set;
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (!device.check(vkAllocateDescriptorSets(device.handle(), &alloc, &set), "vkAllocateDescriptorSets")) {
            free_workspace(device, *ws);
            return nullptr;
        }
        std::vector<const vk::Buffer*> bound;
        if (step.kernel.pool) {
            bound = {&place(step.src), &place(step.dst)};
        } else {
            const auto& layer = layers[*step.layer];
            // The convolution's layout declares src1 for every step, so a step with one input
            // binds the dummy buffer there to keep the set complete.
            bound = {&place(step.src), step.src2 ? &place(*step.src2) : &dummy, &layer.first, &layer.second, &place(step.dst)};
        }
        // Sized in full before the loop: the writes hold pointers into infos and views, and
        // growing either vector would leave those pointers dangling before vkUpdateDescriptorSets
        // reads them.
        std::vector<VkDescriptorBufferInfo> infos(bound.size() + 1);
        std::vector<VkBufferView> views(bound.size() + 1);
        std::vector<VkWriteDescriptorSet> writes(bound.size() + 1, {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET});
        // params runs parallel to steps, so the same index picks this step's words.
        infos[0] = {params[i].handle, 0, VK_WHOLE_SIZE};
        for (std::uint32_t b = 0; b < writes.size(); ++b) {
            writes[b].dstSet = set;
            writes[b].dstBinding = b;
            writes[b].descriptorCount = 1;
            writes[b].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[b].pBufferInfo = &infos[b];
            if (b == 0) {
                writes[b].descriptorType = ctx::param_descriptor(dev->params);
            } else if (texel(*dev, m.bindings[b - 1])) {
                // A texel binding takes a buffer view, not a buffer range, so pBufferInfo is
                // cleared and the view is read from the buffer itself.
                views[b] = bound[b - 1]->views[static_cast<std::size_t>(vk::View::f32)];
                writes[b].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
                writes[b].pBufferInfo = nullptr;
                writes[b].pTexelBufferView = &views[b];
            } else {
                infos[b] = {bound[b - 1]->handle, 0, VK_WHOLE_SIZE};
            }
        }
        vkUpdateDescriptorSets(device.handle(), static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
        // Pushed once per step, so sets[i] belongs to steps[i].
        ws->sets.push_back(set);
    }
    return ws;
}

// Takes a workspace out of use. An idle one is freed at once; one the device may still be reading
// is parked, since destroying buffers under running work is not allowed.
void Shared::drop(std::unique_ptr<Workspace> ws) {
    if (!ws) return;
    auto& device = *dev->device;
    if (done(device, ws->serial)) {
        free_workspace(device, *ws);
        return;
    }
    std::lock_guard g(parked_lock);
    parked.push_back(std::move(ws));
}

void Shared::sweep() {
    auto& device = *dev->device;
    // Finished workspaces are gathered under the lock and destroyed after it is released, so other
    // threads calling drop do not wait for the destruction.
    std::vector<std::unique_ptr<Workspace>> free;
    {
        std::lock_guard g(parked_lock);
        for (std::size_t i = 0; i < parked.size();) {
            if (done(device, parked[i]->serial)) {
                free.push_back(std::move(parked[i]));
                // The last entry fills the gap and i stays put, because the moved entry has not
                // been checked yet: with A, B, C parked and A finished, C moves to the front and
                // is looked at next.
                parked[i] = std::move(parked.back());
                parked.pop_back();
            } else {
                ++i;
            }
        }
    }
    for (auto& ws : free) free_workspace(device, *ws);
}

Shared::~Shared() {
    // Without a device nothing can have been created, so there is nothing to destroy.
    if (!dev) return;
    auto& device = *dev->device;
    // Gives parked workspaces a last chance to finish, so that the early return below is taken
    // only for work that is truly still running.
    sweep();
    // A tile still running on the device keeps what it uses: those are left to the process.
    if (!parked.empty()) {
        // release() gives up ownership without destroying the object. The return that follows also
        // skips the layers, params and pipelines, since running work uses those as well.
        for (auto& ws : parked) ws.release();
        return;
    }
    for (auto& ws : idle) free_workspace(device, *ws);
    for (auto& [w, b] : layers) {
        device.destroy(w);
        device.destroy(b);
    }
    for (auto& b : params) device.destroy(b);
    device.destroy(dummy);
    // Setup may have stopped part way, so the handles below can still be null.
    const VkDevice d = device.handle();
    for (const auto& [k, p] : pipelines.conv) vkDestroyPipeline(d, p, nullptr);
    if (pipelines.pool) vkDestroyPipeline(d, pipelines.pool, nullptr);
    if (pipelines.conv_layout) vkDestroyPipelineLayout(d, pipelines.conv_layout, nullptr);
    if (pipelines.pool_layout) vkDestroyPipelineLayout(d, pipelines.pool_layout, nullptr);
    if (pipelines.conv_set) vkDestroyDescriptorSetLayout(d, pipelines.conv_set, nullptr);
    if (pipelines.pool_set) vkDestroyDescriptorSetLayout(d, pipelines.pool_set, nullptr);
}

// Runs the cheap checks first and creates GPU objects only for a network that passed both refusal
// and layout. Every failure comes back as an error, most of them of the Unsupported kind.
std::expected<NetRunner, base::ErrorCause> runner(const denoise::net::Net& net, std::uint64_t tile) {
    const auto refuse = [](std::string text) {
        return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, std::move(text)});
    };
    const auto token = exit::enter();
    if (!token) return refuse("Kelvara Zorva is closing");
    auto d = dev();
    if (!d) return refuse(d.error());
    if (auto why = refusal(net, tile)) return refuse(std::move(*why));
    auto plan = layout(net, tile, (*d)->buffer_limit);
    if (!plan) return std::unexpected(plan.error());

    auto s = std::make_shared<Shared>();
    s->dev = *d;
    s->tile = tile;
    s->channels = net.input_channels;
    s->input_len = net.input_channels * tile * tile;
    // The 12 is the channel count that refusal demands of the last convolution: a tile of 256
    // gives 786432 floats. Rearranging them into an image changes their order but not their
    // number.
    s->output_len = 12 * tile * tile;
    s->slots = plan->slots;
    s->steps = std::move(plan->steps);
    auto& device = *s->dev->device;
    // Scopes nest, so they are popped below in the reverse of this order; swapping a pair would
    // attach a message to the wrong kind.
    device.push_scope(vk::Filter::out_of_memory);
    device.push_scope(vk::Filter::validation);
    device.push_scope(vk::Filter::internal);
    backend::with_marker("denoise kernel compilation", [&] { build_pipelines(*s); });
    // Added in plan order, because a step refers to its layer by index.
    for (const auto& layer : plan->layers)
        s->layers.emplace_back(named(device, device.create_buffer(4 * layer.weights.size(), vk::Use::storage, bytes_of(layer.weights)), "weights"),
                               named(device, device.create_buffer(4 * layer.bias.size(), vk::Use::storage, bytes_of(layer.bias)), "weights"));
    for (const auto& step : s->steps) {
        // Kept in a local so that the bytes handed to create_buffer stay alive during the call.
        const auto words = block_words(*s->dev, step.params);
        s->params.push_back(named(device, device.create_buffer(4 * words.size(), vk::Use::params, bytes_of(words)), "params"));
    }
    s->dummy = named(device, device.create_buffer(16, vk::Use::storage), "dummy");
    // Comes last among the objects, as it binds all the earlier ones, yet before the scopes are
    // popped, so its errors are caught too.
    auto first = s->workspace();
    const auto internal = device.pop_scope();
    const auto validation = device.pop_scope();
    const auto oom = device.pop_scope();
    if (internal || validation || oom) {
        // The workspace can exist even though something else failed, for example a pipeline, so it
        // is handed back before refusing.
        if (first) s->drop(std::move(first));
        // When several scopes caught something, only one message is shown: internal first, then
        // validation, then out of memory.
        return refuse(fmt::format("{}: the denoise kernels could not be set up ({})", s->dev->name,
                                  internal ? *internal : validation ? *validation : *oom));
    }
    // The workspace that proved the setup is not wasted: it becomes the first idle one, and count
    // starts at 1 to include it.
    s->idle.push_back(std::move(first));
    s->count = 1;
    return NetRunner(std::move(s));
}

std::string NetRunner::adapter() const { return shared_->dev->name + " (" + shared_->dev->backend + ")"; }

}  // namespace zorva::gpu::nn
