// Naming faces through the session: the name rules, "faces.setName", "faces.nameFaces" and
// "faces.renamePerson" with their refusals, one undo step each, the browser's person filter
// following a rename, and sidecars left alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "png_file.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/session.h"
#include "zorva/meta/region.h"

namespace face_naming_tests {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::engine::Session;
using zorva::meta::Region;
using zorva::meta::RegionKind;

// The exact description matters: naming a face removes it, while a similar text such as "Detected"
// is kept, as the SetName cases show.
constexpr std::string_view DETECTED = "Detected by YuNet 2023mar";

// Each face gets the same rectangle, so the tests tell faces apart by their index, name and
// description, never by position.
Region face(std::optional<std::string> name = std::nullopt, std::optional<std::string> description = std::nullopt) {
    return {{0.1, 0.2, 0.3, 0.4}, RegionKind::face(), std::move(name), std::move(description)};
}

// A region that is not a face, used to check which commands leave other kinds alone.
Region pet(std::optional<std::string> name = std::nullopt) {
    return {{0.5, 0.5, 0.7, 0.7}, RegionKind::pet(), std::move(name), std::nullopt};
}

// The tests fill this by position, so the order of the fields matters: `{4, ..., true}` is a
// deleted photo and `{5, ..., false, true}` a local one.
struct Shot {
    std::uint64_t id;
    std::vector<Region> regions;
    bool deleted = false;
    bool local = false;
};

// The photos are added without leaving an undo step. The tests rely on this when they expect an
// empty undo list after a refusal and exactly one step after a success.
Session session_with(const std::vector<Shot>& shots) {
    Session s;
    for (const auto& shot : shots) {
        auto p = samples::photo(shot.id);
        p.meta.regions = shot.regions;
        p.deleted = shot.deleted;
        p.local = shot.local;
        samples::add(s, std::move(p));
    }
    return s;
}

// The photo must exist, since the result of the lookup is dereferenced unchecked. The reference
// points into the session's catalog, so a test that needs the state from before a command has to
// copy it.
const std::vector<Region>& regions_of(const Session& s, std::uint64_t id) {
    return s.library.catalog.find_photo(zm::PhotoId{id})->meta.regions;
}

// An empty result means that the region has no name. An index past the end throws instead, so a
// missing region is not mistaken for an unnamed one.
std::optional<std::string> name_at(const Session& s, std::uint64_t id, std::size_t index) {
    return regions_of(s, id).at(index).name;
}

// Needs at least one undo step, because back() on an empty list is undefined.
std::string last_label(const Session& s) { return s.library.stacks.undo.back().label; }

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Turns a success into "ok", so a command that should have been refused fails the comparison with
// a readable text and its missing error is never read.
template <class Outcome>
std::string message(const Outcome& r) {
    return r ? std::string("ok") : r.error().message();
}

TEST(FaceNames, NameRules) {
    // Trimming comes before the other rules, so 200 letters with blanks around them pass. U+0085
    // shows the order too: at an end it counts as white space and is cut off, but between letters
    // it is a control character and is refused.
    const struct {
        const char* case_name;
        json name;
        std::optional<std::string> stored;
        const char* error;  // null: accepted
    } cases[] = {
        {"trimmed", " \t Ann\u00a0 ", "Ann", nullptr},
        {"exactly_200", repeat("a", 200), repeat("a", 200), nullptr},
        {"200_counted_in_characters_not_bytes", repeat("\u00e9", 200), repeat("\u00e9", 200), nullptr},
        {"200_after_trimming", "  " + repeat("b", 200) + "  ", repeat("b", 200), nullptr},
        {"201", repeat("a", 201), std::nullopt, "a name is at most 200 characters, without control characters"},
        {"tab_inside", "Ann\tLee", std::nullopt, "a name is at most 200 characters, without control characters"},
        {"next_line_inside", "Ann\u0085Lee", std::nullopt,
         "a name is at most 200 characters, without control characters"},
        {"next_line_at_an_end_is_white_space", "Ann\u0085", "Ann", nullptr},
        {"delete_inside", "Ann\x7fLee", std::nullopt, "a name is at most 200 characters, without control characters"},
        {"blank_clears", "   ", std::nullopt, nullptr},
        {"null_clears", nullptr, std::nullopt, nullptr},
        {"number", 5, std::nullopt, "`name` must be text or null"},
        {"list", json::array({"Ann"}), std::nullopt, "`name` must be text or null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // Called directly first, to check the parsed value by itself. The command id passed along
        // appears only in the error text.
        const auto read = zorva::engine::cmd::face_recognize::name_param({{"name", c.name}}, "faces.setName");
        if (c.error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), std::string("invalid parameters for `faces.setName`: ") + c.error);
            continue;
        }
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(*read, c.stored);

        // What faces.setName stores.
        Session s = session_with({{1, {face("Old")}}});
        const auto r = s.execute("faces.setName", {{"id", 1}, {"index", 0}, {"name", c.name}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(name_at(s, 1, 0), c.stored);
        // The label follows the stored value, not the parameter: a name of blanks is trimmed to
        // nothing and so counts as clearing.
        EXPECT_EQ(last_label(s), c.stored ? "Name Face" : "Clear Face Name");
    }
    // A missing `name` reads the same as null, so leaving it out is a request to clear and not an
    // error.
    const auto absent = zorva::engine::cmd::face_recognize::name_param(json::object(), "faces.setName");
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, std::nullopt);
}

TEST(FaceNames, RefusedNamesChangeNothing) {
    for (const json& name : {json(repeat("a", 201)), json("Ann\tLee"), json("x\u0085y")}) {
        SCOPED_TRACE(name.dump());
        Session s = session_with({{1, {face("Old"), face("Other")}}});
        // The same bad name goes through each command that takes one. They must give the same rule
        // text, with only the command id in front differing.
        const json calls[][2] = {
            {"faces.setName", {{"id", 1}, {"index", 0}, {"name", name}}},
            {"faces.nameFaces", {{"faces", {{{"photo", 1}, {"index", 0}}}}, {"name", name}}},
            {"faces.renamePerson", {{"from", "Old"}, {"to", name}}},
        };
        for (const auto& call : calls) {
            const std::string id = call[0];
            const auto r = s.execute(id, call[1]);
            EXPECT_EQ(message(r), "invalid parameters for `" + id + "`: a name is at most 200 characters, without "
                                                                   "control characters");
        }
        // Checked once after the three calls, which share one session, so a step left by any of
        // them would show here.
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_EQ(name_at(s, 1, 0), "Old");
    }
}

TEST(FaceNames, SetName) {
    // The checks run in the order index, name, photo, and rows with two mistakes fix it: a bad
    // index is reported before a bad name, and a bad name before an unknown photo. An unknown `id`
    // is an error of its own, "no such photo", even when an active photo exists.
    const struct {
        const char* case_name;
        json params;
        std::optional<std::uint64_t> active;
        const char* error;  // null: accepted
        // The last four fields describe the region after a success; rows with an error leave them
        // empty because they are not read.
        std::uint64_t photo;
        std::size_t index;
        std::optional<std::string> name;
        std::optional<std::string> description;
    } cases[] = {
        {"names_a_detected_face_and_drops_the_marker", {{"id", 2}, {"index", 1}, {"name", "Ann"}}, {}, nullptr, 2, 1,
         "Ann", std::nullopt},
        {"clearing_keeps_the_description", {{"id", 2}, {"index", 1}, {"name", nullptr}}, {}, nullptr, 2, 1,
         std::nullopt, std::string(DETECTED)},
        {"other_descriptions_stay", {{"id", 2}, {"index", 2}, {"name", "Bo"}}, {}, nullptr, 2, 2, "Bo", "Detected"},
        {"a_region_of_another_kind_is_named", {{"id", 2}, {"index", 0}, {"name", "Rex"}}, {}, nullptr, 2, 0, "Rex",
         std::nullopt},
        {"id_as_text_uses_the_active_photo", {{"id", "2"}, {"index", 1}, {"name", "Ann"}}, 2, nullptr, 2, 1, "Ann",
         std::nullopt},
        {"no_id_uses_the_active_photo", {{"index", 1}, {"name", "Ann"}}, 2, nullptr, 2, 1, "Ann", std::nullopt},
        {"no_id_and_no_active_photo", {{"index", 0}, {"name", "Ann"}}, {}, "no photo", 0, 0, {}, {}},
        {"active_photo_not_in_the_catalog", {{"index", 0}, {"name", "Ann"}}, 9, "no photo", 0, 0, {}, {}},
        {"id_names_no_photo", {{"id", 9}, {"index", 0}, {"name", "Ann"}}, 2, "no such photo", 0, 0, {}, {}},
        {"index_missing", {{"id", 2}, {"name", "Ann"}}, {}, "missing or invalid `index`", 0, 0, {}, {}},
        {"index_negative", {{"id", 2}, {"index", -1}, {"name", "Ann"}}, {}, "missing or invalid `index`", 0, 0, {}, {}},
        {"index_fraction", {{"id", 2}, {"index", 1.5}, {"name", "Ann"}}, {}, "missing or invalid `index`", 0, 0, {}, {}},
        {"index_beyond_the_regions", {{"id", 2}, {"index", 3}, {"name", "Ann"}}, {}, "no such region", 0, 0, {}, {}},
        {"index_checked_before_the_name", {{"id", 2}, {"name", 5}}, {}, "missing or invalid `index`", 0, 0, {}, {}},
        {"name_checked_before_the_photo", {{"id", 9}, {"index", 0}, {"name", 5}}, {}, "`name` must be text or null", 0,
         0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // In photo 2, index 0 is a pet, index 1 a face with the detection text and index 2 a face
        // with another description, so index 3 is the first one out of range.
        Session s = session_with({{1, {face()}}, {2, {pet(), face(std::nullopt, std::string(DETECTED)), face(std::nullopt, "Detected")}}});
        if (c.active) s.library.view.active = zm::PhotoId{*c.active};
        // This has to be a copy: regions_of returns a reference into the catalog, which would show
        // the state after the command and make the comparison below meaningless.
        const auto before = regions_of(s, 2);
        const auto r = s.execute("faces.setName", c.params);
        if (c.error) {
            EXPECT_EQ(message(r), std::string("invalid parameters for `faces.setName`: ") + c.error);
            EXPECT_TRUE(s.library.stacks.undo.empty());
            EXPECT_EQ(regions_of(s, 2), before);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (json{{"id", c.photo}, {"index", c.index}, {"name", c.name ? json(*c.name) : json(nullptr)}}));
        // Only the one region is changed in the expected list and then the whole list is compared,
        // so a command that touched a neighbouring region would fail too.
        auto expected = before;
        expected[c.index].name = c.name;
        expected[c.index].description = c.description;
        EXPECT_EQ(regions_of(s, c.photo), expected);
        EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    }
}

json faces_list(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> faces) {
    // Starts as an array so that an empty list gives [] and not null.
    json out = json::array();
    for (const auto& [photo, index] : faces) out.push_back({{"photo", photo}, {"index", index}});
    return out;
}

TEST(FaceNames, NameFaces) {
    // The indices in the cases refer to these regions: photo 1 holds a face, a pet and a detected
    // face, photo 3 a single face named "Bo".
    const std::vector<Shot> shots = {{1, {face(), pet(), face(std::nullopt, std::string(DETECTED))}}, {3, {face("Bo")}}};
    // Elements that are well formed but name no face are skipped: of (7,0), (1,1), (1,9) and (3,0)
    // only the last is named. A malformed element refuses the whole call. Unlike `faces.setName`,
    // this command does not name a pet. `named` counts list elements, so a face given twice counts
    // as 2.
    const struct {
        const char* case_name;
        json params;
        const char* error;  // null: accepted
        json answer;
        std::vector<std::pair<std::uint64_t, std::size_t>> named;  // (photo, index) now carrying the name
    } cases[] = {
        {"across_photos", {{"faces", faces_list({{3, 0}, {1, 0}, {1, 2}})}, {"name", " Ann "}}, nullptr,
         {{"named", 3}, {"photos", 2}, {"name", "Ann"}}, {{1, 0}, {1, 2}, {3, 0}}},
        {"a_repeat_is_named_once_and_counted_twice", {{"faces", faces_list({{1, 0}, {1, 0}})}, {"name", "Ann"}},
         nullptr, {{"named", 2}, {"photos", 1}, {"name", "Ann"}}, {{1, 0}}},
        {"missing_photo_other_kinds_and_indices_out_of_range_are_skipped",
         {{"faces", faces_list({{7, 0}, {1, 1}, {1, 9}, {3, 0}})}, {"name", "Ann"}}, nullptr,
         {{"named", 1}, {"photos", 1}, {"name", "Ann"}}, {{3, 0}}},
        {"clearing", {{"faces", faces_list({{3, 0}})}, {"name", nullptr}}, nullptr,
         {{"named", 1}, {"photos", 1}, {"name", nullptr}}, {{3, 0}}},
        {"none_exist", {{"faces", faces_list({{7, 0}, {1, 1}, {3, 4}})}, {"name", "Ann"}}, "none of those faces exist",
         {}, {}},
        {"one_bad_element_fails_all",
         {{"faces", json::array({{{"photo", 1}, {"index", 0}}, {{"photo", 3}}})}, {"name", "Ann"}},
         "each face needs a `photo` and an `index`", {}, {}},
        {"negative_photo", {{"faces", json::array({{{"photo", -1}, {"index", 0}}})}, {"name", "Ann"}},
         "each face needs a `photo` and an `index`", {}, {}},
        {"element_not_an_object", {{"faces", json::array({1})}, {"name", "Ann"}},
         "each face needs a `photo` and an `index`", {}, {}},
        {"faces_missing", {{"name", "Ann"}}, "missing `faces`", {}, {}},
        {"faces_not_a_list", {{"faces", {{"photo", 1}, {"index", 0}}}, {"name", "Ann"}}, "missing `faces`", {}, {}},
        {"the_name_is_read_first", {{"name", 5}}, "`name` must be text or null", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        Session s = session_with(shots);
        const auto r = s.execute("faces.nameFaces", c.params);
        if (c.error) {
            EXPECT_EQ(message(r), std::string("invalid parameters for `faces.nameFaces`: ") + c.error);
            EXPECT_TRUE(s.library.stacks.undo.empty());
            // A valid first element must not have been named before the bad second one was found,
            // so the list is checked in full before anything changes.
            EXPECT_EQ(regions_of(s, 1), shots[0].regions);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.answer);
        // One step even when the faces lie in two photos, so a single undo takes back the whole
        // command.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(last_label(s), c.answer["name"].is_null() ? "Clear Face Names" : "Name Faces");
        for (const auto& [photo, index] : c.named) {
            const auto& region = regions_of(s, photo).at(index);
            EXPECT_EQ(region.name, c.answer["name"].is_null() ? std::nullopt : std::optional<std::string>("Ann"));
            // Giving a name removes the detection text, as `faces.setName` does.
            if (!c.answer["name"].is_null()) EXPECT_EQ(region.description, std::nullopt);
        }
        // Index 1 of photo 1 is the pet, which must stay as it was even when a case lists it.
        EXPECT_EQ(regions_of(s, 1)[1], pet());
    }
}

TEST(FaceNames, NameFacesTakesAtMost5000) {
    // Each of the 5001 elements names an existing face, so the limit is the only possible reason
    // for the refusal.
    Session s = session_with({{1, std::vector<Region>(5001, face())}});
    json faces = json::array();
    for (std::uint64_t i = 0; i < 5001; ++i) faces.push_back({{"photo", 1}, {"index", i}});
    EXPECT_EQ(message(s.execute("faces.nameFaces", {{"faces", faces}, {"name", "Ann"}})),
              "invalid parameters for `faces.nameFaces`: at most 5000 faces at a time");
    EXPECT_TRUE(s.library.stacks.undo.empty());
    // Drops index 5000 and leaves 0 to 4999, exactly the limit. The last listed face must be named
    // and the one after it must not.
    faces.erase(faces.size() - 1);
    const auto r = s.execute("faces.nameFaces", {{"faces", faces}, {"name", "Ann"}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["named"], 5000);
    EXPECT_EQ(name_at(s, 1, 4999), "Ann");
    EXPECT_EQ(name_at(s, 1, 5000), std::nullopt);
}

TEST(FaceNames, RenamePerson) {
    // Photo 4 is deleted and 5 local: their faces belong to nobody's person here.
    const std::vector<Shot> shots = {
        {1, {face("ann"), pet("Ann"), face(" ANN ")}},
        {2, {face("Ann"), face("bob"), face("Bob")}},
        {3, {face("Cy", std::string(DETECTED))}},
        {4, {face("Dee")}, true},
        {5, {face("Dee"), face("ann")}, false, true},
    };
    // People are matched after trimming and without regard to case, so "ann" finds "ann" and " ANN
    // " in photo 1 and "Ann" in photo 2. Only faces whose name really changes are counted:
    // renaming to "Ann" gives 2 faces in 1 photo because photo 2 is already spelled so, while
    // "Anna" gives 3 in 2. In a merge, the faces of the other person keep their spelling.
    const struct {
        const char* case_name;
        json params;
        const char* error;  // null: accepted
        json answer;
        const char* label;
        // Every face's name afterwards (pets left out), photo by photo (photos 1 to 3).
        std::vector<std::vector<std::optional<std::string>>> names;
    } cases[] = {
        {"capitalisation_only", {{"from", "  ann "}, {"to", "Ann"}}, nullptr,
         {{"faces", 2}, {"photos", 1}, {"from", "ann"}, {"to", "Ann"}, {"merged", false}}, "Rename Person",
         {{"Ann", "Ann"}, {"Ann", "bob", "Bob"}, {"Cy"}}},
        {"to_a_new_name", {{"from", "ANN"}, {"to", " Anna "}}, nullptr,
         {{"faces", 3}, {"photos", 2}, {"from", "ANN"}, {"to", "Anna"}, {"merged", false}}, "Rename Person",
         {{"Anna", "Anna"}, {"Anna", "bob", "Bob"}, {"Cy"}}},
        {"merge_keeps_the_other_persons_spelling", {{"from", "ann"}, {"to", "BOB"}, {"merge", true}}, nullptr,
         {{"faces", 3}, {"photos", 2}, {"from", "ann"}, {"to", "BOB"}, {"merged", true}}, "Merge People",
         {{"BOB", "BOB"}, {"BOB", "bob", "Bob"}, {"Cy"}}},
        {"the_description_stays", {{"from", "cy"}, {"to", "Cyrus"}}, nullptr,
         {{"faces", 1}, {"photos", 1}, {"from", "cy"}, {"to", "Cyrus"}, {"merged", false}}, "Rename Person",
         {{"ann", " ANN "}, {"Ann", "bob", "Bob"}, {"Cyrus"}}},
        {"merge_refused_without_merge", {{"from", "ann"}, {"to", "BOB"}}, "BOB is already another person; pass merge: "
                                                                         "true to combine them", {}, nullptr, {}},
        {"merge_given_as_text_is_not_true", {{"from", "ann"}, {"to", "BOB"}, {"merge", "true"}},
         "BOB is already another person; pass merge: true to combine them", {}, nullptr, {}},
        {"already_their_name", {{"from", "cy"}, {"to", " Cy"}}, "Cy is already their name", {}, nullptr, {}},
        {"only_deleted_and_local_photos", {{"from", " dee "}, {"to", "Di"}}, "no person named dee", {}, nullptr, {}},
        {"a_pets_name_is_no_person", {{"from", "Rex"}, {"to", "Max"}}, "no person named Rex", {}, nullptr, {}},
        {"from_missing", {{"to", "Ann"}}, "missing `from`", {}, nullptr, {}},
        {"from_blank", {{"from", " \t"}, {"to", "Ann"}}, "missing `from`", {}, nullptr, {}},
        {"from_null", {{"from", nullptr}, {"to", "Ann"}}, "`from` must be text", {}, nullptr, {}},
        {"to_missing", {{"from", "ann"}}, "missing `to`", {}, nullptr, {}},
        {"to_null", {{"from", "ann"}, {"to", nullptr}}, "`to` must be text", {}, nullptr, {}},
        {"to_blank", {{"from", "ann"}, {"to", "\u2003"}}, "`to` must be a name", {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        Session s = session_with(shots);
        const auto r = s.execute("faces.renamePerson", c.params);
        if (c.error) {
            EXPECT_EQ(message(r), std::string("invalid parameters for `faces.renamePerson`: ") + c.error);
            EXPECT_TRUE(s.library.stacks.undo.empty());
            // The photo ids run from 1 in the order of `shots`, so photo p + 1 belongs to
            // shots[p].
            for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(regions_of(s, p + 1), shots[p].regions);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.answer);
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(last_label(s), c.label);
        // Pets are left out, so a position in `names` is not a region index: the two names of
        // photo 1 come from regions 0 and 2.
        for (std::size_t p = 0; p < 3; ++p) {
            std::vector<std::optional<std::string>> names;
            for (const auto& region : regions_of(s, p + 1))
                if (region.kind == RegionKind::face()) names.push_back(region.name);
            EXPECT_EQ(names, c.names[p]) << "photo " << p + 1;
        }
        // The pet carries the same name, "Ann", and must still not be renamed with the person.
        EXPECT_EQ(regions_of(s, 1)[1], pet("Ann"));
        // Renaming keeps the detection text, unlike naming a face with `faces.setName` or
        // `faces.nameFaces`. Photo 3 is the one with such a face, and the "cy" case renames it.
        EXPECT_EQ(regions_of(s, 3)[0].description, std::string(DETECTED));
        // Photos 4 and 5 contain matching names, so these two checks show that a rename passes
        // over deleted and local photos.
        EXPECT_EQ(regions_of(s, 4), shots[3].regions);
        EXPECT_EQ(regions_of(s, 5), shots[4].regions);
    }
}

TEST(FaceNames, EachCommandIsOneUndoStep) {
    Session s = session_with({{1, {face(), face("ann")}}, {2, {face("Ann")}}});
    // A copy, taken before the first command, to compare with after the last undo.
    const std::vector<Region> start = regions_of(s, 1);
    ASSERT_TRUE(s.execute("faces.setName", {{"id", 1}, {"index", 0}, {"name", "Bo"}}));
    ASSERT_TRUE(s.execute("faces.nameFaces", {{"faces", faces_list({{1, 0}, {2, 0}})}, {"name", "Cy"}}));
    // `merge` is needed here: face 1 of photo 1 is still called "ann", so "Ann" is already another
    // person when the "Cy" faces are renamed.
    ASSERT_TRUE(s.execute("faces.renamePerson", {{"from", "cy"}, {"to", "Ann"}, {"merge", true}}));
    std::vector<std::string> labels;
    for (const auto& step : s.library.stacks.undo) labels.push_back(step.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Name Face", "Name Faces", "Merge People"}));
    // Used after the three commands and again after the three redos, which must lead to the same
    // state. Face 1 of photo 1 keeps its small letter because a merge does not respell the person
    // merged into.
    const auto named_state = [&] {
        EXPECT_EQ(name_at(s, 1, 0), "Ann");
        EXPECT_EQ(name_at(s, 1, 1), "ann");
        EXPECT_EQ(name_at(s, 2, 0), "Ann");
    };
    named_state();

    // The steps come back in reverse: first the merge, so both faces are "Cy" again, then the
    // naming, which restores "Bo" in photo 1 and "Ann" in photo 2 together, and last the single
    // name.
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(name_at(s, 1, 0), "Cy");
    EXPECT_EQ(name_at(s, 2, 0), "Cy");
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(name_at(s, 1, 0), "Bo");
    EXPECT_EQ(name_at(s, 2, 0), "Ann");
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(regions_of(s, 1), start);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.execute("edit.redo", json::object()));
    named_state();
}

// The filter is compared with the old name in the same way as the faces are, trimmed and without
// case. If it were not carried along, it would go on asking for a name that no face has any more.
TEST(FaceNames, RenameFollowsThePersonFilter) {
    const struct {
        const char* case_name;
        std::optional<std::string> filter;
        std::optional<std::string> after;
    } cases[] = {
        {"same_capitalisation", "Ann", "Anna"},
        {"other_capitalisation_and_blanks", " aNN ", "Anna"},
        {"another_person", "Bo", "Bo"},
        {"no_person_term", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        Session s = session_with({{1, {face("Ann"), face("Bo")}}});
        s.library.view.filter.person = c.filter;
        ASSERT_TRUE(s.execute("faces.renamePerson", {{"from", "ann"}, {"to", "Anna"}}));
        EXPECT_EQ(s.library.view.filter.person, c.after);
    }
}

TEST(FaceNames, SidecarsAreLeftAloneWithAutomaticXmpOn) {
    zorva_test::TempDir dir;
    const fs::path photo = dir.path() / "IMG_1.png";
    // This test works with a real picture on disk, since the sidecar is written beside the photo
    // file. The buffer holds 8 x 6 pixels of 4 bytes each.
    ASSERT_TRUE(zorva_test::write_png(photo, zorva_test::Rgba8Picture{8, 6, std::vector<std::uint8_t>(8 * 6 * 4, 128)}));
    Session s = Session().with_fs();
    s.library.prefs.auto_xmp = true;
    auto p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(photo.string()), "IMG_1.png", "PNG", 8, 6,
                               "2026-09-28T09:30:00");
    p.meta.regions = {face("ann"), face()};
    samples::add(s, std::move(p));
    // `photo.rate` is called without an id, so the photo has to be selected and active.
    s.library.view.selection = {zm::PhotoId{1}};
    s.library.view.active = zm::PhotoId{1};
    // The rating makes the session write the sidecar. That proves automatic writing works here;
    // without it, a sidecar that stays the same would say nothing about the naming commands.
    ASSERT_TRUE(s.execute("photo.rate", {{"rating", 3}}));
    const fs::path sidecar = dir.path() / "IMG_1.xmp";
    ASSERT_TRUE(fs::exists(sidecar));
    const std::string before = zorva_test::read_text(sidecar);

    const std::pair<const char*, json> calls[] = {
        {"faces.setName", {{"id", 1}, {"index", 1}, {"name", "Bo"}}},
        {"faces.nameFaces", {{"faces", faces_list({{1, 1}})}, {"name", "Cy"}}},
        {"faces.renamePerson", {{"from", "ann"}, {"to", "Ann"}}},
    };
    for (const auto& [id, params] : calls) {
        SCOPED_TRACE(id);
        const auto r = s.execute(id, params);
        ASSERT_TRUE(r) << r.error().message();
        // Compared after each command and not once at the end, so the trace names the command that
        // wrote.
        EXPECT_EQ(zorva_test::read_text(sidecar), before);
        // The flag belongs to the session, so it must be off again when a command has finished and
        // not carry over to later ones.
        EXPECT_FALSE(s.skip_sidecar);
    }
    // The names did change in the catalog, so the unchanged sidecar is not the result of commands
    // that did nothing.
    EXPECT_EQ(name_at(s, 1, 0), "Ann");
    EXPECT_EQ(name_at(s, 1, 1), "Cy");
}

TEST(FaceNames, NamesAreThereAfterReopening) {
    zorva_test::TempDir temp;
    const fs::path folder = temp.path() / "library";
    {
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
        for (std::uint64_t id : {1, 2}) {
            auto p = samples::photo(id);
            p.meta.regions = {face("ann"), face()};
            // The photos go in through commit, as a user's edit would, and the reopened library
            // must return them together with the names given afterwards.
            ASSERT_TRUE(s.commit("Add Photo", zo::AddPhoto{std::move(p)}));
        }
        ASSERT_TRUE(s.execute("faces.setName", {{"id", 1}, {"index", 1}, {"name", "Bo"}}));
        ASSERT_TRUE(s.execute("faces.nameFaces", {{"faces", faces_list({{2, 1}})}, {"name", "Cy"}}));
        // Reaches face 0 in both photos, so the rename has to be stored for more than one photo.
        ASSERT_TRUE(s.execute("faces.renamePerson", {{"from", "ann"}, {"to", "Ann"}}));
    }
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(folder, false));
    EXPECT_EQ(name_at(s, 1, 0), "Ann");
    EXPECT_EQ(name_at(s, 1, 1), "Bo");
    EXPECT_EQ(name_at(s, 2, 0), "Ann");
    EXPECT_EQ(name_at(s, 2, 1), "Cy");
}

TEST(FaceNames, RecognitionTable) {
    // The rows are in the order of the specs, which are compared by index. A new command must
    // therefore be added at the same place here.
    const struct {
        const char* id;
        const char* label;
        bool record;
    } rows[] = {
        {"faces.index", "Index Faces", true},
        {"faces.suggest", "Suggest Names for Faces", true},
        {"faces.pump", "Index Faces in the Background", false},
        {"faces.evaluate", "Evaluate Face Recognition", true},
        {"faces.unnamed", "Unnamed Faces", false},
        {"faces.nameFaces", "Name Faces", true},
        {"faces.person", "Faces of a Person", false},
        {"faces.setName", "Name Face", true},
        {"faces.renamePerson", "Rename Person", true},
    };
    const auto specs = zorva::engine::cmd::face_recognize::specs();
    // Also a guard: the loop indexes `specs` and `rows` with the same counter, so their sizes must
    // agree.
    ASSERT_EQ(specs.size(), std::size(rows));
    const auto table = zorva::engine::cmd::command_specs();
    // The commands must also stand together, in this order, in the table of all commands. The two
    // assertions below make sure that reading that many entries from `first` stays inside the
    // table.
    const auto first = std::ranges::find(table, std::string_view("faces.index"), &zorva::engine::cmd::CommandSpec::id);
    ASSERT_NE(first, table.end());
    ASSERT_GE(static_cast<std::size_t>(table.end() - first), std::size(rows));
    Session s;  // no photo, no selection
    for (std::size_t i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        const auto& spec = specs[i];
        EXPECT_EQ(spec.id, rows[i].id);
        EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)].id, rows[i].id);
        EXPECT_EQ(spec.label, rows[i].label);
        EXPECT_EQ(spec.record, rows[i].record);
        EXPECT_FALSE(spec.shortcut);
        EXPECT_TRUE(spec.menu.empty());
        EXPECT_FALSE(spec.by_ids);
        ASSERT_NE(spec.enabled, nullptr);
        // The session is empty, so the commands have to be available without any photo or
        // selection.
        EXPECT_TRUE(spec.enabled(s));
        EXPECT_FALSE(spec.params.empty());
    }
    // 5 and 7 are the positions of `faces.nameFaces` and `faces.setName` in the rows above, so
    // they have to be adjusted when a row is inserted before them.
    EXPECT_EQ(specs[5].params, "{faces: [{photo, index}], name} \u2192 {named, photos} \u2014 name (or, with a null "
                               "or empty name, clear) many face regions as one undoable step; the sidecar is not "
                               "touched");
    EXPECT_EQ(specs[7].params, "{id?, index, name} \u2014 name a face region (null or empty clears it); undoable; the "
                               "sidecar is not touched");
}

}  // namespace
}  // namespace face_naming_tests
