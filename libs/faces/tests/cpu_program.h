// The CPU twin of a device's program runner: runs a compiled Program's steps over its slots
// exactly as their meaning is defined, for the tests that prove each program equals the
// network's CPU run, and for the GPU runner's tests, which compare against it. Test support
// only; it is not shipped.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/faces/net/program.h"

namespace zorva_faces_test {

namespace program = zorva::faces::net::program;

struct ProgramRun {
    std::vector<std::vector<float>> outputs;  // one value list per program output
    std::string fault;                         // non-empty when the program broke its own rules
};

namespace cpu_program_detail {

using U = std::uint64_t;

inline std::span<const float> constant(const program::Arg& a) { return a.weight() ? a.weight()->data : std::span<const float>(); }

inline std::vector<float> conv(const zorva::faces::net::ConvJob& j, std::span<const float> in) {
    std::vector<float> out(j.out_channels * j.out_h * j.out_w, 0.0f);
    const U cg = j.channels / j.group, mg = j.out_channels / j.group;
    for (U m = 0; m < j.out_channels; ++m) {
        const U g = m / mg;
        for (U oy = 0; oy < j.out_h; ++oy)
            for (U ox = 0; ox < j.out_w; ++ox) {
                float sum = j.bias ? (*j.bias)[m] : 0.0f;
                for (U c = 0; c < cg; ++c)
                    for (U ky = 0; ky < j.kernel_h; ++ky)
                        for (U kx = 0; kx < j.kernel_w; ++kx) {
                            const auto iy = std::int64_t(oy * j.stride_h + ky) - std::int64_t(j.pad_top);
                            const auto ix = std::int64_t(ox * j.stride_w + kx) - std::int64_t(j.pad_left);
                            if (iy < 0 || ix < 0 || iy >= std::int64_t(j.height) || ix >= std::int64_t(j.width)) continue;
                            const float w = j.weights[((m * cg + c) * j.kernel_h + ky) * j.kernel_w + kx];
                            sum += w * in[((g * cg + c) * j.height + U(iy)) * j.width + U(ix)];
                        }
                out[(m * j.out_h + oy) * j.out_w + ox] = sum;
            }
    }
    return out;
}

inline std::vector<float> step(const program::Step& s, const std::vector<std::vector<float>>& slots, std::size_t n) {
    const std::vector<float>& x = slots[s.args[0].buffer()->slot];
    const auto& p = s.params;
    std::vector<float> out(n, 0.0f);
    switch (s.kind) {
    case program::Kind::Conv: return conv(s.conv, x);
    case program::Kind::Unary:
        for (std::size_t i = 0; i < n; ++i) out[i] = s.variant == 0 ? (x[i] > 0 ? x[i] : 0.0f) : 1.0f / (std::exp(-x[i]) + 1.0f);
        return out;
    case program::Kind::Affine: {
        const auto scale = constant(s.args[1]), shift = constant(s.args[2]);
        for (std::size_t i = 0; i < n; ++i) {
            const U c = (i / p[1]) % p[0];
            out[i] = x[i] * scale[c] + shift[c];
        }
        return out;
    }
    case program::Kind::Prelu: {
        const auto slope = constant(s.args[1]);
        for (std::size_t i = 0; i < n; ++i) out[i] = x[i] < 0 ? x[i] * slope[(i / p[1]) % p[0]] : x[i];
        return out;
    }
    case program::Kind::Binary: {
        const auto b = s.args[1].buffer() ? std::span<const float>(slots[s.args[1].buffer()->slot]) : constant(s.args[1]);
        std::size_t i = 0;
        for (U d0 = 0; d0 < p[0]; ++d0)
            for (U d1 = 0; d1 < p[1]; ++d1)
                for (U d2 = 0; d2 < p[2]; ++d2)
                    for (U d3 = 0; d3 < p[3]; ++d3, ++i) {
                        const float va = x[d0 * p[4] + d1 * p[5] + d2 * p[6] + d3 * p[7]];
                        const float vb = b[d0 * p[8] + d1 * p[9] + d2 * p[10] + d3 * p[11]];
                        out[i] = s.variant == 0 ? va + vb : s.variant == 1 ? va - vb : va * vb;
                    }
        return out;
    }
    case program::Kind::Gemv: {
        const auto b = constant(s.args[1]), bias = constant(s.args[2]);
        const U k = p[0], nn = p[1];
        for (U o = 0; o < nn; ++o) {
            double sum = 0;
            for (U j = 0; j < k; ++j) sum += double(x[j]) * (s.variant ? b[o * k + j] : b[j * nn + o]);
            out[o] = float(double(s.alpha) * sum) + bias[o];
        }
        return out;
    }
    case program::Kind::GlobalAverage:
        for (U c = 0; c < p[0]; ++c) {
            double sum = 0;
            for (U i = 0; i < p[1]; ++i) sum += x[c * p[1] + i];
            out[c] = float(sum / double(p[1]));
        }
        return out;
    case program::Kind::MaxPool: {
        const U C = p[0], H = p[1], W = p[2], kh = p[3], kw = p[4], sh = p[5], sw = p[6], oh = p[7], ow = p[8];
        for (U c = 0; c < C; ++c)
            for (U oy = 0; oy < oh; ++oy)
                for (U ox = 0; ox < ow; ++ox) {
                    float best = -std::numeric_limits<float>::infinity();
                    for (U y = 0; y < kh; ++y)
                        for (U xx = 0; xx < kw; ++xx) best = std::max(best, x[(c * H + oy * sh + y) * W + ox * sw + xx]);
                    out[(c * oh + oy) * ow + ox] = best;
                }
        return out;
    }
    case program::Kind::Resize: {
        const U C = p[0], H = p[1], W = p[2], sh = p[3], sw = p[4];
        for (U c = 0; c < C; ++c)
            for (U y = 0; y < H * sh; ++y)
                for (U xx = 0; xx < W * sw; ++xx) out[(c * H * sh + y) * W * sw + xx] = x[(c * H + y / sh) * W + xx / sw];
        return out;
    }
    case program::Kind::Transpose: {
        std::size_t i = 0;
        for (U d0 = 0; d0 < p[0]; ++d0)
            for (U d1 = 0; d1 < p[1]; ++d1)
                for (U d2 = 0; d2 < p[2]; ++d2)
                    for (U d3 = 0; d3 < p[3]; ++d3, ++i) out[i] = x[d0 * p[4] + d1 * p[5] + d2 * p[6] + d3 * p[7]];
        return out;
    }
    }
    return out;
}

}  // namespace cpu_program_detail

// Runs `p` on one input (the values of slot 0). Slots are freed by the release lists; a
// step reading a freed or missing slot, or making the wrong number of values, is a fault.
inline ProgramRun run_program_on_cpu(const program::Program& p, std::span<const float> input) {
    ProgramRun r;
    if (p.buffers.empty() || input.size() != p.buffers[0]) {
        r.fault = "input size";
        return r;
    }
    std::vector<std::vector<float>> slots(p.buffers.size());
    std::vector<bool> live(p.buffers.size(), false);
    slots[0].assign(input.begin(), input.end());
    live[0] = true;
    for (const program::Step& s : p.steps) {
        for (const program::Arg& a : s.args)
            if (const auto* b = a.buffer(); b && (b->slot >= slots.size() || !live[b->slot])) {
                r.fault = "a step reads a slot that is not live";
                return r;
            }
        if (s.out >= slots.size()) {
            r.fault = "a step writes past the slots";
            return r;
        }
        auto values = cpu_program_detail::step(s, slots, p.buffers[s.out]);
        if (values.size() != p.buffers[s.out]) {
            r.fault = "a step made the wrong number of values";
            return r;
        }
        slots[s.out] = std::move(values);
        live[s.out] = true;
        for (const std::uint64_t released : s.release) {
            slots[released] = {};
            live[released] = false;
        }
    }
    for (const program::Output& o : p.outputs) {
        if (o.slot >= slots.size() || !live[o.slot]) {
            r.fault = "an output slot is not live";
            return r;
        }
        r.outputs.push_back(slots[o.slot]);
    }
    return r;
}

}  // namespace zorva_faces_test
