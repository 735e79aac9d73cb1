// The CR3 framing: a CR3's embedded JPEG may frame the picture with a slightly different zoom
// and centre than the raw rendering. A small zoom and shift is searched under which the raw
// side's edges point the way the preview's do, on 96-pixel images whatever the raw's size, and
// kept only when it also holds on edges left out of the search.

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "zorva/looks/luma.h"
#include "zorva/looks/alignment.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/raster/resample.h"

namespace zorva::looks {

namespace {

// Estimates a small zoom and shift between the raw rendering and the preview by comparing the
// directions of their edges, and resamples an image under the result. Both pictures are reduced to
// one small size, strong preview edges become features, and a coarse grid followed by a finer one
// looks for the framing with the best agreement. A third of the features take no part in the
// search and must confirm the gain. Search and resampling share one mapping, with offsets held as
// fractions of the size, so a framing found on the small images applies to larger ones.
constexpr std::size_t ESTIMATE_SIDE = 96;
constexpr std::size_t SMALLEST_SIDE = 16;
constexpr float EDGE_FLOOR = 0.03f;
constexpr float FEATURE_DARKEST = 0.02f;
constexpr float FEATURE_BRIGHTEST = 0.9f;
constexpr std::size_t LEAST_FEATURES = 192;
constexpr float RAW_GRADIENT_FLOOR = 0.01f;
// Edges stronger than this all weigh the same, so a few hard contours cannot decide the result
// alone.
constexpr float WEIGHT_CAP = 0.25f;
constexpr float BORDER = 1.5f;
constexpr std::size_t LEAST_USED = 64;
constexpr double ACCEPT_FLOOR = 0.9;
constexpr double ACCEPT_GAIN = 0.04;

// An edge in the reduced preview: its luma differences, the centre of its pixel, and the length of
// the gradient.
struct Feature {
    float gx, gy;
    float px, py;
    float m;
    bool held_out;
};

// Holds references, so the gradients and features must outlive it.
struct Frame {
    std::size_t w, h;
    const raster::RgbImage& gradients;
    const std::vector<Feature>& features;
};

// Where a preview position lands in the raw rendering's frame.
std::array<float, 2> mapped(const Cr3Framing& f, float px, float py, float w, float h) {
    // Scales about the picture's centre, then shifts. At width 96, scale 1.02 and no offset, px =
    // 0.5 lands at 48 - 48.45 = -0.45, just outside the frame.
    return {(f.offset[0] + 0.5f) * w + f.scale * (px - w / 2.0f), (f.offset[1] + 0.5f) * h + f.scale * (py - h / 2.0f)};
}

// The weighted mean cosine between the preview's edges and the raw side's under a framing,
// over the features whose held-out flag is `held_out`; none when too few land usefully.
std::optional<double> score(const Frame& frame, const Cr3Framing& f, bool held_out) {
    const float w = static_cast<float>(frame.w), h = static_cast<float>(frame.h);
    std::size_t considered = 0, used = 0;
    double sum = 0, wsum = 0;
    for (const Feature& e : frame.features) {
        if (e.held_out != held_out) continue;
        ++considered;
        const auto q = mapped(f, e.px, e.py, w, h);
        if (!(q[0] >= BORDER && q[0] <= w - BORDER && q[1] >= BORDER && q[1] <= h - BORDER)) continue;
        const raster::Rgb g = frame.gradients.sample_bilinear(q[0], q[1]);
        // The r and g channels of this image carry the horizontal and vertical luma differences,
        // not colour.
        const float u = std::hypot(g.r, g.g);
        if (!(std::isfinite(u) && u > RAW_GRADIENT_FLOOR)) continue;
        const float weight = std::min(e.m, WEIGHT_CAP);
        // The cosine of the angle between the two gradients: 1 for the same direction, -1 for
        // opposite. Dividing by both lengths leaves contrast differences out.
        const float c = (e.gx * g.r + e.gy * g.g) / (e.m * u);
        sum += static_cast<double>(weight) * static_cast<double>(c);
        wsum += static_cast<double>(weight);
        ++used;
    }
    // At least 80 percent of the features must land usefully, for instance 160 of 200. Otherwise a
    // framing could win by pushing badly matching edges out of the picture.
    if (used < LEAST_USED || 5 * used < 4 * considered || wsum <= 0) return std::nullopt;
    return sum / wsum;
}

std::vector<float> lumas(const raster::RgbImage& image) {
    std::vector<float> out;
    out.reserve(image.pixels().size());
    for (const raster::Rgb& p : image.pixels()) out.push_back(detail::luma(p));
    return out;
}

// A number as the shortest text that reads back as the same float, whole numbers with ".0".
std::string float_text(float v) {
    std::string s = fmt::format("{}", v);
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string Cr3Framing::text() const {
    return "Cr3Framing {scale: " + float_text(scale) + ", offset: [" + float_text(offset[0]) + ", " +
           float_text(offset[1]) + "]}";
}

std::optional<Cr3Framing> estimate_cr3_framing(const raster::RgbImage& raw, const raster::RgbImage& preview) {
    if (raw.pixels().size() != raw.width() * raw.height() ||
        preview.pixels().size() != preview.width() * preview.height())
        return std::nullopt;
    const raster::RgbImage s = raster::fit(raw, ESTIMATE_SIDE, ESTIMATE_SIDE, raster::ResampleFilter::Box);
    const std::size_t sw = s.width(), sh = s.height();
    if (sw < SMALLEST_SIDE || sh < SMALLEST_SIDE) return std::nullopt;
    // Fitted to the raw side's reduced size so that one index means the same place in both. A
    // preview whose shape comes out differently is refused.
    const raster::RgbImage t = raster::fit(preview, sw, sh, raster::ResampleFilter::Box);
    if (t.width() != sw || t.height() != sh) return std::nullopt;

    const auto ys = lumas(s), yt = lumas(t);
    raster::RgbImage gradients(sw, sh, raster::PixelVec<raster::Rgb>(sw * sh, raster::Rgb{0, 0, 0}));
    std::vector<Feature> features;
    // The outermost pixels lack a neighbour for the central differences; their gradients stay
    // zero.
    for (std::size_t y = 1; y + 1 < sh; ++y)
        for (std::size_t x = 1; x + 1 < sw; ++x) {
            const std::size_t i = y * sw + x;
            gradients(x, y) = {ys[i + 1] - ys[i - 1], ys[i + sw] - ys[i - sw], 0.0f};
            const float gx = yt[i + 1] - yt[i - 1], gy = yt[i + sw] - yt[i - sw];
            const float m = std::hypot(gx, gy);
            if (!(std::isfinite(m) && m > EDGE_FLOOR && yt[i] >= FEATURE_DARKEST && yt[i] < FEATURE_BRIGHTEST)) continue;
            // Holding out every third diagonal spreads the checking edges over the whole picture.
            features.push_back({gx, gy, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, m, (x + y) % 3 == 0});
        }
    if (features.size() < LEAST_FEATURES) return std::nullopt;

    const Frame frame{sw, sh, gradients, features};
    const Cr3Framing identity{};
    const auto base = score(frame, identity, false);
    if (!base) return std::nullopt;
    Cr3Framing best = identity;
    double best_score = *base;
    const auto consider = [&](const Cr3Framing& candidate) {
        // A candidate must be strictly better, so on a tie the earlier one stays, and the identity
        // is the first of all.
        if (const auto sc = score(frame, candidate, false); sc && *sc > best_score) {
            best_score = *sc;
            best = candidate;
        }
    };
    const float fw = static_cast<float>(sw), fh = static_cast<float>(sh);
    // Coarse pass: scales 0.90 to 1.10 in steps of 0.01, and shifts of up to 2 reduced pixels in
    // half-pixel steps.
    for (int k = -10; k <= 10; ++k)
        for (int i = -4; i <= 4; ++i)
            for (int j = -4; j <= 4; ++j)
                consider({1.0f + 0.01f * static_cast<float>(k),
                          {(static_cast<float>(i) / 2.0f) / fw, (static_cast<float>(j) / 2.0f) / fh}});
    const Cr3Framing centre = best;
    // Fine pass around the coarse winner, kept as a copy because best changes meanwhile: scale
    // within 0.01 in steps of 0.002, shifts within half a pixel in eighths.
    for (int i = -5; i <= 5; ++i) {
        const float scale = centre.scale + 0.002f * static_cast<float>(i);
        // Keeps the refinement inside the coarse range when the winner sits on its border, as the
        // shift checks below do.
        if (!(scale >= 0.9f && scale <= 1.1f)) continue;
        for (int j = -4; j <= 4; ++j) {
            const float ox = centre.offset[0] + (static_cast<float>(j) / 8.0f) / fw;
            if (std::abs(ox) > 2.0f / fw) continue;
            for (int t = -4; t <= 4; ++t) {
                const float oy = centre.offset[1] + (static_cast<float>(t) / 8.0f) / fh;
                if (std::abs(oy) > 2.0f / fh) continue;
                consider({scale, {ox, oy}});
            }
        }
    }

    const auto hb = score(frame, identity, true), hs = score(frame, best, true);
    if (!hb || !hs) return std::nullopt;
    // Searched and held-out edges must both reach the floor and both gain on the identity: from
    // 0.88, a score of 0.93 passes, while from 0.95 it would take 0.99.
    if (!(best_score >= ACCEPT_FLOOR && best_score >= *base + ACCEPT_GAIN && *hs >= *hb + ACCEPT_GAIN &&
          *hs >= ACCEPT_FLOOR))
        return std::nullopt;
    if (pipeline::profiling())
        std::fputs(fmt::format("[profile] CR3 JPEG framing {}, held-out edge agreement {:.4f} -> {:.4f}\n", best.text(),
                               *hb, *hs)
                       .c_str(),
                   stderr);
    return best;
}

// The output keeps the input's size; pixels whose source lies outside the image become NaN rather
// than a repeated edge colour.
raster::RgbImage align_cr3_framing(const raster::RgbImage& image, const Cr3Framing& framing) {
    const std::size_t w = image.width(), h = image.height();
    raster::RgbImage out(w, h, raster::PixelVec<raster::Rgb>(w * h));
    if (w == 0 || h == 0) return out;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<raster::Rgb> row) {
        for (std::size_t x = 0; x < w; ++x) {
            const auto q = mapped(framing, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, fw, fh);
            // Pixel centres lie at half-integers, so these bounds are the centres of the outermost
            // pixels.
            row[x] = q[0] >= 0.5f && q[0] <= fw - 0.5f && q[1] >= 0.5f && q[1] <= fh - 0.5f
                         ? image.sample_bilinear(q[0], q[1])
                         : raster::Rgb{nan, nan, nan};
        }
    });
    return out;
}

}  // namespace zorva::looks
