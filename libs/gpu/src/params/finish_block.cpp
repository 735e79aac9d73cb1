#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include <fmt/format.h>

#include "zorva/gpu/params.h"
#include "zorva/pipeline/colorops.h"

namespace zorva::gpu::params {

namespace {

using pipeline::finish::FinishParams;
using pipeline::finish::MaskTerms;

// The block written by field name, as the kernel reads it: a field that is not in the table,
// or that would not fit, is skipped; an array copies only the words that fit.
class Writer {
public:
    explicit Writer(std::array<std::uint32_t, FINISH_WORDS>& words) : words_(words) {}

    void u(std::string_view name, std::uint32_t v) { words(name, std::span<const std::uint32_t>(&v, 1)); }
    void f(std::string_view name, float v) { u(name, std::bit_cast<std::uint32_t>(v)); }
    void fs(std::string_view name, std::span<const float> v) {
        std::vector<std::uint32_t> bits(v.size());
        std::transform(v.begin(), v.end(), bits.begin(), [](float x) { return std::bit_cast<std::uint32_t>(x); });
        words(name, bits);
    }

private:
    void words(std::string_view name, std::span<const std::uint32_t> v) {
        const std::uint32_t at = finish_offset(name);
        if (at >= FINISH_WORDS) return;
        const std::size_t n = std::min(v.size(), FINISH_WORDS - at);
        std::copy_n(v.begin(), n, words_.begin() + at);
    }

    std::array<std::uint32_t, FINISH_WORDS>& words_;
};

// The settings number their vignette styles highlight priority 0, colour priority 1, paint
// overlay 2; the kernel takes colour priority as its plain case 0.
std::uint32_t kernel_vignette_style(std::uint8_t style) {
    switch (style) {
        case 0: return 1;
        case 2: return 2;
        default: return 0;
    }
}

bool ops_identity(const pipeline::colorops::ColorOps& ops) {
    // A vibrance or saturation that is not a number is not 0: the kernel must not skip it.
    return ops.vibrance == 0.0f && ops.saturation == 0.0f && !ops.mixer && ops.points.empty() && !ops.bw &&
           !ops.grading;
}

// Where the tables of the aux buffer start.
struct AuxOffsets {
    std::uint32_t srgb = 0, curve = 0, mask = 0;
};

// The tone and chroma curves, the sRGB table, the curves and the masks' terms, in that order.
std::expected<AuxOffsets, base::ErrorCause> write_aux(const FinishParams& p, std::span<const MaskTerms> masks,
                                                      std::vector<float>& aux) {
    AuxOffsets at;
    const std::size_t curve_words = p.curves ? 3 * CURVE_N : 0;
    aux.reserve(TONE_N + CHROMA_N + SRGB_WORDS + curve_words + masks.size() * pipeline::finish::MASK_TERMS);
    aux.insert(aux.end(), p.tone.curve.begin(), p.tone.curve.end());
    aux.insert(aux.end(), p.tone.chroma.begin(), p.tone.chroma.end());
    const auto& srgb = pipeline::finish::srgb_lut();
    at.srgb = static_cast<std::uint32_t>(aux.size());
    aux.insert(aux.end(), srgb.begin(), srgb.end());
    at.curve = static_cast<std::uint32_t>(aux.size());
    if (p.curves) {
        for (const auto& table : *p.curves) {
            if (table.values.size() != CURVE_N)
                return std::unexpected(base::ErrorCause{
                    base::ErrorKind::Internal,
                    fmt::format("finish: a curve table holds {} values instead of {}", table.values.size(), CURVE_N)});
            aux.insert(aux.end(), table.values.begin(), table.values.end());
        }
    }
    at.mask = static_cast<std::uint32_t>(aux.size());
    for (const MaskTerms& t : masks) aux.insert(aux.end(), t.begin(), t.end());
    return at;
}

// The size, the tables' places and the tone and detail settings with the planes they read.
void write_tone(Writer& w, const FinishParams& p, std::size_t mask_count, const AuxOffsets& at, const FinishPlanes& planes) {
    w.u("W", static_cast<std::uint32_t>(p.width));
    w.u("H", static_cast<std::uint32_t>(p.height));
    w.u("NMASK", static_cast<std::uint32_t>(mask_count));
    w.u("MASK_OFF", at.mask);
    w.u("SRGB_OFF", at.srgb);
    w.u("CURVE_OFF", at.curve);
    w.u("CURVES", p.curves ? 1 : 0);
    w.f("GAIN", p.gain);
    w.f("EV", p.ev);
    w.f("AIR", p.air);
    w.f("AIR_PRE", p.air_pre);
    w.f("HL", p.hl);
    w.f("SH", p.sh);
    w.f("CLAR", p.clar);
    w.f("TEX", p.tex);
    w.f("DEHAZE", p.dehaze);
    w.f("SHARPEN", p.sharpen);
    w.f("SHARPEN_MASK", p.sharpen_mask);
    w.f("SHARPEN_GAIN", p.sharpen_gain);
    w.f("SHARPEN_LIM", p.sharpen_lim);
    w.u("HAS_SHARP", planes.has_sharp ? 1 : 0);
    w.u("SHARP_OFF", planes.has_sharp ? planes.sharp_off : 0);
    w.u("HAS_CLAR", planes.clarity ? 1 : 0);
    w.u("HAS_TEX", planes.texture ? 1 : 0);
    w.u("HAS_DARK", planes.dark ? 1 : 0);
    w.u("HAS_CHROMA", planes.chroma ? 1 : 0);
}

void write_colour_ops(Writer& w, const pipeline::colorops::ColorOps& ops) {
    w.u("OPS_IDENTITY", ops_identity(ops) ? 1 : 0);
    w.f("VIBRANCE", ops.vibrance);
    w.f("SATURATION", ops.saturation);
    w.u("MIXER", ops.mixer ? 1 : 0);
    w.fs("MIX_HUE", ops.mix_hue);
    w.fs("MIX_SAT", ops.mix_sat);
    w.fs("MIX_LUM", ops.mix_lum);
    const std::size_t npc = std::min(ops.points.size(), pipeline::colorops::MAX_POINTS);
    w.u("NPC", static_cast<std::uint32_t>(npc));
    std::vector<float> pc;
    for (std::size_t k = 0; k < npc; ++k) {
        const auto& q = ops.points[k];
        pc.insert(pc.end(), {q.lum, q.chroma, q.hue, q.hue_shift, q.sat, q.lum_shift, q.variance, q.hue_width,
                             q.chroma_width, q.lum_width});
    }
    w.fs("PC", pc);
    w.u("BW", ops.bw ? 1 : 0);
    if (ops.bw) w.fs("BW_MIX", ops.bw_mix);
    if (ops.grading) {
        w.u("GRADING", 1);
        std::vector<float> wheels;
        for (const auto& k : ops.wheels) wheels.insert(wheels.end(), {k.a, k.b, k.l});
        w.fs("WHEELS", wheels);
        w.f("BLENDING", ops.blending);
        w.f("BALANCE", ops.balance);
    }
    w.f("SKIN", ops.skin_hue);
    w.fs("BANDH", pipeline::colorops::band_hues());
}

// The vignette and the grain, where they are on.
void write_effects(Writer& w, const FinishParams& p) {
    if (p.vig_style != pipeline::finish::NO_VIGNETTE) {
        w.u("VIG", 1);
        w.f("VIG_AMOUNT", p.vig_amount);
        w.f("VIG_START", p.vig_start);
        w.f("VIG_WIDTH", p.vig_width);
        w.f("VIG_ASPECT_MIX", p.vig_aspect_mix);
        w.f("VIG_POWER", p.vig_power);
        w.f("VIG_HL", p.vig_hl);
        w.u("VIG_STYLE", kernel_vignette_style(p.vig_style));
        w.fs("VIG_VIEW", p.vig_view);
    }
    if (p.grain == 1) {
        w.u("GRAIN", 1);
        w.f("GRAIN_AMT", p.grain_amt);
        w.f("GRAIN_SC", static_cast<float>(p.scale) / p.grain_sc);
        w.f("GRAIN_ROUGH", p.grain_rough);
        w.u("GRAIN_SEED", p.grain_seed);
        // Output pixel centres to the photo in long-edge units.
        const double m = std::max(p.source_w, p.source_h);
        const double sx = p.source_w / m, sy = p.source_h / m;
        const auto& a = p.grain_aff;
        const float aff[] = {static_cast<float>(a[0] * sx), static_cast<float>(a[1] * sy),
                             static_cast<float>(a[2] * sx), static_cast<float>(a[3] * sy),
                             static_cast<float>(a[4] * sx), static_cast<float>(a[5] * sy)};
        w.fs("GRAIN_AFF", aff);
    }
}

// Calibration and the output space.
void write_output(Writer& w, const FinishParams& p) {
    w.f("REFINE_SAT", p.refine_sat);
    if (p.calib) {
        w.u("CALIB", 1);
        w.fs("CALIB_M", p.calib->m);
    }
    w.f("SHADOW_TINT", p.shadow_tint);
    w.fs("OUT_M", p.out_m.m);
    w.fs("OUT_Y", p.out_y);
    w.u("OUT_TRC", p.out_trc);
    w.f("OUT_GAMMA", p.out_trc == 1 ? p.out_gamma : 1.0f);
}

}  // namespace

std::uint32_t finish_offset(std::string_view name) {
    std::uint32_t at = 0;
    for (const auto& field : FINISH_FIELDS) {
        if (field.name == name) return at;
        at += field.width;
    }
    return FINISH_WORDS;
}

std::array<std::uint32_t, FINISH_FEATURES.size()> finish_features(const std::array<std::uint32_t, FINISH_WORDS>& words) {
    // A name the table lacks keeps its step on rather than reading past the block.
    const auto on = [&](std::string_view field) {
        const auto at = finish_offset(field);
        return at == FINISH_WORDS || words[at] != 0;
    };
    // A float field counts as on unless it is ±0 (a NaN is not 0: the kernel runs the step).
    const auto nonzero = [&](std::string_view field) {
        const auto at = finish_offset(field);
        return at == FINISH_WORDS || std::bit_cast<float>(words[at]) != 0.0f;
    };
    const bool masks = on("NMASK");
    const std::pair<std::string_view, bool> steps[] = {
        {"MASKS", masks},
        {"CHROMA", on("HAS_CHROMA")},
        {"TEXTURE", on("HAS_TEX")},
        {"DARK", on("HAS_DARK")},
        {"CLARITY", on("HAS_CLAR")},
        {"SHARPEN", on("HAS_SHARP") || on("HAS_TEX")},
        {"CALIB", on("CALIB")},
        {"SHADOW_TINT", nonzero("SHADOW_TINT")},
        // The colour operations are skipped whole only when they are the identity and no mask
        // changes saturation or hue.
        {"COLOUR", !on("OPS_IDENTITY") || masks},
        {"MIXER", on("MIXER")},
        {"POINTS", on("NPC")},
        {"BW", on("BW")},
        {"GRADING", on("GRADING")},
        {"VIBRANCE", nonzero("VIBRANCE")},
        {"VIGNETTE", on("VIG")},
        {"CURVES", on("CURVES")},
        {"GRAIN", on("GRAIN")},
        {"TRC", on("OUT_TRC")},
    };
    static_assert(std::size(steps) == FINISH_FEATURES.size());
    // A step without a rule here stays on.
    std::array<std::uint32_t, FINISH_FEATURES.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto* rule = std::find_if(std::begin(steps), std::end(steps),
                                        [&](const auto& s) { return s.first == FINISH_FEATURES[i]; });
        out[i] = rule == std::end(steps) || rule->second ? 1 : 0;
    }
    return out;
}

std::expected<FinishBlock, base::ErrorCause> finish_block(const FinishParams& p, std::span<const MaskTerms> masks,
                                                     const FinishPlanes& planes) {
    // Only SDR display renders come here: no HDR peak, no soft proof.
    assert(p.peak == 1.0f && !p.proof);
    FinishBlock b;
    const auto at = write_aux(p, masks, b.aux);
    if (!at) return std::unexpected(at.error());
    Writer w(b.words);
    write_tone(w, p, masks.size(), *at, planes);
    write_colour_ops(w, p.ops);
    write_effects(w, p);
    write_output(w, p);
    return b;
}

}  // namespace zorva::gpu::params
