/*
 * Works out the output shape of each node for a given input shape, together with an estimate of
 * the largest working set of a run. infer_all walks the nodes in order with a map from names to
 * shapes, which starts with the weights and the input. output_shape picks the calculation for the
 * operator, and its result goes into the map for later nodes to find. Estimate adds each output
 * and is reduced once a value has had its last reader. The shape functions rely on the attribute
 * rules of check, such as a positive group and unpadded MaxPool, and repeat just some of them.
 */
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/attrs.h"
#include "zorva/faces/net/shape.h"
#include "try.h"

namespace zorva::faces::net::shape {

namespace {

using ShapeMap = std::unordered_map<std::string_view, Shape>;


std::expected<Shape, NetError> conv_shape(const graph::Node& n, const graph::Graph& g, const Shape& x) {
    ZF_TRY(img, image(x));
    ZF_TRY(w, weight(n, g, 1));
    const auto& wd = (*w)->dims;
    if (wd.size() != 4) return shape_err("Conv dimensions");
    const std::int64_t group = n.int_attr("group").value_or(1);
    if (group < 0) return shape_err("Conv group");
    std::uint64_t channels = 0;
    const auto groups = static_cast<std::uint64_t>(group);
    // Weights are laid out as output channels, input channels per group, height, width. With dims
    // [8, 2, 3, 3] and group 4, the input must have 4 * 2 = 8 channels, and the 8 outputs must
    // divide evenly among the groups.
    if (__builtin_mul_overflow(groups, wd[1], &channels) || channels != img->c || wd[0] % groups != 0)
        return shape_err("Conv channels do not match weights/groups");
    if (n.inputs.size() >= 3 && !n.inputs[2].empty()) {
        ZF_TRY(bias, weight(n, g, 2));
        if ((*bias)->dims != std::vector<std::uint64_t>{wd[0]}) return shape_err("Conv bias is not a channel vector");
    }
    ZF_TRY(strides, pair(n, "strides", 1));
    ZF_TRY(p, pads(n));
    std::uint64_t ph = 0, pw = 0;
    // The kernel comparison comes before the subtraction below, which is unsigned and would wrap
    // for a kernel larger than the padded image.
    if (__builtin_add_overflow(img->h, p->top, &ph) || __builtin_add_overflow(ph, p->bottom, &ph) ||
        __builtin_add_overflow(img->w, p->left, &pw) || __builtin_add_overflow(pw, p->right, &pw) || ph < wd[2] ||
        pw < wd[3])
        return shape_err("Conv padding overflow or oversized kernel");
    // The division rounds down. Height 112 with pads 1 and 1, kernel 3 and stride 2 gives (114 -
    // 3) / 2 + 1 = 56.
    return Shape{1, wd[0], (ph - wd[2]) / strides->first + 1, (pw - wd[3]) / strides->second + 1};
}

std::expected<Shape, NetError> gemm_shape(const graph::Node& n, const graph::Graph& g, const Shape& x) {
    if (x.size() != 2) return shape_err("Gemm needs matrix A");
    ZF_TRY(b, weight(n, g, 1));
    const auto& bd = (*b)->dims;
    if (bd.size() != 2) return shape_err("Gemm needs matrix B");
    const bool ta = n.int_attr("transA").value_or(0) != 0;
    const bool tb = n.int_attr("transB").value_or(0) != 0;
    // ka and kb are the inner dimensions that must agree, while m and nn form the result. A of [1,
    // 512] and a transposed B of [128, 512] give ka = kb = 512 and an output of [1, 128].
    const std::uint64_t m = ta ? x[1] : x[0], ka = ta ? x[0] : x[1];
    const std::uint64_t kb = tb ? bd[1] : bd[0], nn = tb ? bd[0] : bd[1];
    if (ka != kb) return shape_err("Gemm inner dimensions differ");
    Shape out{m, nn};
    if (n.inputs.size() >= 3 && !n.inputs[2].empty()) {
        ZF_TRY(c, weight(n, g, 2));
        // The bias may be smaller and be spread over the result, but it must not make the result
        // larger.
        ZF_TRY(joined, broadcast(out, (*c)->dims));
        if (*joined != out) return shape_err("Gemm bias would enlarge the output");
    }
    return out;
}

std::expected<Shape, NetError> resize_shape(const graph::Node& n, const graph::Graph& g, const Shape& x) {
    ZF_TRY(img, image(x));
    ZF_TRY(scales, floats(n, g, 2));
    // NaN fails the comparisons, and the range with the floor test makes the later casts to
    // integers exact: 2 passes, 2.5 does not.
    const auto whole = [](float s) { return s >= 1.0f && s <= float(Limits::MAX_RESIZE) && std::floor(s) == s; };
    // The scales come in the order batch, channels, height, width; the first two must be 1.
    if (scales->size() != 4 || (*scales)[0] != 1.0f || (*scales)[1] != 1.0f || !whole((*scales)[2]) ||
        !whole((*scales)[3]))
        return unsupported("Resize supports whole spatial scales from 1 to 16");
    std::uint64_t h = 0, w = 0;
    if (__builtin_mul_overflow(img->h, static_cast<std::uint64_t>((*scales)[2]), &h) ||
        __builtin_mul_overflow(img->w, static_cast<std::uint64_t>((*scales)[3]), &w))
        return shape_err("Resize overflow");
    return Shape{1, img->c, h, w};
}

std::expected<Shape, NetError> batchnorm_shape(const graph::Node& n, const graph::Graph& g, const Shape& x) {
    if (x.size() < 2) return shape_err("BatchNormalization rank must be at least two");
    // Channels sit on axis 1 whatever the rank, so this works on matrices as well as images.
    const std::uint64_t c = x[1];
    std::span<const float> p[4];
    for (std::size_t i = 0; i < 4; ++i) {
        ZF_TRY(w, weight(n, g, i + 1));
        ZF_TRY(values, floats(n, g, i + 1));
        if ((*w)->dims != std::vector<std::uint64_t>{c} || values->size() != c)
            return shape_err("BatchNormalization parameters must be channel vectors");
        p[i] = *values;
    }
    const auto& [scale, bias, mean, variance] = p;
    // Together with the positive epsilon this keeps the square root below away from negative
    // numbers.
    for (const float v : variance)
        if (v < 0.0f) return shape_err("BatchNormalization has negative variance");
    const float epsilon = float_or(n, "epsilon", 0.00001f);
    // The coefficients are computed just to test them and are then dropped. Finite weights can
    // still overflow: a scale of 1e38 with variance 0 and epsilon 0.00001 is divided by about
    // 0.003, which exceeds the float range.
    for (std::size_t k = 0; k < c; ++k) {
        const float denominator = epsilon + variance[k];
        const float s = scale[k] / std::sqrt(denominator);
        const float shift = bias[k] - mean[k] * s;
        if (!std::isfinite(denominator) || !std::isfinite(s) || !std::isfinite(shift))
            return shape_err("BatchNormalization coefficients overflow");
    }
    return x;
}

std::expected<Shape, NetError> maxpool_shape(const graph::Node& n, const Shape& x) {
    ZF_TRY(img, image(x));
    ZF_TRY(k, pair(n, "kernel_shape", 1));
    ZF_TRY(s, pair(n, "strides", 1));
    // Guards the unsigned subtraction in the next line. Height 112 with kernel 2 and stride 2
    // gives 110 / 2 + 1 = 56.
    if (k->first > img->h || k->second > img->w) return shape_err("MaxPool kernel exceeds input");
    return Shape{1, img->c, (img->h - k->first) / s->first + 1, (img->w - k->second) / s->second + 1};
}

std::expected<Shape, NetError> flatten_shape(const graph::Node& n, const Shape& x) {
    // The dimensions before the axis are multiplied into one number and the rest into another: [1,
    // 512, 7, 7] at axis 1 becomes [1, 25088].
    ZF_TRY(a, axis(n, x.size()));
    const std::span<const std::uint64_t> all(x);
    ZF_TRY(head, elements(all.first(*a)));
    ZF_TRY(tail, elements(all.subspan(*a)));
    return Shape{*head, *tail};
}

// In the target, 0 copies the input dimension at the same position and a single -1 is worked out
// from the rest. An input of [2, 3, 4] with target [0, -1] has 24 elements; the others multiply to
// 2, so the result is [2, 12].
std::expected<Shape, NetError> reshape_shape(const graph::Node& n, const graph::Graph& g, const Shape& x) {
    ZF_TRY(w, weight(n, g, 1));
    const auto* target = (*w)->i64();
    if (!target) return shape_err("Reshape datatype");
    if (target->size() > Limits::RANK) return shape_err("Reshape rank exceeds eight");
    Shape out(target->size());
    std::optional<std::size_t> inferred;
    for (std::size_t i = 0; i < target->size(); ++i) {
        const std::int64_t v = (*target)[i];
        if (v == -1) {
            if (inferred) return shape_err("invalid Reshape dimension");
            inferred = i;
            // The placeholder 1 leaves the product of the other dimensions unchanged.
            out[i] = 1;
        } else if (v == 0) {
            if (i >= x.size()) return shape_err("Reshape copies missing dimension");
            out[i] = x[i];
        } else if (v < 0) {
            return shape_err("invalid Reshape dimension");
        } else {
            out[i] = static_cast<std::uint64_t>(v);
        }
    }
    ZF_TRY(count, elements(x));
    if (inferred) {
        std::uint64_t others = 1;
        for (const std::uint64_t d : out)
            if (__builtin_mul_overflow(others, d, &others)) return shape_err("Reshape does not divide evenly");
        // The test for zero comes first because a remainder by zero is undefined.
        if (others == 0 || *count % others != 0) return shape_err("Reshape does not divide evenly");
        out[*inferred] = *count / others;
    }
    // Needed above all when there is no -1, as nothing has yet compared the target with the
    // input's element count.
    std::uint64_t result = 1;
    for (const std::uint64_t d : out)
        if (__builtin_mul_overflow(result, d, &result)) return shape_err("Reshape changes element count");
    if (result != *count) return shape_err("Reshape changes element count");
    return out;
}

std::expected<Shape, NetError> transpose_shape(const graph::Node& n, const Shape& x) {
    std::vector<std::int64_t> perm(x.size());
    if (const auto given = n.ints("perm")) {
        perm.assign(given->begin(), given->end());
    } else {
        // Without perm the axes are reversed: for rank 3 this gives 2, 1, 0.
        for (std::size_t i = 0; i < x.size(); ++i) perm[i] = static_cast<std::int64_t>(x.size() - 1 - i);
    }
    if (perm.size() != x.size()) return shape_err("Transpose rank mismatch");
    std::vector<bool> seen(x.size(), false);
    Shape out(x.size());
    for (std::size_t i = 0; i < perm.size(); ++i) {
        const std::int64_t p = perm[i];
        if (p < 0) return shape_err("negative permutation");
        // The range test guards the index into seen; an axis out of range is reported by the next
        // check. With equal lengths and no repeats, each input axis is used exactly once.
        if (static_cast<std::uint64_t>(p) < seen.size() && seen[static_cast<std::size_t>(p)])
            return shape_err("repeated permutation axis");
        if (static_cast<std::uint64_t>(p) >= x.size()) return shape_err("bad permutation axis");
        seen[static_cast<std::size_t>(p)] = true;
        // Output axis i takes its size from input axis perm[i]: [1, 128, 20, 20] with perm 0, 2,
        // 3, 1 becomes [1, 20, 20, 128].
        out[i] = x[static_cast<std::size_t>(p)];
    }
    return out;
}

std::expected<Shape, NetError> output_shape(const graph::Node& n, const graph::Graph& g, const ShapeMap& shapes,
                                            const Shape& x) {
    const std::string& op = n.op_type;
    if (op == "Add" || op == "Sub" || op == "Mul") {
        // The map also holds the weights, so the second operand may be a constant or a computed
        // value.
        const auto second = n.inputs.size() > 1 ? shapes.find(n.inputs[1]) : shapes.end();
        if (second == shapes.end()) return shape_err("missing second input");
        return broadcast(x, second->second);
    }
    if (op == "Conv") return conv_shape(n, g, x);
    if (op == "Gemm") return gemm_shape(n, g, x);
    if (op == "PRelu") {
        ZF_TRY(slope, weight(n, g, 1));
        // The slope may be smaller than the input and be spread over it, but the joined shape must
        // stay that of the input.
        ZF_TRY(joined, broadcast(x, (*slope)->dims));
        if (*joined != x) return shape_err("PRelu slope would enlarge its input");
        return x;
    }
    if (op == "Resize") return resize_shape(n, g, x);
    if (op == "GlobalAveragePool") {
        ZF_TRY(img, image(x));
        return Shape{1, img->c, 1, 1};
    }
    if (op == "BatchNormalization") return batchnorm_shape(n, g, x);
    if (op == "MaxPool") return maxpool_shape(n, x);
    if (op == "Flatten") return flatten_shape(n, x);
    if (op == "Reshape") return reshape_shape(n, g, x);
    if (op == "Transpose") return transpose_shape(n, x);
    if (op == "Relu" || op == "Sigmoid" || op == "Identity" || op == "Dropout") return x;
    return unsupported(fmt::format("the operator `{}`", op));
}

// The running estimate of a run's working set, in float32 elements.
struct Estimate {
    // infer_all sets this by position in the initialiser, so it has to stay the first member.
    std::uint64_t live = 0;
    std::uint64_t column = 0;  // largest convolution column buffer
    std::uint64_t block = 0;   // largest convolution product block

    // Must run before add for the same node, so that the scratch space counts in that node's
    // total. Both sizes are maxima over the convolutions so far, not sums.
    std::expected<void, NetError> conv(const graph::Node& n, const graph::Graph& g, const Shape& out) {
        ZF_TRY(w, weight(n, g, 1));
        const auto& wd = (*w)->dims;
        if (wd.size() != 4) return shape_err("Conv rank");
        std::uint64_t chunk = 1;
        if (out.size() >= 3) {
            std::uint64_t area = 0;
            // An overflowing area is raised to the maximum, which the next line cuts down to the
            // chunk limit anyway.
            if (__builtin_mul_overflow(out[out.size() - 2], out[out.size() - 1], &area)) area = UINT64_MAX;
            chunk = std::min<std::uint64_t>(area, Limits::CONV_CHUNK);
        }
        std::uint64_t col = 0, blk = 0;
        // Weights of [64, 64, 3, 3] need 64 * 3 * 3 = 576 elements for each position in the chunk.
        if (__builtin_mul_overflow(wd[1], wd[2], &col) || __builtin_mul_overflow(col, wd[3], &col) ||
            __builtin_mul_overflow(col, chunk, &col) || col > Limits::COLUMN_ELEMENTS)
            return shape_err("convolution scratch exceeds the limit");
        // The raised value is beyond what add accepts, so an overflow here ends as an error there.
        if (__builtin_mul_overflow(wd[0], chunk, &blk)) blk = UINT64_MAX;
        column = std::max(column, col);
        block = std::max(block, blk);
        return {};
    }

    std::uint64_t peak = 0;    // the largest total so far

    // n stays in live after the call, while copies count for this one total. With live 1000, n
    // 500, column 200, block 100 and copies 50, the total is 1850 and live becomes 1500.
    std::expected<void, NetError> add(std::uint64_t n, std::uint64_t copies) {
        std::uint64_t total = 0;
        if (__builtin_add_overflow(live, n, &live) || __builtin_add_overflow(live, column, &total) ||
            __builtin_add_overflow(total, block, &total) || __builtin_add_overflow(total, copies, &total) ||
            total > Limits::WORKING_ELEMENTS)
            return shape_err("tensors and scratch exceed the 512 MiB working limit");
        peak = std::max(peak, total);
        return {};
    }
};

// Counts constants read as the first operand, and for Add, Sub and Mul as the second too. Weights
// in later inputs, such as those of a Conv, are left out.
std::expected<std::uint64_t, NetError> constant_copies(const graph::Node& n, const graph::Graph& g) {
    std::uint64_t c = 0;
    const bool binary = n.op_type == "Add" || n.op_type == "Sub" || n.op_type == "Mul";
    for (std::size_t i = 0; i < (binary ? 2u : 1u) && i < n.inputs.size(); ++i) {
        const auto it = g.weights.find(n.inputs[i]);
        if (it == g.weights.end()) continue;
        if (__builtin_add_overflow(c, it->second.count(), &c)) return shape_err("constant copies overflow");
    }
    return c;
}

}  // namespace

std::expected<Shapes, NetError> infer_all(const graph::Graph& g, const Shape& input) {
    ZF_TRY(input_count, elements(input));
    if (g.inputs.empty()) return shape_err("no input");
    ShapeMap shapes;
    for (const auto& [name, w] : g.weights) shapes[name] = w.dims;
    shapes[g.inputs.front().first] = input;
    constexpr std::size_t NEVER = SIZE_MAX;
    // Later nodes overwrite earlier ones, so the last index remains. Graph outputs are entered
    // after the loop with an index no node has, which keeps them from being released.
    std::unordered_map<std::string_view, std::size_t> last_reader;
    for (std::size_t i = 0; i < g.nodes.size(); ++i)
        for (const std::string& in : g.nodes[i].inputs) last_reader[in] = i;
    for (const std::string& out : g.outputs) last_reader[out] = NEVER;

    Estimate estimate{*input_count};
    Shapes result;
    result.nodes.reserve(g.nodes.size());
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const graph::Node& n = g.nodes[i];
        // This iterator is used up before the new output enters the map, since an insertion may
        // rehash and invalidate it.
        const auto x = n.inputs.empty() ? shapes.end() : shapes.find(n.inputs.front());
        if (x == shapes.end()) return shape_err("missing input shape");
        if (auto ok = elements(x->second); !ok) return std::unexpected(ok.error());
        ZF_TRY(out, output_shape(n, g, shapes, x->second));
        ZF_TRY(count, elements(*out));
        ZF_TRY(copies, constant_copies(n, g));
        if (n.op_type == "Conv")
            if (auto ok = estimate.conv(n, g, *out); !ok) return std::unexpected(ok.error());
        // Runs before the inputs are released, because a node's inputs and output exist at the
        // same time.
        if (auto ok = estimate.add(*count, *copies); !ok) return std::unexpected(ok.error());
        if (n.outputs.empty()) return shape_err("no output");
        // The copy has to come before the next line moves the shape away.
        result.nodes.push_back(*out);
        shapes[n.outputs.front()] = std::move(*out);
        std::unordered_set<std::string_view> released;
        for (const std::string& in : n.inputs) {
            // Weights were not added to live, so they are not taken off. The set makes a node that
            // reads one value twice, such as Mul of x with x, release it once.
            if (in.empty() || g.weights.contains(in) || !released.insert(in).second) continue;
            const auto reader = last_reader.find(in);
            if (reader == last_reader.end() || reader->second != i) continue;
            const auto it = shapes.find(in);
            if (it == shapes.end()) continue;
            auto gone = elements(it->second);
            const std::uint64_t drop = gone ? *gone : 0;
            // Stops at zero instead of wrapping around.
            estimate.live = estimate.live > drop ? estimate.live - drop : 0;
        }
    }
    // The peak is reported rather than the final live count, which is lower once values have been
    // released.
    result.working = estimate.peak;
    result.outputs.reserve(g.outputs.size());
    // Output shapes follow the graph's own output order, not the order of the nodes.
    for (const std::string& out : g.outputs) {
        const auto it = shapes.find(out);
        if (it == shapes.end()) return shape_err("missing output");
        result.outputs.push_back(it->second);
    }
    return result;
}


}  // namespace zorva::faces::net::shape
