/*
 * Checks the engine's command table as data and through a live session: its order and size, the
 * fields of chosen entries, the JSON the command list turns into, and the reasons given when a
 * command can't run. Small helpers read the table that command_specs returns, and the tests
 * compare it with a text file of ids and with literal rows. A test that needs state makes its own
 * Session, adds sample photos and then sets the session's public fields directly, so no test
 * relies on what another one left behind. The last tests call the parameter readers by themselves,
 * without a session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

#include "engine_samples.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"
#include "zorva/json/value_dump.h"

namespace {

namespace cmd = zorva::engine::cmd;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::EngineError;
using zorva::engine::Session;
using zorva::engine::UndoEntry;

// Copies the ids into strings of their own, so that the result compares directly with the lines
// read from the id file.
std::vector<std::string> ids_of(std::span<const cmd::CommandSpec> table) {
    std::vector<std::string> ids;
    for (const auto& s : table) ids.emplace_back(s.id);
    return ids;
}

// The ids of the whole table in its order, one a line.
std::vector<std::string> listed_ids() {
    // A file that can't be opened yields no lines and so an empty list, which then shows up as a
    // difference from the table.
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/command_ids.txt");
    std::vector<std::string> ids;
    for (std::string line; std::getline(in, line);) {
        // Blank lines are passed over, so an empty line at the end of the file doesn't count as an
        // id.
        if (!line.empty()) ids.push_back(line);
    }
    return ids;
}

// Adding, removing or moving a command means updating several places together: the count and
// perhaps the ends here, command_ids.txt, and the count and fixed positions in
// DisabledReasonOnlyWhileDisabled.
TEST(CommandTable, AllCommandsInTheirFixedOrderWithUniqueIds) {
    const auto table = cmd::command_specs();
    const auto ids = ids_of(table);
    // An ASSERT, so that a wrong count ends the test before front() and back() are taken from a
    // list that might be empty.
    ASSERT_EQ(ids.size(), 368u);
    EXPECT_EQ(ids, listed_ids());
    // A set drops repeats, so the sizes agree only when no id occurs twice. The comparison with
    // the file alone would miss a repeat that stands in both.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(ids.front(), "edit.undo");
    EXPECT_EQ(ids.back(), "library.emptyRecentlyDeleted");
    EXPECT_EQ(cmd::command_specs().data(), table.data());  // built once
    const auto by_ids = std::count_if(table.begin(), table.end(), [](const auto& s) { return s.by_ids; });
    EXPECT_EQ(by_ids, 1);
}

// The reference points into the table itself and outlives the local `table`, which is only a view
// of entries that are built once. An unknown id throws, and GoogleTest reports that as a failure
// of the calling test, so a mistyped id never reaches the dereference of end().
const cmd::CommandSpec& spec_of(std::string_view id) {
    const auto table = cmd::command_specs();
    const auto it = std::find_if(table.begin(), table.end(), [&](const auto& s) { return s.id == id; });
    if (it == table.end()) throw std::runtime_error("no command " + std::string(id));
    return *it;
}

TEST(CommandTable, EntriesDefinedWithTheTable) {
    using Menu = std::vector<std::string_view>;
    // One expected entry. A nullopt shortcut means the command has none, which the JSON list
    // writes as null; an empty menu list comes out as [].
    struct Want {
        const char* id;
        const char* label;
        std::optional<std::string_view> shortcut;
        Menu menu;
        bool record;
        // Compared by identity further down: the entry must use this very test, not just one that
        // would give the same answer.
        cmd::EnabledTest test;
        bool handled;  // its handler is built
    };
    const Menu before_after{"View", "Before/After Settings"};
    const Want wants[] = {
        {"edit.undo", "Undo", "Cmd+Z", {"Edit"}, true, cmd::can_undo, true},
        {"edit.redo", "Redo", "Cmd+Shift+Z", {"Edit"}, true, cmd::can_redo, true},
        {"profile.import", "Import Profiles", std::nullopt, {}, true, cmd::always, true},
        {"profile.deleteImported", "Delete Imported Profile", std::nullopt, {}, true, cmd::always, true},
        {"library.findSimilar", "Find Similar Photos", std::nullopt, {"Photo"}, true, cmd::always, true},
        {"photo.analyze", "Assisted Culling", std::nullopt, {}, true, cmd::always, true},
        {"photo.convertToDng", "Convert to DNG", std::nullopt, {"Photo"}, true, cmd::has_selection, true},
        {"photo.duplicate", "Duplicate", std::nullopt, {"Photo"}, true, cmd::has_selection, true},
        {"photo.reload", "Reload from Disk", std::nullopt, {"Photo"}, true, cmd::has_selection, true},
        {"photo.editExternal", "Edit Copy for External Editor", std::nullopt, {}, true, cmd::has_active, true},
        {"preset.import", "Import Presets", std::nullopt, {}, true, cmd::always, true},
        {"preset.export", "Export Presets", std::nullopt, {}, true, cmd::always, true},
        {"library.preferences", "Library Preferences", std::nullopt, {}, true, cmd::always, true},
        {"beforeAfter.setBefore", "Set Before", std::nullopt, {}, true, cmd::has_active, true},
        {"beforeAfter.copyAfterToBefore", "Copy After's Settings to Before", std::nullopt, before_after, true,
         cmd::has_active, true},
        {"beforeAfter.copyBeforeToAfter", "Copy Before's Settings to After", std::nullopt, before_after, true,
         cmd::has_active, true},
        {"beforeAfter.swap", "Swap Before and After Settings", std::nullopt, before_after, true, cmd::has_active,
         true},
        {"beforeAfter.resetBefore", "Reset Before to Import State", std::nullopt, before_after, true,
         cmd::has_active, true},
        {"library.recheckPreviewOnly", "Recheck Preview-Only Raws", std::nullopt, {}, true, cmd::always, true},
        {"folder.scanChanges", "Scan Folder for Changes", std::nullopt, {}, false, cmd::always, true},
        {"folder.synchronize", "Synchronize Folder", std::nullopt, {}, true, cmd::always, true},
        {"faces.detect", "Detect Faces", std::nullopt, {"Photo"}, true, cmd::has_selection, true},
        {"faces.gpu", "Face Models on the GPU", std::nullopt, {}, false, cmd::always, true},
        {"photo.readFocusPoints", "Read Focus Points", std::nullopt, {"Photo"}, true, cmd::always, true},
        {"focus.pump", "Read Focus Points in the Background", std::nullopt, {}, false, cmd::always, true},
        {"activity.list", "Background Tasks", std::nullopt, {}, false, cmd::always, true},
        {"activity.cancel", "Cancel Background Task", std::nullopt, {}, true, cmd::always, true},
        {"library.emptyRecentlyDeleted", "Empty Recently Deleted", std::nullopt, {"Photo"}, true,
         cmd::trash::has_deleted, true},
        {"library.missing", "Missing Photos", std::nullopt, {}, false, cmd::always, true},
        {"photo.relink", "Locate Photo", std::nullopt, {}, true, cmd::always, true},
        {"library.findMissing", "Find Missing Photos", std::nullopt, {}, true, cmd::always, true},
        {"print.get", "Print Settings", std::nullopt, {}, false, cmd::always, true},
        {"print.set", "Set Print Settings", std::nullopt, {}, false, cmd::always, true},
        {"print.reset", "Reset Print Settings", std::nullopt, {}, false, cmd::always, true},
        {"print.cell.add", "Add Print Cell", std::nullopt, {}, false, cmd::always, true},
        {"print.cell.move", "Move Print Cell", std::nullopt, {}, false, cmd::always, true},
        {"print.cell.resize", "Resize Print Cell", std::nullopt, {}, false, cmd::always, true},
        {"print.cell.delete", "Delete Print Cell", std::nullopt, {}, false, cmd::always, true},
        {"print.cell.stack", "Arrange Print Cell", std::nullopt, {}, false, cmd::always, true},
        {"print.cell.photo", "Set Print Cell Photo", std::nullopt, {}, false, cmd::always, true},
        {"print.cell.page", "Move Print Cell to Page", std::nullopt, {}, false, cmd::always, true},
        {"print.layout.autoLayout", "Auto Layout", std::nullopt, {}, false, cmd::always, true},
        {"print.layout.newPage", "New Print Page", std::nullopt, {}, false, cmd::always, true},
        {"print.layout.clear", "Clear Print Layout", std::nullopt, {}, false, cmd::always, true},
        {"print.exportPdf", "Print to PDF", std::nullopt, {}, false, cmd::always, true},
        {"print.template.list", "Print Templates", std::nullopt, {}, false, cmd::always, true},
        {"print.template.save", "Save Print Template", std::nullopt, {}, false, cmd::always, true},
        {"print.template.apply", "Apply Print Template", std::nullopt, {}, false, cmd::always, true},
        {"print.template.delete", "Delete Print Template", std::nullopt, {}, false, cmd::always, true},
    };
    for (const auto& w : wants) {
        // All rows go through the same checks, so the trace is what tells which command failed.
        SCOPED_TRACE(w.id);
        const auto& spec = spec_of(w.id);
        EXPECT_EQ(spec.label, w.label);
        EXPECT_EQ(spec.shortcut, w.shortcut);
        // Both menus are compared as vectors of string views, name by name and in order.
        EXPECT_EQ(Menu(spec.menu.begin(), spec.menu.end()), w.menu);
        EXPECT_EQ(spec.record, w.record);
        EXPECT_EQ(spec.enabled, w.test);
        // Only the presence of a handler is compared, not which handler it is.
        EXPECT_EQ(spec.run != nullptr, w.handled);
        // The table holds a single entry with by_ids set, so that entry has to be some command
        // outside these rows.
        EXPECT_FALSE(spec.by_ids);
        // A command without parameters still carries the text "{}". An empty text would put the
        // entry among the id-only ones that EntriesOfLaterGroupsCarryTheirIdOnly looks for.
        EXPECT_FALSE(spec.params.empty());
    }
    EXPECT_EQ(spec_of("edit.undo").params, "{}");
    EXPECT_EQ(spec_of("beforeAfter.swap").params, "{}");
    // The escapes in these texts are an ellipsis (2026), a dash (2014) and the arrow (2192) that
    // stands before what the command answers.
    EXPECT_EQ(spec_of("profile.deleteImported").params, "{id: lut:\u2026}");
    EXPECT_EQ(spec_of("print.reset").params, "{} \u2192 print.get");
    EXPECT_EQ(spec_of("print.cell.delete").params, "{id}");
    EXPECT_EQ(spec_of("print.exportPdf").params,
              "{path, ids?: photo ids (default selection)} \u2192 {path, pages, photos, bytes}; prints the current "
              "print.get settings; replaces an existing output, never an original");
    // Only the end is fixed here, so the description of the settings before it can change without
    // touching this test.
    EXPECT_TRUE(spec_of("print.set").params.ends_with(
        "\u2014 merges into the current print; cells and pages change with print.cell.* / print.layout.*; \u2192 "
        "print.get"));
    EXPECT_EQ(spec_of("activity.cancel").params,
              "{id} | {all: true} \u2192 {cancelled: n} \u2014 ask a task (or every cancellable task) to stop; it stops "
              "at its next file or photo. An unknown id (it may have just finished) or a task that can't be "
              "cancelled is an error");
    EXPECT_EQ(spec_of("preset.export").params,
              "{path, ids?: [presetId], group?: name} (default: all user presets) \u2192 {path, count}; writes a "
              ".bnpreset JSON file");
    EXPECT_TRUE(spec_of("library.preferences").params.starts_with(R"({import?: {rawPreset?: presetId|"default", )"));
    EXPECT_TRUE(spec_of("library.emptyRecentlyDeleted").params.ends_with(" Not undoable once files were deleted"));
}

// Looks for two kinds of entry: those without a handler, which must report themselves as disabled,
// and those without a parameter text, which must hold nothing beyond their id.
TEST(CommandTable, EntriesOfLaterGroupsCarryTheirIdOnly) {
    Session s;
    std::size_t later = 0;
    for (const auto& spec : cmd::command_specs()) {
        const auto info = spec.info(s);
        // The missing handler alone decides this: the reason is the fixed text, whichever enabled
        // test the entry names.
        if (!spec.run) {
            EXPECT_FALSE(info.enabled) << spec.id;
            EXPECT_EQ(info.disabled_reason, "not implemented yet") << spec.id;
        }
        // The empty parameter text is the mark of an id-only entry; an entry with a text has
        // passed all it needs to by this point.
        if (!spec.params.empty()) continue;
        // Counted so that the check after the loop fails as soon as an entry is added with its id
        // alone.
        ++later;
        SCOPED_TRACE(spec.id);
        EXPECT_EQ(spec.label, spec.id);
        EXPECT_TRUE(spec.menu.empty());
        EXPECT_FALSE(spec.shortcut);
        EXPECT_FALSE(spec.record);
        EXPECT_EQ(spec.run, nullptr);
        EXPECT_FALSE(spec.by_ids);
    }
    // Every group of ids only has its commands now.
    EXPECT_EQ(later, 0u);
}

// Runs rows of the test's own through execute_from, so the result doesn't depend on which commands
// of the real table have a handler.
TEST(CommandTable, CommandsWithoutAHandlerAreUnavailableOrFailWhenRunByIds) {
    Session s;
    // Photo 1 is in the catalog and active, while the calls below name photo 5, which was never
    // added. The errors must still speak of the missing handler and not of the photo.
    samples::add(s, samples::photo(1));
    s.library.view.active = zm::PhotoId{1};
    // Entries without a handler yet: one of them gives way to named photos.
    const cmd::CommandSpec by_ids[] = {
        {std::nullopt, "photo.later", "Later", {}, "{ids?}", cmd::always, nullptr, true, true, "id ids"},
        {std::nullopt, "photo.plainLater", "Plain Later", {}, "{}", cmd::always, nullptr, true, false},
    };
    // The same row is run with null parameters and with photos named. It doesn't take by_ids, so
    // naming photos must make no difference to its error.
    const struct {
        const char* name;
        const char* id;
        nlohmann::json params;
        const char* error;
    } cases[] = {
        {"row_without_handler", "photo.plainLater", nullptr,
         "command `photo.plainLater` is not available right now: not implemented yet"},
        {"row_without_handler_given_ids", "photo.plainLater", {{"ids", {5}}},
         "command `photo.plainLater` is not available right now: not implemented yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = s.execute_from(by_ids, c.id, c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.error);
    }
    // Its enabled test says unsupported, not a refusal of the state, whatever its own test answers.
    EXPECT_EQ(by_ids[0].check(s).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, std::string(cmd::NOT_IMPLEMENTED)}));
    // A null under `ids` names no photos, and the message is still the one about the handler.
    EXPECT_EQ(s.execute_from(by_ids, "photo.later", {{"ids", nullptr}}).error().message(),
              "command `photo.later` is not available right now: not implemented yet");
    // Photos can be named by a list under `ids` or by a single `id`, and both forms have to end
    // the same way.
    for (const nlohmann::json& params : {nlohmann::json{{"ids", {5}}}, nlohmann::json{{"id", 5}}}) {
        const auto r = s.execute_from(by_ids, "photo.later", params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "command `photo.later` is not available right now: not implemented yet");
        // The message reads alike for each of these failures, so the type of the error is checked
        // too.
        EXPECT_TRUE(r.error().get_if<EngineError::NotImplemented>());
    }
    // A command that fails leaves nothing in the journal, and the nesting depth has to return to
    // zero on the error paths as well.
    EXPECT_TRUE(s.command_journal().empty());
    EXPECT_EQ(s.nesting_depth(), 0u);
}

TEST(CommandTable, RecentlyDeletedTest) {
    Session s;
    EXPECT_EQ(cmd::trash::has_deleted(s).error().message, "Recently Deleted is empty");
    samples::add(s, samples::photo(1));
    // A catalog with photos gives the same reason as an empty one, because what counts is the
    // deleted flag and not the number of photos.
    EXPECT_EQ(cmd::trash::has_deleted(s).error().message, "Recently Deleted is empty");
    auto gone = samples::photo(2);
    gone.deleted = true;
    samples::add(s, gone);
    EXPECT_TRUE(cmd::trash::has_deleted(s));
}

// The key disabled_reason is left out altogether while a command is enabled, unlike a missing
// shortcut, which stays in the JSON as null.
TEST(CommandInfo, DisabledReasonOnlyWhileDisabled) {
    Session s;
    auto infos = s.commands();
    // An ASSERT, because the positions used below, up to 365, must lie inside the list.
    ASSERT_EQ(infos.size(), 368u);
    EXPECT_EQ(zorva::json::to_text(infos[0]),
              R"({"id":"edit.undo","label":"Undo","menu":["Edit"],"shortcut":"Cmd+Z","params":"{}",)"
              R"("enabled":false,"disabled_reason":"nothing to undo"})");
    // The entry is only put on the stack and its operation is never run, so photo 1 needn't exist.
    // The stack being non-empty is enough to enable the command.
    s.library.stacks.undo.push_back(UndoEntry{zo::SetRating{zm::PhotoId{1}, 0}, "Rating"});
    // The list describes the session at the moment of the call, so it has to be fetched again
    // after the change.
    infos = s.commands();
    EXPECT_EQ(zorva::json::to_text(infos[0]),
              R"({"id":"edit.undo","label":"Undo","menu":["Edit"],"shortcut":"Cmd+Z","params":"{}","enabled":true})");
    // Index 365 is the third from the end of 368 entries; a command inserted before it shifts it
    // and breaks this check.
    const auto list = zorva::json::to_text(infos[365]);
    // With a start position of 0, rfind can match only at the beginning, so this is a starts-with
    // test. The parameter text in the middle is left unchecked.
    EXPECT_EQ(list.rfind(R"({"id":"activity.list","label":"Background Tasks","menu":[],"shortcut":null,"params":)", 0), 0u);
    EXPECT_TRUE(list.ends_with(R"(,"enabled":true})"));
    // The arrow stands in an ordinary literal because a raw one would keep the escape as plain
    // characters. The later pieces use the delimiter x since the text itself contains a
    // parenthesis followed by a quote, which would end a plain raw string.
    EXPECT_EQ(zorva::json::to_text(infos[4]),
              R"({"id":"library.folders","label":"Library Folders","menu":[],"shortcut":null,"params":"{} )"
              "\u2192"
              R"x( [{name, path, count, own, volume, selectable, label?, children}] the disks and the folders )x"
              R"x(the library's photos were imported from, with photo counts (subfolders included in `count`); show )x"
              R"x(one with library.source {kind: libraryFolder, path} (rows with selectable false only open)",)x"
              R"("enabled":true})");
}

// The steps share one session and each adds to the state left by those before, so their order
// matters.
TEST(EnabledTests, ReasonsForEachSessionState) {
    Session s;
    samples::add(s, samples::photo(1));
    // Photos 2 and 3 are Local and photo 1 is a library photo, the difference that
    // has_library_selection turns on.
    auto local = samples::photo(2);
    local.local = true;
    samples::add(s, local);
    auto local3 = samples::photo(3);
    local3.local = true;
    samples::add(s, local3);

    // Every reason is a request this state refuses.
    const auto reason = [&](cmd::EnabledTest test) -> std::string {
        auto r = test(s);
        if (r) return "ok";
        EXPECT_EQ(r.error().kind, zorva::base::ErrorKind::Invalid) << r.error();
        return r.error().message;
    };

    EXPECT_EQ(reason(cmd::always), "ok");
    EXPECT_EQ(reason(cmd::has_active), "no photo selected");
    EXPECT_EQ(reason(cmd::has_selection), "no photos selected");
    // Both a selection and copied settings are lacking here, and the selection is reported first.
    EXPECT_EQ(reason(cmd::has_clipboard), "no photos selected");
    EXPECT_EQ(reason(cmd::has_library_selection), "no photos selected");
    EXPECT_EQ(reason(cmd::can_undo), "nothing to undo");
    EXPECT_EQ(reason(cmd::can_redo), "nothing to redo");

    // An active photo the catalog no longer holds: a selection, but no active photo.
    s.library.view.active = zm::PhotoId{9};
    // With no selection the active photo stands in for it. has_selection is content with the id
    // alone, while has_active needs the photo to be in the catalog, and 9 was never added.
    EXPECT_EQ(reason(cmd::has_selection), "ok");
    EXPECT_EQ(reason(cmd::has_active), "no photo selected");
    EXPECT_EQ(reason(cmd::has_clipboard), "no settings copied");
    EXPECT_EQ(reason(cmd::has_library_selection), "no photos selected");  // nor is it a library photo
    // An empty object will do: the test asks whether there is a clipboard, not whether it holds
    // any settings.
    s.develop_clipboard = nlohmann::json::object();
    EXPECT_EQ(reason(cmd::has_clipboard), "ok");

    s.library.view.active = zm::PhotoId{1};
    EXPECT_EQ(reason(cmd::has_active), "ok");

    // Photo 1, a library photo, is still the active one, yet the answer is "only Local photos": a
    // selection that isn't empty takes the place of the active photo. Photo 2 stands twice to show
    // that repeats do no harm.
    s.library.view.selection = {zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{2}};
    EXPECT_EQ(reason(cmd::has_library_selection),
              "only Local photos: albums hold library photos (Add to My Photos first)");
    // One library photo among Local ones is enough.
    s.library.view.selection.push_back(zm::PhotoId{1});
    EXPECT_EQ(reason(cmd::has_library_selection), "ok");

    s.library.stacks.redo.push_back(UndoEntry{zo::SetRating{zm::PhotoId{1}, 0}, "Rating"});
    EXPECT_EQ(reason(cmd::can_redo), "ok");
}

TEST(ParamHelpers, IndexReqAcceptsWholeNumbers) {
    // Either `want` or `error` is set, never both; the loop picks its branch by whether `want` has
    // a value.
    struct Case {
        const char* name;
        nlohmann::json value;
        std::optional<std::uint64_t> want;
        const char* error;
    };
    // The upper limit depends on how the number is stored: 4294967296 passes as an integer, but as
    // a float 4294967295.0 is the largest accepted and 4294967296.0 is refused. The signed 3 is
    // built in code because nlohmann's parser stores whole numbers from 0 up as unsigned. The text
    // "3" isn't converted and counts as a missing number.
    const Case cases[] = {
        {"unsigned", zorva::json::parse_text("3"), 3, nullptr},
        {"signed_in_code", nlohmann::json(std::int64_t{3}), 3, nullptr},
        {"whole_float", zorva::json::parse_text("3.0"), 3, nullptr},
        {"largest_float", zorva::json::parse_text("4294967295.0"), 4294967295u, nullptr},
        {"large_unsigned", zorva::json::parse_text("4294967296"), 4294967296u, nullptr},
        {"negative", zorva::json::parse_text("-1"), std::nullopt, "`index` must be a whole number from 0, not -1"},
        {"fraction", zorva::json::parse_text("2.5"), std::nullopt, "`index` must be a whole number from 0, not 2.5"},
        {"float_too_large", zorva::json::parse_text("4294967296.0"), std::nullopt,
         "`index` must be a whole number from 0, not 4294967296.0"},
        {"text", "3", std::nullopt, "missing number `index`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = cmd::index_req({{"index", c.value}}, "index", "mask.select");
        if (c.want) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got);
            // The whole error is compared, so the command name passed in must come back in it
            // along with the text.
            EXPECT_EQ(got.error(), EngineError(EngineError::BadParams{"mask.select", c.error}));
        }
    }
    EXPECT_EQ(cmd::index_req(nlohmann::json::object(), "index", "x").error().message(),
              "invalid parameters for `x`: missing number `index`");
    // An array has no keys, so it must give the same error as an object without `index`.
    EXPECT_EQ(cmd::index_req(nlohmann::json::array({1}), "index", "x").error().message(),
              "invalid parameters for `x`: missing number `index`");
}

TEST(ParamHelpers, NumbersAndTexts) {
    // One value for each way nlohmann stores a number (unsigned, signed and float), plus a text,
    // which f64_req treats like a missing key.
    const nlohmann::json params = {{"u", 7u}, {"i", -2}, {"f", 0.25}, {"s", "hello"}};
    EXPECT_EQ(cmd::f64_req(params, "u", "c"), 7.0);
    EXPECT_EQ(cmd::f64_req(params, "i", "c"), -2.0);
    EXPECT_EQ(cmd::f64_req(params, "f", "c"), 0.25);
    EXPECT_EQ(cmd::f64_req(params, "s", "develop.set").error().message(),
              "invalid parameters for `develop.set`: missing number `s`");
    EXPECT_EQ(cmd::f64_req(params, "absent", "c").error(), cmd::bad("c", "missing number `absent`"));
    EXPECT_EQ(cmd::str_param(params, "s"), "hello");
    // Where f64_req gives an error, str_param gives nullopt, both for a value of another type and
    // for parameters that aren't an object.
    EXPECT_EQ(cmd::str_param(params, "u"), std::nullopt);
    EXPECT_EQ(cmd::str_param(nlohmann::json("s"), "s"), std::nullopt);
}

}  // namespace
