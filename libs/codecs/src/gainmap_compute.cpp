// The gain map from two renditions: the mean log2 ratio over each block of source pixels,
// then quantised to bytes between the smallest and the largest gain.
#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/codecs/gainmap.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::gainmap {

namespace {

std::unexpected<Error> failure(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
    return std::unexpected(Error::encode(std::move(message), kind));
}

// Negative values and NaN count as 0.
float non_negative(float x) { return x > 0.0f ? x : 0.0f; }

struct Range {
    std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max()};
    std::array<float, 3> hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max()};
};

std::uint8_t quantise(float v, float lo, float hi, float gamma) {
    float x = (v - lo) / (hi - lo);
    if (std::isnan(x)) return 0;
    x = std::clamp(x, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::min(std::round(std::pow(x, gamma) * 255.0f), 255.0f));
}

}  // namespace

bool GainMapImage::well_formed() const {
    return (channels == 1 || channels == 3) && width != 0 && height != 0 &&
           pixels.size() / channels / width >= height;
}

std::expected<GainMap, Error> compute(std::span<const float> sdr, std::span<const float> hdr, std::size_t width,
                                      std::size_t height, const std::array<float, 3>& luma, const GainMapOptions& options) {
    std::size_t pixels = 0, floats = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, std::size_t{3}, &floats)) {
        return failure("gain map: image too large", base::ErrorKind::TooLarge);
    }
    if (pixels == 0 || sdr.size() < floats || hdr.size() < floats) {
        return failure("gain map: SDR and HDR renditions must match the image size");
    }
    const std::uint32_t s = options.scale;
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if ((s != 1 && s != 2 && s != 4) || !positive(options.gamma) || !positive(options.offset)) {
        return failure("gain map: scale must be 1, 2 or 4, gamma and offset positive");
    }
    const float k = options.offset;
    const std::size_t n = options.multi_channel ? 3 : 1;
    const std::size_t mw = (width + s - 1) / s, mh = (height + s - 1) / s;

    // Map rows in parallel, each keeping its own range; the ranges are merged in row order.
    std::vector<float> map(mw * mh * n);
    std::vector<Range> ranges(mh);
    raster::par_rows(std::span<float>(map), mw * n, [&](std::size_t my, std::span<float> row) {
        Range& r = ranges[my];
        const std::size_t y0 = my * s, y1 = std::min(y0 + s, height);
        for (std::size_t mx = 0; mx < mw; ++mx) {
            const std::size_t x0 = mx * s, x1 = std::min(x0 + s, width);
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (std::size_t y = y0; y < y1; ++y) {
                for (std::size_t x = x0; x < x1; ++x) {
                    const float* a = &sdr[(y * width + x) * 3];
                    const float* b = &hdr[(y * width + x) * 3];
                    if (n == 1) {
                        const float ys = luma[0] * a[0] + luma[1] * a[1] + luma[2] * a[2];
                        const float yh = luma[0] * b[0] + luma[1] * b[1] + luma[2] * b[2];
                        sum[0] += std::log2((k + non_negative(yh)) / (k + non_negative(ys)));
                    } else {
                        for (std::size_t c = 0; c < 3; ++c) sum[c] += std::log2((k + non_negative(b[c])) / (k + non_negative(a[c])));
                    }
                }
            }
            const auto count = static_cast<float>((y1 - y0) * (x1 - x0));
            for (std::size_t c = 0; c < n; ++c) {
                float v = sum[c] / count;
                if (!std::isfinite(v)) v = 0.0f;
                row[mx * n + c] = v;
                r.lo[c] = std::min(r.lo[c], v);
                r.hi[c] = std::max(r.hi[c], v);
            }
        }
    });
    Range all;
    for (const Range& r : ranges) {
        for (std::size_t c = 0; c < 3; ++c) {
            all.lo[c] = std::min(all.lo[c], r.lo[c]);
            all.hi[c] = std::max(all.hi[c], r.hi[c]);
        }
    }

    GainMap out;
    GainMapMeta& m = out.meta;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t from = n == 3 ? c : 0;
        m.gain_map_min[c] = std::min(all.lo[from], 0.0f);
        m.gain_map_max[c] = std::max(all.hi[from], m.gain_map_min[c] + 0.0001f);
        m.gamma[c] = options.gamma;
        m.offset_sdr[c] = k;
        m.offset_hdr[c] = k;
    }
    m.hdr_capacity_min = 0.0f;
    m.hdr_capacity_max = std::max({0.001f, m.gain_map_max[0], m.gain_map_max[1], m.gain_map_max[2]});
    m.multi_channel = options.multi_channel;
    m.use_base_color_space = true;

    GainMapImage& img = out.image;
    img.width = static_cast<std::uint32_t>(mw);
    img.height = static_cast<std::uint32_t>(mh);
    img.channels = static_cast<std::uint8_t>(n);
    img.pixels.resize(map.size());
    raster::par_rows(std::span<std::uint8_t>(img.pixels), mw * n, [&](std::size_t my, std::span<std::uint8_t> row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::size_t c = i % n;
            row[i] = quantise(map[my * mw * n + i], m.gain_map_min[c], m.gain_map_max[c], options.gamma);
        }
    });
    return out;
}

}  // namespace zorva::codecs::gainmap
