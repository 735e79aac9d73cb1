// A fresh folder per test (mkdtemp), removed afterwards, with small file helpers.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared_tools.h"

namespace fsx_test {

class Folder : public ::testing::Test {
protected:
    static void put(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string get(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Names in a folder (the test's by default), sorted.
    std::vector<std::string> names(const std::filesystem::path& folder = {}) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? dir : folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    zorva_test::TempDir made;
    const std::filesystem::path dir = made.path();
};

}  // namespace fsx_test
