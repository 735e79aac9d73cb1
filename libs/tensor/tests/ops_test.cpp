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

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/tensor/ops.h"
#include "zorva/tensor/tensor.h"

namespace {

using namespace zorva::tensor;

struct Input {
    Shape shape;                     // as stored
    std::vector<std::size_t> perm;   // the view taken of it, none when empty
    float low = -1.0f, high = 1.0f;  // seeded values in [low, high)
    std::vector<float> fixed;        // or these values
};

using Run = std::function<std::expected<Tensor, Error>(const std::vector<Tensor>&)>;

struct Case {
    std::string name, op, params;
    std::vector<Input> inputs;
    Run run;
};

std::vector<float> seeded(std::size_t n, float low, float high, std::uint64_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        x = low + (high - low) * (static_cast<float>(z >> 40) / static_cast<float>(1 << 24));
    }
    return v;
}

std::string joined(const std::vector<std::size_t>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "x" : "") + std::to_string(v[i]);
    return s;
}

Tensor view_of(const Input& in, const std::vector<float>& values) {
    Tensor t = *Tensor::from_vec(values, in.shape);
    return in.perm.empty() ? t : *t.permute(in.perm);
}

Run binary(std::expected<Tensor, Error> (*f)(const Tensor&, const Tensor&)) {
    return [f](const std::vector<Tensor>& x) { return f(x[0], x[1]); };
}
Run unary(Tensor (*f)(const Tensor&)) {
    return [f](const std::vector<Tensor>& x) -> std::expected<Tensor, Error> { return f(x[0]); };
}
std::optional<Tensor> third(const std::vector<Tensor>& x) {
    return x.size() > 2 ? std::optional<Tensor>(x[2]) : std::nullopt;
}
Run conv(std::size_t stride, std::size_t padding, std::size_t dilation) {
    return [=](const std::vector<Tensor>& x) { return conv2d(x[0], x[1], third(x), {stride, padding, dilation}); };
}
Run deconv(std::size_t stride, std::size_t padding, std::size_t output_padding, std::size_t dilation) {
    return [=](const std::vector<Tensor>& x) {
        return conv_transpose2d(x[0], x[1], third(x), {stride, padding, output_padding, dilation});
    };
}

constexpr float LOWEST = -3.4028235e38f;

const Run mm = [](const std::vector<Tensor>& x) { return matmul(x[0], x[1]); };

std::vector<Case> cases() {
    const Input w1{{4, 3, 3, 3}};
    return {
        {"add_broadcast", "add", "-", {{{2, 3, 4}}, {{3, 1}}}, binary(add)},
        {"add_permuted", "add", "-", {{{4, 3, 2}, {2, 1, 0}}, {{4}}}, binary(add)},
        {"sub_leading", "sub", "-", {{{5}}, {{2, 5, 1}, {0, 2, 1}}}, binary(sub)},
        {"mul_both_broadcast", "mul", "-", {{{2, 1, 6}}, {{1, 5, 1}}}, binary(mul)},
        {"div_permuted", "div", "-", {{{3, 40}, {1, 0}}, {{40, 3}, {}, 0.5f, 1.5f}}, binary(div)},
        {"add_long_rows", "add", "-", {{{3, 40, 700}}, {{40, 700}}}, binary(add)},
        {"copy_permuted", "copy", "-", {{{3, 4, 5, 6}, {2, 0, 3, 1}}},
         [](const std::vector<Tensor>& x) -> std::expected<Tensor, Error> { return x[0].contiguous(); }},
        {"reshape_of_permuted", "copy", "-", {{{6, 4}, {1, 0}}},
         [](const std::vector<Tensor>& x) {
             auto flat = x[0].reshape({2, 12});
             if (!flat) return flat;
             return flat->reshape({4, 6});
         }},
        {"affine", "affine", "-", {{{7, 9}, {1, 0}}},
         [](const std::vector<Tensor>& x) -> std::expected<Tensor, Error> { return affine(x[0], 1.5f, -0.25f); }},
        {"neg", "neg", "-", {{{3, 5}}}, unary(neg)},
        {"exp", "exp", "-", {{{4, 6}, {1, 0}, -4.0f, 4.0f}}, unary(exp)},
        {"log", "log", "-", {{{4, 6}, {}, 0.01f, 10.0f}}, unary(log)},
        {"clamp", "clamp", "-", {{{4, 6}}},
         [](const std::vector<Tensor>& x) -> std::expected<Tensor, Error> { return clamp(x[0], -0.5f, 0.25f); }},
        {"relu", "relu", "-", {{{5, 8}, {1, 0}}}, unary(relu)},
        {"sigmoid", "sigmoid", "-", {{{5, 8}, {}, -8.0f, 8.0f}}, unary(sigmoid)},
        {"gelu", "gelu", "-", {{{6, 9}, {1, 0}, -5.0f, 5.0f}}, unary(gelu)},
        {"gelu_large", "gelu", "-", {{{200, 300}, {}, -5.0f, 5.0f}}, unary(gelu)},
        {"softmax_lowest", "softmax", "-",
         {{{3, 4}, {}, 0, 0, {LOWEST, 0.5f, LOWEST, -1.0f, LOWEST, LOWEST, LOWEST, LOWEST, 3.0f, 2.0f, 1.0f, 0.0f}}},
         [](const std::vector<Tensor>& x) { return softmax_last(x[0]); }},
        {"softmax_permuted", "softmax", "-", {{{17, 3, 2}, {1, 2, 0}, -6.0f, 6.0f}},
         [](const std::vector<Tensor>& x) { return softmax_last(x[0]); }},
        {"matmul_plain", "matmul", "-", {{{2, 5, 7}}, {{7, 3}}}, mm},
        {"matmul_batch_broadcast", "matmul", "-", {{{2, 1, 4, 6}}, {{3, 6, 5}}}, mm},
        {"matmul_transposed", "matmul", "-", {{{3, 9, 8}}, {{3, 11, 8}, {0, 2, 1}}}, mm},
        {"matmul_column_major_a", "matmul", "-", {{{2, 8, 9}, {0, 2, 1}}, {{8, 4}}}, mm},
        {"matmul_strided", "matmul", "-", {{{4, 3, 5}, {1, 0, 2}}, {{5, 3, 2}, {1, 0, 2}}}, mm},
        {"matmul_tiled", "matmul", "-", {{{300, 70}}, {{70, 1100}}}, mm},
        {"matmul_scaled", "matmul_half", "-", {{{3, 4, 5}}, {{3, 7, 5}, {0, 2, 1}}},
         [](const std::vector<Tensor>& x) { return matmul(x[0], x[1], 0.5f); }},
        {"matmul_vector", "matmul", "-", {{{1, 6}}, {{6, 1}}}, mm},
        {"linear_bias", "linear", "-", {{{5, 2, 6}, {1, 0, 2}}, {{4, 6}}, {{4}}},
         [](const std::vector<Tensor>& x) { return linear(x[0], x[1], x[2]); }},
        {"linear_no_bias", "linear", "-", {{{3, 6}}, {{2, 6}}},
         [](const std::vector<Tensor>& x) { return linear(x[0], x[1], std::nullopt); }},
        {"conv_pad1", "conv2d", "1,1,1", {{{1, 3, 9, 9}}, w1, {{4}}}, conv(1, 1, 1)},
        {"conv_stride2_pad1", "conv2d", "2,1,1", {{{2, 3, 10, 9}}, w1, {{4}}}, conv(2, 1, 1)},
        {"conv_dilated", "conv2d", "1,2,2", {{{1, 3, 8, 8}}, w1}, conv(1, 2, 2)},
        {"conv_patches", "conv2d", "14,0,1", {{{2, 3, 28, 42}}, {{5, 3, 14, 14}}}, conv(14, 0, 1)},
        {"conv_1x1_permuted", "conv2d", "1,0,1", {{{1, 6, 5, 4}, {0, 3, 1, 2}}, {{3, 4, 1, 1}}, {{3}}},
         conv(1, 0, 1)},
        {"conv_tall_chunks", "conv2d", "1,1,1", {{{1, 8, 70, 40}}, {{6, 8, 3, 3}}, {{6}}}, conv(1, 1, 1)},
        {"deconv_2x2", "conv_transpose2d", "2,0,0,1", {{{1, 4, 5, 5}}, {{4, 3, 2, 2}}, {{3}}}, deconv(2, 0, 0, 1)},
        {"deconv_overlap", "conv_transpose2d", "2,1,1,1", {{{2, 3, 4, 6}}, {{3, 2, 3, 3}}, {{2}}},
         deconv(2, 1, 1, 1)},
        {"deconv_dilated", "conv_transpose2d", "1,0,0,2", {{{1, 2, 3, 3}, {0, 1, 3, 2}}, {{2, 3, 2, 2}}},
         deconv(1, 0, 0, 2)},
        {"layer_norm", "layer_norm", "-", {{{6, 2, 10}, {1, 0, 2}, -3.0f, 5.0f}, {{10}}, {{10}}},
         [](const std::vector<Tensor>& x) { return layer_norm(x[0], x[1], x[2], 1e-6f); }},
        {"group_norm", "group_norm", "2", {{{2, 4, 3, 5}}, {{4}}, {{4}}},
         [](const std::vector<Tensor>& x) { return group_norm(x[0], 2, x[1], x[2], 1e-5f); }},
        {"max_pool_odd", "max_pool", "-", {{{1, 2, 5, 7}}}, [](const std::vector<Tensor>& x) { return max_pool2x2(x[0]); }},
        {"max_pool_permuted", "max_pool", "-", {{{2, 6, 4, 3}, {0, 3, 1, 2}}},
         [](const std::vector<Tensor>& x) { return max_pool2x2(x[0]); }},
        {"upsample", "upsample", "7,9", {{{1, 2, 3, 4}}},
         [](const std::vector<Tensor>& x) { return upsample_nearest(x[0], 7, 9); }},
        {"cat_dim1", "cat", "1", {{{2, 3, 4}}, {{2, 4, 1}, {0, 2, 1}}, {{2, 2, 4}}},
         [](const std::vector<Tensor>& x) { return cat(x, 1); }},
        {"cat_last", "cat", "1", {{{3, 2}}, {{5, 3}, {1, 0}}}, [](const std::vector<Tensor>& x) { return cat(x, 1); }},
        {"narrow_permuted", "narrow", "1,2,3", {{{4, 6, 5}, {2, 1, 0}}},
         [](const std::vector<Tensor>& x) { return x[0].narrow(1, 2, 3); }},
    };
}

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
            const auto values =
                in.fixed.empty() ? seeded(element_count(in.shape), in.low, in.high, c * 16 + i) : in.fixed;
            const std::string file = k.name + "_" + std::to_string(i) + ".f32";
            std::ofstream(dir.path() / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
            list << ' ' << file << ':' << joined(in.shape) << ':' << (in.perm.empty() ? "-" : joined(in.perm));
            views.push_back(view_of(in, values));
        }
        list << '\n';
        results.push_back(k.run(views));
    }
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
        ASSERT_EQ(joined(results[c]->shape()), shape);
        std::vector<double> ref(results[c]->elements());
        std::ifstream(dir.path() / (k.name + ".out"), std::ios::binary)
            .read(reinterpret_cast<char*>(ref.data()), std::streamsize(ref.size() * sizeof(double)));
        const std::vector<float> got = results[c]->to_vec();
        double scale = 0.0;
        for (const double r : ref) scale = std::max(scale, std::abs(r));
        const std::size_t row = results[c]->rank() == 0 ? 1 : results[c]->shape().back();
        double worst = 0.0;
        for (std::size_t r = 0; r * row < ref.size(); ++r) {
            double err = 0.0;
            for (std::size_t i = r * row; i < (r + 1) * row; ++i) {
                const double e = std::abs(got[i] - ref[i]);
                if (!(e <= err)) err = e;  // a NaN counts as the largest error
            }
            EXPECT_LE(err, 1e-5 * scale) << "row " << r;
            if (!(err <= worst)) worst = err;
        }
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
        ASSERT_FALSE(r.result.has_value()) << r.what;
        EXPECT_EQ(r.result.error().text(), r.text) << r.what;
    }
}

// Views share the values: a permuted, narrowed view reads the stored values it names.
TEST(TensorOps, ViewsReadTheirOwnValues) {
    const Tensor t = *Tensor::from_vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {3, 4});
    const Tensor v = *t.transpose(0, 1)->narrow(0, 1, 2);  // columns 1 and 2 as rows
    EXPECT_FALSE(v.is_contiguous());
    EXPECT_EQ(v.to_vec(), (std::vector<float>{1, 5, 9, 2, 6, 10}));
    EXPECT_EQ(t.broadcast_as({2, 3, 4})->to_vec().size(), 24u);
    EXPECT_EQ(Tensor().elements(), 1u);
}

// Operands of one value, whatever their ranks: every dimension is 1, so no row is left to walk.
TEST(TensorOps, SingleValues) {
    const Tensor one = *Tensor::from_vec({2.0f}, {1, 1, 1});
    EXPECT_EQ(zorva::tensor::add(one, *Tensor::from_vec({0.5f}, {1}))->to_vec(), (std::vector<float>{2.5f}));
    EXPECT_EQ(zorva::tensor::mul(one, Tensor())->to_vec(), (std::vector<float>{0.0f}));
    auto y = zorva::tensor::linear(one, *Tensor::from_vec({3.0f}, {1, 1}), *Tensor::from_vec({1.0f}, {1}));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->shape(), (zorva::tensor::Shape{1, 1, 1}));
    EXPECT_EQ(y->to_vec(), (std::vector<float>{7.0f}));
}

}  // namespace
