// A Decoded image into the working space, and into 8-bit sRGB for display.
#include "samples.h"
#include "zorva/codecs/decoded.h"
#include "zorva/color/transfer.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs {

using raster::Rgb;
using raster::Rgba8;

namespace {

// Into Rec. 2020 and over white, in place.
void make_working(raster::Image<Rgb>& img, const Decoded& d) {
    // A space without a name also compares unequal here and goes through its matrix.
    const bool convert = d.space.named != space::NamedSpace::Rec2020;
    const color::Mat3f m = convert ? d.space.to_space(color::REC2020).to_f32() : color::Mat3::identity().to_f32();
    // Alpha counts only if it matches the image's size; otherwise the image is treated as opaque.
    const float* a = d.alpha && d.alpha->width() == img.width() && d.alpha->height() == img.height()
                         ? d.alpha->pixels().data()
                         : nullptr;
    // Nothing to do: Rec. 2020 without alpha keeps its exact bits.
    if (!convert && !a) return;
    const std::size_t w = img.width();
    raster::par_rows(img.pixels(), w, [&](std::size_t y, std::span<Rgb> row) {
        const float* ar = a ? a + y * w : nullptr;
        for (std::size_t x = 0; x < row.size(); ++x) {
            Rgb p = row[x];
            if (convert) {
                const auto v = m.apply({p.r, p.g, p.b});
                p = Rgb{v[0], v[1], v[2]};
            }
            if (ar) {
                // The local bool convert does not hide the namespace, because a name before :: is
                // looked up among namespaces and types.
                const float k = convert::detail::clamp01(ar[x]);
                const float rest = 1.0f - k;
                // Blends linear light with white, after the matrix: black at alpha 0.5 gives 0 *
                // 0.5 + 0.5 = 0.5.
                p = Rgb{p.r * k + rest, p.g * k + rest, p.b * k + rest};
            }
            row[x] = p;
        }
    });
}

}  // namespace

raster::Image<Rgb> to_working(const Decoded& d) {
    raster::Image<Rgb> out = d.rgb;
    make_working(out, d);
    return out;
}

raster::Image<Rgb> to_working(Decoded&& d) {
    // Takes the pixels alone; d.space and d.alpha are still intact for make_working on the next
    // line.
    raster::Image<Rgb> out = std::move(d.rgb);
    make_working(out, d);
    return out;
}

raster::Image<Rgb> Decoded::to_working() const& { return codecs::to_working(*this); }
raster::Image<Rgb> Decoded::to_working() && { return codecs::to_working(std::move(*this)); }


// Unlike to_working, this keeps alpha as a fourth channel and does not blend the colour with
// white.
raster::Image<Rgba8> Decoded::to_srgb8() const {
    const color::Mat3f m = space.to_space(color::SRGB).to_f32();
    // An exact comparison, so a matrix that is merely close to identity is still applied.
    const bool identity = m == color::Mat3::identity().to_f32();
    const color::EncLut& lut = color::enc_lut();
    const std::size_t w = rgb.width(), h = rgb.height();
    raster::PixelVec<Rgba8> px(w * h);  // every pixel is written by its row
    const Rgb* src = rgb.pixels().data();
    const float* a = alpha && alpha->width() == w && alpha->height() == h ? alpha->pixels().data() : nullptr;
    raster::par_rows(std::span<Rgba8>(px), w, [&](std::size_t y, std::span<Rgba8> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            const Rgb p = src[y * w + x];
            std::array<float, 3> v{p.r, p.g, p.b};
            if (!identity) v = m.apply(v);
            std::uint8_t alpha8 = 255;
            if (a) {
                // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 128.0 and so
                // 128, and 1.0 gives 255.5 and so 255.
                const float k = convert::detail::clamp01(a[y * w + x]) * 255.0f + 0.5f;
                alpha8 = static_cast<std::uint8_t>(std::min(static_cast<int>(k), 255));
            }
            row[x] = Rgba8{color::encode_srgb8_with(lut, v[0]), color::encode_srgb8_with(lut, v[1]),
                           color::encode_srgb8_with(lut, v[2]), alpha8};
        }
    });
    return raster::Image<Rgba8>(w, h, std::move(px));
}

}  // namespace zorva::codecs
