// Normalisation and development of a raw image: black and white levels, opcode lists,
// demosaicing, crop and pixel aspect.
#include <algorithm>
#include <array>
#include <cmath>

#include "guard.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/resample.h"
#include "zorva/raw/demosaic.h"
#include "zorva/raw/opcode_apply.h"
#include "zorva/raw/raw_image.h"
#include "zorva/raw/warp.h"

namespace zorva::raw {

// Works in a fixed order: the first opcode list on the full frame in raw units, then black and
// scale over the active area, then the second list on the scaled result. The object itself is left
// unchanged.
std::expected<Normalized, RawError> RawImage::normalized(const base::CancelFlag* cancel) const {
    return guarded([&]() -> std::expected<Normalized, RawError> {
        if (auto ok = check(true); !ok) return std::unexpected(ok.error());
        if (base::is_cancelled(cancel)) return std::unexpected(RawError::cancelled());
        const std::size_t spp = samples_per_pixel;
        std::vector<float> staged;
        if (!opcodes1.empty()) {
            // The float copy is made only when there are opcodes to run on it; otherwise staged
            // stays empty and the rows are read straight from data.
            staged = std::visit([](const auto& v) { return std::vector<float>(v.begin(), v.end()); }, data);
            opcodes::apply_list(opcodes1, staged, width, height, spp, cfa ? &*cfa : nullptr, 65535.0f);
        }
        // The scale uses the mean black although each sample has its own black subtracted, so one
        // factor per channel serves the whole image.
        const float mean = black.mean();
        std::vector<float> scale(spp);
        for (std::size_t p = 0; p < spp; ++p) {
            // Channels beyond the white list take its first entry.
            const float w = white.empty() ? 65535.0f : (p < white.size() ? white[p] : white[0]);
            // A white level at or below the mean black would divide by zero or flip the sign, so
            // the scale falls back to 1. With white 4095 and black 95 the scale is 1/4000, and a
            // sample of 2095 becomes 0.5.
            scale[p] = w - mean > 0 ? 1.0f / (w - mean) : 1.0f;
        }
        const Rect& a = active_area;
        Normalized n;
        n.width = a.width;
        n.height = a.height;
        n.samples_per_pixel = spp;
        n.samples = raster::PixelVec<float>(a.width * a.height * spp);  // every row written below
        // Without column deltas a row's blacks repeat every repeat_cols pixels: they are laid out
        // once per row over a span of whole repeats, and the row goes through it span by span
        // (the same sums as BlackLevel::at: the row delta added to the repeat's value).
        const std::size_t period = std::max<std::size_t>(black.repeat_cols, 1) * spp;
        constexpr std::size_t SPAN = 64;
        const bool repeating = black.delta_h.empty() && period <= SPAN;
        // The largest multiple of the period that fits: a period of 2 gives 64, one of 9 gives 63.
        // Longer periods than SPAN take the sample-by-sample path, which keeps span above zero in
        // the loop that steps by it.
        const std::size_t span = repeating ? SPAN / period * period : 0;
        const auto fill = [&](const auto& src) {
            return raster::par_rows(n.samples, a.width * spp, [&](std::size_t r, std::span<float> row) {
                // The source row spans the full width, so the active area's origin is added here.
                // Nothing is bounds-checked, so the area must lie inside the image.
                const auto* in = src.data() + ((a.y + r) * width + a.x) * spp;
                if (!repeating) {
                    for (std::size_t c = 0; c < a.width; ++c)
                        for (std::size_t p = 0; p < spp; ++p) {
                            const float v = static_cast<float>(in[c * spp + p]);
                            const float s = (v - black.at(c, r, p, spp)) * scale[p];
                            row[c * spp + p] = std::isfinite(s) ? s : 0.0f;
                        }
                    return;
                }
                std::array<float, SPAN> blacks, scales;
                // Only the first span entries are set; the loop below reads no further.
                for (std::size_t i = 0; i < span; ++i) {
                    blacks[i] = black.at(i / spp, r, i % spp, spp);
                    scales[i] = scale[i % spp];
                }
                const std::size_t count = row.size();
                // Each step is a whole number of repeats, so every block starts at the first
                // column of the pattern and can reuse the same blacks.
                for (std::size_t i0 = 0; i0 < count; i0 += span) {
                    const std::size_t m = std::min(span, count - i0);
                    float* out = row.data() + i0;
                    for (std::size_t i = 0; i < m; ++i) {
                        const float s = (static_cast<float>(in[i0 + i]) - blacks[i]) * scales[i];
                        // Infinities and NaNs become 0 here, before the second opcode list sees
                        // the samples.
                        out[i] = std::isfinite(s) ? s : 0.0f;
                    }
                }
            }, cancel);
        };
        const raster::Completion filled = !staged.empty() ? fill(staged) : std::visit(fill, data);
        if (filled == raster::Completion::Cancelled) return std::unexpected(RawError::cancelled());
        // The pattern has to follow the crop, since an odd origin starts on another colour: RGGB
        // moved by one column reads GRBG. It is set before the second list, which takes it as an
        // argument.
        if (cfa) n.cfa = cfa->shifted(a.x, a.y);
        opcodes::apply_list(opcodes2, n.samples, n.width, n.height, spp, n.cfa ? &*n.cfa : nullptr, 1.0f);
        return n;
    });
}

namespace {

// The demosaiced normalised samples, those let go before the picture is finished; with
// `release`, the mosaic goes once normalised.
std::expected<raster::Image<raster::Rgb>, RawError> developed(const RawImage& raw, RawData* release, std::uint8_t quality,
                                                            const base::CancelFlag* cancel) {
    return guarded([&]() -> std::expected<raster::Image<raster::Rgb>, RawError> {
        // The inner lambda ends the life of the normalised samples before finishing starts, which
        // lowers the peak memory.
        auto image = [&]() -> std::expected<raster::Image<raster::Rgb>, RawError> {
            auto n = raw.normalized(cancel);
            // The normalised samples are a separate buffer, so the mosaic can go now, and it goes
            // on failure too. The finishing step below reads no raw samples.
            if (release) *release = RawData{};
            if (!n) return std::unexpected(n.error());
            return demosaic::demosaic_spending(std::move(*n), quality, cancel);
        }();
        if (!image) return image;
        // Catches a cancel that arrived during demosaicing, before the work of cropping and
        // resizing.
        if (base::is_cancelled(cancel)) return std::unexpected(RawError::cancelled());
        return raw.finish_demosaiced(std::move(*image));
    });
}

}  // namespace

// Leaves the mosaic in place, so it can be called again, for instance with another quality.
std::expected<raster::Image<raster::Rgb>, RawError> RawImage::develop(std::uint8_t quality,
                                                                    const base::CancelFlag* cancel) const {
    return developed(*this, nullptr, quality, cancel);
}

std::expected<raster::Image<raster::Rgb>, RawError> RawImage::develop_releasing(std::uint8_t quality,
                                                                              const base::CancelFlag* cancel) {
    auto out = developed(*this, &data, quality, cancel);
    // Leaves data empty however the call above ended; the object cannot be developed a second
    // time.
    data = RawData{};
    return out;
}

raster::Image<raster::Rgb> RawImage::finish_demosaiced(raster::Image<raster::Rgb> image) const {
    // The third list runs on the whole image, before the crop moves the pixel coordinates.
    opcodes::apply_list3(opcodes3, image);
    const std::size_t W = image.width(), H = image.height();
    const Rect crop = default_crop.clipped(W, H);
    // An empty crop is ignored and the whole image is kept, the same choice as in develop_crop;
    // the two have to stay in step.
    if (crop.width != 0 && crop.height != 0 && crop != Rect{0, 0, W, H})
        image = std::move(image).into_crop(crop.x, crop.y, crop.width, crop.height);
    // An aspect within one percent of 1 counts as square. Otherwise the width stays and the height
    // is scaled: aspect 2 turns 1000 rows into 2000.
    if (!(std::fabs(pixel_aspect - 1.0f) < 0.01f)) {
        const double scaled = std::round(static_cast<double>(pixel_aspect) * static_cast<double>(image.height()));
        // Keeps at least one row when the scaled height rounds to zero.
        const std::size_t h = scaled >= 1.0 ? static_cast<std::size_t>(scaled) : 1;
        if (h != image.height())
            image = raster::resize(image, image.width(), h, raster::ResampleFilter::Mitchell);
    }
    return image;
}

Rect RawImage::develop_crop(std::size_t w, std::size_t h) const noexcept {
    const Rect c = default_crop.clipped(w, h);
    if (c.width == 0 || c.height == 0) return {0, 0, w, h};
    return c;
}

}  // namespace zorva::raw
