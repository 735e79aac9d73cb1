#pragma once
// The click-driven mask predictor: include and exclude clicks on an encoded photo become one
// object mask as a grid of logits, its predicted IoU and an object score. The clicks are
// encoded on the host with random Fourier features; a two-way transformer lets the prompt
// tokens and the image embedding attend to each other, and the mask tokens yield four
// candidate masks through an upscaling path, of which one is chosen.

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "zorva/segment/error.h"
#include "zorva/segment/nn.h"

namespace zorva::segment::tracker {

// Sizes; the default is the model's, tests scale them down with the same weight names.
struct Config {
    std::size_t width = 256;   // tokens and the image embedding's channels
    std::size_t heads = 8;
    std::size_t mlp = 2048;    // hidden width of the two-way blocks' MLPs
    std::size_t grid = 72;     // the image embedding's side; masks come out at 4 × grid
    std::size_t input = 1008;  // the network input's side, where clicks are centred
    std::size_t cross() const noexcept { return width / 2; }   // inner width of the cross attentions
    std::size_t finest() const noexcept { return width / 8; }  // channels of the finest map
    std::size_t middle() const noexcept { return width / 4; }  // channels of the middle map
    std::size_t mask_side() const noexcept { return 4 * grid; }
};

// One click: its position as fractions of the image's width and height, and whether the
// object is there (include) or not.
struct Click {
    float x = 0.0f, y = 0.0f;
    bool include = true;
};

// The per-image input of the decoder.
struct Features {
    tensor::Tensor embedding;  // (1, width, grid, grid): the neck's third level itself
    tensor::Tensor finest;     // (1, width / 8, 4 grid, 4 grid)
    tensor::Tensor middle;     // (1, width / 4, 2 grid, 2 grid)
};

// Random Fourier position features: a 2 × n matrix, row 0 (the coefficients of x) first.
struct Fourier {
    std::vector<float> matrix;
    // sin of the n angles, then their cosines: 2n values.
    std::vector<float> encode(float u, float v) const;
};

// The 2 × (width / 2) matrix `name` under `view`, row by row.
std::expected<std::vector<float>, Error> read_vec(const tensor::WeightView& view, std::string_view name,
                                                  std::size_t width = 256);

// The index among masks 1 to 3 with the best IoU; ties and NaNs go to the later index.
std::size_t best_of_three(std::span<const float> iou);
// Which of the four candidates to return: the best of three when several were asked for, or
// mask 0 unless it is unstable (of its logits above −0.05, fewer than 98 % are above 0.05).
std::size_t choose(std::span<const float> iou, std::span<const float> mask0, bool multimask);

class TwoWayBlock {
public:
    static std::expected<TwoWayBlock, Error> create(const tensor::WeightView& view, bool skip_first_pe,
                                                    const Config& config);
    struct Out {
        tensor::Tensor queries, keys;
    };
    // queries (1, T, width), keys (1, grid², width) and their position encodings.
    std::expected<Out, Error> forward(const tensor::Tensor& queries, const tensor::Tensor& keys,
                                      const tensor::Tensor& query_pe, const tensor::Tensor& key_pe) const;

private:
    nn::Attention self_attn_, token_to_image_, image_to_token_;
    nn::LayerNorm norm1_, norm2_, norm3_, norm4_;
    nn::FeedForward mlp_;
    bool skip_first_pe_ = false;
};

struct Prediction {
    std::vector<float> logits;  // mask_side² values, row by row
    float iou = 0.0f;           // of the chosen mask
    float object_score = 0.0f;  // a logit: positive means an object is likely there
};

class Tracker {
public:
    // Every weight under `view` (rooted at the tracker's prefix); the first missing or
    // misshapen one is the error.
    static std::expected<Tracker, Error> create(const tensor::WeightView& view, const Config& config = {});
    // From the tracker neck's levels (at least three; later ones are ignored).
    std::expected<Features, Error> features(std::span<const tensor::Tensor> levels) const;
    // The sparse prompt (1, n + 1, width): the clicks, then the padding point.
    std::expected<tensor::Tensor, Error> encode_clicks(std::span<const Click> clicks) const;
    // Several candidates are weighed when `multimask` is set (Prediction of the chosen one).
    std::expected<Prediction, Error> predict(const Features& features, std::span<const Click> clicks,
                                             bool multimask) const;

    // The stages of `predict`, exposed so each can be checked on its own.
    struct Decoded {
        tensor::Tensor masks;       // (1, 4, mask_side, mask_side)
        std::vector<float> iou;     // four values
        float object_score = 0.0f;
    };
    std::expected<Decoded, Error> decode(const Features& features, const tensor::Tensor& sparse) const;
    const std::vector<TwoWayBlock>& blocks() const noexcept { return blocks_; }
    const tensor::Tensor& image_pe() const noexcept { return image_pe_; }
    const Fourier& prompt_fourier() const noexcept { return prompt_; }
    const Config& config() const noexcept { return config_; }

private:
    Config config_;
    tensor::Device device_;
    Fourier prompt_;
    std::vector<float> point_embed_;      // 4 × width; rows 0 (exclude) and 1 (include) are used
    std::vector<float> not_a_point_;      // width
    tensor::Tensor no_mask_embed_;        // (1, width, 1, 1)
    tensor::Tensor image_pe_;             // (1, grid², width)
    tensor::Tensor output_tokens_;        // (6, width): object score, IoU, four mask tokens
    nn::Conv2d conv_s0_, conv_s1_;
    std::vector<TwoWayBlock> blocks_;
    nn::Attention final_attn_;
    nn::LayerNorm final_norm_;
    nn::ConvTranspose2d upscale1_, upscale2_;
    nn::LayerNorm upscale_norm_;
    std::vector<nn::FeedForward> hypernetworks_;
    nn::FeedForward iou_head_, score_head_;
};

}  // namespace zorva::segment::tracker
