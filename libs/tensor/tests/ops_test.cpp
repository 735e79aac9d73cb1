// Every operation beside numpy (tests/py/ops_reference.py, float64) over a table of shapes,
// with broadcast and permuted inputs: the largest error of each row within 1e-5 of the
// reference's largest magnitude.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "op_cases.h"
#include "python_session.h"
#include "shared_tools.h"
#include "zorva/tensor/ops.h"
#include "zorva/tensor/tensor.h"

namespace {

using namespace zorva::tensor;
using namespace tensor_cases;

// Works in two passes around a single Python run. The first pass writes the inputs and runs each
// operation here, the script then computes the references for the whole table, and the second pass
// compares. Files are matched by case name, so names must be unique.
TEST(TensorOps, MatchNumpy) {
    const zorva_test::TempDir dir;
    const auto table = cases();
    std::ofstream list(dir.path() / "cases.txt");
    std::vector<std::expected<Tensor, Error>> results;
    for (std::size_t c = 0; c < table.size(); ++c) {
        const Case& k = table[c];
        std::vector<Tensor> views;
        list << k.name << ' ' << k.op << ' ' << k.params;
        for (std::size_t i = 0; i < k.inputs.size(); ++i) {
            const Input& in = k.inputs[i];
            // The seed differs for each input while a case has at most 16 of them: input 1 of case
            // 2 gets 2 * 16 + 1 = 33. Both sides see the same values, since the reference reads
            // them from the file.
            const auto values =
                in.fixed.empty() ? seeded(element_count(in.shape), in.low, in.high, c * 16 + i) : in.fixed;
            const std::string file = k.name + "_" + std::to_string(i) + ".f32";
            // The unnamed stream is closed at the end of this statement, so the bytes are on disk
            // before the script starts.
            std::ofstream(dir.path() / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
            // The file holds the values in their order before permutation; the script gets the
            // permutation as a third field, with "-" keeping that field from being empty.
            list << ' ' << file << ':' << joined(in.shape) << ':' << (in.perm.empty() ? "-" : joined(in.perm));
            views.push_back(view_of(in, values));
        }
        list << '\n';
        // A failed result is kept rather than checked here, so that the second pass reports it
        // under its case name.
        results.push_back(k.run(views));
    }
    // The list outlives the script run, so it has to be closed by hand for its buffered lines to
    // be readable.
    list.close();
    std::string out;
    ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/ops_reference.py",
                                                "'" + dir.path().string() + "'", out));
    for (std::size_t c = 0; c < table.size(); ++c) {
        const Case& k = table[c];
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(results[c].has_value()) << results[c].error().text();
        std::string shape;
        std::ifstream(dir.path() / (k.name + ".shape")) >> shape;
        // The reference buffer below is sized from this result, so a differing shape must stop the
        // test before the values are read.
        ASSERT_EQ(joined(results[c]->shape()), shape);
        std::vector<double> ref(results[c]->elements());
        std::ifstream(dir.path() / (k.name + ".out"), std::ios::binary)
            .read(reinterpret_cast<char*>(ref.data()), std::streamsize(ref.size() * sizeof(double)));
        const std::vector<float> got = results[c]->to_vec();
        double scale = 0.0;
        for (const double r : ref) scale = std::max(scale, std::abs(r));
        // A row is a run along the last dimension: shape [2, 3] gives rows 0-2 and 3-5. Rank 0 has
        // no last dimension and counts as one row of one value.
        const std::size_t row = results[c]->rank() == 0 ? 1 : results[c]->shape().back();
        double worst = 0.0;
        for (std::size_t r = 0; r * row < ref.size(); ++r) {
            double err = 0.0;
            for (std::size_t i = r * row; i < (r + 1) * row; ++i) {
                const double e = std::abs(got[i] - ref[i]);
                if (!(e <= err)) err = e;  // a NaN counts as the largest error
            }
            // The scale belongs to the whole output, not to the row: a largest reference of 200
            // allows 0.002 everywhere. An all-zero reference allows no error.
            EXPECT_LE(err, 1e-5 * scale) << "row " << r;
            if (!(err <= worst)) worst = err;
        }
        // Records the relative error in the test report; the tiny floor avoids dividing zero by
        // zero for an all-zero reference.
        RecordProperty(k.name, std::to_string(worst / std::max(scale, 1e-300)));
    }
}

// Shapes that do not fit are errors that name them, never reads past the values.
TEST(TensorOps, RefuseShapesThatDoNotFit) {
    const Tensor a = Tensor::zeros({2, 3});
    const Tensor b = Tensor::zeros({4, 5});
    const Tensor w = Tensor::zeros({4, 2, 3, 3});
    struct Refusal {
        const char* what;
        std::expected<Tensor, Error> result;
        const char* text;
    };
    // Each operation runs while this table is built, before the first check. The narrow row asks
    // for indices 2 and 3 of a dimension of 3; the first convolution has 3 channels where the
    // weight takes 2, the second has 2 channels but a height of 2 under a 3 by 3 kernel.
    const Refusal refusals[] = {
        {"add", add(a, b), "shapes [2, 3] and [4, 5] do not broadcast"},
        {"matmul", matmul(a, b), "cannot multiply matrices of shapes [2, 3] and [4, 5]"},
        {"reshape", a.reshape({4}), "cannot reshape a tensor of shape [2, 3] to [4]"},
        {"narrow", a.narrow(1, 2, 2), "cannot take 2 from 2 of dimension 1 of a tensor of shape [2, 3]"},
        {"broadcast", b.broadcast_as({4, 1}), "cannot broadcast [4, 5] to [4, 1]"},
        {"permute", a.permute({0, 0}), "bad permutation for a tensor of shape [2, 3]"},
        {"conv channels", conv2d(Tensor::zeros({1, 3, 5, 5}), w, std::nullopt, {}),
         "cannot apply a convolution of weight [4, 2, 3, 3] to a tensor of shape [1, 3, 5, 5]"},
        {"conv too small", conv2d(Tensor::zeros({1, 2, 2, 5}), w, std::nullopt, {}),
         "cannot apply a convolution of weight [4, 2, 3, 3] to a tensor of shape [1, 2, 2, 5]"},
        {"linear", linear(a, b, std::nullopt),
         "cannot apply a linear map of weight [4, 5] to a tensor of shape [2, 3]"},
        {"cat", cat(std::vector<Tensor>{a, b}, 0),
         "cannot concatenate tensors of shapes [2, 3] and [4, 5] along dimension 0"},
        {"from_vec", Tensor::from_vec({1.0f, 2.0f}, {3}), "cannot make a tensor of shape [3] from 2 values"},
    };
    for (const Refusal& r : refusals) {
        // Must stop the test here, since reading the error of a result that holds a value is
        // undefined.
        ASSERT_FALSE(r.result.has_value()) << r.what;
        EXPECT_EQ(r.result.error().text(), r.text) << r.what;
    }
}

// Views share the values: a permuted, narrowed view reads the stored values it names.
TEST(TensorOps, ViewsReadTheirOwnValues) {
    const Tensor t = *Tensor::from_vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {3, 4});
    const Tensor v = *t.transpose(0, 1)->narrow(0, 1, 2);  // columns 1 and 2 as rows
    // Neighbours in a row of the view lie 4 stored values apart, one row of t, while to_vec still
    // returns them in the view's own order.
    EXPECT_FALSE(v.is_contiguous());
    EXPECT_EQ(v.to_vec(), (std::vector<float>{1, 5, 9, 2, 6, 10}));
    EXPECT_EQ(t.broadcast_as({2, 3, 4})->to_vec().size(), 24u);
    EXPECT_EQ(Tensor().elements(), 1u);
}

// Operands of one value, whatever their ranks: every dimension is 1, so no row is left to walk.
TEST(TensorOps, SingleValues) {
    const Tensor one = *Tensor::from_vec({2.0f}, {1, 1, 1});
    EXPECT_EQ(zorva::tensor::add(one, *Tensor::from_vec({0.5f}, {1}))->to_vec(), (std::vector<float>{2.5f}));
    // A default tensor holds one zero, so the product is 2 * 0.
    EXPECT_EQ(zorva::tensor::mul(one, Tensor())->to_vec(), (std::vector<float>{0.0f}));
    // Weight and bias give 2 * 3 + 1 = 7, and the result keeps the input's three dimensions though
    // the weight has two.
    auto y = zorva::tensor::linear(one, *Tensor::from_vec({3.0f}, {1, 1}), *Tensor::from_vec({1.0f}, {1}));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->shape(), (zorva::tensor::Shape{1, 1, 1}));
    EXPECT_EQ(y->to_vec(), (std::vector<float>{7.0f}));
}

}  // namespace
