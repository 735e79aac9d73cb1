// The names the operating system holds for this process's threads (cut to 15 bytes).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zorva_test {

inline std::vector<std::string> thread_names() {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(entry.path() / "comm");
        std::string name;
        if (std::getline(in, name)) out.push_back(name);
    }
    return out;
}

inline int threads_named(const std::string& name) {
    const auto names = thread_names();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

}  // namespace zorva_test
