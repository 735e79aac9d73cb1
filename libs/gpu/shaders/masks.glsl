// Mask components into alpha planes. "shape" draws one component (linear, radial,
// luminance range, colour range or brush) into `comp`; "combine" folds `comp` into one plane
// of `alpha` by the component's operation; "finalize" inverts and scales a plane. Each
// mirrors the CPU's mask shapes and evaluation; the brush lays its dabs as the CPU does
// (S + flow·a·(1 − S), capped at the density), which equals one minus the product of the
// dabs' (1 − flow·a) before the cap.

float mk_step(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;
    return t * t * (3.0 - 2.0 * t);
}

float mk_unit(float t) { return t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0; }

vec3 mk_rgb(uint i) { return vec3(img_at(3u * i), img_at(3u * i + 1u), img_at(3u * i + 2u)); }

vec3 mk_chroma(vec3 c) {
    float y = max(lum2020(c), 1e-6);
    return c / y;
}

// How alike a pixel is to the pixel under a dab's centre, for edge-aware strokes.
float mk_similarity(uint i, uint ref) {
    float dl = (log_l_at(i) - log_l_at(ref)) / AUTO_TOL_EV;
    vec3 d = mk_chroma(mk_rgb(i)) - mk_chroma(mk_rgb(ref));
    float dc = sqrt(d.r * d.r + d.g * d.g + d.b * d.b) / AUTO_TOL_CHROMA;
    return 1.0 - mk_step(0.5, 1.0, sqrt(dl * dl + dc * dc));
}

float mk_brush(uint x, uint y, float px, float py) {
    uint w = P[0], h = P[1];
    uint strokes = P[10];
    uint i = y * w + x;
    float v = 0.0;
    for (uint s = 0u; s < strokes; ++s) {
        uint at = 13u * s;
        if (px < aux_at(at + 7u) || py < aux_at(at + 8u) || px > aux_at(at + 9u) || py > aux_at(at + 10u)) continue;
        uint first = uint(aux_at(at)), count = uint(aux_at(at + 1u));
        float r = aux_at(at + 2u), hard = aux_at(at + 3u), flow = aux_at(at + 4u), density = aux_at(at + 5u);
        bool edge_aware = aux_at(at + 11u) != 0.0;
        // The dabs that may reach this pixel's tile; every other one is out of reach.
        uint lo = 0u, hi = count;
        uint grid = uint(aux_at(at + 12u));
        if (grid != 0u) {
            uint side = uint(aux_at(grid));
            uint col = x / side - uint(aux_at(grid + 1u)), row = y / side - uint(aux_at(grid + 2u));
            uint cols = uint(aux_at(grid + 3u));
            if (col < cols && row < uint(aux_at(grid + 4u))) {
                uint t = grid + 5u + 2u * (row * cols + col);
                lo = uint(aux_at(t));
                hi = uint(aux_at(t + 1u));
            }
        }
        float sa = 0.0;
        for (uint k = lo; k < hi; ++k) {
            float cx = aux_at(first + 2u * k), cy = aux_at(first + 2u * k + 1u);
            float dx = px - cx, dy = py - cy;
            float dd = sqrt(dx * dx + dy * dy);
            if (!(dd <= r)) continue;
            float a = dd <= hard ? 1.0 : 1.0 - mk_step(hard, r, dd);
            if (edge_aware) {
                uint rx = uint(min(max(floor(cx), 0.0), float(w - 1u)));
                uint ry = uint(min(max(floor(cy), 0.0), float(h - 1u)));
                a *= mk_similarity(i, ry * w + rx);
            }
            precise float next = sa + flow * a * (1.0 - sa);
            sa = min(next, density);
        }
        if (aux_at(at + 6u) != 0.0) v = v * (1.0 - sa);
        else v = max(v, sa);
    }
    return v;
}

void shape() {
    uint x = gl_GlobalInvocationID.x, y = gl_GlobalInvocationID.y;
    uint w = P[0], h = P[1];
    if (x >= w || y >= h) return;
    uint i = y * w + x;
    float px = float(x) + 0.5, py = float(y) + 0.5;
    precise vec2 pos = vec2(pf(4u) * px + pf(6u) * py + pf(8u), pf(5u) * px + pf(7u) * py + pf(9u));
    uint kind = P[2];
    float v = 0.0;
    if (kind == 0u) {
        precise float t = dot(pos - vec2(pf(10u), pf(11u)), vec2(pf(12u), pf(13u))) / pf(14u);
        float u = mk_unit(t);
        v = 1.0 - u * u * (3.0 - 2.0 * u);
    } else if (kind == 1u) {
        vec2 d = pos - vec2(pf(10u), pf(11u));
        float co = pf(12u), si = pf(13u);
        precise float xr = (d.x * co - d.y * si) / pf(14u);
        precise float yr = (d.x * si + d.y * co) / pf(15u);
        float r = sqrt(xr * xr + yr * yr);
        v = 1.0 - mk_step(1.0 - max(pf(16u), 0.01), 1.0, r);
        if (P[17] != 0u) v = 1.0 - v;
    } else if (kind == 2u) {
        float yv = mk_unit((log_l_at(i) + pf(14u) + 8.0) / 12.0);
        float lo = pf(10u), hi = pf(11u);
        v = mk_step(lo - pf(12u), lo, yv) * (1.0 - mk_step(hi, hi + pf(13u), yv));
    } else if (kind == 3u) {
        float tol = pf(10u);
        vec3 c = mk_rgb(i) * pf(11u);
        vec3 lab = oklab(c / (1.0 + c));
        float best = 3.402823e38;
        uint samples = P[12];
        for (uint s = 0u; s < samples; ++s) {
            vec3 d = lab - vec3(aux_at(3u * s), aux_at(3u * s + 1u), aux_at(3u * s + 2u));
            precise float q = (d.y * d.y + d.z * d.z) + 0.25 * (d.x * d.x);
            best = q < best ? q : best;
        }
        float dist = best < 3.402823e38 ? sqrt(best) : 3.402823e38;
        v = 1.0 - mk_step(0.5 * tol, tol, dist);
    } else if (kind == 4u) {
        v = mk_brush(x, y, px, py);
    }
    if (P[3] != 0u) v = 1.0 - v;
    comp[i] = v;
}

// P [n, 0, plane, op]: 0 copies, 1 keeps the larger, 2 subtracts, 3 intersects.
void combine() {
    uint i = lin_index(gl_GlobalInvocationID, gl_NumWorkGroups);
    uint n = P[0];
    if (i >= n) return;
    uint j = P[2] * n + i;
    float a = alpha[j], v = comp[i];
    uint op = P[3];
    if (op == 0u) alpha[j] = v;
    else if (op == 1u) alpha[j] = isnan(a) ? v : (isnan(v) ? a : max(a, v));
    else if (op == 2u) alpha[j] = a * (1.0 - v);
    else alpha[j] = a * v;
}

// P [n, 0, plane, invert, amount].
void finalize() {
    uint i = lin_index(gl_GlobalInvocationID, gl_NumWorkGroups);
    uint n = P[0];
    if (i >= n) return;
    uint j = P[2] * n + i;
    float a = alpha[j];
    if (P[3] != 0u) a = 1.0 - a;
    float amount = pf(4u);
    if (abs(amount - 1.0) > 1e-6) a = a * amount;
    alpha[j] = a;
}
