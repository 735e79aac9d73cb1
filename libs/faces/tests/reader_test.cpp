// The walker over bytes in memory, the loaded graph's attribute accessors, the digest of a file,
// and the graph checks on graphs no loader can produce.

#include <gtest/gtest.h>

#include <fstream>

#include "shared_tools.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/hash.h"
#include "zorva/faces/net/shape.h"
#include "zorva/faces/onnx/source.h"
#include "zorva/faces/onnx/walker.h"

namespace {

using namespace zorva::faces;

TEST(Walker, ReadsFieldHeadersAndLeavesPayloadsUnread) {
    // field 1 varint 300, field 2 bytes "hi", field 3 fixed32, field 4 fixed64
    const std::vector<std::uint8_t> bytes{0x08, 0xac, 0x02, 0x12, 0x02, 'h', 'i', 0x1d, 1, 0, 0, 0,
                                          0x21, 2,    0,    0,    0,    0,   0,   0,    0};
    onnx::MemorySource source(bytes);
    onnx::Walker w(source, bytes.size());
    auto f = w.next(bytes.size());
    // Two questions in one: whether the read went well, and whether it found a field. Reaching the
    // end is a success without a field, as the last call shows.
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->number, 1u);
    EXPECT_EQ((*f)->value, 300u);
    f = w.next(bytes.size());
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->wire, onnx::Field::Wire::Bytes);
    EXPECT_EQ((*f)->start, 5u);
    EXPECT_EQ((*f)->end, 7u);
    // The position is still at the start of the payload: next() reports where the bytes lie and
    // does not step over them.
    EXPECT_EQ(w.position(), 5u);
    const auto text = w.string((*f)->start, (*f)->end);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "hi");
    // The walk goes on at the header after "hi", although string() has read the payload in
    // between.
    f = w.next(bytes.size());
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->wire, onnx::Field::Wire::Fixed32);
    EXPECT_EQ((*f)->value, 1u);
    f = w.next(bytes.size());
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->wire, onnx::Field::Wire::Fixed64);
    EXPECT_EQ((*f)->value, 2u);
    f = w.next(bytes.size());
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->has_value());
    // The call that found the end is not counted as a field.
    EXPECT_EQ(w.fields(), 4u);
}

TEST(Walker, AVarintCutByTheEndLeavesThePositionAtTheEnd) {
    // Both bytes have their top bit set, which says that another byte follows, so the number is
    // still unfinished when the data ends.
    const std::vector<std::uint8_t> bytes{0xff, 0xff};
    onnx::MemorySource source(bytes);
    onnx::Walker w(source, bytes.size());
    const auto v = w.varint();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "not an ONNX model: file ends inside a field");
    // The bytes read before the failure stay consumed; the walker does not go back to where the
    // varint began.
    EXPECT_EQ(w.position(), 2u);
}

TEST(Node, AccessorsAnswerOnlyForTheirOwnKind) {
    // One attribute of each kind, named after its kind, so that each accessor can be asked for a
    // name that exists but holds something else.
    graph::Node n;
    n.attrs.emplace("i", std::int64_t{3});
    n.attrs.emplace("is", std::vector<std::int64_t>{1, 2});
    n.attrs.emplace("s", std::string("text"));
    n.attrs.emplace("f", 1.5f);
    EXPECT_EQ(n.int_attr("i"), 3);
    // A wrong kind and a missing name give the same empty answer; neither is an error.
    EXPECT_FALSE(n.int_attr("is"));
    EXPECT_FALSE(n.int_attr("missing"));
    ASSERT_TRUE(n.ints("is"));
    EXPECT_EQ(n.ints("is")->size(), 2u);
    EXPECT_FALSE(n.ints("i"));
    EXPECT_EQ(n.string("s"), "text");
    EXPECT_FALSE(n.string("f"));
    // The fallback differs from the stored value in both calls, so the result shows which one was
    // used. The integer 3 is not converted to a float: asking for "i" gives the fallback 2.
    EXPECT_EQ(net::shape::float_or(n, "f", 0.0f), 1.5f);
    EXPECT_EQ(net::shape::float_or(n, "i", 2.0f), 2.0f);
}

TEST(Hash, DigestsAFileAsLowerCaseHexAndReportsAMissingOne) {
    zorva_test::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is digested. No newline is written, as one would change the digest.
    std::ofstream(dir / "abc") << "abc";
    EXPECT_EQ(hash::sha256_file(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto missing = hash::sha256_file(dir / "missing");
    ASSERT_FALSE(missing);
    // A file that cannot be read is reported with the probe's own error type, and the system's
    // text for the failure ends the message.
    EXPECT_EQ(missing.error().reason(), onnx::ProbeError::Reason::Io);
    EXPECT_EQ(missing.error().message(), "could not read the model: No such file or directory");
    // The first two bytes are below 0x10, so they show that a leading zero is kept and each byte
    // gives two digits.
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hash::hex(bytes), "000fa0ff");
}

// A small graph that passes check_graph. The tests below spoil one thing in it per case, so that a
// refusal can be put down to that change.
graph::Graph relu_graph() {
    graph::Graph g;
    g.inputs.emplace_back("x", std::vector<std::uint64_t>{1, 3});
    g.outputs.push_back("y");
    g.nodes.push_back(graph::Node{"Relu", {"x"}, {"y"}, {}});
    return g;
}

TEST(GraphChecks, RefuseGraphsNoLoaderProduces) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas in the table capture nothing, and each works on
        // the graph it is handed.
        void (*change)(graph::Graph&);
        // On the sizes in the table: a weight has to hold as many values as the product of its
        // dims. Dims of [3] need three values, and empty dims mean a scalar of exactly one, so two
        // values are refused in both cases.
        const char* error;
    } const cases[] = {
        {"the input named as a weight",
         [](graph::Graph& g) { g.weights.emplace("x", graph::Weight{std::vector<float>{1}, {1}}); },
         "the model does not fit together: invalid or repeated input name"},
        {"an unnamed input", [](graph::Graph& g) { g.inputs.front().first.clear(); },
         "the model does not fit together: invalid or repeated input name"},
        {"a weight whose values do not fill its dims",
         [](graph::Graph& g) { g.weights.emplace("w", graph::Weight{std::vector<float>{1, 2}, {3}}); },
         "the model does not fit together: invalid weight name, shape or size"},
        {"a scalar weight of two values",
         [](graph::Graph& g) { g.weights.emplace("w", graph::Weight{std::vector<std::int64_t>{1, 2}, {}}); },
         "the model does not fit together: invalid weight name, shape or size"},
        {"a weight of rank 9",
         [](graph::Graph& g) { g.weights.emplace("w", graph::Weight{std::vector<float>{1}, std::vector<std::uint64_t>(9, 1)}); },
         "the model does not fit together: invalid weight name, shape or size"},
        {"a weight with an empty name",
         [](graph::Graph& g) { g.weights.emplace("", graph::Weight{std::vector<float>{1}, {1}}); },
         "the model does not fit together: invalid weight name, shape or size"},
        {"no output", [](graph::Graph& g) { g.outputs.clear(); },
         "this model uses something the built-in runtime does not support: one input and at most 64 outputs are required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh graph for each case, or the changes would pile up and an earlier fault could
        // answer for a later one.
        graph::Graph g = relu_graph();
        c.change(g);
        const auto checked = net::shape::check_graph(g);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message(), c.error);
    }
    // The unchanged graph passes, so the refusals above do come from the changes.
    EXPECT_TRUE(net::shape::check_graph(relu_graph()));
}

TEST(GraphChecks, InferenceWithoutTheEarlierChecksStillRefusesCleanly) {
    struct Case {
        const char* name;
        void (*change)(graph::Graph&);
        const char* error;
    } const cases[] = {
        {"no input", [](graph::Graph& g) { g.inputs.clear(); }, "no input"},
        {"a node reading nothing known", [](graph::Graph& g) { g.nodes.front().inputs = {"q"}; }, "missing input shape"},
        {"a node without inputs", [](graph::Graph& g) { g.nodes.front().inputs.clear(); }, "missing input shape"},
        {"Add of an unknown value",
         [](graph::Graph& g) { g.nodes.front() = graph::Node{"Add", {"x", "q"}, {"y"}, {}}; }, "missing second input"},
        {"a node without output", [](graph::Graph& g) { g.nodes.front().outputs.clear(); }, "no output"},
        {"an output nothing makes", [](graph::Graph& g) { g.outputs = {"q"}; }, "missing output"},
        {"Conv of group 0", [](graph::Graph& g) {
             // One filter over three channels, which fits the [1, 3, 2, 2] input set below, so the
             // group is the one thing wrong. Group 0 is refused by the channel rule, while the -1
             // further down gets a refusal of its own.
             g.weights.emplace("w", graph::Weight{std::vector<float>(3, 1.0f), {1, 3, 1, 1}});
             g.nodes.front() = graph::Node{"Conv", {"x", "w"}, {"y"}, {{"group", std::int64_t{0}}}};
             g.inputs.front().second = {1, 3, 2, 2};
         },
         "Conv channels do not match weights/groups"},
        {"Conv of weights of rank 3", [](graph::Graph& g) {
             // The channels would fit here as well; the weights just lack their fourth dimension.
             g.weights.emplace("w", graph::Weight{std::vector<float>(3, 1.0f), {1, 3, 1}});
             g.nodes.front() = graph::Node{"Conv", {"x", "w"}, {"y"}, {}};
             g.inputs.front().second = {1, 3, 2, 2};
         },
         "Conv dimensions"},
        {"Conv of a negative group", [](graph::Graph& g) {
             g.weights.emplace("w", graph::Weight{std::vector<float>(3, 1.0f), {1, 3, 1, 1}});
             g.nodes.front() = graph::Node{"Conv", {"x", "w"}, {"y"}, {{"group", std::int64_t{-1}}}};
             g.inputs.front().second = {1, 3, 2, 2};
         },
         "Conv group"},
        {"Reshape by a float shape", [](graph::Graph& g) {
             // As integers, 1 and 3 would be a fitting shape for the [1, 3] input, so the type of
             // the weight is what gets refused.
             g.weights.emplace("t", graph::Weight{std::vector<float>{1, 3}, {2}});
             g.nodes.front() = graph::Node{"Reshape", {"x", "t"}, {"y"}, {}};
         },
         "Reshape datatype"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph::Graph g = relu_graph();
        c.change(g);
        // infer_all is called directly, without check_graph before it. The case without inputs has
        // no front() to read a shape from, so it passes [1, 3] instead.
        const auto shapes = net::shape::infer_all(g, g.inputs.empty() ? net::shape::Shape{1, 3} : g.inputs.front().second);
        ASSERT_FALSE(shapes);
        EXPECT_EQ(shapes.error().reason(), net::NetError::Reason::Shape);
        // text() leaves out the prefix, which is the same for all these cases because they share
        // one reason.
        EXPECT_EQ(shapes.error().text(), c.error);
    }
    // Parameters of integers, which check refuses first, are refused by the shape rule itself.
    graph::Graph g = relu_graph();
    // One channel, to fit parameters of one value each; the sizes then agree and the integer type
    // is left as the cause.
    g.inputs.front().second = {1, 1};
    for (const char* name : {"s", "b", "m", "v"}) g.weights.emplace(name, graph::Weight{std::vector<std::int64_t>{1}, {1}});
    g.nodes.front() = graph::Node{"BatchNormalization", {"x", "s", "b", "m", "v"}, {"y"}, {}};
    const auto shapes = net::shape::infer_all(g, {1, 1});
    ASSERT_FALSE(shapes);
    EXPECT_EQ(shapes.error().message(),
              "this model uses something the built-in runtime does not support: BatchNormalization needs float32 weights");
}

}  // namespace
