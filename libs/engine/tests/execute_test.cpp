/*
 * Runs small made-up commands, and a few of the engine's own, through a Session and checks what
 * execution adds around a handler. A call looks up the id, asks the enabled test, runs the
 * handler, turns anything thrown into an error and journals the successes of recorded commands.
 * Handlers share state only through the Session they are given, so each test starts with a new
 * one. Later tests use the same path for the versions kept when the active photo changes, for undo
 * and redo, and for listing and cancelling activities.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "engine_samples.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace {

namespace cmd = zorva::engine::cmd;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::base::ErrorKind;
using zorva::engine::EngineError;
using zorva::engine::Session;
using zorva::engine::UndoEntry;
using nlohmann::json;

// Commands that exercise execution itself.
cmd::Outcome echo(Session&, const json& params) { return params; }
cmd::Outcome fail(Session&, const json&) { return std::unexpected(EngineError::Failed{"no luck"}); }
// The id is left empty on purpose: execution has to put in the name of the command that was run.
cmd::Outcome bad_params(Session&, const json&) { return std::unexpected(cmd::bad("", "missing number `x`")); }
cmd::Outcome panics(Session& s, const json&) {
    s.library.view.selection = {zm::PhotoId{1}};  // what a handler changed before panicking stays
    throw std::runtime_error("boom");
}
// An int has no `what()`, so this reaches the handling for things that are not std::exception.
cmd::Outcome panics_oddly(Session&, const json&) { throw 42; }
cmd::Outcome runs_out_of_memory(Session&, const json& params) {
    // Asking for more than `max_size()` makes `reserve` throw std::length_error, so the bad_alloc
    // below is reached only without the flag. The two exceptions are unrelated types and both have
    // to be reported as memory running out.
    if (params.value("vector", false)) {
        std::vector<int> v;
        v.reserve(v.max_size() + 1);
    }
    throw std::bad_alloc();
}
cmd::Outcome depth(Session& s, const json&) { return s.nesting_depth(); }
cmd::Outcome skip_sidecars(Session& s, const json&) {
    s.skip_sidecar = true;
    return nullptr;
}
// Makes the photo "to" active (none when absent); fails afterwards when asked.
cmd::Outcome go(Session& s, const json& params) {
    // A `to` that is present but not a number also clears the active photo.
    if (const auto* to = cmd::param(params, "to"); to && to->is_number())
        s.library.view.active = zm::PhotoId{to->get<std::uint64_t>()};
    else
        s.library.view.active.reset();
    // The view has already changed by now, so the command fails with the move still in place.
    if (params.value("fail", false)) return std::unexpected(EngineError::Failed{"failed after moving"});
    return nullptr;
}
// Declared ahead because TABLE refers to it while its body refers to TABLE.
cmd::Outcome nested(Session& s, const json& params);
// Reads "index" with the command id left for execute to fill in.
cmd::Outcome index(Session&, const json& params) {
    auto n = cmd::index_req(params, "index", "");
    if (!n) return std::unexpected(std::move(n.error()));
    return *n;
}
// An enabled test that refuses whatever the session holds, so a command using it can only run when
// the test is skipped.
cmd::Enabled never(const Session&) { return cmd::not_now("needs a photo"); }

constexpr std::string_view NO_MENU[] = {"Test"};

// Of the two flags after the handler, the first says whether a success is journaled and the second
// whether naming photos in the parameters skips the enabled test. The last column lists the
// parameter names a command takes, separated by spaces. `t.plain` differs from `t.echo` in the
// first flag, and `t.byIds` from `t.never` in the second, so those pairs isolate one rule each.
const cmd::CommandSpec TABLE[] = {
    {std::nullopt, "t.echo", "Echo", NO_MENU, "{}", cmd::always, echo, true, false, cmd::Keys::any()},
    {std::nullopt, "t.plain", "Plain", {}, "{}", cmd::always, echo, false, false, cmd::Keys::any()},
    {std::nullopt, "t.fail", "Fail", {}, "{}", cmd::always, fail, true, false},
    {std::nullopt, "t.bad", "Bad", {}, "{}", cmd::always, bad_params, true, false},
    {std::nullopt, "t.panic", "Panic", {}, "{}", cmd::always, panics, true, false},
    {std::nullopt, "t.byIds", "By ids", {}, "{}", never, echo, true, true, "id ids"},
    {std::nullopt, "t.never", "Never", {}, "{}", never, echo, true, false, "ids"},
    {std::nullopt, "t.depth", "Depth", {}, "{}", cmd::always, depth, false, false},
    {std::nullopt, "t.nested", "Nested", {}, "{}", cmd::always, nested, true, false, "inner innerParams"},
    {std::nullopt, "t.go", "Go", {}, "{}", cmd::always, go, true, false, "fail to"},
    {std::nullopt, "t.skip", "Skip", {}, "{}", cmd::always, skip_sidecars, false, false},
    {std::nullopt, "t.index", "Index", {}, "{}", cmd::always, index, true, false, "index"},
    {std::nullopt, "t.oddPanic", "Odd panic", {}, "{}", cmd::always, panics_oddly, true, false},
    {std::nullopt, "t.oom", "Out of memory", {}, "{}", cmd::always, runs_out_of_memory, true, false, "vector"},
};

// Runs another command on the same session while this one is still running. An inner error is
// returned unchanged, so it keeps naming the inner command. The depth is read after the inner
// command has returned and so shows this command's own level.
cmd::Outcome nested(Session& s, const json& params) {
    auto inner = s.execute_from(TABLE, params.value("inner", "t.echo"), params.value("innerParams", json::object()));
    if (!inner) return inner;
    return json{{"inner", *inner}, {"depth", s.nesting_depth()}};
}

cmd::Outcome run(Session& s, std::string_view id, json params = json::object()) {
    return s.execute_from(TABLE, id, std::move(params));
}

TEST(Execute, UnknownIdRunsNothing) {
    Session s;
    const auto r = run(s, "photo.fly");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "unknown command `photo.fly`");
    EXPECT_TRUE(s.command_journal().empty());
    // `execute` is given no table, yet an id it does not know gives the same error as the lookup
    // in TABLE.
    EXPECT_EQ(s.execute("photo.fly", nullptr).error(), EngineError(EngineError::UnknownCommand{"photo.fly"}));
}

// `t.never` does not have the by-ids flag, so giving it `ids` does not get it past the enabled
// test. Its handler is `echo`, which would have succeeded and been journaled.
TEST(Execute, EnabledTestGuardsTheHandler) {
    Session s;
    const auto r = run(s, "t.never", json{{"ids", {1}}});
    EXPECT_EQ(r.error().message(), "command `t.never` is not available right now: needs a photo");
    EXPECT_TRUE(s.command_journal().empty());
}

// A photo counts as named when `id` or `ids` holds something. `ids` set to null is treated as
// absent: with `id` 3 beside it the command runs, alone it is refused by the enabled test. An
// empty object and null parameters are refused too.
TEST(Execute, NamingPhotosSkipsTheEnabledTestOfByIdsCommands) {
    Session s;
    EXPECT_TRUE(run(s, "t.byIds", json{{"ids", {5}}}));
    EXPECT_TRUE(run(s, "t.byIds", json{{"id", 3}}));
    EXPECT_TRUE(run(s, "t.byIds", json{{"ids", nullptr}, {"id", 3}}));
    EXPECT_EQ(run(s, "t.byIds", json{{"ids", nullptr}}).error(),
              EngineError(EngineError::Unavailable{"t.byIds", "needs a photo"}));
    EXPECT_FALSE(run(s, "t.byIds", json::object()));
    EXPECT_FALSE(run(s, "t.byIds", nullptr));
}

TEST(Execute, NullParametersRunAndAreJournaledAsAnEmptyObject) {
    Session s;
    // `echo` returns what it was given, so this shows that null became an empty object before the
    // handler saw it.
    EXPECT_EQ(run(s, "t.echo", nullptr), json::object());
    ASSERT_EQ(s.command_journal().size(), 1u);
    EXPECT_EQ(s.command_journal()[0].command, "t.echo");
    EXPECT_EQ(s.command_journal()[0].params, json::object());
}

TEST(Execute, OnlySuccessfulRecordedCommandsAreJournaled) {
    Session s;
    EXPECT_TRUE(run(s, "t.plain"));
    EXPECT_FALSE(run(s, "t.fail"));
    EXPECT_TRUE(run(s, "t.echo", json{{"n", 1}}));
    // Three runs leave one entry: `t.plain` succeeds but is not recorded, and `t.fail` is recorded
    // only on success.
    ASSERT_EQ(s.command_journal().size(), 1u);
    EXPECT_EQ(s.command_journal()[0].params, (json{{"n", 1}}));
}

TEST(Execute, BadParamsWithoutAnIdNameTheCommand) {
    Session s;
    EXPECT_EQ(run(s, "t.bad").error().message(), "invalid parameters for `t.bad`: missing number `x`");
}

TEST(Execute, PanicBecomesAFailureAndTheSessionCarriesOn) {
    Session s;
    const auto r = run(s, "t.panic");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EngineError::failed("`t.panic` failed unexpectedly: boom", ErrorKind::Internal));
    // The depth has to come back down when a handler throws. Otherwise the next command would look
    // nested, and `t.depth` below would answer 2 instead of 1.
    EXPECT_EQ(s.nesting_depth(), 0u);
    EXPECT_EQ(s.library.view.selection, std::vector{zm::PhotoId{1}});
    EXPECT_TRUE(s.command_journal().empty());
    EXPECT_EQ(run(s, "t.depth"), json(1));

    // Something thrown that is not a standard exception.
    EXPECT_EQ(run(s, "t.oddPanic").error(),
              EngineError::failed("`t.oddPanic` failed unexpectedly: unknown panic", ErrorKind::Internal));
    EXPECT_EQ(s.nesting_depth(), 0u);
    EXPECT_EQ(run(s, "t.depth"), json(1));
}

// A failed allocation inside a command is no fault of the program: it is reported as memory
// that ran out, of the too-large kind, and the session carries on.
TEST(Execute, OutOfMemoryInACommandIsReportedAsSuch) {
    // False throws std::bad_alloc directly, true gets std::length_error from the vector.
    for (const bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector too long" : "bad_alloc");
        Session s;
        const auto r = run(s, "t.oom", json{{"vector", vector}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "`t.oom` failed unexpectedly: not enough memory");
        EXPECT_EQ(zorva::base::kind_name(r.error().kind()), zorva::base::kind_name(ErrorKind::TooLarge));
        // The variant stays Failed as for other exceptions; only the kind tells a caller that
        // memory ran out.
        EXPECT_TRUE(r.error().get_if<EngineError::Failed>());
        EXPECT_EQ(s.nesting_depth(), 0u);
        EXPECT_EQ(run(s, "t.depth"), json(1));
    }
}

TEST(Execute, InnerCommandsAddNoJournalEntryOfTheirOwn) {
    Session s;
    const auto r = run(s, "t.nested", json{{"inner", "t.depth"}});
    // The outer command runs at depth 1 and the inner one at 2. `depth` is 1 because it is read
    // once the inner command has finished.
    EXPECT_EQ(r, (json{{"inner", 2}, {"depth", 1}}));
    ASSERT_EQ(s.command_journal().size(), 1u);
    EXPECT_EQ(s.command_journal()[0].command, "t.nested");
    EXPECT_EQ(s.nesting_depth(), 0u);

    EXPECT_TRUE(run(s, "t.nested", json{{"inner", "t.echo"}}));
    EXPECT_EQ(s.command_journal().size(), 2u);

    // A panic inside fails the inner command; the outer one passes its error on.
    EXPECT_EQ(run(s, "t.nested", json{{"inner", "t.panic"}}).error(),
              EngineError::failed("`t.panic` failed unexpectedly: boom", ErrorKind::Internal));
    EXPECT_EQ(s.nesting_depth(), 0u);
    // Still two: the outer command returned the inner error, so it failed as well and is not
    // journaled.
    EXPECT_EQ(s.command_journal().size(), 2u);
    EXPECT_EQ(run(s, "t.depth"), json(1));
}

// The journal holds up to 10,000 entries, and the one that would exceed this first pushes out the
// oldest 1,000. After n = 0 to 9,999 nothing is lost yet; adding n = 10,000 leaves 10,000 - 1,000
// + 1 = 9,001 entries, from n = 1,000 to n = 10,000.
TEST(Execute, JournalDropsItsOldest1000WhenFull) {
    Session s;
    for (int i = 0; i < 10'000; ++i) ASSERT_TRUE(run(s, "t.echo", json{{"n", i}}));
    EXPECT_EQ(s.command_journal().size(), 10'000u);
    ASSERT_TRUE(run(s, "t.echo", json{{"n", 10'000}}));
    ASSERT_EQ(s.command_journal().size(), 9'001u);
    EXPECT_EQ(s.command_journal().front().params, (json{{"n", 1'000}}));
    EXPECT_EQ(s.command_journal().back().params, (json{{"n", 10'000}}));
}

// `run_command` gives a callable that is in no table the same treatment: depth, journal and caught
// exceptions. The name passed in is what the journal and the failure text use.
TEST(Execute, RunCommandRecordsUnderItsName) {
    Session s;
    auto r = s.run_command("library.import", json{{"paths", {"/a"}}}, [](Session& session) -> cmd::Outcome {
        return json{{"depth", session.nesting_depth()}};
    });
    EXPECT_EQ(r, (json{{"depth", 1}}));
    ASSERT_EQ(s.command_journal().size(), 1u);
    EXPECT_EQ(s.command_journal()[0].command, "library.import");
    // Without parameters there is nothing to record, so the call succeeds and the journal stays at
    // one entry.
    EXPECT_TRUE(s.run_command("folder.synchronize", std::nullopt, [](Session&) -> cmd::Outcome { return 1; }));
    EXPECT_EQ(s.command_journal().size(), 1u);
    auto panic = s.run_command("library.importLightroom", std::nullopt,
                               [](Session&) -> cmd::Outcome { throw std::out_of_range("row 7"); });
    EXPECT_EQ(panic.error().message(), "`library.importLightroom` failed unexpectedly: row 7");
}

// The flag is cleared once the outermost command has returned, whether an inner command or that
// command itself set it. A flag left set would carry over into the next command.
TEST(Execute, SkipSidecarFlagLastsOneOutermostCommand) {
    Session s;
    EXPECT_TRUE(run(s, "t.nested", json{{"inner", "t.skip"}}));
    EXPECT_FALSE(s.skip_sidecar);
    EXPECT_TRUE(run(s, "t.skip"));
    EXPECT_FALSE(s.skip_sidecar);
}

// ---- the photo the user leaves ----

std::size_t automatic_versions(const Session& s, std::uint64_t id) {
    // The photo has to be in the catalog, since the result of the lookup is dereferenced at once.
    const auto& versions = s.library.catalog.find_photo(zm::PhotoId{id})->versions;
    return static_cast<std::size_t>(std::count_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; }));
}

// Leaving is noticed by the active photo being different after a command, not by which command
// ran, so any handler that moves it will do.
TEST(AutoVersion, LeavingAnEditedPhotoKeepsOneVersion) {
    Session s;
    samples::add(s, samples::edited_photo(1));
    samples::add(s, samples::photo(2));
    s.library.view.active = zm::PhotoId{1};

    ASSERT_TRUE(run(s, "t.go", json{{"to", 2}}));
    EXPECT_EQ(s.library.last_photo_left, zm::PhotoId{1});
    const auto& versions = s.library.catalog.find_photo(zm::PhotoId{1})->versions;
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].created, "2026-09-30T12:00:00");
    EXPECT_EQ(versions[0].name, zorva::catalog::dates::display_time("2026-09-30T12:00:00"));
    EXPECT_TRUE(versions[0].automatic);
    // The version holds the settings the photo had when it was left, here still the same as its
    // current ones.
    EXPECT_EQ(versions[0].settings, s.library.catalog.find_photo(zm::PhotoId{1})->develop);
    // The new version is also queued as an operation, so an unchanged count further down means
    // nothing more was stored.
    ASSERT_EQ(s.library.queued.size(), 1u);
    EXPECT_EQ(s.library.queued[0].tag(), "setVersions");

    // Back and away again with nothing changed: the newest version already holds it.
    s.library.view.active = zm::PhotoId{1};
    // No `to` is given, so the active photo becomes none, which counts as leaving photo 1 as well.
    ASSERT_TRUE(run(s, "t.go"));
    EXPECT_EQ(automatic_versions(s, 1), 1u);
    EXPECT_EQ(s.library.queued.size(), 1u);

    // An unedited photo gets none.
    s.library.view.active = zm::PhotoId{2};
    ASSERT_TRUE(run(s, "t.go", json{{"to", 1}}));
    // The photo is remembered as the last one left even though it gets no version.
    EXPECT_EQ(s.library.last_photo_left, zm::PhotoId{2});
    EXPECT_TRUE(s.library.catalog.find_photo(zm::PhotoId{2})->versions.empty());
}

TEST(AutoVersion, AFailingCommandThatMovesAwayCountsOnceAndNestedMovesCountOnce) {
    Session s;
    samples::add(s, samples::edited_photo(1));
    samples::add(s, samples::photo(2));
    s.library.view.active = zm::PhotoId{1};
    // The handler moves first and then fails. The move stands, so the photo has been left and its
    // version is kept despite the error.
    EXPECT_FALSE(run(s, "t.go", json{{"to", 2}, {"fail", true}}));
    EXPECT_EQ(automatic_versions(s, 1), 1u);

    auto edited = samples::edited_photo(3);
    samples::add(s, edited);
    s.library.view.active = zm::PhotoId{3};
    // Both the inner and the outer command end with photo 2 active where 3 was before. Only one
    // version may come of it, or nested commands would fill the list with copies.
    ASSERT_TRUE(run(s, "t.nested", json{{"inner", "t.go"}, {"innerParams", {{"to", 2}}}}));
    EXPECT_EQ(automatic_versions(s, 3), 1u);
    EXPECT_EQ(s.library.last_photo_left, zm::PhotoId{3});

    // Staying on the same photo leaves nothing.
    s.library.view.active = zm::PhotoId{1};
    // Cleared because it still holds photo 3 from the step above; only then does an empty value
    // show that nothing was left.
    s.library.last_photo_left.reset();
    ASSERT_TRUE(run(s, "t.go", json{{"to", 1}}));
    EXPECT_EQ(s.library.last_photo_left, std::nullopt);
}

// Each round changes the exposure and leaves the photo, giving 22 automatic versions with
// exposures from 0.6 to 2.7. The limit of 20 drops the oldest two, so the first one remaining is
// from round 3, at 0.5 + 3 * 0.1 = 0.8. The version named "Mine" is not automatic, so it neither
// counts towards the limit nor gets dropped, which makes 21 in all.
TEST(AutoVersion, AtMost20AutomaticVersionsAndTheUsersOwnStay) {
    Session s;
    auto first = samples::edited_photo(1, 0.5);
    first.versions.push_back({"Mine", "2026-01-01T00:00:00", first.develop, false});
    samples::add(s, first);
    for (int i = 1; i <= 22; ++i) {
        // A copy is edited and applied as a new document. The exposure has to differ each round,
        // because settings the newest version already holds add no further one.
        auto doc = *s.library.catalog.find_photo(zm::PhotoId{1})->develop;
        doc.light.exposure = 0.5 + i * 0.1;
        ASSERT_TRUE(
            s.library.catalog.apply(zo::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(doc), "Exposure", std::nullopt}));
        // `t.go` without `to` clears the active photo, so it has to be set again each round.
        s.library.view.active = zm::PhotoId{1};
        ASSERT_TRUE(run(s, "t.go"));
    }
    const auto& versions = s.library.catalog.find_photo(zm::PhotoId{1})->versions;
    EXPECT_EQ(automatic_versions(s, 1), 20u);
    ASSERT_EQ(versions.size(), 21u);
    EXPECT_EQ(versions[0].name, "Mine");
    EXPECT_DOUBLE_EQ(versions.back().settings->light.exposure, 0.5 + 22 * 0.1);
    EXPECT_DOUBLE_EQ(versions[1].settings->light.exposure, 0.5 + 3 * 0.1);
}

// ---- undo and redo through the table ----

TEST(UndoCommands, StepsMoveBetweenTheStacks) {
    Session s;
    samples::add(s, samples::photo(1));
    ASSERT_TRUE(s.library.catalog.apply(zo::SetRating{zm::PhotoId{1}, 4}));
    // An undo entry holds the operation that restores the old state, here the rating 0 from
    // before. It is pushed by hand because the rating was applied directly to the catalog.
    s.library.stacks.undo.push_back(UndoEntry{zo::SetRating{zm::PhotoId{1}, 0}, "Rating"});

    EXPECT_EQ(s.execute("edit.undo", nullptr), (json{{"undone", "Rating"}}));
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->rating, 0u);
    EXPECT_TRUE(s.library.stacks.undo.empty());
    ASSERT_EQ(s.library.stacks.redo.size(), 1u);
    // Undoing stores the opposite operation for redo, built from the rating 4 that was in place
    // just before the step. The label moves along with it, which is why redo also answers
    // "Rating".
    EXPECT_EQ(s.library.stacks.redo[0].inverse, zo::Op(zo::SetRating{zm::PhotoId{1}, 4}));

    EXPECT_EQ(s.execute("edit.redo", nullptr), (json{{"redone", "Rating"}}));
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{1})->rating, 4u);
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_TRUE(s.library.stacks.redo.empty());
    // Undo and redo each queue the operation they applied, in that order, so what is waiting to be
    // stored follows the catalog.
    ASSERT_EQ(s.library.queued.size(), 2u);
    EXPECT_EQ(s.library.queued[0], zo::Op(zo::SetRating{zm::PhotoId{1}, 0}));
    EXPECT_EQ(s.library.queued[1], zo::Op(zo::SetRating{zm::PhotoId{1}, 4}));
    EXPECT_EQ(s.command_journal().size(), 2u);
    EXPECT_EQ(s.execute("edit.redo", nullptr).error().message(),
              "command `edit.redo` is not available right now: nothing to redo");
}

// Photo 5 is not in the catalog, so applying the step fails. The entry must stay on the undo
// stack, with nothing moved to redo and nothing queued, or the failed attempt would lose the step.
TEST(UndoCommands, ARefusedStepStaysOnTop) {
    Session s;
    s.library.stacks.undo.push_back(UndoEntry{zo::SetRating{zm::PhotoId{5}, 0}, "Rating"});
    const auto r = s.execute("edit.undo", nullptr);
    EXPECT_EQ(r.error().message(), "no such photo PhotoId(5)");
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_TRUE(s.library.stacks.redo.empty());
    EXPECT_TRUE(s.library.queued.empty());
    EXPECT_EQ(UndoSteps{s}.undo().error(), EngineError(zorva::catalog::CatalogError::no_such_photo({5})));
    s.library.stacks.undo.clear();
    // Calling UndoSteps directly goes past the command's enabled test, so an empty stack gives a
    // plain Failed and not the "not available right now" that `edit.redo` answers above.
    EXPECT_EQ(UndoSteps{s}.undo().error(), EngineError(EngineError::Failed{"nothing to undo"}));
}

// ---- the activity commands ----

TEST(ActivityCommands, ListAndCancel) {
    Session s;
    // Started without a cancel flag, which is what makes this task not cancellable in the listing
    // and in the refusal below.
    auto fixed = s.activity.start("cache", "Tidying the thumbnail cache");
    auto a = s.activity.start("export", "Exporting", zorva::engine::Cancel::new_flag());
    auto b = s.activity.start("import", "Importing", zorva::engine::Cancel::new_flag());

    const auto listed = s.execute("activity.list", nullptr);
    ASSERT_TRUE(listed);
    ASSERT_EQ((*listed)["tasks"].size(), 3u);
    EXPECT_EQ((*listed)["tasks"][1]["label"], "Exporting");
    EXPECT_EQ((*listed)["tasks"][1]["unit"], "count");
    EXPECT_EQ((*listed)["tasks"][1]["cancellable"], true);
    EXPECT_EQ((*listed)["tasks"][0]["cancellable"], false);

    EXPECT_EQ(s.execute("activity.cancel", json{{"id", 99}}).error().message(),
              "invalid parameters for `activity.cancel`: no task 99");
    EXPECT_EQ(s.execute("activity.cancel", json{{"id", fixed.id()}}).error().message(),
              "invalid parameters for `activity.cancel`: Tidying the thumbnail cache can't be cancelled");
    // The command's words stay; a task that is gone answers not found, so a caller can let it pass.
    EXPECT_EQ(s.execute("activity.cancel", json{{"id", 99}}).error().kind(), zorva::base::ErrorKind::NotFound);
    EXPECT_EQ(s.execute("activity.cancel", json{{"id", fixed.id()}}).error().kind(), zorva::base::ErrorKind::Invalid);
    // The id has to be a whole number that is not negative and not written as a float: 7.0, -1 and
    // "2" are refused alike, and so is `all` when false. This is stricter than `t.index`, which
    // takes 3.0 as 3.
    for (const auto& p : {json{{"all", false}}, json::object(), json{{"id", 7.0}}, json{{"id", -1}}, json{{"id", "2"}}})
        EXPECT_EQ(s.execute("activity.cancel", p).error().message(), "invalid parameters for `activity.cancel`: id or all")
            << zorva::json::dump_text(p);

    EXPECT_EQ(s.execute("activity.cancel", json{{"id", a.id()}}), (json{{"cancelled", 1}}));
    EXPECT_TRUE(a.is_cancelled());
    // The answer is 2 although the first export was cancelled just before: a cancelled task that
    // is still listed counts again, while the fixed one is passed over.
    EXPECT_EQ(s.execute("activity.cancel", json{{"all", true}}), (json{{"cancelled", 2}}));
    EXPECT_TRUE(b.is_cancelled());
    // Only the two successful cancels are journaled; the refused ones and `activity.list` leave no
    // entry.
    EXPECT_EQ(s.command_journal().size(), 2u);
}

TEST(Execute, OutcomesOfOneDoor) {
    // A null `error` marks a case that must succeed; `result` is looked at only then. The index
    // parameters are parsed from text so that 3 and 3.0 stay different kinds of number. Whole
    // floats are accepted up to 4294967295, while integers may go beyond that: 4294967296 passes
    // as an integer and is refused as 4294967296.0.
    const struct {
        const char* name;
        const char* id;
        json params;
        json result;        // when it succeeds
        const char* error;  // the error's text otherwise
    } cases[] = {
        {"unknown_id", "t.nope", json::object(), nullptr, "unknown command `t.nope`"},
        {"unavailable", "t.never", json::object(), nullptr, "command `t.never` is not available right now: needs a photo"},
        {"index_integer", "t.index", zorva::json::parse_text(R"({"index": 3})"), 3, nullptr},
        {"index_whole_float", "t.index", zorva::json::parse_text(R"({"index": 3.0})"), 3, nullptr},
        {"index_largest_float", "t.index", zorva::json::parse_text(R"({"index": 4294967295.0})"), 4294967295u, nullptr},
        {"index_large_integer", "t.index", zorva::json::parse_text(R"({"index": 4294967296})"), 4294967296u, nullptr},
        {"index_negative", "t.index", zorva::json::parse_text(R"({"index": -1})"), nullptr,
         "invalid parameters for `t.index`: `index` must be a whole number from 0, not -1"},
        {"index_fraction", "t.index", zorva::json::parse_text(R"({"index": 2.5})"), nullptr,
         "invalid parameters for `t.index`: `index` must be a whole number from 0, not 2.5"},
        {"index_float_too_large", "t.index", zorva::json::parse_text(R"({"index": 4294967296.0})"), nullptr,
         "invalid parameters for `t.index`: `index` must be a whole number from 0, not 4294967296.0"},
        {"index_missing", "t.index", json::object(), nullptr, "invalid parameters for `t.index`: missing number `index`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so the journal count below belongs to this one run.
        Session s;
        const auto r = run(s, c.id, c.params);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.error);
            EXPECT_TRUE(s.command_journal().empty());
        } else {
            // The streamed message is evaluated only when the assertion fails, so `error()` is not
            // called on a result that holds a value.
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(*r, c.result);
            ASSERT_EQ(s.command_journal().size(), 1u);
        }
        // Whether the id was unknown, the command refused, the handler failed or it succeeded, the
        // depth must be back at zero.
        EXPECT_EQ(s.nesting_depth(), 0u);
    }
}

}  // namespace
