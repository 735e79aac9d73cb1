// The CPU interpreter: every kernel case as a one-node network, whole networks against
// OpenCV's ONNX importer, the run's own refusals, its profile lines and its peak memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "in_child.h"
#include "net_files.h"
#include "peak_memory.h"
#include "sanitizer_bounds.h"

namespace {

using namespace zorva_faces_test;
using graph::Attr;
using graph::Node;
using net::Tensor;

TEST(Interpreter, RunsEveryKernelCaseAsAOneNodeNetwork) {
    static const ScriptCases cases("kernel_cases.py");
    for (const auto& row : cases.rows()) {
        SCOPED_TRACE(row["name"].get<std::string>());
        const net::Net n = net_file(row["model"]);
        auto y = n.run_one(tensor(row["input_shape"], floats_file(row["input"])));
        ASSERT_TRUE(y.has_value()) << y.error().message();
        // Asserted rather than expected, because front() on an empty list would be undefined
        // behaviour.
        ASSERT_EQ(y->size(), 1u);
        EXPECT_EQ(y->front().first, "y");
        EXPECT_EQ(y->front().second.shape(), row["output_shape"].get<std::vector<std::size_t>>());
        expect_close(y->front().second.data(), floats_file(row["output"]), row["exact"].get<bool>());
    }
}

TEST(Interpreter, WholeNetworksMatchOpenCv) {
    const ScriptCases cases("dnn_reference.py");
    for (const auto& row : cases.rows()) {
        SCOPED_TRACE(row["name"].get<std::string>());
        const net::Net n = net_file(row["model"]);
        auto y = n.run_one(tensor(row["input_shape"], floats_file(row["input"])));
        ASSERT_TRUE(y.has_value()) << y.error().message();
        ASSERT_EQ(y->size(), row["outputs"].size());
        // Outputs are compared by position as well as by name, so the script has to list them in
        // the order of the graph's outputs.
        for (std::size_t k = 0; k < y->size(); ++k) {
            const auto& want = row["outputs"][k];
            SCOPED_TRACE(want["name"].get<std::string>());
            EXPECT_EQ((*y)[k].first, want["name"].get<std::string>());
            const std::vector<float> expected = floats_file(want["file"]);
            ASSERT_EQ((*y)[k].second.data().size(), expected.size());
            expect_close((*y)[k].second.data(), expected, false);
        }
    }
}

TEST(Interpreter, RunsAndRefusalsOfTheInterpreterItself) {
    const std::string U = "this model uses something the built-in runtime does not support: ";
    const std::string S = "the model does not fit together: ";
    struct Case {
        const char* name;
        graph::Graph g;
        Tensor x;
        std::vector<std::size_t> shape;  // of the first output when it runs
        // Empty means that the run must succeed; otherwise this is the whole message, prefix
        // included, and `shape` is not looked at.
        std::string error;
    };
    // The table is not const because the loop moves each graph and input out of it. Some of the
    // numbers: Reshape to [0, -1] on [1, 6, 4] keeps the 1 and infers 6 × 4 = 24; a 5 × 5 window
    // has no place on a 4 × 4 picture; the Gemm sums 4 × 3e38 = 1.2e39, above the largest float of
    // about 3.4e38.
    Case table[] = {
        {"Reshape to [0, -1]", graph_of({{"Reshape", {"x", "s"}, {"y"}, {}}}, {{"s", int64s({0, -1})}}, {"y"}),
         noise({1, 6, 4}, 1), {1, 24}, ""},
        {"Reshape to [-1, -1] is refused before any node runs",
         graph_of({{"Reshape", {"x", "s"}, {"y"}, {}}}, {{"s", int64s({-1, -1})}}, {"y"}), noise({1, 6, 4}, 1), {},
         S + "invalid Reshape dimension"},
        {"Transpose without perm", graph_of({{"Transpose", {"x"}, {"y"}, {}}}, {}, {"y"}), noise({2, 3, 4}, 2), {4, 3, 2}, ""},
        {"MaxPool window larger than the input",
         graph_of({{"MaxPool", {"x"}, {"y"}, {{"kernel_shape", Attr(std::vector<std::int64_t>{5, 5})}}}}, {}, {"y"}),
         noise({1, 2, 4, 4}, 3), {}, S + "MaxPool kernel exceeds input"},
        {"Resize by 2.5", graph_of({{"Resize", {"x", "", "s"}, {"y"}, {}}}, {{"s", values({4}, {1, 1, 2, 2.5f})}}, {"y"}),
         noise({1, 2, 4, 4}, 4), {}, U + "Resize supports whole spatial scales from 1 to 16"},
        {"a Gemm that overflows to infinity stops the run",
         graph_of({{"Gemm", {"x", "B"}, {"y"}, {}}}, {{"B", filled({4, 2}, 3e38f)}}, {"y"}), tensor({1, 4}, {1, 1, 1, 1}),
         {}, S + "Gemm produced non-finite values"},
        {"a graph output read again later is kept to the end",
         graph_of({{"Relu", {"x"}, {"r"}, {}}, {"Sigmoid", {"r"}, {"s"}, {}}}, {}, {"r", "s"}), noise({2, 3}, 5), {2, 3},
         ""},
        {"a value read by two nodes is kept for the second",
         graph_of({{"Relu", {"x"}, {"r"}, {}}, {"Sigmoid", {"r"}, {"s"}, {}}, {"Add", {"r", "s"}, {"y"}, {}}}, {}, {"y"}),
         noise({2, 3}, 6), {2, 3}, ""},
        {"an input of a shape the graph refuses", graph_of({{"GlobalAveragePool", {"x"}, {"y"}, {}}}, {}, {"y"}),
         noise({3, 4}, 7), {}, S + "a spatial operator needs [1,C,H,W]"},
    };
    for (Case& c : table) {
        SCOPED_TRACE(c.name);
        // net_of expects the network to build, so the refusals in the table have to come from
        // run_one. graph_of leaves the dims of "x" empty, which is why a shape that does not fit
        // can still get this far.
        const net::Net n = net_of(std::move(c.g));
        const auto y = n.run_one(std::move(c.x));
        if (c.error.empty()) {
            ASSERT_TRUE(y.has_value()) << y.error().message();
            EXPECT_EQ(y->front().second.shape(), c.shape);
        } else {
            ASSERT_FALSE(y.has_value());
            EXPECT_EQ(y.error().message(), c.error);
        }
    }
    // The Relu and Sigmoid values themselves, and Relu's NaN-free zero for negatives.
    const net::Net relu = net_of(graph_of({{"Relu", {"x"}, {"r"}, {}}, {"Sigmoid", {"r"}, {"s"}, {}}}, {}, {"r", "s"}));
    const auto y = relu.run(tensor({4}, {-2.0f, -0.0f, 0.5f, 3.0f}));
    ASSERT_TRUE(y.has_value());
    // Compared exactly, but -0.0f == 0.0f, so the sign of the zero made from -0.0f is not pinned.
    EXPECT_EQ((*y)[0].second.data(), (std::vector<float>{0, 0, 0.5f, 3.0f}));
    // The Sigmoid reads the Relu's output, so its last value is that of 3: 1 / (e^-3 + 1), about
    // 0.9526.
    EXPECT_FLOAT_EQ((*y)[1].second.data()[3], 1.0f / (std::exp(-3.0f) + 1.0f));
}

// What a run writes to standard error, run in a child with ZORVA_PROFILE set to `value` (or
// unset), so that neither the variable nor the redirection reach other tests.
std::string profile_of(const char* value, const std::function<void()>& run) {
    return zorva_test::in_child([&](std::string& out) {
        // A null pointer and an empty string are different cases: null removes the variable, while
        // "" leaves it present without a value.
        if (value)
            setenv("ZORVA_PROFILE", value, 1);
        else
            unsetenv("ZORVA_PROFILE");
        // A file takes output of any length with nobody reading it; a pipe would block the run
        // once it was full.
        std::FILE* file = std::tmpfile();
        fflush(stderr);
        // This replaces descriptor 2 itself, so text written past the stdio stream is caught as
        // well.
        dup2(fileno(file), 2);
        run();
        fflush(stderr);
        // The duplicated descriptor shares its offset with `file`, which stands after the last
        // write. Without the rewind the loop below would read nothing.
        std::rewind(file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
    });
}

TEST(Interpreter, ProfileLinesWhenTheVariableIsPresentEvenEmpty) {
    const auto run = [] {
        // Built inside the lambda, so that the network is made and run in the child, after the
        // variable is set. Flatten turns [1, 3, 2, 2] into [1, 12] to fit the 12 rows of B, and
        // each Gemm output is 12 × 3e37 = 3.6e38, more than a float holds.
        const net::Net n = net_of(graph_of({{"Relu", {"x"}, {"r"}, {}},
                                            {"Flatten", {"r"}, {"f"}, {}},
                                            {"Gemm", {"f", "B"}, {"y"}, {}}},
                                           {{"B", filled({12, 2}, 3e37f)}}, {"y"}));
        (void)n.run_one(tensor({1, 3, 2, 2}, std::vector<float>(12, 1.0f)));
    };
    // regex_match has to consume the whole text, so a third line or any other output fails the
    // test. The shape printed is the layer's output: [1, 12] for the Flatten, not the [1, 3, 2, 2]
    // it reads.
    const std::regex lines(
        "\\[faces-cpu\\] layer 0 Relu \\[1, 3, 2, 2\\]: [0-9]+\\.[0-9]{3} ms\n"
        "\\[faces-cpu\\] layer 1 Flatten \\[1, 12\\]: [0-9]+\\.[0-9]{3} ms\n");
    for (const char* value : {"1", ""}) {
        const std::string got = profile_of(value, run);
        // The Gemm overflowed: its line is never printed.
        EXPECT_TRUE(std::regex_match(got, lines)) << "ZORVA_PROFILE=\"" << value << "\":\n" << got;
    }
    EXPECT_EQ(profile_of(nullptr, run), "");
}

TEST(Interpreter, PeakMemoryStaysWithinTheEstimate) {
    std::string out;
    zorva_test::TempDir dir;
    const auto model = dir / "detector.onnx";
    ASSERT_TRUE(run_script("make_nets.py", "'" + model.string() + "' detector 640", out)) << out;
    const net::Net n = net_file(model.string());
    const std::vector<std::size_t> shape{1, 3, 640, 640};
    const auto estimate = zorva::faces::net::shape::infer_all(n.graph(), shape);
    ASSERT_TRUE(estimate.has_value());
    // Made before the measured call and moved into it, so that filling it is not part of what is
    // measured.
    Tensor x = noise(shape, 9);
    // Set inside the measured call and checked after it: a refused run would use little memory and
    // pass the bound for the wrong reason.
    bool ran = false;
    const std::uint64_t peak = zorva_test::peak_growth([&] { ran = n.run_one(std::move(x)).has_value(); });
    EXPECT_TRUE(ran);
    // The estimate counts values, hence the 4 bytes each, with 32 MiB on top. An estimate of
    // 10,000,000 values gives 40,000,000 + 33,554,432 = 73,554,432 bytes to memory_bound.
    EXPECT_LE(peak, zorva_test::memory_bound(4 * estimate->working + (32u << 20)))
        << "estimate " << estimate->working << " values";
}

}  // namespace
