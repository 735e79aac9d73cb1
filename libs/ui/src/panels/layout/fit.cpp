// The layout image brought down to the texture limit. Colour is weighted by alpha, so that
// transparent areas keep clean edges. The Mitchell resize runs in bands of output rows: each
// band turns the source rows it needs into premultiplied floats and resizes them across, then
// down, straight into the 8-bit result. The sums are those of the whole-picture resize, taken
// in the same order, so the result is the same; the floats of a band stay within a few MiB.

#include <algorithm>
#include <cmath>

#include "zorva/raster/resample.h"
#include "zorva/ui/panels/layout/overlay.h"

namespace zorva::ui::panels::layout_overlay {

namespace {

using raster::Rgba;
using raster::Rgba8;

// Floats of the source rows one band holds at most (one band row always fits).
constexpr std::size_t BAND_BYTES = std::size_t{16} << 20;

Rgba premultiplied(Rgba8 p) {
    const float a = static_cast<float>(p.a) / 255.0f;
    return {static_cast<float>(p.r) * a, static_cast<float>(p.g) * a, static_cast<float>(p.b) * a, a};
}

// Colour is divided by the alpha its sum carries: where the filter overshoots beside a hard
// edge (alpha above 1) the colour overshot with it, and only the stored alpha is clamped.
Rgba8 straight(const Rgba& p) {
    const float a = std::clamp(p.a, 0.0f, 1.0f);
    const auto channel = [&p, a](float v) {
        if (a <= 0.0001f) return std::uint8_t{0};
        return static_cast<std::uint8_t>(std::clamp(std::round(v / std::max(p.a, a)), 0.0f, 255.0f));
    };
    return {channel(p.r), channel(p.g), channel(p.b), static_cast<std::uint8_t>(std::round(255.0f * a))};
}

std::size_t fitted_side(std::size_t side, std::size_t max_side, std::size_t longer) {
    const double v = std::round(static_cast<double>(side) * static_cast<double>(max_side) / static_cast<double>(longer));
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(v, 1.0)), 1, max_side);
}

}  // namespace

std::expected<raster::Rgba8Image, std::string> fit_within(raster::Rgba8Image image, std::size_t max_side) {
    return fit_within(std::move(image), max_side, BAND_BYTES);
}

std::expected<raster::Rgba8Image, std::string> fit_within(raster::Rgba8Image image, std::size_t max_side,
                                                          std::size_t band_bytes) {
    const std::size_t sw = image.width(), sh = image.height();
    if (sw == 0 || sh == 0) return std::unexpected(std::string("the layout image is empty"));
    max_side = std::max<std::size_t>(max_side, 1);
    const std::size_t longer = std::max(sw, sh);
    if (longer <= max_side) return image;
    const std::size_t W = fitted_side(sw, max_side, longer), H = fitted_side(sh, max_side, longer);

    const auto across = raster::weights(sw, W, raster::ResampleFilter::Mitchell);
    const auto down = raster::weights(sh, H, raster::ResampleFilter::Mitchell);
    raster::PixelVec<Rgba8> out(W * H);
    const std::span<const Rgba8> src = image.pixels();
    const std::size_t row_bytes = W * sizeof(Rgba);

    std::vector<Rgba> band;
    for (std::size_t y0 = 0; y0 < H;) {
        // The output rows of this band and the source rows they read.
        const std::size_t lo = down[y0].first;
        std::size_t hi = lo + down[y0].taps.size(), y1 = y0 + 1;
        while (y1 < H) {
            const std::size_t next = std::max(hi, down[y1].first + down[y1].taps.size());
            if ((next - lo) * row_bytes > band_bytes) break;
            hi = next;
            ++y1;
        }
        band.resize((hi - lo) * W);
        // Across: each source row, premultiplied, to W samples.
        raster::par_rows(std::span<Rgba>(band), W, [&](std::size_t r, std::span<Rgba> row) {
            const Rgba8* in = src.data() + (lo + r) * sw;
            for (std::size_t x = 0; x < W; ++x) {
                const auto& e = across[x];
                Rgba acc{0, 0, 0, 0};
                for (std::size_t k = 0; k < e.taps.size(); ++k) {
                    const float w = e.taps[k];
                    const Rgba s = premultiplied(in[e.first + k]);
                    acc = {acc.r + w * s.r, acc.g + w * s.g, acc.b + w * s.b, acc.a + w * s.a};
                }
                row[x] = acc;
            }
        });
        // Down: each output row of the band from the rows across, back to straight bytes.
        raster::par_rows(std::span<Rgba8>(out).subspan(y0 * W, (y1 - y0) * W), W, [&](std::size_t r, std::span<Rgba8> row) {
            const auto& e = down[y0 + r];
            std::vector<Rgba> acc(W, Rgba{0, 0, 0, 0});
            for (std::size_t k = 0; k < e.taps.size(); ++k) {
                const float w = e.taps[k];
                const Rgba* s = band.data() + (e.first + k - lo) * W;
                for (std::size_t x = 0; x < W; ++x)
                    acc[x] = {acc[x].r + w * s[x].r, acc[x].g + w * s[x].g, acc[x].b + w * s[x].b, acc[x].a + w * s[x].a};
            }
            for (std::size_t x = 0; x < W; ++x) row[x] = straight(acc[x]);
        });
        y0 = y1;
    }
    return raster::Rgba8Image(W, H, std::move(out));
}

}  // namespace zorva::ui::panels::layout_overlay
