// The group of the rename, capture-time, track-log and colour-label commands against its
// golden rows, and its place in the whole table.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/cmd/library/manage.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace manage_table {
namespace {

namespace cmd = zorva::engine::cmd;
using nlohmann::json;
using zorva::engine::Session;

// Gives the rows in the order they have in the file, which the test takes as the order of the
// group.
json golden_rows() {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/manage_commands.json");
    std::stringstream text;
    text << in.rdbuf();
    return zorva::json::parse_text(text.str());
}

TEST(ManageTable, RowsAsGivenInTheirOrder) {
    // The golden rows name the condition and the table holds a function, so the names are turned
    // into functions and compared as pointers. An unknown name makes `at` throw and fails the
    // test.
    const std::map<std::string, cmd::EnabledTest> tests = {{"always", cmd::always},
                                                           {"has_selection", cmd::has_selection}};
    const json rows = golden_rows();
    const auto specs = cmd::manage::specs();
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(specs.size(), rows.size());
    const auto table = cmd::command_specs();
    // Finds where the group starts in the whole table by the id of its first command.
    const auto first = std::find_if(table.begin(), table.end(), [](const auto& s) { return s.id == "photo.renameTokens"; });
    ASSERT_NE(first, table.end());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const json& row = rows[i];
        SCOPED_TRACE(row["id"].get<std::string>());
        const auto& spec = specs[i];
        EXPECT_EQ(spec.id, row["id"].get<std::string>());
        EXPECT_EQ(spec.label, row["label"].get<std::string>());
        EXPECT_EQ(spec.params, row["params"].get<std::string>());
        EXPECT_EQ(spec.enabled, tests.at(row["enabled"].get<std::string>()));
        EXPECT_EQ(spec.record, row["record"].get<bool>());
        // The file can't name a function, so it says just whether the command has a handler.
        EXPECT_EQ(spec.run != nullptr, row["handled"].get<bool>());
        EXPECT_FALSE(spec.shortcut);
        EXPECT_TRUE(spec.menu.empty());
        EXPECT_FALSE(spec.by_ids);
        // The group stands in the whole table as one block in the same order, with no other
        // command in between.
        EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)].id, spec.id);
    }
    // Every row runs through the table, the active photo standing for the selection.
    Session s;
    samples::add(s, samples::photo(1));
    // Nothing is selected here, so a command that needs a selection has to accept the active photo
    // instead.
    s.library.view.active = samples::zm::PhotoId{1};
    EXPECT_TRUE(s.execute("photo.renamePreview", {{"template", "{name}"}}));
    EXPECT_TRUE(s.execute("label.names", json::object()));
}

}  // namespace
}  // namespace manage_table
