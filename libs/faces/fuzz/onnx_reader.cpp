// libFuzzer over the model reader and the graph gates: the probe, the loader, the graph and
// node checks and shape inference for the declared input shape (symbolic sizes as 1).
#include <cstddef>
#include <cstdint>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/shape.h"
#include "zorva/faces/onnx/probe.h"
#include "zorva/faces/onnx/source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorva::faces;
    const std::span<const std::uint8_t> bytes(data, size);
    onnx::MemorySource source(bytes);
    (void)onnx::probe_reader(source);
    const auto g = graph::load(bytes);
    if (!g) return 0;
    if (!net::shape::check_graph(*g)) return 0;
    for (const graph::Node& n : g->nodes)
        if (!net::shape::check(n, *g)) return 0;
    net::shape::Shape input;
    for (const std::uint64_t d : g->inputs.front().second) input.push_back(d == 0 ? 1 : d);
    (void)net::shape::infer_all(*g, input);
    return 0;
}
