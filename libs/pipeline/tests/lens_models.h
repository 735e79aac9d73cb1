// Lens models with random but well-behaved coefficients, shared by the lens and warp tests.
#pragma once

#include <random>

#include "zorva/pipeline/optics/lens.h"

namespace zorva_test {

using zorva::pipeline::optics::EmbeddedLens;
using zorva::pipeline::optics::EmbeddedVignette;
using zorva::pipeline::optics::EmbeddedWarp;
using zorva::pipeline::optics::EmbeddedWarpStage;

// The leading coefficient stays within 0.97 to 1.03 and the others are small. Braced lists
// evaluate left to right, so a given generator state gives the same coefficients in the same
// places; reordering the draws changes every later model.
inline EmbeddedWarp random_warp(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1, 1);
    EmbeddedWarp w;
    for (auto& p : w.planes) p = {1 + 0.03 * u(rng), 0.04 * u(rng), 0.02 * u(rng), 0.01 * u(rng), 0.004 * u(rng),
                                  0.004 * u(rng)};
    w.center = {0.5 + 0.1 * u(rng), 0.5 + 0.1 * u(rng)};
    w.radius = 0.6 + 0.1 * u(rng);
    return w;
}

inline EmbeddedWarpStage random_stage(std::mt19937_64& rng, bool reciprocal) {
    std::uniform_real_distribution<double> u(-1, 1);
    EmbeddedWarpStage s;
    for (auto& c : s.planes) {
        c[0] = 1 + 0.02 * u(rng);
        double scale = 0.03;
        // The bound halves with each index, from 0.03 at c[1] and 0.015 at c[2] to about 0.0000037
        // at c[14], so the higher coefficients cannot dominate.
        for (std::size_t i = 1; i <= 14; ++i, scale *= 0.5) c[i] = scale * u(rng);
        c[15] = 0.003 * u(rng);
        c[16] = 0.003 * u(rng);
        c[17] = 0.0;
        c[18] = 1.2 + 0.3 * u(rng);
    }
    s.center = {0.5 + 0.1 * u(rng), 0.5 + 0.1 * u(rng)};
    s.radius = 0.6 + 0.1 * u(rng);
    s.reciprocal = reciprocal;
    return s;
}

inline EmbeddedVignette random_vignette(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(-1, 1);
    EmbeddedVignette v;
    for (auto& k : v.k) k = 0.3 * u(rng);
    v.center = {0.5 + 0.1 * u(rng), 0.5 + 0.1 * u(rng)};
    v.radius = 0.6 + 0.1 * u(rng);
    return v;
}

// Every part present; the middle stage reciprocal.
inline EmbeddedLens random_lens(std::mt19937_64& rng) {
    // The parts draw from one shared generator in this order, so the three stages differ from each
    // other, and a second call continues the sequence with a new lens.
    EmbeddedLens lens;
    lens.warp = random_warp(rng);
    lens.vignette = random_vignette(rng);
    lens.stages = {random_stage(rng, false), random_stage(rng, true), random_stage(rng, false)};
    return lens;
}

}  // namespace zorva_test
