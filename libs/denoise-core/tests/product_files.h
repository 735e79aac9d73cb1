// Pictures to store and the Python reader of the denoised-picture format, for the file tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/denoise_core/product/product.h"

namespace denoise_core_test {

using zorva::raster::Rgb;
using zorva::raster::RgbImage;
namespace product = zorva::denoise_core::product;

inline std::string oracle() { return std::string(ZORVA_TEST_DIR) + "/py/product_oracle.py"; }

// Runs the oracle with `args`; its output, "" after a failure (reported).
inline std::string run_oracle(const std::string& args) {
    std::string out;
    if (!zorva_test::shared_python().run(oracle(), args, out)) return "";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Uniform values in [0.25, 1): binary16 values there sum exactly in single precision over
// any block of up to 64 × 64 pixels, so block means differ from double ones only by rounding.
inline RgbImage random_picture(std::size_t w, std::size_t h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.25f, 1.0f);
    zorva::raster::PixelVec<Rgb> px(w * h);
    for (auto& p : px) p = Rgb{d(rng), d(rng), d(rng)};
    return RgbImage(w, h, std::move(px));
}

template <class T>
std::vector<T> read_values(const std::filesystem::path& path) {
    const auto bytes = zorva_test::read_file(path);
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

template <class T>
void write_values(const std::filesystem::path& path, const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    zorva_test::write_file(path, bytes);
}

inline std::vector<std::uint32_t> bits_of(const RgbImage& image) {
    std::vector<std::uint32_t> out;
    for (const Rgb& p : image.pixels())
        for (float v : {p.r, p.g, p.b}) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

inline std::string message_of(const product::Result<RgbImage>& r) { return r ? "read" : r.error().message(); }

}  // namespace denoise_core_test
