// The decoded graph, node by node in file order, onto the network's layers: each supported
// operator becomes one layer (a Concat is held until the convolution that reads it, a
// LeakyRelu is folded into the layer before it); everything else is refused by name.

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "zorva/denoise/onnx.h"

namespace zorva::denoise::onnx {

using net::invalid;
using net::NetError;
using net::unsupported;
using onnx_proto::AttributeProto;
using onnx_proto::Graph;
using onnx_proto::NodeProto;
using onnx_proto::TensorProto;

// Gives a pointer into the caller's attributes, valid only as long as they are. With a repeated
// name the first one wins.
const AttributeProto* attr(std::span<const AttributeProto> attrs, std::string_view name) {
    for (const AttributeProto& a : attrs)
        if (a.name == name) return &a;
    return nullptr;
}

// The fallback stands in only for an absent attribute. One that is present with an empty list
// yields that empty list, so it fails a comparison with the expected values instead of passing as
// the default.
std::vector<std::int64_t> ints_or(std::span<const AttributeProto> attrs, std::string_view name,
                                  std::vector<std::int64_t> fallback) {
    const AttributeProto* a = attr(attrs, name);
    return a ? a->ints : std::move(fallback);
}

// Accepts exactly four sides, each from 1 to 1048576, so later casts to unsigned lose nothing. A
// zero side gets through values_of as a tensor of no numbers and is refused here.
std::expected<std::array<std::uint64_t, 4>, NetError> four(std::span<const std::int64_t> dims) {
    constexpr std::int64_t MAX_SIDE = 1048576;
    std::array<std::uint64_t, 4> out{};
    bool ok = dims.size() == 4;
    for (std::size_t i = 0; ok && i < 4; ++i) {
        ok = dims[i] >= 1 && dims[i] <= MAX_SIDE;
        if (ok) out[i] = static_cast<std::uint64_t>(dims[i]);
    }
    if (!ok) return std::unexpected(invalid("a weight tensor that is not four-dimensional"));
    return out;
}

namespace {

constexpr float DEFAULT_SLOPE = 0.01f;
// The ONNX code for a 32-bit float. The format uses 1 both for a tensor's data type and for an
// attribute's type, so values_of and fuse share this constant.
constexpr std::uint64_t FLOAT = 1;

using Ints = std::vector<std::int64_t>;

struct Weights {
    std::vector<std::int64_t> dims;
    std::vector<float> weights;
    std::optional<std::vector<float>> bias;
};

// An operator outside the table is allowed no attribute at all. A LeakyRelu that was not folded
// therefore fails in step on its alpha, and one without attributes falls through to the
// unsupported operator error.
bool allowed(const std::string& op, const std::string& name) {
    static const std::map<std::string, std::set<std::string>, std::less<>> ALLOWED = {
        {"Conv", {"kernel_shape", "pads", "strides", "dilations", "group", "auto_pad"}},
        {"ConvTranspose", {"kernel_shape", "pads", "strides", "dilations", "group", "output_padding", "auto_pad"}},
        {"MaxPool", {"kernel_shape", "pads", "strides", "dilations", "ceil_mode", "storage_order", "auto_pad"}},
        {"Concat", {"axis"}},
        {"DepthToSpace", {"blocksize", "mode"}},
    };
    auto it = ALLOWED.find(op);
    return it != ALLOWED.end() && it->second.contains(name);
}

// NOTSET is the ONNX default and means that the explicit pads count, so an absent or empty value
// is treated the same. Other modes would make the pads checks in the callers meaningless.
bool auto_pad_ok(std::span<const AttributeProto> attrs) {
    const AttributeProto* a = attr(attrs, "auto_pad");
    return !a || a->s.empty() || a->s == "NOTSET";
}

// Whether an attribute, when present, has `i` equal to `value`.
bool i_is(std::span<const AttributeProto> attrs, std::string_view name, std::int64_t value) {
    const AttributeProto* a = attr(attrs, name);
    return !a || a->i == value;
}

// Holds the state of one pass over the graph. Tensor names are mapped to layer numbers, where 0 is
// the network's input and k is the layer at layers_[k - 1]. A name enters producers_ only when its
// node has been handled, so a node can read only what came before it in the file.
class Walk {
public:
    explicit Walk(const Graph& graph) : graph_(graph) {}

    std::expected<net::Net, NetError> run();

private:
    std::expected<void, NetError> step(const NodeProto& node);
    std::expected<void, NetError> conv(const NodeProto& node);
    std::expected<void, NetError> up(const NodeProto& node);
    std::expected<std::size_t, NetError> resolve(const NodeProto& node, std::size_t input) const;
    std::expected<Weights, NetError> weights_of(const NodeProto& node);
    // Also adds the tensor's size to weight_count_, so calling it twice for one name counts those
    // weights twice.
    std::expected<std::vector<float>, NetError> values_of(const std::string& name);
    // Folds a LeakyRelu that reads only this layer's output into it.
    std::expected<std::optional<float>, NetError> fuse(std::string& output);
    std::expected<void, NetError> check_output(const NodeProto& node) const;
    // Must be read before the layer is appended: with three layers stored it gives 4, the number
    // the next one will have.
    std::size_t next_index() const { return layers_.size() + 1; }

    // Kept by reference, and initializers_ points into it, so the graph has to outlive this
    // object.
    const Graph& graph_;
    std::map<std::string, const TensorProto*, std::less<>> initializers_;
    // How often each name is read, counted per input slot: a node that lists one name twice adds
    // 2.
    std::map<std::string, std::size_t, std::less<>> readers_;
    std::map<std::string, std::size_t, std::less<>> producers_;
    // Concat results waiting for their convolution, as the layer numbers of the two inputs. They
    // are kept out of producers_, so any other kind of node that reads one fails in resolve.
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> pending_joins_;
    std::vector<net::Op> layers_;
    std::uint64_t weight_count_ = 0;
    // Already one past the current node while step runs, which is how fuse can look at the next
    // node.
    std::size_t position_ = 0;
};

// Works in two passes, because fuse and the Concat branch need complete reader counts before the
// first node is turned into a layer.
std::expected<net::Net, NetError> Walk::run() {
    for (const TensorProto& t : graph_.initializer)
        if (!initializers_.emplace(t.name, &t).second) return std::unexpected(invalid("duplicate initializer names"));
    const onnx_proto::ValueInfoProto* input = nullptr;
    std::size_t inputs = 0;
    for (const auto& v : graph_.input) {
        // ONNX lets a file list its initializers among the graph inputs as well; those are
        // constants and not the image input.
        if (initializers_.contains(v.name)) continue;
        ++inputs;
        input = &v;
    }
    // Past this check input is not null and output[0] exists, and the lines below rely on both.
    if (inputs != 1 || graph_.output.size() != 1) return std::unexpected(unsupported("not one input and one output"));
    if (!input->channels) return std::unexpected(unsupported("the input's channel count is not written in the file"));
    for (const NodeProto& node : graph_.node)
        for (const std::string& name : node.input) ++readers_[name];
    // The graph's output counts as a reader too. Without this, a layer whose result is both the
    // output and the input of a LeakyRelu would look as if it had one reader, and folding would
    // lose the value the output asks for.
    ++readers_[graph_.output[0].name];
    producers_[input->name] = 0;

    while (position_ < graph_.node.size()) {
        const NodeProto& node = graph_.node[position_++];
        if (auto r = step(node); !r) return std::unexpected(std::move(r.error()));
    }
    // A Concat that is itself the graph's output has one reader and passes the check in step, but
    // no convolution ever takes it, so it is caught here.
    if (!pending_joins_.empty()) return std::unexpected(unsupported("a Concat whose result no convolution reads"));
    auto out = producers_.find(graph_.output[0].name);
    // A folded LeakyRelu is registered under its own output name with its layer's number, so a
    // network that ends in one passes this test.
    if (out == producers_.end() || out->second != layers_.size())
        return std::unexpected(unsupported("the output is not the last layer"));
    return net::Net::create(*input->channels, std::move(layers_));
}

// Names have to stay unique because producers_ is written with plain assignment: a second node
// with the same output would silently redirect later readers. The graph's input is registered as
// well, so no node can take its name.
std::expected<void, NetError> Walk::check_output(const NodeProto& node) const {
    if (node.output.size() != 1 || node.output[0].empty() || producers_.contains(node.output[0]) ||
        pending_joins_.contains(node.output[0]))
        return std::unexpected(invalid("a layer has missing, repeated or multiple outputs"));
    return {};
}

// Gives the number of the layer that makes the input. An absent input slot is looked up as an
// empty name.
std::expected<std::size_t, NetError> Walk::resolve(const NodeProto& node, std::size_t input) const {
    const std::string name = input < node.input.size() ? node.input[input] : std::string();
    auto it = producers_.find(name);
    if (it == producers_.end())
        return std::unexpected(invalid(fmt::format("`{}` reads `{}`, which nothing makes", node.op_type, name)));
    return it->second;
}

// Output names and attribute names are checked before the operator is chosen, so the branches
// below can use output[0] freely and need to test only the values of attributes they know.
std::expected<void, NetError> Walk::step(const NodeProto& node) {
    if (auto r = check_output(node); !r) return r;
    for (const AttributeProto& a : node.attribute)
        if (!allowed(node.op_type, a.name)) return std::unexpected(unsupported("an unknown operator attribute"));
    const std::span<const AttributeProto> attrs = node.attribute;
    const std::string& op = node.op_type;
    if (op == "Conv") return conv(node);
    if (op == "ConvTranspose") return up(node);
    if (op == "MaxPool") {
        const AttributeProto* kernel = attr(attrs, "kernel_shape");
        const AttributeProto* strides = attr(attrs, "strides");
        // Kernel and strides have to be written out, since the ONNX default stride of 1 is not
        // what this layer does. Attributes whose default already fits may be left out.
        if (!kernel || kernel->ints != Ints{2, 2} || !strides || strides->ints != Ints{2, 2} ||
            ints_or(attrs, "pads", {0, 0, 0, 0}) != Ints{0, 0, 0, 0} || ints_or(attrs, "dilations", {1, 1}) != Ints{1, 1} ||
            !i_is(attrs, "ceil_mode", 0) || !i_is(attrs, "storage_order", 0) || !auto_pad_ok(attrs))
            return std::unexpected(unsupported("a max-pool other than 2 × 2 with stride 2"));
        auto in = resolve(node, 0);
        if (!in) return std::unexpected(std::move(in.error()));
        producers_[node.output[0]] = next_index();
        layers_.emplace_back(net::Pool{*in});
        return {};
    }
    if (op == "DepthToSpace") {
        const AttributeProto* block = attr(attrs, "blocksize");
        const AttributeProto* mode = attr(attrs, "mode");
        // The mode must be present: ONNX falls back to DCR, which orders the channels differently
        // from the CRD order accepted here.
        if (!block || block->i != 2 || !mode || mode->s != "CRD")
            return std::unexpected(unsupported("depth-to-space other than block size 2 in CRD order"));
        auto in = resolve(node, 0);
        if (!in) return std::unexpected(std::move(in.error()));
        producers_[node.output[0]] = next_index();
        layers_.emplace_back(net::Shuffle{*in});
        return {};
    }
    if (op == "Concat") {
        const AttributeProto* axis = attr(attrs, "axis");
        if (!axis || axis->i != 1) return std::unexpected(unsupported("Concat on another axis than the channels"));
        if (node.input.size() != 2) return std::unexpected(unsupported("Concat of other than two tensors"));
        auto read = readers_.find(node.output[0]);
        // The convolution that takes a pending join also erases it, so a second reader would find
        // nothing. Requiring exactly one reader refuses that case with a clear message.
        if (read == readers_.end() || read->second != 1)
            return std::unexpected(unsupported("a Concat that is read by more than one layer"));
        auto first = resolve(node, 0);
        if (!first) return std::unexpected(std::move(first.error()));
        auto second = resolve(node, 1);
        if (!second) return std::unexpected(std::move(second.error()));
        // No layer is added and no number is used up. Inputs are resolved now, so a Concat of
        // another Concat's result is refused, as that result is not in producers_.
        pending_joins_[node.output[0]] = {*first, *second};
        return {};
    }
    return std::unexpected(unsupported(fmt::format("the `{}` operator", op)));
}

// Validation comes first and changes no layer state apart from the weight count. After it the
// input is found, a following LeakyRelu is folded in, and one Conv or JoinConv is appended.
std::expected<void, NetError> Walk::conv(const NodeProto& node) {
    const std::span<const AttributeProto> attrs = node.attribute;
    auto w = weights_of(node);
    if (!w) return std::unexpected(std::move(w.error()));
    auto dims = four(w->dims);
    if (!dims) return std::unexpected(std::move(dims.error()));
    // Conv weights have the output channels first; ConvTranspose in up has the input channels
    // first. Swapping the two would go unnoticed whenever both counts are equal.
    const auto [out, in, kh, kw] = *dims;
    if (kh != kw || (kh != 1 && kh != 3)) return std::unexpected(unsupported(fmt::format("a {} × {} convolution", kh, kw)));
    if (ints_or(attrs, "strides", {1, 1}) != Ints{1, 1} || ints_or(attrs, "dilations", {1, 1}) != Ints{1, 1} ||
        !i_is(attrs, "group", 1))
        return std::unexpected(unsupported("a convolution with strides, dilation or groups"));
    const auto side = static_cast<std::int64_t>(kh);
    // The attribute is optional in ONNX, where the shape then follows from the weights, so it is
    // only compared when written.
    if (const AttributeProto* k = attr(attrs, "kernel_shape"); k && k->ints != Ints{side, side})
        return std::unexpected(invalid("kernel shape does not match the weights"));
    // Padding that keeps the size with stride 1: a side of 3 gives 1 and a side of 1 gives 0. A 1
    // × 1 convolution may therefore omit pads, while a 3 × 3 one must write four ones.
    const std::int64_t pad = (side - 1) / 2;
    if (ints_or(attrs, "pads", {0, 0, 0, 0}) != Ints{pad, pad, pad, pad} || !auto_pad_ok(attrs))
        return std::unexpected(unsupported("a convolution that is not padded to keep its size"));
    // A convolution without a bias gets one zero for each output channel, so the layer carries a
    // bias either way.
    std::vector<float> bias = w->bias ? std::move(*w->bias) : std::vector<float>(out, 0.0f);

    std::optional<std::pair<std::size_t, std::size_t>> join;
    std::size_t input = 0;
    // Reading input[0] is fine here because weights_of has already required at least two inputs.
    // Joins are looked up first, since resolve would report the Concat's name as made by nothing.
    if (auto j = pending_joins_.find(node.input[0]); j != pending_joins_.end()) {
        join = j->second;
        // Erasing marks the join as used; run refuses the graph if any are left at the end.
        pending_joins_.erase(j);
    } else {
        auto r = resolve(node, 0);
        if (!r) return std::unexpected(std::move(r.error()));
        input = *r;
    }
    std::string output = node.output[0];
    // Has to come before the name is registered: if a LeakyRelu is folded, output changes to that
    // node's output, and the name between the two never enters producers_.
    auto slope = fuse(output);
    if (!slope) return std::unexpected(std::move(slope.error()));
    producers_[output] = next_index();
    const auto kernel = static_cast<std::uint32_t>(kh);
    if (join) {
        layers_.emplace_back(net::JoinConv{join->first, join->second, in, out, kernel, std::move(w->weights),
                                           std::move(bias), *slope});
    } else {
        layers_.emplace_back(net::Conv{input, in, out, kernel, std::move(w->weights), std::move(bias), *slope});
    }
    return {};
}

std::expected<void, NetError> Walk::up(const NodeProto& node) {
    const std::span<const AttributeProto> attrs = node.attribute;
    auto w = weights_of(node);
    if (!w) return std::unexpected(std::move(w.error()));
    auto dims = four(w->dims);
    if (!dims) return std::unexpected(std::move(dims.error()));
    // Input channels come first here, the reverse of the order in conv.
    const auto [in, out, kh, kw] = *dims;
    const AttributeProto* padding = attr(attrs, "output_padding");
    // Absent, empty and all-zero lists all mean no extra output rows or columns.
    const bool no_output_padding =
        !padding || std::all_of(padding->ints.begin(), padding->ints.end(), [](std::int64_t v) { return v == 0; });
    // The fallback stride of 1 fails the comparison, so a node that leaves out strides is refused
    // and not taken for stride 2.
    if (kh != 2 || kw != 2 || ints_or(attrs, "strides", {1, 1}) != Ints{2, 2} ||
        ints_or(attrs, "pads", {0, 0, 0, 0}) != Ints{0, 0, 0, 0} || ints_or(attrs, "dilations", {1, 1}) != Ints{1, 1} ||
        !i_is(attrs, "group", 1) || !no_output_padding)
        return std::unexpected(unsupported("a transposed convolution other than 2 × 2 with stride 2"));
    if (!auto_pad_ok(attrs)) return std::unexpected(unsupported("transposed convolution auto padding"));
    if (const AttributeProto* k = attr(attrs, "kernel_shape"); k && k->ints != Ints{2, 2})
        return std::unexpected(invalid("transposed kernel shape does not match the weights"));
    std::vector<float> bias = w->bias ? std::move(*w->bias) : std::vector<float>(out, 0.0f);
    // Only resolve is used, without a look at pending_joins_, so a Concat feeding a transposed
    // convolution is refused.
    auto input = resolve(node, 0);
    if (!input) return std::unexpected(std::move(input.error()));
    std::string output = node.output[0];
    auto slope = fuse(output);
    if (!slope) return std::unexpected(std::move(slope.error()));
    producers_[output] = next_index();
    layers_.emplace_back(net::Up{*input, in, out, std::move(w->weights), std::move(bias), *slope});
    return {};
}

// Has three results: an empty optional when there is nothing to fold, a slope when the next node
// was folded, and an error when that node is a LeakyRelu that cannot be understood. On a fold it
// also moves position_ and rewrites output.
std::expected<std::optional<float>, NetError> Walk::fuse(std::string& output) {
    if (position_ >= graph_.node.size()) return std::optional<float>{};
    const NodeProto& next = graph_.node[position_];
    // Only the node directly after this one in the file is considered. A LeakyRelu further on is
    // not folded and is later refused by step.
    if (next.op_type != "LeakyRelu" || next.input.empty() || next.input[0] != output) return std::optional<float>{};
    // Folding makes the value before the activation disappear, so nothing else may read it. With
    // two readers the LeakyRelu stays a node of its own, and step then refuses it.
    if (auto r = readers_.find(output); r == readers_.end() || r->second != 1) return std::optional<float>{};
    const bool only_alpha = std::all_of(next.attribute.begin(), next.attribute.end(),
                                        [](const AttributeProto& a) { return a.name == "alpha"; });
    if (next.input.size() != 1 || next.output.size() != 1 || !only_alpha)
        return std::unexpected(invalid("malformed LeakyRelu"));
    // Its output becomes this layer's, so it must be as new as any layer's.
    if (auto r = check_output(next); !r) return std::unexpected(std::move(r.error()));
    // Used when alpha is left out, as the ONNX definition of LeakyRelu has it.
    float slope = DEFAULT_SLOPE;
    if (!next.attribute.empty()) {
        const AttributeProto& alpha = next.attribute[0];
        // A type of 0 means that the file did not state one, so a float value is enough. Two
        // alphas are refused, not resolved by taking the first.
        if (next.attribute.size() != 1 || !alpha.f || (alpha.type != 0 && alpha.type != FLOAT))
            return std::unexpected(invalid("LeakyRelu alpha is not a single float"));
        slope = *alpha.f;
    }
    // Skips the folded node, which run would otherwise hand to step and see refused.
    ++position_;
    output = next.output[0];
    return std::optional<float>{slope};
}

// Reads input 1 as the weights and input 2, if there is one, as the bias. Both must be
// initializers. Callers depend on the size check here for their own use of input[0].
std::expected<Weights, NetError> Walk::weights_of(const NodeProto& node) {
    if (node.input.size() < 2) return std::unexpected(invalid(fmt::format("`{}` without its weights", node.op_type)));
    Weights w;
    auto weights = values_of(node.input[1]);
    if (!weights) return std::unexpected(std::move(weights.error()));
    w.weights = std::move(*weights);
    // The lookup cannot miss, because values_of has just found the same name.
    w.dims = initializers_.find(node.input[1])->second->dims;
    if (node.input.size() >= 3) {
        auto bias = values_of(node.input[2]);
        if (!bias) return std::unexpected(std::move(bias.error()));
        // The bias must have exactly one dimension; its length is not compared with the output
        // channels at this point.
        if (initializers_.find(node.input[2])->second->dims.size() != 1 || bias->empty())
            return std::unexpected(invalid("a bias tensor must be a nonempty vector"));
        w.bias = std::move(*bias);
    }
    return w;
}

std::expected<std::vector<float>, NetError> Walk::values_of(const std::string& name) {
    auto found = initializers_.find(name);
    if (found == initializers_.end()) return std::unexpected(unsupported(fmt::format("weights that are computed (`{}`)", name)));
    const TensorProto& t = *found->second;
    if (t.data_type != FLOAT) return std::unexpected(unsupported("weights that are not 32-bit floats"));
    // Starting at 1 makes a tensor without dimensions a single number, and any zero side makes the
    // count 0.
    std::uint64_t count = 1;
    for (std::int64_t d : t.dims) {
        // The sign is tested first, as a negative side cast to unsigned would turn into a huge
        // one. The product is checked for overflow at each step, so it cannot wrap round to a
        // small count.
        if (d < 0 || __builtin_mul_overflow(count, static_cast<std::uint64_t>(d), &count))
            return std::unexpected(invalid("a tensor with a negative or huge size"));
    }
    // Tested before any memory is reserved for the values.
    if (count > net::MAX_WEIGHTS) return std::unexpected(invalid("a tensor with too many numbers"));
    std::vector<float> values;
    try {
        if (!t.raw_data.empty()) {
            // A tensor keeps its numbers either as raw bytes or as a float list. With both filled
            // there is no telling which one counts.
            if (!t.float_data.empty() || t.raw_data.size() % 4 != 0)
                return std::unexpected(invalid("ambiguous or truncated tensor data"));
            // For dimensions 8, 3, 3, 3 the count is 216, so raw_data must hold 864 bytes. The
            // copy loop relies on this match to stay inside the buffer.
            if (t.raw_data.size() / 4 != count) return std::unexpected(invalid("tensor data does not match its dimensions"));
            values.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                std::uint32_t bits = 0;
                // Copied byte by byte because the raw data need not be aligned for a float. ONNX
                // stores it little-endian, hence the swap on big-endian machines.
                std::memcpy(&bits, t.raw_data.data() + 4 * i, 4);
                if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
                values[i] = std::bit_cast<float>(bits);
            }
        } else {
            if (t.float_data.size() != count) return std::unexpected(invalid("tensor data does not match its dimensions"));
            values = t.float_data;
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(invalid("not enough memory for weights"));
    }
    // The sum stops at the largest value instead of wrapping, so the limit below holds for the
    // whole network and not only for each tensor.
    weight_count_ = weight_count_ > std::numeric_limits<std::uint64_t>::max() - count ? std::numeric_limits<std::uint64_t>::max()
                                                                                      : weight_count_ + count;
    if (weight_count_ > net::MAX_WEIGHTS) return std::unexpected(invalid("the network has too many weights"));
    return values;
}

}  // namespace

// Catches allocation failures from the maps, names and layers too, not only from the weight copies
// that values_of guards itself, so they come back as an error value.
std::expected<net::Net, NetError> walk(const Graph& graph) {
    try {
        return Walk(graph).run();
    } catch (const std::bad_alloc&) {
        return std::unexpected(invalid("not enough memory for weights"));
    }
}

}  // namespace zorva::denoise::onnx
