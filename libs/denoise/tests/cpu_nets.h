/*
 * Supplies tests with networks, tiles and float files that repeat from run to run. A seeded
 * generator is passed by reference into the layer builder, so the order of the draws decides the
 * weights, and adding a draw changes those after it. Model files come from a Python script that
 * runs once per program, into a temporary directory kept until exit. The float files are raw
 * native floats with no header, so their length alone gives the count.
 */
#pragma once
// Small networks and tiles for the processor runner's tests: layers with seeded weights, and
// raw float files for the Python references.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/denoise/net.h"

namespace cpu_nets {

namespace net = zorva::denoise::net;

inline const std::string SCRIPT = std::string(ZORVA_TEST_DIR) + "/py/cpu_reference.py";

// The networks cpu_reference.py makes, written once for the whole program.
inline const std::filesystem::path& generated() {
    // The directory is declared before the flag because the script writes into it. A failed script
    // is not run again, but each later call reports the failure.
    static zorva_test::TempDir dir;
    static const bool made = [] {
        std::string out;
        return zorva_test::shared_python().run(SCRIPT, "nets '" + dir.path().string() + "'", out);
    }();
    EXPECT_TRUE(made);
    return dir.path();
}

// A seeded generator with the same values everywhere (splitmix64 to [0, 1)).
class Seeded {
public:
    explicit Seeded(std::uint64_t seed) : state_(seed) {}
    float unit() {
        state_ += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // The top 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and rounding
        // can't make it 1.
        return static_cast<float>(z >> 40) / static_cast<float>(1 << 24);
    }
    // Uniform in [-scale, scale).
    float around(float scale) { return (2.0f * unit() - 1.0f) * scale; }
    std::vector<float> values(std::size_t n, float scale) {
        std::vector<float> v(n);
        for (float& x : v) x = around(scale);
        return v;
    }

private:
    std::uint64_t state_;
};

inline std::vector<float> tile_of(std::size_t side, std::uint64_t seed) {
    Seeded r(seed);
    std::vector<float> t(4 * side * side);
    for (float& v : t) v = r.unit();
    return t;
}

inline net::Conv conv(Seeded& r, std::size_t input, std::uint64_t in, std::uint64_t out, std::uint32_t kernel,
                      std::optional<float> slope = {}) {
    // Divides by the number of products in one sum: 4 inputs and kernel 3 give 36, so weights lie
    // within ±1/18. An output then stays within twice the largest input plus the bias. The braces
    // below fix the order of the draws, weights before biases.
    const float scale = 1.0f / static_cast<float>(in * kernel * kernel);
    return net::Conv{input, in, out, kernel, r.values(out * in * kernel * kernel, 2.0f * scale), r.values(out, 0.05f), slope};
}

// `layers` 3 × 3 convolutions of `width` channels (leaky), then one to 12, then depth-to-space;
// 1 × 1 everywhere with kernel 1.
inline net::Net stack(std::uint64_t seed, std::size_t layers, std::uint64_t width, std::uint32_t kernel = 3) {
    Seeded r(seed);
    std::vector<net::Op> ops;
    std::uint64_t in = 4;
    // Layer k reads tensor k and makes tensor k + 1, tensor 0 being the tile. With 4 layers the
    // convolution to 12 channels reads tensor 4 and the shuffle reads tensor 5.
    for (std::size_t k = 0; k < layers; ++k) {
        ops.emplace_back(conv(r, k, in, width, kernel, 0.1f));
        in = width;
    }
    ops.emplace_back(conv(r, layers, in, 12, kernel));
    ops.emplace_back(net::Shuffle{layers + 1});
    return *net::Net::create(4, std::move(ops));
}

inline void write_floats(const std::filesystem::path& path, std::span<const float> values) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(values.data()),
                                                static_cast<std::streamsize>(values.size() * sizeof(float)));
}

inline std::vector<float> read_floats(const std::filesystem::path& path) {
    // Opened at the end so that tellg gives the size in bytes; the read needs the seek back to the
    // start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<float> v(static_cast<std::size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
    return v;
}

}  // namespace cpu_nets
