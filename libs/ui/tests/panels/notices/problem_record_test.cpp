// The library-problem record as the control channel's inspection reports it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/notices/library_problem.h"

namespace zorva::ui::panels::library_problem {
namespace {

// Both sides are compared as parsed JSON, so spacing and the order of members do not matter. The
// waiting paths are reported as a number only: none gives 0, the three below give 3. The record
// has no other members, since any extra one would make the comparison fail.
TEST(LibraryProblemRecord, AFreshRecordAndOneWithPendingImports) {
    auto fresh = LibraryProblem::make("/home/ada/Pictures/Library", "The catalog is damaged");
    EXPECT_EQ(fresh.to_json(), zorva::json::parse_text(R"({"path": "/home/ada/Pictures/Library",
        "error": "The catalog is damaged", "temporarySession": false, "pendingImport": 0})"));
    fresh.pending_paths = {"/media/card/DCIM", "/tmp/a.jpg", "/tmp/b.jpg"};
    fresh.temporary_session = true;
    EXPECT_EQ(fresh.to_json(), zorva::json::parse_text(R"({"path": "/home/ada/Pictures/Library",
        "error": "The catalog is damaged", "temporarySession": true, "pendingImport": 3})"));
}

}  // namespace
}  // namespace zorva::ui::panels::library_problem
