// Networks for the interpreter's tests: built from graphs made in the test, or loaded from
// the files the scripts write.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernel_files.h"
#include "zorva/faces/net/net.h"

namespace zorva_faces_test {

namespace graph = zorva::faces::graph;
namespace net = zorva::faces::net;

inline graph::Weight filled(std::vector<std::uint64_t> dims, float v = 0.5f) {
    std::size_t n = 1;
    for (const auto d : dims) n *= d;
    return {std::vector<float>(n, v), std::move(dims)};
}

inline graph::Weight values(std::vector<std::uint64_t> dims, std::vector<float> v) { return {std::move(v), std::move(dims)}; }

inline graph::Weight int64s(std::vector<std::int64_t> v) {
    const std::uint64_t n = v.size();
    return {std::move(v), {n}};
}

// A graph of `nodes` over the input "x", with the given weights and outputs.
inline graph::Graph graph_of(std::vector<graph::Node> nodes, std::map<std::string, graph::Weight, std::less<>> weights,
                             std::vector<std::string> outputs) {
    graph::Graph g;
    g.nodes = std::move(nodes);
    g.inputs.push_back({"x", {}});
    g.outputs = std::move(outputs);
    g.weights = std::move(weights);
    return g;
}

inline net::Net net_of(graph::Graph g) {
    auto n = net::Net::make(std::move(g));
    EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().message());
    return std::move(*n);
}

inline net::Net net_file(const std::string& path) { return net_of(load_graph(path)); }

inline net::Tensor tensor(std::vector<std::size_t> shape, std::vector<float> data) {
    auto t = net::Tensor::make(std::move(shape), std::move(data));
    EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().message());
    return std::move(*t);
}

// A seeded tensor of values in [-1, 1).
inline net::Tensor noise(std::vector<std::size_t> shape, unsigned seed) {
    std::size_t n = 1;
    for (const auto d : shape) n *= d;
    std::vector<float> v(n);
    std::uint32_t s = seed * 2654435761u + 1;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = float(s >> 8) / float(1u << 23) - 1.0f;
    }
    return tensor(std::move(shape), std::move(v));
}

}  // namespace zorva_faces_test
