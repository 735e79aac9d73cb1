#pragma once
// A face network: a checked graph built once per model file and run by many threads at once,
// node by node on the CPU or, with a device attached, batch by batch as a compiled program.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/accelerator.h"
#include "zorva/faces/net/error.h"
#include "zorva/faces/net/program.h"
#include "zorva/faces/net/shape.h"
#include "zorva/faces/net/tensor.h"

namespace zorva::faces::net {

// One input's outputs: (name, value) per graph output, in the graph's output order.
using Outputs = std::vector<std::pair<std::string, Tensor>>;

// Why a device was not attached: the text `attach_checked` gives.
class AttachRefusal {
public:
    explicit AttachRefusal(std::string text) : text_(std::move(text)) {}
    base::ErrorKind kind() const noexcept { return base::ErrorKind::Unsupported; }
    const std::string& message() const noexcept { return text_; }
    friend bool operator==(const AttachRefusal&, const AttachRefusal&) = default;

private:
    std::string text_;
};
static_assert(base::LibraryError<AttachRefusal>);

// The monotonic clock `attach_checked` times the CPU and the device with.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

class Net {
public:
    // check_graph, then check of every node in order; the first error drops the graph.
    static std::expected<Net, NetError> make(graph::Graph g);
    Net(Net&&) noexcept;
    Net& operator=(Net&&) noexcept;
    ~Net();

    const graph::Graph& graph() const noexcept { return graph_; }

    // The graph outputs' shapes for this input shape (infer_all's second list).
    std::expected<std::vector<shape::Shape>, NetError> validate_input(const shape::Shape& input) const;

    // The compiled form for one input shape, or nothing where the program form cannot
    // express the graph (the batch then runs on the CPU). It borrows the graph's weights.
    std::expected<std::optional<program::Program>, NetError> program(const shape::Shape& input) const;

    std::expected<Outputs, NetError> run(Tensor input) const;
    // One outputs list per input, in input order: on the device as one program when one is
    // attached and the whole batch can go there, else one by one on the CPU.
    std::expected<std::vector<Outputs>, NetError> run_batch(std::vector<Tensor> inputs) const;
    // The CPU interpreter; single convolutions may still go to an attached device.
    std::expected<Outputs, NetError> run_one(Tensor input) const;

    // Attaches `device` only when it gives the CPU's outputs on `test` within `tolerance` of
    // each output's largest value and, when `timed`, in strictly less time.
    std::expected<void, AttachRefusal> attach_checked(std::shared_ptr<Accelerator> device, const Tensor& test,
                                                      bool timed, float tolerance, const Clock& now = {}) const;
    void detach() const;
    // What the slot holds now (empty when nothing is attached).
    std::shared_ptr<Accelerator> attached() const;

private:
    struct Slot;
    Net(graph::Graph g);

    graph::Graph graph_;
    std::unique_ptr<Slot> slot_;
};

}  // namespace zorva::faces::net
