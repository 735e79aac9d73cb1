// The Laplacian-pyramid blender: tiles decomposed level by level into the canvas pyramid, and
// the collapse. The doubled levels are never stored: each row of a band or of a collapsed
// level takes the doubled values of its own row as it goes, which gives the same values as
// subtracting or adding a stored up() and holds no canvas- or tile-sized buffer for it.
#include <stdexcept>
#include <string>
#include <utility>

#include "blend_rows.h"
#include "zorva/merge/pano/blend.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano::blend {

namespace {

void require_tile(const Buf& image, const Buf& weight) {
    const auto size = [](const Buf& b) {
        return std::to_string(b.width) + " x " + std::to_string(b.height) + " x " + std::to_string(b.channels);
    };
    if (image.channels != 3 || weight.channels != 1 || image.width != weight.width || image.height != weight.height ||
        image.width == 0 || image.height == 0 || image.data.size() != image.width * image.height * 3 ||
        weight.data.size() != weight.width * weight.height) {
        throw std::logic_error("Blender::add: a tile needs a non-empty 3-channel image and a 1-channel weight of its size, not " +
                               size(image) + " and " + size(weight));
    }
}

// The canvas rows of a level [first, end) that a tile of `rows` rows at row offset y reaches.
std::span<float> reached_rows(Buf& level, std::size_t y, std::size_t rows) {
    if (y >= level.height) return {};
    const std::size_t end = std::min(level.height, y + rows);
    return std::span<float>(level.row(y), (end - y) * level.row_length());
}

void require_unfinished(const std::vector<Buf>& bands, std::size_t levels, const char* what) {
    if (bands.size() != levels + 1) throw std::logic_error(std::string(what) + ": the blender is already finished");
}

}  // namespace

Blender::Blender(std::size_t width, std::size_t height, std::size_t levels) : levels_(levels), width_(width), height_(height) {
    if (levels >= 8 * sizeof(std::size_t)) throw std::logic_error("Blender: " + std::to_string(levels) + " levels is too many");
    bands_.reserve(levels + 1);
    weights_.reserve(levels + 1);
    for (std::size_t k = 0; k <= levels; ++k) {
        bands_.emplace_back(width >> k, height >> k, 3);
        weights_.emplace_back(width >> k, height >> k, 1);
    }
}

void Blender::add(std::size_t x, std::size_t y, Buf image, Buf weight) {
    require_unfinished(bands_, levels_, "Blender::add");
    require_tile(image, weight);
    Buf g = std::move(image), w = std::move(weight);
    for (std::size_t k = 0; k <= levels_; ++k) {
        Buf g_next, w_next;
        UpTaps cols, rows;
        if (k < levels_) {
            g_next = down(g);
            w_next = down(w);
            cols = up_taps(g.width, g_next.width);
            rows = up_taps(g.height, g_next.height);
        }
        Buf& band = bands_[k];
        Buf& sum = weights_[k];
        const std::size_t xk = x >> k, yk = y >> k;
        const std::size_t columns = xk < band.width ? std::min(g.width, band.width - xk) : 0;
        const auto reached = reached_rows(band, yk, g.height);
        if (columns > 0 && !reached.empty()) {
            raster::par_rows(reached, band.row_length(), [&](std::size_t i, std::span<float> out) {
                const std::size_t j = i;  // the tile's row
                const float* gi = g.row(j);
                const float* wi = w.row(j);
                std::vector<float> doubled;
                if (k < levels_) {
                    doubled.resize(g.row_length());
                    up_row(g_next, cols, rows, j, doubled.data());
                }
                float* b = out.data() + xk * 3;
                float* s = sum.row(yk + i) + xk;
                for (std::size_t c = 0; c < columns; ++c) {
                    const float wv = wi[c];
                    if (wv <= 0) continue;
                    for (std::size_t ch = 0; ch < 3; ++ch) {
                        const float v = k < levels_ ? gi[c * 3 + ch] - doubled[c * 3 + ch] : gi[c * 3 + ch];
                        b[c * 3 + ch] += wv * v;
                    }
                    s[c] += wv;
                }
            });
        }
        g = std::move(g_next);
        w = std::move(w_next);
    }
}

Buf Blender::finish() && {
    require_unfinished(bands_, levels_, "Blender::finish");
    std::vector<Buf> bands = std::move(bands_), weights = std::move(weights_);
    bands_.clear();
    weights_.clear();
    // Level k is normalised and the doubled coarser result added in place; an empty coarser
    // level (a canvas side shorter than 2^levels) adds nothing.
    for (std::size_t k = levels_ + 1; k-- > 0;) {
        Buf& level = bands[k];
        const Buf& sum = weights[k];
        const Buf* coarser = k < levels_ && !bands[k + 1].empty() ? &bands[k + 1] : nullptr;
        UpTaps cols, rows;
        if (coarser) {
            cols = up_taps(level.width, coarser->width);
            rows = up_taps(level.height, coarser->height);
        }
        raster::par_rows(std::span<float>(level.data), std::max<std::size_t>(level.row_length(), 1),
                         [&](std::size_t y, std::span<float> out) {
                             std::vector<float> doubled;
                             if (coarser) {
                                 doubled.resize(level.row_length());
                                 up_row(*coarser, cols, rows, y, doubled.data());
                             }
                             const float* s = sum.row(y);
                             for (std::size_t x = 0; x < level.width; ++x) {
                                 const float wv = s[x];
                                 for (std::size_t ch = 0; ch < 3; ++ch) {
                                     float& v = out[x * 3 + ch];
                                     v = wv > 1e-8f ? v / wv : 0.0f;
                                     if (coarser) v = v + doubled[x * 3 + ch];
                                 }
                             }
                         });
        if (k < levels_) {
            bands[k + 1] = Buf();
            weights[k + 1] = Buf();
        }
    }
    return std::move(bands[0]);
}

}  // namespace zorva::merge::pano::blend
