// The two synthetic tiles, from a 32-bit xorshift: every value draws four steps, and its noise
// is the centred sum of the four uniforms, in 32-bit floats in a fixed order, so a tile is the
// same on every machine.

#include <algorithm>
#include <cstdint>

#include "zorva/denoise/cpu/cpu_runner.h"

namespace zorva::denoise::cpu {

namespace {

constexpr std::size_t MAX_SIDE = 2048;

class Xorshift {
public:
    explicit Xorshift(std::uint32_t state) : v_(state) {}

    // ((((u1 + u2) + u3) + u4) − 2) × 0.05, each u from one step: between −0.1 and 0.1.
    float noise() {
        float sum = unit();
        for (int k = 1; k < 4; ++k) sum += unit();
        return (sum - 2.0f) * 0.05f;
    }

private:
    float unit() {
        v_ ^= v_ << 13;
        v_ ^= v_ >> 17;
        v_ ^= v_ << 5;
        return static_cast<float>(v_ >> 8) * 0x1p-24f;  // exactly the division by 2^24
    }

    std::uint32_t v_;
};

}  // namespace

std::vector<float> check_tile(std::size_t n) {
    if (n < 1 || n > MAX_SIDE) return {};
    Xorshift random(0x9e3779b9u);
    const std::size_t b = std::max<std::size_t>(n / 8, 1), area = n * n;
    const float m = static_cast<float>(std::max<std::size_t>(2 * n - 2, 1));
    std::vector<float> tile(4 * area);
    float* to = tile.data();
    for (std::size_t plane = 0; plane < 4; ++plane)
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x) {
                const float noise = random.noise();  // drawn for every value, whatever it becomes
                if (x < b && y < b) {
                    *to++ = 0.0f;
                } else if (x + b >= n && y + b >= n) {
                    *to++ = 1.0f;
                } else {
                    *to++ = std::clamp(noise + static_cast<float>(x + y) / m, 0.0f, 1.0f);
                }
            }
    return tile;
}

TestTile test_tile(std::size_t n) {
    if (n < 1 || n > MAX_SIDE) return {};
    const std::size_t area = n * n;
    TestTile t{std::vector<float>(4 * area), std::vector<float>(area)};
    const float across = static_cast<float>(2 * n);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) t.clean[y * n + x] = static_cast<float>(y + x) / across * 0.3f + 0.12f;
    Xorshift random(0x2545f491u);
    for (std::size_t plane = 0; plane < 4; ++plane)
        for (std::size_t p = 0; p < area; ++p) t.noisy[plane * area + p] = random.noise() + t.clean[p];
    return t;
}

}  // namespace zorva::denoise::cpu
