// Runs a reference script under Debian's /usr/bin/python3 (with numpy / Pillow) and returns
// its standard output. A missing interpreter or a failing script is a loud test failure.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zorva_test {

inline constexpr const char* PYTHON = "/usr/bin/python3";

// Returns false (after recording a fatal-style failure) when python cannot run the script.
inline bool run_python(const std::string& script, const std::string& args, std::string& out) {
    if (!std::filesystem::exists(PYTHON)) {
        ADD_FAILURE() << PYTHON << " is missing: install python3, python3-numpy and python3-pil "
                      << "(scripts/install-deps) to run the reference checks";
        return false;
    }
    const std::string cmd = std::string(PYTHON) + " '" + script + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start: " << cmd;
        return false;
    }
    std::array<char, 4096> buf{};
    out.clear();
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = pclose(p);
    if (status != 0) {
        ADD_FAILURE() << "reference script failed (status " << status << "): " << cmd << "\n" << out;
        return false;
    }
    return true;
}

// Parses lines "name v0 v1 ..." into a map of number lists.
inline std::map<std::string, std::vector<double>> parse_named(const std::string& text) {
    std::map<std::string, std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name;
        if (!(ls >> name)) continue;
        std::vector<double> v;
        std::string tok;
        while (ls >> tok) v.push_back(std::stod(tok));
        out[name] = std::move(v);
    }
    return out;
}

}  // namespace zorva_test
