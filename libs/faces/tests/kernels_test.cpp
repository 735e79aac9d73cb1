// The CPU kernels against numpy on seeded tensors (tests/onnx/kernel_cases.py), and their
// refusals of what they cannot index.

#include <gtest/gtest.h>

#include "kernel_files.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/kernels.h"

namespace {

using namespace zorva::faces;
using net::Tensor;
using zorva_faces_test::expect_close;

// The static local runs the script on the first call and keeps its folder until the program ends,
// so the model, input and output paths in the rows stay readable for every test that asks. A
// failure inside the constructor is reported against whichever test called first.
const zorva_faces_test::ScriptCases& cases() {
    static const zorva_faces_test::ScriptCases c("kernel_cases.py");
    return c;
}

// Builds a tensor from a named weight. The name must be in the graph, because at() throws
// otherwise, and the weight must hold floats, because the result of f32() is dereferenced without
// a check.
Tensor constant(const graph::Graph& g, const std::string& name) {
    const graph::Weight& w = g.weights.at(name);
    auto t = Tensor::make(w.dims, *w.f32());
    EXPECT_TRUE(t.has_value());
    return std::move(*t);
}

// Picks the kernel by the operator name of the first node and runs that node alone, so the graph
// must have one. The scratch goes to the convolution and to no other kernel. A name that matches
// none of the branches is taken for a two-operand operator whose second input is a weight.
std::expected<Tensor, net::NetError> run_kernel(const graph::Graph& g, const Tensor& x, net::kernels::Scratch& scratch) {
    const graph::Node& n = g.nodes.front();
    namespace k = net::kernels;
    if (n.op_type == "Conv") return k::conv(n, x, g, scratch);
    if (n.op_type == "Gemm") return k::gemm(n, x, g);
    if (n.op_type == "BatchNormalization") return k::batch_norm(n, x, g);
    if (n.op_type == "PRelu") return k::prelu(n, x, g);
    if (n.op_type == "Flatten") return k::flatten(n, x);
    if (n.op_type == "GlobalAveragePool") return k::global_average(x);
    return k::binary(n.op_type, x, constant(g, n.inputs[1]));
}

TEST(Kernels, MatchNumpyOnSeededTensors) {
    // One scratch for every case, as a run lends one to all its convolutions: what an earlier
    // convolution left in it must never show.
    net::kernels::Scratch scratch;
    for (const auto& row : cases().rows()) {
        const std::string op = row["op"];
        if (op == "MaxPool" || op == "Resize" || op == "Transpose") continue;  // the interpreter's own (net_test.cpp)
        SCOPED_TRACE(row["name"].get<std::string>());
        const graph::Graph g = zorva_faces_test::load_graph(row["model"]);
        // run_kernel reads nodes.front(), which is undefined on an empty list, and load_graph
        // hands back an empty graph when loading fails.
        ASSERT_FALSE(g.nodes.empty());
        auto x = Tensor::make(row["input_shape"].get<std::vector<std::size_t>>(),
                              zorva_faces_test::floats_file(row["input"]));
        ASSERT_TRUE(x.has_value()) << x.error().message();
        const auto y = run_kernel(g, *x, scratch);
        ASSERT_TRUE(y.has_value()) << y.error().message();
        // The shape needs its own check: expect_close compares the number of values, so a [2, 3]
        // result in place of [3, 2] would pass there.
        EXPECT_EQ(y->shape(), row["output_shape"].get<std::vector<std::size_t>>());
        // The fatal checks inside expect_close leave that helper and not this test, so one bad
        // case still lets the later ones run.
        expect_close(y->data(), zorva_faces_test::floats_file(row["output"]), row["exact"].get<bool>());
    }
    // The column buffer grew to exactly the largest chunk asked for (K × J = 18 × 256 values of
    // the two-chunk cases), not beyond.
    EXPECT_EQ(scratch.columns.size(), 2u * 3 * 3 * net::kernels::CHUNK);
}

// A graph of one node reading x and the named weights.
graph::Graph one_node(const std::string& op, std::vector<std::string> inputs,
                      std::map<std::string, graph::Weight, std::less<>> weights,
                      std::map<std::string, graph::Attr, std::less<>> attrs = {}) {
    graph::Graph g;
    // Attributes that a case leaves out stay absent from the node, so the kernel falls back on its
    // defaults, such as a group of 1.
    g.nodes.push_back({op, std::move(inputs), {"y"}, std::move(attrs)});
    g.inputs.push_back({"x", {}});
    g.outputs.push_back("y");
    g.weights = std::move(weights);
    return g;
}

graph::Weight filled(std::vector<std::uint64_t> dims, float v = 0.5f) {
    // Starting from 1 makes the product right for any rank: {2, 3, 3, 3} gives 54 values, and an
    // empty list of dims gives one.
    std::size_t n = 1;
    for (const auto d : dims) n *= d;
    // Braced initialisers are evaluated left to right, and the count is already in n, so moving
    // dims away last is sound.
    return {std::vector<float>(n, v), std::move(dims)};
}

Tensor zeros(std::vector<std::size_t> shape) { return std::move(*Tensor::zeros(std::move(shape))); }

TEST(Kernels, RefuseWhatTheyCannotIndex) {
    using graph::Attr;
    // The two openings tell apart a model that asks for an unsupported feature and one whose parts
    // contradict each other. The table compares whole messages, so a refusal of the wrong kind
    // fails as well.
    const std::string U = "this model uses something the built-in runtime does not support: ";
    const std::string S = "the model does not fit together: ";
    struct Case {
        const char* name;
        graph::Graph g;
        std::vector<std::size_t> x;
        std::string error;
    };
    // Four integers in a 1 × 1 × 2 × 2 kernel would fit the 1 × 1 × 4 × 4 input, which leaves the
    // element type as the one reason to refuse.
    const graph::Weight ints{std::vector<std::int64_t>{1, 2, 3, 4}, {1, 1, 2, 2}};
    // Each row expects the first rule it breaks. The two 5 × 5 kernels over 4 × 4 inputs show that
    // the wording depends on the path: three input channels give "invalid convolution shape", a
    // single channel with a single filter gives the depthwise wording. Flatten's axis 3 is the
    // first value past a rank of 2, as ONNX still allows an axis equal to the rank.
    const Case table[] = {
        {"a batch of two", one_node("Conv", {"x", "w"}, {{"w", filled({2, 3, 3, 3})}}), {2, 3, 8, 8},
         U + "a tensor of shape [2, 3, 8, 8] (only [1, channels, height, width])"},
        {"integer weights", one_node("Conv", {"x", "w"}, {{"w", ints}}), {1, 1, 4, 4}, U + "Conv needs float32 weights"},
        {"weights of rank 3", one_node("Conv", {"x", "w"}, {{"w", filled({2, 3, 3})}}), {1, 3, 4, 4},
         S + "invalid convolution weights"},
        {"a negative group", one_node("Conv", {"x", "w"}, {{"w", filled({2, 3, 1, 1})}}, {{"group", Attr(std::int64_t{-1})}}),
         {1, 3, 4, 4}, S + "invalid group"},
        {"channels that are not group × Cg", one_node("Conv", {"x", "w"}, {{"w", filled({2, 2, 1, 1})}}), {1, 3, 4, 4},
         S + "invalid convolution shape"},
        {"a kernel larger than the padded input", one_node("Conv", {"x", "w"}, {{"w", filled({2, 3, 5, 5})}}),
         {1, 3, 4, 4}, S + "invalid convolution shape"},
        {"depthwise bias of the wrong length",
         one_node("Conv", {"x", "w", "b"}, {{"w", filled({3, 1, 3, 3})}, {"b", filled({2})}}, {{"group", Attr(std::int64_t{3})}}),
         {1, 3, 4, 4}, S + "the Conv bias does not match"},
        {"depthwise kernel larger than its input", one_node("Conv", {"x", "w"}, {{"w", filled({1, 1, 5, 5})}}),
         {1, 1, 4, 4}, S + "the Conv kernel is larger than its input"},
        {"depthwise group of zero",
         one_node("Conv", {"x", "w"}, {{"w", filled({1, 1, 3, 3})}}, {{"group", Attr(std::int64_t{0})}}), {1, 1, 4, 4},
         S + "a bad Conv group"},
        {"Gemm of a vector", one_node("Gemm", {"x", "B"}, {{"B", filled({3, 2})}}), {3}, S + "Gemm A is not a matrix"},
        {"Gemm of mismatched inner sizes", one_node("Gemm", {"x", "B"}, {{"B", filled({3, 2})}}), {2, 4},
         S + "incompatible matrices"},
        {"BatchNormalization of a vector",
         one_node("BatchNormalization", {"x", "s", "b", "m", "v"},
                  {{"s", filled({1})}, {"b", filled({1})}, {"m", filled({1})}, {"v", filled({1})}}),
         {4}, S + "BatchNormalization rank"},
        {"BatchNormalization with a short variance",
         one_node("BatchNormalization", {"x", "s", "b", "m", "v"},
                  {{"s", filled({3})}, {"b", filled({3})}, {"m", filled({2})}, {"v", filled({2})}}),
         {1, 3, 2}, S + "short BN variance"},
        {"GlobalAveragePool of a matrix", one_node("GlobalAveragePool", {"x"}, {}), {4, 4},
         U + "a tensor of shape [4, 4] (only [1, channels, height, width])"},
        {"Flatten past its rank", one_node("Flatten", {"x"}, {}, {{"axis", Attr(std::int64_t{3})}}), {2, 2},
         S + "Flatten axis is outside its rank"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // A new scratch for each case keeps a refusal from depending on buffers that an earlier
        // case grew.
        net::kernels::Scratch scratch;
        const auto y = run_kernel(c.g, zeros(c.x), scratch);
        // This must be fatal, because reading error() from a result that holds a value is
        // undefined.
        ASSERT_FALSE(y.has_value());
        EXPECT_EQ(y.error().message(), c.error);
    }
}

TEST(Kernels, ScratchAndProductRefuseBadSizes) {
    std::vector<float> buffer;
    const auto big = net::kernels::storage(buffer, net::kernels::SCRATCH_LIMIT + 1);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().text(), "convolution scratch exceeds the limit");
    EXPECT_EQ(buffer.capacity(), 0u);  // refused before anything was allocated
    ASSERT_TRUE(net::kernels::storage(buffer, 10).has_value());
    // The smaller request succeeds within the ten values already there, so a later convolution can
    // reuse the buffer without growing it again.
    ASSERT_TRUE(net::kernels::storage(buffer, 4).has_value());
    EXPECT_EQ(buffer.size(), 10u);  // never shrinks

    const std::vector<float> a(6, 1.0f), b(6, 1.0f);
    std::vector<float> c(4);
    // The sizes are m, k, n: a is 2 × 3, b is 3 × 2 and c is 2 × 2. Each result sums three
    // products of 1 × 1, hence 3.
    EXPECT_TRUE(net::kernels::multiply(a, b, c, 2, 3, 2).has_value());
    EXPECT_EQ(c, std::vector<float>(4, 3.0f));
    // The first triple has a zero size. In the second, b would need 3 × 3 = 9 values and has 6. In
    // the third, a and b are long enough, but c would need 3 × 2 = 6 and has 4.
    for (const auto& [m, k, n] : {std::tuple{0u, 3u, 2u}, {2u, 3u, 3u}, {3u, 2u, 2u}}) {
        const auto r = net::kernels::multiply(a, b, c, m, k, n);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), "invalid GEMM dimensions");
    }
}

TEST(Kernels, ShiftedRowsReadZerosWhereTheKernelOverhangs) {
    // A 3 × 4 plane of 1..12 and the row of kernel tap (0, 0) with pads 1: every position reads
    // its upper-left neighbour, zero on the first row and the first column (never the last
    // value of the row above).
    std::vector<float> plane(12);
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = float(i + 1);
    // The filler -7 is neither a zero nor a value of the plane, so a position left unwritten would
    // show.
    std::vector<float> row(12, -7.0f);
    // Position 5 is row 1, column 1 and reads row 0, column 0, which is 1. Position 8 starts row 2
    // and must give 0, where a plain shift by five would read the 4 that ends row 0.
    ASSERT_TRUE(net::kernels::shifted_plane(plane, 4, 0, 0, 1, 1, 0, row).has_value());
    EXPECT_EQ(row, (std::vector<float>{0, 0, 0, 0, 0, 1, 2, 3, 0, 5, 6, 7}));
    // Tap (2, 2): the lower-right neighbour, from position 5 on.
    std::vector<float> tail(7, -7.0f);
    // Seven values from position 5 reach the end of the plane. Position 5 reads row 2, column 2,
    // which is 11, and position 6 reads 12. Position 7 runs off the right edge and positions 8 to
    // 11 off the bottom.
    ASSERT_TRUE(net::kernels::shifted_plane(plane, 4, 2, 2, 1, 1, 5, tail).has_value());
    EXPECT_EQ(tail, (std::vector<float>{11, 12, 0, 0, 0, 0, 0}));
}

TEST(Kernels, ConvJobDescribesTheConvolutionAndCountsItsWork) {
    // The pads are top, left, bottom, right. The height becomes (9 + 1 + 2 - 3) / 2 + 1 = 5,
    // rounding the division down, and the width (7 + 0 + 1 - 3) / 1 + 1 = 6. Unequal strides and
    // pads expose a swapped axis.
    const graph::Graph g =
        one_node("Conv", {"x", "w", "b"}, {{"w", filled({6, 2, 3, 3})}, {"b", filled({6})}},
                 {{"group", graph::Attr(std::int64_t{2})}, {"strides", graph::Attr(std::vector<std::int64_t>{2, 1})},
                  {"pads", graph::Attr(std::vector<std::int64_t>{1, 0, 2, 1})}});
    const std::vector<std::uint64_t> shape{1, 4, 9, 7};
    const auto job = net::kernels::conv_job(3, g.nodes[0], shape, {}, g);
    ASSERT_TRUE(job.has_value()) << job.error().message();
    EXPECT_EQ(job->node, 3u);
    EXPECT_EQ((std::array{job->channels, job->height, job->width, job->out_channels, job->group, job->kernel_h,
                          job->kernel_w, job->stride_h, job->stride_w, job->pad_top, job->pad_left, job->out_h,
                          job->out_w}),
              (std::array<std::uint64_t, 13>{4, 9, 7, 6, 2, 3, 3, 2, 1, 1, 0, 5, 6}));
    ASSERT_TRUE(job->bias.has_value());
    EXPECT_EQ(job->bias->size(), 6u);
    // Each output value takes 2 channels per group × 3 × 3 = 18 products, and there are 6 × 5 × 6
    // = 180 of them, so 3240 in all.
    EXPECT_EQ(job->macs(), 2u * 3 * 3 * 6 * 5 * 6);
    net::ConvJob huge = *job;
    // 2^40 × 2^40 alone passes 64 bits. The count must stop at the maximum, since a wrapped
    // product could make a huge job look small.
    huge.out_h = huge.out_w = std::uint64_t{1} << 40;
    EXPECT_EQ(huge.macs(), UINT64_MAX);

    // With no group given, the weights take all four channels and fit the input, so the five bias
    // values for six filters are the one mismatch.
    const graph::Graph short_bias = one_node("Conv", {"x", "w", "b"}, {{"w", filled({6, 4, 3, 3})}, {"b", filled({5})}});
    const auto refused = net::kernels::conv_job(0, short_bias.nodes[0], shape, {}, short_bias);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "the convolution bias does not match");
}

}  // namespace
