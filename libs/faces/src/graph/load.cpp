/*
 * Turns the bytes of an ONNX model into a Graph in two passes over one memory source. `load` first
 * has the probe read the opset and the declared inputs and outputs, and refuses what the
 * interpreter can't run. It then rewinds and walks the top-level fields, giving the one graph
 * field to `read_graph`, which passes nodes and weights on to the readers in `detail`. A single
 * LoadWalk goes through the second pass, so its attribute budget covers the whole model and not
 * one node.
 */
#include <algorithm>

#include "graph/reader.h"
#include "try.h"
#include "zorva/faces/onnx/probe.h"
#include "zorva/faces/onnx/source.h"

namespace zorva::faces::graph {

namespace {

using detail::load_fault;
using onnx::Field;

// A symbolic dimension becomes 0, so [N, 3, 112, 112] gives {0, 3, 112, 112}. `check_probed`
// refuses a declared 0 beforehand, which keeps the marker unambiguous.
std::vector<std::uint64_t> sizes_of(const std::vector<onnx::Dim>& dims) {
    std::vector<std::uint64_t> out;
    out.reserve(dims.size());
    for (const auto& d : dims) out.push_back(std::holds_alternative<std::uint64_t>(d) ? std::get<std::uint64_t>(d) : 0);
    return out;
}

// The model's fields were probed first; these are what the interpreter refuses outright.
std::expected<void, onnx::ProbeError> check_probed(const onnx::OnnxInfo& info) {
    if (!info.opset || *info.opset < Limits::MIN_OPSET || *info.opset > Limits::MAX_OPSET)
        return load_fault("only ONNX default-domain opsets 10 through 17 are supported");
    const auto zero = [](const onnx::TensorInfo& t) {
        return std::ranges::any_of(t.dims, [](const onnx::Dim& d) {
            return std::holds_alternative<std::uint64_t>(d) && std::get<std::uint64_t>(d) == 0;
        });
    };
    if (std::ranges::any_of(info.inputs, zero) || std::ranges::any_of(info.outputs, zero))
        return load_fault("a declared input/output has a zero dimension");
    const auto not_float = [](const onnx::TensorInfo& t) { return t.elem_type != 1; };
    // The probe leaves initializers out of `inputs`, so an integer weight that is also listed as a
    // graph input doesn't fail here.
    if (std::ranges::any_of(info.inputs, not_float) || std::ranges::any_of(info.outputs, not_float))
        return load_fault("model inputs and outputs must be float32");
    return {};
}

// Each cap is tested before the element is parsed, so an oversized model stops without reading one
// more entry.
std::expected<void, onnx::ProbeError> read_graph(detail::LoadWalk& walk, std::uint64_t end, Graph& g) {
    onnx::Walker& w = walk.walker;
    for (;;) {
        ZF_TRY(next, w.next(end));
        if (!*next) break;
        const Field& f = **next;
        if (f.wire == Field::Wire::Bytes) {
            switch (f.number) {
            case 1: {
                if (g.nodes.size() >= Limits::NODES) return load_fault("too many nodes");
                ZF_TRY(node, detail::read_node(walk, f.end));
                g.nodes.push_back(std::move(*node));
                break;
            }
            case 5: {
                if (g.weights.size() >= Limits::WEIGHTS) return load_fault("too many weight tensors");
                ZF_TRY(weight, detail::read_tensor(walk, f.end));
                // `emplace` keeps an existing entry and reports false, so without this test a
                // repeated name would silently lose its second value.
                if (!g.weights.emplace(std::move(weight->first), std::move(weight->second)).second)
                    return load_fault("a weight is defined twice");
                break;
            }
            case 11: {
                if (g.inputs.size() >= Limits::GRAPH_INPUTS) return load_fault("too many graph inputs");
                ZF_TRY(input, onnx::value_info(w, f.end));
                g.inputs.emplace_back(std::move(input->name), sizes_of(input->dims));
                break;
            }
            case 12: {
                if (g.outputs.size() >= Limits::GRAPH_OUTPUTS) return load_fault("too many graph outputs");
                ZF_TRY(output, onnx::value_info(w, f.end));
                g.outputs.push_back(std::move(output->name));
                break;
            }
            case 15:
                return load_fault("sparse initializers are unsupported");
            default:
                break;
            }
            // `next` leaves a payload unread; without this step the bytes of an ignored field
            // would be taken for field headers.
            ZF_DO(w.skip_to(f.end));
        }
    }
    return {};
}

}  // namespace

std::expected<Graph, onnx::ProbeError> load(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > onnx::OnnxInfo::MAX_MODEL_BYTES) return load_fault("the model exceeds 512 MiB");
    onnx::MemorySource source(bytes);
    ZF_TRY(info, onnx::probe_reader(source));
    ZF_DO(check_probed(*info));
    // The probe has moved the source, and the second walk must start at the first field.
    ZF_DO(source.seek(0));
    onnx::Walker w(source, bytes.size());
    detail::LoadWalk walk{w, bytes, Limits::WEIGHT_ELEMENTS, Limits::ATTRIBUTE_LIST_VALUES};
    Graph g;
    bool seen = false;
    for (;;) {
        ZF_TRY(next, w.next(bytes.size()));
        if (!*next) break;
        const Field& f = **next;
        // The value of a number field was already consumed by `next`, so there is nothing to step
        // over.
        if (f.wire != Field::Wire::Bytes) continue;
        if (f.number == 7) {
            if (seen) return load_fault("the model contains multiple graphs");
            seen = true;
            ZF_DO(read_graph(walk, f.end, g));
        }
        ZF_DO(w.skip_to(f.end));
    }
    if (!seen || g.nodes.empty()) return load_fault("no graph");
    // ONNX models may list their weights among the graph inputs as well; what remains is what a
    // caller has to supply. This waits for the end of the walk because inputs and weights may come
    // in any order.
    std::erase_if(g.inputs, [&](const auto& input) { return g.weights.contains(input.first); });
    if (g.inputs.empty() || g.outputs.empty()) return load_fault("the graph has no inputs or no outputs");
    return g;
}

}  // namespace zorva::faces::graph
