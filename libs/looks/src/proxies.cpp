// The fit proxies of a raw photo. Made on every raw load, so nothing is demosaiced: the raw is
// binned by an even factor to at most 384 pixels and the preview decoded with a 384-pixel hint;
// the rest works on small images.

#include <algorithm>
#include <cmath>

#include "binned.h"
#include "zorva/looks/alignment.h"
#include "zorva/looks/proxies.h"
#include "zorva/raster/resample.h"

namespace zorva::looks {

namespace {

constexpr std::uint64_t DECODE_PIXEL_LIMIT = 128'000'000;
constexpr double SMALLEST_STORED_SIDE = 384;
constexpr double ASPECT_TOLERANCE = 0.02;
constexpr std::size_t SMALLEST_CROPPED_SIDE = 16;
constexpr std::size_t BINNING_TARGET = 384;
constexpr std::size_t LINEAR_RAW_BOX = 384;

using raster::ResampleFilter;

bool aspect_matches(double w, double h, double ref_w, double ref_h) {
    // The tolerance is relative: 1.52 against 1.5 is off by about 0.013 and matches, while 4:3
    // against 3:2 is off by 0.11 and does not.
    return std::abs((w / h) / (ref_w / ref_h) - 1.0) <= ASPECT_TOLERANCE;
}

std::size_t nearest(double v) { return static_cast<std::size_t>(std::lround(v)); }

// The preview brought to the crop: as it is when it shows the crop, cut to it when it shows
// the whole active area; nothing when it shows neither.
std::optional<raster::RgbImage> framed_preview(raster::RgbImage p, const raw::Rect& crop, std::size_t aw,
                                               std::size_t ah) {
    const double pw = static_cast<double>(p.width()), ph = static_cast<double>(p.height());
    // Tested first, so when crop and active area have nearly the same shape the preview counts as
    // showing the crop.
    if (aspect_matches(pw, ph, static_cast<double>(crop.width), static_cast<double>(crop.height))) return p;
    if (aw == 0 || ah == 0 || !aspect_matches(pw, ph, static_cast<double>(aw), static_cast<double>(ah)))
        return std::nullopt;
    // Scales the crop into preview pixels. For an active area of 6000 x 4000 and a preview of 1500
    // x 1000 both scales are 0.25, so a crop of 5600 x 3150 at (200, 425) becomes 1400 x 788 at
    // (50, 106).
    const double sx = pw / static_cast<double>(aw), sy = ph / static_cast<double>(ah);
    const std::size_t w = nearest(sx * static_cast<double>(crop.width)),
                      h = nearest(sy * static_cast<double>(crop.height));
    const std::size_t x = nearest(sx * static_cast<double>(crop.x)), y = nearest(sy * static_cast<double>(crop.y));
    if (w < SMALLEST_CROPPED_SIDE || h < SMALLEST_CROPPED_SIDE || x + w > p.width() || y + h > p.height())
        return std::nullopt;
    return std::move(p).into_crop(x, y, w, h);
}

// The raw rendered cheaply: binned, or for a linear raw developed and boxed down.
std::optional<raster::RgbImage> rendering(const raw::RawImage& raw, std::size_t factor) {
    // The result has two levels: an outer failure ends the attempt, while an empty inner value
    // leads on to the linear raw below.
    auto binned = raw.develop_binned(factor, CLIP_LEVEL);
    if (!binned) return std::nullopt;
    if (*binned) return std::move(**binned);
    if (raw.samples_per_pixel != 3 || raw.cfa) return std::nullopt;
    auto developed = raw.develop(0);
    if (!developed) return std::nullopt;
    return raster::fit(*developed, LINEAR_RAW_BOX, LINEAR_RAW_BOX, ResampleFilter::Box);
}

std::vector<std::uint8_t> flags_of(const raster::RgbImage& mask, std::size_t w, std::size_t h) {
    // A box average rises above zero as soon as one set mask pixel falls under it, so a single
    // clipped pixel flags the whole proxy pixel.
    const raster::RgbImage small = raster::resize(mask, w, h, ResampleFilter::Box);
    std::vector<std::uint8_t> flags;
    flags.reserve(small.pixels().size());
    for (const raster::Rgb& p : small.pixels()) flags.push_back(p.r > 0.0f ? 1 : 0);
    return flags;
}

}  // namespace

std::size_t binning_factor(std::size_t longer_side) {
    // Rounds up, with a minimum of 2, and then up to even. A side of 2500 gives 7, then 8, and is
    // binned to about 312 pixels; 6000 gives 16 and 375.
    const std::size_t n = std::max<std::size_t>((longer_side + BINNING_TARGET - 1) / BINNING_TARGET, 2);
    return n + n % 2;
}

codecs::DecodeOptions preview_decode_options() {
    codecs::DecodeOptions options;
    options.max_pixels = DECODE_PIXEL_LIMIT;
    options.fit_within = std::pair{PREVIEW_DECODE_HINT, PREVIEW_DECODE_HINT};
    return options;
}

// Brings raw and preview to the same framing and size, with a clip flag for each pixel. Any step
// that cannot be done returns nothing, except lens mapping and CR3 framing, which are left out
// when they fail.
std::optional<FitProxies> proxies(const raw::RawImage& raw, codecs::Decoded decoded,
                                  const raw::color::CameraTransform& transform, std::size_t size,
                                  const std::optional<LensGeometry>& lens, double minimum_preview_scale) {
    const std::size_t aw = raw.active_area.width, ah = raw.active_area.height;
    const raw::Rect crop = raw.default_crop.clipped(aw, ah);
    if (minimum_preview_scale > 0) {
        // Compares stored size, not decoded size, which the decode hint may have reduced. A scale
        // of 0.5 on a 6000-pixel crop asks for 3000 pixels; a scale of 0.05 would ask for 300 and
        // is raised to 384. Zero turns the test off.
        const double need = std::max(minimum_preview_scale * static_cast<double>(std::max(crop.width, crop.height)),
                                     SMALLEST_STORED_SIDE);
        if (need > static_cast<double>(std::max(decoded.source_width, decoded.source_height))) return std::nullopt;
    }
    raster::RgbImage whole = std::move(decoded).to_working();
    if (whole.width() == 0 || whole.height() == 0 || crop.width == 0 || crop.height == 0) return std::nullopt;
    auto preview = framed_preview(std::move(whole), crop, aw, ah);
    if (!preview) return std::nullopt;

    const std::size_t factor = binning_factor(std::max(crop.width, crop.height));
    auto binned = rendering(raw, factor);
    if (!binned) return std::nullopt;
    raster::RgbImage b = std::move(*binned);
    // Taken before the colour transform, which mixes channels and would blur which of them had
    // clipped.
    raster::RgbImage mask = clip_mask(b);
    raster::RgbImage p = std::move(*preview);

    const bool cr3 = raw.format == raw::RawFormat::Cr3;
    std::optional<raster::RgbImage> lens_b, lens_mask;
    if (cr3) {
        // Image, mask and preview must turn together, and the mask must follow the same framing as
        // the image, or the flags would land on other pixels.
        b = std::move(b).into_oriented(raw.orientation);
        mask = std::move(mask).into_oriented(raw.orientation);
        p = std::move(p).into_oriented(raw.orientation);
        map_to_working_colour(b, transform);
        if (const auto framing = estimate_cr3_framing(b, p)) {
            b = align_cr3_framing(b, *framing);
            mask = align_cr3_framing(mask, *framing);
        }
    } else if (lens) {
        lens_b = into_lens_geometry(b, raw, factor, *lens);
        lens_mask = into_lens_geometry(mask, raw, factor, *lens);
        // The lens version is used only when both image and mask could be mapped.
        if (!lens_b || !lens_mask) lens_b.reset(), lens_mask.reset();
    }

    raster::RgbImage r = raster::fit(b, size, size, ResampleFilter::Box);
    // Resized to exactly r's dimensions, because collect_pairs and structure_agrees both refuse
    // proxies of different sizes.
    raster::RgbImage q = raster::resize(p, r.width(), r.height(), ResampleFilter::Box);
    if (lens_b) {
        // Scored on camera RGB, before the working colour.
        raster::RgbImage r2 = raster::fit(*lens_b, size, size, ResampleFilter::Box);
        raster::RgbImage q2 = raster::resize(p, r2.width(), r2.height(), ResampleFilter::Box);
        // A tie keeps the unmapped version. Image, preview and mask are replaced together, since
        // r2 may differ from r in size.
        if (alignment(r2, q2) > alignment(r, q)) {
            r = std::move(r2);
            q = std::move(q2);
            mask = std::move(*lens_mask);
        }
    }
    // Has to follow the choice above, as it depends on the final mask and size.
    std::vector<std::uint8_t> flags = flags_of(mask, r.width(), r.height());
    // The CR3 branch has already mapped its colours before estimating the framing; mapping again
    // would apply the transform twice.
    if (!cr3) map_to_working_colour(r, transform);
    return FitProxies{std::move(r), std::move(q), std::move(flags)};
}

}  // namespace zorva::looks
