// Compiled programs: each equals the network's CPU run through the test executor, the forms a
// program cannot express give no program (not an error), constant keys stay put from one
// compilation to the next, and release lists free what is no longer read but never an output.

#include <gtest/gtest.h>

#include "cpu_program.h"
#include "net_files.h"

namespace {

using namespace zorva_faces_test;
using graph::Attr;
using net::Tensor;
using program::Kind;

// The program run by the executor against run_one, within 1e-5 of the largest value.
void expect_program_matches(const net::Net& n, const Tensor& x) {
    // The result has two layers: the outer one is an error when the shape is refused, the inner
    // one is empty when the network has no program. Both are asserted before `**compiled` is used.
    const auto compiled = n.program(x.shape());
    ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
    ASSERT_TRUE(compiled->has_value()) << "no program";
    // run_one takes its tensor by value, and x is still needed for the executor below, so the CPU
    // run gets a clone.
    const auto cpu = n.run_one(x.clone());
    ASSERT_TRUE(cpu.has_value()) << cpu.error().message();
    const ProgramRun run = run_program_on_cpu(**compiled, x.data());
    ASSERT_EQ(run.fault, "");
    // Checked before the loop, which indexes both lists with the same k: a program lists its
    // outputs in the order in which run_one returns them.
    ASSERT_EQ(run.outputs.size(), cpu->size());
    for (std::size_t k = 0; k < cpu->size(); ++k) {
        EXPECT_EQ((**compiled).outputs[k].name, (*cpu)[k].first);
        EXPECT_EQ((**compiled).outputs[k].shape, (*cpu)[k].second.shape());
        expect_close(run.outputs[k], (*cpu)[k].second.data(), false);
    }
}

TEST(Programs, EqualTheCpuRunOfWholeNetworksAndOfEveryKernelCase) {
    static const ScriptCases networks("dnn_reference.py");
    for (const auto& row : networks.rows()) {
        SCOPED_TRACE(row["name"].get<std::string>());
        expect_program_matches(net_file(row["model"]), tensor(row["input_shape"], floats_file(row["input"])));
    }
    static const ScriptCases kernels("kernel_cases.py");
    for (const auto& row : kernels.rows()) {
        SCOPED_TRACE(row["name"].get<std::string>());
        const net::Net n = net_file(row["model"]);
        const Tensor x = tensor(row["input_shape"], floats_file(row["input"]));
        // Compiled here first because expect_program_matches asserts that there is a program. A
        // kernel case without one is passed over, but a compilation that ends in an error still
        // fails.
        const auto compiled = n.program(x.shape());
        ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
        if (compiled->has_value()) expect_program_matches(n, x);  // the forms without one are below
    }
}

TEST(Programs, FormsWithoutAProgramGiveNoneAndTheirCompilationsTheSteps) {
    struct Case {
        const char* name;
        graph::Graph g;
        std::vector<std::uint64_t> x;
        std::vector<Kind> steps;  // empty with `none`
        // Needed beside `steps`, since an empty step list is also the right answer for a network
        // of shape operators alone, which does have a program.
        bool none = false;
    };
    // Kept outside the table because it is used twice: copied into a case, then compiled once more
    // at the end to look at its buffers and slots.
    const auto shape_only = graph_of({{"Reshape", {"x", "s"}, {"r"}, {}},
                                      {"Flatten", {"r"}, {"f"}, {}},
                                      {"Dropout", {"f"}, {"d"}, {}},
                                      {"Identity", {"d"}, {"y"}, {}}},
                                     {{"s", int64s({0, -1})}}, {"y"});
    // A Gemm gets a step when its input is one row: [1, 3] gives a Gemv, [2, 3] gives no program.
    // The PRelu slope of 4 lines up with the last axis, the width, not with the 8 channels. In the
    // long network, with ONNX's default stride of 1, [1, 2, 4, 6] becomes [1, 2, 3, 5] after
    // MaxPool, [1, 2, 6, 10] after Resize, [1, 2, 10, 6] after Transpose and [1, 2, 1, 1] at the
    // end.
    Case table[] = {
        {"Gemm with transA", graph_of({{"Gemm", {"x", "B"}, {"y"}, {{"transA", Attr(std::int64_t{1})}}}}, {{"B", filled({3, 2})}}, {"y"}),
         {3, 1}, {}, true},
        {"Gemm of [2, k]", graph_of({{"Gemm", {"x", "B"}, {"y"}, {}}}, {{"B", filled({3, 2})}}, {"y"}), {2, 3}, {}, true},
        {"Gemm of [1, k]", graph_of({{"Gemm", {"x", "B"}, {"y"}, {}}}, {{"B", filled({3, 2})}}, {"y"}), {1, 3}, {Kind::Gemv}},
        {"Transpose of five axes", graph_of({{"Transpose", {"x"}, {"y"}, {}}}, {}, {"y"}), {1, 2, 1, 3, 2}, {}, true},
        {"PRelu varying along the width", graph_of({{"PRelu", {"x", "s"}, {"y"}, {}}}, {{"s", filled({4})}}, {"y"}),
         {1, 8, 4, 4}, {}, true},
        {"only shape operators", shape_only, {1, 6, 4}, {}},
        {"a network of every step kind but Conv",
         graph_of({{"BatchNormalization", {"x", "s", "b", "m", "v"}, {"bn"}, {}},
                   {"PRelu", {"bn", "p"}, {"pr"}, {}},
                   {"MaxPool", {"pr"}, {"mp"}, {{"kernel_shape", Attr(std::vector<std::int64_t>{2, 2})}}},
                   {"Resize", {"mp", "", "sc"}, {"rs"}, {}},
                   {"Transpose", {"rs"}, {"tr"}, {{"perm", Attr(std::vector<std::int64_t>{0, 1, 3, 2})}}},
                   {"Sigmoid", {"tr"}, {"sg"}, {}},
                   {"Mul", {"sg", "tr"}, {"ml"}, {}},
                   {"GlobalAveragePool", {"ml"}, {"y"}, {}}},
                  {{"s", filled({2}, 1.5f)}, {"b", filled({2})}, {"m", filled({2})}, {"v", filled({2})},
                   {"p", filled({1}, 0.25f)}, {"sc", values({4}, {1, 1, 2, 2})}},
                  {"y"}),
         {1, 2, 4, 6},
         {Kind::Affine, Kind::Prelu, Kind::MaxPool, Kind::Resize, Kind::Transpose, Kind::Unary, Kind::Binary,
          Kind::GlobalAverage}},
    };
    for (Case& c : table) {
        SCOPED_TRACE(c.name);
        const net::Net n = net_of(std::move(c.g));
        const auto compiled = n.program(c.x);
        ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
        ASSERT_EQ(!compiled->has_value(), c.none);
        // There is no program to dereference in these cases, so nothing below may run for them.
        if (c.none) continue;
        std::vector<Kind> kinds;
        for (const auto& s : (**compiled).steps) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.steps);
        expect_program_matches(n, noise(c.x, 3));
    }
    // Shape operators alias the input: no step, one buffer, outputs naming slot 0.
    const net::Net aliases = net_of(shape_only);
    // Taken as a value: a reference into the temporary result would dangle after this statement.
    const auto p = **aliases.program({1, 6, 4});
    EXPECT_TRUE(p.steps.empty());
    // Buffer sizes count values, not bytes: 1 × 6 × 4 = 24.
    EXPECT_EQ(p.buffers, (std::vector<std::uint64_t>{24}));
    ASSERT_EQ(p.outputs.size(), 1u);
    EXPECT_EQ(p.outputs[0].slot, 0u);
    // The shape belongs to the output and not to the slot, so [1, 24] can name the same buffer as
    // the [1, 6, 4] input.
    EXPECT_EQ(p.outputs[0].shape, (std::vector<std::uint64_t>{1, 24}));
}

TEST(Programs, ConstantsAreBorrowedOrFoldedUnderStableKeys) {
    // The nodes are numbered from 0 in this order: Relu 0, the PRelus 1 and 2, Add 3, Flatten 4,
    // Gemm 5. The Flatten makes no step, so the Gemm is node 5 but steps[4]. It turns [1, 16, 2,
    // 2] into [1, 64], which fits B of [3, 64] because transB is set.
    graph::Graph g = graph_of({{"Relu", {"x"}, {"r"}, {}},
                               {"PRelu", {"r", "one"}, {"a"}, {}},
                               {"PRelu", {"a", "each"}, {"b"}, {}},
                               {"Add", {"b", "bias"}, {"c"}, {}},
                               {"Flatten", {"c"}, {"f"}, {}},
                               {"Gemm", {"f", "B", "C"}, {"y"}, {{"beta", Attr(0.5f)}, {"transB", Attr(std::int64_t{1})}}}},
                              {{"one", values({1}, {0.125f})},
                               {"each", filled({16, 1, 1}, 0.25f)},
                               {"bias", filled({1, 16, 1, 1}, 0.75f)},
                               {"B", filled({3, 16 * 4}, 0.01f)},
                               {"C", values({3}, {1, 2, 3})}},
                              {"y"});
    // This network has to outlive the programs made from it, because their borrowed constants
    // point into its weights.
    const net::Net n = net_of(std::move(g));
    const auto first = **n.program({1, 16, 2, 2});
    const auto second = **n.program({1, 16, 2, 2});
    // Collects the keys in step and argument order. Arguments that are not constants have no
    // weight and are passed over.
    const auto keys = [](const program::Program& p) {
        std::vector<std::uint64_t> k;
        for (const auto& s : p.steps)
            for (const auto& a : s.args)
                if (a.weight()) k.push_back(a.weight()->key);
        return k;
    };
    // node × 4 + the input the constant stands for
    EXPECT_EQ(keys(first), (std::vector<std::uint64_t>{1 * 4 + 1, 2 * 4 + 1, 3 * 4 + 1, 5 * 4 + 1, 5 * 4 + 2}));
    EXPECT_EQ(keys(first), keys(second));
    const auto& steps = first.steps;
    ASSERT_EQ(steps.size(), 5u);
    // One slope value on 16 channels: 16 owned copies. A slope of 16 shaped [16, 1, 1]: borrowed.
    EXPECT_EQ(std::vector<float>(steps[1].args[1].weight()->data.begin(), steps[1].args[1].weight()->data.end()),
              std::vector<float>(16, 0.125f));
    // The spread slopes exist nowhere in the graph, so the program itself has to hold them.
    EXPECT_NE(steps[1].args[1].weight()->owned, nullptr);
    // Equal pointers show that nothing was copied, which equal values alone would not.
    EXPECT_EQ(steps[2].args[1].weight()->data.data(), n.graph().weights.at("each").f32()->data());
    EXPECT_EQ(steps[3].args[1].weight()->data.data(), n.graph().weights.at("bias").f32()->data());
    // B is borrowed just as it is stored, even though transB is set.
    EXPECT_EQ(steps[4].args[1].weight()->data.data(), n.graph().weights.at("B").f32()->data());
    // The Gemv bias: beta × C.
    const auto bias = steps[4].args[2].weight()->data;
    EXPECT_EQ(std::vector<float>(bias.begin(), bias.end()), (std::vector<float>{0.5f, 1.0f, 1.5f}));
    // The 64 values of the flattened input and the 3 outputs.
    EXPECT_EQ(steps[4].params, (std::vector<std::uint64_t>{64, 3}));
    EXPECT_EQ(steps[4].variant, 1);
    expect_program_matches(n, noise({1, 16, 2, 2}, 4));
}

TEST(Programs, ReleaseListsFreeTheInputButNeverAGraphOutput) {
    // x → r → s, and x read again by the Add: the Add releases x (slot 0) and s (slot 2);
    // r (slot 1) and the Add's own output (slot 3) are graph outputs, never released.
    const net::Net n = net_of(graph_of({{"Relu", {"x"}, {"r"}, {}},
                                        {"Sigmoid", {"r"}, {"s"}, {}},
                                        {"Add", {"s", "x"}, {"y"}, {}}},
                                       {}, {"y", "r"}));
    const auto p = **n.program({2, 3});
    ASSERT_EQ(p.steps.size(), 3u);
    // The Relu reads x, but the Add needs it later, so x cannot go yet.
    EXPECT_EQ(p.steps[0].release, (std::vector<std::uint64_t>{}));
    // The Sigmoid is the last node to read r, yet r stays because it is a graph output.
    EXPECT_EQ(p.steps[1].release, (std::vector<std::uint64_t>{}));
    // The comparison is ordered: the slots come in ascending order, although the Add reads s (slot
    // 2) before x (slot 0).
    EXPECT_EQ(p.steps[2].release, (std::vector<std::uint64_t>{0, 2}));
    // Outputs follow the graph's own list, y then r, not the order in which the steps make them.
    EXPECT_EQ(p.outputs[0].slot, 3u);
    EXPECT_EQ(p.outputs[1].slot, 1u);
    expect_program_matches(n, noise({2, 3}, 5));

    // The input is itself an output (through an alias): it is never released.
    const net::Net kept = net_of(graph_of({{"Identity", {"x"}, {"i"}, {}}, {"Relu", {"x"}, {"y"}, {}}}, {}, {"i", "y"}));
    // The Identity makes no step, so "i" is slot 0 itself. The Relu is the last step to read that
    // slot and would release it if the alias were not counted as an output.
    const auto q = **kept.program({4});
    ASSERT_EQ(q.steps.size(), 1u);
    EXPECT_TRUE(q.steps[0].release.empty());
    EXPECT_EQ(q.outputs[0].slot, 0u);
}

TEST(Programs, RefusalsOfTheCompiler) {
    const std::string S = "the model does not fit together: ";
    // An input shape the graph refuses is an error, not "no program".
    const net::Net n = net_of(graph_of({{"GlobalAveragePool", {"x"}, {"y"}, {}}}, {}, {"y"}));
    const auto bad = n.program({3, 4});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), S + "a spatial operator needs [1,C,H,W]");

    // Shapes line up from the right, and an axis that is missing or of size 1 gets stride 0, so
    // that its value repeats. [8, 1, 1] against [1, 8, 4, 4] therefore moves along the channels
    // alone.
    EXPECT_EQ(program::broadcast_strides(std::array<std::uint64_t, 4>{1, 8, 4, 4}, std::vector<std::uint64_t>{8, 1, 1}),
              (std::array<std::uint64_t, 4>{0, 1, 0, 0}));
    // The strides of [3, 4, 5] are 4 × 5 = 20, then 5, then 1; the missing first axis repeats the
    // whole block for both entries of the 2.
    EXPECT_EQ(program::broadcast_strides(std::array<std::uint64_t, 4>{2, 3, 4, 5}, std::vector<std::uint64_t>{3, 4, 5}),
              (std::array<std::uint64_t, 4>{0, 20, 5, 1}));
    // The 3 meets the last axis, of size 4, and is neither 4 nor 1. The next shape is refused for
    // having five axes against four, even though the extra one is just a 1.
    EXPECT_EQ(program::broadcast_strides(std::array<std::uint64_t, 4>{1, 8, 4, 4}, std::vector<std::uint64_t>{3}), std::nullopt);
    EXPECT_EQ(program::broadcast_strides(std::array<std::uint64_t, 4>{1, 1, 1, 4}, std::vector<std::uint64_t>{1, 1, 1, 1, 4}),
              std::nullopt);
    const auto chw = program::chw_of(std::vector<std::uint64_t>{1, 3, 4});
    ASSERT_FALSE(chw.has_value());
    // text() is the bare reason, without the prefix that message() puts in front of it.
    EXPECT_EQ(chw.error().text(), "a tensor of shape [1, 3, 4] (only [1, channels, height, width])");
}

}  // namespace
