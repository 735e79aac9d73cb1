#pragma once
// What the network runners' devices of their own share (the denoise and the face device): the
// adapter choice by ZORVA_GPU_ADAPTER, the device with its notifications, and the broken
// state with its first reason.

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vk/vk.h"
#include "zorva/gpu/backend.h"
#include "zorva/gpu/gpu.h"

namespace zorva::gpu::own {

// Set once, never cleared; the first reason is kept.
class Broken {
public:
    std::optional<std::string> reason();
    void mark(std::string_view text);

private:
    std::atomic<bool> set_{false};
    std::mutex lock_;
    std::optional<std::string> why_;
};

struct Chosen {
    std::shared_ptr<vk::Instance> instance;
    vk::Adapter adapter;
    VkPhysicalDeviceLimits limits{};
};

// The first adapter of `backends`, or the first whose name holds ZORVA_GPU_ADAPTER's text;
// software ones only when the options allow them. `list_found` adds the adapters found to
// the message when none is named like the text.
std::expected<Chosen, std::string> choose_adapter(backend::Backends backends, const ctx::Options& options, bool list_found);

// The device on the chosen adapter, labelled `label`: an error no scope caught and a lost
// device are logged ("gpu (<what>): ...") and mark `broken`.
std::expected<std::shared_ptr<vk::Device>, std::string> open(const Chosen& chosen, std::string_view target,
                                                             std::string_view what, Broken& broken, bool texel_views,
                                                             const char* label);

// The device `create` makes, made once on first use and then kept for the run, never
// destroyed: the driver's own statics may be gone at exit. Refused with `closing` while the
// app shuts down and it was never made. A function template so that each device keeps its own.
template <class Dev, auto create>
std::expected<std::shared_ptr<const Dev>, std::string> kept_device(std::string_view closing) {
    using Cell = std::expected<std::shared_ptr<const Dev>, std::string>;
    static std::once_flag once;
    static Cell* cell = nullptr;
    static std::atomic<bool> filled{false};
    if (!filled.load(std::memory_order_acquire)) {
        auto token = exit::enter();
        if (!token) return std::unexpected(std::string(closing));
        std::call_once(once, [] {
            cell = new Cell(create());
            filled.store(true, std::memory_order_release);
        });
    }
    return *cell;
}

}  // namespace zorva::gpu::own
