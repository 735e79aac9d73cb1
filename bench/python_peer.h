#pragma once
// A peer program that times itself: its command line's output, and the numbers it prints
// after keywords ("seconds 0.42 error 0.1"); the scratch folder its Python script makes the
// inputs in.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <utility>

#include "scratch_dir.h"
#include "zorva/base/parallel.h"

namespace bench {

// A scratch folder holding a Python script and what the script's "make" mode wrote there:
// `script` is saved as `name` and run once as `python3 name make <folder> <args>`. A failed
// run aborts, naming what it `needs`; so does a folder that then holds more than `cap` bytes.
class ScriptFolder {
public:
    ScriptFolder(const std::string& prefix, const std::string& name, const char* script, std::uint64_t cap,
                 const char* needs, std::string args = "")
        : dir_(prefix), name_(name), args_(std::move(args)) {
        std::ofstream(dir_ / name_) << script;
        if (std::system(command("make").c_str()) != 0) {
            std::fprintf(stderr, "could not make the inputs (%s)\n", needs);
            std::abort();
        }
        dir_.stop_above(cap);
    }

    const std::filesystem::path& path() const noexcept { return dir_.path(); }
    std::filesystem::path operator/(const std::string& file) const { return dir_ / file; }

    // The script's command line in `mode` ("make", "peer", ...), with the folder and the args.
    std::string command(const std::string& mode) const {
        std::string cmd = "/usr/bin/python3 '" + (dir_ / name_).string() + "' " + mode + " '" + dir_.path().string() + "'";
        return args_.empty() ? cmd : cmd + " " + args_;
    }

private:
    ScratchDir dir_;
    std::string name_;
    std::string args_;
};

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

// The figures of a peer's output: each line ending in a number, by the words before it ("time
// request 0.42" gives "time request"). Every line is echoed to standard error after "peer: ".
inline std::map<std::string, double> peer_figures(const std::string& output) {
    std::map<std::string, double> figures;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::fprintf(stderr, "peer: %s\n", line.c_str());
        const std::size_t cut = line.find_last_of(' ');
        if (cut == std::string::npos) continue;
        char* end = nullptr;
        const std::string last = line.substr(cut + 1);
        const double value = std::strtod(last.c_str(), &end);
        if (!last.empty() && end == last.c_str() + last.size()) figures[line.substr(0, cut)] = value;
    }
    return figures;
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

// A peer script given our thread count and `repeats`, run once: its figures, keyed as
// peer_figures gives them; says on standard error when the peer did not run.
inline std::map<std::string, double> threaded_peer(const std::string& script, int repeats) {
    const std::size_t threads = zorva::base::concurrency();
    auto f = peer_figures(peer_output("/usr/bin/python3 '" + script + "' " + std::to_string(threads) + " " +
                                      std::to_string(repeats)));
    std::fprintf(stderr, "ours: %zu threads\n", threads);
    if (f.empty()) std::fprintf(stderr, "the peer did not run (python3-torch: scripts/install-deps --bench)\n");
    return f;
}

// A figure of the peer's, 0 when it printed none.
inline double figure(const std::map<std::string, double>& figures, const std::string& key) {
    const auto it = figures.find(key);
    return it == figures.end() ? 0.0 : it->second;
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), 0 when absent.
inline std::size_t status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.starts_with(prefix)) return std::stoul(line.substr(prefix.size()));
    return 0;
}

// Starts VmHWM again from the present resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
