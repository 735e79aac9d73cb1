// The ONNX test data's cases of the interpreter's operators (libonnx-testdata, made loadable
// by tests/onnx/convert_cases.py): each case has one outcome in the table below. It matches
// output_0.pb within 1e-5 of the largest expected value plus 1e-6, or it is refused with its
// exact text; a case missing from the table must match. Every operator matches somewhere.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kernel_files.h"
#include "zorva/faces/net/net.h"

namespace {

using namespace zorva::faces;

const std::string U = "this model uses something the built-in runtime does not support: ";
const std::string S = "the model does not fit together: ";
const std::string NOT_ONNX = "not an ONNX model: ";

// The refusals, by case; every other case matches.
const std::map<std::string, std::string> REFUSED = {
#include "conformance_refusals.inc"
};

// The first refusal a case meets: loading, building the network, running it.
std::string outcome(const nlohmann::json& row, std::vector<float>& got, std::vector<std::size_t>& shape) {
    const auto bytes = zorva_faces_test::file_bytes(row["model"]);
    auto g = graph::load(bytes);
    if (!g) return g.error().message();
    auto n = net::Net::make(std::move(*g));
    if (!n) return n.error().message();
    if (row["input"].is_null()) return "(no float32 input)";
    auto x = net::Tensor::make(row["input_shape"].get<std::vector<std::size_t>>(),
                               zorva_faces_test::floats_file(row["input"]));
    if (!x) return x.error().message();
    auto y = n->run(std::move(*x));
    if (!y) return y.error().message();
    got = y->front().second.data();
    shape = y->front().second.shape();
    return "";
}

TEST(Conformance, EachOnnxTestCaseMatchesOrIsRefusedWithItsText) {
    const zorva_faces_test::ScriptCases cases("conformance_cases.py");
    std::set<std::string> seen, matched_ops, all_ops;
    for (const auto& row : cases.rows()) {
        const std::string name = row["name"];
        SCOPED_TRACE(name);
        seen.insert(name);
        for (const auto& op : row["ops"]) all_ops.insert(op.get<std::string>());
        std::vector<float> got;
        std::vector<std::size_t> shape;
        const std::string refused = outcome(row, got, shape);
        const auto listed = REFUSED.find(name);
        if (listed != REFUSED.end()) {
            EXPECT_EQ(refused, listed->second);
            continue;
        }
        ASSERT_EQ(refused, "") << "a case missing from the refusals must match";
        EXPECT_EQ(shape, row["output_shape"].get<std::vector<std::size_t>>());
        zorva_faces_test::expect_close(got, zorva_faces_test::floats_file(row["output"]), false);
        if (!testing::Test::HasFailure())
            for (const auto& op : row["ops"]) matched_ops.insert(op.get<std::string>());
    }
    for (const auto& [name, text] : REFUSED) EXPECT_TRUE(seen.contains(name)) << name << " is no longer a case";
    EXPECT_EQ(matched_ops, all_ops) << "every operator matches at least one case";
}

}  // namespace
