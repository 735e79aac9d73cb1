// The tensor kernels. Inputs a, b, c are read through <name>_at; dst is written densely
// unless a kernel says otherwise. Every index a kernel reads is kept inside its operand
// (a software device runs both sides of a branch), and out-of-range results are discarded
// by selection. Comparisons stand in for min and max where the CPU's NaN handling decides.

const uint T_RANK = 8u;

uint t_index() { return lin_index(gl_GlobalInvocationID, gl_NumWorkGroups); }
// The workgroup's place among those of a 2-D grid of workgroups.
uint t_group() { return gl_WorkGroupID.x + gl_WorkGroupID.y * gl_NumWorkGroups.x; }

// The element offset of dense index i of a view: the shape at word 7 (P4 dimensions), its
// strides at word s.
uint t_offset(uint i, uint s) {
    uint off = 0u;
    for (uint d = P[4]; d > 0u; --d) {
        uint dim = P[6u + d];
        off += (i % dim) * P[s + d - 1u];
        i /= dim;
    }
    return off;
}

// Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7).
float t_erf(float x) {
    float s = x < 0.0 ? -1.0 : 1.0;
    float z = abs(x);
    float t = 1.0 / (1.0 + 0.3275911 * z);
    float y = 1.0 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * exp(-z * z);
    return s * y;
}

// P0 count, P1 operation, P2 and P3 its two numbers, P4 rank, P5 a's offset, P6 dst's
// offset, shape from word 7, a's strides from 15, dst's from 23.
void t_map() {
    uint i = t_index();
    if (i >= P[0]) return;
    float v = a_at(P[5] + t_offset(i, 15u));
    uint op = P[1];
    float p = pf(2u), q = pf(3u);
    precise float r;
    if (op == 0u) r = v;
    else if (op == 1u) r = v * p + q;
    else if (op == 2u) r = -v;
    else if (op == 3u) r = exp(v);
    else if (op == 4u) r = log(v);
    else if (op == 5u) r = v < p ? p : (v > q ? q : v);
    else if (op == 6u) r = v > 0.0 ? v : 0.0;
    else if (op == 7u) r = 1.0 / (1.0 + exp(-v));
    else r = 0.5 * v * (1.0 + t_erf(v * 0.70710678118654752));
    dst[P[6] + t_offset(i, 23u)] = r;
}

// P0 count, P1 operation, P4 rank, P5 a's offset, P6 b's offset, shape from word 7, a's
// strides from 15, b's from 23.
void t_binary() {
    uint i = t_index();
    if (i >= P[0]) return;
    float x = a_at(P[5] + t_offset(i, 15u));
    float y = b_at(P[6] + t_offset(i, 23u));
    uint op = P[1];
    precise float r;
    if (op == 0u) r = x + y;
    else if (op == 1u) r = x - y;
    else if (op == 2u) r = x * y;
    else r = x / y;
    dst[i] = r;
}

// Where batch `batch` of a product's two operands starts (words as t_matmul's).
uvec2 t_batch_offsets(uint batch) {
    uvec2 o = uvec2(P[4], P[7]);
    for (uint d = P[10]; d > 0u; --d) {
        uint dim = P[10u + d];
        uint at = batch % dim;
        batch /= dim;
        o += at * uvec2(P[16u + d], P[22u + d]);
    }
    return o;
}

shared float t_ta[16][17];
shared float t_tb[16][17];

// Batched a (m × k) · b (k × n) × scale, 16 × 16 outputs per workgroup. P0 m, P1 n, P2 k,
// P3 scale, P4 a's offset, P5 and P6 its row and column strides, P7 b's offset, P8 and P9
// its strides, P10 leading dimensions (at most 6), their sizes from 11, a's strides from 17,
// b's from 23, P29 the first batch of this dispatch (workgroup z adds to it).
void t_matmul() {
    uint tx = gl_LocalInvocationID.x, ty = gl_LocalInvocationID.y;
    uint m = P[0], n = P[1], k = P[2];
    uint col = gl_WorkGroupID.x * 16u + tx, row = gl_WorkGroupID.y * 16u + ty;
    uint batch = gl_WorkGroupID.z + P[29];
    uvec2 o = t_batch_offsets(batch);
    uint oa = o.x, ob = o.y;
    uint arow = min(gl_WorkGroupID.y * 16u + ty, m - 1u);
    uint bcol = min(gl_WorkGroupID.x * 16u + tx, n - 1u);
    float acc = 0.0;
    for (uint k0 = 0u; k0 < k; k0 += 16u) {
        uint ka = k0 + tx, kb = k0 + ty;
        float va = a_at(oa + arow * P[5] + min(ka, k - 1u) * P[6]);
        float vb = b_at(ob + min(kb, k - 1u) * P[8] + bcol * P[9]);
        t_ta[ty][tx] = ka < k ? va : 0.0;
        t_tb[ty][tx] = kb < k ? vb : 0.0;
        barrier();
        for (uint j = 0u; j < 16u; ++j) acc += t_ta[ty][j] * t_tb[j][tx];
        barrier();
    }
    if (row < m && col < n) dst[(batch * m + row) * n + col] = acc * pf(3u);
}

// The same product for a software device: each invocation a 4 × 4 block of outputs held in
// registers, its inputs fetched directly (a software device fetches a row of lanes at once but
// reads workgroup memory at a varying index one invocation at a time). Words as t_matmul's;
// the blocks of one batch are laid out as lin_index expects.
void t_matmul4() {
    uint m = P[0], n = P[1], k = P[2];
    uint bn = (n + 3u) / 4u;
    uint id = t_index();
    if (id >= ((m + 3u) / 4u) * bn) return;
    uint batch = gl_WorkGroupID.z + P[29];
    uvec2 o = t_batch_offsets(batch);
    uint oa = o.x, ob = o.y;
    uint r0 = (id / bn) * 4u, c0 = (id % bn) * 4u;
    uint a0 = oa + min(r0, m - 1u) * P[5], a1 = oa + min(r0 + 1u, m - 1u) * P[5];
    uint a2 = oa + min(r0 + 2u, m - 1u) * P[5], a3 = oa + min(r0 + 3u, m - 1u) * P[5];
    uint b0 = ob + min(c0, n - 1u) * P[9], b1 = ob + min(c0 + 1u, n - 1u) * P[9];
    uint b2 = ob + min(c0 + 2u, n - 1u) * P[9], b3 = ob + min(c0 + 3u, n - 1u) * P[9];
    uint sa = P[6], sb = P[8];
    vec4 acc0 = vec4(0.0), acc1 = vec4(0.0), acc2 = vec4(0.0), acc3 = vec4(0.0);
    for (uint j = 0u; j < k; ++j) {
        uint ka = j * sa, kb = j * sb;
        vec4 av = vec4(a_at(a0 + ka), a_at(a1 + ka), a_at(a2 + ka), a_at(a3 + ka));
        vec4 bv = vec4(b_at(b0 + kb), b_at(b1 + kb), b_at(b2 + kb), b_at(b3 + kb));
        acc0 += av.x * bv;
        acc1 += av.y * bv;
        acc2 += av.z * bv;
        acc3 += av.w * bv;
    }
    float scale = pf(3u);
    uint first = batch * m * n;
    vec4 rows[4] = vec4[4](acc0 * scale, acc1 * scale, acc2 * scale, acc3 * scale);
    for (uint i = 0u; i < 4u; ++i) {
        uint r = r0 + i;
        if (r >= m) break;
        vec4 v = rows[i];
        if (c0 < n) dst[first + r * n + c0] = v.x;
        if (c0 + 1u < n) dst[first + r * n + c0 + 1u] = v.y;
        if (c0 + 2u < n) dst[first + r * n + c0 + 2u] = v.z;
        if (c0 + 3u < n) dst[first + r * n + c0 + 3u] = v.w;
    }
}

shared float t_red[256];

float t_sum(float v) {
    uint l = gl_LocalInvocationID.x;
    t_red[l] = v;
    barrier();
    for (uint s = 128u; s > 0u; s >>= 1u) {
        if (l < s) t_red[l] += t_red[l + s];
        barrier();
    }
    float r = t_red[0];
    barrier();
    return r;
}

float t_max(float v) {
    uint l = gl_LocalInvocationID.x;
    t_red[l] = v;
    barrier();
    for (uint s = 128u; s > 0u; s >>= 1u) {
        if (l < s) {
            float o = t_red[l + s];
            t_red[l] = t_red[l] < o ? o : t_red[l];
        }
        barrier();
    }
    float r = t_red[0];
    barrier();
    return r;
}

// One workgroup per row of a dense a. P0 rows, P1 row length.
void t_softmax() {
    uint row = t_group();
    bool live = row < P[0];
    uint len = P[1];
    uint base = min(row, P[0] - 1u) * len;
    uint l = gl_LocalInvocationID.x;
    float top = a_at(base);
    for (uint i = l; i < len; i += 256u) {
        float v = a_at(base + i);
        top = top < v ? v : top;
    }
    top = t_max(top);
    float s = 0.0;
    for (uint i = l; i < len; i += 256u) s += exp(a_at(base + i) - top);
    float inv = 1.0 / t_sum(s);
    if (live)
        for (uint i = l; i < len; i += 256u) dst[base + i] = exp(a_at(base + i) - top) * inv;
}

// (x − mean) ÷ √(variance + eps) × b + c per row of a dense a, one workgroup per row. P0
// rows, P1 row length, P2 eps; P3 0 for a layer's norm (b and c per element of the row),
// else the values per channel of a group's norm (b and c per channel), P4 channels per
// group, P5 groups.
void t_norm() {
    uint row = t_group();
    bool live = row < P[0];
    uint len = P[1];
    uint base = min(row, P[0] - 1u) * len;
    uint l = gl_LocalInvocationID.x;
    float s = 0.0;
    for (uint i = l; i < len; i += 256u) s += a_at(base + i);
    float mean = t_sum(s) / float(len);
    float q = 0.0;
    for (uint i = l; i < len; i += 256u) {
        float d = a_at(base + i) - mean;
        q += d * d;
    }
    float inv = 1.0 / sqrt(t_sum(q) / float(len) + pf(2u));
    uint plane = P[3];
    uint first = plane == 0u ? 0u : (min(row, P[0] - 1u) % P[5]) * P[4];
    if (live)
        for (uint i = l; i < len; i += 256u) {
            uint w = plane == 0u ? i : first + i / plane;
            dst[base + i] = (a_at(base + i) - mean) * inv * b_at(w) + c_at(w);
        }
}

// Four neighbouring outputs of a row for four output channels of a convolution of dense a
// (B, C, H, W) with dense b (O, C, kh, kw) and bias c, in registers: each input and weight
// fetched serves four products. P0 blocks (B · ⌈O/4⌉ · oh · ⌈ow/4⌉), P1 C, P2 H, P3 W, P4 O,
// P5 kh, P6 kw, P7 oh, P8 ow, P9 stride, P10 padding, P11 dilation, P12 1 with a bias.
float t_tap(uint row, int ix, bool in_y, uint w) {
    float v = a_at(row + uint(clamp(ix, 0, int(w) - 1)));
    return in_y && ix >= 0 && ix < int(w) ? v : 0.0;
}

void t_put4(uint at, uint left, vec4 v) {
    dst[at] = v.x;
    if (left > 1u) dst[at + 1u] = v.y;
    if (left > 2u) dst[at + 2u] = v.z;
    if (left > 3u) dst[at + 3u] = v.w;
}

void t_conv() {
    uint i = t_index();
    if (i >= P[0]) return;
    uint ch = P[1], h = P[2], w = P[3], outs = P[4], kh = P[5], kw = P[6], oh = P[7], ow = P[8];
    uint s = P[9], pad = P[10], dil = P[11];
    uint bo = (outs + 3u) / 4u, bx = (ow + 3u) / 4u;
    uint xb = i % bx, t = i / bx;
    uint oy = t % oh;
    t /= oh;
    uint ob = t % bo, n = t / bo;
    uint ox0 = xb * 4u, o0 = ob * 4u;
    uint w0 = min(o0, outs - 1u), w1 = min(o0 + 1u, outs - 1u), w2 = min(o0 + 2u, outs - 1u), w3 = min(o0 + 3u, outs - 1u);
    uint plane = ch * kh * kw;
    vec4 acc0 = vec4(0.0), acc1 = vec4(0.0), acc2 = vec4(0.0), acc3 = vec4(0.0);
    for (uint c = 0u; c < ch; ++c)
        for (uint ky = 0u; ky < kh; ++ky) {
            int iy = int(oy * s + ky * dil) - int(pad);
            bool in_y = iy >= 0 && iy < int(h);
            uint row = ((n * ch + c) * h + uint(clamp(iy, 0, int(h) - 1))) * w;
            uint tap = (c * kh + ky) * kw;
            for (uint kx = 0u; kx < kw; ++kx) {
                int ix = int(ox0 * s + kx * dil) - int(pad);
                vec4 v = vec4(t_tap(row, ix, in_y, w), t_tap(row, ix + int(s), in_y, w),
                              t_tap(row, ix + 2 * int(s), in_y, w), t_tap(row, ix + 3 * int(s), in_y, w));
                uint k = tap + kx;
                acc0 += b_at(w0 * plane + k) * v;
                acc1 += b_at(w1 * plane + k) * v;
                acc2 += b_at(w2 * plane + k) * v;
                acc3 += b_at(w3 * plane + k) * v;
            }
        }
    bool biased = P[12] != 0u;
    uint left = min(4u, ow - ox0);
    uint at = ((n * outs + o0) * oh + oy) * ow + ox0;
    uint step = oh * ow;
    t_put4(at, left, biased ? acc0 + c_at(w0) : acc0);
    if (o0 + 1u < outs) t_put4(at + step, left, biased ? acc1 + c_at(w1) : acc1);
    if (o0 + 2u < outs) t_put4(at + 2u * step, left, biased ? acc2 + c_at(w2) : acc2);
    if (o0 + 3u < outs) t_put4(at + 3u * step, left, biased ? acc3 + c_at(w3) : acc3);
}

// One output of a transposed convolution of dense a (B, C, H, W) with dense b (C, O, kh, kw):
// the inputs whose taps land on it. Words as t_conv's (P0 outputs, P1 C, P4 O).
void t_conv_t() {
    uint i = t_index();
    if (i >= P[0]) return;
    uint ch = P[1], h = P[2], w = P[3], outs = P[4], kh = P[5], kw = P[6], oh = P[7], ow = P[8];
    uint stride = P[9];
    uint ox = i % ow, t = i / ow;
    uint oy = t % oh;
    t /= oh;
    uint o = t % outs, n = t / outs;
    // Without dilation only every stride-th tap can land here: those alone are visited.
    bool plain = P[11] == 1u;
    uint step = plain ? stride : 1u;
    float acc = 0.0;
    for (uint ky = plain ? (oy + P[10]) % stride : 0u; ky < kh; ky += step) {
        int sy = int(oy + P[10]) - int(ky * P[11]);
        int iy = sy >= 0 ? sy / int(stride) : -1;
        bool in_y = sy >= 0 && sy % int(stride) == 0 && iy < int(h);
        uint ry = uint(clamp(iy, 0, int(h) - 1));
        for (uint kx = plain ? (ox + P[10]) % stride : 0u; kx < kw; kx += step) {
            int sx = int(ox + P[10]) - int(kx * P[11]);
            int ix = sx >= 0 ? sx / int(stride) : -1;
            bool inside = in_y && sx >= 0 && sx % int(stride) == 0 && ix < int(w);
            uint rx = uint(clamp(ix, 0, int(w) - 1));
            for (uint c = 0u; c < ch; ++c) {
                float v = a_at(((n * ch + c) * h + ry) * w + rx);
                float k = b_at(((c * outs + o) * kh + ky) * kw + kx);
                acc += inside ? v * k : 0.0;
            }
        }
    }
    float bias = c_at(P[12] != 0u ? o : 0u);
    dst[i] = P[12] != 0u ? acc + bias : acc;
}

// Planes of dense a (H × W) to planes of oh × ow. P0 outputs, P1 H, P2 W, P3 oh, P4 ow, P5 0
// for the largest of each 2 × 2 block, 1 for the nearest sample (b: the source row of each
// output row, then the source column of each output column).
void t_resize() {
    uint i = t_index();
    if (i >= P[0]) return;
    uint h = P[1], w = P[2], oh = P[3], ow = P[4];
    uint x = i % ow, t = i / ow;
    uint y = t % oh, plane = t / oh;
    uint base = plane * h * w;
    if (P[5] == 0u) {
        uint at = base + 2u * y * w + 2u * x;
        float p = a_at(at), q = a_at(at + 1u), r = a_at(at + w), s = a_at(at + w + 1u);
        float u = p < q ? q : p;
        float v = r < s ? s : r;
        dst[i] = u < v ? v : u;
    } else {
        uint sy = uint(b_at(y)), sx = uint(b_at(oh + x));
        dst[i] = a_at(base + sy * w + sx);
    }
}
