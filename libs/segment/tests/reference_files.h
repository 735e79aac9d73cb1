#pragma once
// Reading what the Python references wrote: float32 inputs, float64 references, and the
// largest difference of a result from its reference relative to the reference's magnitude.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "python_session.h"
#include "shared_tools.h"
#include "zorva/segment/weights.h"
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

// max |got − ref|; a NaN or a count that differs gives infinity.
inline double max_abs_error(const std::vector<float>& got, const std::vector<double>& ref) {
    if (got.size() != ref.size()) return INFINITY;
    double err = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const double e = std::abs(got[i] - ref[i]);
        if (!(e <= err)) err = e;
    }
    return err;
}

// A figure for the test report: "1.2e-07".
inline std::string figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", v);
    return text;
}

// A suite whose reference script writes a weights file and its inputs and references into a
// folder of the suite's own, once, before the suite's first case.
template <class Suite>
class ReferenceModel : public ::testing::Test {
protected:
    static void make(const std::string& script) {
        dir_ = new zorva_test::TempDir;
        std::string out;
        ASSERT_TRUE(zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/" + script,
                                                    "'" + dir_->path().string() + "'", out));
        auto w = zorva::segment::weights::Weights::open(dir_->path() / "model.safetensors");
        ASSERT_TRUE(w) << w.error().text();
        source_ = new std::shared_ptr<const zorva::tensor::WeightSource>(
            std::make_shared<zorva::segment::weights::Backend>(*w));
    }
    static void TearDownTestSuite() {
        delete source_;
        delete dir_;
        source_ = nullptr;
        dir_ = nullptr;
    }
    static std::filesystem::path file(const std::string& name) { return dir_->path() / name; }
    static std::vector<double> ref(const std::string& name) { return read_values<double>(file(name + ".ref")); }
    static zorva::tensor::WeightView view(const std::string& prefix) {
        return zorva::tensor::WeightView(*source_, zorva::tensor::DType::F32, zorva::tensor::Device::cpu())
            .push(prefix);
    }

    // Compares with the reference `ref_name`, reports the largest absolute difference and
    // checks the relative one.
    static void expect_close(const std::string& name, const std::vector<float>& got, const std::string& ref_name,
                             double tolerance) {
        SCOPED_TRACE(name);
        const std::vector<double> r = ref(ref_name);
        const double abs = max_abs_error(got, r), rel = relative_error(got, r);
        ::testing::Test::RecordProperty("max_abs_error_" + name, figure(abs));
        EXPECT_LE(rel, tolerance) << "largest absolute difference " << abs;
    }

    static inline zorva_test::TempDir* dir_ = nullptr;
    static inline std::shared_ptr<const zorva::tensor::WeightSource>* source_ = nullptr;
};

}  // namespace segment_test
