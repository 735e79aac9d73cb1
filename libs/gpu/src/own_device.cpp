/*
 * Picks a Vulkan adapter, opens a device on it and remembers the first reason why that device
 * became unusable. choose_adapter yields a Chosen, which open turns into a device whose error
 * callbacks log and mark the caller's Broken. Code that uses the device can then ask Broken for
 * the reason before starting more work.
 */
#include "own_device.h"

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "zorva/base/log.h"

namespace zorva::gpu::own {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes of
// a non-ASCII name can be where char is signed.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result is a view into the argument, so it must not outlive that text.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> Broken::reason() {
    // The common case, not broken, needs no lock.
    if (!set_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard g(lock_);
    return why_.value_or("device error");
}

void Broken::mark(std::string_view text) {
    std::lock_guard g(lock_);
    // The reason is stored before the flag is set, so a reader who sees the flag also finds the
    // reason. Later marks leave the first text in place.
    if (!why_) why_ = std::string(text);
    set_.store(true, std::memory_order_release);
}

std::expected<Chosen, std::string> choose_adapter(backend::Backends backends, const ctx::Options& options, bool list_found) {
    const std::string set = backends.text();
    if (!backends.contains(backend::Backend::vulkan))
        return std::unexpected(fmt::format("no GPU adapter among {} (only vulkan is built)", set));
    auto instance = vk::Instance::create(options.validation);
    if (!instance) return std::unexpected(fmt::format("no GPU adapter among {} ({})", set, instance.error()));
    const auto adapters = (*instance)->adapters();

    // Points into the local adapter list; the adapter is copied into the result before that list
    // goes away.
    const vk::Adapter* chosen = nullptr;
    const char* wanted = std::getenv("ZORVA_GPU_ADAPTER");
    // An unset, empty or blank variable counts as no wish.
    if (wanted && !trimmed(wanted).empty()) {
        const std::string text = lowered(trimmed(wanted));
        // Case is ignored and a part of the name is enough: " Soft " becomes "soft" and matches
        // "MySoft GPU". The first match wins.
        for (const auto& a : adapters)
            if ((options.allow_software || a.type != ctx::AdapterType::cpu) && lowered(a.name).find(text) != std::string::npos) {
                chosen = &a;
                break;
            }
        if (!chosen) {
            if (!list_found) return std::unexpected(fmt::format("no GPU adapter named like `{}`", text));
            std::vector<std::string_view> names;
            // Lists every adapter, including software ones the search passed over.
            for (const auto& a : adapters) names.push_back(a.name);
            return std::unexpected(fmt::format("no GPU adapter named like `{}` (found: {})", text, fmt::join(names, ", ")));
        }
    } else {
        if (adapters.empty()) return std::unexpected(fmt::format("no GPU adapter among {} (no Vulkan device found)", set));
        chosen = &adapters.front();
    }
    // Only the choice without a name can still meet a forbidden software adapter here, since the
    // name search skips them.
    if (chosen->type == ctx::AdapterType::cpu && !options.allow_software)
        return std::unexpected(fmt::format("software adapter ({}) skipped: the CPU is faster", chosen->name));
    Chosen out{*instance, *chosen, {}};
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(chosen->handle, &props);
    out.limits = props.limits;
    return out;
}

std::expected<std::shared_ptr<vk::Device>, std::string> open(const Chosen& chosen, std::string_view target,
                                                             std::string_view what, Broken& broken, bool texel_views,
                                                             const char* label) {
    const std::string prefix = fmt::format("gpu ({}): ", what);
    const std::string log_target(target);
    // The callbacks own copies of the prefix and log target, because the arguments are only views.
    // `broken` is held by reference and must outlive every call to them.
    vk::Callbacks callbacks{
        [prefix, log_target, &broken](const std::string& message) {
            base::log::error(log_target, prefix + message);
            broken.mark("device error: " + message);
        },
        [prefix, log_target, &broken](const std::string& reason, const std::string& message) {
            base::log::error(log_target, fmt::format("{}device lost ({}): {}", prefix, reason, message));
            broken.mark(fmt::format("device lost ({}): {}", reason, message));
        }};
    auto device = vk::Device::create(chosen.instance, chosen.adapter, std::move(callbacks), texel_views);
    if (!device) return std::unexpected(fmt::format("{}: device creation failed ({})", chosen.adapter.name, device.error()));
    (*device)->set_name(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>((*device)->handle()), label);
    return std::move(*device);
}

}  // namespace zorva::gpu::own
