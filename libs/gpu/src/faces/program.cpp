/*
 * Runs a batch of inputs through a program of steps on the GPU: all of them are recorded into one
 * command buffer, submitted once and answered from one read-back. Sizes are checked before
 * anything is opened; then each input's steps become dispatches, followed by copies of its outputs
 * at a running offset. A Call carries what the inputs share: buffers kept alive, buffers free for
 * reuse, the read-back and the recording. A buffer the device could not make does not stop the
 * recording; finish learns of it from the scopes. Other trouble while recording ends in stop, as a
 * failure text or a decline.
 */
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

// `bytes` is what the value needs, not the size of its buffer, which can be larger after a reuse.
// A 400-byte buffer taken for 300 bytes is later offered as 300, so the noted size does not exceed
// the real one.
struct Held1 {
    std::uint64_t bytes = 0;
    std::shared_ptr<DeviceBuffer> buffer;
};

// A failure text, or a decline (nothing).
using Stop = std::optional<std::string>;

// One input's values by slot, while its steps are recorded.
using Values = std::vector<std::optional<Held1>>;

struct Call {
    FaceGpu& gpu;
    const Dev& d;
    Held held;                   // every buffer the call used, until its work is done
    std::vector<Held1> free;     // reusable between steps and inputs
    std::vector<std::uint64_t> free_sizes;
    const vk::Buffer none;       // in place of a buffer the device could not make; recorded dispatches point at it
    std::shared_ptr<DeviceBuffer> readback;
    std::unique_ptr<vk::Kit> kit;

    // The destination of a value of `bytes`: a free buffer from bytes to twice that, else a new one.
    std::shared_ptr<DeviceBuffer> destination(std::uint64_t bytes) {
        // Rebuilt on every call, because free changes between steps; keeping the vector as a
        // member only spares an allocation.
        free_sizes.resize(free.size());
        for (std::size_t i = 0; i < free.size(); ++i) free_sizes[i] = free[i].bytes;
        if (const auto at = pick_free(free_sizes, bytes)) {
            // Not added to held here: a free buffer has been in it since it was made.
            auto out = std::move(free[*at].buffer);
            // The last entry fills the gap, so free keeps no particular order.
            free[*at] = std::move(free.back());
            free.pop_back();
            return out;
        }
        auto made = make_buffer(d, bytes, vk::Use::storage, {}, "faces values");
        if (made) held.push_back(made);
        return made;
    }

    // Ends a call before `finish`: its recording is dropped and so is what the scopes caught.
    ProgramAnswer stop(Stop why) {
        // The scopes are opened whether or not a kit could be made, so they are dropped in both
        // cases.
        if (kit) d.device->discard(std::move(kit));
        drop_scopes(d);
        if (why) return DeviceFailure{std::move(*why)};
        return Declined{};
    }
};

// The read-back's size in bytes for all inputs, or the answer when the device cannot take the program.
std::expected<std::uint64_t, ProgramAnswer> read_back_bytes(const program::Program& program,
                                                            std::span<const std::span<const float>> inputs,
                                                            const Dev& d) {
    // This bound also keeps the later 4 * count from overflowing. With a binding of 1024 bytes, a
    // slot of 256 floats passes and one of 257 is declined.
    for (const auto count : program.buffers)
        if (count > d.binding / 4) return std::unexpected(Declined{});
    // add_input fills slot 0 without checking, so the slot has to exist and match each input's
    // length before recording starts.
    if (!inputs.empty() && program.buffers.empty()) return std::unexpected(Declined{});
    for (const auto input : inputs)
        if (input.size() != program.buffers[0]) return std::unexpected(Declined{});
    std::uint64_t per_input = 0, size = 0;
    for (const auto& o : program.outputs) {
        // An output slot outside the program counts as zero bytes here; copy_outputs fails on it
        // once there is an input.
        const std::uint64_t count = o.slot < program.buffers.size() ? program.buffers[o.slot] : 0;
        std::uint64_t bytes = 0;
        if (__builtin_mul_overflow(count, 4, &bytes) || __builtin_add_overflow(per_input, bytes, &per_input))
            return std::unexpected(DeviceFailure{"too many faces at once"});
    }
    // Outputs of 2 and 3 floats take 20 bytes per input, so two inputs need 40.
    if (__builtin_mul_overflow(per_input, inputs.size(), &size)) return std::unexpected(DeviceFailure{"too many faces at once"});
    if (size > d.buffer) return std::unexpected(Declined{});
    return size;
}

// A step's arguments as buffers: the values it reads and its constants (resident when they fit).
std::expected<std::vector<const vk::Buffer*>, Stop> operands_of(Call& call, const Values& values, const program::Step& step) {
    std::vector<const vk::Buffer*> operands;
    for (const program::Arg& arg : step.args) {
        if (const auto* ref = arg.buffer()) {
            if (ref->slot >= values.size() || !values[ref->slot])
                return std::unexpected(Stop{"a step reads a value before it is made"});
            const auto& held = values[ref->slot]->buffer;
            // A missing buffer is passed on as null rather than left out, so the operands after it
            // keep their places.
            operands.push_back(held ? &held->buffer : nullptr);
        } else {
            const auto* w = arg.weight();
            const std::span<const float> data = w->owned ? std::span<const float>(*w->owned) : w->data;
            auto c = Access::constant(call.gpu, data, w->key);
            // Dispatches hold bare pointers, so held keeps the constant alive until the work is
            // done.
            if (c) call.held.push_back(c);
            operands.push_back(c ? &c->buffer : nullptr);
        }
    }
    return operands;
}

// The dispatches of one step of `units` values into `dst`.
std::expected<void, Stop> add_dispatches(Call& call, const program::Step& step, std::uint64_t units,
                                         std::span<const vk::Buffer* const> operands,
                                         const std::shared_ptr<DeviceBuffer>& dst, std::vector<Dispatch>& dispatches) {
    const vk::Buffer& out = dst ? dst->buffer : call.none;
    if (step.kind == program::Kind::Conv) {
        if (operands.empty()) return std::unexpected(Stop{"a convolution without input"});
        // conv_dispatches takes references, so call.none stands in for a missing buffer; the
        // dispatch built further down can carry null instead.
        auto planned = Access::conv_dispatches(call.gpu, step.conv, operands[0] ? *operands[0] : call.none, out, call.held);
        if (!planned) return std::unexpected(Stop{planned.error()});
        // An absent plan is no failure: the empty Stop becomes Declined in Call::stop, while one
        // with a text becomes DeviceFailure.
        if (!*planned) return std::unexpected(Stop{});
        for (auto& x : **planned) dispatches.push_back(std::move(x));
        return {};
    }
    if (units >= (std::uint64_t{1} << 31)) return std::unexpected(Stop{"a layer too large for the GPU kernel"});
    auto planned = plan_op(step, units, call.d.limits().workgroups);
    if (!planned) return std::unexpected(Stop{planned.error().message});
    if (!*planned) return std::unexpected(Stop{});
    Dispatch x{std::vector<std::uint32_t>((*planned)->words.begin(), (*planned)->words.end()),
               (*planned)->pipeline,
               {},
               (*planned)->groups};
    // Operands fill a, b and c in order and the destination is fourth; a step with one operand
    // leaves b and c null.
    for (std::size_t i = 0; i < 3 && i < operands.size(); ++i) x.buffers[i] = operands[i];
    x.buffers[3] = &out;
    if (!dst) x.buffers[3] = nullptr;
    dispatches.push_back(std::move(x));
    return {};
}

// One step: its destination, its dispatches, then the values it replaces or releases go back to be reused.
std::expected<void, Stop> add_step(Call& call, const program::Program& program, const program::Step& step,
                                   Values& values, std::vector<Dispatch>& dispatches) {
    if (step.out >= program.buffers.size())
        return std::unexpected(Stop{"a step writes a value the program does not have"});
    const std::uint64_t u = program.buffers[step.out];
    const std::uint64_t a = 4 * u;
    // Taken while the step's inputs, and any old value of its output slot, are still in `values`
    // and so not in free. Releasing first could hand the step a destination that it also reads.
    auto dst = call.destination(a);
    const auto operands = operands_of(call, values, step);
    if (!operands) return std::unexpected(operands.error());
    if (auto added = add_dispatches(call, step, u, *operands, dst, dispatches); !added) return added;
    // The old value of the slot was still readable by this step, so it is freed only after the
    // dispatches are built.
    if (values[step.out] && values[step.out]->buffer) call.free.push_back(std::move(*values[step.out]));
    values[step.out] = Held1{a, dst};
    for (const auto released : step.release)
        if (released < values.size() && values[released]) {
            call.free.push_back(std::move(*values[released]));
            values[released].reset();
        }
    return {};
}

// The outputs' copies into the read-back from `offset`, which moves past them.
std::expected<void, Stop> copy_outputs(Call& call, const program::Program& program, const Values& values,
                                       std::uint64_t& offset) {
    for (const auto& o : program.outputs) {
        if (o.slot >= values.size() || !values[o.slot]) return std::unexpected(Stop{"an output was never made"});
        const std::uint64_t bytes = 4 * program.buffers[o.slot];
        const auto& v = *values[o.slot];
        if (call.kit && v.buffer && call.readback) {
            const VkBufferCopy region{0, offset, std::min(v.bytes, bytes)};
            // Vulkan does not allow a copy region of size zero.
            if (region.size > 0)
                vkCmdCopyBuffer(call.kit->cmd, v.buffer->buffer.handle, call.readback->buffer.handle, 1, &region);
        }
        // Moves on even when nothing was copied, so each output keeps the place where outputs_of
        // looks for it. With outputs of 2 and 3 floats, the second input's second output starts at
        // byte 20 + 8 = 28.
        offset += bytes;
    }
    return {};
}

// One input through every step, recorded with its outputs' copies at `offset`.
std::expected<void, Stop> add_input(Call& call, const program::Program& program, std::span<const float> input,
                                    std::uint64_t& offset) {
    Values values(program.buffers.size());
    // The input gets a buffer of its own instead of one from free, since its contents are handed
    // over when the buffer is made.
    auto first = make_buffer(call.d, 4 * input.size(), vk::Use::storage, bytes_of(input), "faces input");
    if (first) call.held.push_back(first);
    values[0] = Held1{4 * program.buffers[0], first};
    std::vector<Dispatch> dispatches;
    for (const program::Step& step : program.steps)
        if (auto added = add_step(call, program, step, values, dispatches); !added) return added;
    // Without a kit the steps are still walked, so a decline or a bad program is answered before
    // finish is reached.
    if (call.kit) {
        if (auto recorded = record(call.d, *call.kit, dispatches); !recorded) return std::unexpected(Stop{recorded.error()});
    }
    if (auto copied = copy_outputs(call, program, values, offset); !copied) return copied;
    // The next input may write into the buffers these copies read, so the barrier has to come
    // before its dispatches.
    if (call.kit) call.d.device->barrier(*call.kit);
    // Whatever no step released, the outputs included, becomes reusable for the next input.
    for (auto& v : values)
        if (v && v->buffer) call.free.push_back(std::move(*v));
    return {};
}

// The read-back cut into each input's outputs.
ProgramAnswer outputs_of(const program::Program& program, std::size_t inputs, const std::vector<float>& read) {
    BatchValues out(inputs);
    std::size_t at = 0;
    for (auto& item : out)
        for (const auto& o : program.outputs) {
            const std::uint64_t count = program.buffers[o.slot];
            // `at` never passes read.size(), so the subtraction cannot wrap.
            if (read.size() - at < count) return DeviceFailure{"the read-back is short"};
            item.emplace_back(read.begin() + static_cast<std::ptrdiff_t>(at),
                              read.begin() + static_cast<std::ptrdiff_t>(at + count));
            at += count;
        }
    return out;
}

ProgramAnswer run_on(FaceGpu& gpu, const Dev& d, const program::Program& program,
                     std::span<const std::span<const float>> inputs) {
    // Comes before the token, the turn and the scopes, so a refusal here has nothing to undo.
    const auto size = read_back_bytes(program, inputs, d);
    if (!size) return size.error();

    // Held until the return, so that wait_idle counts this call as work in flight. Locals go in
    // reverse order: the Call's buffers are let go before the turn and the token.
    const auto token = exit::enter();
    if (!token) return DeviceFailure{"the app is closing"};
    const Turn turn = Turn::take();
    hooks::stage_done("face program");
    // Opened before the first buffer is made, because make_buffer reports its failures to the open
    // scopes.
    open_scopes(d);
    Call call{gpu, d, {}, {}, {}, {}, {}, {}};
    call.readback = make_buffer(d, *size, vk::Use::readback, {}, "faces read-back");
    call.kit = d.device->begin();
    if (call.kit)
        d.device->set_name(VK_OBJECT_TYPE_COMMAND_BUFFER, reinterpret_cast<std::uint64_t>(call.kit->cmd), "faces program");

    std::uint64_t offset = 0;
    for (const auto input : inputs)
        if (auto added = add_input(call, program, input, offset); !added) return call.stop(added.error());

    // finish closes the scopes itself, so a failure from here on does not go through stop.
    auto read = finish(d, std::move(call.kit), call.readback ? call.readback->buffer : vk::Buffer{}, *size);
    if (!read) return DeviceFailure{read.error()};
    return outputs_of(program, inputs.size(), *read);
}

}  // namespace

ProgramAnswer FaceGpu::run_program(const program::Program& program, std::span<const std::span<const float>> inputs) {
    // A broken device answers with a failure and its reason, while a GPU that is switched off only
    // declines. The broken state is asked first and wins when both hold.
    if (const auto why = broken_reason()) return DeviceFailure{"the GPU is not used any more: " + *why};
    if (gpu::switched_off()) return Declined{};
    return guarded([&]() -> ProgramAnswer { return run_on(*this, *dev_, program, inputs); });
}

}  // namespace zorva::gpu::faces
