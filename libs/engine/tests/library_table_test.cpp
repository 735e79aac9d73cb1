// The library group of the command table against its golden rows: every text the menus, the
// shortcuts and the control channel show, each row's enabled test and record flag.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_samples.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"
#include "zorva/json/value_dump.h"

namespace library_table {
namespace {

namespace cmd = zorva::engine::cmd;
using nlohmann::json;
using zorva::engine::Session;

// Checks the library command rows against a JSON file and then against live sessions. The first
// test pairs the JSON rows with the specs by index, so order counts as well as content, and TESTS
// turns the enabled-test names in the JSON into functions to compare with. The later tests find
// rows by id or walk the list, checking which rows have a handler, what their enabled tests answer
// as the selection changes, and which commands reach the journal. The sessions are filled by hand,
// with photos added and the view's selection and active photo set directly.
json golden_rows() {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/library_commands.json");
    std::stringstream text;
    text << in.rdbuf();
    return zorva::json::parse_text(text.str());
}

// The spec's function is compared with the one listed here, so a row bound to a different test
// fails even if both would give the same answer. A name in the JSON that has no entry here makes
// at() throw, which fails the test.
const std::map<std::string, cmd::EnabledTest> TESTS = {
    {"always", cmd::always},
    {"has_active", cmd::has_active},
    {"has_selection", cmd::has_selection},
    {"has_library_selection", cmd::has_library_selection},
    {"has_library", cmd::library::has_library},
};

TEST(LibraryTable, RowsAsGivenCharacterForCharacter) {
    const json rows = golden_rows();
    // Adding a row to both the code and the JSON still fails here until this count is raised too.
    ASSERT_EQ(rows.size(), 67u);
    const auto specs = cmd::library::specs();
    // This must stop the test, because the loop below uses one index for both lists.
    ASSERT_EQ(specs.size(), rows.size());
    Session s;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const json& row = rows[i];
        SCOPED_TRACE(row["id"].get<std::string>());
        const auto& spec = specs[i];
        cmd::CommandInfo want;
        want.id = row["id"];
        want.label = row["label"];
        want.menu = row["menu"].get<std::vector<std::string>>();
        // A null shortcut in the JSON means the command has none, so the field keeps the value of
        // a fresh CommandInfo.
        if (!row["shortcut"].is_null()) want.shortcut = row["shortcut"].get<std::string>();
        want.params = row["params"];
        cmd::CommandInfo got = spec.info(s);
        // These two fields depend on the session and aren't in the JSON in this form. Copying them
        // from the result takes them out of the comparison; the enabled test itself is compared by
        // function below.
        want.enabled = got.enabled;
        want.disabled_reason = got.disabled_reason;
        EXPECT_EQ(zorva::json::to_text(got), zorva::json::to_text(want));
        EXPECT_EQ(spec.enabled, TESTS.at(row["enabled"].get<std::string>()));
        EXPECT_EQ(spec.record, row["record"].get<bool>());
        EXPECT_FALSE(spec.by_ids);
    }
    // The same rows in the whole table, after the two undo entries.
    const auto table = cmd::command_specs();
    // The offset of 2 skips the undo entries: specs[0] must be table[2], and the last of the 67
    // rows, specs[66], must be table[68].
    for (std::size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(table[2 + i].id, specs[i].id);
    // The texts as the control channel sends them: the ellipsis and arrows are one character each.
    const auto infos = s.commands();
    const auto smart =
        std::find_if(infos.begin(), infos.end(), [](const auto& i) { return i.id == "album.createSmart"; });
    ASSERT_NE(smart, infos.end());
    EXPECT_EQ(zorva::json::to_text(smart->label), "\"New Smart Album\u2026\"");
    // size() counts bytes, not characters: the 15 letters and spaces plus the 3 UTF-8 bytes of the
    // ellipsis make 18.
    EXPECT_EQ(smart->label.size(), std::string("New Smart Album").size() + 3);
}

TEST(LibraryTable, HandlersOfTheBuiltCommands) {
    const std::set<std::string> built = {
        "library.source", "library.filter", "library.clearFilter", "library.sort", "library.refresh",
        "library.holdView", "library.shuffle", "library.groups", "library.select", "library.selectAll",
        "library.selectBy", "library.selectNone", "library.next", "library.previous", "library.down",
        "library.up", "photo.rate", "photo.decreaseRating", "photo.increaseRating", "photo.flag",
        "photo.cycleFlag", "photo.increaseFlag", "photo.decreaseFlag", "photo.pick", "photo.reject",
        "photo.unflag", "photo.label", "photo.rotateLeft", "photo.rotateRight", "photo.flipHorizontal",
        "photo.flipVertical", "photo.delete", "photo.restore", "photo.deletePermanently",
        "library.devices", "library.folders", "library.removeFolder", "folder.label", "photo.copyMetadata",
        "photo.pasteMetadata", "photo.removeRegion", "photo.setRegion", "photo.setMeta", "album.create",
        "album.createSmart", "album.ruleFields", "album.setRules", "album.rename", "album.delete", "album.move",
        "album.reorder", "album.sort", "album.addPhotos", "album.toggleTarget", "album.setTarget",
        "album.clearQuick", "library.autoImport", "library.autoImportScan", "album.removePhotos", "album.setCover",
        "library.importPreview", "library.import", "library.inspectLightroom", "library.importLightroom",
        "library.info", "library.compact", "library.clearPreviews",
    };
    Session s;
    for (const auto& spec : cmd::library::specs()) {
        SCOPED_TRACE(std::string(spec.id));
        // The comparison works both ways: a listed id without a handler fails, and so does a
        // handler on an id that isn't listed.
        EXPECT_EQ(spec.run != nullptr, built.contains(std::string(spec.id)));
        if (!spec.run) {
            EXPECT_EQ(spec.info(s).disabled_reason, "not implemented yet");
        }
    }
}

// Each enabled test of the group, through its row's own pointer, so that rows still without
// a handler are checked too.
TEST(LibraryTable, EnabledTestsOfTheRows) {
    // Returns a copy of the row, so the result doesn't depend on the list the loop walks. An
    // unknown id throws, so that a mistyped id can't pass for a refusal.
    const auto spec_of = [](std::string_view id) {
        for (const auto& spec : cmd::library::specs())
            if (spec.id == id) return spec;
        throw std::runtime_error("no row " + std::string(id));
    };
    // Calls the enabled test directly, without execute, so neither parameters nor a handler play a
    // part. Success becomes "ok", which lets allowed and refused rows be compared as plain text.
    const auto reason = [&](std::string_view id, const Session& s) -> std::string {
        const auto r = spec_of(id).enabled(s);
        return r ? "ok" : r.error().message;
    };
    Session s;
    samples::add(s, samples::photo(1));
    auto local = samples::photo(2);
    local.local = true;
    samples::add(s, local);
    EXPECT_EQ(reason("library.compact", s), "no library is open (in-memory session)");
    EXPECT_EQ(reason("photo.copyMetadata", s), "no photo selected");
    EXPECT_EQ(reason("photo.rate", s), "no photos selected");
    EXPECT_EQ(reason("album.addPhotos", s), "no photos selected");
    EXPECT_EQ(reason("library.clearPreviews", s), "ok");
    // Selected photos without an active one: the active-photo rows stay refused.
    s.library.view.selection = {samples::zm::PhotoId{1}};
    EXPECT_EQ(reason("photo.copyMetadata", s), "no photo selected");
    EXPECT_EQ(reason("album.setCover", s), "no photo selected");
    EXPECT_EQ(reason("photo.pasteMetadata", s), "ok");
    // Only a Local photo: albums can't hold it.
    s.library.view.selection = {samples::zm::PhotoId{2}};
    // The refusal differs from "no photos selected": photo 2 is selected, but it is Local.
    EXPECT_EQ(reason("album.toggleTarget", s),
              "only Local photos: albums hold library photos (Add to My Photos first)");
    s.library.view.selection.push_back(samples::zm::PhotoId{7});  // not in the catalog: no library photo
    EXPECT_EQ(reason("album.toggleTarget", s),
              "only Local photos: albums hold library photos (Add to My Photos first)");
    // The selection is now 2, 7 and 1. One library photo among them is enough, even beside a Local
    // photo and an unknown id.
    s.library.view.selection.push_back(samples::zm::PhotoId{1});
    EXPECT_EQ(reason("album.toggleTarget", s), "ok");
    // Only an active photo: the selection rows run.
    s.library.view.selection.clear();
    // With the selection empty, the active photo stands in for it, so pasting is allowed again.
    s.library.view.active = samples::zm::PhotoId{1};
    EXPECT_EQ(reason("photo.pasteMetadata", s), "ok");
    EXPECT_EQ(reason("photo.copyMetadata", s), "ok");
    // A library folder on disk.
    samples::LibraryDir dir;
    dir.open(s);
    EXPECT_EQ(reason("library.compact", s), "ok");
    // Named photos do not skip the enabled test.
    Session empty;
    samples::add(empty, samples::photo(1));
    // Photo 1 exists and is named in the parameters, but nothing is selected or active. The
    // refusal shows that the enabled test looks at the view and not at `ids`.
    const auto r = empty.execute("photo.rate", {{"rating", 2}, {"ids", {1}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "command `photo.rate` is not available right now: no photos selected");
}

TEST(LibraryTable, UnrecordedCommandsStayOutOfTheJournal) {
    const std::set<std::string> unrecorded = {
        "library.folders", "library.groups",           "library.devices",       "photo.copyMetadata",
        "album.ruleFields", "library.inspectLightroom", "library.importPreview", "library.info",
    };
    std::set<std::string> off;
    for (const auto& spec : cmd::library::specs())
        if (!spec.record) off.emplace(spec.id);
    // Comparing whole sets catches a change in either direction: a row that stops being recorded
    // and one that starts to be.
    EXPECT_EQ(off, unrecorded);

    Session s;
    for (std::uint64_t id = 1; id <= 3; ++id) samples::add(s, samples::photo(id));
    s.library.view.active = samples::zm::PhotoId{1};
    s.library.view.selection = {samples::zm::PhotoId{1}};
    // The results are dropped because the journal must stay empty whether a command succeeds with
    // empty parameters or is refused.
    for (const auto& id : unrecorded) (void)s.execute(id, json::object());
    // At least one unrecorded command has to succeed, otherwise the empty journal below could come
    // from refusals alone.
    ASSERT_TRUE(s.execute("library.groups", json::object()));
    EXPECT_TRUE(s.command_journal().empty());
    // Every recorded command that ran goes in, with its parameters.
    ASSERT_TRUE(s.execute("photo.rate", {{"rating", 3}}));
    ASSERT_TRUE(s.execute("library.refresh", json::object()));
    // Stops the test on a wrong count, since the next lines index both entries.
    ASSERT_EQ(s.command_journal().size(), 2u);
    EXPECT_EQ(s.command_journal()[0].command, "photo.rate");
    EXPECT_EQ(s.command_journal()[1].command, "library.refresh");
}

}  // namespace
}  // namespace library_table
