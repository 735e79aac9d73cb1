/*
 * Works out which helper planes a set of develop settings needs, builds them from the image or its
 * log-luminance, and returns them with the evaluated masks. plane_sigmas decides first: a sigma
 * left unset means that plane is not built. prepare then hands each sigma, as key bits, to
 * plane_at with the matching slot of the caller's Planes. The log-luminance plane has to exist
 * before the parallel builds start, because most of them read it.
 */
#include "zorva/pipeline/local/prepare.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zorva/base/parallel.h"
#include "zorva/pipeline/local/airlight.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::local {

namespace {

// Planes from this size up (8 Mi pixels, 32 MiB) are blurred in tiles where that is to the bit.
constexpr std::size_t BANDED_BLUR_PIXELS = std::size_t{8} << 20;

using develop::settings::LocalAdjustments;
using raster::Plane;

// Whether some mask, visible or not, has the adjustment (NaN counts as having it).
template <class Pred>
bool any_mask(const DevelopSettings& s, Pred&& has) {
    return std::any_of(s.masks.begin(), s.masks.end(), [&](const auto& m) { return has(m.adjust); });
}

// NaN compares unequal to 0 and so counts as nonzero, while -0.0 counts as zero.
bool nonzero(double v) { return !(v == 0); }

// Keys compare the exact bit pattern, so two sigmas match only when they are the same float, with
// no tolerance.
std::uint32_t bits(float sigma) { return std::bit_cast<std::uint32_t>(sigma); }

}  // namespace

// The log_l, texture, sharpen and dark slots are not carried over. With log_l left behind, prepare
// computes it from the image it is given.
Planes Planes::for_other_nr(Planes planes) {
    Planes out;
    out.base = std::move(planes.base);
    out.clarity = std::move(planes.clarity);
    out.chroma = std::move(planes.chroma);
    out.linear_key = planes.linear_key;
    return out;
}

PlaneSigmas plane_sigmas(const DevelopSettings& settings, bool exact, double scale) {
    const float s = static_cast<float>(scale);
    const auto& light = settings.light;
    const auto& fx = settings.effects;
    PlaneSigmas out;
    const bool base = nonzero(light.highlights) || nonzero(light.shadows) ||
                      any_mask(settings, [](const LocalAdjustments& a) { return nonzero(a.highlights) || nonzero(a.shadows); });
    if (base) {
        float sigma = std::max(0.015f * s, 1.0f);
        // The cap takes effect above scale 1600, where 0.015 * 1600 = 24. At scale 4000 an exact
        // run uses 60 and the others 24.
        if (!exact) sigma = std::min(sigma, 24.0f);
        out.base = sigma;
    }
    if (nonzero(fx.clarity) || any_mask(settings, [](const LocalAdjustments& a) { return nonzero(a.clarity); }))
        out.clarity = std::max(0.012f * s, 1.0f);
    if (nonzero(fx.texture) || any_mask(settings, [](const LocalAdjustments& a) {
            return nonzero(a.texture) || nonzero(a.sharpness) || nonzero(a.noise) || a.defringe > 0;
        }))
        out.texture = std::max(0.0018f * s, 0.6f);
    if (nonzero(settings.detail.sharpen_amount)) {
        // The radius multiplies the texture sigma's factor: scale 2000 with radius 2 gives 0.0018
        // * 2000 * 2 = 7.2.
        const float r = static_cast<float>(std::clamp(settings.detail.sharpen_radius, 0.5, 3.0));
        out.sharpen = std::max(0.0018f * s * r, 0.6f);
    }
    if (nonzero(fx.dehaze) || any_mask(settings, [](const LocalAdjustments& a) { return nonzero(a.dehaze); }))
        out.dark = std::max(0.02f * s, 1.0f);
    // Only positive noise asks for chroma, while noise of either sign asks for texture above. A
    // mask with noise -20 therefore gets a texture plane and no chroma plane.
    if (any_mask(settings, [](const LocalAdjustments& a) { return nonzero(a.moire) || a.noise > 0; }))
        out.chroma = std::max(0.004f * s, 1.0f);
    if (base && settings.process.process() == Process::Current)
        out.median = static_cast<std::size_t>(std::clamp(std::round(0.0015 * scale), 0.0, 24.0));
    return out;
}

// Sigma alone can't tell two bases apart. With the cap, scales 2000 and 4000 both give sigma 24,
// but their medians are 3 and 6, so the planes differ.
BaseKey base_key(const DevelopSettings& settings, std::size_t median, float sigma) {
    return {bits(sigma), settings.process.process(), median};
}

Plane tone_base(const Plane& log_l, std::size_t median, float sigma) {
    // A median of 0 skips the median pass. The rounding in plane_sigmas gives 0 for small scales:
    // 0.0015 * 300 = 0.45 rounds to 0.
    if (median == 0) return guided_fast(log_l, sigma, 0.35f);
    return guided_fast(median_hv(log_l, median), sigma, 0.35f);
}

Prepared prepare(Shared<raster::RgbImage> image, const DevelopSettings& settings, const Plan& plan, bool exact,
                 Planes& planes, const masks::Mattes* mattes, double scale, bool finish_makes) {
    const PlaneSigmas sig = plane_sigmas(settings, exact, scale);
    const bool later = finish_makes && image->pixel_count() >= BANDED_BLUR_PIXELS;
    Prepared out;
    // With no masks and at most sharpening to do, nothing here needs log_l, so it isn't computed
    // and planes stays untouched. The flag and the sharpen sigma tell the caller what is still to
    // be made. The median needs no test of its own, as it is only set along with base.
    if (later && settings.masks.empty() && !sig.base && !sig.clarity && !sig.texture && !sig.dark && !sig.chroma) {
        out.log_l_later = true;
        out.sharpen_later = sig.sharpen;
        out.image = std::move(image);
        out.scale = scale;
        return out;
    }
    // Filled before par_invoke, so the branches below only read it and never race to create it.
    if (!planes.log_l) planes.log_l = timed("log_l", [&] { return std::make_shared<const Plane>(log_lum(*image)); });
    const Shared<Plane> log_l = planes.log_l;

    if (sig.chroma) {
        out.chroma = plane_at(planes.chroma, bits(*sig.chroma), [&] {
            return timed("chroma", [&] { return raster::gaussian(image->map(masks::chromaticity), *sig.chroma); });
        });
    }

    Shared<Plane> base;
    Shared<DarkPlane> dark;
    const auto build_base = [&] {
        if (!sig.base) return;
        base = plane_at(planes.base, base_key(settings, sig.median, *sig.base),
                        [&] { return timed("base", [&] { return tone_base(*log_l, sig.median, *sig.base); }); });
    };
    const auto build_clarity = [&] {
        if (!sig.clarity) return;
        out.clarity = plane_at(planes.clarity, bits(*sig.clarity), [&] {
            return timed("clarity", [&] { return guided_fast(*log_l, *sig.clarity, 0.8f); });
        });
    };
    const auto build_texture = [&] {
        if (!sig.texture) return;
        out.texture = plane_at(planes.texture, bits(*sig.texture), [&] {
            return timed("texture", [&] { return raster::gaussian(*log_l, *sig.texture); });
        });
    };
    const auto build_dark = [&] {
        if (!sig.dark) return;
        dark = plane_at(planes.dark, bits(*sig.dark), [&] {
            return timed("dehaze", [&] {
                DarkPlane d;
                d.plane = raster::gaussian(dark_plane(*image), *sig.dark);
                d.airlight = airlight_of(airlight_samples(d.plane));
                return d;
            });
        });
    };
    // base ‖ (clarity ‖ (texture ‖ dark)); each branch writes its own slot only.
    zorva::base::par_invoke(build_base, [&] {
        zorva::base::par_invoke(build_clarity, [&] { zorva::base::par_invoke(build_texture, build_dark); });
    });
    // Without a base sigma the unfiltered log_l stands in, so code reading out.base needs no
    // separate case for it.
    out.base = base ? base : log_l;
    if (dark) {
        // This pointer shares ownership of the whole DarkPlane but points at its plane member, so
        // the plane is not copied and stays alive with it.
        out.dark = Shared<Plane>(dark, &dark->plane);
        out.airlight = dark->airlight;
    }

    if (sig.sharpen) {
        // Both are gaussians of log_l, so equal sigmas mean equal planes. That happens at radius
        // 1, and also when both hit the 0.6 floor: at scale 200, texture gives 0.36 and radius 1.5
        // gives 0.54.
        if (out.texture && sig.texture && *sig.texture == *sig.sharpen) {
            out.sharpen = out.texture;
        } else if (later) {
            out.sharpen_later = sig.sharpen;
        } else {
            out.sharpen = plane_at(planes.sharpen, bits(*sig.sharpen), [&] {
                // In tiles at export sizes, where that saves two planes' worth; on smaller planes
                // the whole blur is quicker (each tile waits on the pool a few times).
                return timed("sharpen", [&] {
                    return log_l->pixel_count() >= BANDED_BLUR_PIXELS ? raster::gaussian_banded(*log_l, *sig.sharpen)
                                                                      : raster::gaussian(*log_l, *sig.sharpen);
                });
            });
        }
    }

    out.masks = timed("masks", [&] {
        return masks::evaluate(settings.masks, plan.frame, static_cast<std::uint32_t>(image->width()),
                               static_cast<std::uint32_t>(image->height()), *image, *log_l, mattes,
                               static_cast<float>(settings.light.exposure));
    });
    // The move has to stay after the mask evaluation, which still reads the image's size and
    // pixels.
    out.image = std::move(image);
    out.log_l = log_l;
    out.scale = scale;
    return out;
}

}  // namespace zorva::pipeline::local
