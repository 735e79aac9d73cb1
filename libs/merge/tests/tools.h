// What the merge tests add to the shared helpers: a reference script of tests/py run with
// its output split into words, and the oracle programs run with their output kept.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "zorva/raster/image.h"

#include "exiftool_session.h"
#include "python_ref.h"
#include "python_session.h"
#include "shared_tools.h"

namespace merge_test {

// Runs tests/py/<script> under Debian's python3; a failure is recorded.
inline bool run_python(const std::string& script, const std::string& args, std::string& out) {
    return zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/" + script, args, out);
}

// The same in the test program's one Python (python_session.h), for a script that keeps
// nothing in the modules it imports: a start with numpy, or OpenCV, cost more than most checks.
inline bool run_served(const std::string& script, const std::string& args, std::string& out) {
    return zorva_test::shared_python().run(std::string(ZORVA_TEST_DIR) + "/py/" + script, args, out);
}

// Runs an oracle program's command line; its output, or a recorded failure and "". An exiftool
// command without the shell's redirections goes to the program's one exiftool.
inline std::string oracle(const std::string& command) {
    const auto r = zorva_test::run_oracle(command);
    if (r.status != 0) {
        ADD_FAILURE() << "failed (status " << r.status << "; scripts/install-deps installs the test tools): " << command
                      << "\n"
                      << r.output;
        return {};
    }
    return r.output;
}

// The lines of a script's output split into their words.
inline std::vector<std::vector<std::string>> words_of(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(ls), std::istream_iterator<std::string>()};
        if (!words.empty()) lines.push_back(std::move(words));
    }
    return lines;
}

// A float32 RGB file a reference script wrote (row-major, w x h); an empty image and a
// recorded failure when it is missing or short.
inline zorva::raster::RgbImage read_rgb(const std::string& path, std::size_t w, std::size_t h) {
    zorva::raster::PixelVec<zorva::raster::Rgb> pixels(w * h);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(w * h * sizeof(zorva::raster::Rgb)));
    if (!in) {
        ADD_FAILURE() << "cannot read " << w << " x " << h << " pixels from " << path;
        return {};
    }
    return zorva::raster::RgbImage(w, h, std::move(pixels));
}

// A 3 x 3 matrix from nine words of a script's line, starting at `at`.
inline std::array<double, 9> matrix_of(const std::vector<std::string>& words, std::size_t at) {
    std::array<double, 9> m{};
    for (std::size_t k = 0; k < 9; ++k) m[k] = std::stod(words.at(at + k));
    return m;
}

// Whether a descriptor has zero mean and unit population variance (to float rounding).
inline ::testing::AssertionResult normalised(const std::array<float, 64>& d) {
    double sum = 0, squares = 0;
    for (const float v : d) sum += v;
    for (const float v : d) squares += (v - sum / 64) * (v - sum / 64);
    if (std::fabs(sum / 64) > 1e-4 || std::fabs(squares / 64 - 1) > 1e-3)
        return ::testing::AssertionFailure() << "mean " << sum / 64 << ", variance " << squares / 64;
    return ::testing::AssertionSuccess();
}

}  // namespace merge_test
