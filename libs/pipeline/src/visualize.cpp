// Drawing the overlays into a finished picture.

#include <algorithm>
#include <cmath>

#include "oklab.h"
#include "zorva/color/transfer.h"
#include "zorva/pipeline/colorops.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/visualize.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::visualize {

namespace {

using raster::Rgba8;

// The weights sum to 1, so a grey pixel keeps its level. They are applied to the encoded bytes
// directly, and the result stays on the 0 to 255 scale.
float byte_luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// The clamp must come before the cast, because converting a float outside the byte range is
// undefined; -3 becomes 0.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

template <class Kernel>
void each_row(raster::Rgba8Image& picture, Kernel&& kernel) {
    // The kernels in this file write to their own row only, so the order in which rows run does
    // not matter.
    raster::par_rows(picture.pixels(), picture.width(), kernel);
}

// Selected colours keep their colour, everything else turns grey.
void draw_point_range(raster::Rgba8Image& picture, const colorops::PointK& k) {
    static const color::Mat3f srgb_to_2020 = color::SRGB.to_space(color::REC2020).to_f32();
    each_row(picture, [&](std::size_t, std::span<Rgba8> row) {
        for (Rgba8& p : row) {
            // The weight is judged in Oklab on decoded, linear values, while the greying below
            // mixes the encoded bytes.
            const auto lab = oklab::from_rgb(srgb_to_2020.apply(
                {color::decode_srgb8(p.r), color::decode_srgb8(p.g), color::decode_srgb8(p.b)}));
            const float w = k.weight(lab[0], std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]), std::atan2(lab[2], lab[1]));
            const float l = byte_luma(p.r, p.g, p.b);
            // A weight of 1 keeps the byte and 0 gives the pixel's luma. For (200, 100, 50) the
            // luma is 117.65, so a weight of 0.5 turns red into 158.8, stored as 159.
            const auto mix = [&](std::uint8_t v) { return to_byte(l + (static_cast<float>(v) - l) * w); };
            p = {mix(p.r), mix(p.g), mix(p.b), p.a};
        }
    });
}

// White where the luminance departs from its blurred neighbourhood by more than the threshold.
void draw_spots(raster::Rgba8Image& picture, std::uint8_t amount, double scale) {
    if (picture.empty()) return;
    // The luma is copied out first because the last pass overwrites the picture it was read from.
    raster::Plane plane(picture.width(), picture.height(), raster::PixelVec<float>(picture.pixel_count()));
    const std::span<const Rgba8> px = picture.pixels();
    const std::size_t w = picture.width();
    raster::par_rows(plane.pixels(), w, [&](std::size_t y, std::span<float> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            const Rgba8& p = px[y * w + x];
            row[x] = byte_luma(p.r, p.g, p.b) / 255.0f;
        }
    });
    // The blur grows with the scale but never drops under 0.8: a scale of 1000 gives 6, and 100
    // would give 0.6 and is raised.
    const raster::Plane blurred = raster::gaussian(plane, std::fmax(static_cast<float>(scale * 0.006), 0.8f));
    const float o = 1.0f - static_cast<float>(std::min<std::uint8_t>(amount, 100)) / 100.0f;
    // A larger amount lowers the threshold: 0 gives 0.21, 50 gives 0.06, and 100 or more gives
    // 0.01.
    const float t = 0.2f * o * o + 0.01f;
    each_row(picture, [&](std::size_t y, std::span<Rgba8> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            const std::size_t i = y * w + x;
            const std::uint8_t v = std::fabs(plane.pixels()[i] - blurred.pixels()[i]) > t ? 255 : 0;
            row[x] = {v, v, v, 255};
        }
    });
}

// The alpha is indexed with the picture's width, so both must have the same size; apply ensures
// this for both kinds of mask. The colour and the amount matter only to the two tinting views.
void draw_mask(raster::Rgba8Image& picture, const raster::Plane& alpha, Rgb8 rgb, std::uint8_t amount, MaskView view) {
    const float a = static_cast<float>(std::min<std::uint8_t>(amount, 100)) / 100.0f;
    const std::array<float, 3> colour{static_cast<float>(rgb.r), static_cast<float>(rgb.g), static_cast<float>(rgb.b)};
    const std::size_t w = picture.width();
    each_row(picture, [&](std::size_t y, std::span<Rgba8> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            // The inner fmax turns a NaN alpha into 0, so such a pixel counts as unmasked.
            const float m = std::fmin(std::fmax(alpha.pixels()[y * w + x], 0.0f), 1.0f);
            Rgba8& p = row[x];
            std::array<float, 3> c{static_cast<float>(p.r), static_cast<float>(p.g), static_cast<float>(p.b)};
            if (view == MaskView::ColorOnBw) c.fill(byte_luma(c[0], c[1], c[2]));
            for (std::size_t k = 0; k < 3; ++k) {
                switch (view) {
                    case MaskView::Color:
                    // With a mask of 0.5 and an amount of 50 the channel moves a quarter of the
                    // way: 100 towards 255 gives 138.75, stored as 139.
                    case MaskView::ColorOnBw: c[k] = c[k] + (colour[k] - c[k]) * m * a; break;
                    case MaskView::ImageOnBlack: c[k] = c[k] * m; break;
                    case MaskView::ImageOnWhite: c[k] = c[k] * m + (1.0f - m) * 255.0f; break;
                    case MaskView::WhiteOnBlack: c[k] = m * 255.0f; break;
                }
            }
            p = {to_byte(c[0]), to_byte(c[1]), to_byte(c[2]), 255};
        }
    });
}

// Equal pixel counts would not do: a 200 × 100 plane read with a width of 100 would mix up its
// rows.
bool same_size(const raster::Plane& a, const raster::Rgba8Image& p) {
    return a.width() == p.width() && a.height() == p.height();
}

// The per-pixel largest of the alphas of the picture's size (a NaN loses to a number).
std::optional<raster::Plane> union_of(std::span<const raster::Plane> alphas, const raster::Rgba8Image& picture) {
    std::optional<raster::Plane> out;
    for (const raster::Plane& a : alphas) {
        if (!same_size(a, picture)) continue;
        if (!out) {
            out = a;
            continue;
        }
        auto both = out->zip_map(a, [](float x, float y) { return std::fmax(x, y); });
        // The dereference relies on both planes having the picture's size, which the same_size
        // check above has established.
        out = std::move(*both);
    }
    return out;
}

}  // namespace

// Draws the one overlay in place. The picture stays as it was when the point index is past the
// end, the single alpha is null or of another size, or none of the alphas fits.
void apply(raster::Rgba8Image& picture, const Overlay& overlay, const Plan& plan, const raster::Plane* alpha,
           std::span<const raster::Plane> alphas) {
    if (const auto* o = std::get_if<PointColorRange>(&overlay.kind)) {
        const auto& points = plan.settings->point_colors();
        if (o->index < points.size()) draw_point_range(picture, colorops::PointK::make(points[o->index]));
    } else if (const auto* o = std::get_if<Spots>(&overlay.kind)) {
        draw_spots(picture, o->amount, plan.scale);
    } else if (const auto* o = std::get_if<SingleMask>(&overlay.kind)) {
        if (alpha && same_size(*alpha, picture)) draw_mask(picture, *alpha, o->rgb, o->amount, o->view);
    } else if (const auto* o = std::get_if<AllMasks>(&overlay.kind)) {
        if (auto all = union_of(alphas, picture)) draw_mask(picture, *all, o->rgb, o->amount, o->view);
    }
}

// The deep values are three floats per pixel in the picture's row order; any other length leaves
// the picture untouched.
void hdr_range(raster::Rgba8Image& picture, std::span<const float> deep, const std::array<float, 3>& luma) {
    if (deep.size() != picture.pixel_count() * 3) return;
    static constexpr std::array<std::array<float, 3>, 4> BANDS{
        {{255, 214, 92}, {255, 150, 40}, {235, 64, 52}, {214, 60, 210}}};
    const std::size_t w = picture.width();
    each_row(picture, [&](std::size_t y, std::span<Rgba8> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            const float* d = deep.data() + 3 * (y * w + x);
            const float lum = luma[0] * d[0] + luma[1] * d[1] + luma[2] * d[2];
            Rgba8& p = row[x];
            const float q = 0.55f * byte_luma(p.r, p.g, p.b);
            if (lum > 1.0f) {
                // One band per stop above 1: 1.5 falls in the first, 5 in the third (log2 is
                // 2.32), and 8 or more in the last. Since lum is above 1 the logarithm is not
                // negative, so the cast to an index is valid. A NaN luminance fails the comparison
                // and is drawn grey.
                const auto& band = BANDS[static_cast<std::size_t>(std::fmin(std::floor(std::log2(lum)), 3.0f))];
                p = {to_byte(0.25f * q + 0.75f * band[0]), to_byte(0.25f * q + 0.75f * band[1]),
                     to_byte(0.25f * q + 0.75f * band[2]), p.a};
            } else {
                const std::uint8_t g = to_byte(q);
                p = {g, g, g, p.a};
            }
        }
    });
}

}  // namespace zorva::pipeline::visualize
