#pragma once
// The text-prompted detector: from the backbone's feature map and a tokenised description it
// finds up to `queries` instances, each with a score, a box and a mask, and `merge` unites
// the ones that pass a threshold into one mask. A transformer encoder mixes the coarsest image
// tokens with the text, a decoder refines learned queries and one presence token against both,
// and a small pixel decoder gives every query its mask.
//
// The forward pass is exposed in its stages (text, encoder, decoder layers, scoring, pixel
// decoder, masks) so each can be checked on its own; `predict` runs them in order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "zorva/segment/clip.h"
#include "zorva/segment/error.h"
#include "zorva/segment/neck.h"
#include "zorva/segment/nn.h"

namespace zorva::segment::detector {

// Sizes; the default is the model's, tests scale them down with the same weight names.
struct Config {
    std::size_t width = 256;  // every token, query and feature channel
    std::size_t heads = 8;
    std::size_t ffn = 2048;   // hidden width of the encoder's and decoder's MLPs
    std::size_t encoder_layers = 6;
    std::size_t decoder_layers = 6;
    std::size_t queries = 200;
    clip::Config text;        // its width is the input of the text projection
    neck::Config neck;        // its output must be `width`
};

// One encoded image as the detector sees it.
struct Features {
    std::vector<tensor::Tensor> levels;  // the neck's first three maps (1, width, h, w), finest first
    tensor::Tensor src;                  // the coarsest level as tokens (1, h·w, width), index y·w + x
    tensor::Tensor pos;                  // their sine positions, same shape and order
    std::size_t size = 0;                // the coarsest level's side
};

// The projected text of one prompt.
struct Text {
    tensor::Tensor features;  // (1, L, width)
    tensor::Tensor key_bias;  // (1, 1, 1, L): 0 for a real token, the lowest float for padding
    std::vector<bool> mask;
};

// What moves from one decoder layer to the next, and what the last one leaves.
struct Decoded {
    tensor::Tensor targets;   // (1, 1 + queries, width): the presence token, then the queries
    tensor::Tensor boxes;     // (1, queries, 4) reference boxes (cx, cy, w, h)
    tensor::Tensor states;    // (1, queries, width) the normalised query states
    tensor::Tensor presence;  // (1, 1, 1) the presence logit, within [−10, 10]
};

struct Output {
    std::vector<float> scores;               // `queries` score logits, each within [−12, 12]
    std::vector<std::array<float, 4>> boxes; // (x0, y0, x1, y1) as fractions of the image
    tensor::Tensor masks;                    // (queries, Hm, Wm) mask logits at the finest level
    float presence = -10.0f;                 // within [−10, 10]
};

struct EncoderLayer {
    nn::LayerNorm norm1, norm2, norm3;
    nn::Attention self_attn, cross_attn;
    nn::Mlp mlp;
};

struct DecoderLayer {
    nn::Attention self_attn, text_cross_attn, vision_cross_attn;
    nn::LayerNorm self_attn_norm, text_cross_attn_norm, vision_cross_attn_norm, mlp_norm;
    nn::Mlp mlp;
};

struct GroupNorm {
    tensor::Tensor weight, bias;
};

class Detector {
public:
    // Every weight under `view` (rooted at the detector's prefix), read in a fixed order; the
    // first missing or misshapen one is the error.
    static std::expected<Detector, Error> create(const tensor::WeightView& view, const Config& config = {});

    // The neck's three finest maps of the backbone's (1, input, H, W) and the coarsest as tokens.
    std::expected<Features, Error> features(const tensor::Tensor& backbone) const;

    // One prompt on one image; ids and mask as the tokenizer gives them.
    std::expected<Output, Error> predict(const Features& features, const std::vector<std::uint32_t>& ids,
                                         const std::vector<bool>& mask) const;

    // The stages of `predict`.
    std::expected<Text, Error> text(const std::vector<std::uint32_t>& ids, const std::vector<bool>& mask) const;
    // The memory (1, h·w, width) after the encoder layers.
    std::expected<tensor::Tensor, Error> encode(const Features& features, const Text& text) const;
    // The presence token and queries before the first layer, with the initial boxes.
    std::expected<Decoded, Error> decoder_start() const;
    // Decoder layer `index` over the state `from`.
    std::expected<Decoded, Error> decoder_layer(std::size_t index, const Decoded& from, const Features& features,
                                                const Text& text, const tensor::Tensor& memory,
                                                const tensor::Tensor& memory_keys) const;
    // The score logits (1, queries, 1) of the query states against the pooled text.
    std::expected<tensor::Tensor, Error> scores(const Text& text, const tensor::Tensor& states) const;
    // The pixel embeddings' input (1, width, Hm, Wm): the text-prompted memory fused with the
    // two finer levels.
    std::expected<tensor::Tensor, Error> pixel_decoder(const Features& features, const Text& text,
                                                       const tensor::Tensor& memory) const;
    // The mask logits (queries, Hm, Wm) of the query states over the pixel decoder's output.
    std::expected<tensor::Tensor, Error> mask_logits(const tensor::Tensor& pixels, const tensor::Tensor& states) const;

    // The sine embedding of boxes (…, 4): `per_coordinate` features of cy, cx, w and h in
    // that order, sine at even positions and cosine at odd ones: (…, 4 · per_coordinate).
    static std::expected<tensor::Tensor, Error> box_sine(tensor::Device device, const tensor::Tensor& boxes,
                                                         std::size_t per_coordinate = 128);
    // The vision cross-attention bias of reference boxes (1, queries, 4) over a side × side
    // grid: (1, heads, 1 + queries, side²), the presence token's row zero.
    std::expected<tensor::Tensor, Error> rpb(const tensor::Tensor& boxes, std::size_t side) const;

    const Config& config() const noexcept { return config_; }

private:
    Config config_;
    tensor::Device device_;
    std::vector<EncoderLayer> encoder_;
    std::vector<DecoderLayer> decoder_;
    neck::Neck neck_;
    clip::TextEncoder text_encoder_;
    nn::Linear text_projection_;
    nn::LayerNorm output_norm_, presence_norm_;
    nn::DecoderMlp box_head_, presence_head_, ref_point_head_, rpb_x_, rpb_y_;
    tensor::Tensor query_embed_, reference_points_, presence_token_;
    nn::DecoderMlp text_mlp_;
    nn::LayerNorm text_mlp_norm_;
    nn::Linear text_proj_, query_proj_;
    nn::Attention prompt_cross_attn_;
    nn::LayerNorm prompt_cross_attn_norm_;
    std::vector<nn::Conv2d> convs_;
    std::vector<GroupNorm> norms_;
    nn::Conv2d instance_projection_;
    std::vector<nn::Linear> mask_embedder_;
};

// The kept candidates' masks united (the per-pixel maximum, Hm·Wm logits row by row) and the
// best gated score in [0, 1]; nothing when no candidate's gated score is above `threshold`.
std::optional<std::pair<std::vector<float>, float>> merge(Output output, float threshold);

}  // namespace zorva::segment::detector
