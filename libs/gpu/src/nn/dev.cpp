/*
 * Picks an adapter fit for the denoise kernels, opens a device on it and keeps the outcome for the
 * whole process. dev is the entry: it first asks whether the module is broken or switched off,
 * then creates the device on the first call through create_device and make_device. The broken
 * state is shared with the opened device, so it is looked up on each call and not stored with the
 * cached result.
 */
#include "nn/dev.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "own_device.h"
#include "zorva/base/log.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/nn/runner.h"

namespace zorva::gpu::nn {
namespace {

constexpr std::string_view TARGET = "zorva_gpu::nn";

own::Broken& broken_state() {
    static own::Broken b;
    return b;
}

std::expected<std::shared_ptr<const Dev>, std::string> create_device() {
    const auto backends = backend::compute_backends();
    if (!backends) return std::unexpected(std::string("disabled by ZORVA_GPU_BACKEND=off"));
    return backend::with_init_marker(*backends, [&] { return make_device(*backends); });
}

}  // namespace

std::optional<std::string> broken_reason() { return broken_state().reason(); }

void mark_broken(std::string_view text) { broken_state().mark(text); }

std::expected<std::shared_ptr<const Dev>, std::string> make_device(backend::Backends backends) {
    const auto options = ctx::Options::from_env();
    auto chosen = own::choose_adapter(backends, options, true);
    if (!chosen) return std::unexpected(chosen.error());
    const vk::Adapter& adapter = chosen->adapter;
    const std::string& name = adapter.name;
    const auto& lim = chosen->limits;
    // The convolution binds five buffers plus a parameter block that may be a storage buffer too,
    // which makes six, and its workgroup is 256 × 1.
    if (adapter.limits.storage_buffers_per_stage < 6 || lim.maxComputeWorkGroupInvocations < 256 ||
        lim.maxComputeWorkGroupSize[0] < 256)
        return std::unexpected(name + " is too limited for the denoise kernels");
    if (lim.maxComputeSharedMemorySize < 16384)
        return std::unexpected(name + " has too little workgroup memory for the denoise kernels");

    // Capped at 2^31 bytes even where the adapter allows more; layout refuses plans with a larger
    // activation or weight buffer.
    const std::uint64_t limit =
        std::min({adapter.limits.storage_binding, adapter.limits.buffer_size, std::uint64_t{1} << 31});
    // A software device reads the fetched inputs through texel buffers when every buffer fits one.
    const bool texel = adapter.type == ctx::AdapterType::cpu && adapter.texel_formats &&
                       limit / 4 <= adapter.texel_elements && adapter.texel_bindings >= 6;
    // The texel choice goes in here and again into out->reads below; the two must agree.
    auto device = own::open(*chosen, TARGET, "denoise", broken_state(), texel, "zorva-denoise");
    if (!device) return std::unexpected(device.error());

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
    // Checked before the cache, so a failure after a successful creation still turns later callers
    // away.
    if (const auto why = broken_reason()) return std::unexpected("stopped after a GPU failure: " + *why);
    if (const auto off = gpu::switched_off()) return std::unexpected(*off);
    // Kept for the run and never destroyed: the driver's own statics may be gone at exit.
    using Cell = std::expected<std::shared_ptr<const Dev>, std::string>;
    static std::once_flag once;
    static Cell* cell = nullptr;
    static std::atomic<bool> filled{false};
    // The fast path: the acquire pairs with the release store below, so a thread that sees
    // `filled` also sees the finished cell. Later calls therefore need no exit token.
    if (!filled.load(std::memory_order_acquire)) {
        auto token = exit::enter();
        if (!token) return std::unexpected(std::string("Kelvara Zorva is closing"));
        std::call_once(once, [] {
            // An error is stored just like a device, so a failed creation is not tried again.
            cell = new Cell(create_device());
            filled.store(true, std::memory_order_release);
        });
    }
    return *cell;
}

}  // namespace zorva::gpu::nn
