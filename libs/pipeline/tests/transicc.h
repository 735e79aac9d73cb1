// Colours through lcms2's transicc (installed by scripts/install-deps): linear Rec. 2020
// values in 0..1 converted from one ICC profile to another, floating point, relative
// colorimetric, no precalculated transform.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shared_tools.h"

namespace zorva_test {

// The converted colours in 0..1; a failure is recorded and fewer colours come back.
inline std::vector<std::array<double, 3>> transicc(const std::filesystem::path& in, const std::filesystem::path& out,
                                                   const std::vector<std::array<double, 3>>& colours) {
    std::string input;
    for (const auto& c : colours)
        input += std::to_string(c[0] * 255) + " " + std::to_string(c[1] * 255) + " " + std::to_string(c[2] * 255) + "\\n";
    const auto r = run("printf '" + input + "' | transicc -t1 -n -c0 -i " + shell_quote(in) + " -o " + shell_quote(out), Stderr::dropped);
    std::vector<std::array<double, 3>> got;
    EXPECT_EQ(r.status, 0) << "transicc failed";
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::array<double, 3> v{};
        if (!(f >> v[0] >> v[1] >> v[2])) continue;
        got.push_back({v[0] / 255, v[1] / 255, v[2] / 255});
    }
    EXPECT_EQ(got.size(), colours.size());
    return got;
}

}  // namespace zorva_test
