// The sample stage: orientation (an exact copy), then one bilinear resampling through an
// affine or through the lens and perspective warp. Images are RGB.

const uint WP_N = 65u;

vec3 geo_px(uint i) { return vec3(src_at(3u * i), src_at(3u * i + 1u), src_at(3u * i + 2u)); }

void geo_put(uint i, vec3 v) {
    dst[3u * i] = v.r;
    dst[3u * i + 1u] = v.g;
    dst[3u * i + 2u] = v.b;
}

// Pixel centres at +0.5, edges repeated; the point is first held to [-1, size + 1] (NaN to -1)
// as the CPU does.
vec3 bilinear(uint bw, uint bh, float x, float y) {
    float fw = float(bw), fh = float(bh);
    float cx = isnan(x) ? -1.0 : min(max(x, -1.0), fw + 1.0);
    float cy = isnan(y) ? -1.0 : min(max(y, -1.0), fh + 1.0);
    float X = cx - 0.5, Y = cy - 0.5;
    float fx = floor(X), fy = floor(Y);
    int x0 = int(fx), y0 = int(fy);
    float tx = X - fx, ty = Y - fy;
    int lc = int(bw) - 1, lr = int(bh) - 1;
    uint c0 = uint(clamp(x0, 0, lc)), c1 = uint(clamp(x0 + 1, 0, lc));
    uint r0 = uint(clamp(y0, 0, lr)), r1 = uint(clamp(y0 + 1, 0, lr));
    vec3 p00 = geo_px(r0 * bw + c0), p10 = geo_px(r0 * bw + c1);
    vec3 p01 = geo_px(r1 * bw + c0), p11 = geo_px(r1 * bw + c1);
    precise vec3 top = p00 + tx * (p10 - p00);
    precise vec3 bottom = p01 + tx * (p11 - p01);
    precise vec3 v = top + ty * (bottom - top);
    return v;
}

// P: sw, sh, ow, oh, then the map m0..m5 as i32.
void orient() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint sw = P[0], ow = P[2], oh = P[3];
    if (x >= ow || y >= oh) return;
    int ix = int(x), iy = int(y);
    int sx = int(P[4]) * ix + int(P[5]) * iy + int(P[6]);
    int sy = int(P[7]) * ix + int(P[8]) * iy + int(P[9]);
    geo_put(y * ow + x, geo_px(uint(sy) * sw + uint(sx)));
}

// P: bw, bh, w, h, a, b, c, d, e, f.
void sample_affine() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint w = P[2], h = P[3];
    if (x >= w || y >= h) return;
    float px = float(x) + 0.5, py = float(y) + 0.5;
    precise float X = pf(4u) * px + pf(6u) * py + pf(8u);
    precise float Y = pf(5u) * px + pf(7u) * py + pf(9u);
    geo_put(y * w + x, bilinear(P[0], P[1], X, Y));
}

vec2 geo_embedded(vec2 p, uint channel, float W, float H) {
    vec2 cc = vec2(pf(48u) * W, pf(49u) * H);
    float m = max(pf(50u) * max(W, H), 1e-9);
    uint o = 30u + 6u * channel;
    float k0 = pf(o), k1 = pf(o + 1u), k2 = pf(o + 2u), k3 = pf(o + 3u), t0 = pf(o + 4u), t1 = pf(o + 5u);
    vec2 d = (p - cc) / m;
    float r2 = d.x * d.x + d.y * d.y;
    float f = k0 + r2 * (k1 + r2 * (k2 + r2 * k3));
    float sx = d.x * f + t0 * 2.0 * d.x * d.y + t1 * (r2 + 2.0 * d.x * d.x);
    float sy = d.y * f + t1 * 2.0 * d.x * d.y + t0 * (r2 + 2.0 * d.y * d.y);
    return cc + m * vec2(sx, sy);
}

vec2 corrected_to_source(vec2 p, uint channel) {
    float W = pf(12u), H = pf(13u);
    vec2 centre = vec2(W / 2.0, H / 2.0);
    float hd = max(sqrt(W * W + H * H) / 2.0, 1e-9);
    vec2 q = p;
    float k1 = pf(24u);
    if (k1 != 0.0) {
        vec2 d = q - centre;
        q = centre + d * (1.0 + k1 * dot(d, d) / (hd * hd));
    }
    float ld = pf(28u);
    if (ld != 0.0 && P[29] != 0u) q = q + (geo_embedded(q, channel, W, H) - q) * ld;
    float k = pf(25u + channel);
    if (k != 0.0) q = centre + (q - centre) * (1.0 + k);
    return q;
}

float geo_gain(vec2 s) {
    float W = pf(12u), H = pf(13u);
    vec2 centre = vec2(W / 2.0, H / 2.0);
    float g = 1.0;
    float stops = pf(51u);
    if (stops != 0.0) {
        float hd = max(sqrt(W * W + H * H) / 2.0, 1e-9);
        float r = min(length(s - centre) / hd, 1.5);
        g = g * exp2(stops * pow(r, pf(52u)));
    }
    float lv = pf(53u);
    if (lv != 0.0 && P[54] != 0u) {
        vec2 cc = vec2(pf(60u) * W, pf(61u) * H);
        float m = max(pf(62u) * max(W, H), 1e-9);
        vec2 d = s - cc;
        float r2 = dot(d, d) / (m * m);
        float vg = 1.0 + pf(55u) * r2 + pf(56u) * r2 * r2 + pf(57u) * r2 * r2 * r2 + pf(58u) * r2 * r2 * r2 * r2 +
                   pf(59u) * r2 * r2 * r2 * r2 * r2;
        g = g * (1.0 + (vg - 1.0) * lv);
    }
    return g;
}

// P: the 65-word warp block; coverage: one bit per output pixel, set where it maps inside.
void sample_warp() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint w = P[2], h = P[3];
    if (x >= w || y >= h) return;
    uint words = (w + 31u) / 32u;
    if ((coverage_at(y * words + x / 32u) & (1u << (x % 32u))) == 0u) {
        geo_put(y * w + x, vec3(BLANK_R, BLANK_G, BLANK_B));
        return;
    }
    float px = float(x) + 0.5, py = float(y) + 0.5;
    vec2 t = vec2(pf(4u) * px + pf(6u) * py + pf(8u), pf(5u) * px + pf(7u) * py + pf(9u));
    vec2 c = t;
    if (P[14] != 0u) {
        float W = pf(12u), H = pf(13u);
        vec2 centre = vec2(W / 2.0, H / 2.0);
        float l = max(W, H) / 2.0;
        vec2 q = (t - centre) / l;
        float den = pf(21u) * q.x + pf(22u) * q.y + pf(23u);
        if (abs(den) < 1e-30) den = 1e-30;
        c = centre + l * vec2((pf(15u) * q.x + pf(16u) * q.y + pf(17u)) / den,
                              (pf(18u) * q.x + pf(19u) * q.y + pf(20u)) / den);
    }
    uint bw = P[0], bh = P[1];
    float sx = pf(10u), sy = pf(11u);
    vec2 s = corrected_to_source(c, 1u);
    vec3 v = bilinear(bw, bh, s.x * sx, s.y * sy);
    if (P[63] != 0u) {
        vec2 r = corrected_to_source(c, 0u);
        vec2 b = corrected_to_source(c, 2u);
        v.r = bilinear(bw, bh, r.x * sx, r.y * sy).r;
        v.b = bilinear(bw, bh, b.x * sx, b.y * sy).b;
    }
    if (P[64] != 0u) v = v * geo_gain(s);
    geo_put(y * w + x, v);
}
