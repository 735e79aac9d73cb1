#include "nn/dev.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/nn/runner.h"

namespace zorva::gpu::nn {
namespace {

constexpr std::string_view TARGET = "zorva_gpu::nn";

struct Broken {
    std::atomic<bool> set{false};
    std::mutex lock;
    std::optional<std::string> why;
};

Broken& broken_state() {
    static Broken b;
    return b;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::expected<std::shared_ptr<const Dev>, std::string> create_device() {
    const auto backends = backend::compute_backends();
    if (!backends) return std::unexpected(std::string("disabled by ZORVA_GPU_BACKEND=off"));
    return backend::with_init_marker(*backends, [&] { return make_device(*backends); });
}

}  // namespace

std::optional<std::string> broken_reason() {
    auto& b = broken_state();
    if (!b.set.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard g(b.lock);
    return b.why.value_or("device error");
}

void mark_broken(std::string_view text) {
    auto& b = broken_state();
    std::lock_guard g(b.lock);
    if (!b.why) b.why = std::string(text);
    b.set.store(true, std::memory_order_release);
}

std::expected<const vk::Adapter*, std::string> named_adapter(const std::vector<vk::Adapter>& adapters,
                                                             std::string_view wanted, bool allow_software) {
    const std::string text = lowered(trimmed(wanted));
    for (const auto& a : adapters)
        if ((allow_software || a.type != ctx::AdapterType::cpu) && lowered(a.name).find(text) != std::string::npos)
            return &a;
    std::vector<std::string_view> names;
    for (const auto& a : adapters) names.push_back(a.name);
    return std::unexpected(fmt::format("no GPU adapter named like `{}` (found: {})", text, fmt::join(names, ", ")));
}

std::expected<std::shared_ptr<const Dev>, std::string> make_device(backend::Backends backends) {
    const auto options = ctx::Options::from_env();
    const std::string set = backends.text();
    if (!backends.contains(backend::Backend::vulkan))
        return std::unexpected(fmt::format("no GPU adapter among {} (only vulkan is built)", set));
    auto instance = vk::Instance::create(options.validation);
    if (!instance) return std::unexpected(fmt::format("no GPU adapter among {} ({})", set, instance.error()));
    const auto adapters = (*instance)->adapters();

    const vk::Adapter* chosen = nullptr;
    const char* wanted = std::getenv("ZORVA_GPU_ADAPTER");
    if (wanted && !trimmed(wanted).empty()) {
        auto named = named_adapter(adapters, wanted, options.allow_software);
        if (!named) return std::unexpected(named.error());
        chosen = *named;
    } else {
        if (adapters.empty()) return std::unexpected(fmt::format("no GPU adapter among {} (no Vulkan device found)", set));
        chosen = &adapters.front();
    }
    const vk::Adapter& adapter = *chosen;
    const std::string& name = adapter.name;
    if (adapter.type == ctx::AdapterType::cpu && !options.allow_software)
        return std::unexpected(fmt::format("software adapter ({}) skipped: the CPU is faster", name));

    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(adapter.handle, &props);
    const auto& lim = props.limits;
    if (adapter.limits.storage_buffers_per_stage < 6 || lim.maxComputeWorkGroupInvocations < 256 ||
        lim.maxComputeWorkGroupSize[0] < 256)
        return std::unexpected(name + " is too limited for the denoise kernels");
    if (lim.maxComputeSharedMemorySize < 16384)
        return std::unexpected(name + " has too little workgroup memory for the denoise kernels");

    const std::uint64_t limit =
        std::min({adapter.limits.storage_binding, adapter.limits.buffer_size, std::uint64_t{1} << 31});
    // A software device reads the fetched inputs through texel buffers when every buffer fits one.
    const bool texel = adapter.type == ctx::AdapterType::cpu && adapter.texel_formats &&
                       limit / 4 <= adapter.texel_elements && adapter.texel_bindings >= 6;
    vk::Callbacks callbacks{
        [](const std::string& message) {
            base::log::error(TARGET, "gpu (denoise): " + message);
            mark_broken("device error: " + message);
        },
        [](const std::string& reason, const std::string& message) {
            base::log::error(TARGET, fmt::format("gpu (denoise): device lost ({}): {}", reason, message));
            mark_broken(fmt::format("device lost ({}): {}", reason, message));
        }};
    auto device = vk::Device::create(*instance, adapter, std::move(callbacks), texel);
    if (!device) return std::unexpected(fmt::format("{}: device creation failed ({})", name, device.error()));
    (*device)->set_name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>((*device)->handle()), "zorva-denoise");

    auto out = std::make_shared<Dev>();
    out->name = name;
    out->backend = std::string(backend::backend_name(backend::Backend::vulkan));
    out->type = adapter.type;
    out->device = std::move(*device);
    out->buffer_limit = limit;
    out->params = kernels::param_block(adapter.uniform_range);
    out->reads = texel ? kernels::Reads::texel : kernels::Reads::storage;
    base::log::info(TARGET, fmt::format("gpu (denoise): {} ({})", name, out->backend));
    return std::shared_ptr<const Dev>(std::move(out));
}

std::expected<std::shared_ptr<const Dev>, std::string> dev() {
    if (const auto why = broken_reason()) return std::unexpected("stopped after a GPU failure: " + *why);
    if (const auto off = gpu::switched_off()) return std::unexpected(*off);
    // Kept for the run and never destroyed: the driver's own statics may be gone at exit.
    using Cell = std::expected<std::shared_ptr<const Dev>, std::string>;
    static std::once_flag once;
    static Cell* cell = nullptr;
    static std::atomic<bool> filled{false};
    if (!filled.load(std::memory_order_acquire)) {
        auto token = exit::enter();
        if (!token) return std::unexpected(std::string("Kelvara Zorva is closing"));
        std::call_once(once, [] {
            cell = new Cell(create_device());
            filled.store(true, std::memory_order_release);
        });
    }
    return *cell;
}

}  // namespace zorva::gpu::nn
