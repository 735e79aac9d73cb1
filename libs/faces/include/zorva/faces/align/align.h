#pragma once
// Cutting a face out of a picture into the small upright picture a recogniser takes: a
// similarity fitted from the five landmarks to a reference face, or a centred box, then one
// resampler with supersampling and bilinear interpolation. Pictures are packed 8-bit R, G, B
// triples, row by row; a refusal gives nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::faces::align {

// In a picture's pixels, x to the right, y downwards.
struct Point {
    float x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Maps (x, y) to (a·x − b·y + tx, b·x + a·y + ty).
struct Similarity {
    float a = 1, b = 0, tx = 0, ty = 0;
    friend bool operator==(const Similarity&, const Similarity&) = default;
};

struct Picture {
    std::span<const std::uint8_t> rgb;
    std::size_t width = 0, height = 0;
};

// The reference face of a 112 × 112 recogniser input: the eyes on the picture's left and
// right, the nose tip, the mouth corners on the left and right.
inline constexpr std::array<Point, 5> TEMPLATE{{{38.2946f, 51.6963f},
                                                {73.5318f, 51.5014f},
                                                {56.0252f, 71.7366f},
                                                {41.5493f, 92.3655f},
                                                {70.7299f, 92.2041f}}};

inline constexpr std::size_t MAX_SIDE = 4096;

// The least-squares similarity from `from` onto `to` (never a reflection).
std::optional<Similarity> fit_similarity(std::span<const Point> from, std::span<const Point> to);

// The W × H face whose landmarks (in the detector's order) land on the template scaled to W × H.
std::optional<std::vector<std::uint8_t>> align_to_template(const Picture& picture, const std::array<Point, 5>& landmarks,
                                                           std::size_t out_width, std::size_t out_height);

// The W × H cut-out centred on the box, a square of `factor` times its longer side filling the
// output's shorter side.
std::optional<std::vector<std::uint8_t>> crop_box(const Picture& picture, std::size_t out_width, std::size_t out_height,
                                                  float x0, float y0, float x1, float y1, float factor);

// The picture resampled through `to_output` into W × H; edges repeat outside the picture.
std::optional<std::vector<std::uint8_t>> warp(const Picture& picture, const Similarity& to_output, std::size_t out_width,
                                              std::size_t out_height);

}  // namespace zorva::faces::align
