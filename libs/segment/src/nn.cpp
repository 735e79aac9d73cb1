// Linear, normalisation and convolution layers, and the MLP blocks.

#include "zorva/segment/nn.h"

#include <string>

namespace zorva::segment::nn {

// The weight is asked for as (out, in), outputs first, and the bias is required. Like the other
// loaders here, it returns the first error and never a partly filled layer.
std::expected<Linear, Error> Linear::load(std::size_t in, std::size_t out, const WeightView& view) {
    auto w = view.get({out, in}, "weight");
    if (!w) return std::unexpected(w.error());
    auto b = view.get({out}, "bias");
    if (!b) return std::unexpected(b.error());
    return Linear{std::move(*w), std::move(*b)};
}

std::expected<Tensor, Error> Linear::forward(const Tensor& x) const {
    auto y = tensor::linear(x, weight, bias);
    if (!y) return std::unexpected(y.error());
    return std::move(*y);
}

std::expected<Tensor, Error> LayerNorm::forward(const Tensor& x) const {
    auto y = tensor::layer_norm(x, weight, bias, eps);
    if (!y) return std::unexpected(y.error());
    return std::move(*y);
}

// The epsilon comes from the caller, since only weight and bias are read from the view.
std::expected<LayerNorm, Error> ln(std::size_t width, const WeightView& view, float eps) {
    auto w = view.get({width}, "weight");
    if (!w) return std::unexpected(w.error());
    auto b = view.get({width}, "bias");
    if (!b) return std::unexpected(b.error());
    return LayerNorm{std::move(*w), std::move(*b), eps};
}

// Normalises an image tensor over its channels. The norm works on the last axis, so (n, c, h, w)
// is turned to (n, h, w, c) and back afterwards; the second permutation undoes the first.
std::expected<Tensor, Error> ln_channels(const Tensor& x, const LayerNorm& norm) {
    auto last = x.permute({0, 2, 3, 1});
    if (!last) return std::unexpected(last.error());
    auto y = norm.forward(*last);
    if (!y) return y;
    auto back = y->permute({0, 3, 1, 2});
    if (!back) return std::unexpected(back.error());
    return back->contiguous();
}

// The kernel is square, and its weight is asked for with the output channels first.
std::expected<Conv2d, Error> Conv2d::load(std::size_t in, std::size_t out, std::size_t kernel,
                                          tensor::Conv2dParams params, const WeightView& view) {
    auto w = view.get({out, in, kernel, kernel}, "weight");
    if (!w) return std::unexpected(w.error());
    auto b = view.get({out}, "bias");
    if (!b) return std::unexpected(b.error());
    return Conv2d{std::move(*w), std::move(*b), params};
}

std::expected<Tensor, Error> Conv2d::forward(const Tensor& x) const {
    auto y = tensor::conv2d(x, weight, bias, params);
    if (!y) return std::unexpected(y.error());
    return std::move(*y);
}

std::expected<ConvTranspose2d, Error> ConvTranspose2d::load(std::size_t in, std::size_t out, std::size_t kernel,
                                                            tensor::ConvTranspose2dParams params,
                                                            const WeightView& view) {
    // Input channels come first here, the reverse of Conv2d. Swapping them would go unnoticed
    // wherever in and out are equal.
    auto w = view.get({in, out, kernel, kernel}, "weight");
    if (!w) return std::unexpected(w.error());
    auto b = view.get({out}, "bias");
    if (!b) return std::unexpected(b.error());
    return ConvTranspose2d{std::move(*w), std::move(*b), params};
}

std::expected<Tensor, Error> ConvTranspose2d::forward(const Tensor& x) const {
    auto y = tensor::conv_transpose2d(x, weight, bias, params);
    if (!y) return std::unexpected(y.error());
    return std::move(*y);
}

// Goes from d to hidden and back to d, so the result has the shape of the input and can be added
// to it as a residual.
std::expected<Mlp, Error> Mlp::create(std::size_t d, std::size_t hidden, bool gelu, const WeightView& view) {
    auto fc1 = Linear::load(d, hidden, view.push("fc1"));
    if (!fc1) return std::unexpected(fc1.error());
    auto fc2 = Linear::load(hidden, d, view.push("fc2"));
    if (!fc2) return std::unexpected(fc2.error());
    Mlp m;
    m.fc1_ = std::move(*fc1);
    m.fc2_ = std::move(*fc2);
    m.gelu_ = gelu;
    return m;
}

std::expected<Tensor, Error> Mlp::forward(const Tensor& x) const {
    auto h = fc1_.forward(x);
    if (!h) return h;
    // The activation sits only between the two layers, so the output is not limited to positive
    // values.
    return fc2_.forward(gelu_ ? tensor::gelu(*h) : tensor::relu(*h));
}

// The layer count includes proj_in and proj_out, so layers − 2 hidden ones are loaded: a count of
// 3 gives one, a count of 2 none.
std::expected<FeedForward, Error> FeedForward::create(std::size_t d_in, std::size_t hidden, std::size_t d_out,
                                                      std::size_t layers, bool sigmoid, const WeightView& view) {
    FeedForward f;
    f.sigmoid_ = sigmoid;
    // Written as i + 3 <= layers because layers − 2 would wrap around to a huge unsigned number
    // for a count of 0 or 1.
    for (std::size_t i = 0; i + 3 <= layers; ++i) {
        auto l = Linear::load(hidden, hidden, view.push("layers").push(std::to_string(i)));
        if (!l) return std::unexpected(l.error());
        f.hidden_.push_back(std::move(*l));
    }
    auto in = Linear::load(d_in, hidden, view.push("proj_in"));
    if (!in) return std::unexpected(in.error());
    auto out = Linear::load(hidden, d_out, view.push("proj_out"));
    if (!out) return std::unexpected(out.error());
    f.in_ = std::move(*in);
    f.out_ = std::move(*out);
    return f;
}

// Each layer but the last is followed by a ReLU, in the order in_, the hidden ones, out_.
std::expected<Tensor, Error> FeedForward::forward(const Tensor& x) const {
    auto h = in_.forward(x);
    if (!h) return h;
    Tensor y = tensor::relu(*h);
    for (const Linear& l : hidden_) {
        auto next = l.forward(y);
        if (!next) return next;
        y = tensor::relu(*next);
    }
    auto out = out_.forward(y);
    // A failed result and a plain one both leave here; only a good result with the flag set is
    // squashed into 0 … 1.
    if (!out || !sigmoid_) return out;
    return tensor::sigmoid(*out);
}

// Names its layers from 1, unlike FeedForward. Three layers run d_in to hidden, hidden to hidden,
// hidden to d_out; a single one goes straight from d_in to d_out.
std::expected<DecoderMlp, Error> DecoderMlp::create(std::size_t d_in, std::size_t hidden, std::size_t d_out,
                                                    std::size_t layers, const WeightView& view) {
    DecoderMlp m;
    for (std::size_t i = 1; i <= layers; ++i) {
        const std::size_t in = i == 1 ? d_in : hidden, out = i == layers ? d_out : hidden;
        auto l = Linear::load(in, out, view.push("layer" + std::to_string(i)));
        if (!l) return std::unexpected(l.error());
        m.layers_.push_back(std::move(*l));
    }
    return m;
}

// Starts from x itself, so with no layers the input comes back unchanged.
std::expected<Tensor, Error> DecoderMlp::forward(const Tensor& x) const {
    Tensor y = x;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        auto next = layers_[i].forward(y);
        if (!next) return next;
        // The last output skips the ReLU and keeps its negative values.
        y = i + 1 < layers_.size() ? tensor::relu(*next) : std::move(*next);
    }
    return y;
}

}  // namespace zorva::segment::nn
