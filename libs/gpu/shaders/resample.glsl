// Separable resampling through a table: 3 header words per output (first source index, tap
// count, index of its first weight), then the weights as f32 bits. Sums run in tap order, each
// channel's on its own; a tap's weight is read once for the pixel's nc (1 to 3) channels.

vec3 rs_load(uint px, uint nc) {
    uint at = px * nc;
    return vec3(src_at(at), nc > 1u ? src_at(at + 1u) : 0.0, nc > 2u ? src_at(at + 2u) : 0.0);
}

void rs_store(uint px, uint nc, vec3 v) {
    uint at = px * nc;
    dst[at] = v.x;
    if (nc > 1u) dst[at + 1u] = v.y;
    if (nc > 2u) dst[at + 2u] = v.z;
}

void resize_h() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint sw = P[0], h = P[1], dw = P[2], nc = P[3];
    if (x >= dw || y >= h) return;
    uint first = table_at(3u * x), n = table_at(3u * x + 1u), at = table_at(3u * x + 2u);
    precise vec3 s = vec3(0.0);
    for (uint k = 0u; k < n; ++k) s += rs_load(y * sw + first + k, nc) * uintBitsToFloat(table_at(at + k));
    rs_store(y * dw + x, nc, s);
}

void resize_v() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint w = P[0], dh = P[2], nc = P[3];
    if (x >= w || y >= dh) return;
    uint first = table_at(3u * y), n = table_at(3u * y + 1u), at = table_at(3u * y + 2u);
    precise vec3 s = vec3(0.0);
    for (uint k = 0u; k < n; ++k) s += rs_load((first + k) * w + x, nc) * uintBitsToFloat(table_at(at + k));
    rs_store(y * w + x, nc, s);
}
