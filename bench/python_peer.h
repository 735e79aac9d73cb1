#pragma once
// A peer program that times itself: its command line's output, and the numbers it prints
// after keywords ("seconds 0.42 error 0.1").
#include <cstdio>
#include <regex>
#include <string>

namespace bench {

// Everything the command printed; empty when it failed.
inline std::string peer_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// The number after `key` in the text, or -1.
inline double number_after(const std::string& text, const std::string& key) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(key + R"(\s+([0-9.eE+-]+))"))) return std::stod(m[1]);
    return -1.0;
}

}  // namespace bench
