#pragma once
// The finish kernel's steps over blocks of lanes and the rows they make, over the lane helpers
// and single steps of kernel_lanes.h; included by the files that build the rows (kernel.cpp,
// kernel_avx2.cpp, kernel_avx512.cpp). Everything here has internal linkage, as there.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "finish/kernel_lanes.h"

namespace zorva::pipeline::finish::detail {
namespace {

// What the colour step (13) reads of a block besides its colour: the local saturation and
// hue, and the last tint.
template <class V>
struct ColourTerms {
    V sat, hue;
    Mask<V> tint;
    V dx, dy, amount;
    Mask<V> ops;  // the colour operations change these lanes
};

// 3. The masks' sums at pixels i.. and the last tint. Without masks (Local false) every sum is
// a zero the compiler sees (an array of them would be cleared and read back through memory
// for every block).
template <class V, bool Local>
struct MaskSums {
    struct None {};
    [[no_unique_address]] std::conditional_t<Local, std::array<V, SUMMED_TERMS>, None> sums;
    Mask<V> tint{};
    V dx, dy, amount;

    [[gnu::always_inline]] V operator()(std::size_t j) const {
        if constexpr (Local) {
            return sums[j];
        } else {
            return splat<V>(0.0f);
        }
    }
};

template <class V, bool Local>
[[gnu::always_inline]] inline MaskSums<V, Local> mask_sums(const Kernel& k, std::size_t i) {
    const Prepared& pr = k.pr;
    const V zero = splat<V>(0.0f);
    MaskSums<V, Local> s;
    s.dx = zero, s.dy = zero, s.amount = zero;
    if constexpr (Local) {
        s.sums.fill(zero);
        const std::size_t n = std::min(pr.masks.size(), k.terms.size());
        for (std::size_t m = 0; m < n; ++m) {
            const V a = load<V>(pr.masks[m].alpha.pixels().data() + i);
            const auto on = a > zero;
            if (!any(on)) continue;
            const MaskTerms& t = k.terms[m];
            for (std::size_t j = 0; j < SUMMED_TERMS; ++j) s.sums[j] = add_if(on, s.sums[j], a * splat<V>(t[j]));
            if (t[17] > 0.0f) {
                s.tint = either(s.tint, on);
                s.dx = select(on, splat<V>(t[18]), s.dx);
                s.dy = select(on, splat<V>(t[19]), s.dy);
                s.amount = select(on, a * splat<V>(t[20]), s.amount);
            }
        }
    }
    return s;
}

// 4. Moiré and colour noise, where the prepared image has its chroma.
template <class V, class Sums>
[[gnu::always_inline]] inline void moire_and_colour_noise(const Kernel& k, std::size_t i, const Sums& lt,
                                                          const V3<V>& col0, V3<V>& col) {
    const V zero = splat<V>(0.0f);
    const V m = clampv(lt(15) + splat<V>(0.5f) * max_std(lt(14), zero), -1.0f, 1.0f);
    const auto on = m != zero;
    if (!any(on)) return;
    const V y0 = lum(col);
    const V ly = max_std(lum(col0), splat<V>(1e-6f));
    const V3<V> cb = load_rgb<V>(k.pr.chroma->pixels().data() + i);
    for (int c = 0; c < 3; ++c) {
        const V ch = col0[c] / ly;
        col[c] = select(on, max_std((ch + (cb[c] - ch) * m) * y0, zero), col[c]);
    }
}

// 5. Defringe, where the prepared image has its texture plane.
template <class V, class Sums>
[[gnu::always_inline]] inline void defringe(const Kernel& k, std::size_t i, const Sums& lt, V l_pre, V3<V>& col) {
    const V zero = splat<V>(0.0f);
    const V f = clampv(lt(16), 0.0f, 1.0f);
    if (!any(f > zero)) return;
    const V yd = max_std(lum(col), splat<V>(1e-6f));
    const V purple = (min_std(col[0], col[2]) - col[1]) / yd;
    const V green = (col[1] - max_std(col[0], col[2])) / yd;
    const V tex = load<V>(k.pr.texture->pixels().data() + i);
    const V kk = f * smoothstep(splat<V>(0.04f), splat<V>(0.3f), lanes::abs(l_pre - tex)) *
                 max_std(smoothstep(splat<V>(0.02f), splat<V>(0.2f), purple),
                         smoothstep(splat<V>(0.02f), splat<V>(0.2f), green));
    const auto on = both(f > zero, kk > zero);
    const V y0 = lum(col);
    for (V& c : col) c = select(on, c + (y0 - c) * kk, c);
}

// 6. Dehaze of amount z, where the prepared image has its dark channel.
template <class V>
[[gnu::always_inline]] inline void dehaze(const Kernel& k, std::size_t i, V z, V3<V>& col) {
    const FinishParams& p = k.p;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const auto on = z != zero;
    if (!any(on)) return;
    const V d = clampv(load<V>(k.pr.dark->pixels().data() + i) / splat<V>(p.air_pre), 0.0f, 1.0f);
    const auto clear = z > zero;
    const V t = max_std(one - splat<V>(0.95f) * min_std(z, one) * d, splat<V>(0.12f));
    const V kk = min_std(-z, one) * splat<V>(0.7f) * (splat<V>(0.35f) + splat<V>(0.65f) * d);
    const V air = splat<V>(p.air), haze = splat<V>(0.9f) * air;
    for (V& c : col) {
        const V cleared = max_std((c - air * (one - t)) / t, zero);
        const V hazed = c + (haze - c) * kk;
        c = select(on, select(clear, cleared, hazed), c);
    }
}

// 7. Local exposure, and 8. local temperature and tint.
template <class V, class M, class Sums>
[[gnu::always_inline]] inline void local_exposure_and_white(const Sums& lt, V3<V>& col) {
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    {
        const auto on = lt(0) != zero;
        if (any(on)) col = pick(on, scaled(col, M::exp2(lt(0))), col);
    }
    const auto on = either(lt(1) != zero, lt(2) != zero);
    if (!any(on)) return;
    const V y0 = lum(col);
    V3<V> c{col[0] * (one + splat<V>(0.3f) * lt(1)), col[1] * (one - splat<V>(0.22f) * lt(2)),
            col[2] * max_std(one - splat<V>(0.3f) * lt(1), zero)};
    const V m1 = max_std(lum(c), splat<V>(1e-9f));
    for (V& v : c) v = v * y0 / m1;
    col = pick(on, c, col);
}

// 9, first part: highlights and shadows, whites, blacks and contrast in log luminance, at
// the base `base` and the log luminance l1.
template <class V, class Sums>
[[gnu::always_inline]] inline V tone_delta(const Kernel& k, const Sums& lt, V base, V l1) {
    const FinishParams& p = k.p;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    V delta = zero;
    {
        const V h = splat<V>(p.hl) + lt(4), s = splat<V>(p.sh) + lt(5);
        const auto on = either(h != zero, s != zero);
        if (any(on)) {
            const V ws = one - smoothstep(splat<V>(-4.8f), splat<V>(0.3f), base);
            const V wh = smoothstep(splat<V>(-1.0f), splat<V>(2.8f), base);
            delta = add_if(on, delta, splat<V>(1.7f) * s * ws * lanes::sqrt(ws) + splat<V>(1.7f) * h * wh);
        }
    }
    if (any(lt(6) != zero))
        delta = add_if(lt(6) != zero, delta, splat<V>(0.8f) * lt(6) * smoothstep(splat<V>(0.5f), splat<V>(3.0f), l1));
    if (any(lt(7) != zero))
        delta = add_if(lt(7) != zero, delta,
                       splat<V>(0.8f) * lt(7) * (one - smoothstep(splat<V>(-6.0f), splat<V>(-1.5f), l1)));
    if (any(lt(3) != zero)) delta = add_if(lt(3) != zero, delta, splat<V>(0.14f) * lt(3) * clampv(l1, -6.0f, 4.0f));
    return delta;
}

// 9, second part: clarity, texture, sharpening and the local texture's removal added to
// `delta`, from the detail of l_pre against the prepared planes.
template <class V, class M, class Sums>
[[gnu::always_inline]] inline void detail_delta(const Kernel& k, std::size_t i, const Sums& lt, V l_pre, V base, V& delta) {
    const FinishParams& p = k.p;
    const Prepared& pr = k.pr;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    if (pr.clarity) {
        const V q = splat<V>(p.clar) + lt(9);
        const auto on = q != zero;
        if (any(on)) {
            const V det = clampv(l_pre - load<V>(pr.clarity->pixels().data() + i), -2.5f, 2.5f);
            const V r = base / splat<V>(3.2f);
            const V mid = M::exp_neg(-(r * r));
            delta = add_if(on, delta, splat<V>(0.85f) * q * det * (splat<V>(0.35f) + splat<V>(0.65f) * mid));
        }
    }
    if (pr.texture) {
        const V q = splat<V>(p.tex) + lt(8);
        const auto on = q != zero;
        if (any(on)) {
            const V det = l_pre - load<V>(pr.texture->pixels().data() + i);
            const V tame = one - splat<V>(0.6f) * smoothstep(splat<V>(0.4f), splat<V>(1.6f), lanes::abs(det));
            delta = add_if(on, delta, splat<V>(1.1f) * q * clampv(det, -1.0f, 1.0f) * tame);
        }
    }
    if (k.sharpen) {
        const V q = splat<V>(0.6f) * lt(13) + splat<V>(p.sharpen);
        const auto on = q != zero;
        if (any(on)) {
            const V det = l_pre - load<V>(k.sharpen + (i - k.sharpen_from));
            V mk = one;
            if (p.sharpen_mask > 0.0f) {
                const float e0 = 0.25f * p.sharpen_mask;
                mk = smoothstep(splat<V>(e0), splat<V>(e0 + 0.15f), lanes::abs(det));
            }
            delta = add_if(on, delta,
                           splat<V>(1.3f) * q * splat<V>(p.sharpen_gain) * clampv(det, -p.sharpen_lim, p.sharpen_lim) *
                               mk);
        }
    }
    if (pr.texture) {
        const auto on = lt(14) != zero;
        if (any(on)) {
            const V det = l_pre - load<V>(pr.texture->pixels().data() + i);
            delta = select(on,
                           delta - splat<V>(0.9f) * clampv(lt(14), -1.0f, 1.0f) * det *
                                       (one - smoothstep(splat<V>(0.1f), splat<V>(0.5f), lanes::abs(det))),
                           delta);
        }
    }
}

// Steps 1 to 9 of pixels i.. (W<V> of them): the prepared colour with its global and local
// adjustments before calibration, and what the colour step reads. Without masks (Local
// false) the local terms stay zero, so the compiler drops every step that only they drive.
template <class V, class M, bool Local>
V3<V> scene_adjusted(const Kernel& k, std::size_t i, ColourTerms<V>& ct) {
    const FinishParams& p = k.p;
    const Prepared& pr = k.pr;
    const V zero = splat<V>(0.0f);
    const V3<V> col0 = load_rgb<V>(pr.image->pixels().data() + i);
    V3<V> col = p.gain == 1.0f ? col0 : scaled(col0, splat<V>(p.gain));
    const V l_pre = k.log_l_of_pixels ? local::log_lum_of(col0[0], col0[1], col0[2])
                                      : load<V>(pr.log_l->pixels().data() + i);
    const V l0 = l_pre + splat<V>(p.ev);
    const MaskSums<V, Local> lt = mask_sums<V, Local>(k, i);

    if (pr.chroma) moire_and_colour_noise<V>(k, i, lt, col0, col);
    if (pr.texture) defringe<V>(k, i, lt, l_pre, col);
    const V z = splat<V>(p.dehaze) + lt(10);
    if (pr.dark) dehaze<V>(k, i, z, col);
    local_exposure_and_white<V, M>(lt, col);

    // 9. Local tone in log luminance.
    V l1 = l0;
    {
        const auto on = either(z != zero, lt(0) != zero);
        if (any(on)) l1 = select(on, local::log_lum_of(col[0], col[1], col[2]), l0);
    }
    const V base = (k.log_l_of_pixels ? l_pre : load<V>(pr.base->pixels().data() + i)) + splat<V>(p.ev) + (l1 - l0);
    V delta = tone_delta<V>(k, lt, base, l1);
    detail_delta<V, M>(k, i, lt, l_pre, base, delta);
    {
        const auto on = delta != zero;
        if (any(on)) col = pick(on, scaled(col, M::exp2(delta)), col);
    }

    ct = {lt(11), lt(12), lt.tint, lt.dx, lt.dy, lt.amount,
          either(either(lt(11) != zero, lt(12) != zero), every<V>(!k.ops_leave))};
    return col;
}

// Steps 10 and the first half of 11 of adjusted colours: calibrated, with their luminance
// and its place in the tone curve.
template <class V>
struct Calibrated {
    V3<V> col;
    V yl;
    TonePosition<V> at;
};
template <class V, class M>
Calibrated<V> scene_calibrated(const Kernel& k, V3<V> col) {
    const FinishParams& p = k.p;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);

    // 10. Calibration.
    if (p.calib) {
        col = oklab::mul(p.calib->m, col);
        for (V& v : col) v = max_std(v, zero);
    }
    if (p.shadow_tint != 0.0f) {
        const V y0 = lum(col);
        const V w = one - smoothstep(splat<V>(-4.0f), splat<V>(1.0f),
                                     M::log2(max_std(y0, splat<V>(1e-7f)) / splat<V>(0.18f)));
        col[1] = col[1] * M::exp2(splat<V>(-0.8f) * splat<V>(p.shadow_tint) * w);
        const V m1 = max_std(lum(col), splat<V>(1e-9f));
        for (V& v : col) v = v * y0 / m1;
    }

    // 11. The tone map on luminance.
    const V yl = lum(col);
    return {col, yl, tone_position<V, M>(yl)};
}

// The rest of steps 11 and 12: tone-mapped linear Rec. 2020 before the colour operations. A
// strip runs each of these parts over all its blocks in turn: their chains of dependent
// operations are shorter than the whole's, so the processor overlaps more blocks.
template <class V>
V3<V> scene_toned(const Kernel& k, const Calibrated<V>& cal) {
    const FinishParams& p = k.p;
    const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
    const V3<V>& col = cal.col;
    const V yl = cal.yl;
    const V o = tone_value(p.tone, yl, cal.at);
    const auto lit = yl > splat<V>(1e-9f);
    V3<V> d;
    for (int c = 0; c < 3; ++c) d[c] = select(lit, col[c] * o / yl, zero);

    // 12. Chroma, then colours above the peak pulled towards their grey.
    {
        const V kc = chroma_scale(k, o);
        const auto on = both(o - o == zero, kc != one);
        if (any(on))
            for (V& v : d) v = select(on, o + (v - o) * kc, v);
    }
    {
        const V peak = splat<V>(p.peak);
        const V mx = max_std(max_std(d[0], d[1]), d[2]);
        const auto on = mx > peak;
        if (any(on)) {
            const V t = clampv((mx - peak) / max_std(mx - o, splat<V>(1e-6f)), 0.0f, 1.0f);
            for (V& v : d) v = select(on, v + (o - v) * t, v);
        }
    }
    return d;
}

// Steps 1 to 12 of pixels i..
template <class V, class M, bool Local>
V3<V> scene(const Kernel& k, std::size_t i, ColourTerms<V>& ct) {
    return scene_toned<V>(k, scene_calibrated<V, M>(k, scene_adjusted<V, M, Local>(k, i, ct)));
}

// 13. The last tint in OkLab, where a tint mask reaches.
template <class V>
void tinted(const Kernel& k, V3<V>& d, const ColourTerms<V>& ct) {
    if (!any(ct.tint)) return;
    auto lab = oklab::from_rgb<V>(d, *k.ok);
    lab[1] = lab[1] + splat<V>(0.08f) * ct.dx * ct.amount;
    lab[2] = lab[2] + splat<V>(0.08f) * ct.dy * ct.amount;
    d = pick(ct.tint, oklab::to_rgb<V>(lab, *k.ok), d);
}

// 13. The colour operations and the tint of one pixel.
inline Vec3 coloured(const Kernel& k, Vec3 d, const ColourTerms<float>& ct) {
    if (ct.ops) d = k.p.ops.apply(d, ct.sat, ct.hue);
    tinted(k, d, ct);
    return d;
}

// Steps 1 to 13 of pixel i.
template <class M>
Vec3 scene_one(const Kernel& k, std::size_t i) {
    ColourTerms<float> ct;
    const Vec3 d = k.local ? scene<float, M, true>(k, i, ct) : scene<float, M, false>(k, i, ct);
    return coloured(k, d, ct);
}

// Steps 14 to 16 of output pixels (x.., y): vignette, soft proof and the output space, gamut
// mapping; linear light in the output space.
template <class V>
GamutMappedOf<V> output_linear(const Kernel& k, std::size_t x, std::size_t y, V3<V> d, V3<V>& r,
                               std::array<Warning, W<V>>& warning) {
    const FinishParams& p = k.p;
    if (p.vig_style != NO_VIGNETTE)
        for (int l = 0; l < W<V>; ++l) set_lane3(d, l, vignette(k, x + static_cast<std::size_t>(l), y, lane3(d, l)));

    // 15. Soft proof and the output space.
    if (!p.proof) {
        r = oklab::mul(p.out_m.m, d);
    } else {
        for (int l = 0; l < W<V>; ++l) set_lane3(r, l, proofed(k, lane3(d, l), warning[l]));
    }

    // 16. Gamut mapping into the output space.
    return gamut_map<V>(r, p.out_y, p.peak);
}

// The display-referred half of output pixels (x.., y).
template <class V>
V3<V> output(const Kernel& k, std::size_t x, std::size_t y, V3<V> d) {
    const FinishParams& p = k.p;
    std::array<Warning, W<V>> warning{};
    V3<V> r;
    const GamutMappedOf<V> g = output_linear<V>(k, x, y, d, r, warning);
    if (p.proof && p.proof->display_warning)
        for (int l = 0; l < W<V>; ++l)
            if (warning[l] == Warning::None && lane(g.factor, l) < 0.995f && warns(lane3(r, l)))
                warning[l] = Warning::Display;

    // 17. sRGB-curve values.
    V3<V> e;
    if (k.hdr) {
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < W<V>; ++l) set_lane(e[c], l, encoded(k, lane(g.rgb[c], l)));
    } else if (k.exact) {
        for (int c = 0; c < 3; ++c) e[c] = srgb_exact(g.rgb[c]);
    } else {
        for (int c = 0; c < 3; ++c)
            e[c] = table_curve(k.table->data(), clampv(g.rgb[c], 0.0f, 1.0f) * splat<V>(4096.0f));
    }

    // 18. Tone curves, with refine saturation.
    if (p.curves) {
        const V3<V> e0 = e;
        for (int c = 0; c < 3; ++c) {
            const color::Lut1& table = (*p.curves)[static_cast<std::size_t>(c)];
            if (k.hdr) {
                for (int l = 0; l < W<V>; ++l) set_lane(e[c], l, hdr_curve(table, lane(e[c], l)));
            } else {
                e[c] = interpolate(table.values.data(), clampv(e[c], 0.0f, 1.0f) * splat<V>(1023.0f), 1022);
            }
        }
        if (p.refine_sat < 1.0f)
            for (int l = 0; l < W<V>; ++l) set_lane3(e, l, refined(p.refine_sat, lane3(e0, l), lane3(e, l)));
    }

    // 19. Grain; 20. the 3D LUT profile; 21. warnings win.
    if (p.grain == 1)
        for (int l = 0; l < W<V>; ++l) set_lane3(e, l, grained(k, x + static_cast<std::size_t>(l), y, lane3(e, l)));
    if (p.lut)
        for (int l = 0; l < W<V>; ++l) set_lane3(e, l, profiled(k, lane3(e, l)));
    if (p.proof)
        for (int l = 0; l < W<V>; ++l) {
            if (warning[l] == Warning::Destination) set_lane3(e, l, {1.0f, 0.0f, 0.0f});
            if (warning[l] == Warning::Display) set_lane3(e, l, {0.0f, 0.25f, 1.0f});
        }
    return e;
}

// W<V> finished pixels (sRGB-curve values) from x into the row.
template <class V>
void write(const Kernel& k, std::size_t x, const V3<V>& e, void* out, RowKind kind) {
    const FinishParams& p = k.p;
    switch (kind) {
        case RowKind::Rgba8: {
            auto* px = static_cast<raster::Rgba8*>(out) + x;
            if (p.out_trc == 0) {
                // quantised() on the sRGB curve: the clamp sends a NaN to 0.
                lanes::Int<V> word = lanes::Int<V>{} + static_cast<std::int32_t>(0xff000000u);
                for (int c = 0; c < 3; ++c) word |= byte_of(e[c]) << (8 * c);
                std::memcpy(px, &word, sizeof word);
            } else {
                for (int l = 0; l < W<V>; ++l)
                    px[l] = {write8(p, lane(e[0], l)), write8(p, lane(e[1], l)), write8(p, lane(e[2], l)), 255};
            }
            break;
        }
        case RowKind::Deep16: {
            auto* s = static_cast<std::uint16_t*>(out) + 3 * x;
            if (p.out_trc == 0) {
                // quantised() on the sRGB curve: floor of a value from 0.5 up is its truncation.
                std::array<lanes::Int<V>, 3> code;
                for (int c = 0; c < 3; ++c)
                    code[c] = lanes::to_int(min_std(clampv(e[c], 0.0f, 1.0f) * splat<V>(65535.0f) + splat<V>(0.5f),
                                                    splat<V>(65535.0f)));
                for (int l = 0; l < W<V>; ++l)
                    for (int c = 0; c < 3; ++c) {
                        if constexpr (lanes::is_scalar<V>) s[c] = static_cast<std::uint16_t>(code[c]);
                        else s[3 * l + c] = static_cast<std::uint16_t>(code[c][l]);
                    }
                break;
            }
            for (int l = 0; l < W<V>; ++l)
                for (int c = 0; c < 3; ++c) s[3 * l + c] = write16(p, lane(e[c], l));
            break;
        }
        case RowKind::Float:
        case RowKind::Hdr: {
            auto* s = static_cast<float*>(out) + 3 * x;
            for (int l = 0; l < W<V>; ++l)
                for (int c = 0; c < 3; ++c)
                    s[3 * l + c] = kind == RowKind::Hdr ? write_hdr(lane(e[c], l), p.peak) : write_float(lane(e[c], l));
            break;
        }
        case RowKind::Encoded: {
            auto* s = static_cast<float*>(out) + 3 * x;
            for (int l = 0; l < W<V>; ++l)
                for (int c = 0; c < 3; ++c) s[3 * l + c] = lane(e[c], l);
            break;
        }
    }
}

// Output pixels (x.., y) as display bytes straight from linear light (Kernel::bytes8): the
// gamut-mapped linear values, then their bytes.
template <class V>
V3<V> direct_linear(const Kernel& k, std::size_t x, std::size_t y, const V3<V>& d) {
    std::array<Warning, W<V>> warning{};
    V3<V> r;
    return output_linear<V>(k, x, y, d, r, warning).rgb;
}
template <class V>
void write_bytes(const Kernel& k, std::size_t x, const V3<V>& g, void* out) {
    lanes::Int<V> word = lanes::Int<V>{} + static_cast<std::int32_t>(0xff000000u);
    for (int c = 0; c < 3; ++c) word |= direct_byte(*k.bytes8, g[c]) << (8 * c);
    std::memcpy(static_cast<raster::Rgba8*>(out) + x, &word, sizeof word);
}
template <class V>
void write_direct(const Kernel& k, std::size_t x, std::size_t y, const V3<V>& d, void* out) {
    write_bytes<V>(k, x, direct_linear<V>(k, x, y, d), out);
}

// The finished pixels (x.., y) of scene values d into the row.
template <class V>
void finish_pixels(const Kernel& k, std::size_t x, std::size_t y, const V3<V>& d, void* out, RowKind kind) {
    if (kind == RowKind::Rgba8 && k.bytes8) write_direct<V>(k, x, y, d, out);
    else write<V>(k, x, output<V>(k, x, y, d), out, kind);
}

// Blocks run in strips of up to STRIP: the colour operations take a whole strip at once
// (their own lanes need 8 blocks).
constexpr std::size_t STRIP = 8;

template <class V>
void strip(const Kernel& k, std::size_t x0, std::size_t y, std::size_t blocks, void* out, RowKind kind) {
    constexpr std::size_t L = W<V>;
    std::array<V3<V>, STRIP> d;
    std::array<ColourTerms<V>, STRIP> ct;
    bool ops = false;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t i = y * k.p.width + x0 + b * L;
        d[b] = k.local ? scene_adjusted<V, LaneMath, true>(k, i, ct[b])
                       : scene_adjusted<V, LaneMath, false>(k, i, ct[b]);
        ops = ops || any(ct[b].ops);
    }
    std::array<Calibrated<V>, STRIP> cal;
    for (std::size_t b = 0; b < blocks; ++b) cal[b] = scene_calibrated<V, LaneMath>(k, d[b]);
    for (std::size_t b = 0; b < blocks; ++b) d[b] = scene_toned<V>(k, cal[b]);
    if (ops) {
        std::array<Vec3, STRIP * L> in, res;
        std::array<float, STRIP * L> sat, hue;
        for (std::size_t b = 0; b < blocks; ++b)
            for (int l = 0; l < W<V>; ++l) {
                in[b * L + static_cast<std::size_t>(l)] = lane3(d[b], l);
                sat[b * L + static_cast<std::size_t>(l)] = ct[b].sat[l];
                hue[b * L + static_cast<std::size_t>(l)] = ct[b].hue[l];
            }
        const std::size_t n = blocks * L;
        k.p.ops.apply_many(std::span(in).first(n), std::span(res).first(n), std::span(sat).first(n),
                           std::span(hue).first(n));
        for (std::size_t b = 0; b < blocks; ++b)
            for (int l = 0; l < W<V>; ++l)
                if (lane_on(ct[b].ops, l)) set_lane3(d[b], l, res[b * L + static_cast<std::size_t>(l)]);
    }
    for (std::size_t b = 0; b < blocks; ++b) tinted(k, d[b], ct[b]);
    if (kind == RowKind::Rgba8 && k.bytes8) {
        // The gamut mapping of every block, then their bytes: the table reads of the blocks
        // overlap.
        for (std::size_t b = 0; b < blocks; ++b) d[b] = direct_linear<V>(k, x0 + b * L, y, d[b]);
        for (std::size_t b = 0; b < blocks; ++b) write_bytes<V>(k, x0 + b * L, d[b], out);
    } else {
        for (std::size_t b = 0; b < blocks; ++b) finish_pixels<V>(k, x0 + b * L, y, d[b], out, kind);
    }
}

template <class V>
void row(const Kernel& k, std::size_t y, void* out, RowKind kind) {
    const std::size_t w = k.p.width;
    std::size_t x = 0;
    if constexpr (!lanes::is_scalar<V>) {
        constexpr std::size_t L = W<V>;
        while (x + L <= w) {
            const std::size_t blocks = std::min(STRIP, (w - x) / L);
            strip<V>(k, x, y, blocks, out, kind);
            x += blocks * L;
        }
    }
    for (; x < w; ++x) finish_pixels<float>(k, x, y, k.scene(x + y * w), out, kind);
}

}  // namespace

}  // namespace zorva::pipeline::finish::detail
