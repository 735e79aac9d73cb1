#pragma once
// What the tests of commands on a library in a folder read back: the log's bytes and
// records, and a photo's document with its history steps.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "develop_samples.h"

namespace undo_disk {

inline std::string log_bytes(const std::filesystem::path& dir) {
    std::ifstream in(dir / "catalog.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::size_t records(const std::filesystem::path& dir) {
    const auto bytes = log_bytes(dir);
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// The document's hash and each history step's label and settings hash.
struct History {
    std::uint64_t hash;
    std::vector<std::string> steps;
    friend bool operator==(const History&, const History&) = default;
};

inline History history_of(const zorva::engine::Session& s, std::uint64_t photo) {
    History h{develop_samples::doc(s, photo).hash64(), {}};
    for (const auto& step : develop_samples::photo(s, photo).history)
        h.steps.push_back(fmt::format("{}:{:x}", step.label, step.settings->hash64()));
    return h;
}

}  // namespace undo_disk
