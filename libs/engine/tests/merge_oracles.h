// What the merge tests on a library on disk check the written files with: an oracle program's
// output, and one group of a pattern found in a text.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "exiftool_session.h"
#include "shared_tools.h"

namespace merge_oracles {

// The command's output; a failed run is recorded. An exiftool command without the shell's
// redirections goes to the test program's one exiftool: a start cost more than the command.
inline std::string oracle(const std::string& command) {
    const auto r = zorva_test::run_oracle(command);
    EXPECT_EQ(r.status, 0) << command << " (scripts/install-deps installs it)\n" << r.output;
    return r.output;
}

// The pattern's first group in the text, or "(none)".
inline std::string match(const std::string& text, const char* pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string("(none)");
}

}  // namespace merge_oracles
