// The denoise 2 × 2 max-pool with stride 2 over interleaved four-channel groups.

vec4 src_vec(uint i) { return vec4(src_at(4u * i), src_at(4u * i + 1u), src_at(4u * i + 2u), src_at(4u * i + 3u)); }

void nn_pool() {
    const uint w = P[1], c4 = P[2], total = P[3];
    const uint o = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * gl_NumWorkGroups.x * 64u;
    if (o >= total) return;
    const uint c = o % c4, pixel = o / c4, ow = w / 2u;
    const uint oy = pixel / ow, ox = pixel % ow;
    const uint i00 = ((2u * oy) * w + 2u * ox) * c4 + c, i10 = i00 + w * c4;
    const vec4 v = max(max(src_vec(i00), src_vec(i00 + c4)), max(src_vec(i10), src_vec(i10 + c4)));
    dst[4u * o] = v.x;
    dst[4u * o + 1u] = v.y;
    dst[4u * o + 2u] = v.z;
    dst[4u * o + 3u] = v.w;
}
