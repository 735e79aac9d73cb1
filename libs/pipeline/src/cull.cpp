/*
 * Measures a picture for sorting: its share of clipped pixels, a sharpness score from 0 to 100,
 * and a signature for comparing it with another picture. Sharpness and signature both start from
 * luma, which averages the picture down to a small sRGB-encoded plane, so a change to its size or
 * weights shifts both results. The clipped share is counted on the full-size pixels instead.
 * Signatures have their mean removed and their length scaled to 1, which lets similarity be a
 * plain dot product.
 */
#include "zorva/pipeline/cull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zorva::pipeline::cull {

namespace {

// The source span [lo, hi) of output cell i of n over a side of `side` pixels.
std::pair<std::size_t, std::size_t> span_of(std::size_t i, std::size_t n, std::size_t side) {
    const std::size_t lo = side * i / n;
    // At least one pixel per cell, even when there are more cells than pixels: side 3 over 8 cells
    // gives [0, 1) for i = 1.
    const std::size_t hi = std::min(std::max(side * (i + 1) / n, lo + 1), side);
    return {lo, hi};
}

float srgb_encode(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

// The long side comes down to at most 512 and no side goes below 8: 6000 × 4000 becomes 512 × 341.
// The minimum of 8 is what sharpness and signature rely on.
raster::Plane luma(const raster::RgbImage& image) {
    const std::size_t W = std::max<std::size_t>(image.width(), 1), H = std::max<std::size_t>(image.height(), 1);
    const double s = std::min(512.0 / static_cast<double>(std::max(W, H)), 1.0);
    const auto side = [s](std::size_t v) {
        return std::max<std::size_t>(static_cast<std::size_t>(std::round(s * static_cast<double>(v))), 8);
    };
    const std::size_t w = side(W), h = side(H);
    raster::Plane out = raster::Plane::zeroed(w, h);
    if (image.empty()) return out;
    raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<float> row) {
        const auto [y0, y1] = span_of(y, h, H);
        for (std::size_t x = 0; x < w; ++x) {
            const auto [x0, x1] = span_of(x, w, W);
            double sum = 0;
            for (std::size_t sy = y0; sy < y1; ++sy)
                for (std::size_t sx = x0; sx < x1; ++sx) {
                    const raster::Rgb& p = image.at(sx, sy);
                    // Rec. 2020 luminance weights. The average is taken before srgb_encode,
                    // because averaging encoded values would darken cells with fine contrast.
                    sum += 0.2627f * p.r + 0.678f * p.g + 0.0593f * p.b;
                }
            row[x] = srgb_encode(static_cast<float>(sum / static_cast<double>((y1 - y0) * (x1 - x0))));
        }
    });
    return out;
}

float clipped(const raster::RgbImage& image) {
    if (image.empty()) return 0.0f;
    const std::size_t w = image.width();
    // One counter per row, so that parallel rows do not write to a shared total.
    std::vector<std::uint64_t> per_row(image.height(), 0);
    raster::par_rows(std::span<std::uint64_t>(per_row), 1, [&](std::size_t y, std::span<std::uint64_t> n) {
        for (std::size_t x = 0; x < w; ++x) {
            const raster::Rgb& p = image.at(x, y);
            // One bright channel is enough to count a pixel, while the dark test needs all three
            // low.
            const bool high = p.r >= 0.985f || p.g >= 0.985f || p.b >= 0.985f;
            const bool low = p.r <= 0.002f && p.g <= 0.002f && p.b <= 0.002f;
            n[0] += high || low;
        }
    });
    std::uint64_t total = 0;
    for (const auto n : per_row) total += n;
    return static_cast<float>(static_cast<double>(total) / static_cast<double>(image.pixel_count()));
}

float sharpness(const raster::RgbImage& image) {
    const raster::Plane l = luma(image);
    const std::size_t w = l.width(), h = l.height();
    constexpr std::size_t TILE = 16;
    // The interior (w − 2) × (h − 2) in tiles from its first pixel.
    const std::size_t tx = (w - 2 + TILE - 1) / TILE, ty = (h - 2 + TILE - 1) / TILE;
    std::vector<float> means(tx * ty);
    raster::par_rows(std::span<float>(means), tx, [&](std::size_t t, std::span<float> row) {
        // Rows 1 to h - 2 only, so that the Laplacian's neighbours exist; the last tile may be
        // smaller and is divided by its own area.
        const std::size_t y0 = 1 + t * TILE, y1 = std::min(y0 + TILE, h - 1);
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::size_t x0 = 1 + c * TILE, x1 = std::min(x0 + TILE, w - 1);
            double sum = 0;
            for (std::size_t y = y0; y < y1; ++y)
                for (std::size_t x = x0; x < x1; ++x) {
                    const float lap = 4.0f * l.at(x, y) - l.at(x - 1, y) - l.at(x + 1, y) - l.at(x, y - 1) - l.at(x, y + 1);
                    sum += static_cast<double>(lap * lap);
                }
            row[c] = static_cast<float>(sum / static_cast<double>((y1 - y0) * (x1 - x0)));
        }
    });
    const std::size_t n = means.size();
    // The 90th percentile tile, so a sharp subject on a blurred background can still score high:
    // 704 tiles give k = 633.
    const auto k = std::min(n - 1, static_cast<std::size_t>(std::floor(0.9f * static_cast<float>(n))));
    std::nth_element(means.begin(), means.begin() + static_cast<std::ptrdiff_t>(k), means.end());
    // Saturating map to 0..100: a tile mean of 0.012 gives about 63.
    return 100.0f * (1.0f - std::exp(-means[k] / 0.012f));
}

Signature signature(const raster::RgbImage& image) {
    const raster::Plane l = luma(image);
    const std::size_t w = l.width(), h = l.height();
    Signature s{};
    for (std::size_t r = 0; r < 8; ++r)
        for (std::size_t c = 0; c < 8; ++c) {
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t y = h * r / 8; y < h * (r + 1) / 8; ++y)
                for (std::size_t x = w * c / 8; x < w * (c + 1) / 8; ++x) {
                    sum += l.at(x, y);
                    ++count;
                }
            s[8 * r + c] = static_cast<float>(sum / static_cast<double>(std::max<std::size_t>(count, 1)));
        }
    // In double, so that equal cells (a flat picture) lose their mean exactly.
    double mean = 0;
    for (const float v : s) mean += v;
    mean /= 64.0;
    double squares = 0;
    for (float& v : s) {
        v = static_cast<float>(v - mean);
        squares += static_cast<double>(v) * v;
    }
    // The floor avoids dividing by zero on a flat picture, whose signature stays all zeros and so
    // has similarity 0 even with itself.
    const double norm = std::max(std::sqrt(squares), 1e-6);
    for (float& v : s) v = static_cast<float>(v / norm);
    return s;
}

float similarity(const Signature& a, const Signature& b) {
    float dot = 0;
    for (std::size_t i = 0; i < a.size(); ++i) dot += a[i] * b[i];
    // Rounding can push the product of two unit vectors slightly past 1.
    return std::clamp(dot, -1.0f, 1.0f);
}

}  // namespace zorva::pipeline::cull
