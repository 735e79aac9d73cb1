// Where Debian's lensfun data (liblensfun-data-v1) lies; tests that read it fail loudly when
// it is missing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zorva_test {

inline const std::filesystem::path LENSFUN_DIR = "/usr/share/lensfun/version_1";

// The database's XML files in path order; a test failure when the package is missing.
inline std::vector<std::filesystem::path> lensfun_files() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(LENSFUN_DIR, ec))
        if (e.path().extension() == ".xml") files.push_back(e.path());
    std::ranges::sort(files);
    if (files.empty())
        ADD_FAILURE() << LENSFUN_DIR << " holds no lens database: install liblensfun-data-v1 (scripts/install-deps)";
    return files;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace zorva_test
