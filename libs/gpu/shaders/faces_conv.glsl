// The face networks' convolution, planar f32, batch 1: a 64 × 64 tile of a group's matrix
// product per workgroup (`tiled`), one output value per invocation (`direct`, few channels
// per group), and the sum of split reductions with the bias (`reduce`). The lowered input
// matrix is gathered as it is read, never stored.

shared float w_tile[16 * 64];
shared float x_tile[16 * 64];

// Input column k of group g at output pixel pix.
float gather(uint g, uint k, uint pix) {
    const uint cg = P[3], h = P[4], w = P[5], ow = P[6], kh = P[7], kw = P[8];
    const uint taps = kh * kw;
    const uint ci = g * cg + k / taps, tap = k % taps;
    const int iy = int((pix / ow) * P[9] + tap / kw) - int(P[11]);
    const int ix = int((pix % ow) * P[10] + tap % kw) - int(P[12]);
    if (iy < 0 || ix < 0 || iy >= int(h) || ix >= int(w)) return 0.0;
    return src_at((ci * h + uint(iy)) * w + uint(ix));
}

void tiled() {
    const uint m = P[0], n = P[1], k = P[2], has_bias = P[13], total = P[14], splits = P[16], kchunk = P[17];
    const uint tid = gl_LocalInvocationID.x;
    const uint tx = tid % 16u, ty = tid / 16u;
    const uint g = gl_WorkGroupID.z / splits, slice = gl_WorkGroupID.z % splits;
    const uint c0 = 64u * gl_WorkGroupID.y, p0 = 64u * gl_WorkGroupID.x;
    const uint k_begin = slice * kchunk, k_end = min(k, k_begin + kchunk);
    float acc[16];
    for (uint i = 0u; i < 16u; ++i) acc[i] = 0.0;
    for (uint k0 = k_begin; k0 < k_end; k0 += 16u) {
        for (uint r = 0u; r < 4u; ++r) {
            const uint e = tid + 256u * r;
            const uint wk = k0 + e % 16u, ch = c0 + e / 16u;
            w_tile[(e % 16u) * 64u + e / 16u] = (wk < k_end && ch < m) ? wgt_at((g * m + ch) * k + wk) : 0.0;
            const uint xk = k0 + e / 64u, px = p0 + e % 64u;
            x_tile[e] = (xk < k_end && px < n) ? gather(g, xk, px) : 0.0;
        }
        barrier();
        for (uint kk = 0u; kk < 16u; ++kk) {
            const uint row = kk * 64u;
            for (uint i = 0u; i < 4u; ++i) {
                const float a = w_tile[row + 4u * ty + i];
                for (uint j = 0u; j < 4u; ++j) acc[4u * i + j] += a * x_tile[row + tx + 16u * j];
            }
        }
        barrier();
    }
    for (uint i = 0u; i < 4u; ++i) {
        const uint c = c0 + 4u * ty + i;
        if (c >= m) continue;
        const uint co = g * m + c;
        for (uint j = 0u; j < 4u; ++j) {
            const uint px = p0 + tx + 16u * j;
            if (px >= n) continue;
            if (splits == 1u)
                dst[co * n + px] = acc[4u * i + j] + (has_bias != 0u ? bias_at(co) : 0.0);
            else
                dst[slice * total + co * n + px] = acc[4u * i + j];
        }
    }
}

uint out_index() { return (gl_WorkGroupID.y * P[15] + gl_WorkGroupID.x) * 256u + gl_LocalInvocationID.x; }

void direct() {
    const uint m = P[0], n = P[1], k = P[2], total = P[14];
    const uint at = out_index();
    if (at >= total) return;
    const uint co = at / n, pix = at % n, g = co / m;
    float v = P[13] != 0u ? bias_at(co) : 0.0;
    for (uint kk = 0u; kk < k; ++kk) v += wgt_at(co * k + kk) * gather(g, kk, pix);
    dst[at] = v;
}

void reduce() {
    const uint n = P[1], total = P[14], splits = P[16];
    const uint at = out_index();
    if (at >= total) return;
    float v = P[13] != 0u ? bias_at(at / n) : 0.0;
    for (uint s = 0u; s < splits; ++s) v += src_at(s * total + at);
    dst[at] = v;
}
