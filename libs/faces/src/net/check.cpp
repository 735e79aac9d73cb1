/*
 * Judges a single graph node, first against a table of operators and then against rules of its own
 * operator. check finds the table row, tests the input count, the attribute names and types and
 * the integer weights, and then calls operator_rules for attribute values and constant inputs.
 * That order matters, because the rule functions index inputs that the count test has shown to
 * exist. A feature outside the accepted set gives unsupported, and most malformed values give
 * shape_err. The shape of the running input is not known here, so rules that depend on it belong
 * to shape inference.
 */
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/attrs.h"
#include "zorva/faces/net/shape.h"

namespace zorva::faces::net::shape {

namespace {

enum class Kind : std::uint8_t { Int, Float, String, Ints };

struct Allowed {
    const char* name;
    Kind kind;
};

// The maximum counts optional trailing inputs. An attribute missing from attrs is refused rather
// than ignored, so an empty span means the operator takes none.
struct Operator {
    const char* type;
    std::size_t min_inputs, max_inputs;
    std::span<const Allowed> attrs;
};

// Being listed settles just the name and type. conv_rules still refuses dilations other than 1 and
// an auto_pad other than NOTSET.
constexpr Allowed CONV_ATTRS[] = {{"group", Kind::Int},       {"kernel_shape", Kind::Ints}, {"strides", Kind::Ints},
                                  {"pads", Kind::Ints},       {"dilations", Kind::Ints},    {"auto_pad", Kind::String}};
constexpr Allowed GEMM_ATTRS[] = {
    {"alpha", Kind::Float}, {"beta", Kind::Float}, {"transA", Kind::Int}, {"transB", Kind::Int}};
// cubic_coeff_a is accepted with its value unread, as resize_rules refuses modes other than
// nearest.
constexpr Allowed RESIZE_ATTRS[] = {{"mode", Kind::String},
                                    {"coordinate_transformation_mode", Kind::String},
                                    {"nearest_mode", Kind::String},
                                    {"cubic_coeff_a", Kind::Float},
                                    {"exclude_outside", Kind::Int},
                                    {"extrapolation_value", Kind::Float}};
constexpr Allowed DROPOUT_ATTRS[] = {{"ratio", Kind::Float}, {"seed", Kind::Int}};
constexpr Allowed FLATTEN_ATTRS[] = {{"axis", Kind::Int}};
constexpr Allowed MAXPOOL_ATTRS[] = {{"kernel_shape", Kind::Ints}, {"strides", Kind::Ints},  {"pads", Kind::Ints},
                                     {"dilations", Kind::Ints},    {"ceil_mode", Kind::Int}, {"auto_pad", Kind::String},
                                     {"storage_order", Kind::Int}};
constexpr Allowed RESHAPE_ATTRS[] = {{"allowzero", Kind::Int}};
constexpr Allowed TRANSPOSE_ATTRS[] = {{"perm", Kind::Ints}};
constexpr Allowed BATCHNORM_ATTRS[] = {
    {"epsilon", Kind::Float}, {"momentum", Kind::Float}, {"training_mode", Kind::Int}};

// Resize needs three inputs because its scales are the third, even when the second is left empty.
// A new row also needs a branch in output_shape, which otherwise reports the operator as
// unsupported.
constexpr Operator OPERATORS[] = {
    {"Add", 2, 2, {}},
    {"Sub", 2, 2, {}},
    {"Mul", 2, 2, {}},
    {"PRelu", 2, 2, {}},
    {"Relu", 1, 1, {}},
    {"Sigmoid", 1, 1, {}},
    {"Identity", 1, 1, {}},
    {"GlobalAveragePool", 1, 1, {}},
    {"Conv", 2, 3, CONV_ATTRS},
    {"Gemm", 2, 3, GEMM_ATTRS},
    {"Resize", 3, 4, RESIZE_ATTRS},
    {"Dropout", 1, 1, DROPOUT_ATTRS},
    {"Flatten", 1, 1, FLATTEN_ATTRS},
    {"MaxPool", 1, 1, MAXPOOL_ATTRS},
    {"Reshape", 2, 2, RESHAPE_ATTRS},
    {"Transpose", 1, 1, TRANSPOSE_ATTRS},
    {"BatchNormalization", 5, 5, BATCHNORM_ATTRS},
};

bool of_kind(const graph::Attr& a, Kind kind) {
    switch (kind) {
    case Kind::Int: return std::holds_alternative<std::int64_t>(a);
    // Floats must be finite as well, so the later comparisons do not meet NaN or infinity from an
    // attribute.
    case Kind::Float: return std::holds_alternative<float>(a) && std::isfinite(std::get<float>(a));
    case Kind::String: return std::holds_alternative<std::string>(a);
    case Kind::Ints: return std::holds_alternative<std::vector<std::int64_t>>(a);
    }
    return false;
}

// Suits flags whose default is zero: leaving the attribute out and writing 0 mean the same.
bool absent_or_zero(const graph::Node& n, std::string_view name) { return n.int_attr(name).value_or(0) == 0; }

// An optional input can be left out by ending the list early or by giving an empty name.
bool has_input(const graph::Node& n, std::size_t i) { return i < n.inputs.size() && !n.inputs[i].empty(); }

// The list must be absent or exactly [1, 1]; a one-number [1] is refused.
bool dilations_unit(const graph::Node& n) {
    const auto d = n.ints("dilations");
    return !d || (d->size() == 2 && (*d)[0] == 1 && (*d)[1] == 1);
}

bool auto_pad_unset(const graph::Node& n) {
    const auto a = n.string("auto_pad");
    return !a || *a == "NOTSET";
}

// Drops the value and keeps the error, so results of differing types can be returned from
// functions that yield nothing.
std::expected<void, NetError> passed(auto&& result) {
    if (!result) return std::unexpected(result.error());
    return {};
}

std::expected<void, NetError> conv_rules(const graph::Node& n, const graph::Graph& g) {
    // The lookup below is dereferenced without a test against end, so it relies on this call
    // having failed for a name that is not a weight.
    if (auto w = floats(n, g, 1); !w) return passed(w);
    const auto& dims = g.weights.find(n.inputs[1])->second.dims;
    if (dims.size() != 4 || std::ranges::find(dims, 0u) != dims.end())
        return shape_err("Conv needs nonempty 2-D weights");
    // The attribute is optional, since the weights already carry the kernel height and width in
    // dims 2 and 3. Negative numbers are ruled out before the casts.
    if (const auto k = n.ints("kernel_shape")) {
        if (k->size() != 2 || (*k)[0] < 0 || (*k)[1] < 0 || static_cast<std::uint64_t>((*k)[0]) != dims[2] ||
            static_cast<std::uint64_t>((*k)[1]) != dims[3])
            return shape_err("Conv kernel_shape differs from its weights");
    }
    if (!dilations_unit(n) || !auto_pad_unset(n)) return unsupported("Conv dilation or automatic padding");
    const auto strides = pair(n, "strides", 1);
    if (!strides) return passed(strides);
    const auto p = pads(n);
    if (!p) return passed(p);
    // pair and pads have already refused zero strides and negative pads, so just the upper bound
    // is left; 65536 itself passes.
    for (const std::uint64_t v : {strides->first, strides->second, p->top, p->left, p->bottom, p->right})
        if (v > Limits::CONV_STEP) return shape_err("Conv stride or padding exceeds 65536");
    // conv_shape takes a remainder by this number, so zero has to be refused here.
    if (const auto group = n.int_attr("group"); group && *group < 1) return shape_err("Conv group must be positive");
    if (n.inputs.size() == 3 && !n.inputs[2].empty())
        if (auto b = floats(n, g, 2); !b) return passed(b);
    return {};
}

std::expected<void, NetError> resize_rules(const graph::Node& n, const graph::Graph& g) {
    if (auto s = floats(n, g, 2); !s) return passed(s);
    // An absent mode counts as nearest. A fourth input, which would give sizes instead of scales,
    // is refused.
    if (const auto mode = n.string("mode"); (mode && *mode != "nearest") || has_input(n, 3))
        return unsupported("Resize requires nearest constant scales");
    if (!absent_or_zero(n, "exclude_outside") || float_or(n, "extrapolation_value", 0.0f) != 0.0f)
        return unsupported("Resize excludes or extrapolates outside values");
    // The defaults are filled in before the pair is judged. "asymmetric" with no nearest_mode
    // therefore becomes asymmetric with round_prefer_floor and is refused; it needs "floor"
    // spelled out.
    const std::string_view coords = n.string("coordinate_transformation_mode").value_or("half_pixel");
    const std::string_view nearest = n.string("nearest_mode").value_or("round_prefer_floor");
    if (!(coords == "half_pixel" && nearest == "round_prefer_floor") && !(coords == "asymmetric" && nearest == "floor"))
        return unsupported("this Resize coordinate/nearest mode");
    // An ROI input may be named as long as it is a constant with no elements.
    if (has_input(n, 1)) {
        const auto roi = floats(n, g, 1);
        if (!roi) return passed(roi);
        if (!roi->empty()) return unsupported("Resize with an ROI");
    }
    return {};
}

std::expected<void, NetError> maxpool_rules(const graph::Node& n) {
    if (auto k = pair(n, "kernel_shape", 1); !k) return passed(k);
    if (auto s = pair(n, "strides", 1); !s) return passed(s);
    const char* refused = "this MaxPool padding, dilation or ceil mode";
    // pair above would read a missing kernel_shape as 1 by 1, so its presence is tested
    // separately.
    if (!n.ints("kernel_shape") || !absent_or_zero(n, "ceil_mode") || !absent_or_zero(n, "storage_order") ||
        !dilations_unit(n))
        return unsupported(refused);
    const auto p = pads(n);
    if (!p) return passed(p);
    // Padding must be zero on all four sides; maxpool_shape leaves it out of its sum on the
    // strength of this.
    if (*p != Pads{} || !auto_pad_unset(n)) return unsupported(refused);
    return {};
}

// Operators without a branch, such as Relu, Flatten or Transpose, need no more than the table test
// and fall through to success.
std::expected<void, NetError> operator_rules(const graph::Node& n, const graph::Graph& g) {
    const std::string& op = n.op_type;
    if (op == "Conv") return conv_rules(n, g);
    if (op == "Gemm") {
        if (auto b = floats(n, g, 1); !b) return passed(b);
        if (n.inputs.size() == 3 && !n.inputs[2].empty())
            if (auto c = floats(n, g, 2); !c) return passed(c);
        return {};
    }
    if (op == "PRelu") return passed(floats(n, g, 1));
    if (op == "Resize") return resize_rules(n, g);
    if (op == "Dropout") {
        const float ratio = float_or(n, "ratio", 0.5f);
        // A ratio of 0 passes and 1 does not.
        if (!(ratio >= 0.0f && ratio < 1.0f)) return shape_err("Dropout ratio is invalid");
        return {};
    }
    if (op == "MaxPool") return maxpool_rules(n);
    if (op == "Reshape") {
        if (!absent_or_zero(n, "allowzero")) return unsupported("Reshape allowzero");
        // The target shape must be a constant, since reshape_shape reads its numbers before a run.
        const auto w = weight(n, g, 1);
        if (!w) return passed(w);
        if (!(*w)->i64()) return unsupported("Reshape needs a constant int64 shape");
        return {};
    }
    if (op == "BatchNormalization") {
        if (!absent_or_zero(n, "training_mode")) return unsupported("training BatchNormalization");
        // A positive epsilon keeps the divisor in batchnorm_shape above zero even where the
        // variance is 0.
        if (!(float_or(n, "epsilon", 0.00001f) > 0.0f)) return shape_err("BatchNormalization epsilon must be positive");
        // The table demands five inputs, so indices 1 to 4 exist.
        for (std::size_t i = 1; i <= 4; ++i)
            if (auto v = floats(n, g, i); !v) return passed(v);
    }
    return {};
}

}  // namespace

std::expected<void, NetError> check(const graph::Node& node, const graph::Graph& g) {
    const Operator* op = nullptr;
    for (const Operator& o : OPERATORS)
        if (node.op_type == o.type) op = &o;
    if (!op) return unsupported(fmt::format("the operator `{}`", node.op_type));
    // The smallest minimum in the table is 1, so an empty list fails the first comparison and
    // front() is not reached.
    if (node.inputs.size() < op->min_inputs || node.inputs.size() > op->max_inputs || node.inputs.front().empty())
        return shape_err(fmt::format("{} has invalid inputs", node.op_type));
    // Name and type must match in the same row; a known name with the wrong type is refused too.
    for (const auto& [name, value] : node.attrs) {
        bool allowed = false;
        for (const Allowed& a : op->attrs) allowed = allowed || (name == a.name && of_kind(value, a.kind));
        if (!allowed) return unsupported(fmt::format("{} attribute `{}` (or its type)", node.op_type, name));
    }
    // Integer weights are refused except as the target shape of Reshape. A name not found among
    // the weights is a computed value and is passed over.
    for (std::size_t i = 0; i < node.inputs.size(); ++i) {
        if (node.op_type == "Reshape" && i == 1) continue;
        const auto it = g.weights.find(node.inputs[i]);
        if (it != g.weights.end() && it->second.i64())
            return unsupported(fmt::format("{} needs float32 input {}", node.op_type, i));
    }
    return operator_rules(node, g);
}

}  // namespace zorva::faces::net::shape
