/*
 * Turns the develop settings, the plan and the source's facts into the plain numbers the finish
 * kernel reads for each pixel. FinishParams::make fills the global values once per render, baking
 * the tone curves into tables on the way; for_display may then replace the output part for a
 * screen. mask_terms packs one mask's adjustments into an array that the kernel addresses by
 * number, so its layout is a contract with kernel_rows.h. srgb_lut holds the encoding curve as a
 * shared table.
 */
#include "zorva/pipeline/finish/params.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "zorva/develop/settings/tone_curve.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace zorva::pipeline::finish {

namespace {

using develop::settings::ToneCurve;

// Tied to the kernel, which scales a curve input by 1023 and passes 1022 as the index limit, and
// to the divisor in parametric(). Change them together.
constexpr std::size_t CURVE_ENTRIES = 1024;

float pct(double v) { return static_cast<float>(v / 100.0); }

std::vector<color::MonotoneCurve::Knot> knots(const std::vector<geom::Point>& points) {
    std::vector<color::MonotoneCurve::Knot> out;
    out.reserve(points.size());
    for (const geom::Point& p : points) out.emplace_back(p.x, p.y);
    return out;
}

// The parametric curve over its four regions, made non-decreasing.
color::Lut1 parametric(const ToneCurve& c) {
    const double s1 = c.split_shadows / 100.0, s2 = c.split_mid / 100.0, s3 = c.split_highlights / 100.0;
    struct Region {
        double lo, hi, amount;
    };
    const Region regions[] = {{0, s1, c.shadows}, {s1, s2, c.darks}, {s2, s3, c.lights}, {s3, 1, c.highlights}};
    color::Lut1 t;
    t.values.resize(CURVE_ENTRIES);
    for (std::size_t i = 0; i < CURVE_ENTRIES; ++i) {
        const double x = static_cast<double>(i) / 1023.0;
        double sum = 0;
        for (const Region& r : regions) {
            if (r.amount == 0) continue;
            // A raised cosine centred on the region. Its half-width is 0.75 of the region's width
            // plus 0.05, so neighbours overlap and an empty region still has a divisor above zero.
            // For 0 to 0.25 the centre is 0.125 and the reach 0.2375, ending at 0.3625; beyond
            // that the clamp holds the cosine at -1 and the weight at 0.
            const double t = std::clamp((x - (r.lo + r.hi) / 2) / (0.75 * (r.hi - r.lo) + 0.05), -1.0, 1.0);
            sum += 0.22 * (r.amount / 100.0) * (0.5 + 0.5 * std::cos(std::numbers::pi * t));
        }
        // 4x(1 - x) is 1 at mid-grey and 0 at both ends, so black and white stay fixed: a sum of
        // 0.1 lifts 0.5 to 0.6.
        t.values[i] = static_cast<float>(std::clamp(x + 4 * sum * x * (1 - x), 0.0, 1.0));
    }
    // Opposed amounts in neighbouring regions can make the curve dip; the running maximum turns a
    // dip into a flat stretch.
    for (std::size_t i = 1; i < CURVE_ENTRIES; ++i) t.values[i] = std::max(t.values[i], t.values[i - 1]);
    return t;
}

// Returns nothing when every curve is neutral, and the kernel then skips its curve step, refine
// saturation included. Otherwise master and channel curves are merged into one table per channel,
// so a pixel needs one lookup per channel.
std::optional<std::array<color::Lut1, 3>> curve_tables(const ToneCurve& c) {
    const auto identity = [](const std::vector<geom::Point>& p) { return ToneCurve::point_curve_is_identity(p); };
    const bool active = c.highlights != 0 || c.lights != 0 || c.darks != 0 || c.shadows != 0 || !identity(c.master) ||
                        !identity(c.red) || !identity(c.green) || !identity(c.blue);
    if (!active) return std::nullopt;
    color::Lut1 master = parametric(c);
    if (!identity(c.master)) master = color::MonotoneCurve(knots(c.master)).to_lut(CURVE_ENTRIES).compose(master);
    const auto channel = [&](const std::vector<geom::Point>& points) {
        if (identity(points)) return master;
        return color::MonotoneCurve(knots(points)).to_lut(CURVE_ENTRIES).compose(master);
    };
    return std::array<color::Lut1, 3>{channel(c.red), channel(c.green), channel(c.blue)};
}

// A camera tone counts only for raw sources; other sources take the display variant even if one is
// set.
tone::ToneMap tone_of(const DevelopSettings& s, const SourceInfo& source, float peak) {
    const auto& l = s.light;
    if (source.raw && source.camera_tone) return tone::ToneMap::camera_hdr(*source.camera_tone, l.contrast, l.whites, l.blacks, peak);
    if (source.raw) return tone::ToneMap::hdr(l.contrast, l.whites, l.blacks, peak);
    return tone::ToneMap::display_hdr(l.contrast, l.whites, l.blacks, peak);
}

}  // namespace

// A disabled section leaves its fields at the struct's defaults. Order matters in two places: the
// peak is set before the tone map that takes it, and the gain before the airlight scaled by it.
FinishParams FinishParams::make(const DevelopSettings& s, const Plan& plan, const SourceInfo& source,
                                std::uint64_t width, std::uint64_t height, OutputSpace space, double scale,
                                float airlight, const lut::LutSet* luts) {
    FinishParams p;
    p.width = width;
    p.height = height;
    p.scale = scale;

    const bool effects = s.section_enabled("effects");
    if (effects) {
        p.tex = pct(s.effects.texture);
        p.clar = pct(s.effects.clarity);
        p.dehaze = pct(s.effects.dehaze);
        if (s.grain().amount > 0) {
            p.grain = 1;
            p.grain_amt = static_cast<float>(0.13 * s.grain().amount / 100.0);
            // The grain size follows the render scale but stops at 0.6. Size 50 gives 0.9 at scale
            // 500; at scale 200 it would be 0.36 and is raised to 0.6.
            p.grain_sc = static_cast<float>(std::max((s.grain().size / 100.0 * 0.0024 + 0.0006) * scale, 0.6));
            p.grain_rough = pct(s.grain().roughness);
            p.grain_seed = s.grain().seed;
        }
    }

    if (s.section_enabled("calibration")) {
        p.calib = colorops::calibration_matrix(s.calibration());
        p.shadow_tint = pct(s.calibration().shadows_tint);
    }

    p.peak = s.hdr().peak();
    p.tone = tone_of(s, source, p.peak);

    if (luts) p.lut = luts->table(s.profile.id);
    if (p.lut) p.lut_amount = static_cast<float>(std::clamp(s.profile.amount / 100.0, 0.0, 2.0));

    p.ops = colorops::ColorOps::make(s);
    p.curves = curve_tables(s.curve);

    if (effects && s.vignette().amount != 0) {
        const auto& v = s.vignette();
        const double r = v.roundness / 100.0;
        p.vig_amount = pct(v.amount);
        p.vig_aspect_mix = static_cast<float>(std::clamp((r + 1) * 0.5, 0.0, 1.0));
        // Negative roundness raises the exponent, from 2 at 0 to 8 at -100; positive values keep 2
        // and act through the aspect mix alone.
        p.vig_power = static_cast<float>(r < 0 ? 2 - 6 * r : 2.0);
        p.vig_start = static_cast<float>(0.95 * v.midpoint / 100.0 + 0.15);
        // The 0.05 keeps the falloff from having zero width at feather 0.
        p.vig_width = static_cast<float>(1.1 * v.feather / 100.0 + 0.05);
        p.vig_hl = pct(v.highlights);
        p.vig_style = static_cast<std::uint8_t>(v.style);
    }

    const color::RgbSpace& out = output::rgb_space(space);
    p.out_m = color::REC2020.to_space(out).to_f32();
    p.out_y = output::luma(space);
    const output::OutputTrc trc = output::trc_of(space);
    // The kernel takes 0 to mean the sRGB curve and picks its fast writing paths by it, so the
    // order of the enum matters.
    p.out_trc = static_cast<std::uint32_t>(trc.kind);
    if (trc.kind == output::OutputTrc::Kind::Gamma) p.out_gamma = trc.gamma;

    const auto& d = s.detail;
    p.sharpen = static_cast<float>(d.sharpen_amount / 150.0);
    p.sharpen_mask = pct(d.sharpen_masking);
    const float detail = static_cast<float>(std::clamp(d.sharpen_detail / 100.0, 0.0, 1.0));
    // Detail 0 gives gain 0.55 and limit 0.48, detail 1 gives 2.35 and 1.76. The kernel clamps the
    // local detail to the limit before applying the gain.
    p.sharpen_gain = 0.55f + 1.8f * detail;
    p.sharpen_lim = 0.8f * (0.6f + 1.6f * detail);

    p.refine_sat = static_cast<float>(std::clamp(s.curve.refine_saturation / 100.0, 0.0, 1.0));

    p.ev = static_cast<float>(s.light.exposure);
    p.gain = std::exp2(p.ev);
    // Two airlights: the dark channel comes from the image before exposure and is divided by
    // air_pre, while haze is removed from colours already multiplied by the gain and needs air. At
    // +1 stop, air is twice air_pre.
    p.air_pre = airlight;
    p.air = airlight * p.gain;
    p.hl = pct(s.light.highlights);
    p.sh = pct(s.light.shadows);

    const geometry::Frame& f = plan.frame;
    // The photo as shown (the oriented source): the crop's normalised coordinates refer to it,
    // so the grain cells stay square on a turned photo.
    p.source_w = f.ow;
    p.source_h = f.oh;
    const double fw = static_cast<double>(width), fh = static_cast<double>(height);
    const geom::Affine a = f.crop.output_to_source(p.source_w, p.source_h, fw, fh);
    const double sx = f.flip_h ? -1 : 1, ox = f.flip_h ? fw : 0;
    const double sy = f.flip_v ? -1 : 1, oy = f.flip_v ? fh : 0;
    // Maps output pixels to normalised source coordinates, with the flips folded in: a horizontal
    // flip replaces x by fw - x, which negates the x coefficients and moves a.a * fw and a.b * fw
    // into the offsets.
    p.grain_aff = {sx * a.a / p.source_w,
                   sx * a.b / p.source_h,
                   sy * a.c / p.source_w,
                   sy * a.d / p.source_h,
                   (a.e + a.a * ox + a.c * oy) / p.source_w,
                   (a.f + a.b * ox + a.d * oy) / p.source_h};
    // With a view, the vignette is placed by the view's origin and full size, so a partial render
    // matches the whole; otherwise the output is its own frame.
    if (f.view) {
        p.vig_view = {static_cast<float>(f.view->x), static_cast<float>(f.view->y), static_cast<float>(f.view->full_w),
                      static_cast<float>(f.view->full_h)};
    } else {
        p.vig_view = {0, 0, static_cast<float>(fw), static_cast<float>(fh)};
    }
    return p;
}

// Call after make(), which writes the same output fields. The proof is cleared first, so passing
// none removes an earlier one.
void FinishParams::for_display(const output::DisplaySpace& display, const std::optional<output::Proof>& proof_settings) {
    out_m = display.from_working;
    out_y = display.luma;
    out_trc = 0;
    proof.reset();
    if (proof_settings) proof = proof_settings->params_display(display);
}

// The leading terms are multiplied by the mask's alpha and summed over all masks, then added to
// their global counterparts, such as t[4] to hl. The tint terms from t[17] on are not summed: the
// last tinting mask covering a pixel wins.
MaskTerms mask_terms(const LocalAdjustments& a) {
    MaskTerms t{};
    t[0] = static_cast<float>(a.exposure);
    t[1] = pct(a.temp);
    t[2] = pct(a.tint);
    t[3] = pct(a.contrast);
    t[4] = pct(a.highlights);
    t[5] = pct(a.shadows);
    t[6] = pct(a.whites);
    t[7] = pct(a.blacks);
    t[8] = pct(a.texture);
    t[9] = pct(a.clarity);
    t[10] = pct(a.dehaze);
    t[11] = pct(a.saturation);
    t[12] = static_cast<float>(0.6 * a.hue / 100.0);
    t[13] = pct(a.sharpness);
    t[14] = pct(a.noise);
    t[15] = pct(a.moire);
    t[16] = pct(a.defringe);
    // Without colour saturation t[17] stays 0, so this mask leaves an earlier mask's tint in
    // place. Otherwise t[18] and t[19] are a unit direction in the OkLab a and b plane, and t[20]
    // is the strength.
    if (a.color_sat > 0) {
        const float h = colorops::oklch_hue_of_srgb_hue(a.color_hue);
        t[17] = 1.0f;
        t[18] = std::cos(h);
        t[19] = std::sin(h);
        t[20] = pct(a.color_sat);
    }
    return t;
}

const std::array<float, 4097>& srgb_lut() {
    // Built once on first use, and thread-safe as a local static. The extra entry gives 1.0 its
    // own slot at index 4096.
    static const std::array<float, 4097> table = [] {
        std::array<float, 4097> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double x = static_cast<double>(i) / 4096.0;
            t[i] = static_cast<float>(x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
        }
        return t;
    }();
    return table;
}

}  // namespace zorva::pipeline::finish
