// Shared by every kernel module; P is binding 0 of each.
uint pu(uint i) { return P[i]; }
float pf(uint i) { return uintBitsToFloat(P[i]); }

// The element of a one-dimensional kernel laid out on a grid of 256-wide workgroups.
uint lin_index(uvec3 g, uvec3 n) { return g.x + g.y * n.x * 256u; }

// Comparisons instead of clamp, so that a NaN stays NaN as in the CPU's smoothstep.
float sstep(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return t * t * (3.0 - 2.0 * t);
}

float rem_euclid(float a, float b) {
    float r = a - b * trunc(a / b);
    return r < 0.0 ? r + b : r;
}

const float PI = 3.14159265358979323846;
const float TAU = 6.28318530717958647692;
const float GREY = 0.18;

float wrap_angle(float a) { return rem_euclid(a + PI, TAU) - PI; }

float lum2020(vec3 v) {
    precise float y = 0.2627 * v.r + 0.6780 * v.g + 0.0593 * v.b;
    return y;
}

// A NaN luminance takes the floor.
float log_lum(vec3 v) {
    float y = lum2020(v);
    return log2((y > 1e-7 ? y : 1e-7) / GREY);
}

vec3 mul3(vec3 m[3], vec3 v) {
    precise vec3 r = vec3(m[0].x * v.x + m[0].y * v.y + m[0].z * v.z,
                          m[1].x * v.x + m[1].y * v.y + m[1].z * v.z,
                          m[2].x * v.x + m[2].y * v.y + m[2].z * v.z);
    return r;
}

float cbrt(float x) { return sign(x) * pow(abs(x), 1.0 / 3.0); }

vec3 oklab(vec3 v) {
    vec3 lms = mul3(OK_TO_LMS, v);
    return mul3(OK_TO_LAB, vec3(cbrt(lms.x), cbrt(lms.y), cbrt(lms.z)));
}

vec3 oklab_inv(vec3 lab) {
    vec3 l = mul3(OK_FROM_LAB, lab);
    return mul3(OK_FROM_LMS, l * l * l);
}
