// Building a network, running batches (on the device when one is attached and the whole
// batch can go there), and attaching a device only when it proves itself.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/net.h"
#include "net/slot.h"
#include "net/profile.h"
#include "try.h"

namespace zorva::faces::net {

// The lock and the device sit behind a pointer: a Net can then be moved although a mutex cannot,
// and const methods can still change which device is attached.
Net::Net(graph::Graph g) : graph_(std::move(g)), slot_(std::make_unique<Slot>()) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Slot to
// delete it, and net/slot.h provides it.
Net::Net(Net&&) noexcept = default;
Net& Net::operator=(Net&&) noexcept = default;
Net::~Net() = default;

// The graph as a whole is checked before its nodes, and the first failure ends the construction,
// so a Net made here holds a graph that passed both checks.
std::expected<Net, NetError> Net::make(graph::Graph g) {
    ZF_DO(shape::check_graph(g));
    for (const graph::Node& n : g.nodes) ZF_DO(shape::check(n, g));
    return Net(std::move(g));
}

// Only shapes are inferred; no kernel runs and no tensor data is needed.
std::expected<std::vector<shape::Shape>, NetError> Net::validate_input(const shape::Shape& input) const {
    ZF_TRY(shapes, shape::infer_all(graph_, input));
    return std::move(shapes->outputs);
}

// Does no harm when nothing is attached. Later runs stay on the CPU until another device is
// attached.
void Net::detach() const {
    std::shared_ptr<Accelerator> gone;
    {
        std::unique_lock lock(slot_->lock);
        gone.swap(slot_->device);
    }
    // Released here, outside the lock, unless a run on another thread still holds it.
}

// Returns a shared reference, so a run that has taken the device keeps it alive even if another
// thread detaches it meanwhile.
std::shared_ptr<Accelerator> Net::attached() const {
    std::shared_lock lock(slot_->lock);
    return slot_->device;
}

// A batch of one, so single runs get the same input checks and the same choice of device or CPU as
// larger batches.
std::expected<Outputs, NetError> Net::run(Tensor input) const {
    std::vector<Tensor> batch;
    batch.push_back(std::move(input));
    ZF_TRY(results, run_batch(std::move(batch)));
    if (results->empty()) return shape_err("the run gave nothing");
    return std::move(results->back());
}

namespace {

// The device's results as outputs, or nothing when they are unusable.
std::optional<std::vector<Outputs>> convert(const program::Program& p, BatchValues values, std::size_t items) {
    if (values.size() != items) return std::nullopt;
    std::vector<Outputs> out;
    out.reserve(items);
    for (auto& item : values) {
        // One unusable item discards the whole batch: a wrong number of outputs here, or values
        // Tensor::make refuses for the expected shape below. The caller then detaches the device
        // and computes everything on the CPU.
        if (item.size() != p.outputs.size()) return std::nullopt;
        Outputs outputs;
        for (std::size_t k = 0; k < item.size(); ++k) {
            auto t = Tensor::make(p.outputs[k].shape, std::move(item[k]));
            if (!t) return std::nullopt;
            outputs.emplace_back(p.outputs[k].name, std::move(*t));
        }
        out.push_back(std::move(outputs));
    }
    return out;
}

}  // namespace

// Tries the device first and falls back to the CPU. A device failure is not reported as an error:
// the inputs are only viewed until the CPU loop, so they are still whole when it starts over from
// the first one. Errors in the inputs or in compiling the program do end the call.
std::expected<std::vector<Outputs>, NetError> Net::run_batch(std::vector<Tensor> inputs) const {
    for (const Tensor& t : inputs) {
        ZF_TRY(count, shape::elements(t.shape()));
        // The data must match the shape's element count, and a single NaN or infinity rejects the
        // whole batch before anything runs.
        bool finite = t.data().size() == *count;
        for (const float v : t.data()) finite = finite && std::isfinite(v);
        if (!finite) return shape_err("invalid tensor size or non-finite values");
    }
    if (const auto device = attached(); device && !inputs.empty()) {
        // A program is compiled for one input shape, so a batch of mixed shapes goes to the CPU,
        // with the device left attached.
        bool same = true;
        for (const Tensor& t : inputs) same = same && t.shape() == inputs.front().shape();
        if (same) {
            ZF_TRY(compiled, program(inputs.front().shape()));
            // An empty result means the network has no device program for this shape. That is no
            // fault of the device, which stays attached.
            if (*compiled) {
                const program::Program& p = **compiled;
                // These spans point into the input tensors, which therefore must not be moved
                // before the device has answered.
                std::vector<std::span<const float>> slices;
                for (const Tensor& t : inputs) slices.emplace_back(t.data());
                const auto start = std::chrono::steady_clock::now();
                auto answer = device->run_program(p, slices);
                if (std::holds_alternative<DeviceFailure>(answer)) {
                    detach();
                } else if (auto* values = std::get_if<BatchValues>(&answer)) {
                    auto results = convert(p, std::move(*values), inputs.size());
                    // The conversion above has already run, so the printed time covers it as well
                    // as the device's work.
                    if (profile::on())
                        fmt::print(stderr, "[faces-gpu] {} steps x {}: {:.3f} ms\n", p.steps.size(), inputs.size(),
                                   profile::ms_since(start));
                    if (results) return std::move(*results);
                    detach();
                }
            }
        }
    }
    std::vector<Outputs> results;
    results.reserve(inputs.size());
    // Each tensor is moved into its run, and the first error drops the results gathered so far.
    for (Tensor& t : inputs) {
        ZF_TRY(outputs, run_one(std::move(t)));
        results.push_back(std::move(*outputs));
    }
    return results;
}

namespace {

// 1.25e-3: two decimals, the exponent without padding.
std::string scientific(double v) {
    // Traced for 0.00125: fmt gives 1.25e-03, the exponent part is -03, the sign is set aside, the
    // leading zero goes, and 1.25e-3 is put together. Infinity and NaN print without an exponent
    // and are returned as they are.
    std::string text = fmt::format("{:.2e}", v);
    const auto e = text.find('e');
    if (e == std::string::npos) return text;
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    return text.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

// The first difference between the device's outputs and the CPU's, or nothing.
std::optional<std::string> differs(const Outputs& cpu, const Outputs& device, float tolerance) {
    if (cpu.size() != device.size()) return "the device gave a different number of outputs";
    // Names and shapes of all outputs are compared before any values, because the loop below
    // indexes the device's data by the CPU's length.
    for (std::size_t k = 0; k < cpu.size(); ++k)
        if (cpu[k].first != device[k].first || cpu[k].second.shape() != device[k].second.shape())
            return fmt::format("the device gave `{}` a different shape", device[k].first);
    for (std::size_t k = 0; k < cpu.size(); ++k) {
        const auto& a = cpu[k].second.data();
        const auto& b = device[k].second.data();
        // The tolerance is relative to the largest magnitude in the CPU's output: with a tolerance
        // of 0.001 and a peak of 4, a difference up to 0.004 passes. The small starting value
        // keeps an all-zero output from demanding exact equality.
        double scale = 0.000001, diff = 0;
        for (const float v : a) scale = std::max(scale, double(std::abs(v)));
        for (std::size_t i = 0; i < a.size(); ++i) diff = std::max(diff, std::abs(double(a[i]) - double(b[i])));
        if (diff > double(tolerance) * scale)
            return fmt::format("the device's `{}` differs from the CPU's by {} (of {})", cpu[k].first, scientific(diff),
                               scientific(scale));
    }
    return std::nullopt;
}

}  // namespace

// Runs the test input on the CPU, installs the device, runs the input again and compares. When
// timed, a further device run must also beat the CPU. Every refusal leaves the Net without a
// device, including one that was attached before the call.
std::expected<void, AttachRefusal> Net::attach_checked(std::shared_ptr<Accelerator> device, const Tensor& test,
                                                       bool timed, float tolerance, const Clock& now_in) const {
    // An empty clock means the steady clock; passing one lets the caller control the measured
    // times.
    const Clock now = now_in ? now_in : Clock([] { return std::chrono::steady_clock::now(); });
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto refuse = [this](std::string text) {
        detach();
        return std::unexpected(AttachRefusal(std::move(text)));
    };
    // A copy of the test input for each run, made without aborting.
    const auto run_copy = [&]() -> std::expected<Outputs, NetError> {
        // run consumes its tensor, so each run needs a fresh copy.
        ZF_TRY(x, kernels::copied(test.shape(), test.data()));
        return run(std::move(*x));
    };
    // Must come before the first run, or the reference output and its time could come from an
    // earlier device.
    detach();
    const auto cpu_start = now();
    auto cpu = run_copy();
    if (!cpu) return std::unexpected(AttachRefusal(cpu.error().message()));
    const auto cpu_time = now() - cpu_start;
    {
        std::unique_lock lock(slot_->lock);
        slot_->device = std::move(device);
    }
    auto on_device = run_copy();
    if (!on_device) return refuse(on_device.error().message());
    // A run succeeds even when the device fails, because run_batch then answers from the CPU. The
    // missing device is what reveals the failure, so it is tested before the outputs are compared.
    if (!attached()) return refuse("the device failed on the test input");
    if (auto text = differs(*cpu, *on_device, tolerance)) return refuse(std::move(*text));
    if (timed) {
        // The first device run is left out of the timing, so one-time costs it may carry do not
        // count against the device.
        const auto start = now();
        auto again = run_copy();
        if (!again) return refuse(again.error().message());
        if (!attached()) return refuse("the device failed on the test input");
        const auto device_time = now() - start;
        // Equal times are refused too: the device has to be strictly faster.
        if (!(device_time < cpu_time))
            return refuse(fmt::format("the device is not faster for this model ({:.0f} ms against {:.0f} ms on the CPU)",
                                      ms(device_time), ms(cpu_time)));
    }
    return {};
}

}  // namespace zorva::faces::net
