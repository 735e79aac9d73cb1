// Box passes (three per direction make the Gaussian) and the separable median.
// P: w, h, nc (1 to 3), r, ch. Edges clamp.

vec3 bm_load(uint px, uint nc) {
    uint at = px * nc;
    return vec3(src_at(at), nc > 1u ? src_at(at + 1u) : 0.0, nc > 2u ? src_at(at + 2u) : 0.0);
}

void bm_store(uint px, uint nc, vec3 v) {
    uint at = px * nc;
    dst[at] = v.x;
    if (nc > 1u) dst[at + 1u] = v.y;
    if (nc > 2u) dst[at + 2u] = v.z;
}

// One row of one chunk of ch columns, with a running sum as the CPU's row pass keeps: a
// window summed afresh for every pixel cost 2r + 1 reads of it.
void box_h() {
    uint y = gl_GlobalInvocationID.x;
    uint w = P[0], h = P[1], nc = P[2], ch = P[4];
    int r = int(P[3]);
    uint x0 = gl_GlobalInvocationID.y * ch;
    if (y >= h || x0 >= w) return;
    float inv = 1.0 / float(2 * r + 1);
    int last = int(w) - 1;
    uint row = y * w;
    precise vec3 s = vec3(0.0);
    for (int k = -r; k <= r; ++k) s += bm_load(row + uint(clamp(int(x0) + k, 0, last)), nc);
    uint x1 = min(x0 + ch, w);
    for (uint x = x0; x < x1; ++x) {
        bm_store(row + x, nc, s * inv);
        s += bm_load(row + uint(min(int(x) + r + 1, last)), nc);
        s -= bm_load(row + uint(max(int(x) - r, 0)), nc);
    }
}

// One column of one chunk of ch rows, with a running sum.
void box_v() {
    uint x = gl_GlobalInvocationID.x;
    uint w = P[0], h = P[1], nc = P[2], ch = P[4];
    int r = int(P[3]);
    uint y0 = gl_GlobalInvocationID.y * ch;
    if (x >= w || y0 >= h) return;
    float inv = 1.0 / float(2 * r + 1);
    int last = int(h) - 1;
    precise vec3 s = vec3(0.0);
    for (int k = -r; k <= r; ++k) s += bm_load(uint(clamp(int(y0) + k, 0, last)) * w + x, nc);
    uint y1 = min(y0 + ch, h);
    for (uint y = y0; y < y1; ++y) {
        bm_store(y * w + x, nc, s * inv);
        s += bm_load(uint(min(int(y) + r + 1, last)) * w + x, nc);
        s -= bm_load(uint(max(int(y) - r, 0)) * w + x, nc);
    }
}

// IEEE total order as an unsigned key, so the selection orders -0, +0 and NaNs as the CPU does.
uint bm_key(float v) {
    uint b = floatBitsToUint(v);
    return (b & 0x80000000u) != 0u ? ~b : (b | 0x80000000u);
}

float bm_unkey(uint k) { return uintBitsToFloat((k & 0x80000000u) != 0u ? (k & 0x7fffffffu) : ~k); }

// The value of rank r among the n = 2r + 1 keys, bit by bit from the top: the keys that
// match the bits found so far and have a 0 at the next one are counted, and the rank left
// decides that bit. The count is unrolled so that the keys stay in registers: a software
// device reads an array at a varying index one invocation at a time.
float bm_select(uint v[49], uint n, uint r) {
    uint prefix = 0u, mask = 0u, rank = r;
    for (int b = 31; b >= 0; --b) {
        uint bit = 1u << uint(b);
        uint below = 0u;
        [[unroll]] for (uint k = 0u; k < 49u; ++k)
            below += (k < n && (v[k] & mask) == prefix && (v[k] & bit) == 0u) ? 1u : 0u;
        if (rank >= below) {
            rank -= below;
            prefix |= bit;
        }
        mask |= bit;
    }
    return bm_unkey(prefix);
}

// The keys past n are read by the unrolled count (and not counted): they hold 0, not an
// undefined value.
void bm_clear(out uint v[49]) {
    [[unroll]] for (uint k = 0u; k < 49u; ++k) v[k] = 0u;
}

void median_h() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint w = P[0], h = P[1], r = min(P[3], 24u);
    if (x >= w || y >= h) return;
    uint v[49];
    bm_clear(v);
    uint n = 2u * r + 1u;
    for (uint k = 0u; k < n; ++k) v[k] = bm_key(src_at(y * w + uint(clamp(int(x + k) - int(r), 0, int(w) - 1))));
    dst[y * w + x] = bm_select(v, n, r);
}

void median_v() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint w = P[0], h = P[1], r = min(P[3], 24u);
    if (x >= w || y >= h) return;
    uint v[49];
    bm_clear(v);
    uint n = 2u * r + 1u;
    for (uint k = 0u; k < n; ++k) v[k] = bm_key(src_at(uint(clamp(int(y + k) - int(r), 0, int(h) - 1)) * w + x));
    dst[y * w + x] = bm_select(v, n, r);
}
