// One invocation per element (P0 the element count); pixel i of an RGB buffer is elements
// 3i to 3i + 2. Each kernel repeats a per-pixel expression of the CPU pipeline in its order;
// comparisons stand in for min, max and clamp where the CPU's handling of NaN decides
// (std::min(a, b) is b < a ? b : a).

uint ew_index() { return lin_index(gl_GlobalInvocationID, gl_NumWorkGroups); }

vec3 ew_rgb_a(uint i) { return vec3(a_at(3u * i), a_at(3u * i + 1u), a_at(3u * i + 2u)); }

void ew_put_rgb(uint i, vec3 v) {
    dst[3u * i] = v.r;
    dst[3u * i + 1u] = v.g;
    dst[3u * i + 2u] = v.b;
}

// max(v, 0) with NaN to 0.
float ew_pos(float v) { return v > 0.0 ? v : 0.0; }
// fmin: a NaN operand gives way to the other.
float ew_fmin(float x, float y) { return isnan(x) ? y : (isnan(y) ? x : min(x, y)); }

void log_lum_k() {
    uint i = ew_index();
    if (i >= P[0]) return;
    dst[i] = log_lum(ew_rgb_a(i));
}

void dark_k() {
    uint i = ew_index();
    if (i >= P[0]) return;
    vec3 c = ew_rgb_a(i);
    dst[i] = ew_fmin(ew_fmin(c.r, c.g), c.b);
}

void guided_pre() {
    uint i = ew_index();
    if (i >= P[0]) return;
    float p = a_at(i);
    dst[2u * i] = p;
    dst[2u * i + 1u] = p * p;
}

// P1 eps; a the blurred (p, p²).
void guided_ab() {
    uint i = ew_index();
    if (i >= P[0]) return;
    float m = a_at(2u * i), q = a_at(2u * i + 1u);
    precise float v = q - m * m;
    v = v > 0.0 ? v : 0.0;
    precise float k = v / (v + pf(1u));
    precise float b0 = m - k * m;
    dst[2u * i] = k;
    dst[2u * i + 1u] = b0;
}

// a the input, b the blurred coefficient pairs.
void guided_apply() {
    uint i = ew_index();
    if (i >= P[0]) return;
    precise float q = b_at(2u * i) * a_at(i) + b_at(2u * i + 1u);
    dst[i] = q;
}

// a the guide, b the input; P1 0 gives (guide, input), 1 gives (guide·input, guide²).
void xguided_pre() {
    uint i = ew_index();
    if (i >= P[0]) return;
    float g = a_at(i), p = b_at(i);
    if (P[1] == 0u) {
        dst[2u * i] = g;
        dst[2u * i + 1u] = p;
    } else {
        dst[2u * i] = g * p;
        dst[2u * i + 1u] = g * g;
    }
}

// P1 eps; a the blurred (guide, input), b the blurred (guide·input, guide²).
void xguided_ab() {
    uint i = ew_index();
    if (i >= P[0]) return;
    float mi = a_at(2u * i), mp = a_at(2u * i + 1u);
    precise float v = b_at(2u * i + 1u) - mi * mi;
    v = v > 0.0 ? v : 0.0;
    precise float k = (b_at(2u * i) - mi * mp) / (pf(1u) + v);
    precise float b0 = mp - k * mi;
    dst[2u * i] = k;
    dst[2u * i + 1u] = b0;
}

// a the guide, b the blurred coefficients, c the stroke: the larger of the stroke and the
// filtered value held to 0..1 (NaN to 0).
void xguided_apply() {
    uint i = ew_index();
    if (i >= P[0]) return;
    precise float v = b_at(2u * i) * a_at(i) + b_at(2u * i + 1u);
    v = v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
    dst[i] = max(c_at(i), v);
}

// P1 1 when P2..P10 hold a matrix (row by row), P11 the gain.
void wb_k() {
    uint i = ew_index();
    if (i >= P[0]) return;
    precise vec3 v = ew_rgb_a(i);
    if (P[1] != 0u) {
        precise vec3 m = vec3((pf(2u) * v.r + pf(3u) * v.g) + pf(4u) * v.b,
                              (pf(5u) * v.r + pf(6u) * v.g) + pf(7u) * v.b,
                              (pf(8u) * v.r + pf(9u) * v.g) + pf(10u) * v.b);
        v = m;
    }
    v = v * pf(11u);
    ew_put_rgb(i, vec3(ew_pos(v.r), ew_pos(v.g), ew_pos(v.b)));
}

// a the image, b the log luminance, c the filtered one; P1 the strength.
void nr_lum() {
    uint i = ew_index();
    if (i >= P[0]) return;
    precise float e = (c_at(i) - b_at(i)) * pf(1u);
    float k = exp2(e);
    ew_put_rgb(i, ew_rgb_a(i) * k);
}

void nr_diff() {
    uint i = ew_index();
    if (i >= P[0]) return;
    dst[i] = c_at(i) - b_at(i);
}

// b the filtered plane, c the blurred difference; P1 the contrast.
void nr_restore() {
    uint i = ew_index();
    if (i >= P[0]) return;
    precise float v = b_at(i) - pf(1u) * c_at(i);
    dst[i] = v;
}

vec3 ew_chroma(vec3 p) {
    float y = lum2020(p);
    y = y > 1e-6 ? y : 1e-6;
    return vec3(p.r / y, p.g / y, p.b / y);
}

void chroma_k() {
    uint i = ew_index();
    if (i >= P[0]) return;
    ew_put_rgb(i, ew_chroma(ew_rgb_a(i)));
}

// a the image, b its chromaticity, c the blurred chromaticity; P1 the amount. The blur is
// divided by its own luminance (the share of lit neighbours), so black pixels drop out of the
// average instead of darkening the pixels beside them.
void nr_col() {
    uint i = ew_index();
    if (i >= P[0]) return;
    float yl = lum2020(ew_rgb_a(i));
    vec3 ch = vec3(b_at(3u * i), b_at(3u * i + 1u), b_at(3u * i + 2u));
    vec3 bl = vec3(c_at(3u * i), c_at(3u * i + 1u), c_at(3u * i + 2u));
    float share = lum2020(bl);
    if (share > 1e-6) bl = vec3(bl.r / share, bl.g / share, bl.b / share);
    float t = pf(1u);
    precise vec3 v = (ch + (bl - ch) * t) * yl;
    ew_put_rgb(i, vec3(ew_pos(v.r), ew_pos(v.g), ew_pos(v.b)));
}

// P0 the output count, P1 the stride.
void subsample() {
    uint i = ew_index();
    if (i >= P[0]) return;
    dst[i] = a_at(i * P[1]);
}

// P1 the width, P2 the eye count, then EYE_WORDS words per eye from word 3.
void redeye_k() {
    uint i = ew_index();
    if (i >= P[0]) return;
    uint w = P[1];
    float x = float(i % w) + 0.5, y = float(i / w) + 0.5;
    precise vec3 q = ew_rgb_a(i);
    for (uint e = 0u; e < P[2]; ++e) {
        uint o = 3u + e * EYE_WORDS;
        float dx = x - pf(o), dy = y - pf(o + 1u);
        float d = sqrt(dx * dx + dy * dy) / pf(o + 2u);
        float darken = pf(o + 3u);
        if (P[o + 4u] != 0u) {
            float m = 1.0 - sstep(0.95, 1.2, d);
            if (m > 0.0) {
                float l = lum2020(q);
                float k = (0.04 < l ? 0.04 : l) * (1.0 - 0.85 * darken);
                q = q + (vec3(k) - q) * m;
            }
        } else {
            float m = 1.0 - sstep(1.0, 1.35, d);
            if (m > 0.0) {
                float red = (q.r - (q.g < q.b ? q.b : q.g)) / (q.r < 0.000001 ? 0.000001 : q.r);
                float al = m * sstep(0.25, 0.5, red);
                float n = 0.5 * (q.g + q.b) * (1.0 - 0.9 * darken);
                q = q + (vec3(n) - q) * al;
            }
        }
        if (P[o + 5u] != 0u) {
            float cx = x - pf(o + 6u), cy = y - pf(o + 7u);
            float dc = sqrt(cx * cx + cy * cy) / pf(o + 8u);
            float mc = 1.0 - sstep(0.5, 1.0, dc);
            if (mc > 0.0) q = q + (vec3(0.9) - q) * mc;
        }
    }
    ew_put_rgb(i, q);
}
