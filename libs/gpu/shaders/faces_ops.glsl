// The face programs' operators other than convolution, planar f32, batch 1. Element kernels
// make one value per invocation; `gavg` and `gemv` one value per workgroup, summed pairwise
// in workgroup memory. P[0] is the count to make, P[1] the workgroups along x.

shared float partial[256];

uint element() { return (gl_WorkGroupID.y * P[1] + gl_WorkGroupID.x) * 256u + gl_LocalInvocationID.x; }
uint group_index() { return gl_WorkGroupID.y * P[1] + gl_WorkGroupID.x; }

// The four coordinates of i over sizes P[at]…P[at + 3], the last fastest, dotted with the
// strides P[strides]…P[strides + 3].
uint position(uint i, uint at, uint strides) {
    uint rest = i, pos = 0u;
    for (int d = 3; d >= 0; --d) {
        const uint size = P[at + uint(d)];
        pos += (rest % size) * P[strides + uint(d)];
        rest /= size;
    }
    return pos;
}

void unary() {
    const uint i = element();
    if (i >= P[0]) return;
    const float x = a_at(i);
    dst[i] = P[2] == 0u ? max(x, 0.0) : 1.0 / (1.0 + exp(-x));
}

void affine() {
    const uint i = element();
    if (i >= P[0]) return;
    const uint ch = (i / P[2]) % P[3];
    dst[i] = a_at(i) * b_at(ch) + c_at(ch);
}

void prelu() {
    const uint i = element();
    if (i >= P[0]) return;
    const float x = a_at(i);
    dst[i] = x < 0.0 ? x * b_at((i / P[2]) % P[3]) : x;
}

void binary() {
    const uint i = element();
    if (i >= P[0]) return;
    const float x = a_at(position(i, 3u, 7u)), y = b_at(position(i, 3u, 11u));
    dst[i] = P[2] == 0u ? x + y : P[2] == 1u ? x - y : x * y;
}

void transpose() {
    const uint i = element();
    if (i >= P[0]) return;
    dst[i] = a_at(position(i, 3u, 7u));
}

void maxpool() {
    const uint i = element();
    if (i >= P[0]) return;
    const uint h = P[2], w = P[3], kh = P[4], kw = P[5], sh = P[6], sw = P[7], oh = P[8], ow = P[9];
    const uint ox = i % ow, oy = (i / ow) % oh, ch = i / (ow * oh);
    float best = -3.402823e38;
    for (uint ky = 0u; ky < kh; ++ky)
        for (uint kx = 0u; kx < kw; ++kx) {
            const uint y = oy * sh + ky, x = ox * sw + kx;
            if (y < h && x < w) best = max(best, a_at((ch * h + y) * w + x));
        }
    dst[i] = best;
}

void resize() {
    const uint i = element();
    if (i >= P[0]) return;
    const uint h = P[2], w = P[3], sh = P[4], sw = P[5];
    const uint ow = w * sw, oh = h * sh;
    const uint ox = i % ow, oy = (i / ow) % oh, ch = i / (ow * oh);
    dst[i] = a_at((ch * h + oy / sh) * w + ox / sw);
}

// Adds the workgroup's 256 partial sums; every invocation takes part in the barriers.
float workgroup_sum(float mine) {
    const uint tid = gl_LocalInvocationID.x;
    partial[tid] = mine;
    for (uint step = 128u; step > 0u; step /= 2u) {
        barrier();
        if (tid < step) partial[tid] += partial[tid + step];
    }
    barrier();
    return partial[0];
}

void gavg() {
    const uint ch = group_index(), plane = P[2];
    float sum = 0.0;
    if (ch < P[0])
        for (uint j = gl_LocalInvocationID.x; j < plane; j += 256u) sum += a_at(ch * plane + j);
    const float total = workgroup_sum(sum);
    if (gl_LocalInvocationID.x == 0u && ch < P[0]) dst[ch] = total / float(plane);
}

void gemv() {
    const uint o = group_index(), k = P[2], n = P[3], rows = P[4];
    float sum = 0.0;
    if (o < P[0])
        for (uint j = gl_LocalInvocationID.x; j < k; j += 256u) sum += a_at(j) * b_at(rows == 1u ? o * k + j : j * n + o);
    const float total = workgroup_sum(sum);
    if (gl_LocalInvocationID.x == 0u && o < P[0]) dst[o] = uintBitsToFloat(P[5]) * total + c_at(o);
}
