#include "zorva/pipeline/finish/finish.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "finish/kernel.h"
#include "oklab.h"
#include "zorva/geom/affine.h"
#include "zorva/pipeline/finish/params.h"
#include "zorva/pipeline/local/log_lum.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace zorva::pipeline::finish {

namespace {

using detail::clampf;
using detail::srgb_decode;
using masks::sstep;
using Vec3 = std::array<float, 3>;

float lum(const Vec3& c) { return 0.2627f * c[0] + 0.678f * c[1] + 0.0593f * c[2]; }
Vec3 mul(const color::Mat3f& m, const Vec3& v) { return m.apply(v); }
Vec3 scaled(const Vec3& c, float k) { return {c[0] * k, c[1] * k, c[2] * k}; }

enum class Warning : std::uint8_t { None, Destination, Display };

// Spread beyond 0.001 and 2 % of the brightest channel, and below 0 or straddling 1.
bool warns(const Vec3& q) {
    const float hi = std::max({q[0], q[1], q[2]}), lo = std::min({q[0], q[1], q[2]});
    const float spread = hi - lo;
    return spread > 0.001f && spread > 0.02f * std::max(std::fabs(hi), 0.001f) &&
           (lo < -0.001f || (hi > 1.0f && lo < 1.0f));
}

float srgb_exact(float v) {
    v = clampf(v, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}


float curve_at(const color::Lut1& c, float x) {
    const float f = clampf(x, 0.0f, 1.0f) * 1023.0f;
    const auto j = std::min(static_cast<std::size_t>(f), std::size_t{1022});
    return c.values[j] + (f - static_cast<float>(j)) * (c.values[j + 1] - c.values[j]);
}

std::uint32_t grain_hash(std::int32_t i, std::int32_t j, std::uint32_t s) {
    std::uint32_t w = (static_cast<std::uint32_t>(i) * 0x8da6b343u) ^ (static_cast<std::uint32_t>(j) * 0xd8163841u) ^
                      (s * 0xcb1ab31fu);
    w ^= w >> 13;
    w *= 0x5bd1e995u;
    w ^= w >> 15;
    return w;
}

float grain_value(std::int32_t i, std::int32_t j, std::uint32_t s) {
    return static_cast<float>(grain_hash(i, j, s) & 0xffffu) / 32768.0f - 1.0f;
}

float grain_noise(float x, float y, std::uint32_t s) {
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const auto i = static_cast<std::int32_t>(fx0), j = static_cast<std::int32_t>(fy0);
    const float fx = x - fx0, fy = y - fy0;
    const float a = fx * fx * (3.0f - 2.0f * fx), b = fy * fy * (3.0f - 2.0f * fy);
    const float top = grain_value(i, j, s) + a * (grain_value(i + 1, j, s) - grain_value(i, j, s));
    const float bottom = grain_value(i, j + 1, s) + a * (grain_value(i + 1, j + 1, s) - grain_value(i, j + 1, s));
    return top + b * (bottom - top);
}


}  // namespace

namespace detail {

Vec3 Kernel::scene(std::size_t i) const {
    const raster::Rgb c0 = pr.image->pixels()[i];
    const Vec3 col0{c0.r, c0.g, c0.b};
    Vec3 col = p.gain == 1.0f ? col0 : scaled(col0, p.gain);
    const float l_pre = pr.log_l->pixels()[i];
    const float l0 = l_pre + p.ev;

    // 3. The masks' sums and the last tint.
    std::array<float, SUMMED_TERMS> lt{};
    bool tint = false;
    float dx = 0, dy = 0, tint_amount = 0;
    const std::size_t n = std::min(pr.masks.size(), terms.size());
    for (std::size_t k = 0; k < n; ++k) {
        const float a = pr.masks[k].alpha.pixels()[i];
        if (a <= 0.0f) continue;
        const MaskTerms& t = terms[k];
        for (std::size_t j = 0; j < SUMMED_TERMS; ++j) lt[j] += a * t[j];
        if (t[17] > 0.0f) {
            tint = true;
            dx = t[18];
            dy = t[19];
            tint_amount = a * t[20];
        }
    }

    // 4. Moiré and colour noise.
    const float m = clampf(lt[15] + 0.5f * std::max(lt[14], 0.0f), -1.0f, 1.0f);
    if (m != 0.0f && pr.chroma) {
        const float y0 = lum(col);
        const float ly = std::max(lum(col0), 1e-6f);
        const raster::Rgb cb = pr.chroma->pixels()[i];
        const Vec3 ch{col0[0] / ly, col0[1] / ly, col0[2] / ly}, cbv{cb.r, cb.g, cb.b};
        for (int c = 0; c < 3; ++c) col[c] = std::max((ch[c] + (cbv[c] - ch[c]) * m) * y0, 0.0f);
    }

    // 5. Defringe.
    const float f = clampf(lt[16], 0.0f, 1.0f);
    if (f > 0.0f && pr.texture) {
        const float yd = std::max(lum(col), 1e-6f);
        const float purple = (std::min(col[0], col[2]) - col[1]) / yd;
        const float green = (col[1] - std::max(col[0], col[2])) / yd;
        const float k = f * sstep(0.04f, 0.3f, std::fabs(l_pre - pr.texture->pixels()[i])) *
                        std::max(sstep(0.02f, 0.2f, purple), sstep(0.02f, 0.2f, green));
        if (k > 0.0f) {
            const float y0 = lum(col);
            for (int c = 0; c < 3; ++c) col[c] = col[c] + (y0 - col[c]) * k;
        }
    }

    // 6. Dehaze.
    const float z = p.dehaze + lt[10];
    if (z != 0.0f && pr.dark) {
        const float d = clampf(pr.dark->pixels()[i] / p.air_pre, 0.0f, 1.0f);
        if (z > 0.0f) {
            const float t = std::max(1.0f - 0.95f * std::min(z, 1.0f) * d, 0.12f);
            for (int c = 0; c < 3; ++c) col[c] = std::max((col[c] - p.air * (1.0f - t)) / t, 0.0f);
        } else {
            const float k = std::min(-z, 1.0f) * 0.7f * (0.35f + 0.65f * d);
            for (int c = 0; c < 3; ++c) col[c] = col[c] + (0.9f * p.air - col[c]) * k;
        }
    }

    // 7. Local exposure.
    if (lt[0] != 0.0f) col = scaled(col, std::exp2(lt[0]));

    // 8. Local temperature and tint.
    if (lt[1] != 0.0f || lt[2] != 0.0f) {
        const float y0 = lum(col);
        col = {col[0] * (1.0f + 0.3f * lt[1]), col[1] * (1.0f - 0.22f * lt[2]),
               col[2] * std::max(1.0f - 0.3f * lt[1], 0.0f)};
        const float m1 = std::max(lum(col), 1e-9f);
        for (float& v : col) v = v * y0 / m1;
    }

    // 9. Local tone in log luminance.
    const float l1 = (z != 0.0f || lt[0] != 0.0f) ? local::log_lum(raster::Rgb{col[0], col[1], col[2]}) : l0;
    const float base = pr.base->pixels()[i] + p.ev + (l1 - l0);
    float delta = 0.0f;
    const float h = p.hl + lt[4], s = p.sh + lt[5];
    if (h != 0.0f || s != 0.0f) {
        const float ws = 1.0f - sstep(-4.8f, 0.3f, base), wh = sstep(-1.0f, 2.8f, base);
        delta += 1.7f * s * ws * std::sqrt(ws) + 1.7f * h * wh;
    }
    if (lt[6] != 0.0f) delta += 0.8f * lt[6] * sstep(0.5f, 3.0f, l1);
    if (lt[7] != 0.0f) delta += 0.8f * lt[7] * (1.0f - sstep(-6.0f, -1.5f, l1));
    if (lt[3] != 0.0f) delta += 0.14f * lt[3] * clampf(l1, -6.0f, 4.0f);
    const float q_clar = p.clar + lt[9];
    if (q_clar != 0.0f && pr.clarity) {
        const float det = clampf(l_pre - pr.clarity->pixels()[i], -2.5f, 2.5f);
        const float r = base / 3.2f;
        const float mid = std::exp(-(r * r));
        delta += 0.85f * q_clar * det * (0.35f + 0.65f * mid);
    }
    const float q_tex = p.tex + lt[8];
    if (q_tex != 0.0f && pr.texture) {
        const float det = l_pre - pr.texture->pixels()[i];
        const float tame = 1.0f - 0.6f * sstep(0.4f, 1.6f, std::fabs(det));
        delta += 1.1f * q_tex * clampf(det, -1.0f, 1.0f) * tame;
    }
    const float q_sharp = 0.6f * lt[13] + p.sharpen;
    if (q_sharp != 0.0f && (pr.sharpen || pr.texture)) {
        const float det = l_pre - (pr.sharpen ? pr.sharpen : pr.texture)->pixels()[i];
        const float mk = p.sharpen_mask > 0.0f
                             ? sstep(0.25f * p.sharpen_mask, 0.25f * p.sharpen_mask + 0.15f, std::fabs(det))
                             : 1.0f;
        delta += 1.3f * q_sharp * p.sharpen_gain * clampf(det, -p.sharpen_lim, p.sharpen_lim) * mk;
    }
    if (lt[14] != 0.0f && pr.texture) {
        const float det = l_pre - pr.texture->pixels()[i];
        delta -= 0.9f * clampf(lt[14], -1.0f, 1.0f) * det * (1.0f - sstep(0.1f, 0.5f, std::fabs(det)));
    }
    if (delta != 0.0f) col = scaled(col, std::exp2(delta));

    // 10. Calibration.
    if (p.calib) {
        col = mul(*p.calib, col);
        for (float& v : col) v = std::max(v, 0.0f);
    }
    if (p.shadow_tint != 0.0f) {
        const float y0 = lum(col);
        const float w = 1.0f - sstep(-4.0f, 1.0f, std::log2(std::max(y0, 1e-7f) / 0.18f));
        col[1] = col[1] * std::exp2(-0.8f * p.shadow_tint * w);
        const float m1 = std::max(lum(col), 1e-9f);
        for (float& v : col) v = v * y0 / m1;
    }

    // 11. The tone map on luminance.
    const float yl = lum(col);
    const float o = p.tone.lookup(yl);
    Vec3 d = yl > 1e-9f ? Vec3{col[0] * o / yl, col[1] * o / yl, col[2] * o / yl} : Vec3{0, 0, 0};

    // 12. Chroma, then colours above the peak pulled towards their grey.
    if (std::isfinite(o)) {
        const float k = p.tone.chroma_scale(o);
        if (k != 1.0f)
            for (float& v : d) v = o + (v - o) * k;
    }
    const float mx = std::max({d[0], d[1], d[2]});
    if (mx > p.peak) {
        const float t = clampf((mx - p.peak) / std::max(mx - o, 1e-6f), 0.0f, 1.0f);
        for (float& v : d) v = v + (o - v) * t;
    }

    // 13. Colour, and the last tint in OkLab.
    if (!(ops_leave && lt[11] == 0.0f && lt[12] == 0.0f)) d = p.ops.apply(d, lt[11], lt[12]);
    if (tint) {
        auto lab = oklab::from_rgb<float>(d, *ok);
        lab[1] += 0.08f * dx * tint_amount;
        lab[2] += 0.08f * dy * tint_amount;
        d = oklab::to_rgb<float>(lab, *ok);
    }
    return d;
}


Vec3 Kernel::output(std::size_t x, std::size_t y, Vec3 d) const {
    // 14. Vignette, in output pixels of the full frame.
    if (p.vig_style != NO_VIGNETTE) {
        const float mix = p.vig_aspect_mix;
        const float sx = 1.0f + (aspect - 1.0f) * mix, sy = 1.0f + (1.0f / aspect - 1.0f) * mix;
        const float s = std::max(sx, sy);
        const float u = ((p.vig_view[0] + static_cast<float>(x) + 0.5f) / p.vig_view[2] * 2.0f - 1.0f) *
                        std::max(sx, 1.0f) / s;
        const float v = ((p.vig_view[1] + static_cast<float>(y) + 0.5f) / p.vig_view[3] * 2.0f - 1.0f) *
                        std::max(sy, 1.0f) / s;
        const float pw = p.vig_power;
        const float dist = std::pow(std::pow(std::fabs(u), pw) + std::pow(std::fabs(v), pw), 1.0f / pw);
        const float t = sstep(p.vig_start, p.vig_start + p.vig_width, dist);
        if (t > 0.0f) {
            const float a = p.vig_amount;
            if (a < 0.0f) {
                float f = 1.0f + a * t;
                if (p.vig_style == 0) {
                    const float L = clampf(lum(d), 0.0f, 1.0f);
                    f = f + (1.0f - f) * p.vig_hl * sstep(0.4f, 1.0f, L);
                }
                d = scaled(d, f);
            } else {
                for (float& c : d) c = c + 0.85f * a * t * (hdr ? std::max(1.0f - c, 0.0f) : 1.0f - c);
            }
        }
    }

    // 15. Soft proof and the output space.
    Warning warning = Warning::None;
    Vec3 r;
    if (!p.proof) {
        r = mul(p.out_m, d);
    } else if (p.proof->lut) {
        const auto e = p.proof->lut->sample(d);
        if (p.proof->dest_warning && e[3] > 0.02f) warning = Warning::Destination;
        r = mul(p.out_m, Vec3{e[0], e[1], e[2]});
    } else {
        const Vec3 q = mul(p.proof->to_proof, d);
        const GamutMapped g = gamut_map(q, p.proof->proof_luma, p.peak);
        if (p.proof->dest_warning && g.factor < 0.995f && warns(q)) warning = Warning::Destination;
        r = mul(p.proof->from_proof, g.rgb);
    }

    // 16. Gamut mapping into the output space.
    const GamutMapped g = gamut_map(r, p.out_y, p.peak);
    if (warning == Warning::None && p.proof && p.proof->display_warning && g.factor < 0.995f && warns(r))
        warning = Warning::Display;

    // 17. sRGB-curve values.
    Vec3 e;
    for (int c = 0; c < 3; ++c) {
        const float v = g.rgb[c];
        if (hdr && v > 1.0f) {
            e[c] = 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        } else if (exact) {
            e[c] = srgb_exact(v);
        } else {
            const float f = clampf(v, 0.0f, 1.0f) * 4096.0f;
            const auto j = std::min(static_cast<std::size_t>(f), std::size_t{4095});
            e[c] = (*table)[j] + (f - static_cast<float>(j)) * ((*table)[j + 1] - (*table)[j]);
        }
    }

    // 18. Tone curves, with refine saturation.
    if (p.curves) {
        const Vec3 e0 = e;
        for (int c = 0; c < 3; ++c) {
            const color::Lut1& table_c = (*p.curves)[static_cast<std::size_t>(c)];
            const float v = e[c];
            if (hdr && v > 1.0f) {
                e[c] = table_c.values[1023] + (v - 1.0f);
            } else {
                e[c] = curve_at(table_c, hdr ? std::max(v, 0.0f) : v);
            }
        }
        if (p.refine_sat < 1.0f) {
            const auto luma709 = [](const Vec3& v) { return 0.2126f * v[0] + 0.7152f * v[1] + 0.0722f * v[2]; };
            const float y0 = luma709(e0), y1 = luma709(e);
            const float s0 = (std::max({e0[0], e0[1], e0[2]}) - std::min({e0[0], e0[1], e0[2]})) / std::max(y0, 1e-4f);
            const float s1 = (std::max({e[0], e[1], e[2]}) - std::min({e[0], e[1], e[2]})) / std::max(y1, 1e-4f);
            if (s0 > 1e-6f && s1 > 1e-6f) {
                const float k = clampf(std::pow(s0 / s1, 1.0f - p.refine_sat), 0.0f, 4.0f);
                for (float& v : e) v = y1 + (v - y1) * k;
            }
        }
    }

    // 19. Grain, fixed to the photo.
    if (p.grain == 1) {
        const auto& a = p.grain_aff;
        const double xc = static_cast<double>(x) + 0.5, yc = static_cast<double>(y) + 0.5;
        const geom::Point gp = geom::Affine{a[0], a[1], a[2], a[3], a[4], a[5]}.apply(xc, yc);
        const float u = static_cast<float>(p.source_w * gp.x) / long_side;
        const float v = static_cast<float>(p.source_h * gp.y) / long_side;
        const float k = static_cast<float>(p.scale) / p.grain_sc;
        const float X = u * k, Y = v * k;
        const float n = grain_noise(X, Y, p.grain_seed) * (1.0f - 0.5f * p.grain_rough) +
                        grain_noise(2.3f * X, 2.3f * Y, p.grain_seed ^ 0x55u) * 0.7f * p.grain_rough;
        float L = 0.2126f * e[0] + 0.7152f * e[1] + 0.0722f * e[2];
        if (hdr) L = clampf(L, 0.0f, 1.0f);
        const float off = p.grain_amt * n * (0.35f + 2.6f * L * (1.0f - L));
        for (float& v2 : e) v2 = v2 + off;
    }

    // 20. The 3D LUT profile.
    if (p.lut) {
        const Vec3 in{clampf(e[0], 0.0f, 1.0f), clampf(e[1], 0.0f, 1.0f), clampf(e[2], 0.0f, 1.0f)};
        const Vec3 l = p.lut->apply(in);
        for (int c = 0; c < 3; ++c) e[c] = e[c] + (l[c] - (hdr ? in[c] : e[c])) * p.lut_amount;
    }

    // 21. Warnings win.
    if (warning == Warning::Destination) return {1.0f, 0.0f, 0.0f};
    if (warning == Warning::Display) return {0.0f, 0.25f, 1.0f};
    return e;
}


Kernel kernel_for(const FinishParams& p, const Prepared& pr, bool exact) {
    Kernel k{p, pr, {}};
    k.terms.reserve(pr.masks.size());
    for (const auto& m : pr.masks) k.terms.push_back(mask_terms(m.adjust));
    k.aspect = p.vig_view[2] / p.vig_view[3];
    k.long_side = static_cast<float>(std::max(p.source_w, p.source_h));
    k.hdr = p.peak > 1.0f;
    k.exact = exact;
    k.table = &srgb_lut();
    k.ok = &color::mats();
    // The operations of a document without colour adjustments hand every pixel back as it
    // is (without local changes): those renders skip the call.
    static const colorops::ColorOps plain = colorops::ColorOps::make(DevelopSettings{});
    const Vec3 probe{0.3f, 0.2f, 0.1f};
    k.ops_leave = p.ops == plain && plain.apply(probe, 0.0f, 0.0f) == probe;
    return k;
}

}  // namespace detail

namespace {

using detail::Kernel;

// One output row, with the whole kernel inlined into it.
[[gnu::flatten]] void rgba8_row(const Kernel& k, std::size_t y, std::span<raster::Rgba8> row) {
    const std::size_t w = k.p.width;
    for (std::size_t x = 0; x < row.size(); ++x) {
        const Vec3 e = k.output(x, y, k.scene(y * w + x));
        row[x] = {detail::write8(k.p, e[0]), detail::write8(k.p, e[1]), detail::write8(k.p, e[2]), 255};
    }
}

[[gnu::flatten]] void deep16_row(const Kernel& k, std::size_t y, std::span<std::uint16_t> row) {
    const std::size_t w = k.p.width;
    for (std::size_t x = 0; x < w; ++x) {
        const Vec3 e = k.output(x, y, k.scene(y * w + x));
        for (std::size_t c = 0; c < 3; ++c) row[3 * x + c] = detail::write16(k.p, e[c]);
    }
}

// A prepared plane that does not cover the image is a broken contract.
void check_planes(const Prepared& pr, std::size_t n) {
    const auto short_of = [n](const auto& plane) { return plane && plane->pixel_count() < n; };
    bool bad = !pr.image || !pr.log_l || !pr.base || pr.image->pixel_count() < n || short_of(pr.log_l) ||
               short_of(pr.base) || short_of(pr.clarity) || short_of(pr.texture) || short_of(pr.sharpen) ||
               short_of(pr.dark) || short_of(pr.chroma);
    for (const auto& m : pr.masks) bad = bad || m.alpha.pixel_count() < n;
    if (bad) throw std::logic_error("finish: a prepared plane is smaller than the image");
}

FinishParams params_for(const Prepared& pr, const DevelopSettings& settings, const Plan& plan,
                        const SourceInfo& source, OutputSpace space, const std::optional<output::Proof>& proof) {
    const std::size_t w = pr.image ? pr.image->width() : 0, h = pr.image ? pr.image->height() : 0;
    FinishParams p = FinishParams::make(settings, plan, source, w, h, space, pr.scale, pr.airlight);
    if (proof) p.proof = proof->params(space);
    return p;
}

}  // namespace

GamutMapped gamut_map_to(const Vec3& rgb, const Vec3& luma, float limit) {
    if (limit < 0.0f) throw std::logic_error("gamut_map_to: negative limit");
    return detail::gamut_map(rgb, luma, limit);
}

raster::Rgba8Image finish(const Prepared& prepared, const DevelopSettings& settings, const Plan& plan,
                          const SourceInfo& source, OutputSpace space,
                          const std::optional<output::DisplaySpace>& display, const std::optional<output::Proof>& proof) {
    FinishParams p = params_for(prepared, settings, plan, source, space, proof);
    if (display) p.for_display(*display, proof);
    const std::size_t w = p.width, h = p.height;
    raster::Rgba8Image out = raster::Rgba8Image::zeroed(w, h);
    if (w == 0) return out;
    check_planes(prepared, w * h);
    const Kernel k = detail::kernel_for(p, prepared, false);
    raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<raster::Rgba8> row) { rgba8_row(k, y, row); });
    return out;
}

output::DeepImage finish_deep(const Prepared& prepared, const DevelopSettings& settings, const Plan& plan,
                              const SourceInfo& source, OutputSpace space, OutputKind kind,
                              const std::optional<output::Proof>& proof) {
    const FinishParams p = params_for(prepared, settings, plan, source, space, proof);
    const std::size_t w = p.width, h = p.height;
    output::DeepImage out;
    out.width = w;
    out.height = h;
    out.space = space;
    const bool floats = kind == OutputKind::DeepFloat || kind == OutputKind::DeepHdr;
    if (w == 0) {
        if (floats) out.samples = std::vector<float>{};
        else out.samples = std::vector<std::uint16_t>{};
        return out;
    }
    check_planes(prepared, w * h);
    const Kernel k = detail::kernel_for(p, prepared, true);
    if (floats) {
        std::vector<float> samples(w * h * 3, 0.0f);
        const bool hdr_out = kind == OutputKind::DeepHdr;
        raster::par_rows(std::span<float>(samples), w * 3, [&](std::size_t y, std::span<float> row) {
            for (std::size_t x = 0; x < w; ++x) {
                const Vec3 e = k.output(x, y, k.scene(y * w + x));
                for (std::size_t c = 0; c < 3; ++c)
                    row[3 * x + c] = hdr_out ? detail::write_hdr(e[c], p.peak) : detail::write_float(e[c]);
            }
        });
        out.samples = std::move(samples);
    } else {
        std::vector<std::uint16_t> samples(w * h * 3, 0);
        raster::par_rows(std::span<std::uint16_t>(samples), w * 3,
                         [&](std::size_t y, std::span<std::uint16_t> row) { deep16_row(k, y, row); });
        out.samples = std::move(samples);
    }
    return out;
}

}  // namespace zorva::pipeline::finish
