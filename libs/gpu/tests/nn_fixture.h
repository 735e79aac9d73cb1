// Seeded denoise networks and packed Bayer tiles for the GPU denoise runner's tests. The
// weights come from a SplitMix64 stream that make_nn_cases.py draws too.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu_fixture.h"
#include "kernel_fixture.h"
#include "render_fixture.h"
#include "zorva/denoise/net.h"

namespace zorva::gpu::test {

namespace dn = denoise::net;

struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1): the top 24 bits.
    float unit() { return static_cast<float>(next() >> 40) * (2.0f / 16777216.0f) - 1.0f; }
    // n values uniform in [-scale, scale).
    std::vector<float> draw(std::size_t n, float scale) {
        std::vector<float> v(n);
        for (auto& x : v) x = unit() * scale;
        return v;
    }
};

inline constexpr float SLOPE = 0.2f;

// Layers drawn in order: weights, then biases, from one stream.
struct NetBuilder {
    SplitMix64 rng;
    std::vector<dn::Op> ops;
    std::vector<std::uint64_t> channels{4};

    std::size_t conv(std::size_t x, std::uint64_t cout, std::uint32_t k, bool leaky) {
        const std::uint64_t cin = channels[x];
        const float scale = 1.0f / std::sqrt(static_cast<float>(cin * k * k));
        auto w = rng.draw(cout * cin * k * k, scale);
        auto b = rng.draw(cout, 0.1f);
        ops.push_back(dn::Conv{x, cin, cout, k, std::move(w), std::move(b), leaky ? std::optional(SLOPE) : std::nullopt});
        return push(cout);
    }
    std::size_t join(std::size_t x, std::size_t s, std::uint64_t cout, std::uint32_t k, bool leaky) {
        const std::uint64_t cin = channels[x] + channels[s];
        const float scale = 1.0f / std::sqrt(static_cast<float>(cin * k * k));
        auto w = rng.draw(cout * cin * k * k, scale);
        auto b = rng.draw(cout, 0.1f);
        ops.push_back(dn::JoinConv{x, s, cin, cout, k, std::move(w), std::move(b), leaky ? std::optional(SLOPE) : std::nullopt});
        return push(cout);
    }
    std::size_t up(std::size_t x, std::uint64_t cout, bool leaky) {
        const std::uint64_t cin = channels[x];
        const float scale = 1.0f / std::sqrt(static_cast<float>(cin));
        auto w = rng.draw(cin * cout * 4, scale);
        auto b = rng.draw(cout, 0.1f);
        ops.push_back(dn::Up{x, cin, cout, std::move(w), std::move(b), leaky ? std::optional(SLOPE) : std::nullopt});
        return push(cout);
    }
    std::size_t pool(std::size_t x) {
        ops.push_back(dn::Pool{x});
        return push(channels[x]);
    }
    std::size_t shuffle(std::size_t x) {
        ops.push_back(dn::Shuffle{x});
        return push(channels[x] / 4);
    }
    dn::Net net() {
        auto made = dn::Net::create(channels[0], ops);
        if (!made) throw std::runtime_error(made.error().message());
        return *made;
    }

private:
    std::size_t push(std::uint64_t c) {
        channels.push_back(c);
        return channels.size() - 1;
    }
};

// A two-level U-Net whose layers take every tile-constant choice: widths 12, 24, 48, 96 and
// 128, joins of skip connections, two pools, two ups, then 1 × 1 to 12 and depth-to-space.
inline dn::Net seeded_unet(std::uint64_t seed) {
    NetBuilder b{{seed}};
    const auto e1 = b.conv(0, 12, 3, true);
    const auto e2 = b.conv(e1, 24, 3, true);
    const auto p1 = b.pool(e2);
    const auto e3 = b.conv(p1, 48, 3, true);
    const auto p2 = b.pool(e3);
    const auto m1 = b.conv(p2, 128, 3, true);
    const auto m2 = b.conv(m1, 96, 1, false);
    const auto u1 = b.up(m2, 48, true);
    const auto d1 = b.join(u1, e3, 48, 3, true);
    const auto u2 = b.up(d1, 12, false);
    const auto d2 = b.join(u2, e2, 24, 3, true);
    const auto last = b.conv(d2, 12, 1, false);
    b.shuffle(last);
    return b.net();
}

// The Nikon photo cut to 2T × 2T, mosaiced RGGB and packed into four T × T planes (R, the
// green of the red rows, the green of the blue rows, B).
inline std::vector<float> photo_tile(std::size_t t) {
    const auto img = nikon(2 * t, 2 * t);
    std::vector<float> out(4 * t * t);
    for (std::size_t y = 0; y < t; ++y)
        for (std::size_t x = 0; x < t; ++x) {
            const std::size_t i = y * t + x;
            out[i] = img.at(2 * x, 2 * y).r;
            out[t * t + i] = img.at(2 * x + 1, 2 * y).g;
            out[2 * t * t + i] = img.at(2 * x, 2 * y + 1).g;
            out[3 * t * t + i] = img.at(2 * x + 1, 2 * y + 1).b;
        }
    return out;
}

inline std::vector<float> flat_tile(std::size_t t) { return std::vector<float>(4 * t * t, 0.25f); }

inline std::vector<float> noise_tile(std::size_t t, std::uint64_t seed) {
    SplitMix64 rng{seed};
    auto v = rng.draw(4 * t * t, 0.5f);
    for (auto& x : v) x += 0.5f;
    return v;
}

// max |got − want| ≤ 1e-4 × max |want|, with the worst difference in the message.
inline ::testing::AssertionResult near_oracle(const std::vector<float>& got, const std::vector<float>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " values, " << want.size() << " expected";
    float scale = 0, worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        scale = std::max(scale, std::fabs(want[i]));
        const float d = std::fabs(got[i] - want[i]);
        if (!(d <= worst)) {
            worst = d;
            at = i;
        }
    }
    if (worst <= 1e-4f * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "value " << at << ": " << got[at] << " vs " << want[at] << " (largest "
                                         << scale << ")";
}

}  // namespace zorva::gpu::test
