// Runs a reference script under Debian's /usr/bin/python3 and returns its standard
// output. A missing interpreter or a failing script is a loud test failure, never a skip.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zorva_test {

inline constexpr const char* PYTHON = "/usr/bin/python3";

// ZORVA_TEST_DIR has to be defined by the build as the directory that holds py/.
inline std::string script_path(const std::string& name) { return std::string(ZORVA_TEST_DIR) + "/py/" + name; }

// The script's standard output, or none after recording a failure.
inline std::optional<std::string> run_python(const std::string& script, const std::string& args = "") {
    // Checked up front because popen starts a shell: a missing interpreter would otherwise surface
    // only as a failed status from pclose.
    if (!std::filesystem::exists(PYTHON)) {
        ADD_FAILURE() << PYTHON << " is missing: install python3 (scripts/install-deps) to run the reference checks";
        return std::nullopt;
    }
    // The quotes keep a script path with spaces whole. args is passed as it stands, so the shell
    // splits it into words and callers must quote where needed.
    const std::string cmd = std::string(PYTHON) + " '" + script_path(script) + "' " + args;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start: " << cmd;
        return std::nullopt;
    }
    std::string out;
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    // Reached only after the pipe is drained. The value is a wait status, not the bare exit code,
    // so on Linux a script exiting with 1 is reported as 256.
    const int status = pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << "reference script failed (status " << status << "): " << cmd;
        return std::nullopt;
    }
    return out;
}

// Lines split at tabs.
inline std::vector<std::vector<std::string>> tab_rows(const std::string& text) {
    // Empty cells are kept: "a\t\tb" gives three cells and a blank line gives one empty cell.
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        while (true) {
            const auto tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

inline std::string to_hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, since a negative char would index before the digits.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string from_hex(const std::string& hex) {
    std::string out;
    // Reads whole pairs, so an odd last digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace zorva_test
