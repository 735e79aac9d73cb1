/*
 * Builds repeatable work for the face accelerator's tests: single convolution jobs, one
 * fifteen-step program, and the comparison they are judged by. Values come from seeded SplitMix64
 * streams, so the order of the draws is part of the result and changing it changes every later
 * value. The jobs and weights hold spans into vectors kept by the returned object, which must
 * therefore outlive each use of its job or program.
 */
#pragma once
// Seeded convolutions and a small compiled program that uses every operator, for the face
// accelerator's tests; the CPU side is the face library's own program executor.

#include <memory>
#include <string>
#include <vector>

#include "cpu_program.h"
#include "nn_fixture.h"
#include "zorva/faces/net/conv_job.h"
#include "zorva/faces/net/program.h"

namespace zorva::gpu::test {

namespace fnet = zorva::faces::net;
namespace fprog = zorva::faces::net::program;

// pt and pl are the leading pads; there is no trailing pad, as the output size is stated instead.
// Height 32, kernel 5, stride 1 and a leading pad of 2 with an output of 30 means none at the end.
// The tests fill the fields by position, so their order matters.
struct ConvShape {
    std::string name;
    std::uint64_t cin, h, w, cout, groups, kh, kw, sh, sw, pt, pl, oh, ow;
    bool bias;
};

// A convolution with weights, biases and input drawn from one stream; it owns its values.
struct OwnedConv {
    // The job's spans point into these vectors, so code that replaces one must set its span again.
    std::vector<float> weights, bias, input;
    fnet::ConvJob job;
};

inline std::unique_ptr<OwnedConv> seeded_conv(const ConvShape& s, std::uint64_t seed, std::uint64_t key = 1) {
    auto c = std::make_unique<OwnedConv>();
    SplitMix64 rng{seed};
    // A group count of 0 is counted as 1 here, which avoids a division by zero.
    const std::uint64_t g = std::max<std::uint64_t>(s.groups, 1);
    c->weights = rng.draw(s.cout * (s.cin / g) * s.kh * s.kw, 0.25f);
    // The bias is drawn even when the shape has none, so the input drawn after it doesn't depend
    // on that flag.
    c->bias = rng.draw(s.cout, 0.5f);
    c->input = rng.draw(s.cin * s.h * s.w, 1.0f);
    auto& j = c->job;
    j.weights = c->weights;
    j.input = c->input;
    j.node = key;
    j.channels = s.cin, j.height = s.h, j.width = s.w, j.out_channels = s.cout, j.group = s.groups;
    j.kernel_h = s.kh, j.kernel_w = s.kw, j.stride_h = s.sh, j.stride_w = s.sw, j.pad_top = s.pt, j.pad_left = s.pl;
    j.out_h = s.oh, j.out_w = s.ow;
    if (s.bias) j.bias = std::span<const float>(c->bias);
    return c;
}

inline std::vector<float> cpu_conv(const fnet::ConvJob& j) {
    return zorva_faces_test::cpu_program_detail::conv(j, j.input);
}

// max |got − want| ≤ 1e-5 × (1 + max |want|), and the same length.
inline bool near_values(const std::vector<float>& got, const std::vector<float>& want, std::string* why = nullptr) {
    if (got.size() != want.size()) {
        if (why) *why = "length " + std::to_string(got.size()) + " for " + std::to_string(want.size());
        return false;
    }
    // One scale is taken from the whole expected output: if its largest magnitude is 3, each value
    // may be off by 4e-5, small ones too.
    float scale = 0, worst = 0;
    for (const float v : want) scale = std::max(scale, std::abs(v));
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    if (!(worst <= 1e-5f * (1 + scale))) {
        if (why) *why = "off by " + std::to_string(worst) + " at scale " + std::to_string(scale);
        return false;
    }
    return true;
}

// A program over a 3 × 8 × 8 input with every operator: convolutions, ReLU, affine, PReLU,
// max-pool, nearest resize, add with a per-channel constant, subtract, multiply by a single
// value, sigmoid, a transpose of the plane, a global average over 3 channels and the
// matrix-vector product in both layouts. It owns its constants.
struct OwnedProgram {
    std::vector<std::shared_ptr<std::vector<float>>> constants;
    std::vector<std::unique_ptr<OwnedConv>> convs;
    fprog::Program program;
};

inline std::unique_ptr<OwnedProgram> every_operator_program(std::uint64_t seed) {
    auto o = std::make_unique<OwnedProgram>();
    SplitMix64 rng{seed};
    std::uint64_t next_key = 100;
    // Constants and convolutions take their keys from one counter, so no two in a program share a
    // key.
    const auto constant = [&](std::size_t n, float scale) {
        auto v = std::make_shared<std::vector<float>>(rng.draw(n, scale));
        o->constants.push_back(v);
        fprog::Weight w;
        w.data = *v;
        w.owned = v;
        w.key = next_key++;
        return fprog::Arg{w};
    };
    const auto ref = [](std::uint64_t slot) { return fprog::Arg{fprog::Buffer{slot}}; };
    const auto conv = [&](const ConvShape& s) {
        o->convs.push_back(seeded_conv(s, rng.next(), next_key++));
        auto& j = o->convs.back()->job;
        // Inside a program the input comes from the step's argument, so the job's own is emptied.
        // The returned copy still points at the weights kept in convs.
        j.input = {};
        return j;
    };
    auto& p = o->program;
    // Slot 0 is the input and step n writes slot n: 512 is 8 × 8 × 8, and 128 is the pooled 8 × 4
    // × 4.
    p.buffers = {192, 512, 512, 512, 512, 128, 512, 512, 512, 512, 512, 512, 192, 3, 5, 4};
    // The returned pointer holds until the next step is appended, which may move the vector, so
    // callers use it at once. release names the slots that no later step or output needs.
    const auto step = [&](fprog::Kind kind, std::vector<fprog::Arg> args, std::uint64_t out, std::vector<std::uint64_t> params,
                          std::vector<std::uint64_t> release = {}, std::uint8_t variant = 0, float alpha = 1.0f) {
        fprog::Step s;
        s.kind = kind;
        s.args = std::move(args);
        s.out = out;
        s.params = std::move(params);
        s.release = std::move(release);
        s.variant = variant;
        s.alpha = alpha;
        p.steps.push_back(std::move(s));
        return &p.steps.back();
    };
    using K = fprog::Kind;
    step(K::Conv, {ref(0)}, 1, {}, {0})->conv = conv({"in", 3, 8, 8, 8, 1, 3, 3, 1, 1, 1, 1, 8, 8, true});
    step(K::Unary, {ref(1)}, 2, {}, {1});
    // Slot 2 isn't released here because the subtraction reads it again. Likewise slots 4, 13 and
    // 15 stay, being outputs.
    step(K::Affine, {ref(2), constant(8, 1.0f), constant(8, 0.5f)}, 3, {8, 64});
    step(K::Prelu, {ref(3), constant(8, 0.5f)}, 4, {8, 64}, {3});
    step(K::MaxPool, {ref(4)}, 5, {8, 8, 8, 2, 2, 2, 2, 4, 4});
    step(K::Resize, {ref(5)}, 6, {8, 4, 4, 2, 2}, {5});
    // The parameters are the output shape, then the strides of each operand. Strides 0, 1, 0, 0
    // make the constant change with the channel alone; the multiplication below uses four zeros to
    // repeat a single value.
    step(K::Binary, {ref(6), constant(8, 1.0f)}, 7, {1, 8, 8, 8, 512, 64, 8, 1, 0, 1, 0, 0}, {6}, 0);
    step(K::Binary, {ref(7), ref(2)}, 8, {1, 8, 8, 8, 512, 64, 8, 1, 512, 64, 8, 1}, {2, 7}, 1);
    step(K::Binary, {ref(8), constant(1, 2.0f)}, 9, {1, 8, 8, 8, 512, 64, 8, 1, 0, 0, 0, 0}, {8}, 2);
    step(K::Unary, {ref(9)}, 10, {}, {9}, 1);
    // The last two strides are 1 and 8 instead of 8 and 1, which swaps rows and columns.
    step(K::Transpose, {ref(10)}, 11, {1, 8, 8, 8, 512, 64, 1, 8}, {10});
    step(K::Conv, {ref(11)}, 12, {}, {11})->conv = conv({"out", 8, 8, 8, 3, 1, 1, 1, 1, 1, 0, 0, 8, 8, false});
    step(K::GlobalAverage, {ref(12)}, 13, {3, 64}, {12});
    step(K::Gemv, {ref(13), constant(15, 1.0f), constant(5, 0.5f)}, 14, {3, 5}, {}, 0);
    step(K::Gemv, {ref(14), constant(20, 1.0f), constant(4, 0.5f)}, 15, {5, 4}, {14}, 1, 0.5f);
    p.outputs = {{"vector", 15, {1, 4}}, {"pooled", 13, {1, 3}}, {"plane", 4, {1, 8, 8, 8}}};
    return o;
}

}  // namespace zorva::gpu::test
