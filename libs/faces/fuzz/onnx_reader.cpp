// libFuzzer over the model reader and the graph gates: the probe, the loader, the graph and
// node checks and shape inference for the declared input shape (symbolic sizes as 1); a graph
// that passes them and is small enough to run quickly is compiled and run on the CPU, so the
// kernels meet what the gates let through.
#include <cstddef>
#include <cstdint>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/net.h"
#include "zorva/faces/net/shape.h"
#include "zorva/faces/onnx/probe.h"
#include "zorva/faces/onnx/source.h"

namespace {

// Multiply-accumulates of the graph's convolutions and matrix products, roughly: each
// weight once per output position.
std::uint64_t work(const zorva::faces::graph::Graph& g, const zorva::faces::net::shape::Shapes& shapes) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < g.nodes.size() && i < shapes.nodes.size(); ++i) {
        const auto& n = g.nodes[i];
        if ((n.op_type != "Conv" && n.op_type != "Gemm") || n.inputs.size() < 2) continue;
        const auto w = g.weights.find(n.inputs[1]);
        if (w == g.weights.end()) continue;
        const auto& y = shapes.nodes[i];
        std::uint64_t positions = y.size() >= 2 ? y[y.size() - 1] * (y.size() >= 4 ? y[y.size() - 2] : y[0]) : 1;
        std::uint64_t macs = 0;
        if (__builtin_mul_overflow(std::uint64_t(w->second.count()), positions, &macs) ||
            __builtin_add_overflow(total, macs, &total))
            return UINT64_MAX;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::faces;
    const std::span<const std::uint8_t> bytes(data, size);
    onnx::MemorySource source(bytes);
    (void)onnx::probe_reader(source);
    auto g = graph::load(bytes);
    if (!g) return 0;
    if (!net::shape::check_graph(*g)) return 0;
    for (const graph::Node& n : g->nodes)
        if (!net::shape::check(n, *g)) return 0;
    net::shape::Shape input;
    for (const std::uint64_t d : g->inputs.front().second) input.push_back(d == 0 ? 1 : d);
    const auto shapes = net::shape::infer_all(*g, input);
    if (!shapes || shapes->working > (1u << 20) || work(*g, *shapes) > 50'000'000) return 0;
    auto n = net::Net::make(std::move(*g));
    if (!n) return 0;
    (void)n->program(input);
    if (auto x = net::Tensor::zeros(input)) (void)n->run_one(std::move(*x));
    return 0;
}
