// The image backbone's layers and forward pass.

#include "zorva/segment/vit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zorva::segment::vit {
namespace {

// Runs the image backbone: pixels are cut into patches, given tiled position embeddings, and
// passed through a stack of transformer layers to produce one channel-first feature map. Layers
// attend either within square windows or, when their window is 0, over the whole grid.
// `Vit::create` builds one rotary table for each kind, and `Vit::forward` picks the one that
// matches the layer. Tensors stay in (batch, height, width, channels) order between layers. The
// tables and the attention code share a row-major cell order, so a change to one must be made in
// the other.
template <class T>
std::expected<T, Error> lift(std::expected<T, tensor::Error> r) {
    if (!r) return std::unexpected(Error(r.error()));
    return std::move(*r);
}

}  // namespace

// Row y * n + x holds the angles of one cell: the first half of the channels encodes x, the second
// half y, and each angle fills two neighbouring slots. With `head_dim` 8 the frequencies are 1 and
// 0.01, so slots 0-1 and 2-3 hold x and 0.01x, and slots 4-7 the same for y. `head_dim` should be
// a multiple of 4, as leftover slots would stay 0 in both tables.
std::expected<Rope, Error> rope_tables(std::size_t n, tensor::Device device, double scale, std::size_t head_dim) {
    const std::size_t freqs = head_dim / 4;
    std::vector<double> f(freqs);
    for (std::size_t l = 0; l < freqs; ++l) f[l] = std::pow(10000.0, -double(l) / double(freqs));
    std::vector<float> c(n * n * head_dim), s(n * n * head_dim);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            const std::size_t row = (y * n + x) * head_dim;
            for (std::size_t l = 0; l < freqs; ++l)
                for (const auto& [pos, base] : {std::pair{x, 2 * l}, std::pair{y, 2 * freqs + 2 * l}}) {
                    // The product is formed in double and rounded to float before the sine and
                    // cosine are taken in double. Changing this order can change the last bits of
                    // the tables.
                    const float angle = static_cast<float>((scale * double(pos)) * f[l]);
                    const float cv = static_cast<float>(std::cos(double(angle)));
                    const float sv = static_cast<float>(std::sin(double(angle)));
                    c[row + base] = c[row + base + 1] = cv;
                    s[row + base] = s[row + base + 1] = sv;
                }
        }
    auto ct = tensor::Tensor::from_vec(std::move(c), {n * n, head_dim}, device);
    auto st = tensor::Tensor::from_vec(std::move(s), {n * n, head_dim}, device);
    if (!ct || !st) return std::unexpected(Error(!ct ? ct.error() : st.error()));
    return Rope{std::move(*ct), std::move(*st)};
}

// Rotates each neighbouring channel pair (a, b) to (a cos - b sin, b cos + a sin). At a quarter
// turn, (3, 4) becomes (-4, 3). The tables broadcast over the leading axes, so the second-last
// axis of x must match the table's row count.
std::expected<tensor::Tensor, Error> apply_rope(const tensor::Tensor& x, const Rope& rope) {
    if (x.rank() == 0) return std::unexpected(model_error("rope on a scalar"));
    const std::size_t d = x.dim(x.rank() - 1);
    tensor::Shape pairs = x.shape();
    pairs.back() = d / 2;
    pairs.push_back(2);
    auto p = lift(x.reshape(pairs));
    if (!p) return std::unexpected(p.error());
    const std::size_t last = pairs.size() - 1;
    auto a = lift(p->narrow(last, 0, 1));
    auto b = lift(p->narrow(last, 1, 1));
    if (!a || !b) return std::unexpected(!a ? a.error() : b.error());
    // Builds (-b, a) for each pair; joining on the last axis keeps partners adjacent, as the
    // duplicated table slots require.
    const std::vector<tensor::Tensor> halves{tensor::neg(*b), *a};
    auto rotated = lift(tensor::cat(halves, last));
    if (!rotated) return std::unexpected(rotated.error());
    auto r = lift(rotated->reshape(x.shape()));
    if (!r) return std::unexpected(r.error());
    auto xc = lift(tensor::mul(x, rope.cos));
    auto rs = lift(tensor::mul(*r, rope.sin));
    if (!xc || !rs) return std::unexpected(!xc ? xc.error() : rs.error());
    return lift(tensor::add(*xc, *rs));
}

// Repeats an s by s position table over a grid by grid area, so cell (y, x) receives entry (y mod
// s, x mod s). The repeat count is rounded up and the excess cropped: s = 4 and grid = 10 give 3
// repeats, a side of 12, cut back to 10.
std::expected<tensor::Tensor, Error> tile_positions(const tensor::Tensor& stored, std::size_t s, std::size_t grid) {
    // Checked first because `dim(2)` needs three axes and the repeat count divides by s.
    if (stored.rank() != 3 || s == 0)
        return std::unexpected(Error(tensor::message("position table of shape " + tensor::shape_text(stored.shape()))));
    const std::size_t c = stored.dim(2), reps = (grid + s - 1) / s;
    auto square = lift(stored.reshape({1, s, s, c}));
    if (!square) return std::unexpected(square.error());
    const std::vector<tensor::Tensor> across(reps, *square);
    auto wide = lift(tensor::cat(across, 2));
    if (!wide) return std::unexpected(wide.error());
    const std::vector<tensor::Tensor> down(reps, *wide);
    auto tall = lift(tensor::cat(down, 1));
    if (!tall) return std::unexpected(tall.error());
    auto rows = lift(tall->narrow(1, 0, grid));
    if (!rows) return std::unexpected(rows.error());
    auto cols = lift(rows->narrow(2, 0, grid));
    if (!cols) return std::unexpected(cols.error());
    return lift(cols->reshape({1, grid * grid, c}));
}

// A window of 0 makes the layer attend globally; any other value is the side of its square
// windows.
std::expected<Layer, Error> Layer::create(const tensor::WeightView& view, std::size_t window, const Config& config) {
    Layer l;
    auto attn = nn::Attention::named(config.width, config.width, config.heads, "o_proj", view.push("attention"));
    if (!attn) return std::unexpected(attn.error());
    auto n1 = nn::ln(config.width, view.push("layer_norm1"), config.eps);
    if (!n1) return std::unexpected(n1.error());
    auto n2 = nn::ln(config.width, view.push("layer_norm2"), config.eps);
    if (!n2) return std::unexpected(n2.error());
    auto mlp = nn::Mlp::create(config.width, config.mlp, true, view.push("mlp"));
    if (!mlp) return std::unexpected(mlp.error());
    l.attention_ = std::move(*attn);
    l.norm1_ = std::move(*n1);
    l.norm2_ = std::move(*n2);
    l.mlp_ = std::move(*mlp);
    l.window_ = window;
    l.heads_ = config.heads;
    l.head_dim_ = config.head_dim();
    return l;
}

// Attention among all h * w cells of each batch entry. Windows arrive here as separate batch
// entries, which is what keeps them from seeing each other. `rope` must have h * w rows.
std::expected<tensor::Tensor, Error> Layer::attend(const tensor::Tensor& x, const Rope& rope) const {
    const std::size_t b = x.dim(0), h = x.dim(1), w = x.dim(2), c = x.dim(3);
    auto flat = lift(x.reshape({b, h * w, c}));
    if (!flat) return std::unexpected(flat.error());
    auto qkv = attention_.qkv(*flat);
    if (!qkv) return std::unexpected(qkv.error());
    std::array<tensor::Tensor, 3> split;
    for (std::size_t i = 0; i < 3; ++i) {
        auto s = nn::Attention::split((*qkv)[i], heads_, head_dim_);
        if (!s) return std::unexpected(s.error());
        split[i] = std::move(*s);
    }
    // Queries and keys are rotated but values are not, so position affects the attention weights
    // and not the content passed on.
    auto q = apply_rope(split[0], rope);
    if (!q) return q;
    auto k = apply_rope(split[1], rope);
    if (!k) return k;
    // The scale is one over the square root of the head size, for example 0.125 for 64.
    auto o = nn::sdpa(*q, *k, split[2], std::nullopt, std::pow(double(head_dim_), -0.5));
    if (!o) return o;
    // Heads must sit next to the channels before the reshape, or values from different tokens
    // would be merged.
    auto t = lift(o->transpose(1, 2));
    if (!t) return t;
    auto merged = lift(t->reshape({b, h * w, heads_ * head_dim_}));
    if (!merged) return merged;
    auto out = attention_.out_proj().forward(*merged);
    if (!out) return out;
    return lift(out->reshape({b, h, w, c}));
}

// Normalises before each step and adds the result to the unnormalised input, first for attention
// and then for the MLP.
std::expected<tensor::Tensor, Error> Layer::forward(const tensor::Tensor& x, const Rope& rope) const {
    if (x.rank() != 4) return std::unexpected(Error(tensor::message("layer input of shape " + tensor::shape_text(x.shape()))));
    const std::size_t b = x.dim(0), h = x.dim(1), w = x.dim(2), c = x.dim(3), s = window_;
    auto y = norm1_.forward(x);
    if (!y) return y;
    std::expected<tensor::Tensor, Error> attended = tensor::Tensor();
    if (s == 0) {
        attended = attend(*y, rope);
    } else {
        // Height and width must be multiples of s, or the element counts do not match. A 72 by 72
        // grid with s = 24 gives 3 by 3, so 9 windows per image.
        auto split = lift(y->reshape({b, h / s, s, w / s, s, c}));
        if (!split) return split;
        // Brings the window's own row and column axes together. Without this the next reshape
        // would combine strips from neighbouring windows.
        auto windows = lift(split->permute({0, 1, 3, 2, 4, 5}));
        if (!windows) return windows;
        auto stacked = lift(windows->reshape({b * (h / s) * (w / s), s, s, c}));
        if (!stacked) return stacked;
        auto a = attend(*stacked, rope);
        if (!a) return a;
        auto back = lift(a->reshape({b, h / s, w / s, s, s, c}));
        if (!back) return back;
        // Swapping axes 2 and 3 is its own inverse, so the same permutation puts the windows back
        // in place.
        auto order = lift(back->permute({0, 1, 3, 2, 4, 5}));
        if (!order) return order;
        attended = lift(order->reshape({b, h, w, c}));
    }
    if (!attended) return attended;
    auto x1 = lift(tensor::add(x, *attended));
    if (!x1) return x1;
    auto n2 = norm2_.forward(*x1);
    if (!n2) return n2;
    auto m = mlp_.forward(*n2);
    if (!m) return m;
    return lift(tensor::add(*x1, *m));
}

// The stored position table covers a single window and is tiled to the full grid once, here, so
// `forward` only has to add it.
std::expected<Vit, Error> Vit::create(const tensor::WeightView& view, const Config& config) {
    Vit v;
    v.config_ = config;
    auto patch = view.push("embeddings.patch_embeddings.projection").get({config.width, 3, config.patch, config.patch}, "weight");
    if (!patch) return std::unexpected(Error(patch.error()));
    v.patch_weight_ = std::move(*patch);
    auto stored = view.get({1, config.window * config.window, config.width}, "embeddings.position_embeddings");
    if (!stored) return std::unexpected(Error(stored.error()));
    auto tiled = tile_positions(*stored, config.window, config.grid);
    if (!tiled) return std::unexpected(tiled.error());
    v.positions_ = std::move(*tiled);
    for (std::size_t i = 0; i < config.layers; ++i) {
        // Layers listed in `global_layers` get window 0; the rest use the configured window.
        const bool global = std::find(config.global_layers.begin(), config.global_layers.end(), i) !=
                            config.global_layers.end();
        auto layer = Layer::create(view.push("layers").push(std::to_string(i)), global ? 0 : config.window, config);
        if (!layer) return std::unexpected(layer.error());
        v.layers_.push_back(std::move(*layer));
    }
    auto norm = nn::ln(config.width, view.push("layer_norm"), config.eps);
    if (!norm) return std::unexpected(norm.error());
    v.norm_ = std::move(*norm);
    auto wr = rope_tables(config.window, view.device(), 1.0, config.head_dim());
    if (!wr) return std::unexpected(wr.error());
    // The scale shrinks grid positions into the range of one window. With a window of 24 and a
    // grid of 72 it is 1/3, so column 71 is encoded as about 23.67.
    auto gr = rope_tables(config.grid, view.device(), double(config.window) / double(config.grid), config.head_dim());
    if (!gr) return std::unexpected(gr.error());
    v.window_rope_ = std::move(*wr);
    v.global_rope_ = std::move(*gr);
    return v;
}

// Takes (batch, 3, height, width) and returns (batch, width, grid, grid). The image must yield
// exactly grid by grid patches, since the position table and the global rotary table are built for
// that size.
std::expected<tensor::Tensor, Error> Vit::forward(const tensor::Tensor& pixels) const {
    // The stride equals the kernel side and there is no padding, so patches do not overlap.
    auto patches = lift(tensor::conv2d(pixels, patch_weight_, std::nullopt, {config_.patch, 0, 1}));
    if (!patches) return patches;
    const std::size_t b = patches->dim(0), c = patches->dim(1), n = patches->dim(2) * patches->dim(3);
    auto flat = lift(patches->reshape({b, c, n}));
    if (!flat) return flat;
    auto tokens = lift(flat->transpose(1, 2));
    if (!tokens) return tokens;
    auto placed = lift(tensor::add(*tokens, positions_));
    if (!placed) return placed;
    auto grid = lift(placed->reshape({b, config_.grid, config_.grid, c}));
    if (!grid) return grid;
    auto x = norm_.forward(*grid);
    if (!x) return x;
    for (const Layer& layer : layers_) {
        // The table must suit the cells attended to: window * window rows for windowed layers,
        // grid * grid for global ones.
        auto next = layer.forward(*x, layer.window() != 0 ? window_rope_ : global_rope_);
        if (!next) return next;
        x = std::move(next);
    }
    // Moves channels back in front of height and width, the order convolutions expect.
    auto out = lift(x->permute({0, 3, 1, 2}));
    if (!out) return out;
    return out->contiguous();
}

}  // namespace zorva::segment::vit
