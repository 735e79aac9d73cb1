// The denoise convolution as an implicit matrix product: out[m][c] = bias[c] + sum over
// (tap, input channel) of A[m][kk]·W[kk][c], row m an output pixel, column c an output
// channel (mode 0), a (dy, dx, co) column of a 2 × 2 stride-2 transposed convolution (mode 1)
// or a column of the last 1 × 1 convolution written to planes by depth-to-space (mode 2).
// Sources are interleaved pixels of four-channel groups; the second source's channels follow
// the first's. Tile constants BM × BN of output, BK channels per chunk.

const uint BM = {{BM}}u;
const uint BN = {{BN}}u;
const uint BK = {{BK}}u;
const uint B_VECS = {{B_VECS}}u;
const uint TX = BN / 4u;

shared float A_tile[BK * BM];
shared vec4 B_tile[B_VECS];

vec4 src0_vec(uint i) { return vec4(src0_at(4u * i), src0_at(4u * i + 1u), src0_at(4u * i + 2u), src0_at(4u * i + 3u)); }
vec4 src1_vec(uint i) { return vec4(src1_at(4u * i), src1_at(4u * i + 1u), src1_at(4u * i + 2u), src1_at(4u * i + 3u)); }
vec4 wgt_vec(uint i) { return vec4(wgt_at(4u * i), wgt_at(4u * i + 1u), wgt_at(4u * i + 2u), wgt_at(4u * i + 3u)); }
vec4 bias_vec(uint i) { return vec4(bias_at(4u * i), bias_at(4u * i + 1u), bias_at(4u * i + 2u), bias_at(4u * i + 3u)); }

void nn_conv() {
    const uint h = P[0], w = P[1], c0 = P[2], c1 = P[3], n = P[4], npad = P[5], k = P[6], mode = P[7];
    const uint cout = P[8], leaky = P[9];
    const float alpha = uintBitsToFloat(P[10]);
    const uint tid = gl_LocalInvocationID.x;
    const uint tx = tid % TX, ty = tid / TX;
    const uint row0 = BM * gl_WorkGroupID.x, col0 = BN * gl_WorkGroupID.y;
    const uint cin = c0 + c1, hw = h * w;
    const int pad = int(k - 1u) / 2;
    vec4 acc[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));

    for (uint t = 0u; t < k * k; ++t) {
        const int dy = int(t / k) - pad, dx = int(t % k) - pad;
        for (uint ci0 = 0u; ci0 < cin; ci0 += BK) {
            for (uint item = tid; item < BM * BK / 4u; item += 256u) {
                const uint ml = item / (BK / 4u), q = item % (BK / 4u);
                const uint m = row0 + ml;
                vec4 v = vec4(0.0);
                const int y = int(m / w) + dy, x = int(m % w) + dx;
                if (m < hw && y >= 0 && y < int(h) && x >= 0 && x < int(w)) {
                    const uint pixel = uint(y) * w + uint(x);
                    const uint ci = ci0 + 4u * q;
                    v = ci < c0 ? src0_vec(pixel * (c0 / 4u) + ci / 4u) : src1_vec(pixel * (c1 / 4u) + (ci - c0) / 4u);
                }
                A_tile[(4u * q) * BM + ml] = v.x;
                A_tile[(4u * q + 1u) * BM + ml] = v.y;
                A_tile[(4u * q + 2u) * BM + ml] = v.z;
                A_tile[(4u * q + 3u) * BM + ml] = v.w;
            }
            for (uint item = tid; item < B_VECS; item += 256u) {
                const uint r = item / TX, c4 = item % TX;
                B_tile[item] = wgt_vec((t * cin + ci0 + r) * (npad / 4u) + col0 / 4u + c4);
            }
            barrier();
            for (uint kk = 0u; kk < BK; ++kk) {
                const uint a0 = kk * BM + 4u * ty;
                const vec4 b = B_tile[kk * TX + tx];
                acc[0] += A_tile[a0] * b;
                acc[1] += A_tile[a0 + 1u] * b;
                acc[2] += A_tile[a0 + 2u] * b;
                acc[3] += A_tile[a0 + 3u] * b;
            }
            barrier();
        }
    }

    const uint col = col0 + 4u * tx;
    if (col >= n) return;
    const vec4 bias = bias_vec(col / 4u);
    for (uint i = 0u; i < 4u; ++i) {
        const uint m = row0 + 4u * ty + i;
        if (m >= hw) continue;
        vec4 v = bias + acc[i];
        if (leaky != 0u) {
            if (v.x < 0.0) v.x *= alpha;
            if (v.y < 0.0) v.y *= alpha;
            if (v.z < 0.0) v.z *= alpha;
            if (v.w < 0.0) v.w *= alpha;
        }
        const uint y = m / w, x = m % w;
        uint at;
        if (mode == 0u) {
            at = m * n + col;
        } else if (mode == 1u) {
            const uint q = col / cout, co = col % cout;
            at = ((2u * y + q / 2u) * 2u * w + 2u * x + q % 2u) * cout + co;
        } else {
            const uint plane = (col / 4u) * 4u * hw, w2 = 2u * w;
            dst[plane + (2u * y) * w2 + 2u * x] = v.x;
            dst[plane + (2u * y) * w2 + 2u * x + 1u] = v.y;
            dst[plane + (2u * y + 1u) * w2 + 2u * x] = v.z;
            dst[plane + (2u * y + 1u) * w2 + 2u * x + 1u] = v.w;
            continue;
        }
        dst[at] = v.x;
        dst[at + 1u] = v.y;
        dst[at + 2u] = v.z;
        dst[at + 3u] = v.w;
    }
}
