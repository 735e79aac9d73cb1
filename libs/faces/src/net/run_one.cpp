// The CPU interpreter: the graph walked node by node, each value kept until its last reader
// has run, convolutions offered to an attached device one by one.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zorva/faces/net/kernels.h"
#include "zorva/faces/net/net.h"
#include "net/operators.h"
#include "net/profile.h"
#include "try.h"

namespace zorva::faces::net {

namespace {

using Shared = std::shared_ptr<Tensor>;
// No node index equals this value, so the release step after each node never matches it and the
// entry stays.
constexpr std::size_t NEVER = SIZE_MAX;

// State of one run. The map's keys are views into the graph's own strings, so the graph must
// outlive this struct and keep its names unchanged; scratch is shared by the CPU convolutions of
// the run.
struct CpuRun {
    const graph::Graph& g;
    const Net& net;
    std::unordered_map<std::string_view, Shared> values;
    kernels::Scratch scratch;

    // Input k of a node: a computed value, else a new tensor of a float32 weight.
    std::expected<Shared, NetError> fetch(const graph::Node& n, std::size_t k) {
        if (k >= n.inputs.size()) return shape_err(fmt::format("{} is missing an input", n.op_type));
        const std::string& name = n.inputs[k];
        // Computed values are looked up before weights, so a value the run has stored wins over a
        // weight of the same name.
        if (const auto it = values.find(name); it != values.end()) return it->second;
        // A weight of another element type falls through to the error below. The copy made here is
        // not put into the map, so it lives only as long as the caller holds it.
        if (const auto w = g.weights.find(name); w != g.weights.end() && w->second.f32()) {
            ZF_TRY(t, kernels::copied(w->second.dims, *w->second.f32()));
            return std::make_shared<Tensor>(std::move(*t));
        }
        return shape_err(fmt::format("`{}` is read before it is computed", name));
    }

    // Tries the attached device first and falls back to the CPU kernel when the answer is not a
    // usable vector. The device is asked for anew at each convolution, so a change during the run
    // is seen by the next one.
    std::expected<Tensor, NetError> conv(std::size_t i, const graph::Node& n, const Tensor& x) {
        if (const auto device = net.attached()) {
            ZF_TRY(job, kernels::conv_job(i, n, x.shape(), x.data(), g));
            auto answer = device->conv(*job);
            // Inside this branch `values` is the device's answer and hides the member map of the
            // same name.
            if (auto* values = std::get_if<std::vector<float>>(&answer)) {
                // The size is checked before the shape is attached: 8 channels of 4 by 4 need
                // exactly 128 floats. A vector of the right size is final, since an error from
                // Tensor::make, as for a NaN, is returned without trying the CPU.
                if (values->size() == job->out_channels * job->out_h * job->out_w)
                    return Tensor::make({1, job->out_channels, job->out_h, job->out_w}, std::move(*values));
                net.detach();
            } else if (std::holds_alternative<DeviceFailure>(answer)) {
                // A reported failure drops the device, while an answer of some other kind keeps it
                // and only this convolution goes to the CPU.
                net.detach();
            }
        }
        return kernels::conv(n, x, g, scratch);
    }

    // Input 0 is fetched before the operator is looked at, so a node without inputs fails as
    // missing an input even if its operator is unknown. x_ref keeps the tensor alive while the
    // kernel reads x.
    std::expected<Tensor, NetError> node(std::size_t i, const graph::Node& n) {
        ZF_TRY(x_ref, fetch(n, 0));
        const Tensor& x = **x_ref;
        const std::string& op = n.op_type;
        // The data is copied, not shared, so the result has its own tensor and can later be moved
        // out as a graph output.
        if (op == "Identity" || op == "Dropout") return kernels::copied(x.shape(), x.data());
        if (op == "Relu") return ops::relu(x);
        if (op == "Sigmoid") return ops::sigmoid(x);
        if (op == "Flatten") return kernels::flatten(n, x);
        if (op == "GlobalAveragePool") return kernels::global_average(x);
        if (op == "BatchNormalization") return kernels::batch_norm(n, x, g);
        if (op == "Gemm") return kernels::gemm(n, x, g);
        if (op == "PRelu") return kernels::prelu(n, x, g);
        if (op == "Add" || op == "Sub" || op == "Mul") {
            ZF_TRY(b, fetch(n, 1));
            return kernels::binary(op, x, **b);
        }
        if (op == "Conv") return conv(i, n, x);
        if (op == "MaxPool") return ops::max_pool(n, x);
        if (op == "Reshape") return ops::reshape(n, x, g);
        if (op == "Transpose") return ops::transpose(n, x);
        if (op == "Resize") return ops::resize(n, x, g);
        return unsupported(fmt::format("the operator `{}`", op));
    }
};

}  // namespace

std::expected<Outputs, NetError> Net::run_one(Tensor input) const {
    const graph::Graph& g = graph_;
    ZF_DO(shape::infer_all(g, input.shape()));
    const bool profiling = profile::on();
    if (g.inputs.empty()) return shape_err("the model has no input");
    // Later nodes overwrite earlier ones: a name read by nodes 2 and 5 ends up with 5.
    std::unordered_map<std::string_view, std::size_t> last_use;
    for (std::size_t i = 0; i < g.nodes.size(); ++i)
        for (const std::string& name : g.nodes[i].inputs) last_use[name] = i;
    // Must come after the loop above, so that an output which is also read by a node is not
    // released at that node.
    for (const std::string& name : g.outputs) last_use[name] = NEVER;

    CpuRun run{g, *this, {}, {}};
    // Only the first graph input is filled. A node that reads another one must find it among the
    // weights, or fetch fails.
    run.values.emplace(g.inputs.front().first, std::make_shared<Tensor>(std::move(input)));
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const graph::Node& n = g.nodes[i];
        const auto start = std::chrono::steady_clock::now();
        ZF_TRY(out, run.node(i, n));
        // Stopping here names the operator that produced the bad number, before later nodes can
        // spread it.
        for (const float v : out->data())
            if (!std::isfinite(v)) return shape_err(fmt::format("{} produced non-finite values", n.op_type));
        // The time printed also covers fetching the inputs and the finiteness scan.
        if (profiling)
            fmt::print(stderr, "[faces-cpu] layer {} {} [{}]: {:.3f} ms\n", i, n.op_type, fmt::join(out->shape(), ", "),
                       profile::ms_since(start));
        if (n.outputs.empty()) return shape_err("a node has no output");
        // Only the first output is stored; a node that reads a second one fails in fetch.
        run.values.insert_or_assign(n.outputs.front(), std::make_shared<Tensor>(std::move(*out)));
        // Erasing a weight's name, or the same name twice for a node such as Mul(x, x), does
        // nothing.
        for (const std::string& name : n.inputs)
            if (const auto it = last_use.find(name); it != last_use.end() && it->second == i) run.values.erase(name);
    }
    Outputs result;
    result.reserve(g.outputs.size());
    for (const std::string& name : g.outputs) {
        const auto it = run.values.find(name);
        if (it == run.values.end()) return shape_err(fmt::format("output `{}` was never computed", name));
        // The pointer is taken out and the map entry erased first, so the count below is 1 unless
        // someone else holds the tensor, who would otherwise be left with a moved-from one. A name
        // listed twice among the outputs fails at the second lookup.
        Shared held = std::move(it->second);
        run.values.erase(it);
        if (held.use_count() != 1) return shape_err(fmt::format("output `{}` is still shared", name));
        result.emplace_back(name, std::move(*held));
    }
    return result;
}

}  // namespace zorva::faces::net
