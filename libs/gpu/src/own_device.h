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

}  // namespace zorva::gpu::own
