// The three builders of the global tone curve, and reading it.

#include <algorithm>
#include <cmath>

#include "zorva/pipeline/tone.h"

namespace zorva::pipeline::tone {

namespace {

// A peak below 1 counts as 1, a non-finite one too.
double safe_peak(float peak) { return std::isfinite(peak) ? std::max(static_cast<double>(peak), 1.0) : 1.0; }

double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// The slope is 0 at both ends, so whatever is blended with this joins without a kink.
double sstep(double t) {
    t = clamp01(t);
    return t * t * (3.0 - 2.0 * t);
}

float store(double v, double peak) { return static_cast<float>(std::clamp(v, 0.0, peak)); }

// The HDR lift: 0 up to 1.5 stops, rising smoothly to peak − 1 at `limit` stops.
double hdr_lift(double ev, double limit, double peak) { return (peak - 1.0) * sstep((ev - 1.5) / (limit - 1.5)); }

// The stop below which the curve turns linear towards 0, as a luminance: 0.18·2^−14.

}  // namespace

// A peak of 1 leaves out the lift.
ToneMap ToneMap::make(double contrast, double whites, double blacks) { return hdr(contrast, whites, blacks, 1.0f); }

ToneMap ToneMap::hdr(double contrast, double whites, double blacks, float peak) {
    const double p = safe_peak(peak);
    const double c = contrast / 100.0, w = whites / 100.0, b = blacks / 100.0;
    // Contrast scales the stops around mid grey: +100 gives 1.55, −100 gives 0.6.
    const double k = c >= 0.0 ? 1.0 + 0.55 * c : 1.0 + 0.4 * c;
    const double e_white = 2.9 - 1.6 * w;
    // The curve below reaches 1 at x = lw. Whites at +100 bring e_white from 2.9 down to 1.3
    // stops, so highlights reach white sooner.
    const double lw = 0.18 * std::exp2(e_white);
    const double g = 1.0 + 0.18 / lw;
    // At least 2, which keeps the divisor limit − 1.5 in hdr_lift at 0.5 or more.
    const double limit = std::max(std::log2(p) + e_white + 1.0, 2.0);
    const double q = -0.035 * b;
    const auto soft = [](double z) { return (z + std::sqrt(z * z + 1.6e-5)) / 2.0; };
    ToneMap t;
    for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
        const double e = k * ev_of(i);
        const double x = g * 0.18 * std::exp2(e);
        double v = std::min(x * (1.0 + x / (lw * lw)) / (1.0 + x), 1.0);
        if (b < 0.0) {
            // soft is a rounded max(z, 0). Blacks at −100 give q = 0.035 and press values below it
            // towards 0, while the rescaling holds 0 at 0 and 1 at 1.
            v = (soft(v - q) - soft(-q)) / (soft(1.0 - q) - soft(-q));
        } else if (b > 0.0) {
            // Blacks at +100 lift 0 to 0.03 and leave 1 in place.
            v = 0.03 * b + (1.0 - 0.03 * b) * v;
        }
        if (p > 1.0) v += hdr_lift(e, limit, p);
        t.curve[i] = store(v, p);
    }
    return t;
}

ToneMap ToneMap::display_hdr(double contrast, double whites, double blacks, float peak) {
    const double p = safe_peak(peak);
    const double c = contrast / 100.0, w = whites / 100.0, b = blacks / 100.0;
    // Mid grey in the 2.2 encoding, about 0.459; contrast turns around it and leaves it fixed.
    const double pivot = std::pow(0.18, 1.0 / 2.2);
    ToneMap t;
    for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
        const double x = std::pow(0.18 * std::exp2(ev_of(i)), 1.0 / 2.2);
        double u;
        // Both branches give 1 + 0.15·w at x = 1, so the curve has no step there.
        if (x > 1.0) {
            u = x + 0.15 * w;
        } else {
            const double bend = 2.0 * x - 1.0;
            const double u1 = x + (1.0 - bend * bend) * (0.35 * c * (x - pivot));
            const double u2 = u1 + 0.15 * w * sstep((u1 - 0.45) / 0.55);
            // Falls from 1 at u2 = 0 to 0 at 0.45, which confines the blacks control to the
            // shadows.
            const double r = 1.0 - sstep(u2 / 0.45);
            if (b < 0.0) {
                const double q = -0.12 * b;
                const double m = (u2 - q) / (1.0 - q);
                const double n = std::max((m + std::sqrt(m * m + 1e-4)) / 2.0 - 0.005, 0.0);
                u = u2 + r * (n - u2);
            } else {
                u = u2 + 0.1 * b * r * (1.0 - u2);
            }
        }
        double v = std::pow(std::max(u, 0.0), 2.2);
        if (v > 0.95) {
            if (p > 1.0) {
                // Starts at 0.95 with slope 1 and nears the peak without passing it.
                v = 0.95 + (p - 0.95) * (1.0 - std::exp(-(v - 0.95) / (p - 0.95)));
            } else {
                // Without headroom the shoulder is a parabola: v = 1.05 gives n = 0.1 and 0.95 +
                // 0.1 − 0.05 = 1, with the slope down to 0.
                const double n = std::min(v - 0.95, 0.1);
                v = 0.95 + n - n * n / 0.2;
            }
        }
        t.curve[i] = store(v, p);
    }
    return t;
}

ToneMap ToneMap::camera_hdr(const CameraTone& tone, double contrast, double whites, double blacks, float peak) {
    const double p = safe_peak(peak);
    const bool neutral = contrast == 0.0 && whites == 0.0 && blacks == 0.0;
    // Without adjustments the display curve is not read; the camera look fit builds many of
    // these maps.
    const ToneMap display = neutral ? ToneMap{} : display_hdr(contrast, whites, blacks, 1.0f);
    const double e_white = 2.9 - 1.6 * whites / 100.0;
    const double limit = std::max(e_white + std::log2(p) + 1.0, 2.0);
    ToneMap t;
    // The table first holds plain luminances, which apply_rising then turns into the camera's
    // curve in place.
    for (std::size_t i = 0; i < CURVE_SIZE; ++i) t.curve[i] = static_cast<float>(0.18 * std::exp2(ev_of(i)));
    tone.apply_rising(t.curve);
    for (std::size_t i = 0; i < CURVE_SIZE; ++i) {
        const double ev = ev_of(i);
        float v = t.curve[i];
        // The display curve was built for peak 1, so headroom enters only once, through the lift
        // below.
        if (!neutral) v = v <= 0.0f ? 0.0f : display.lookup(v);
        // The lift follows the unscaled stops, so contrast does not move it as it does in hdr.
        if (p > 1.0) v = store(v + hdr_lift(ev, limit, p), p);
        t.curve[i] = v;
    }
    t.chroma = tone.chroma();
    return t;
}

ToneMap ToneMap::camera(const CameraTone& tone, double contrast, double whites, double blacks) {
    return camera_hdr(tone, contrast, whites, blacks, 1.0f);
}

}  // namespace zorva::pipeline::tone
