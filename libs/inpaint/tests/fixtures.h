/*
 * Makes small reproducible float pictures with a hole mask, and the comparisons and reference
 * masks that the tests check results against. A test first makes a picture, whose mask starts
 * empty, then adds shapes to it; the shapes only set mask entries, so several of them join into
 * one hole area. The level masks are derived from the finished mask and have to be made again if
 * it changes.
 */
#pragma once
// Small images and holes shared by the inpainting tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "zorva/inpaint/patchmatch.h"

namespace inpaint_test {

// A cancel check that never asks to stop.
inline const zorva::inpaint::patchmatch::CancelFn never = [] { return false; };

// Pixels are stored row by row with the channels of a pixel side by side, so value c of (x, y) is
// at (y * width + x) * channels + c. The mask has one entry per pixel, and nonzero means to be
// filled.
struct Picture {
    std::size_t width = 0, height = 0, channels = 0;
    std::vector<float> pixels;
    std::vector<std::uint8_t> hole;
};

// Uniform noise in [0, 1), reproducible from `seed`.
inline std::vector<float> noise(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    // The standard fixes the engine's sequence but not the distribution's, so the values may
    // differ between standard libraries.
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> out(count);
    for (float& v : out) v = u(rng);
    return out;
}

// A smooth colour field with some structure, plus optional noise.
inline Picture smooth_picture(std::size_t w, std::size_t h, std::size_t channels, float noise_amount = 0.0f,
                              unsigned seed = 7) {
    Picture p{w, h, channels, std::vector<float>(w * h * channels), std::vector<std::uint8_t>(w * h, 0)};
    const auto n = noise(w * h * channels, seed);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            for (std::size_t c = 0; c < channels; ++c) {
                const float fx = static_cast<float>(x) / static_cast<float>(w);
                const float fy = static_cast<float>(y) / static_cast<float>(h);
                const float base = 0.5f + 0.3f * std::sin(3.0f * fx + 1.7f * static_cast<float>(c)) *
                                              std::cos(2.0f * fy - 0.5f * static_cast<float>(c));
                const std::size_t i = (y * w + x) * channels + c;
                // The noise is centred: an amount of 0.4 moves a value by at most 0.2 either way.
                p.pixels[i] = base + noise_amount * (n[i] - 0.5f);
            }
        }
    }
    return p;
}

// Stripes and checks: texture PatchMatch can copy.
inline Picture textured_picture(std::size_t w, std::size_t h, std::size_t channels, unsigned seed = 3) {
    Picture p{w, h, channels, std::vector<float>(w * h * channels), std::vector<std::uint8_t>(w * h, 0)};
    const auto n = noise(w * h * channels, seed);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            for (std::size_t c = 0; c < channels; ++c) {
                // Bands are 5 pixels wide and move 2 pixels left per row; odd channels have the
                // levels swapped. At (7, 0), 7 / 5 = 1 gives 0.8 in channel 0 and 0.2 in channel
                // 1.
                const float stripe = ((x + 2 * y) / 5 + c) % 2 == 0 ? 0.2f : 0.8f;
                const std::size_t i = (y * w + x) * channels + c;
                p.pixels[i] = stripe + 0.05f * n[i];
            }
        }
    }
    return p;
}

// Measures from pixel centres and includes the edge. With centre (25, 20) and radius 5, pixel (29,
// 20) is in (4.5² + 0.5² = 20.5) and (30, 20) is out. Parts beyond the picture are cut off.
inline void add_disc(Picture& p, double cx, double cy, double radius) {
    for (std::size_t y = 0; y < p.height; ++y) {
        for (std::size_t x = 0; x < p.width; ++x) {
            const double dx = static_cast<double>(x) + 0.5 - cx, dy = static_cast<double>(y) + 0.5 - cy;
            if (dx * dx + dy * dy <= radius * radius) p.hole[y * p.width + x] = 1;
        }
    }
}

// Pixels nearer than the inner radius stay known, which leaves an island inside the hole.
inline void add_ring(Picture& p, double cx, double cy, double inner, double outer) {
    for (std::size_t y = 0; y < p.height; ++y) {
        for (std::size_t x = 0; x < p.width; ++x) {
            const double dx = static_cast<double>(x) + 0.5 - cx, dy = static_cast<double>(y) + 0.5 - cy;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= outer * outer && d2 >= inner * inner) p.hole[y * p.width + x] = 1;
        }
    }
}

// The end column and row are excluded: 2, 2, 5, 5 marks 3 x 3 pixels.
inline void add_rect(Picture& p, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
    for (std::size_t y = y0; y < y1 && y < p.height; ++y) {
        for (std::size_t x = x0; x < x1 && x < p.width; ++x) p.hole[y * p.width + x] = 1;
    }
}

inline std::size_t hole_count(const Picture& p) {
    std::size_t n = 0;
    for (auto v : p.hole) n += v ? 1 : 0;
    return n;
}

inline bool same_bits(std::span<const float> a, std::span<const float> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The masks a level's Solver is made with, worked out window by window.
struct LevelMasks {
    // No pixel has both flags, but one near the border with no hole in reach has neither.
    std::vector<std::uint8_t> source_ok, active;
    std::vector<zorva::inpaint::patchmatch::Match> sources;
};

inline LevelMasks masks_by_windows(const Picture& p, int r) {
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    LevelMasks m{std::vector<std::uint8_t>(p.hole.size(), 0), std::vector<std::uint8_t>(p.hole.size(), 0), {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool touches = false;
            for (int dy = -r; dy <= r && !touches; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    // Positions outside the picture count as free of holes, so a border pixel is
                    // active only if a real hole pixel is in reach.
                    if (qx >= 0 && qy >= 0 && qx < w && qy < h && p.hole[qy * w + qx]) {
                        touches = true;
                        break;
                    }
                }
            }
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            if (touches) {
                m.active[i] = 1;
            } else if (x >= r && y >= r && x + r < w && y + r < h) {
                m.source_ok[i] = 1;
                // A source needs its whole window inside: with r = 3 and width 10, x runs from 3
                // to 6. Row order matters, because random starting matches are picked by index.
                m.sources.push_back({x, y});
            }
        }
    }
    return m;
}

}  // namespace inpaint_test
