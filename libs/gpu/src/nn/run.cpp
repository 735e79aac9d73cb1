/*
 * Runs one tile through the network's compute steps and returns the floats read back. run() turns
 * a call away when the device is marked broken, the tile has the wrong length or the program is
 * closing. Otherwise it borrows a workspace with take, lets execute record, submit, wait and read
 * back, and passes the workspace to give_back whether or not the tile succeeded. Concurrent
 * callers meet only in Shared, whose idle list and count decide who creates, reuses or waits. Some
 * failures also mark the device broken, which stops later calls at the first check.
 */
#include <cstring>
#include <future>

#include <fmt/format.h>

#include "hooks.h"
#include "nn/shared.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/nn/runner.h"

namespace zorva::gpu::nn {
namespace {

using denoise_core::run::Error;

std::unexpected<Error> failed(std::string text) { return std::unexpected(Error::run(std::move(text))); }

// A workspace from the idle list, a new one while fewer than two exist, else a wait.
std::expected<std::unique_ptr<Workspace>, std::string> take(Shared& s) {
    // Parked workspaces whose work is done free their memory before a new one may be allocated.
    s.sweep();
    std::unique_lock idle(s.idle_lock);
    while (true) {
        if (!s.idle.empty()) {
            auto ws = std::move(s.idle.back());
            s.idle.pop_back();
            return ws;
        }
        bool make = false;
        {
            // The place is counted before the workspace exists, so two threads cannot both claim
            // the last one. count_lock nests inside idle_lock here, while give_back never holds
            // both, so the two cannot deadlock.
            std::lock_guard count(s.count_lock);
            if (s.count < MAX_WORKSPACES) {
                ++s.count;
                make = true;
            }
        }
        if (!make) {
            // Waiting releases idle_lock. The loop then looks again, because a wake-up can be
            // spurious or another thread may have taken the workspace first.
            s.returned.wait(idle);
            continue;
        }
        // Other tiles can use the idle list while this thread allocates; the place counted above
        // stays reserved.
        idle.unlock();
        auto& device = *s.dev->device;
        device.push_scope(vk::Filter::out_of_memory);
        device.push_scope(vk::Filter::validation);
        auto ws = s.workspace();
        const auto validation = device.pop_scope();
        const auto oom = device.pop_scope();
        if (oom || validation || !ws) {
            s.drop(std::move(ws));
            {
                // Gives the reserved place back. Without this, two failed creations would leave
                // the count at 2 with no workspace to wait for.
                std::lock_guard count(s.count_lock);
                if (s.count > 0) --s.count;
            }
            s.returned.notify_one();
            return std::unexpected("the GPU could not make room for another tile: " +
                                   (oom ? *oom : validation ? *validation : std::string("no workspace")));
        }
        return ws;
    }
}

// Back to the idle list after a tile that succeeded, else dropped and counted down.
void give_back(Shared& s, std::unique_ptr<Workspace> ws, bool ok) {
    // A kept workspace stays counted, so the count covers idle and borrowed ones together. After a
    // failure it falls, say from 2 to 1, and the next take may create a fresh one.
    if (ok) {
        std::lock_guard idle(s.idle_lock);
        s.idle.push_back(std::move(ws));
    } else {
        s.drop(std::move(ws));
        std::lock_guard count(s.count_lock);
        if (s.count > 0) --s.count;
    }
    s.returned.notify_one();
}

// Mapped input memory is written directly. Otherwise a copy from a staging buffer is recorded into
// the kit, ahead of the first dispatch.
std::expected<void, std::string> write_input(vk::Device& device, vk::Kit& kit, vk::Buffer& input,
                                             const std::vector<float>& values) {
    const std::size_t bytes = values.size() * 4;
    if (input.mapped) {
        std::memcpy(input.mapped, values.data(), bytes);
        // Writes to non-coherent memory reach the device only after a flush.
        if (!input.coherent) {
            VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
            range.memory = input.memory;
            range.size = VK_WHOLE_SIZE;
            vkFlushMappedMemoryRanges(device.handle(), 1, &range);
        }
        return {};
    }
    vk::Buffer staging = device.create_buffer(bytes, vk::Use::staging, std::as_bytes(std::span(values)));
    if (!staging.handle) return std::unexpected(std::string("no staging buffer"));
    const VkBufferCopy region{0, 0, bytes};
    vkCmdCopyBuffer(kit.cmd, staging.handle, input.handle, 1, &region);
    device.barrier(kit);
    // The copy runs only after the submit, so the staging buffer must outlive this function; the
    // kit takes it over.
    kit.doomed.push_back(staging);
    return {};
}

// The guarded body of a tile: record, submit, wait and read back.
std::expected<std::vector<float>, Error> execute(Shared& s, Workspace& ws, std::span<const float> tile) {
    hooks::stage_done("denoise tile");
    const std::size_t plane = s.tile * s.tile;
    std::vector<float> interleaved(tile.size());
    // Planar to interleaved: with a tile side of 4 and 3 channels, channel 1 of pixel 2 moves from
    // 1 * 16 + 2 = 18 to 2 * 3 + 1 = 7.
    for (std::size_t c = 0; c < s.channels; ++c)
        for (std::size_t i = 0; i < plane; ++i) interleaved[i * s.channels + c] = tile[c * plane + i];

    // Resolved before any scope is opened or command recorded, so a missing kernel can return at
    // once. Entry i belongs to step i and to ws.sets[i].
    std::vector<std::pair<VkPipeline, VkPipelineLayout>> pipelines;
    for (const auto& step : s.steps) {
        if (step.kernel.pool) {
            if (!s.pipelines.pool) return failed("a kernel is missing");
            pipelines.emplace_back(s.pipelines.pool, s.pipelines.pool_layout);
            continue;
        }
        const auto it = s.pipelines.conv.find(step.kernel);
        if (it == s.pipelines.conv.end() || !it->second) return failed("a kernel is missing");
        pipelines.emplace_back(it->second, s.pipelines.conv_layout);
    }

    auto& device = *s.dev->device;
    device.push_scope(vk::Filter::out_of_memory);
    device.push_scope(vk::Filter::validation);
    device.push_scope(vk::Filter::internal);
    std::string poll_error;
    bool polled = false;
    if (auto kit = device.begin()) {
        if (write_input(device, *kit, ws.input, interleaved)) {
            device.begin_label(*kit, "denoise tile");
            for (std::size_t i = 0; i < s.steps.size(); ++i) {
                const auto& step = s.steps[i];
                vkCmdBindPipeline(kit->cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelines[i].first);
                vkCmdBindDescriptorSets(kit->cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelines[i].second, 0, 1, &ws.sets[i], 0,
                                        nullptr);
                vkCmdDispatch(kit->cmd, step.groups[0], step.groups[1], step.groups[2]);
                // A later step may read what this one wrote, so dispatches must not overlap.
                device.barrier(*kit);
                hooks::dispatched(step.kernel.pool ? "nn_pool" : "nn_conv");
            }
            device.end_label(*kit);
            const VkBufferCopy region{0, 0, 4 * s.output_len};
            vkCmdCopyBuffer(kit->cmd, ws.output.handle, ws.readback.handle, 1, &region);
            device.barrier(*kit);
        }
        std::vector<std::unique_ptr<vk::Kit>> kits;
        kits.push_back(std::move(kit));
        // The serial stays in the workspace so that drop can tell whether a tile that timed out
        // may still be running. Zero means nothing was submitted.
        ws.serial = device.submit(std::move(kits));
        if (ws.serial == 0)
            poll_error = device.lost() ? "the device is lost" : "the work was not submitted";
        else
            polled = device.wait(ws.serial, hooks::work_wait(), &poll_error) == vk::WaitResult::done;
    } else {
        poll_error = "no command buffer";
    }
    // Popped in the reverse order of the pushes, and on every path, including the one without a
    // command buffer.
    const auto internal = device.pop_scope();
    const auto validation = device.pop_scope();
    const auto oom = device.pop_scope();
    // Running out of memory fails only this tile. The errors below also mark the device broken, so
    // later tiles are refused.
    if (oom) return failed("the GPU ran out of memory: " + *oom);
    if (internal || validation) {
        const std::string& text = internal ? *internal : *validation;
        mark_broken("device error: " + text);
        return failed("the GPU reported an error: " + text);
    }
    if (!polled) {
        mark_broken("the GPU did not finish a tile: " + poll_error);
        return failed("the GPU did not finish: " + poll_error);
    }

    // The mapping's result comes over a one-shot channel, as a map callback would send it.
    std::promise<std::expected<void*, std::string>> sent;
    auto result = sent.get_future();
    // When the mapping is withheld nothing is sent, and the wait below runs into its limit.
    // Otherwise the result is already there and the wait returns at once.
    if (!hooks::map_withheld()) {
        void* p = nullptr;
        const VkResult r = vkMapMemory(device.handle(), ws.readback.memory, 0, VK_WHOLE_SIZE, 0, &p);
        if (r == VK_SUCCESS)
            sent.set_value(p);
        else
            sent.set_value(std::unexpected(fmt::format("vkMapMemory: {}", vk::result_name(r))));
    }
    const auto limit = hooks::map_wait();
    if (result.wait_for(limit) != std::future_status::ready)
        return failed(fmt::format("reading the result back failed: no mapping within {} ms", limit.count()));
    const auto mapped = result.get();
    if (!mapped) return failed("reading the result back failed: " + mapped.error());
    // Non-coherent memory must be invalidated after mapping and before the copy, or the CPU may
    // read stale data.
    if (!ws.readback.coherent) {
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = ws.readback.memory;
        range.size = VK_WHOLE_SIZE;
        vkInvalidateMappedMemoryRanges(device.handle(), 1, &range);
    }
    std::vector<float> out(s.output_len);
    std::memcpy(out.data(), *mapped, 4 * out.size());
    vkUnmapMemory(device.handle(), ws.readback.memory);
    return out;
}

}  // namespace

std::expected<std::vector<float>, Error> NetRunner::run(std::span<const float> tile) const {
    auto& s = *shared_;
    if (const auto why = broken_reason()) return failed("the GPU is not used any more: " + *why);
    if (tile.size() != s.input_len) return std::unexpected(Error::message("the tile is not the size the model wants"));
    // Held until the function returns, so it also covers the wait for a workspace and its return.
    const auto token = exit::enter();
    if (!token) return failed("Kelvara Zorva is closing");
    auto ws = take(s);
    if (!ws) return failed(ws.error());
    std::expected<std::vector<float>, Error> out = failed("the GPU runner gave up");
    // An exception becomes an error here so that give_back still runs. Otherwise the workspace's
    // place would stay counted, and after two such losses take would wait forever.
    try {
        out = execute(s, **ws, tile);
    } catch (...) {
        mark_broken("a denoise tile panicked");
        out = failed("the GPU runner gave up");
    }
    give_back(s, std::move(*ws), out.has_value());
    return out;
}

}  // namespace zorva::gpu::nn
