// The image backbone beside its numpy reference (tests/py/vit_reference.py, float64, seeded
// weights): the rotary tables, one windowed and one global layer on the real grid and window
// at a small width, and a scaled backbone end to end with a batch of 2.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "python_session.h"
#include "reference_files.h"
#include "shared_tools.h"
#include "zorva/segment/vit.h"
#include "zorva/segment/weights.h"

namespace {

using namespace zorva::segment;
using segment_test::input;
using segment_test::read_values;
using segment_test::relative_error;
using zorva::tensor::Shape;
using zorva::tensor::Tensor;

class Backbone : public segment_test::ReferenceModel<Backbone> {
protected:
    static void SetUpTestSuite() { make("vit_reference.py"); }
    static vit::Config layer_config() {
        vit::Config c;
        c.width = 16;
        c.heads = 2;
        c.mlp = 24;
        return c;
    }
};

TEST_F(Backbone, RotaryTables) {
    auto r = vit::rope_tables(72, {}, 1.0 / 3.0);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->cos.shape(), (Shape{5184, 64}));
    const auto cos = r->cos.to_vec(), sin = r->sin.to_vec();
    // Row 0 leaves the first token unchanged.
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(cos[i], 1.0f);
        EXPECT_EQ(sin[i], 0.0f);
    }
    // Row 71·72 + 71: both positions 71/3; frequency l at entries 2l, 2l + 1 and 32 + 2l, 33 + 2l.
    const std::size_t row = (71 * 72 + 71) * 64;
    const double freqs[] = {1.0, 0.5623413251903491, 0.31622776601683794};
    for (std::size_t l = 0; l < 3; ++l)
        for (const std::size_t e : {2 * l, 2 * l + 1, 32 + 2 * l, 33 + 2 * l})
            EXPECT_NEAR(cos[row + e], std::cos(71.0 / 3.0 * freqs[l]), 1e-6) << l;
    EXPECT_NEAR(sin[row + 30], std::sin(71.0 / 3.0 * 0.00017782794100389227), 1e-9);
    // Every value beside numpy's.
    std::vector<float> both = cos;
    both.insert(both.end(), sin.begin(), sin.end());
    EXPECT_LE(relative_error(both, read_values<double>(file("rope.ref"))), 1e-7);
    auto scalar = vit::apply_rope(Tensor(), *r);
    ASSERT_FALSE(scalar);
    EXPECT_EQ(scalar.error().text(), "SAM 3 model: rope on a scalar");
}

TEST(BackboneShape, PositionsAndLayers) {
    // The stored 24 × 24 table repeats every 24 patches: (5, 9) and (29, 57) get one vector.
    std::vector<float> stored(576 * 3);
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = float(i);
    auto tiled = vit::tile_positions(*Tensor::from_vec(stored, {1, 576, 3}), 24, 72);
    ASSERT_TRUE(tiled);
    ASSERT_EQ(tiled->shape(), (Shape{1, 5184, 3}));
    const auto v = tiled->to_vec();
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(v[(5 * 72 + 9) * 3 + c], v[(29 * 72 + 57) * 3 + c]);
        EXPECT_EQ(v[(29 * 72 + 57) * 3 + c], stored[(5 * 24 + 9) * 3 + c]);
    }
    // Layers 7, 15, 23 and 31 are global, the others windowed.
    const vit::Config model;
    EXPECT_EQ(model.global_layers, (std::vector<std::size_t>{7, 15, 23, 31}));
    EXPECT_EQ(model.head_dim(), 64u);
}

// Rows are compared at the tokens the reference computed (every 81st).
std::vector<float> token_rows(const Tensor& t, const std::vector<std::uint32_t>& rows) {
    const auto all = t.to_vec();
    const std::size_t c = t.dim(t.rank() - 1);
    std::vector<float> out;
    for (const std::uint32_t r : rows) out.insert(out.end(), all.begin() + r * c, all.begin() + (r + 1) * c);
    return out;
}

TEST_F(Backbone, WindowedAndGlobalLayer) {
    const vit::Config c = layer_config();
    const Tensor x = input(file("window_x.f32"), {1, 72, 72, 16});
    const auto rows = read_values<std::uint32_t>(file("layer.rows"));
    struct Case {
        const char* name;
        std::size_t window;
        std::size_t rope_side;
        double scale;
    };
    for (const Case k : {Case{"window", 24, 24, 1.0}, Case{"global", 0, 72, 1.0 / 3.0}}) {
        SCOPED_TRACE(k.name);
        auto layer = vit::Layer::create(view(std::string("layer_") + k.name[0]), k.window, c);
        ASSERT_TRUE(layer) << layer.error().text();
        auto rope = vit::rope_tables(k.rope_side, {}, k.scale, c.head_dim());
        auto y = layer->forward(x, *rope);
        ASSERT_TRUE(y) << y.error().text();
        ASSERT_EQ(y->shape(), (Shape{1, 72, 72, 16}));
        const double err = relative_error(token_rows(*y, rows), read_values<double>(file(std::string(k.name) + ".ref")));
        EXPECT_LE(err, 1e-5);
        RecordProperty(k.name, segment_test::figure(err));
    }
}

TEST_F(Backbone, ScaledEndToEnd) {
    vit::Config c = layer_config();
    c.layers = 4;
    c.patch = 2;
    c.grid = 12;
    c.window = 4;
    c.global_layers = {1, 3};
    auto v = vit::Vit::create(view("vit"), c);
    ASSERT_TRUE(v) << v.error().text();
    ASSERT_EQ(v->layers().size(), 4u);
    EXPECT_EQ(v->layers()[0].window(), 4u);
    EXPECT_EQ(v->layers()[1].window(), 0u);
    auto y = v->forward(input(file("pixels.f32"), {2, 3, 24, 24}));
    ASSERT_TRUE(y) << y.error().text();
    EXPECT_EQ(y->shape(), (Shape{2, 16, 12, 12}));
    EXPECT_TRUE(y->is_contiguous());
    const double err = relative_error(y->to_vec(), read_values<double>(file("vit.ref")));
    EXPECT_LE(err, 1e-5);
    RecordProperty("vit", segment_test::figure(err));
    // An input of another size fails in the tensor layer.
    auto wrong = v->forward(Tensor::zeros({1, 3, 22, 24}));
    EXPECT_FALSE(wrong);
    // A missing weight fails construction with the file's message.
    auto missing = vit::Vit::create(view("nothing"), c);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "SAM 3 model: missing tensor `nothing.embeddings.patch_embeddings.projection.weight`");
}

}  // namespace
