// Separable resampling through a table: 3 header words per output (first source index, tap
// count, index of its first weight), then the weights as f32 bits. Sums run in tap order.

void resize_h() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint sw = P[0], h = P[1], dw = P[2], nc = P[3];
    if (x >= dw || y >= h) return;
    uint first = table[3u * x], n = table[3u * x + 1u], at = table[3u * x + 2u];
    for (uint c = 0u; c < nc; ++c) {
        precise float s = 0.0;
        for (uint k = 0u; k < n; ++k) s += src[(y * sw + first + k) * nc + c] * uintBitsToFloat(table[at + k]);
        dst[(y * dw + x) * nc + c] = s;
    }
}

void resize_v() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint w = P[0], dh = P[2], nc = P[3];
    if (x >= w || y >= dh) return;
    uint first = table[3u * y], n = table[3u * y + 1u], at = table[3u * y + 2u];
    for (uint c = 0u; c < nc; ++c) {
        precise float s = 0.0;
        for (uint k = 0u; k < n; ++k) s += src[((first + k) * w + x) * nc + c] * uintBitsToFloat(table[at + k]);
        dst[(y * w + x) * nc + c] = s;
    }
}
