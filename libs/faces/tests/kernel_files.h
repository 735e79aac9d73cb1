// The seeded kernel cases of tests/onnx/kernel_cases.py: made once per test program into a
// temporary folder, each with its model, input and numpy's output.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "model_files.h"
#include "zorva/faces/graph/graph.h"
#include "zorva/faces/net/tensor.h"

namespace zorva_faces_test {

inline std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<float> floats_file(const std::string& path) {
    const auto bytes = file_bytes(path);
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

inline zorva::faces::graph::Graph load_graph(const std::string& path) {
    const auto bytes = file_bytes(path);
    auto g = zorva::faces::graph::load(bytes);
    EXPECT_TRUE(g.has_value()) << path << ": " << (g ? "" : g.error().message());
    return g ? std::move(*g) : zorva::faces::graph::Graph{};
}

// The folder and manifest rows a script wrote, once per test program.
class ScriptCases {
public:
    explicit ScriptCases(const char* script) {
        std::string out;
        EXPECT_TRUE(run_script(script, "'" + dir_.path().string() + "'", out)) << out;
        std::ifstream in(dir_.path() / "manifest.jsonl");
        for (std::string line; std::getline(in, line);) rows_.push_back(nlohmann::json::parse(line));
        EXPECT_FALSE(rows_.empty()) << out;
    }
    const std::vector<nlohmann::json>& rows() const { return rows_; }
    const zorva_test::TempDir& dir() const { return dir_; }

private:
    zorva_test::TempDir dir_;
    std::vector<nlohmann::json> rows_;
};

// Ours against a reference: bit for bit when `exact`, else within 1e-5 of the largest
// reference magnitude plus 1e-6.
inline void expect_close(const std::vector<float>& got, const std::vector<float>& want, bool exact) {
    ASSERT_EQ(got.size(), want.size());
    float largest = 0;
    for (const float v : want) largest = std::max(largest, std::abs(v));
    const float tolerance = 1e-5f * largest + 1e-6f;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (exact) {
            std::uint32_t a = 0, b = 0;
            std::memcpy(&a, &got[i], 4);
            std::memcpy(&b, &want[i], 4);
            ASSERT_EQ(a, b) << "value " << i << ": " << got[i] << " against " << want[i];
        } else {
            ASSERT_NEAR(got[i], want[i], tolerance) << "value " << i;
        }
    }
}

}  // namespace zorva_faces_test
