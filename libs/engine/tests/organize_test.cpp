// Virtual copies and the stack commands: numbering, placement, the catalog builders' results
// through the commands, undo and redo, grouping by capture time and the active photo after
// a collapse.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/library/organize.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace {

using namespace library_cmds;
namespace zo = zorva::catalog::ops;
namespace org = zorva::engine::cmd::organize;
using Json = nlohmann::json;

// Adds the stack straight to the catalog instead of running a command, so a test can prepare any
// order and collapsed state. A failed ASSERT here leaves only this helper, not the calling test.
void put_stack(Session& s, std::uint64_t id, std::vector<std::uint64_t> photos, bool collapsed) {
    zm::Stack st{zm::StackId{id}, {}, collapsed};
    for (auto p : photos) st.photos.push_back(zm::PhotoId{p});
    ASSERT_TRUE(s.library.catalog.apply(zo::AddStack{st}));
}

void put_album(Session& s, std::uint64_t id, std::vector<std::uint64_t> photos, bool smart = false) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = "A" + std::to_string(id);
    if (smart)
        a.smart = zq::Filter{};  // holds rules, never photos
    else
        for (auto p : photos) a.photos.push_back(zm::PhotoId{p});
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{a}));
}

// Gives the photos of the stack that holds the photo, top first, or an empty list when it is in no
// stack.
std::vector<std::uint64_t> stack_photos(const Session& s, std::uint64_t photo) {
    const auto held = s.library.catalog.stack_of(zm::PhotoId{photo});
    return held ? numbers(held->second->photos) : std::vector<std::uint64_t>{};
}

// Every stack as "[1 2 3]c" (c: collapsed), in id order.
std::string stacks_text(const Session& s) {
    std::string out;
    for (const auto& [id, st] : s.library.catalog.stacks()) {
        out += "[";
        for (std::size_t i = 0; i < st.photos.size(); ++i) out += (i ? " " : "") + std::to_string(st.photos[i].value);
        out += st.collapsed ? "]c" : "]";
    }
    return out;
}

// Runs with the photos the parameters name as the selection (so that the enabled test sees
// them), else photo 1 selected when nothing is.
Json run(Session& s, std::string_view id, Json params) {
    std::vector<std::uint64_t> named;
    if (params.contains("ids"))
        for (const auto& v : params["ids"]) named.push_back(v.get<std::uint64_t>());
    else if (params.contains("id"))
        named.push_back(params["id"].get<std::uint64_t>());
    // Ids the catalog doesn't know can't be selected, but they stay in the parameters. With {"id",
    // 99} nothing is left here, so photo 1 is selected if nothing else is, and the command itself
    // still receives 99.
    std::erase_if(named, [&](std::uint64_t id) { return !s.library.catalog.find_photo(zm::PhotoId{id}); });
    // An empty "ids" list or missing ids also end up here with nothing named, and then a selection
    // the test made beforehand is kept.
    if (!named.empty())
        select_ids(s, named, named.front());
    else if (s.library.view.selection.empty() && !s.library.view.active)
        select_ids(s, {1}, 1);
    auto r = s.execute(id, std::move(params));
    EXPECT_TRUE(r) << id << ": " << message_of(r);
    return r ? *r : Json();
}

// The catalog's records without its id counters, which never run back: an id handed out
// once is not handed out again, also after an undo.
Json records(const zorva::catalog::Catalog& c) {
    Json all = zorva::json::parse_text(c.to_snapshot());
    // Without this the comparison after an undo would fail for each command that hands out an id,
    // though all records are back in place.
    for (const char* counter : {"next_photo", "next_album", "next_stack"}) all.erase(counter);
    return all;
}

// Undo restores the catalog as it was before, redo as it was after.
void expect_undo_redo(Session& s, const zorva::catalog::Catalog& before, std::string_view label) {
    // Taken before the undo, since this is the only moment the command's result is still in the
    // catalog. The caller must have copied `before` ahead of running the command.
    const Json after = records(s.library.catalog);
    auto undone = UndoSteps{s}.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, label);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole catalogs; the label
    // says which command it was.
    EXPECT_TRUE(records(s.library.catalog) == records(before)) << label;
    ASSERT_TRUE(UndoSteps{s}.redo());
    EXPECT_TRUE(records(s.library.catalog) == after) << label;
}

// 0 stands for "no copy number". Extra blanks around the digits and a plus sign are accepted,
// while a minus sign, trailing text or a different letter case give 0. 4294967295 is the largest
// 32-bit value, so one more no longer counts as a number.
TEST(CopyNumber, ReadsOnlyCopyFollowedByAnUnsigned32BitNumber) {
    const struct {
        std::optional<std::string> name;
        std::uint32_t number;
    } cases[] = {
        {std::nullopt, 0},     {"Copy 1", 1},         {"Copy 3", 3},     {"Copy  7 ", 7},
        {"Copy +7", 7},        {"Copy -1", 0},        {"Copy 4294967295", 4294967295u},
        {"Copy 4294967296", 0}, {"Copy +", 0},        {"Copy ", 0},      {"copy 2", 0},
        {"BW", 0},             {"Copy 2a", 0},        {"Copy2", 0},      {" Copy 2", 0},
        {"Copy 1 2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(org::copy_number(c.name), c.number) << c.name.value_or("(none)");
}

// Photo 1 with copies named as given (photo ids 10, 11, ...).
Session with_copies(const std::vector<std::string>& names, bool deleted = false) {
    Session s = shown_in_order(3);
    std::uint64_t id = 10;
    for (const auto& name : names) {
        auto p = samples::photo(id++);
        p.copy_of = zm::PhotoId{1};
        p.copy_name = name;
        p.deleted = deleted;
        samples::add(s, std::move(p));
    }
    return s;
}

// The next number is the highest one found plus one, so gaps are not filled: copies 1 and 3 lead
// to "Copy 4". Names that give no number count as 0, which makes the next "Copy 1". Deleted copies
// still hold their number, so a deleted "Copy 2" leads to "Copy 3".
TEST(VirtualCopy, NumbersFollowTheHighestCopyOfTheOriginal) {
    const struct {
        std::vector<std::string> names;
        bool deleted;
        std::string next;
    } cases[] = {
        {{}, false, "Copy 1"},
        {{"Copy 1", "Copy 3"}, false, "Copy 4"},
        {{"BW", "copy 2"}, false, "Copy 1"},
        {{"Copy +7"}, false, "Copy 8"},
        {{"Copy -1", "Copy 4294967296"}, false, "Copy 1"},
        {{"Copy 2"}, true, "Copy 3"},
    };
    for (const auto& c : cases) {
        Session s = with_copies(c.names, c.deleted);
        const Json out = run(s, "photo.virtualCopy", {{"ids", {1}}});
        ASSERT_EQ(out["ids"].size(), 1u);
        const auto* copy = s.library.catalog.find_photo(zm::PhotoId{out["ids"][0].get<std::uint64_t>()});
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->copy_name, c.next) << ::testing::PrintToString(c.names);
        EXPECT_EQ(copy->copy_of, zm::PhotoId{1});
    }
}

// A name of blanks only, or one that isn't text such as 7, is treated as not given and the copy is
// numbered instead. A real name is stored with its padding. The three targets are separate
// originals, so each starts its own numbering and all three become "Copy 1".
TEST(VirtualCopy, NamesGivenBlankOrPaddedAndSharedByAllTargets) {
    const struct {
        Json name;
        std::string stored;
    } cases[] = {{"  ", "Copy 1"}, {" BW ", " BW "}, {7, "Copy 1"}};
    for (const auto& c : cases) {
        Session s = shown_in_order(3);
        const Json out = run(s, "photo.virtualCopy", {{"ids", {1, 2, 3}}, {"name", c.name}});
        ASSERT_EQ(out["ids"].size(), 3u);
        for (const auto& id : out["ids"])
            EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{id.get<std::uint64_t>()})->copy_name, c.stored);
    }
}

TEST(VirtualCopy, CopyHasFreshHistoryAndTheTargetsSettings) {
    // The library starts with no photos, so that id 1 is free for the edited photo added below.
    Session s = shown_in_order(0);
    auto p = samples::edited_photo(1, 0.7);
    p.rating = 4;
    // Two history steps and a version are put on the original so that the test would notice if
    // either were carried over to the copy.
    p.history = {{"Exposure", p.develop}, {"Exposure", p.develop}};
    p.versions.push_back({});
    samples::add(s, p);
    const Json out = run(s, "photo.virtualCopy", {{"ids", {1}}});
    const auto* copy = s.library.catalog.find_photo(zm::PhotoId{out["ids"][0].get<std::uint64_t>()});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->develop, p.develop);
    EXPECT_EQ(copy->rating, 4);
    EXPECT_EQ(copy->source, p.source);
    EXPECT_TRUE(copy->versions.empty());
    // Stops the test before the first entry is read if the history is empty.
    ASSERT_EQ(copy->history.size(), 1u);
    EXPECT_EQ(copy->history[0].label, "Virtual Copy");
    EXPECT_EQ(copy->history[0].settings, p.develop);
    EXPECT_FALSE(copy->deleted);
}

TEST(VirtualCopy, PlacedAfterTheTargetInAlbumsAndStacks) {
    Session s = shown_in_order(5);
    // Photo 1 is in this album twice, which shows that a copy goes in once, after the first
    // occurrence.
    put_album(s, 1, {2, 1, 3, 1});
    put_album(s, 2, {}, true);
    put_stack(s, 1, {3, 4}, true);

    // Unstacked: a new open stack with the original on top; the first album occurrence only.
    const Json first = run(s, "photo.virtualCopy", {{"ids", {1}}});
    const auto c1 = first["ids"][0].get<std::uint64_t>();
    EXPECT_EQ(numbers(s.library.catalog.album(zm::AlbumId{1})->photos), (std::vector<std::uint64_t>{2, 1, c1, 3, 1}));
    EXPECT_TRUE(s.library.catalog.album(zm::AlbumId{2})->photos.empty());
    EXPECT_EQ(stack_photos(s, 1), (std::vector<std::uint64_t>{1, c1}));
    EXPECT_FALSE(s.library.catalog.stack_of(zm::PhotoId{1})->second->collapsed);

    // In a collapsed stack: inserted after the target, the stack opens.
    const Json second = run(s, "photo.virtualCopy", {{"ids", {3}}});
    // The album holding photo 3 gains this copy too and now reads 2, 1, c1, 3, c2, 1, which the
    // last check below builds on.
    const auto c2 = second["ids"][0].get<std::uint64_t>();
    EXPECT_EQ(stack_photos(s, 3), (std::vector<std::uint64_t>{3, c2, 4}));
    EXPECT_FALSE(s.library.catalog.stack_of(zm::PhotoId{3})->second->collapsed);

    // A copy of a copy descends from the original and sits after the copy it came from.
    const Json third = run(s, "photo.virtualCopy", {{"ids", {c1}}});
    const auto c3 = third["ids"][0].get<std::uint64_t>();
    const auto* copy = s.library.catalog.find_photo(zm::PhotoId{c3});
    EXPECT_EQ(copy->copy_of, zm::PhotoId{1});
    EXPECT_EQ(copy->copy_name, "Copy 2");
    EXPECT_EQ(stack_photos(s, 1), (std::vector<std::uint64_t>{1, c1, c3}));
    // c3 goes directly after c1, the photo it was made from, although its original is photo 1.
    EXPECT_EQ(numbers(s.library.catalog.album(zm::AlbumId{1})->photos),
              (std::vector<std::uint64_t>{2, 1, c1, c3, 3, c2, 1}));
}

// Photo 10 is itself a copy of photo 1, so both targets draw on the same numbering. With "Copy 1"
// taken, the first new copy becomes "Copy 2" and the second must count the first one and become
// "Copy 3". The active photo afterwards is the last copy made.
TEST(VirtualCopy, TwoTargetsOfOneOriginalAreOneStepAndBecomeTheSelection) {
    Session s = with_copies({"Copy 1"});
    put_stack(s, 1, {1, 10}, false);
    select_ids(s, {1, 10}, 1);
    // A copy by value, made after the stack is set up, so that undo is measured against the
    // prepared state and not an empty library.
    const zorva::catalog::Catalog before = s.library.catalog;
    const std::size_t steps = s.library.stacks.undo.size();
    // No ids are passed, so the command takes its targets from the selection made above.
    const Json out = run(s, "photo.virtualCopy", Json::object());
    ASSERT_EQ(out["ids"].size(), 2u);
    const auto a = out["ids"][0].get<std::uint64_t>(), b = out["ids"][1].get<std::uint64_t>();
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{a})->copy_name, "Copy 2");
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{b})->copy_name, "Copy 3");
    EXPECT_EQ(s.library.stacks.undo.size(), steps + 1);
    EXPECT_EQ(numbers(s.library.view.selection), (std::vector<std::uint64_t>{a, b}));
    EXPECT_EQ(active_of(s), b);
    expect_undo_redo(s, before, "Create Virtual Copy");
}

// An empty "ids" list is not the same as leaving it out: leaving it out means the selection, while
// an empty list means no photos at all. Photo 2 is selected first so that a fallback to the
// selection would show up as a new copy.
TEST(VirtualCopy, EmptyIdsMakeNothingAndLeaveTheSelection) {
    Session s = shown_in_order(2);
    select_ids(s, {2}, 2);
    const std::string state = state_of(s);
    EXPECT_EQ(run(s, "photo.virtualCopy", {{"ids", Json::array()}}), (Json{{"ids", Json::array()}}));
    EXPECT_EQ(state_of(s), state);
}

// One row of the command table below. `collapsed` applies to all the stacks prepared for the row,
// so a row can't mix open and collapsed ones at the start.
struct StackCase {
    const char* name;
    std::vector<std::vector<std::uint64_t>> stacks;  // stack ids 1, 2, ...
    bool collapsed;
    std::string command;
    Json params;
    Json result;
    std::string after;  // stacks_text; "" with no stack left
    const char* label;  // none: nothing committed
};

// Grouping takes in the whole stack of each photo named. With [1 2] and [3 4], naming 1 and 3
// gives [1 3 2 4]: the named photos come first, then the rest, and the result is collapsed unless
// the parameters say otherwise. Toggle takes its new state from the stack of the first id and
// gives it to all the named stacks, so they end up alike.
TEST(StackCommands, ResultsStacksAndUndo) {
    // A stack needs two photos, so whatever is left with one is dissolved. Splitting [1 2 3 4] at
    // 3 gives [1 2][3 4], splitting [1 2 3] at 2 leaves only [2 3], and splitting [1 2] at 2
    // leaves none. Removing a photo from a pair ends the stack in the same way. The parts that
    // remain keep the collapsed state they had.
    const StackCase cases[] = {
        {"group two stacks", {{1, 2}, {3, 4}}, false, "stack.group", {{"ids", {1, 3}}, {"top", 1}},
         {{"count", 4}, {"stack", 1}}, "[1 3 2 4]c", "Group into Stack"},
        {"group a stacked photo alone makes it top", {{1, 2, 3}}, false, "stack.group", {{"ids", {2}}},
         {{"count", 3}, {"stack", 1}}, "[2 1 3]c", "Group into Stack"},
        {"group open on request", {}, false, "stack.group", {{"ids", {4, 5}}, {"collapsed", false}},
         {{"count", 2}, {"stack", 1}}, "[4 5]", "Group into Stack"},
        {"ungroup", {{1, 2}, {3, 4}}, false, "stack.ungroup", {{"ids", {2, 4, 5}}}, {{"ungrouped", 2}}, "",
         "Ungroup Stack"},
        {"remove leaving two", {{1, 2, 3}}, true, "stack.remove", {{"ids", {2}}}, {{"changed", 1}}, "[1 3]c",
         "Remove from Stack"},
        {"remove leaving one", {{1, 2}}, false, "stack.remove", {{"ids", {1}}}, {{"changed", 1}}, "",
         "Remove from Stack"},
        {"set top", {{1, 2, 3}}, true, "stack.setTop", {{"id", 3}}, {{"changed", 1}}, "[3 1 2]c",
         "Set Top of Stack"},
        {"set top on a top", {{1, 2, 3}}, false, "stack.setTop", {{"id", 1}}, {{"changed", 0}}, "[1 2 3]", nullptr},
        {"set top of no stacked photo", {{1, 2}}, false, "stack.setTop", {{"id", 99}}, {{"changed", 0}}, "[1 2]",
         nullptr},
        {"move up", {{1, 2, 3}}, false, "stack.moveUp", {{"id", 2}}, {{"changed", 1}}, "[2 1 3]", "Move in Stack"},
        {"move down", {{1, 2, 3}}, false, "stack.moveDown", {{"id", 2}}, {{"changed", 1}}, "[1 3 2]",
         "Move in Stack"},
        {"move up a top", {{1, 2, 3}}, false, "stack.moveUp", {{"id", 1}}, {{"changed", 0}}, "[1 2 3]", nullptr},
        {"move down a last", {{1, 2, 3}}, false, "stack.moveDown", {{"id", 3}}, {{"changed", 0}}, "[1 2 3]", nullptr},
        {"split second of two", {{1, 2}}, false, "stack.split", {{"id", 2}}, {{"changed", 1}}, "", "Split Stack"},
        {"split second of three", {{1, 2, 3}}, true, "stack.split", {{"id", 2}}, {{"changed", 1}}, "[2 3]c",
         "Split Stack"},
        {"split last of three", {{1, 2, 3}}, false, "stack.split", {{"id", 3}}, {{"changed", 1}}, "[1 2]",
         "Split Stack"},
        {"split third of four", {{1, 2, 3, 4}}, false, "stack.split", {{"id", 3}}, {{"changed", 1}}, "[1 2][3 4]",
         "Split Stack"},
        {"toggle flips the first stack", {{1, 2}, {3, 4}}, false, "stack.toggle", {{"ids", {3, 1}}},
         {{"changed", 2}}, "[1 2]c[3 4]c", "Collapse Stack"},
        {"toggle to a given state", {{1, 2}, {3, 4}}, true, "stack.toggle", {{"ids", {1}}, {"collapsed", false}},
         {{"changed", 1}}, "[1 2][3 4]c", "Expand Stack"},
        {"expand all", {{1, 2}, {3, 4}}, true, "stack.expandAll", Json::object(), {{"changed", 2}}, "[1 2][3 4]",
         "Expand All Stacks"},
        {"expand all when open", {{1, 2}}, false, "stack.expandAll", Json::object(), {{"changed", 0}}, "[1 2]",
         nullptr},
        {"collapse all", {{1, 2}, {3, 4}}, false, "stack.collapseAll", Json::object(), {{"changed", 2}},
         "[1 2]c[3 4]c", "Collapse All Stacks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = shown_in_order(6);
        // Stack ids follow the row's order from 1, which is what the "stack" number in the
        // expected results refers to.
        for (std::size_t i = 0; i < c.stacks.size(); ++i) put_stack(s, i + 1, c.stacks[i], c.collapsed);
        const zorva::catalog::Catalog before = s.library.catalog;
        // Counted after the stacks are in place, so the difference below is due to the command
        // alone.
        const std::size_t steps = s.library.stacks.undo.size();
        EXPECT_EQ(run(s, c.command, c.params), c.result);
        EXPECT_EQ(stacks_text(s), c.after);
        // A command that finds nothing to change still succeeds, with a count of 0, but must not
        // add an undo step. There is then nothing of its own to undo, so the undo check is
        // skipped.
        if (!c.label) {
            EXPECT_EQ(s.library.stacks.undo.size(), steps);
            continue;
        }
        EXPECT_EQ(s.library.stacks.undo.size(), steps + 1);
        expect_undo_redo(s, before, c.label);
    }
}

// Two kinds of refusal are covered. Some depend on the selection: setTop names photo 4, which is
// stacked, yet is refused because the selected photo 5 is not. Others come from the parameters:
// split on photo 5 gets past the selection, since 3 is stacked, and fails because 5 is not below
// the top of any stack.
TEST(StackCommands, RefusalsAndEnabledTests) {
    const struct {
        std::string command;
        Json params;
        std::vector<std::uint64_t> selected;
        std::string message;
    } cases[] = {
        {"stack.group", {{"ids", {2}}}, {2}, "invalid parameters for `stack.group`: select at least two photos"},
        {"stack.group", {{"ids", {1, 2}}, {"top", 99}}, {1}, "invalid parameters for `stack.group`: select at least two photos"},
        {"stack.split", {{"id", 3}}, {3}, "invalid parameters for `stack.split`: pick a photo below the top of a stack"},
        {"stack.split", {{"id", 5}}, {3}, "invalid parameters for `stack.split`: pick a photo below the top of a stack"},
        {"stack.ungroup", Json::object(), {}, "no photos selected"},
        {"stack.ungroup", Json::object(), {5}, "no stacked photo selected"},
        {"stack.setTop", {{"id", 4}}, {5}, "no stacked photo selected"},
        {"photo.virtualCopy", Json::object(), {}, "no photos selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + zorva::json::dump_text(c.params));
        Session s = shown_in_order(6);
        put_stack(s, 1, {3, 4}, false);
        // Selects directly and not through run(), which would select the photos named in the
        // parameters and so hide the refusals that depend on the selection. With no photo selected
        // there is no active one either.
        select_ids(s, c.selected, c.selected.empty() ? std::nullopt : std::optional(c.selected.front()));
        const std::string state = state_of(s);
        auto r = s.execute(c.command, c.params);
        ASSERT_FALSE(r);
        // Looks for the text anywhere in the message, so wording around it doesn't matter.
        EXPECT_NE(r.error().message().find(c.message), std::string::npos) << r.error().message();
        // A refused command must leave the session exactly as it was.
        EXPECT_EQ(state_of(s), state);
    }
    // Needs a session of its own, because each one in the loop above has a stack.
    Session none = shown_in_order(2);
    select_ids(none, {1}, 1);
    EXPECT_EQ(message_of(none.execute("stack.expandAll", Json::object())).find("no stacks") != std::string::npos, true);
}

// Once the stack is collapsed, photo 3 lies hidden under photo 2. Both the active photo and the
// selection must move to the top, or later commands would act on a photo the user can't see.
TEST(StackCommands, CollapseMovesTheActivePhotoToTheStacksTop) {
    Session s = shown_in_order(4);
    put_stack(s, 1, {2, 3}, false);
    select_ids(s, {3}, 3);
    run(s, "stack.toggle", Json::object());
    EXPECT_EQ(active_of(s), 2u);
    EXPECT_EQ(numbers(s.library.view.selection), (std::vector<std::uint64_t>{2}));
}

// Photos 1 … n taken at the given seconds after 10:00:00.
Session taken_at(const std::vector<int>& seconds) {
    Session s;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        auto p = samples::photo(i + 1);
        char text[32];
        // Seconds are split into minutes and seconds, so 259 becomes 10:04:19. Values have to stay
        // below 3600, since the hour is fixed.
        std::snprintf(text, sizeof text, "2026:05:01 10:%02d:%02d", seconds[i] / 60, seconds[i] % 60);
        p.captured = text;
        samples::add(s, std::move(p));
    }
    return s;
}

// The gap is measured between neighbours and not from the first photo of a group, so 0, 50 and 100
// form one stack though its ends are 100 s apart. A gap equal to the limit still joins: with 0,
// only photos of the same second do. At 30.5, the step from 0 to 30 joins and the step of 31 to
// the next photo does not.
TEST(AutoStack, GroupsByGapAndPreviewCountsMatch) {
    // A null gap means the parameter is left out. The text "30" has the same effect: read as a
    // number it would part 0 from 45 and 200 from 259, yet both pairs are stacked.
    const struct {
        const char* name;
        std::vector<int> seconds;
        Json gap;
        Json counts;
        std::string after;
    } cases[] = {
        {"50 s chain spans 100 s", {0, 50, 100}, nullptr, {{"photos", 3}, {"stacks", 1}}, "[1 2 3]c"},
        {"gap 0 stacks identical seconds", {0, 0, 1}, 0, {{"photos", 2}, {"stacks", 1}}, "[1 2]c"},
        {"negative gap acts as 0", {0, 0, 1}, -5, {{"photos", 2}, {"stacks", 1}}, "[1 2]c"},
        {"text gap is ignored", {0, 45, 200, 259}, "30", {{"photos", 4}, {"stacks", 2}}, "[1 2]c[3 4]c"},
        {"fractional gap", {0, 30, 61}, 30.5, {{"photos", 2}, {"stacks", 1}}, "[1 2]c"},
        {"nothing close", {0, 100, 200}, nullptr, {{"photos", 0}, {"stacks", 0}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = taken_at(c.seconds);
        Json params = Json::object();
        if (!c.gap.is_null()) params["gap"] = c.gap;
        Json preview = params;
        preview["preview"] = true;
        // Selected up front so that run() has no reason to change the selection. Otherwise the
        // state compared after the preview would differ because of the helper.
        select_ids(s, {1}, 1);
        const std::string state = state_of(s);
        // The preview must report the same counts as the real run that follows, without changing
        // anything.
        EXPECT_EQ(run(s, "stack.auto", preview), c.counts);
        EXPECT_EQ(state_of(s), state);
        const zorva::catalog::Catalog before = s.library.catalog;
        const std::size_t steps = s.library.stacks.undo.size();
        EXPECT_EQ(run(s, "stack.auto", params), c.counts);
        EXPECT_EQ(stacks_text(s), c.after);
        // With no photos close enough, the command succeeds but records no step, so there is
        // nothing to undo.
        if (c.after.empty()) {
            EXPECT_EQ(s.library.stacks.undo.size(), steps);
            continue;
        }
        expect_undo_redo(s, before, "Auto-Stack");
    }
}

// Of seven photos, 1 and 2 are already stacked, 3 is deleted and 7 gets no capture time here. That
// leaves 4, 5 and 6, each 10 s apart, as one new stack. The existing stack is neither extended nor
// collapsed, although photo 2 was taken only 20 s before photo 4.
TEST(AutoStack, LeavesOutStackedDeletedAndUndatedPhotos) {
    Session s = taken_at({0, 10, 20, 30, 40, 50});
    put_stack(s, 1, {1, 2}, false);
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDeleted{zm::PhotoId{3}, true}));
    auto undated = samples::photo(7);
    samples::add(s, undated);
    select_ids(s, {4}, 4);  // one selected photo: the whole view counts
    EXPECT_EQ(run(s, "stack.auto", Json::object()), (Json{{"photos", 3}, {"stacks", 1}}));
    EXPECT_EQ(stacks_text(s), "[1 2][4 5 6]c");
}

}  // namespace
