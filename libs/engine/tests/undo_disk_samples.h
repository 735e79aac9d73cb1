#pragma once
// What the tests of commands on a library in a folder read back: the log's bytes and
// records, and a photo's document with its history steps.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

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

// After one storing command on photo 1 (document and history as they were before): one more
// history step there and none on photo 2, undone and redone exactly. Gives what it left.
inline std::pair<zorva::develop::settings::DevelopSettings, History> expect_one_step_undone_and_redone(
    zorva::engine::Session& s, const zorva::develop::settings::DevelopSettings& before_doc, const History& before) {
    const History after = history_of(s, 1);
    const auto after_doc = develop_samples::doc(s, 1);
    EXPECT_NE(after_doc, before_doc);
    EXPECT_EQ(after.steps.size(), before.steps.size() + 1);
    EXPECT_TRUE(develop_samples::photo(s, 2).history.empty());

    develop_samples::ok(s, "edit.undo", nlohmann::json::object());
    EXPECT_EQ(develop_samples::doc(s, 1), before_doc);
    EXPECT_EQ(develop_samples::doc(s, 1).hash64(), before_doc.hash64());
    EXPECT_EQ(history_of(s, 1), before);
    develop_samples::ok(s, "edit.redo", nlohmann::json::object());
    EXPECT_EQ(develop_samples::doc(s, 1), after_doc);
    EXPECT_EQ(history_of(s, 1), after);
    return {after_doc, after};
}

// The library read again from its folder holds photo 1 as the command left it.
inline void expect_reopened_as(const std::filesystem::path& dir, const zorva::develop::settings::DevelopSettings& after_doc,
                               const History& after) {
    zorva::engine::Session reopened;
    const auto opened = zorva::engine::LibraryFiles{reopened}.open_library(dir, false);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(develop_samples::doc(reopened, 1), after_doc);
    EXPECT_EQ(history_of(reopened, 1), after);
}

}  // namespace undo_disk
