/*
 * Checks how changes to a photo's develop settings become undo steps, queued operations and
 * history entries, how they spread to other selected photos, and what `json_delta` reports between
 * two JSON values. The tests of edits build a small session, change it through short-lived
 * `DevelopEdits` objects and then read the session's stacks, queue and photos directly. An open
 * drag is kept in the session's `interaction` and not in the object that began it, so begin,
 * changes and end or cancel can each use a new object, but must come in that order. The sync tests
 * set `auto_sync` and the selection before they make the change. The delta tests need no session.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::develop::settings::DevelopSettings;
using zorva::engine::json_delta;
using zorva::engine::Session;

using develop_samples::photo;

// Starts from a copy of the photo's present settings, so a test that calls this repeatedly changes
// the exposure and keeps whatever else is set.
DevelopSettings with_exposure(const Session& s, std::uint64_t id, double exposure) {
    auto doc = *photo(s, id).develop;
    doc.light.exposure = exposure;
    return doc;
}

// Photos 1 to n, photo 1 active.
Session plain_session_of(std::uint64_t n) {
    // Photo 1 is the only one selected. The tests with more photos widen the selection themselves
    // when they need it.
    Session s;
    for (std::uint64_t id = 1; id <= n; ++id) samples::add(s, samples::photo(id));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    return s;
}

TEST(Interaction, ADragOfAHundredMovesIsOneStep) {
    auto s = plain_session_of(1);
    // Counted before the drag, so the test holds whatever history the sample photo starts with.
    const auto history = photo(s, 1).history.size();
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
    // The exposure runs from 0.01 to 1.00, and every move is applied to the photo at once. Only
    // the recording waits for the end of the drag, as the next three checks show.
    for (int i = 1; i <= 100; ++i) ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, with_exposure(s, 1, i * 0.01), "Exposure"));
    EXPECT_TRUE(s.library.queued.empty());
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(photo(s, 1).history.size(), history);

    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.end_interaction());
    EXPECT_FALSE(s.library.interaction);
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo[0].label, "Exposure");
    ASSERT_EQ(s.library.queued.size(), 1u);
    // One operation is queued for the whole drag: a batch that holds the last settings together
    // with the history entry.
    EXPECT_EQ(s.library.queued[0].tag(), "batch");
    ASSERT_EQ(photo(s, 1).history.size(), history + 1);
    EXPECT_EQ(photo(s, 1).history.back().label, "Exposure");
    EXPECT_DOUBLE_EQ(photo(s, 1).develop->light.exposure, 1.0);
    EXPECT_EQ(photo(s, 1).edited, std::string(Session::FIXED_TIME));

    // The one undo has to take back the settings, the history entry and the edit time together.
    // The edit time goes back to unset, not to some earlier time.
    ASSERT_EQ(UndoSteps{s}.undo().value(), "Exposure");
    EXPECT_EQ(photo(s, 1).develop, samples::photo(1).develop);
    EXPECT_EQ(photo(s, 1).history.size(), history);
    EXPECT_EQ(photo(s, 1).edited, std::nullopt);
}

TEST(Interaction, EndingUnchangedOrCancellingRecordsNothing) {
    // Both ways out must leave the session as if there had been no drag: cancelling, and ending
    // after the value was moved back by hand.
    for (const bool cancel : {false, true}) {
        auto s = plain_session_of(1);
        auto start = samples::edited_photo(2, 0.25);
        // A time of its own, so that a stamp left behind by the drag would show. With an unset
        // time, a restore that merely cleared the field would pass too.
        start.edited = "2026-01-02T03:04:05";
        samples::add(s, start);
        s.library.view.active = zm::PhotoId{2};
        ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
        ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{2}, with_exposure(s, 2, 0.9), "Exposure"));
        if (cancel) {
            ASSERT_TRUE(zorva::engine::DevelopEdits{s}.cancel_interaction());
        } else {
            // The photo starts at 0.25, goes to 0.9 and returns. What counts at the end is the
            // difference from the start of the drag, not whether anything moved in between.
            ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{2}, with_exposure(s, 2, 0.25), "Exposure"));
            ASSERT_TRUE(zorva::engine::DevelopEdits{s}.end_interaction());
        }
        EXPECT_FALSE(s.library.interaction) << cancel;
        EXPECT_TRUE(s.library.queued.empty()) << cancel;
        EXPECT_TRUE(s.library.stacks.undo.empty()) << cancel;
        EXPECT_EQ(photo(s, 2).develop, start.develop) << cancel;
        EXPECT_EQ(photo(s, 2).history, start.history) << cancel;
        // The edit time the drag stamped in memory goes back with it: the journal never saw it.
        EXPECT_EQ(photo(s, 2).edited, start.edited) << cancel;
    }
}

TEST(Interaction, BeginNeedsAnActivePhotoAndEndsTheOneBefore) {
    auto s = plain_session_of(2);
    s.library.view.active.reset();
    EXPECT_EQ(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure").error().message(), "no active photo");
    // An id that no photo has is refused like no active photo, and neither attempt may leave an
    // interaction open.
    s.library.view.active = zm::PhotoId{7};
    EXPECT_EQ(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure").error().message(), "no active photo");
    EXPECT_FALSE(s.library.interaction);

    s.library.view.active = zm::PhotoId{1};
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, with_exposure(s, 1, 0.5), "Exposure"));
    // Another photo's change during the drag is a step of its own.
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{2}, with_exposure(s, 2, 0.7), "Exposure"));
    // The one step so far belongs to photo 2. The drag on photo 1 is still open and not on the
    // stack.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    // Beginning again must not lose the open drag: it is ended and recorded first. Its step
    // therefore lies above photo 2's, although the drag began earlier.
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Contrast"));
    EXPECT_EQ(s.library.stacks.undo.size(), 2u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Exposure");
    EXPECT_EQ(s.library.interaction->label, "Contrast");
}

TEST(Interaction, UndoCommandEndsTheDragRedoLeavesItOpen) {
    auto s = plain_session_of(1);
    // Done and undone, this edit leaves a redo entry that sets the exposure to 0.3, which the test
    // needs while a drag is open.
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, with_exposure(s, 1, 0.3), "Exposure"));
    ASSERT_TRUE(UndoSteps{s}.undo());

    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, with_exposure(s, 1, 0.6), "Exposure"));
    // The redo runs in the middle of the drag and moves the photo from 0.6 to 0.3. The one undo
    // step afterwards is the redone edit, not the drag.
    ASSERT_TRUE(s.execute("edit.redo", nullptr));
    EXPECT_TRUE(s.library.interaction);
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    // The undo first records the open drag (0 to where the photo is now), then takes it back.
    EXPECT_EQ(s.execute("edit.undo", nullptr).value(), (json{{"undone", "Exposure"}}));
    EXPECT_FALSE(s.library.interaction);
    EXPECT_EQ(photo(s, 1).develop->light.exposure, 0.0);
    // The redone edit is still on the undo stack; only the step made from the drag was taken back
    // and now waits for redo.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    ASSERT_EQ(s.library.stacks.redo.size(), 1u);
    // On the redo stack, `inverse` holds what a redo would apply. It sets 0.3 and not 0.6, because
    // the drag was recorded with the value the photo had when the undo came.
    EXPECT_DOUBLE_EQ(std::get<zo::SetDevelop>(std::get<zo::Batch>(s.library.stacks.redo[0].inverse.value).ops[0].value)
                         .settings->light.exposure,
                     0.3);
}

TEST(Interaction, NoAutomaticVersionWhileADragIsOpen) {
    auto s = plain_session_of(1);
    samples::add(s, samples::edited_photo(2));
    s.library.view.active = zm::PhotoId{2};
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
    // The call gives no error during a drag, it simply adds no version. The same call after the
    // cancel does add one, which shows that the open drag was the only obstacle.
    zorva::engine::DevelopEdits{s}.auto_version(zm::PhotoId{2});
    EXPECT_TRUE(photo(s, 2).versions.empty());
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.cancel_interaction());
    zorva::engine::DevelopEdits{s}.auto_version(zm::PhotoId{2});
    EXPECT_EQ(photo(s, 2).versions.size(), 1u);
}

TEST(SetDevelop, UnknownPhotoAndSanitisedDocument) {
    auto s = plain_session_of(1);
    EXPECT_EQ(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{9}, DevelopSettings{}, "Exposure").error().message(),
              zorva::catalog::CatalogError::no_such_photo(zm::PhotoId{9}).message());
    // For an unknown photo `develop_op` and `develop_of` come back empty, while `set_develop`
    // answers with the catalog's error.
    EXPECT_FALSE(zorva::engine::DevelopEdits{s}.develop_op(zm::PhotoId{9}, DevelopSettings{}, "Exposure"));
    EXPECT_FALSE(zorva::engine::DevelopReads{s}.develop_of(zm::PhotoId{9}));

    // Far outside any usable exposure, so the stored document can only match the expected one if
    // it was sanitised on the way in.
    auto wild = with_exposure(s, 1, 1e9);
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, wild, "Exposure"));
    auto sane = wild;
    sane.sanitize();
    EXPECT_EQ(*photo(s, 1).develop, sane);
    // The first star opens the optional result, the second the shared settings inside it.
    EXPECT_EQ(**zorva::engine::DevelopReads{s}.develop_of(zm::PhotoId{1}), sane);

    // `develop_op` only builds the operation and doesn't apply it. It also builds one when the
    // photo already has these settings, as it does here after the `set_develop` above.
    const auto op = zorva::engine::DevelopEdits{s}.develop_op(zm::PhotoId{1}, wild, "Exposure");
    ASSERT_TRUE(op);
    // The edit time travels with the settings, and the history entry gets the same sanitised
    // document and the same label, so a later jump to that entry gives what was stored.
    const zo::Batch want{{zo::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(sane), "Exposure", std::string(Session::FIXED_TIME)},
                          zo::PushHistory{zm::PhotoId{1}, {"Exposure", zm::SharedSettings(sane)}}}};
    EXPECT_EQ(*op, zo::Op(want));
}

struct SyncCase {
    const char* name;
    // Not only shown to the user: the label also decides whether a change is synced, as the cases
    // for history and versions show.
    std::string label;
    // A plain function pointer, which works because the lambdas in the table capture nothing.
    void (*change)(DevelopSettings&);
    std::vector<std::uint64_t> selection;
    std::vector<std::uint64_t> synced;  // photos whose settings follow photo 1
};

TEST(AutoSync, CarriesOnlyWhatChangedToTheOtherSelectedPhotos) {
    // Spots stay on the photo they were made on, even when the exposure changed in the same edit
    // goes along. A history jump or a version restore isn't synced at all. "Tone" is shorter than
    // the labels that are held back and must still be synced. Id 9 belongs to no photo and is
    // passed over without stopping the sync to photo 3.
    const SyncCase cases[] = {
        {"ExposureToBoth", "Exposure", [](DevelopSettings& d) { d.light.exposure = 0.7; }, {1, 2, 3}, {2, 3}},
        {"SpotsOnlyNothing", "Spot", [](DevelopSettings& d) { d.spots.emplace_back(); }, {1, 2, 3}, {}},
        {"ExposureAndSpotsOnlyExposure", "Exposure",
         [](DevelopSettings& d) {
             d.light.exposure = 0.7;
             d.spots.emplace_back();
         },
         {1, 2, 3}, {2, 3}},
        {"HistoryJumpNeverSynced", "History: Exposure", [](DevelopSettings& d) { d.light.exposure = 0.7; }, {1, 2, 3}, {}},
        {"VersionRestoreNeverSynced", "Restore Version 1", [](DevelopSettings& d) { d.light.exposure = 0.7; }, {1, 2, 3}, {}},
        {"ShortLabelSynced", "Tone", [](DevelopSettings& d) { d.light.exposure = 0.7; }, {1, 2, 3}, {2, 3}},
        {"OnlyTheActivePhotoSelected", "Exposure", [](DevelopSettings& d) { d.light.exposure = 0.7; }, {1}, {}},
        {"UnknownIdsSkipped", "Exposure", [](DevelopSettings& d) { d.light.exposure = 0.7; }, {1, 9, 3}, {3}},
    };
    for (const auto& c : cases) {
        // Photo 4 is in the library but in no selection, so every case also checks that an
        // unselected photo is left alone.
        auto s = plain_session_of(4);
        s.auto_sync = true;
        s.library.view.selection.clear();
        for (auto id : c.selection) s.library.view.selection.push_back(zm::PhotoId{id});
        auto doc = *photo(s, 1).develop;
        c.change(doc);
        const auto queued = s.library.queued.size();
        ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, doc, c.label)) << c.name;
        EXPECT_EQ(s.library.stacks.undo.size(), 1u) << c.name;
        // The edit and all synced photos share one step and one queued operation, so a single undo
        // can take them back together.
        EXPECT_EQ(s.library.queued.size(), queued + 1) << c.name;
        for (std::uint64_t id = 2; id <= 4; ++id) {
            const bool synced = std::find(c.synced.begin(), c.synced.end(), id) != c.synced.end();
            EXPECT_EQ(photo(s, id).develop->light.exposure, synced ? 0.7 : 0.0) << c.name << " photo " << id;
            EXPECT_TRUE(photo(s, id).develop->spots.empty()) << c.name << " photo " << id;
            // A synced photo gets a history entry of its own; a photo that was not synced gets
            // none.
            EXPECT_EQ(photo(s, id).history.size(), synced ? 1u : 0u) << c.name << " photo " << id;
        }
        // One undo must restore all four photos, not just the active one.
        ASSERT_TRUE(UndoSteps{s}.undo()) << c.name;
        for (std::uint64_t id = 1; id <= 4; ++id)
            EXPECT_EQ(photo(s, id).develop, samples::photo(id).develop) << c.name << " photo " << id;
    }
}

TEST(AutoSync, APhotoAlreadyThereGetsNoOperationAndOffOrInactiveSyncsNothing) {
    auto s = plain_session_of(3);
    s.auto_sync = true;
    s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    // Applied straight to the catalog, this brings photo 3 to 0.7 without an undo step, a queued
    // operation or a history entry, so the later counts show the sync alone.
    ASSERT_TRUE(s.library.catalog.apply(
        zo::SetDevelop{zm::PhotoId{3}, zm::SharedSettings(with_exposure(s, 3, 0.7)), "x", std::nullopt}));
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, with_exposure(s, 1, 0.7), "Exposure"));
    const auto& batch = std::get<zo::Batch>(s.library.queued.back().value);
    ASSERT_EQ(batch.ops.size(), 2u);  // the edit and photo 2's, nothing for photo 3
    EXPECT_EQ(photo(s, 3).history.size(), 0u);

    // Another photo than the active one, or sync off: the change stays on that photo.
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{2}, with_exposure(s, 2, 0.1), "Exposure"));
    // Photo 1 is still the active one, so a change to photo 2 isn't carried over to it even though
    // both are selected and sync is on.
    EXPECT_DOUBLE_EQ(photo(s, 1).develop->light.exposure, 0.7);
    s.auto_sync = false;
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.set_develop(zm::PhotoId{1}, with_exposure(s, 1, 0.2), "Exposure"));
    // Photo 2 keeps its 0.1 although photo 1 went to 0.2, because the selection alone syncs
    // nothing once `auto_sync` is off.
    EXPECT_DOUBLE_EQ(photo(s, 2).develop->light.exposure, 0.1);
}

TEST(JsonDelta, WhatDiffers) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* delta;  // null: none
    };
    // Objects are compared member by member and give only what differs, while an array that
    // differs anywhere is taken whole. An integer and a float of the same value count as
    // different. A member that vanished is not reported, so a delta can't express a removal, and a
    // new member that is null counts as missing.
    const Case cases[] = {
        {"NestedMemberAndNewMember", R"({"a":1,"b":{"c":2,"d":3}})", R"({"a":1,"b":{"c":2,"d":4},"e":[1]})",
         R"({"b":{"d":4},"e":[1]})"},
        {"EqualObjects", R"({"a":1,"b":{"c":[1,2]}})", R"({"b":{"c":[1,2]},"a":1})", nullptr},
        {"VanishedMemberGivesNothing", R"({"a":1,"b":2})", R"({"a":1})", nullptr},
        {"IntegerAndFloatDiffer", "1", "1.0", "1.0"},
        {"FloatAndIntegerDiffer", R"({"x":2.0})", R"({"x":2})", R"({"x":2})"},
        {"EqualFloats", R"({"x":0.5})", R"({"x":0.5})", nullptr},
        {"NegativeIntegers", "-3", "-3", nullptr},
        {"ArrayTakenWhole", R"({"p":[1,2,3]})", R"({"p":[1,5,3]})", R"({"p":[1,5,3]})"},
        {"ArrayOfIntegerVersusFloat", "[1]", "[1.0]", "[1.0]"},
        {"KindChange", R"({"a":"1"})", R"({"a":1})", R"({"a":1})"},
        {"NullNewMemberAgainstMissing", R"({})", R"({"a":null})", nullptr},
        {"ObjectReplacingScalar", "3", R"({"a":1})", R"({"a":1})"},
        {"EmptyObjectNoDelta", R"({"a":1})", R"({})", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = json_delta(zorva::json::parse_text(c.before), zorva::json::parse_text(c.after));
        if (!c.delta) {
            // The text after `<<` is evaluated only when the check fails, so an empty `got` isn't
            // read here.
            EXPECT_FALSE(got) << c.name << ": " << zorva::json::dump_text(*got);
            continue;
        }
        ASSERT_TRUE(got) << c.name;
        // Compared as text because the JSON library treats 1 and 1.0 as equal, which would hide
        // the cases about the kind of number.
        EXPECT_EQ(zorva::json::dump_text(*got), zorva::json::dump_text(zorva::json::parse_text(c.delta))) << c.name;
    }
}

}  // namespace
