// The list steps of the duplicate, preference, reload, edit-copy, stack and export commands:
// each step's cases as one table, with the ASCII-only folding of names.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/library/organize.h"
#include "zorva/engine/cmd/session/prefs.h"
#include "zorva/engine/export/export.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/export/presets.h"

namespace list_steps {
namespace {

using nlohmann::json;
using zorva::engine::Session;
using zorva::engine::ExportPresets;
namespace zm = samples::zm;
namespace zo = samples::zo;
namespace convert = zorva::engine::cmd::convert;
namespace ex = zorva::engine::export_;
using zorva::engine::import::CameraDefault;

TEST(DuplicateKeptVersions, AutomaticVersionsGo) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> versions;  // name, automatic
        std::vector<std::string> kept;
    };
    // Only the flag decides, not the name or place: Z, Y, A, M with Y automatic leaves Z, A, M,
    // unsorted. A list of automatic versions alone ends up empty, with no last one held back.
    const Case cases[] = {
        {"hand_made_around_an_automatic", {{"A", false}, {"B", true}, {"C", false}}, {"A", "C"}},
        {"all_automatic", {{"A", true}, {"B", true}}, {}},
        {"none", {}, {}},
        {"order_kept", {{"Z", false}, {"Y", true}, {"A", false}, {"M", false}}, {"Z", "A", "M"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zm::Version> versions;
        for (const auto& [name, automatic] : c.versions)
            versions.push_back(zm::Version{name, "2026-09-28T09:30:00", samples::photo(1).develop, automatic});
        // The list is changed in place, so what is left in it is the result.
        convert::duplicate_kept_versions(versions);
        std::vector<std::string> kept;
        for (const auto& v : versions) {
            kept.push_back(v.name);
            // Checked beside the names, so a version that kept its name but took over a removed
            // neighbour's flag would show.
            EXPECT_FALSE(v.automatic);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(RemoveCameraDefault, NamesEqualIgnoringAsciiCaseOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> cameras;
        std::string removed;
        std::vector<std::string> left;
    };
    // Every entry that matches goes, not just the first. The stored name is compared with its
    // trailing space, so "Make Model " stays. The accented bytes are the UTF-8 forms of a capital
    // and a small e with acute: folding reaches only A to Z, so the capital one stays while "clair
    // X" still matches "CLAIR x". The literals are split after the escapes because a hex escape
    // would otherwise swallow the following "c" as another digit.
    const Case cases[] = {
        {"both_cases_go", {"make model", "Other", "MAKE MODEL"}, "Make Model", {"Other"}},
        {"stored_with_a_trailing_space_stays", {"Make Model ", "make model"}, "Make Model", {"Make Model "}},
        {"accented_letter_case_differs", {"\xc3\x89" "clair X", "\xc3\xa9" "clair X"}, "\xc3\xa9" "CLAIR x",
         {"\xc3\x89" "clair X"}},
        {"nothing_matches", {"A", "B"}, "C", {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CameraDefault> defaults;
        // The preset is derived from the camera name so that the loop below can tell whether each
        // remaining entry still has its own preset after the removal.
        for (const auto& camera : c.cameras) defaults.push_back({camera, "preset-" + camera});
        zorva::engine::cmd::prefs::remove_camera_default(defaults, c.removed);
        std::vector<std::string> left;
        for (const auto& d : defaults) {
            left.push_back(d.camera);
            EXPECT_EQ(d.preset, "preset-" + d.camera);
        }
        EXPECT_EQ(left, c.left);
    }
}

TEST(ReloadTargets, FilePhotosOnlyInTheirOrder) {
    Session s;
    samples::add(s, samples::photo(5));
    samples::add(s, samples::photo(3));
    auto demo = samples::photo(7);
    // Photo 7 is in the catalog but has a demo source instead of a file, so it is skipped for
    // another reason than id 99, which was never added.
    demo.source = zm::Source::demo(2);
    samples::add(s, demo);
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ids;
        std::vector<std::pair<std::uint64_t, std::string>> pairs;
    };
    // The result follows the ids asked for: photo 5 was added before 3, yet asking for 3, 5 gives
    // 3, 5. Repeats are kept, so 5, 5 gives two targets.
    const Case cases[] = {
        {"missing_and_demo_give_nothing", {5, 99, 7}, {{5, "/p/5.jpg"}}},
        {"twice_gives_two", {5, 5}, {{5, "/p/5.jpg"}, {5, "/p/5.jpg"}}},
        {"order_of_the_ids", {3, 5}, {{3, "/p/3.jpg"}, {5, "/p/5.jpg"}}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zm::PhotoId> ids;
        for (auto id : c.ids) ids.push_back(zm::PhotoId{id});
        const auto targets = convert::reload_file_targets(ids, s.library.catalog);
        std::vector<std::pair<std::uint64_t, std::string>> got;
        std::vector<std::string> paths;
        for (const auto& [id, path] : targets) got.emplace_back(id.value, path);
        for (const auto& [id, path] : c.pairs) paths.push_back(path);
        EXPECT_EQ(got, c.pairs);
        // The probe paths run parallel to the targets, one for each and in the same order, repeats
        // included.
        EXPECT_EQ(convert::reload_probe_paths(targets), paths);
    }
}

TEST(EditCopyIds, WholeNumberIdsOfObjectsOnly) {
    struct Case {
        const char* name;
        const char* values;
        std::vector<std::uint64_t> ids;
    };
    // The type of the JSON value counts and not its amount: 2.0 and 1e3 are whole but written as
    // floating point, so they are dropped like -1 and the text "4". The number after the largest
    // 64-bit value is dropped too, not wrapped round to 0, which matters because 0 itself is
    // accepted as an id. Elements that are not objects, or have no id, are passed over without an
    // error.
    const Case cases[] = {
        {"the_part_s_list",
         R"([{"path": "a", "id": 3}, {"id": -1}, {"id": 2.0}, {"id": 1e3}, {"id": "4"}, {"path": "b"}, "text",
             {"path": "c", "id": 9}])",
         {3, 9}},
        {"largest_u64", R"([{"id": 18446744073709551615}, {"id": 18446744073709551616}])", {18446744073709551615u}},
        {"zero_and_null", R"([{"id": 0}, {"id": null}, null, [1]])", {0}},
        {"empty", "[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json values = zorva::json::parse_text(c.values);
        const std::vector<json> list(values.begin(), values.end());
        std::vector<std::uint64_t> got;
        for (const auto id : convert::edit_copy_ids(list)) got.push_back(id.value);
        EXPECT_EQ(got, c.ids);
    }
}

TEST(AllStackIds, AscendingFromTheRecords) {
    Session s;
    EXPECT_TRUE(zorva::engine::cmd::organize::all_stack_ids(s.library.catalog).empty());
    for (std::uint64_t id = 1; id <= 6; ++id) samples::add(s, samples::photo(id));
    // Each pair is a stack id and its first photo; the stack holds that photo and the next. So 10
    // has photos 1 and 2, 2 has 3 and 4, and 9 has 5 and 6, and no photo lies in two stacks.
    const std::pair<std::uint64_t, std::uint64_t> stacks[] = {{10, 1}, {2, 3}, {9, 5}};
    for (const auto& [stack, first] : stacks)
        ASSERT_TRUE(s.library.catalog.apply(
            zo::AddStack{zm::Stack{zm::StackId{stack}, {zm::PhotoId{first}, zm::PhotoId{first + 1}}, false}}));
    std::vector<std::uint64_t> got;
    for (const auto id : zorva::engine::cmd::organize::all_stack_ids(s.library.catalog)) got.push_back(id.value);
    // The order is numeric: insertion would give 10, 2, 9, and sorting as text would put 10 first.
    EXPECT_EQ(got, (std::vector<std::uint64_t>{2, 9, 10}));
}

TEST(FindExportPreset, BuiltInFirstNamesTrimmedAsciiCaseOnly) {
    Session s;
    // The formats differ from one another so that an expanded preset shows which entry it came
    // from. The first name equals the built-in "JPEG (Small)" apart from case and carries png.
    s.library.prefs.export_presets = {{"jpeg (SMALL)", zorva::json::Boxed(json{{"format", "png"}})},
                                      {"Web ", zorva::json::Boxed(json{{"format", "webp"}})},
                                      {"\xc3\x89t\xc3\xa9", zorva::json::Boxed(json{{"format", "tiff"}})}};
    struct Case {
        const char* name;
        std::string wanted;
        std::string found;  // the stored name; empty: none
        bool builtin;
    };
    // Only the wanted name is trimmed. "web " becomes "web", which cannot equal the stored "Web ",
    // so that preset is not found under either spelling. For the accented name the plain "T"
    // matches "t", but a small accented first letter does not match the capital one. The exact
    // text "jpeg (SMALL)" still finds the built-in, not the user's entry.
    const Case cases[] = {
        {"padded_lower_case_finds_the_built_in", " jpeg (small) ", "JPEG (Small)", true},
        {"user_copy_of_a_built_in_name_is_never_found", "jpeg (SMALL)", "JPEG (Small)", true},
        {"stored_names_are_not_trimmed", "Web", "", false},
        {"stored_trailing_space_needs_none_wanted", "web ", "", false},
        {"accent_case_must_match", "\xc3\xa9t\xc3\xa9", "", false},
        {"accent_exact", "\xc3\x89T\xc3\xa9", "\xc3\x89t\xc3\xa9", false},
        {"unknown", "Print", "", false},
    };
    const auto listing = ExportPresets{s}.all();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* found = ex::find_export_preset(listing, c.wanted);
        ASSERT_EQ(found != nullptr, !c.found.empty());
        // Past the check above, a null result here is the expected one, and there is nothing to
        // read from it.
        if (!found) continue;
        EXPECT_EQ(found->preset.name, c.found);
        EXPECT_EQ(found->builtin, c.builtin);
    }
    // Through the export parameters: the preset expanded in place, or the name as given.
    const auto expanded = ExportPresets{s}.expand({{"preset", " jpeg (small) "}, {"quality", 50}});
    ASSERT_TRUE(expanded) << expanded.error().message();
    // A jpeg and not the png of the user's entry: expanding picks the built-in as the search does.
    EXPECT_EQ((*expanded)["format"], "jpeg");
    EXPECT_EQ((*expanded)["longEdge"], 2048);
    // The caller's own parameter survives the expansion, and the preset key itself is gone
    // afterwards.
    EXPECT_EQ((*expanded)["quality"], 50);
    EXPECT_FALSE(expanded->contains("preset"));
    const auto unknown = ExportPresets{s}.expand({{"preset", " Print  "}});
    ASSERT_FALSE(unknown);
    // The message quotes the name as it was given, spaces included, not the trimmed form used for
    // the search.
    EXPECT_EQ(unknown.error().message(), "unknown export preset ` Print  ` (see export.presets)");
}

}  // namespace
}  // namespace list_steps
