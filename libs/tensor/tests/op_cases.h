/*
 * Describes each check as data: the stored inputs, the view taken of them, and a callable that
 * runs one operation. A test walks cases(), gets values from seeded() or from an input's fixed
 * list, shapes them with view_of() and hands the tensors to the case's run. Small adapters such as
 * binary(), unary() and conv() turn library functions into that common callable. The values depend
 * only on the seed, so one case can be repeated on several devices and the results compared.
 */
#pragma once
// The table of operations and shapes every device is checked over: broadcast and permuted
// (non-contiguous) inputs, strided, padded and dilated convolutions, rows of the lowest float.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zorva/tensor/ops.h"
#include "zorva/tensor/tensor.h"

namespace tensor_cases {

using namespace zorva::tensor;

// One operand. The operation sees the shape after perm is applied: {4, 3, 2} with {2, 1, 0}
// arrives as {2, 3, 4}, with strides that are not dense.
struct Input {
    Shape shape;                     // as stored
    std::vector<std::size_t> perm;   // the view taken of it, none when empty
    float low = -1.0f, high = 1.0f;  // seeded values in [low, high)
    // When given, it must hold exactly as many values as shape has elements, and low and high are
    // then ignored.
    std::vector<float> fixed;        // or these values
};

using Run = std::function<std::expected<Tensor, Error>(const std::vector<Tensor>&)>;

// The GPU comparison looks op up to decide whether results must match exactly or within a
// tolerance, so several cases may share one: reshape_of_permuted is filed under copy because it
// only moves values. The name labels a failure and should be unique.
struct Case {
    std::string name, op, params;
    std::vector<Input> inputs;
    Run run;
};

// A SplitMix64 generator: the seed advances by a fixed step and is then mixed, so the same
// arguments give the same values on every run. Written out here, it does not depend on how a
// standard library implements its distributions.
inline std::vector<float> seeded(std::size_t n, float low, float high, std::uint64_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // The top 24 bits fit a float exactly, so the fraction runs from 0 to just below 1. With z
        // >> 40 equal to 2^23 it is 0.5, which maps to 0 for the range -1 to 1.
        x = low + (high - low) * (static_cast<float>(z >> 40) / static_cast<float>(1 << 24));
    }
    return v;
}

// Gives "2x3x4" for {2, 3, 4} and an empty string for an empty list.
inline std::string joined(const std::vector<std::size_t>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "x" : "") + std::to_string(v[i]);
    return s;
}

// Both results are dereferenced unchecked, so the number of values must match in.shape and perm
// must be a valid permutation of its dimensions. The tensor is made on the CPU; a test moves it to
// another device with to_device().
inline Tensor view_of(const Input& in, const std::vector<float>& values) {
    Tensor t = *Tensor::from_vec(values, in.shape);
    return in.perm.empty() ? t : *t.permute(in.perm);
}

// The case must list at least two inputs, since x[0] and x[1] are read without a check.
inline Run binary(std::expected<Tensor, Error> (*f)(const Tensor&, const Tensor&)) {
    return [f](const std::vector<Tensor>& x) { return f(x[0], x[1]); };
}
// For operations that return a plain Tensor and cannot report an error; the return type wraps the
// result to fit Run.
inline Run unary(Tensor (*f)(const Tensor&)) {
    return [f](const std::vector<Tensor>& x) -> std::expected<Tensor, Error> { return f(x[0]); };
}
// The bias of a convolution is optional: a case with only two inputs runs without one.
inline std::optional<Tensor> third(const std::vector<Tensor>& x) {
    return x.size() > 2 ? std::optional<Tensor>(x[2]) : std::nullopt;
}
// The settings are captured by value because the callable outlives this call.
inline Run conv(std::size_t stride, std::size_t padding, std::size_t dilation) {
    return [=](const std::vector<Tensor>& x) { return conv2d(x[0], x[1], third(x), {stride, padding, dilation}); };
}
// The arguments come in the order stride, padding, output padding, dilation, the same as in the
// case's params text: "2,1,1,1" goes with deconv(2, 1, 1, 1).
inline Run deconv(std::size_t stride, std::size_t padding, std::size_t output_padding, std::size_t dilation) {
    return [=](const std::vector<Tensor>& x) {
        return conv_transpose2d(x[0], x[1], third(x), {stride, padding, output_padding, dilation});
    };
}

// The lowest finite float, as used to mask scores. The second row of softmax_lowest holds nothing
// else, so it checks that a fully masked row gives the same result on each device.
inline constexpr float LOWEST = -3.4028235e38f;

inline const Run mm = [](const std::vector<Tensor>& x) { return matmul(x[0], x[1]); };

// The GPU comparison seeds input i of case c with c * 16 + i. Inserting a case in the middle
// therefore changes the values of all the seeded cases after it, and more than 16 inputs in one
// case would share seeds with the next.
inline std::vector<Case> cases() {
    // Four output channels, three input channels and a 3x3 kernel, so the cases using it need an
    // input of 3 channels and, if there is a bias, 4 values in it.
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
             // The input is a {4, 6} view with strides that are not dense, so this first reshape
             // has to copy. The second finds dense values and only changes the shape back, which
             // leaves the result equal to the view.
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

}  // namespace tensor_cases
