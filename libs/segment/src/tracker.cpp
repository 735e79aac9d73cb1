// The tracker's construction from its weights, the Fourier position encodings, the per-image
// features and the click encoding.

#include "zorva/segment/tracker.h"

#include <cmath>
#include <string>

namespace zorva::segment::tracker {
namespace {

using tensor::Tensor;

// Builds the tracker from its weights and prepares what the decoder consumes. `create` loads each
// part in turn and returns at the first failure, so a half-filled tracker never reaches the
// caller. Two Fourier matrices are read: one is used up at once to compute the image position
// table, the other is kept for encoding clicks. After that, `features` projects the backbone's
// levels once per image, and `encode_clicks` turns points into rows of the same width as the
// decoder's tokens. The row and channel orders fixed here are relied on by the decoding code.
constexpr float TWO_PI = 6.2831855f;
constexpr tensor::Conv2dParams POINTWISE{1, 0, 1};
constexpr tensor::ConvTranspose2dParams UP{2, 0, 0, 1};

template <class T>
std::expected<T, Error> lift(std::expected<T, tensor::Error> r) {
    return lifted(std::move(r));
}

}  // namespace

// `matrix` is two rows of n: the first n weights apply to x, the next n to y. Inputs in 0..1 are
// stretched to -1..1, and the result holds n sines followed by n cosines. The centre point (0.5,
// 0.5) maps to x = y = 0, so it gives n zeros and then n ones.
std::vector<float> Fourier::encode(float u, float v) const {
    const std::size_t n = matrix.size() / 2;
    const float x = 2.0f * u - 1.0f, y = 2.0f * v - 1.0f;
    std::vector<float> out(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        const float a = (x * matrix[k] + y * matrix[n + k]) * TWO_PI;
        out[k] = std::sin(a);
        out[n + k] = std::cos(a);
    }
    return out;
}

// Reads a 2 by width/2 matrix as `width` flat floats, row after row, which is the layout
// `Fourier::encode` indexes. An encoding is then `width` long, provided `width` is even.
std::expected<std::vector<float>, Error> read_vec(const tensor::WeightView& view, std::string_view name,
                                                  std::size_t width) {
    auto t = view.get({2, width / 2}, name);
    if (!t) return std::unexpected(Error(t.error()));
    return nn::to_vec(*t);
}

std::expected<Tracker, Error> Tracker::create(const tensor::WeightView& view, const Config& config) {
    Tracker t;
    t.config_ = config;
    t.device_ = view.device();
    const std::size_t d = config.width, g = config.grid;

    auto image_matrix = read_vec(view, "shared_image_embedding.positional_embedding", d);
    if (!image_matrix) return std::unexpected(image_matrix.error());
    const Fourier image{std::move(*image_matrix)};
    std::vector<float> pe;
    pe.reserve(g * g * d);
    for (std::size_t r = 0; r < g; ++r)
        for (std::size_t c = 0; c < g; ++c) {
            // Each grid cell is encoded at its centre: with g = 4, column 0 gives 0.125 and column
            // 3 gives 0.875. The column feeds u and the row feeds v, and cell (r, c) lands in row
            // r * g + c, the same order `decode` gets when it flattens the embedding.
            const auto e = image.encode((float(c) + 0.5f) / float(g), (float(r) + 0.5f) / float(g));
            pe.insert(pe.end(), e.begin(), e.end());
        }
    auto image_pe = lift(Tensor::from_vec(std::move(pe), {1, g * g, d}, t.device_));
    if (!image_pe) return std::unexpected(image_pe.error());
    t.image_pe_ = std::move(*image_pe);

    const auto decoder = view.push("mask_decoder");
    const auto transformer = decoder.push("transformer");
    for (std::size_t i = 0; i < 2; ++i) {
        // Only block 0 is told to skip adding position to its self-attention, because its queries
        // are still the very tokens that `decode` also passes as their position encoding.
        auto b = TwoWayBlock::create(transformer.push("layers").push(std::to_string(i)), i == 0, config);
        if (!b) return std::unexpected(b.error());
        t.blocks_.push_back(std::move(*b));
    }

    std::vector<Tensor> tokens;
    // The order is a contract with `decode`: after joining, row 0 is the object score token, row 1
    // the IoU token and rows 2 to 5 the four mask tokens. Reordering this list would send tokens
    // to the wrong heads without any shape error.
    for (auto [name, rows] : {std::pair{"obj_score_token.weight", 1}, {"iou_token.weight", 1}, {"mask_tokens.weight", 4}}) {
        auto w = decoder.get({std::size_t(rows), d}, name);
        if (!w) return std::unexpected(Error(w.error()));
        tokens.push_back(std::move(*w));
    }
    auto joined = lift(tensor::cat(tokens, 0));
    if (!joined) return std::unexpected(joined.error());
    t.output_tokens_ = std::move(*joined);

    const auto prompt = view.push("prompt_encoder");
    // Clicks use the matrix stored under the prompt encoder, read separately from the one used for
    // the image grid above.
    auto prompt_matrix = read_vec(prompt, "shared_embedding.positional_embedding", d);
    if (!prompt_matrix) return std::unexpected(prompt_matrix.error());
    t.prompt_.matrix = std::move(*prompt_matrix);
    auto point = prompt.get({4, d}, "point_embed.weight");
    if (!point) return std::unexpected(Error(point.error()));
    // Kept as host floats, since `encode_clicks` adds these rows on the CPU before it makes a
    // tensor.
    t.point_embed_ = nn::to_vec(*point);
    auto not_a_point = prompt.get({1, d}, "not_a_point_embed.weight");
    if (!not_a_point) return std::unexpected(Error(not_a_point.error()));
    t.not_a_point_ = nn::to_vec(*not_a_point);
    auto no_mask = prompt.get({1, d}, "no_mask_embed.weight");
    if (!no_mask) return std::unexpected(Error(no_mask.error()));
    // Shaped as one value per channel so that `decode` can broadcast it over the whole g by g
    // embedding.
    auto no_mask_4d = lift(no_mask->reshape({1, d, 1, 1}));
    if (!no_mask_4d) return std::unexpected(no_mask_4d.error());
    t.no_mask_embed_ = std::move(*no_mask_4d);

    // These 1x1 convolutions cut the two finer levels to the channel counts that come out of the
    // second and first upscaling steps, so that `decode` can add them there.
    auto s0 = nn::Conv2d::load(d, config.finest(), 1, POINTWISE, decoder.push("conv_s0"));
    if (!s0) return std::unexpected(s0.error());
    t.conv_s0_ = std::move(*s0);
    auto s1 = nn::Conv2d::load(d, config.middle(), 1, POINTWISE, decoder.push("conv_s1"));
    if (!s1) return std::unexpected(s1.error());
    t.conv_s1_ = std::move(*s1);

    auto final_attn =
        nn::Attention::named(d, config.cross(), config.heads, "o_proj", transformer.push("final_attn_token_to_image"));
    if (!final_attn) return std::unexpected(final_attn.error());
    t.final_attn_ = std::move(*final_attn);
    auto final_norm = nn::ln(d, transformer.push("layer_norm_final_attn"), 1e-5f);
    if (!final_norm) return std::unexpected(final_norm.error());
    t.final_norm_ = std::move(*final_norm);
    // Kernel 2 with stride 2 doubles each side. The two upscalings together take the g by g grid
    // to 4g by 4g while the channels fall from `width` to `middle` to `finest`.
    auto up1 = nn::ConvTranspose2d::load(d, config.middle(), 2, UP, decoder.push("upscale_conv1"));
    if (!up1) return std::unexpected(up1.error());
    t.upscale1_ = std::move(*up1);
    auto up_norm = nn::ln(config.middle(), decoder.push("upscale_layer_norm"), 1e-6f);
    if (!up_norm) return std::unexpected(up_norm.error());
    t.upscale_norm_ = std::move(*up_norm);
    auto up2 = nn::ConvTranspose2d::load(config.middle(), config.finest(), 2, UP, decoder.push("upscale_conv2"));
    if (!up2) return std::unexpected(up2.error());
    t.upscale2_ = std::move(*up2);
    for (std::size_t i = 0; i < 4; ++i) {
        // One network per mask token. Its output width must equal the channels of the upscaled
        // image, because `decode` multiplies the two together.
        auto h = nn::FeedForward::create(d, d, config.finest(), 3, false,
                                         decoder.push("output_hypernetworks_mlps").push(std::to_string(i)));
        if (!h) return std::unexpected(h.error());
        t.hypernetworks_.push_back(std::move(*h));
    }
    // Four outputs, one IoU estimate per candidate mask, in the order of the mask tokens.
    auto iou = nn::FeedForward::create(d, d, 4, 3, true, decoder.push("iou_prediction_head"));
    if (!iou) return std::unexpected(iou.error());
    t.iou_head_ = std::move(*iou);
    auto score = nn::FeedForward::create(d, d, 1, 3, false, decoder.push("pred_obj_score_head"));
    if (!score) return std::unexpected(score.error());
    t.score_head_ = std::move(*score);
    return t;
}

// Levels run from finest to coarsest. The first two are projected for the upscaling path, the
// third is passed on unchanged as the embedding, and further levels are ignored. For the additions
// in `decode` to fit, their sides must be 4g, 2g and g.
std::expected<Features, Error> Tracker::features(std::span<const Tensor> levels) const {
    if (levels.size() < 3) return std::unexpected(model_error("tracker needs three feature levels"));
    auto finest = conv_s0_.forward(levels[0]);
    if (!finest) return std::unexpected(finest.error());
    auto middle = conv_s1_.forward(levels[1]);
    if (!middle) return std::unexpected(middle.error());
    return Features{levels[2], std::move(*finest), std::move(*middle)};
}

// Returns (1, clicks + 1, width): one row per click in the given order, then one closing row. With
// no clicks the result is that closing row alone, so the tensor is never empty.
std::expected<Tensor, Error> Tracker::encode_clicks(std::span<const Click> clicks) const {
    const std::size_t d = config_.width;
    const float side = float(config_.input);
    std::vector<float> values;
    values.reserve((clicks.size() + 1) * d);
    for (const Click& c : clicks) {
        // Clicks are fractions of the image side. They are scaled to pixels, moved by half a pixel
        // and scaled back: with a side of 1000, x = 0.25 becomes 250.5 / 1000 = 0.2505.
        std::vector<float> e = prompt_.encode((c.x * side + 0.5f) / side, (c.y * side + 0.5f) / side);
        // Row 0 of the point embedding marks an excluding click and row 1 an including one; the
        // other two loaded rows are not used here.
        const float* row = point_embed_.data() + (c.include ? d : 0);
        for (std::size_t k = 0; k < d; ++k) e[k] += row[k];
        values.insert(values.end(), e.begin(), e.end());
    }
    values.insert(values.end(), not_a_point_.begin(), not_a_point_.end());
    return lift(Tensor::from_vec(std::move(values), {1, clicks.size() + 1, d}, device_));
}

}  // namespace zorva::segment::tracker
