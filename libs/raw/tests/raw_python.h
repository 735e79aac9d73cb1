// Runs a numpy reference script under Debian's /usr/bin/python3 with one input file and
// reads back its lines of named numbers. A missing interpreter or a failing script fails the
// test loudly; it never skips.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zorva_raw_test {

using Named = std::map<std::string, std::vector<double>>;

// Hands the text over in a temporary file and turns each output line into a name and its numbers;
// a repeated name keeps its last line. After a failure the map is empty, so a caller has to look
// for a name before using at().
inline Named run_reference(const std::string& script, const std::string& input_text) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        ADD_FAILURE() << "/usr/bin/python3 is missing: install python3 and python3-numpy (scripts/install-deps)";
        return {};
    }
    // The process id keeps test programs running side by side apart, and the random number
    // separates calls within one process.
    const auto input = std::filesystem::temp_directory_path() /
                       ("zorva_raw_ref_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()) + ".txt");
    {
        FILE* f = std::fopen(input.c_str(), "w");
        if (!f) {
            ADD_FAILURE() << "cannot write " << input;
            return {};
        }
        std::fwrite(input_text.data(), 1, input_text.size(), f);
        std::fclose(f);
    }
    // Error output joins the normal output so that a Python traceback appears in the failure
    // message. A script that succeeds must therefore print nothing but names and numbers on either
    // stream, because std::stod throws on other words.
    const std::string cmd = python.string() + " '" + std::string(ZORVA_TEST_DIR) + "/py/" + script + "' '" +
                            input.string() + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // pclose gives the wait status, not the exit code: a script that exits with 1 shows as
        // 256.
        if (const int status = pclose(p); status != 0) {
            ADD_FAILURE() << "reference script failed (status " << status << "): " << cmd << "\n" << out;
            out.clear();
        }
    } else {
        ADD_FAILURE() << "cannot start: " << cmd;
    }
    std::filesystem::remove(input);

    Named named;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream ls(line);
        std::string name, tok;
        if (!(ls >> name)) continue;
        std::vector<double> values;
        while (ls >> tok) values.push_back(std::stod(tok));
        named[name] = std::move(values);
    }
    return named;
}

}  // namespace zorva_raw_test
