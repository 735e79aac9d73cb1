/*
 * Sharpens finished images for their output medium with an unsharp mask: each pixel is pushed away
 * from a blurred copy of its surroundings. The target and amount select a blur radius and a
 * strength, and a shared routine does the arithmetic on float RGB. The two entry points, for 8-bit
 * RGBA and for deep images, convert their samples to that form, run the routine and write the
 * result back in place. When no sharpening applies they leave the image untouched.
 */
#include "zorva/engine/export/sharpen.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "zorva/pipeline/output.h"
#include "zorva/raster/par_rows.h"

namespace zorva::engine::export_ {

using raster::Rgb;

namespace {

// The radius counts pixels on either side of the centre, so the blur spans 2 * radius + 1 samples;
// the strength scales the difference that is added back.
struct Mask {
    std::ptrdiff_t radius;
    float strength;
};

std::optional<Mask> mask_for(SharpenFor target, SharpenAmount amount) {
    float base = 0;
    std::ptrdiff_t radius = 0;
    switch (target) {
        case SharpenFor::None: return std::nullopt;
        case SharpenFor::Screen: radius = 1, base = 0.35f; break;
        case SharpenFor::Matte: radius = 2, base = 0.6f; break;
        case SharpenFor::Glossy: radius = 1, base = 0.5f; break;
    }
    // Any amount other than Low or High keeps the base strength. Matte ranges from 0.36 at Low to
    // 0.9 at High.
    const float factor = amount == SharpenAmount::Low ? 0.6f : amount == SharpenAmount::High ? 1.5f : 1.0f;
    return Mask{radius, base * factor};
}

// Halves away from zero, then clamped.
template <class T>
T to_code(float v, float max) {
    return static_cast<T>(std::clamp(std::round(v), 0.0f, max));
}

}  // namespace

// For Screen at the middle amount, take columns 100, 100, 200, 200 that are the same in every row.
// The third pixel's blur is 500 / 3, about 166.7, so it becomes 200 + 33.3 * 0.35, about 211.7;
// the second falls to about 88.3. Results are not clamped here and may leave the sample range,
// which the callers deal with.
std::optional<std::vector<Rgb>> unsharp(std::size_t width, std::size_t height, std::span<const Rgb> pixels,
                                        SharpenFor target, SharpenAmount amount) {
    const auto mask = mask_for(target, amount);
    if (!mask || width <= 2 || height <= 2 || pixels.size() != width * height) return std::nullopt;
    const std::ptrdiff_t r = mask->radius;
    const float taps = static_cast<float>(2 * r + 1);
    const auto w = static_cast<std::ptrdiff_t>(width);
    const auto h = static_cast<std::ptrdiff_t>(height);

    std::vector<Rgb> across(pixels.size());
    // The box blur is split into a horizontal and a vertical pass, costing two short sums per
    // pixel instead of a full square. Each call writes only its own row.
    raster::par_rows(std::span<Rgb>(across), width, [&](std::size_t y, std::span<Rgb> row) {
        const Rgb* in = pixels.data() + y * width;
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            Rgb sum{0, 0, 0};
            // Positions past the border repeat the edge pixel, so the divisor stays the same
            // everywhere: at x = 0 with radius 2 the columns read are 0, 0, 0, 1, 2.
            for (std::ptrdiff_t k = -r; k <= r; ++k) sum = sum + in[std::clamp<std::ptrdiff_t>(x + k, 0, w - 1)];
            row[static_cast<std::size_t>(x)] = {sum.r / taps, sum.g / taps, sum.b / taps};
        }
    });
    std::vector<Rgb> out(pixels.size());
    // Starts only once the first pass has filled every row, because it reads rows above and below
    // its own.
    raster::par_rows(std::span<Rgb>(out), width, [&](std::size_t y, std::span<Rgb> row) {
        for (std::size_t x = 0; x < width; ++x) {
            Rgb sum{0, 0, 0};
            for (std::ptrdiff_t k = -r; k <= r; ++k) {
                const auto yy = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(y) + k, 0, h - 1));
                sum = sum + across[yy * width + x];
            }
            const Rgb blurred{sum.r / taps, sum.g / taps, sum.b / taps};
            const Rgb v = pixels[y * width + x];
            row[x] = v + (v - blurred) * mask->strength;
        }
    });
    return out;
}

void output_sharpen(raster::Rgba8Image& image, SharpenFor target, SharpenAmount amount) {
    // Leaves early to spare the float copy when the target asks for no sharpening.
    if (!mask_for(target, amount)) return;
    const auto px = image.pixels();
    std::vector<Rgb> in(px.size());
    for (std::size_t i = 0; i < px.size(); ++i)
        in[i] = {static_cast<float>(px[i].r), static_cast<float>(px[i].g), static_cast<float>(px[i].b)};
    const auto out = unsharp(image.width(), image.height(), in, target, amount);
    if (!out) return;
    for (std::size_t i = 0; i < px.size(); ++i) {
        // Alpha is not written, so it keeps its value.
        px[i].r = to_code<std::uint8_t>((*out)[i].r, 255.0f);
        px[i].g = to_code<std::uint8_t>((*out)[i].g, 255.0f);
        px[i].b = to_code<std::uint8_t>((*out)[i].b, 255.0f);
    }
}

void output_sharpen_deep(pipeline::output::DeepImage& image, SharpenFor target, SharpenAmount amount) {
    if (!mask_for(target, amount)) return;
    const std::size_t n = image.width * image.height;
    // The visitor is compiled for each sample type the image can hold; samples are interleaved,
    // three to a pixel.
    std::visit(
        [&](auto& samples) {
            using S = typename std::remove_reference_t<decltype(samples)>::value_type;
            // A buffer too short for the stated size is left as it is, since the loops below index
            // up to n * 3.
            if (samples.size() < n * 3) return;
            std::vector<Rgb> in(n);
            for (std::size_t i = 0; i < n; ++i)
                in[i] = {static_cast<float>(samples[3 * i]), static_cast<float>(samples[3 * i + 1]),
                         static_cast<float>(samples[3 * i + 2])};
            const auto out = unsharp(image.width, image.height, in, target, amount);
            if (!out) return;
            for (std::size_t i = 0; i < n; ++i) {
                const float c[3] = {(*out)[i].r, (*out)[i].g, (*out)[i].b};
                for (int k = 0; k < 3; ++k) {
                    // Float samples are floored at zero but have no upper limit, so values above
                    // the nominal white survive; integer samples are rounded and clamped to 65535.
                    if constexpr (std::is_same_v<S, float>)
                        samples[3 * i + k] = c[k] > 0.0f ? c[k] : 0.0f;  // a NaN fails the test too
                    else
                        samples[3 * i + k] = to_code<std::uint16_t>(c[k], 65535.0f);
                }
            }
        },
        image.samples);
}

}  // namespace zorva::engine::export_
