// The feature neck's levels.

#include "zorva/segment/neck.h"

#include <string>

#include "zorva/base/overloaded.h"

namespace zorva::segment::neck {
namespace {

constexpr tensor::ConvTranspose2dParams UP{2, 0, 0, 1};

// Builds the resize step for one level, from finest to coarsest: two learned upsamplings, one,
// none, or a max pooling. The last two have no weights, so nothing is loaded for them.
std::expected<Scale, Error> scale_part(std::size_t level, const tensor::WeightView& view, const Config& c) {
    if (level == 0) {
        auto first = nn::ConvTranspose2d::load(c.input, c.half, 2, UP, view.push("0"));
        if (!first) return std::unexpected(first.error());
        // The weights are named "0" and "2"; the GELU that apply runs between the two layers has
        // none of its own.
        auto second = nn::ConvTranspose2d::load(c.half, c.quarter, 2, UP, view.push("2"));
        if (!second) return std::unexpected(second.error());
        return Scale{Scale::Up4{std::move(*first), std::move(*second)}};
    }
    if (level == 1) {
        auto first = nn::ConvTranspose2d::load(c.input, c.half, 2, UP, view.push("0"));
        if (!first) return std::unexpected(first.error());
        return Scale{Scale::Up2{std::move(*first)}};
    }
    if (level == 2) return Scale{Scale::Same{}};
    return Scale{Scale::Down2{}};
}

// Must agree with the channels scale_part leaves on each level, because create loads proj1 with
// this input count. Only the upsampling levels reduce the channels.
std::size_t scaled_channels(std::size_t level, const Config& c) {
    return level == 0 ? c.quarter : level == 1 ? c.half : c.input;
}

// Runs the step that scale_part chose. Levels 2 and 3 keep the channel count of x, as neither a
// pass-through nor a pooling mixes channels.
std::expected<tensor::Tensor, Error> apply(const Scale& s, const tensor::Tensor& x) {
    return std::visit(base::Overloaded{
                          [&](const Scale::Up4& u) -> std::expected<tensor::Tensor, Error> {
                              auto y = u.first.forward(x);
                              if (!y) return y;
                              return u.second.forward(tensor::gelu(*y));
                          },
                          [&](const Scale::Up2& u) { return u.first.forward(x); },
                          [&](const Scale::Same&) -> std::expected<tensor::Tensor, Error> { return x; },
                          [&](const Scale::Down2&) -> std::expected<tensor::Tensor, Error> {
                              auto y = tensor::max_pool2x2(x);
                              if (!y) return std::unexpected(y.error());
                              return std::move(*y);
                          },
                      },
                      s.part);
}

}  // namespace

// Loads the four levels in order, each under its own number in the weights, and stops at the first
// part that fails to load.
std::expected<Neck, Error> Neck::create(const tensor::WeightView& view, const Config& config) {
    Neck n;
    for (std::size_t j = 0; j < 4; ++j) {
        const auto level = view.push("fpn_layers").push(std::to_string(j));
        auto scale = scale_part(j, level.push("scale_layers"), config);
        if (!scale) return std::unexpected(scale.error());
        // The 1 × 1 projection brings each level from its own channel count to the common output
        // width; the 3 × 3 one below keeps that width.
        auto proj1 = nn::Conv2d::load(scaled_channels(j, config), config.output, 1, {1, 0, 1}, level.push("proj1"));
        if (!proj1) return std::unexpected(proj1.error());
        auto proj2 = nn::Conv2d::load(config.output, config.output, 3, {1, 1, 1}, level.push("proj2"));
        if (!proj2) return std::unexpected(proj2.error());
        n.levels_.push_back(Level{std::move(*scale), std::move(*proj1), std::move(*proj2)});
    }
    return n;
}

// Each level is computed from the same x, not from the level before it, so a smaller count saves
// work without changing the levels that remain. They come out finest first. A count of 0 gives an
// empty list, and one above the number of levels gives them all.
std::expected<std::vector<tensor::Tensor>, Error> Neck::forward(const tensor::Tensor& x, std::size_t count) const {
    std::vector<tensor::Tensor> out;
    for (std::size_t j = 0; j < levels_.size() && j < count; ++j) {
        auto s = apply(levels_[j].scale, x);
        if (!s) return std::unexpected(s.error());
        auto p1 = levels_[j].proj1.forward(*s);
        if (!p1) return std::unexpected(p1.error());
        auto p2 = levels_[j].proj2.forward(*p1);
        if (!p2) return std::unexpected(p2.error());
        out.push_back(std::move(*p2));
    }
    return out;
}

}  // namespace zorva::segment::neck
