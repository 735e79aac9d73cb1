// The finish stage of one output pixel: the CPU finish kernel's steps in its order and with
// its arithmetic (products and sums grouped as it groups them, `precise` where a fused
// multiply-add would round differently). Fields are read at their F_ offsets; the table
// buffer `aux` holds the tone table, the chroma curve, the sRGB table, the point curves and
// the mask-term records. Each optional step is also switched by its USE_ constant: true in
// the full kernel, false only in a pipeline for a block that turns the step off, so the
// step's code leaves that pipeline and the bytes stay the same.

// The CPU's smoothstep: t held to 0..1, a NaN t as 0.
float fn_step(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;
    return t * t * (3.0 - 2.0 * t);
}
// std::max and std::min: a NaN first operand stays.
float fn_max(float a, float b) { return a < b ? b : a; }
float fn_min(float a, float b) { return b < a ? b : a; }
float fn_clamp(float v, float lo, float hi) { return fn_min(fn_max(v, lo), hi); }

float fn_lum(vec3 c) {
    precise float y = 0.2627 * c.r + 0.678 * c.g + 0.0593 * c.b;
    return y;
}
float fn_luma709(vec3 c) {
    precise float y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    return y;
}

vec3 fn_mat(uint at, vec3 v) {
    precise vec3 r = vec3((pf(at) * v.x + pf(at + 1u) * v.y) + pf(at + 2u) * v.z,
                          (pf(at + 3u) * v.x + pf(at + 4u) * v.y) + pf(at + 5u) * v.z,
                          (pf(at + 6u) * v.x + pf(at + 7u) * v.y) + pf(at + 8u) * v.z);
    return r;
}

// Linear interpolation in the table at aux[at..] at position f, from entry min(⌊f⌋, last);
// below 0 or a NaN reads entry 0.
float fn_lerp(uint at, float f, float last) {
    float g = f > 0.0 ? (f < last ? f : last) : 0.0;
    uint j = uint(g);
    float a = aux_at(at + j), b = aux_at(at + j + 1u);
    precise float v = a + (f - float(j)) * (b - a);
    return v;
}

// ---- colour operations ----

float band_hue(uint i) { return pf(F_BANDH + i); }

void band_weights(float h, out float w[8]) {
    for (uint i = 0u; i < 8u; ++i) w[i] = 0.0;
    for (uint i = 0u; i < 8u; ++i) {
        uint next = (i + 1u) % 8u;
        float span = rem_euclid(wrap_angle(band_hue(next) - band_hue(i)), TAU);
        float d = rem_euclid(wrap_angle(h - band_hue(i)), TAU);
        if (d <= span) {
            float t = d / span;
            float s = 0.5 - 0.5 * cos(t * PI);
            w[i] += 1.0 - s;
            w[next] += s;
            break;
        }
    }
}

float band_dot(float w[8], uint at) {
    precise float s = 0.0;
    for (uint i = 0u; i < 8u; ++i) s += w[i] * pf(at + i);
    return s;
}

float from_skin(float h, float skin) {
    float d = h - skin;
    float below = d > PI ? d - TAU : d;
    return below < -PI ? below + TAU : below;
}

float vibrance_factor(float v, float c, float h) {
    float low = 1.0 - fn_clamp(c * (1.0 / 0.22), 0.0, 1.0);
    float skin = 1.0;
    if (v > 0.0) {
        float q = from_skin(h, pf(F_SKIN)) * (1.0 / 0.35);
        skin = 1.0 - 0.6 * exp(-(q * q));
    }
    precise float f = 1.0 + v * (low * low) * skin * 1.2;
    return fn_max(f, 0.0);
}

float point_weight(uint at, float l, float c, float h) {
    float wh = 1.0;
    float chroma = pf(at + 1u);
    if (!(chroma < 0.02)) {
        float hw = pf(at + 7u);
        wh = (1.0 - fn_step(0.5 * hw, hw, abs(wrap_angle(h - pf(at + 2u))))) * fn_step(0.005, 0.025, c);
        if (!(wh > 0.0)) return 0.0;
    }
    float cw = pf(at + 8u), lw = pf(at + 9u);
    float wc = 1.0 - fn_step(0.5 * cw, cw, abs(c - chroma));
    float wl = 1.0 - fn_step(0.5 * lw, lw, abs(l - pf(at)));
    return wh * wc * wl;
}

vec3 graded(vec3 lab) {
    if (USE_GRADING && pu(F_GRADING) != 0u) {
        float l = lab.x;
        float m = 0.5 - pf(F_BALANCE) * 0.25;
        float width = 0.15 + pf(F_BLENDING) * 0.5;
        float ws = 1.0 - fn_step(m - width, m + 0.25 * width, l);
        float wh = fn_step(m - 0.25 * width, m + width, l);
        float wm = fn_max(1.0 - ws - wh, 0.0);
        float weight[4] = float[4](ws, wm, wh, 1.0);
        for (uint i = 0u; i < 4u; ++i) {
            uint at = F_WHEELS + 3u * i;
            precise vec3 add = vec3(pf(at + 2u), pf(at), pf(at + 1u)) * weight[i];
            lab += add;
        }
    }
    return oklab_inv(lab);
}

vec3 color_ops(vec3 rgb, float lsat, float lhue) {
    bool mixer = USE_MIXER && pu(F_MIXER) != 0u, bw = USE_BW && pu(F_BW) != 0u;
    uint npc = USE_POINTS ? pu(F_NPC) : 0u;
    bool hue_work = mixer || npc != 0u || bw;
    if (!USE_COLOUR || (pu(F_OPS_IDENTITY) != 0u && lsat == 0.0 && lhue == 0.0)) return rgb;
    float vib = USE_VIBRANCE ? pf(F_VIBRANCE) : 0.0, sat = pf(F_SATURATION);
    vec3 lab = oklab(rgb);
    if (!hue_work && lhue == 0.0) {
        // Chroma changes only: a and b scale together.
        precise float c2 = lab.y * lab.y + lab.z * lab.z;
        precise float f = fn_max((1.0 + sat) + lsat, 0.0);
        if (vib != 0.0) {
            float h = vib > 0.0 ? atan(lab.z, lab.y) : 0.0;
            f = vibrance_factor(vib, sqrt(c2), h) * f;
        }
        f = c2 > 0.0 ? f : 1.0;
        return graded(vec3(lab.x, lab.y * f, lab.z * f));
    }
    float l = lab.x;
    float c = length(lab.yz);
    float h = atan(lab.z, lab.y);
    float w[8];
    if (mixer) {
        band_weights(h, w);
        float k = fn_min(c / 0.12, 1.0);
        h += band_dot(w, F_MIX_HUE) * k;
        c *= fn_max(1.0 + band_dot(w, F_MIX_SAT), 0.0);
        l += band_dot(w, F_MIX_LUM) * k * sqrt(fn_max(l, 0.05));
    }
    for (uint k = 0u; k < npc; ++k) {
        uint at = F_PC + POINT_WORDS * k;
        float wt = point_weight(at, l, c, h);
        if (!(wt > 0.0)) continue;
        float stretch = pf(at + 6u);
        h += wt * (stretch * wrap_angle(h - pf(at + 2u)) + pf(at + 3u));
        c += wt * stretch * (c - pf(at + 1u));
        c = fn_max(c * (1.0 + wt * pf(at + 4u)), 0.0);
        l += wt * (stretch * (l - pf(at)) + pf(at + 5u));
    }
    if (vib != 0.0) c *= vibrance_factor(vib, c, h);
    if (sat != 0.0 || lsat != 0.0) c *= fn_max(1.0 + sat + lsat, 0.0);
    h += lhue;
    if (bw) {
        band_weights(h, w);
        float mix = band_dot(w, F_BW_MIX);
        l = fn_max(l + mix * fn_min(c / 0.2, 1.0) * 0.25, 0.0);
        c = 0.0;
    }
    return graded(vec3(l, c * cos(h), c * sin(h)));
}

// ---- the steps after the colour operations ----

vec3 vignette(uint x, uint y, vec3 d) {
    float fw = pf(F_VIG_VIEW + 2u), fh = pf(F_VIG_VIEW + 3u);
    float aspect = fw / fh;
    float mixv = pf(F_VIG_ASPECT_MIX);
    float sx = 1.0 + (aspect - 1.0) * mixv, sy = 1.0 + (1.0 / aspect - 1.0) * mixv;
    float s = fn_max(sx, sy);
    float u = ((pf(F_VIG_VIEW) + float(x) + 0.5) / fw * 2.0 - 1.0) * fn_max(sx, 1.0) / s;
    float v = ((pf(F_VIG_VIEW + 1u) + float(y) + 0.5) / fh * 2.0 - 1.0) * fn_max(sy, 1.0) / s;
    float pw = pf(F_VIG_POWER);
    float dist = pow(pow(abs(u), pw) + pow(abs(v), pw), 1.0 / pw);
    float start = pf(F_VIG_START);
    float t = fn_step(start, start + pf(F_VIG_WIDTH), dist);
    if (t > 0.0) {
        float a = pf(F_VIG_AMOUNT);
        if (a < 0.0) {
            float f = 1.0 + a * t;
            if (pu(F_VIG_STYLE) == 1u) {
                float L = fn_clamp(fn_lum(d), 0.0, 1.0);
                f = f + (1.0 - f) * pf(F_VIG_HL) * fn_step(0.4, 1.0, L);
            }
            d *= f;
        } else {
            precise vec3 r = d + 0.85 * a * t * (1.0 - d);
            d = r;
        }
    }
    return d;
}

vec3 gamut_map(vec3 r) {
    precise float yy = pf(F_OUT_Y) * r.r + pf(F_OUT_Y + 1u) * r.g + pf(F_OUT_Y + 2u) * r.b;
    float y = fn_min(fn_max(yy, 0.0), 1.0);
    float s = 1.0;
    for (int c = 0; c < 3; ++c) {
        float v = r[c];
        bool below = v < 0.0, above = v > 1.0;
        if (!(below || above)) continue;
        float cand = below ? y / fn_max(y - v, 1e-9) : (1.0 - y) / fn_max(v - y, 1e-9);
        s = fn_min(s, cand);
    }
    if (s < 1.0) {
        precise vec3 m = y + (r - y) * s;
        r = m;
    }
    return r;
}

vec3 refined(float k0, vec3 e0, vec3 e) {
    float y0 = fn_luma709(e0), y1 = fn_luma709(e);
    float s0 = (fn_max(fn_max(e0.r, e0.g), e0.b) - fn_min(fn_min(e0.r, e0.g), e0.b)) / fn_max(y0, 1e-4);
    float s1 = (fn_max(fn_max(e.r, e.g), e.b) - fn_min(fn_min(e.r, e.g), e.b)) / fn_max(y1, 1e-4);
    if (s0 > 1e-6 && s1 > 1e-6) {
        float k = fn_clamp(pow(s0 / s1, 1.0 - k0), 0.0, 4.0);
        precise vec3 m = y1 + (e - y1) * k;
        e = m;
    }
    return e;
}

uint grain_hash(int i, int j, uint s) {
    uint w = (uint(i) * GRAIN_H0) ^ (uint(j) * GRAIN_H1) ^ (s * GRAIN_H2);
    w ^= w >> 13u;
    w *= GRAIN_H3;
    w ^= w >> 15u;
    return w;
}
float grain_value(int i, int j, uint s) { return float(grain_hash(i, j, s) & 0xffffu) / 32768.0 - 1.0; }
float grain_noise(float x, float y, uint s) {
    float fx0 = floor(x), fy0 = floor(y);
    int i = int(fx0), j = int(fy0);
    float fx = x - fx0, fy = y - fy0;
    float a = fx * fx * (3.0 - 2.0 * fx), b = fy * fy * (3.0 - 2.0 * fy);
    float top = grain_value(i, j, s) + a * (grain_value(i + 1, j, s) - grain_value(i, j, s));
    float bottom = grain_value(i, j + 1, s) + a * (grain_value(i + 1, j + 1, s) - grain_value(i, j + 1, s));
    return top + b * (bottom - top);
}

vec3 grained(uint x, uint y, vec3 e) {
    float px = float(x) + 0.5, py = float(y) + 0.5;
    uint A = F_GRAIN_AFF;
    precise float gx = pf(A) * px + pf(A + 2u) * py + pf(A + 4u);
    precise float gy = pf(A + 1u) * px + pf(A + 3u) * py + pf(A + 5u);
    float sc = pf(F_GRAIN_SC), ro = pf(F_GRAIN_ROUGH);
    uint seed = pu(F_GRAIN_SEED);
    float X = gx * sc, Y = gy * sc;
    float n = grain_noise(X, Y, seed) * (1.0 - 0.5 * ro) + grain_noise(2.3 * X, 2.3 * Y, seed ^ 0x55u) * 0.7 * ro;
    float L = fn_luma709(e);
    float off = pf(F_GRAIN_AMT) * n * (0.35 + 2.6 * L * (1.0 - L));
    return e + off;
}

float srgb_decode(float v) { return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4); }

// The display byte of an sRGB-curve value through the output curve.
uint out_byte(float e) {
    uint trc = pu(F_OUT_TRC);
    if (!USE_TRC || trc == 0u) return uint(fn_min(fn_max(e, 0.0), 1.0) * 255.0 + 0.5);
    float lin = fn_clamp(srgb_decode(fn_clamp(e, 0.0, 1.0)), 0.0, 1.0);
    float v = trc == 1u ? pow(lin, 1.0 / pf(F_OUT_GAMMA)) : (lin < 0.018 ? 4.5 * lin : 1.099 * pow(lin, 0.45) - 0.099);
    return uint(fn_min(floor(fn_clamp(v, 0.0, 1.0) * 255.0 + 0.5), 255.0));
}

// ---- the pixel ----

void finish() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y + pu(F_Y0);
    uint W = pu(F_W), H = pu(F_H);
    if (x >= W || y >= H) return;
    uint n = W * H, i = y * W + x;

    vec3 col0 = vec3(img_at(3u * i), img_at(3u * i + 1u), img_at(3u * i + 2u));
    float gain = pf(F_GAIN), EV = pf(F_EV);
    vec3 col = gain == 1.0 ? col0 : col0 * gain;
    float l_pre = log_l_at(i);
    float l0 = l_pre + EV;

    // The masks' sums and the last tint.
    float lt[17];
    for (uint k = 0u; k < 17u; ++k) lt[k] = 0.0;
    bool tint = false;
    float dx = 0.0, dy = 0.0, tint_amount = 0.0;
    uint nm = pu(F_NMASK);
    if (USE_MASKS) for (uint m = 0u; m < nm; ++m) {
        float a = masks_at(m * n + i);
        if (!(a > 0.0)) continue;
        uint at = pu(F_MASK_OFF) + MASK_TERMS * m;
        for (uint k = 0u; k < MASK_SUMS; ++k) {
            precise float s = lt[k] + a * aux_at(at + k);
            lt[k] = s;
        }
        if (aux_at(at + 17u) > 0.0) {
            tint = true;
            dx = aux_at(at + 18u);
            dy = aux_at(at + 19u);
            tint_amount = a * aux_at(at + 20u);
        }
    }

    // Moiré and colour noise.
    if (USE_CHROMA && pu(F_HAS_CHROMA) != 0u) {
        float mt = fn_clamp(lt[15] + 0.5 * fn_max(lt[14], 0.0), -1.0, 1.0);
        if (mt != 0.0) {
            float y0 = fn_lum(col);
            float ly = fn_max(fn_lum(col0), 1e-6);
            uint at = nm * n + 3u * i;
            vec3 cb = vec3(masks_at(at), masks_at(at + 1u), masks_at(at + 2u));
            for (int c = 0; c < 3; ++c) {
                float ch = col0[c] / ly;
                precise float v = (ch + (cb[c] - ch) * mt) * y0;
                col[c] = fn_max(v, 0.0);
            }
        }
    }

    // Defringe.
    if (USE_TEXTURE && pu(F_HAS_TEX) != 0u) {
        float f = fn_clamp(lt[16], 0.0, 1.0);
        if (f > 0.0) {
            float yd = fn_max(fn_lum(col), 1e-6);
            float purple = (fn_min(col.r, col.b) - col.g) / yd;
            float green = (col.g - fn_max(col.r, col.b)) / yd;
            float kk = f * fn_step(0.04, 0.3, abs(l_pre - tex_at(i))) *
                       fn_max(fn_step(0.02, 0.2, purple), fn_step(0.02, 0.2, green));
            if (kk > 0.0) {
                float y0 = fn_lum(col);
                precise vec3 r = col + (y0 - col) * kk;
                col = r;
            }
        }
    }

    // Dehaze.
    float z = pf(F_DEHAZE) + lt[10];
    if (USE_DARK && pu(F_HAS_DARK) != 0u && z != 0.0) {
        float d = fn_clamp(dark_at(i) / pf(F_AIR_PRE), 0.0, 1.0);
        float air = pf(F_AIR);
        if (z > 0.0) {
            float t = fn_max(1.0 - 0.95 * fn_min(z, 1.0) * d, 0.12);
            for (int c = 0; c < 3; ++c) {
                precise float v = (col[c] - air * (1.0 - t)) / t;
                col[c] = fn_max(v, 0.0);
            }
        } else {
            float kk = fn_min(-z, 1.0) * 0.7 * (0.35 + 0.65 * d);
            precise vec3 r = col + (0.9 * air - col) * kk;
            col = r;
        }
    }

    // Local exposure.
    if (lt[0] != 0.0) col = col * exp2(lt[0]);

    // Local temperature and tint.
    if (lt[1] != 0.0 || lt[2] != 0.0) {
        float y0 = fn_lum(col);
        vec3 c = vec3(col.r * (1.0 + 0.3 * lt[1]), col.g * (1.0 - 0.22 * lt[2]), col.b * fn_max(1.0 - 0.3 * lt[1], 0.0));
        float m1 = fn_max(fn_lum(c), 1e-9);
        col = c * y0 / m1;
    }

    // Local tone in log luminance.
    float l1 = l0;
    if (z != 0.0 || lt[0] != 0.0) {
        float yy = fn_lum(col);
        yy = yy > 1e-7 ? yy : 1e-7;
        l1 = log2(yy / 0.18);
    }
    precise float base = base_p_at(i) + EV + (l1 - l0);
    precise float delta = 0.0;
    {
        float hh = pf(F_HL) + lt[4], ss = pf(F_SH) + lt[5];
        if (hh != 0.0 || ss != 0.0) {
            float ws = 1.0 - fn_step(-4.8, 0.3, base);
            float wh = fn_step(-1.0, 2.8, base);
            delta += 1.7 * ss * ws * sqrt(ws) + 1.7 * hh * wh;
        }
    }
    if (lt[6] != 0.0) delta += 0.8 * lt[6] * fn_step(0.5, 3.0, l1);
    if (lt[7] != 0.0) delta += 0.8 * lt[7] * (1.0 - fn_step(-6.0, -1.5, l1));
    if (lt[3] != 0.0) delta += 0.14 * lt[3] * fn_clamp(l1, -6.0, 4.0);
    if (USE_CLARITY && pu(F_HAS_CLAR) != 0u) {
        float q = pf(F_CLAR) + lt[9];
        if (q != 0.0) {
            float det = fn_clamp(l_pre - clar_at(i), -2.5, 2.5);
            float r = base / 3.2;
            float mid = exp(-(r * r));
            delta += 0.85 * q * det * (0.35 + 0.65 * mid);
        }
    }
    if (USE_TEXTURE && pu(F_HAS_TEX) != 0u) {
        float q = pf(F_TEX) + lt[8];
        if (q != 0.0) {
            float det = l_pre - tex_at(i);
            float tame = 1.0 - 0.6 * fn_step(0.4, 1.6, abs(det));
            delta += 1.1 * q * fn_clamp(det, -1.0, 1.0) * tame;
        }
    }
    if (USE_SHARPEN && (pu(F_HAS_SHARP) != 0u || pu(F_HAS_TEX) != 0u)) {
        float q = 0.6 * lt[13] + pf(F_SHARPEN);
        if (q != 0.0) {
            float det = l_pre - (pu(F_HAS_SHARP) != 0u ? tex_at(pu(F_SHARP_OFF) + i) : tex_at(i));
            float mk = 1.0;
            float sm = pf(F_SHARPEN_MASK);
            if (sm > 0.0) {
                float e0 = 0.25 * sm;
                mk = fn_step(e0, e0 + 0.15, abs(det));
            }
            float lim = pf(F_SHARPEN_LIM);
            delta += 1.3 * q * pf(F_SHARPEN_GAIN) * fn_clamp(det, -lim, lim) * mk;
        }
    }
    if (USE_TEXTURE && pu(F_HAS_TEX) != 0u && lt[14] != 0.0) {
        float det = l_pre - tex_at(i);
        delta = delta - 0.9 * fn_clamp(lt[14], -1.0, 1.0) * det * (1.0 - fn_step(0.1, 0.5, abs(det)));
    }
    if (delta != 0.0) col = col * exp2(delta);

    // Calibration.
    if (USE_CALIB && pu(F_CALIB) != 0u) {
        col = fn_mat(F_CALIB_M, col);
        col = vec3(fn_max(col.r, 0.0), fn_max(col.g, 0.0), fn_max(col.b, 0.0));
    }
    float st = pf(F_SHADOW_TINT);
    if (USE_SHADOW_TINT && st != 0.0) {
        float y0 = fn_lum(col);
        float w = 1.0 - fn_step(SHADOW_TINT_LO, SHADOW_TINT_HI, log2(fn_max(y0, 1e-7) / 0.18));
        col.g = col.g * exp2(-SHADOW_TINT_K * st * w);
        float m1 = fn_max(fn_lum(col), 1e-9);
        col = col * y0 / m1;
    }

    // The tone map on luminance.
    float yl = fn_lum(col);
    float o = 0.0;
    if (yl > 0.0) {
        float ev = log2(yl / 0.18);
        float f = fn_min(fn_max((ev - TONE_MIN_EV) / (TONE_MAX_EV - TONE_MIN_EV), 0.0), 1.0) * float(TONE_N - 1u);
        float v = fn_lerp(0u, f, float(TONE_N - 2u));
        o = ev < TONE_MIN_EV ? v * yl / (GREY * TONE_MIN_GAIN) : v;
    }
    vec3 d = yl > 1e-9 ? col * o / yl : vec3(0.0);
    {
        float p = fn_min(fn_max(o, 0.0), 1.0) * float(CHROMA_N - 1u);
        uint j = uint(fn_min(p, float(CHROMA_N - 2u)));
        float a = aux_at(TONE_N + j), b = aux_at(TONE_N + j + 1u);
        float kc = a == b ? a : a + (p - float(j)) * (b - a);
        if (o - o == 0.0 && kc != 1.0) {
            precise vec3 r = o + (d - o) * kc;
            d = r;
        }
    }
    {
        float mx = fn_max(fn_max(d.r, d.g), d.b);
        if (mx > 1.0) {
            float t = fn_clamp((mx - 1.0) / fn_max(mx - o, 1e-6), 0.0, 1.0);
            precise vec3 r = d + (o - d) * t;
            d = r;
        }
    }

    // The colour operations, then the last tint.
    d = color_ops(d, lt[11], lt[12]);
    if (tint) {
        vec3 lab = oklab(d);
        lab.y = lab.y + 0.08 * dx * tint_amount;
        lab.z = lab.z + 0.08 * dy * tint_amount;
        d = oklab_inv(lab);
    }

    if (USE_VIGNETTE && pu(F_VIG) != 0u) d = vignette(x, y, d);

    // The output space, gamut mapped.
    vec3 r = gamut_map(fn_mat(F_OUT_M, d));

    // sRGB-curve values.
    uint srgb = pu(F_SRGB_OFF);
    vec3 e;
    for (int c = 0; c < 3; ++c) e[c] = fn_lerp(srgb, fn_clamp(r[c], 0.0, 1.0) * float(SRGB_N), float(SRGB_N - 1u));

    if (USE_CURVES && pu(F_CURVES) != 0u) {
        vec3 e0 = e;
        for (int c = 0; c < 3; ++c)
            e[c] = fn_lerp(pu(F_CURVE_OFF) + CURVE_N * uint(c), fn_clamp(e[c], 0.0, 1.0) * float(CURVE_N - 1u),
                           float(CURVE_N - 2u));
        if (pf(F_REFINE_SAT) < 1.0) e = refined(pf(F_REFINE_SAT), e0, e);
    }
    if (USE_GRAIN && pu(F_GRAIN) != 0u) e = grained(x, y, e);

    pixels[i] = out_byte(e.r) | (out_byte(e.g) << 8u) | (out_byte(e.b) << 16u) | 0xff000000u;
}
