#include "zorva/raw/demosaic.h"

#include "zorva/base/large_pages_scope.h"

#include "zorva/raw/demosaic_ahd.h"
#include "zorva/raw/demosaic_bilinear.h"
#include "zorva/raw/demosaic_ppg.h"
#include "zorva/raw/demosaic_xtrans.h"

namespace zorva::raw::demosaic {

using raster::Image;
using raster::PixelVec;
using raster::Rgb;

namespace {

// width x height black pixels; a size no image can have gives an empty image instead.
Image<Rgb> black(std::size_t width, std::size_t height) {
    auto img = Image<Rgb>::try_zeroed(width, height);
    return img ? std::move(*img) : Image<Rgb>();
}

bool valid_pattern(const Cfa& cfa) noexcept {
    std::size_t cells = 0;
    return cfa.width >= 1 && cfa.height >= 1 && !__builtin_mul_overflow(cfa.width, cfa.height, &cells) &&
           cells == cfa.pattern.size();
}

// Pixel i from the i-th whole group of n samples, as far as the samples reach.
template <class F>
Image<Rgb> from_groups(const Normalized& in, std::size_t n, const base::CancelFlag* cancel, F&& pixel) {
    Image<Rgb> out = black(in.width, in.height);
    const std::size_t groups = std::min(out.pixel_count(), in.samples.size() / n);
    const float* s = in.samples.data();
    auto px = out.pixels();
    raster::par_rows(
        px.first(groups), in.width,
        [&](std::size_t y, std::span<Rgb> row) {
            const float* g = s + y * in.width * n;
            for (std::size_t x = 0; x < row.size(); ++x, g += n) row[x] = pixel(g);
        },
        cancel);
    return out;
}

}  // namespace

Method choose(const Cfa& cfa, std::size_t width, std::size_t height, std::uint8_t quality) noexcept {
    if (cfa.is_bayer()) {
        if (width < 4 || height < 4 || quality == 0) return Method::Bilinear;
        return quality == 1 ? Method::Ppg : Method::Ahd;
    }
    return quality == 0 ? Method::Bilinear : Method::Generic;
}

namespace {

Image<Rgb> demosaic_of(const Normalized& in, std::uint8_t quality, const base::CancelFlag* cancel, bool spend) {
    const std::size_t w = in.width, h = in.height, channels = in.samples_per_pixel;
    if (w == 0 || h == 0 || channels == 0) return black(w, h);

    if (channels == 1 && in.cfa) {
        std::size_t n = 0;
        if (!valid_pattern(*in.cfa) || __builtin_mul_overflow(w, h, &n) || in.samples.size() < n) return black(w, h);
        const Mosaic mosaic{std::span<const float>(in.samples.data(), n), *in.cfa, w, h, cancel, spend};
        switch (choose(*in.cfa, w, h, quality)) {
            case Method::Bilinear: return bilinear::bilinear(mosaic);
            case Method::Ppg: return ppg::ppg(mosaic);
            case Method::Ahd: return ahd::ahd(mosaic);
            case Method::Generic: return xtrans::generic(mosaic);
        }
    }
    if (channels == 1) return from_groups(in, 1, cancel, [](const float* g) { return Rgb{g[0], g[0], g[0]}; });
    if (channels == 2) return from_groups(in, 2, cancel, [](const float* g) { return Rgb{g[0], g[1], g[1]}; });
    return from_groups(in, channels, cancel, [](const float* g) { return Rgb{g[0], g[1], g[2]}; });
}

}  // namespace

Image<Rgb> demosaic(const Normalized& in, std::uint8_t quality, const base::CancelFlag* cancel) {
    return demosaic_of(in, quality, cancel, false);
}

Image<Rgb> demosaic_spending(Normalized in, std::uint8_t quality, const base::CancelFlag* cancel) {
    Image<Rgb> out = demosaic_of(in, quality, cancel, true);
    // The mosaic goes back to the system, not to the free list: its pages went as they were
    // read, and kept, its mapping would count as memory the develop holds.
    const base::KeepNoLargeBuffers gone;
    in = Normalized{};
    return out;
}

}  // namespace zorva::raw::demosaic
