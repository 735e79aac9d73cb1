#pragma once
// Reading what the Python references wrote: float32 inputs, float64 references, and the
// largest difference of a result from its reference relative to the reference's magnitude.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "zorva/tensor/tensor.h"

namespace segment_test {

template <class T>
std::vector<T> read_values(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_TRUE(in) << path;
    std::vector<T> v(std::size_t(in.tellg()) / sizeof(T));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(T)));
    return v;
}

inline zorva::tensor::Tensor input(const std::filesystem::path& path, zorva::tensor::Shape shape) {
    auto t = zorva::tensor::Tensor::from_vec(read_values<float>(path), std::move(shape));
    EXPECT_TRUE(t) << path;
    return t ? *t : zorva::tensor::Tensor();
}

// max |got − ref| ÷ max |ref|; a NaN or a count that differs gives infinity.
inline double relative_error(const std::vector<float>& got, const std::vector<double>& ref) {
    if (got.size() != ref.size()) return INFINITY;
    double err = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const double e = std::abs(got[i] - ref[i]);
        if (!(e <= err)) err = e;
        scale = std::max(scale, std::abs(ref[i]));
    }
    return err / std::max(scale, 1e-30);
}

}  // namespace segment_test
