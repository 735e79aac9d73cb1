/*
 * Estimates the clipped channels of one pixel from the channels that survived and a guess at its
 * colour. rebuild_pixel multiplies in the white balance, then tries up to three colours through
 * rebuild: the source colour, the rim colour and white. contradiction and disagreement lower the
 * trust in the source colour, and the estimates are mixed by that trust and by how badly the rim
 * fits. The result is drawn towards white where much of its brightness was invented, and the white
 * balance is divided out again at the end.
 */
#include "zorva/raw/highlight_rebuild.h"

#include <cmath>
#include <limits>

#include "zorva/raster/image.h"

namespace zorva::raw::highlight {

namespace {

using raster::max_ignore_nan;

float min_ignore_nan(float a, float b) noexcept {
    if (a != a) return b;
    if (b != b) return a;
    return b < a ? b : a;
}

float max4(float a, float b, float c, float d) { return max_ignore_nan(max_ignore_nan(max_ignore_nan(a, b), c), d); }

// How close channel k is to clipping: 0 at or below 3/4 of the threshold, 1 at it.
float nearness(float pk, float t) { return smoothstep((pk / t - 0.75f) * 4.0f); }

Px lerp(const Px& a, const Px& b, float f) {
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}

// How far the rim colour disagrees with the source colour c, in stops.
float disagreement(const Px& c, const Px& rim, float rim_sum) {
    Px cc, rho;
    for (int k = 0; k < 3; ++k) {
        cc[k] = max_ignore_nan(c[k], 1e-6f);
        rho[k] = max_ignore_nan(rim[k] / rim_sum, 1e-6f);
    }
    const float d01 = std::fabs(std::log2((cc[1] * rho[0]) / (cc[0] * rho[1])));
    const float d02 = std::fabs(std::log2((cc[2] * rho[0]) / (cc[0] * rho[2])));
    const float d12 = std::fabs(std::log2((cc[2] * rho[1]) / (cc[1] * rho[2])));
    return max_ignore_nan(max_ignore_nan(d01, d02), d12);
}

}  // namespace

// Finds the scale s at which colour * s matches the pixel, and raises only clipped channels to it.
// Returns nothing if no unclipped channel has a share above 0.001. For example, colour 0.5, 0.25,
// 0.25 and pe 1.0, 0.6, 0.6 with the first channel clipped give a mean scale of 2.4, so that
// channel becomes 1.2.
std::optional<Px> rebuild(const Px& p, const Px& pe, const ClipFlags& clipped, const Px& colour, float t, float cap) {
    float sum = 0.0f, low_u = 0.0f, low_c = 0.0f;
    unsigned count = 0;
    for (int k = 0; k < 3; ++k) {
        if (clipped[k] || !(colour[k] > 0.001f)) continue;
        const float r = pe[k] / colour[k];
        sum += r;
        ++count;
        // A channel close to clipping may already read too low, so its scale also serves as a
        // lower bound, weighted by its nearness.
        low_u = max_ignore_nan(low_u, r * nearness(p[k], t));
    }
    if (count == 0) return std::nullopt;
    for (int k = 0; k < 3; ++k) {
        if (clipped[k]) low_c = max_ignore_nan(low_c, pe[k] / max_ignore_nan(colour[k], 0.001f));
    }
    const float mean = sum / static_cast<float>(count);
    const float top = cap / max4(colour[0], colour[1], colour[2], 0.001f);
    // cap limits only the lower bounds; the mean of the unclipped channels may exceed it.
    const float s = max_ignore_nan(mean, min_ignore_nan(max_ignore_nan(low_u, low_c), top));
    Px out;
    for (int k = 0; k < 3; ++k) out[k] = clipped[k] ? max_ignore_nan(pe[k], colour[k] * s) : pe[k];
    return out;
}

// Measures in stops how far the scale some channel demands (lo) exceeds the scale the unclipped
// channels allow (hi). A demand of 4 against a limit of 2 gives 1 stop. Near clipping the limit
// loosens: at nearness 0.5 that limit becomes 4 and the contradiction vanishes.
float contradiction(const Px& p, const Px& pe, const ClipFlags& clipped, const Px& colour, float t) {
    Px r;
    for (int k = 0; k < 3; ++k) r[k] = pe[k] / max_ignore_nan(colour[k], 0.001f);
    const float lo = max4(0.0f, r[0], r[1], r[2]);
    float hi = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        if (clipped[k] || !(colour[k] > 0.001f)) continue;
        const float u = nearness(p[k], t);
        if (u < 1.0f) hi = min_ignore_nan(hi, r[k] / (1.0f - u));
    }
    if (lo > 0.0f && std::isfinite(hi) && hi > 0.0f) return max_ignore_nan(std::log2(lo / hi), 0.0f);
    return 0.0f;
}

Px rebuild_pixel(const Px& p, const ClipFlags& clipped, const RebuildParams& rp, const Px& source,
                 const std::optional<Px>& rim) {
    const float t = rp.t, cap = rp.cap;
    const Px pe = {p[0] * rp.wb[0], p[1] * rp.wb[1], p[2] * rp.wb[2]};
    // The source holds the first and third shares; the middle one is what remains of 1.
    const Px c = {source[0], (1.0f - source[0]) - source[1], source[1]};
    float conf = min_ignore_nan(max_ignore_nan(source[2], 0.0f), 1.0f);
    const float rim_sum = rim ? ((*rim)[0] + (*rim)[1]) + (*rim)[2] : 0.0f;

    // The source colour loses confidence where it contradicts the pixel, as far as the rim
    // colour disagrees with it too.
    if (conf > 0.0f) {
        float contra = contradiction(p, pe, clipped, c, t);
        if (contra > 0.15f) {
            // Without a usable rim d is 0, so a contradiction alone never costs the source its
            // confidence.
            const float d = rim && rim_sum > 1e-6f ? disagreement(c, *rim, rim_sum) : 0.0f;
            contra = min_ignore_nan(contra, d);
        }
        // Confidence starts to fall at 0.15 stops and is gone at 0.4.
        conf = conf * (1.0f - smoothstep((contra - 0.15f) * 4.0f));
    }

    // The rim estimate, and how badly the rim colour mismatches the pixel.
    std::optional<Px> rim_est;
    float mismatch = 0.0f;
    if (rim) {
        float fmax = 1.0f;
        for (int k = 0; k < 3; ++k) {
            const float a = max_ignore_nan(pe[k], 1e-12f), b = max_ignore_nan((*rim)[k], 1e-12f);
            float f;
            if (a >= b) {
                f = a / b;
            } else if (clipped[k]) {
                // A clipped channel below the rim is no mismatch, since its real value may be
                // higher.
                f = 1.0f;
            } else {
                const float u = nearness(p[k], t);
                f = u <= 0.0f ? b / a : u >= 1.0f ? 1.0f : std::pow(b / a, 1.0f - u);
            }
            fmax = max_ignore_nan(fmax, f);
        }
        const float mu = min_ignore_nan(std::log2(fmax), 64.0f);
        // Mismatch rises from 0 at 0.03 stops to 1 at 0.23. At 1 the rim estimate would have no
        // share in the mixes below, so it is not computed.
        mismatch = smoothstep((mu - 0.03f) / 0.2f);
        if (rim_sum > 1e-6f && mismatch < 1.0f) {
            const Px colour = {(*rim)[0] / rim_sum, (*rim)[1] / rim_sum, (*rim)[2] / rim_sum};
            rim_est = rebuild(p, pe, clipped, colour, t, cap);
        }
    }

    std::optional<Px> est;
    if (conf > 0.0f) {
        const auto src_est = rebuild(p, pe, clipped, c, t, cap);
        if (src_est && rim_est) {
            est = lerp(*rim_est, *src_est, mismatch);
        } else {
            est = src_est;
        }
    }

    // With all three channels clipped, rebuild returns nothing for any colour, and the pixel
    // becomes white at this brightness.
    const float brightest = max_ignore_nan(max4(0.0f, pe[0], pe[1], pe[2]), cap);
    const Px fallback = {rp.white[0] * brightest, rp.white[1] * brightest, rp.white[2] * brightest};
    Px v;
    if (conf < 1.0f) {
        const auto white_est = rebuild(p, pe, clipped, rp.shares, t, cap);
        if (white_est) {
            const Px base = rim_est ? lerp(*rim_est, *white_est, mismatch) : *white_est;
            v = est ? lerp(base, *est, conf) : base;
        } else {
            v = est ? *est : fallback;
        }
    } else {
        v = est ? *est : fallback;
    }

    // Neutralising: the more of the brightness was invented, the closer to white.
    float lift = 0.0f;
    float min_unclipped = std::numeric_limits<float>::infinity();
    bool any_unclipped = false;
    for (int k = 0; k < 3; ++k) {
        if (clipped[k]) {
            lift = max_ignore_nan(lift, std::log2(max_ignore_nan(v[k] / max_ignore_nan(pe[k], 1e-9f), 1.0f)));
        } else {
            any_unclipped = true;
            // Uses p rather than pe, because the threshold t applies before white balance.
            min_unclipped = min_ignore_nan(min_unclipped, p[k]);
        }
    }
    float q = 0.0f;
    if (lift != 0.0f && any_unclipped) {
        const float headroom = max_ignore_nan(std::log2(t / max_ignore_nan(min_unclipped, 1e-6f)), 0.0f);
        // The share of invented stops: a lift of 2 with a headroom of 2 gives 0.5. The test for a
        // nonzero lift avoids 0 / 0.
        q = lift / (lift + headroom);
    }
    const Px rho = {v[0] / rp.white[0], v[1] / rp.white[1], v[2] / rp.white[2]};
    const float mx = max_ignore_nan(max_ignore_nan(rho[0], rho[1]), rho[2]);
    const float mn = max_ignore_nan(min_ignore_nan(min_ignore_nan(rho[0], rho[1]), rho[2]), 0.0f);
    const float sat = std::isfinite(mx) && mx > 0.0f ? smoothstep(((1.0f - mn / mx) - 0.2f) / 0.2f) : 1.0f;
    // Near-neutral colours start fading at q = 0, strongly coloured ones only at q = 0.5, and both
    // are fully white half a unit later.
    const float e0 = 0.5f * sat;
    const float beta = smoothstep((q - e0) / ((e0 + 0.5f) - e0));
    if (beta > 0.0f) {
        const float gamma = smoothstep((q - 0.5f) * 2.0f);
        const float y = ((v[0] + v[1]) + v[2]) / rp.sum_white;
        const float target = y + gamma * (brightest - y);
        // This moves the unclipped channels too, not just the rebuilt ones.
        for (int k = 0; k < 3; ++k) v[k] = v[k] + beta * (rp.white[k] * target - v[k]);
    }
    return {v[0] / rp.wb[0], v[1] / rp.wb[1], v[2] / rp.wb[2]};
}

}  // namespace zorva::raw::highlight
