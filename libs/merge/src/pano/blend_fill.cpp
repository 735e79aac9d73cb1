// The push-pull hole fill: premultiplied averages pushed down to one pixel, then pulled back up
// level by level, each level keeping its own colours where its alpha reaches 1.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "blend_rows.h"
#include "zorva/merge/pano/blend.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano::blend {

namespace {

// Alpha of a mask value: below 0 becomes 0, above 1 becomes 1 (a NaN stays).
float alpha_of(float m) { return m < 0.0f ? 0.0f : (m > 1.0f ? 1.0f : m); }

}  // namespace

// Fills the pixels whose mask is 0 or less with colours spread from the others, in place. An empty
// mask is a no-op; a mask shorter than the image throws.
void push_pull(Buf& buffer, std::span<const float> mask) {
    if (mask.empty()) return;
    const std::size_t pixels = buffer.width * buffer.height;
    if (mask.size() < pixels) {
        throw std::logic_error("push_pull: " + std::to_string(mask.size()) + " mask values for " + std::to_string(pixels) +
                               " pixels");
    }
    const bool every_positive = std::all_of(mask.begin(), mask.end(), [](float m) { return m > 0.0f; });
    const bool none_positive = std::none_of(mask.begin(), mask.end(), [](float m) { return m > 0.0f; });
    // With no holes there is nothing to fill, and with no positive pixel nothing to fill from, so
    // the buffer stays untouched.
    if (every_positive || none_positive) return;
    if (buffer.empty() || buffer.channels == 0 || buffer.data.size() != pixels * buffer.channels) {
        throw std::logic_error("push_pull: the buffer must hold at least one pixel and one channel");
    }

    const std::size_t c = buffer.channels, w = buffer.width;
    // The extra last channel carries alpha. Colours are premultiplied by it, so that hole pixels
    // add nothing to the averages in down.
    Buf level = Buf::unset(w, buffer.height, c + 1);
    raster::par_rows(std::span<float>(level.data), level.row_length(), [&](std::size_t y, std::span<float> out) {
        const float* in = buffer.row(y);
        const float* m = mask.data() + y * w;
        for (std::size_t x = 0; x < w; ++x) {
            const float a = alpha_of(m[x]);
            for (std::size_t ch = 0; ch < c; ++ch) out[x * (c + 1) + ch] = in[x * c + ch] * a;
            out[x * (c + 1) + c] = a;
        }
    });

    std::vector<Buf> kept;
    // Sizes halve rounding up until one pixel is left: 5 × 3, 3 × 2, 2 × 1, 1 × 1. The larger
    // levels stay in kept, finest first.
    while (level.width >= 2 || level.height >= 2) {
        kept.push_back(std::move(level));
        level = down(kept.back());
    }

    Buf pulled = Buf::unset(1, 1, c);
    const float top_alpha = level.data[c];
    // A single pixel remains, so alpha sits at index c. Dividing by it undoes the
    // premultiplication, and a negligible alpha gives black.
    for (std::size_t ch = 0; ch < c; ++ch) pulled.data[ch] = top_alpha > 1e-12f ? level.data[ch] / top_alpha : 0.0f;
    level = Buf();

    // Works back from the coarsest kept level. p refers into kept, so pop_back has to wait until
    // the level is finished.
    while (!kept.empty()) {
        Buf& p = kept.back();
        Buf next = Buf::unset(p.width, p.height, c);
        const UpTaps cols = up_taps(p.width, pulled.width), rows = up_taps(p.height, pulled.height);
        raster::par_rows(std::span<float>(next.data), next.row_length(), [&](std::size_t y, std::span<float> out) {
            up_row(pulled, cols, rows, y, out.data());
            const float* pre = p.row(y);
            for (std::size_t x = 0; x < p.width; ++x) {
                const float alpha = pre[x * (c + 1) + c];
                const float a = alpha < 1.0f ? alpha : 1.0f;  // a NaN alpha counts as 1
                for (std::size_t ch = 0; ch < c; ++ch) {
                    float& v = out[x * c + ch];
                    // On entry v holds the colour upsampled from the coarser level. With alpha
                    // 0.25, premultiplied 0.2 and v = 0.4, the level's own colour is 0.8 and the
                    // result is 0.25 × 0.8 + 0.75 × 0.4 = 0.5. The threshold avoids dividing by a
                    // vanishing alpha.
                    v = a > 1e-12f ? a * (pre[x * (c + 1) + ch] / alpha) + (1.0f - a) * v : (1.0f - a) * v;
                }
            }
        });
        pulled = std::move(next);
        kept.pop_back();
    }

    raster::par_rows(std::span<float>(buffer.data), buffer.row_length(), [&](std::size_t y, std::span<float> out) {
        const float* m = mask.data() + y * w;
        const float* r = pulled.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            // Pixels with a positive mask keep their original values, even where the mask is below
            // 1 and the pulled colour is a mixture.
            if (m[x] <= 0.0f) std::copy_n(r + x * c, c, out.begin() + static_cast<std::ptrdiff_t>(x * c));
        }
    });
}

}  // namespace zorva::merge::pano::blend
