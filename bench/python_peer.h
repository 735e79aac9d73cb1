#pragma once
// A peer program that times itself: its command line's output, and the numbers it prints
// after keywords ("seconds 0.42 error 0.1").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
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

// One run of the peer per iteration: its printed "seconds" as the manual time and each key of
// `counters` read from its output into the counter of that name; a failed run ends the
// benchmark with an error.
inline void run_timed_peer(benchmark::State& state, const std::string& command, std::initializer_list<const char*> counters) {
    for (auto _ : state) {
        const std::string out = peer_output(command);
        const double seconds = number_after(out, "seconds");
        if (seconds < 0) {
            state.SkipWithError("the peer failed (python3 with OpenCV)");
            break;
        }
        state.SetIterationTime(seconds);
        for (const char* key : counters) state.counters[key] = number_after(out, key);
    }
}

}  // namespace bench
