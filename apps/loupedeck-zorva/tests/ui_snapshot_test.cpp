// Reading the application's "ui.inspect" result into the driver's belief about its UI.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agent_fixtures.h"
#include "loupedeck_zorva/ui_snapshot.h"

namespace {

using loupedeck_zorva::driver::UiSnapshot;

// `result` is JSON text. An empty `snapshot` means that no belief can be formed at all, which
// differs from a snapshot holding only defaults.
struct InspectCase {
    const char* name;
    const char* result;
    std::optional<UiSnapshot> snapshot;
};

// Fields are assigned onto a default UiSnapshot, so anything not named here keeps its default.
UiSnapshot snapshot_of(std::string right, std::string view, std::string tool, double thumb,
                       std::optional<std::uint64_t> active, std::optional<std::uint64_t> mask) {
    UiSnapshot ui;
    ui.right = std::move(right);
    ui.view = std::move(view);
    ui.tool = std::move(tool);
    ui.thumb_size = thumb;
    ui.active = active;
    ui.active_mask = mask;
    return ui;
}

// Without a "ui" key there is no snapshot, even when ids are present. With one, whatever its type,
// there is a snapshot, and each value that is missing or of the wrong type falls back alone:
// "edit", "detail", an empty tool, 220. Ids are read independently of "ui", so "crop" with active
// 5 still gives 5. They must be whole and non-negative: -1, 2.5, "5" and true give none, while a
// mask of 0 is kept as an id. The largest, 18446744073709551615, is 2^64 - 1 and must not pass
// through a signed or floating type.
const InspectCase INSPECT_CASES[] = {
    {"no_ui", R"({"active":3,"activeMask":4})", std::nullopt},
    {"not_an_object", R"([1,2])", std::nullopt},
    {"null_result", "null", std::nullopt},
    {"everything", R"({"ui":{"right":"masking","view":"photoGrid","tool":"wbPicker","thumbSize":300.5},"active":12,"activeMask":0})",
     snapshot_of("masking", "photoGrid", "wbPicker", 300.5, 12, 0)},
    {"empty_ui_gives_the_defaults", R"({"ui":{}})", UiSnapshot{}},
    {"ui_not_an_object_gives_the_defaults", R"({"ui":"crop","active":5})", snapshot_of("edit", "detail", "", 220, 5, {})},
    {"wrong_types", R"({"ui":{"right":1,"view":null,"tool":["wbPicker"],"thumbSize":"300"},"active":"5","activeMask":true})",
     UiSnapshot{}},
    {"integer_thumb_size", R"({"ui":{"thumbSize":90}})", snapshot_of("edit", "detail", "", 90, {}, {})},
    {"negative_and_fractional_ids", R"({"ui":{},"active":-1,"activeMask":2.5})", UiSnapshot{}},
    {"null_ids", R"({"ui":{},"active":null,"activeMask":null})", UiSnapshot{}},
    {"largest_id", R"({"ui":{},"active":18446744073709551615})", snapshot_of("edit", "detail", "", 220, 18446744073709551615u, {})},
};

class FromInspect : public testing::TestWithParam<InspectCase> {};

TEST_P(FromInspect, ReadsWhatItCan) {
    // Both sides are optionals: two empty ones are equal, and an empty one never equals a snapshot
    // of defaults.
    EXPECT_EQ(UiSnapshot::from_inspect(nlohmann::json::parse(GetParam().result)), GetParam().snapshot);
}

INSTANTIATE_TEST_SUITE_P(Results, FromInspect, testing::ValuesIn(INSPECT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A result the application gave, recorded with its demo library open after "ui.set"
// {"thumbSize":300}.
TEST(FromInspect, ReadsTheApplicationsOwnResult) {
    const auto text = agent_test::read_file(std::string(ZORVA_TEST_DIR) + "/data/ui_inspect_result.json");
    // Parsing empty text would throw, so an unreadable recording is reported here first.
    ASSERT_FALSE(text.empty());
    // The recorded 300 replaces the default 220, and the absent mask stays empty.
    EXPECT_EQ(UiSnapshot::from_inspect(nlohmann::json::parse(text)), snapshot_of("edit", "detail", "", 300, 21, {}));
}

}  // namespace
