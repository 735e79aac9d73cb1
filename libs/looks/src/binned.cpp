// Work on the binned raw of the fit proxies: its clip marks, its resampling through the raw's
// lens geometry, and the mapping of camera RGB into working colour.

#include <cmath>
#include <limits>

#include "binned.h"
#include "zorva/looks/proxies.h"

namespace zorva::looks {

namespace {

// Works on a raw image reduced by a whole factor: it marks clipped pixels, resamples the image
// through a radial lens polynomial, and turns camera RGB into working colour. The resampling goes
// from binned pixels to active-area coordinates and back, so it must assume the same covered
// region and factor as the binning did. Positions with no source become NaN, while the other two
// steps change pixel values in place and keep the size.
constexpr double RADIUS_FLOOR = 1e-9;

}  // namespace

raster::RgbImage clip_mask(raster::RgbImage image) {
    image.map_in_place([](raster::Rgb p) {
        // One clipped channel marks the whole pixel. A NaN channel compares false and so does not
        // count as clipped.
        const bool clipped = p.r >= CLIP_LEVEL || p.g >= CLIP_LEVEL || p.b >= CLIP_LEVEL;
        const float v = clipped ? 1.0f : 0.0f;
        return raster::Rgb{v, v, v};
    });
    return image;
}

std::optional<raster::RgbImage> into_lens_geometry(const raster::RgbImage& image, const raw::RawImage& raw,
                                                   std::size_t factor, const LensGeometry& lens) {
    const std::size_t aw = raw.active_area.width, ah = raw.active_area.height;
    const raw::Rect c = raw.default_crop.clipped(aw, ah);
    // The region the binning covered: the crop, or the whole active area when the crop is
    // narrower or lower than one block.
    const bool crop = factor > 0 && c.width >= factor && c.height >= factor;
    const std::size_t ox = crop ? c.x : 0, oy = crop ? c.y : 0;
    const std::size_t rw = crop ? c.width : aw, rh = crop ? c.height : ah;
    const std::size_t w = image.width(), h = image.height();
    // The integer division drops a partial last block: a region 100 wide at factor 8 must come
    // with an image 12 wide.
    if (factor == 0 || w != rw / factor || h != rh / factor || aw < 2 || ah < 2 || w == 0 || h == 0)
        return std::nullopt;

    const double cx = static_cast<double>(aw - 1) * lens.cx, cy = static_cast<double>(ah - 1) * lens.cy;
    double radius = 0;
    // The farthest corner from the optical centre sets the unit radius, so the squared radius
    // below stays within 0 to 1 over the active area.
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, std::pair{static_cast<double>(aw - 1), 0.0},
                                std::pair{0.0, static_cast<double>(ah - 1)},
                                std::pair{static_cast<double>(aw - 1), static_cast<double>(ah - 1)}})
        radius = std::max(radius, std::hypot(px - cx, py - cy));
    radius = std::max(radius, RADIUS_FLOOR);
    const auto& k = lens.coefficients;
    const double f = static_cast<double>(factor);
    const double fox = static_cast<double>(ox), foy = static_cast<double>(oy);
    const double wmax = static_cast<double>(w) - 0.5, hmax = static_cast<double>(h) - 0.5;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    raster::RgbImage out(w, h, raster::PixelVec<raster::Rgb>(w * h));
    raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<raster::Rgb> row) {
        for (std::size_t x = 0; x < w; ++x) {
            // The centre of the block in full-size pixel indices: at factor 2 with no crop offset,
            // x = 0 gives 0.5, midway between pixels 0 and 1.
            const double px = fox + (static_cast<double>(x) + 0.5) * f - 0.5;
            const double py = foy + (static_cast<double>(y) + 0.5) * f - 0.5;
            const double dx = px - cx, dy = py - cy;
            const double r2 = (dx * dx + dy * dy) / (radius * radius);
            // Horner form of k0 + k1 r^2 + k2 r^4 + k3 r^6; a scale of 1 leaves the position where
            // it is.
            const double scale = k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
            const double sx = cx + dx * scale, sy = cy + dy * scale;
            // Undoes the block mapping above, leaving pixel centres at half-integers: with scale
            // 1, nx is x + 0.5.
            const double nx = (sx + 0.5 - fox) / f, ny = (sy + 0.5 - foy) / f;
            // Only positions between the outermost pixel centres are sampled; the rest become NaN,
            // so no edge colour is stretched outwards.
            row[x] = nx >= 0.5 && nx <= wmax && ny >= 0.5 && ny <= hmax
                         ? image.sample_bilinear(static_cast<float>(nx), static_cast<float>(ny))
                         : raster::Rgb{nan, nan, nan};
        }
    });
    return out;
}

void map_to_working_colour(raster::RgbImage& image, const raw::color::CameraTransform& transform) {
    // An exposure of 1 doubles the channels. The gains belong to camera channels, so they are
    // applied before the matrix mixes them; nothing is clamped here.
    const float g = std::exp2(static_cast<float>(transform.baseline_exposure));
    const float wr = g * transform.gains[0], wg = g * transform.gains[1], wb = g * transform.gains[2];
    const color::Mat3 m = transform.matrix;
    image.map_in_place([&](raster::Rgb p) {
        const auto o = m.apply_f32({wr * p.r, wg * p.g, wb * p.b});
        return raster::Rgb{o[0], o[1], o[2]};
    });
}

}  // namespace zorva::looks
