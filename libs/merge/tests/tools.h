// What the merge tests add to the shared helpers: a reference script of tests/py run with
// its output split into words, and the oracle programs run with their output kept.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "python_ref.h"
#include "shared_tools.h"

namespace merge_test {

// Runs tests/py/<script> under Debian's python3; a failure is recorded.
inline bool run_python(const std::string& script, const std::string& args, std::string& out) {
    return zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/" + script, args, out);
}

// Runs an oracle program's command line; its output, or a recorded failure and "".
inline std::string oracle(const std::string& command) {
    const auto r = zorva_test::run(command);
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

}  // namespace merge_test
