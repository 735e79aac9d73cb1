#pragma once
// The operators the interpreter carries out itself (not kernels of their own): MaxPool,
// Reshape, Transpose, Resize, and the unary ones.

#include <expected>

#include "zorva/faces/net/error.h"
#include "zorva/faces/net/tensor.h"

namespace zorva::faces::graph {
struct Graph;
struct Node;
}  // namespace zorva::faces::graph

namespace zorva::faces::net::ops {

std::expected<Tensor, NetError> relu(const Tensor& x);
std::expected<Tensor, NetError> sigmoid(const Tensor& x);
std::expected<Tensor, NetError> max_pool(const graph::Node& node, const Tensor& x);
std::expected<Tensor, NetError> reshape(const graph::Node& node, const Tensor& x, const graph::Graph& g);
std::expected<Tensor, NetError> transpose(const graph::Node& node, const Tensor& x);
std::expected<Tensor, NetError> resize(const graph::Node& node, const Tensor& x, const graph::Graph& g);

}  // namespace zorva::faces::net::ops
