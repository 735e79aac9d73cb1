#include <algorithm>

#include "faces/run.h"
#include "hooks.h"
#include "zorva/gpu/faces/pace.h"
#include "zorva/gpu/gpu.h"

namespace zorva::gpu::faces {
namespace {

using zorva::faces::net::BatchValues;
using zorva::faces::net::Declined;
using zorva::faces::net::DeviceFailure;
using zorva::faces::net::ProgramAnswer;
namespace program = zorva::faces::net::program;

struct Held1 {
    std::uint64_t bytes = 0;
    std::shared_ptr<DeviceBuffer> buffer;
};

// A failure text, or a decline (nothing).
using Stop = std::optional<std::string>;

struct Call {
    FaceGpu& gpu;
    const Dev& d;
    Held held;                   // every buffer the call used, until its work is done
    std::vector<Held1> free;     // reusable between steps and inputs
    std::vector<std::uint64_t> free_sizes;

    // The destination of a value of `bytes`: a free buffer from bytes to twice that, else a new one.
    std::shared_ptr<DeviceBuffer> destination(std::uint64_t bytes) {
        free_sizes.resize(free.size());
        for (std::size_t i = 0; i < free.size(); ++i) free_sizes[i] = free[i].bytes;
        if (const auto at = pick_free(free_sizes, bytes)) {
            auto out = std::move(free[*at].buffer);
            free[*at] = std::move(free.back());
            free.pop_back();
            return out;
        }
        auto made = make_buffer(d, bytes, vk::Use::storage, {}, "faces values");
        if (made) held.push_back(made);
        return made;
    }
};

}  // namespace

ProgramAnswer FaceGpu::run_program(const program::Program& program, std::span<const std::span<const float>> inputs) {
    if (const auto why = broken_reason()) return DeviceFailure{"the GPU is not used any more: " + *why};
    if (gpu::switched_off()) return Declined{};
    return guarded([&]() -> ProgramAnswer {
        const Dev& d = *dev_;
        for (const auto count : program.buffers)
            if (count > d.binding / 4) return Declined{};
        if (!inputs.empty() && program.buffers.empty()) return Declined{};
        for (const auto input : inputs)
            if (input.size() != program.buffers[0]) return Declined{};
        std::uint64_t per_input = 0, size = 0;
        for (const auto& o : program.outputs) {
            const std::uint64_t count = o.slot < program.buffers.size() ? program.buffers[o.slot] : 0;
            std::uint64_t bytes = 0;
            if (__builtin_mul_overflow(count, 4, &bytes) || __builtin_add_overflow(per_input, bytes, &per_input))
                return DeviceFailure{"too many faces at once"};
        }
        if (__builtin_mul_overflow(per_input, inputs.size(), &size)) return DeviceFailure{"too many faces at once"};
        if (size > d.buffer) return Declined{};

        const auto token = exit::enter();
        if (!token) return DeviceFailure{"the app is closing"};
        const Turn turn = Turn::take();
        hooks::stage_done("face program");
        open_scopes(d);
        Call call{*this, d, {}, {}, {}};
        auto readback = make_buffer(d, size, vk::Use::readback, {}, "faces read-back");
        auto kit = d.device->begin();
        if (kit) d.device->set_name(VK_OBJECT_TYPE_COMMAND_BUFFER, reinterpret_cast<std::uint64_t>(kit->cmd), "faces program");
        const auto stop = [&](Stop why) -> ProgramAnswer {
            if (kit) d.device->discard(std::move(kit));
            drop_scopes(d);
            if (why) return DeviceFailure{std::move(*why)};
            return Declined{};
        };

        std::uint64_t offset = 0;
        for (const auto input : inputs) {
            std::vector<std::optional<Held1>> values(program.buffers.size());
            auto first = make_buffer(d, 4 * input.size(), vk::Use::storage, bytes_of(input), "faces input");
            if (first) call.held.push_back(first);
            values[0] = Held1{4 * program.buffers[0], first};
            std::vector<Dispatch> dispatches;
            std::vector<std::shared_ptr<DeviceBuffer>> constants;
            for (const program::Step& step : program.steps) {
                if (step.out >= program.buffers.size()) return stop("a step writes a value the program does not have");
                const std::uint64_t u = program.buffers[step.out];
                const std::uint64_t a = 4 * u;
                auto dst = call.destination(a);
                std::vector<const vk::Buffer*> operands;
                for (const program::Arg& arg : step.args) {
                    if (const auto* ref = arg.buffer()) {
                        if (ref->slot >= values.size() || !values[ref->slot])
                            return stop("a step reads a value before it is made");
                        const auto& held = values[ref->slot]->buffer;
                        operands.push_back(held ? &held->buffer : nullptr);
                    } else {
                        const auto* w = arg.weight();
                        const std::span<const float> data = w->owned ? std::span<const float>(*w->owned) : w->data;
                        auto c = Access::constant(*this, data, w->key);
                        if (c) call.held.push_back(c);
                        operands.push_back(c ? &c->buffer : nullptr);
                    }
                }
                const vk::Buffer none;
                const vk::Buffer& out = dst ? dst->buffer : none;
                if (step.kind == program::Kind::Conv) {
                    if (operands.empty()) return stop("a convolution without input");
                    auto planned = Access::conv_dispatches(*this, step.conv, operands[0] ? *operands[0] : none, out, call.held);
                    if (!planned) return stop(planned.error());
                    if (!*planned) return stop(std::nullopt);
                    for (auto& x : **planned) dispatches.push_back(std::move(x));
                } else {
                    if (u >= (std::uint64_t{1} << 31)) return stop("a layer too large for the GPU kernel");
                    auto planned = plan_op(step, u, d.limits().workgroups);
                    if (!planned) return stop(planned.error());
                    if (!*planned) return stop(std::nullopt);
                    Dispatch x{std::vector<std::uint32_t>((*planned)->words.begin(), (*planned)->words.end()),
                               (*planned)->pipeline,
                               {},
                               (*planned)->groups};
                    for (std::size_t i = 0; i < 3 && i < operands.size(); ++i) x.buffers[i] = operands[i];
                    x.buffers[3] = &out;
                    if (!dst) x.buffers[3] = nullptr;
                    dispatches.push_back(std::move(x));
                }
                if (values[step.out] && values[step.out]->buffer) call.free.push_back(std::move(*values[step.out]));
                values[step.out] = Held1{a, dst};
                for (const auto released : step.release)
                    if (released < values.size() && values[released]) {
                        call.free.push_back(std::move(*values[released]));
                        values[released].reset();
                    }
            }
            if (kit) {
                if (auto recorded = record(d, *kit, dispatches); !recorded) return stop(recorded.error());
            }
            for (const auto& o : program.outputs) {
                if (o.slot >= values.size() || !values[o.slot]) return stop("an output was never made");
                const std::uint64_t bytes = 4 * program.buffers[o.slot];
                const auto& v = *values[o.slot];
                if (kit && v.buffer && readback) {
                    const VkBufferCopy region{0, offset, std::min(v.bytes, bytes)};
                    if (region.size > 0) vkCmdCopyBuffer(kit->cmd, v.buffer->buffer.handle, readback->buffer.handle, 1, &region);
                }
                offset += bytes;
            }
            if (kit) d.device->barrier(*kit);
            for (auto& v : values)
                if (v && v->buffer) call.free.push_back(std::move(*v));
        }

        auto read = finish(d, std::move(kit), readback ? readback->buffer : vk::Buffer{}, size);
        if (!read) return DeviceFailure{read.error()};
        BatchValues out(inputs.size());
        std::size_t at = 0;
        for (auto& item : out)
            for (const auto& o : program.outputs) {
                const std::uint64_t count = program.buffers[o.slot];
                if (read->size() - at < count) return DeviceFailure{"the read-back is short"};
                item.emplace_back(read->begin() + static_cast<std::ptrdiff_t>(at),
                                  read->begin() + static_cast<std::ptrdiff_t>(at + count));
                at += count;
            }
        return out;
    });
}

}  // namespace zorva::gpu::faces
