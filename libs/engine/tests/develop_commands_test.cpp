/*
 * Runs the develop, version and history commands on small sample sessions and reads back the
 * photo, the undo stack and the queued catalog ops. A command first passes its enabled test, then
 * has its parameters read, and only then edits; a refusal at either stage must leave the session
 * as it was. An edit outside an interaction adds one undo step however many photos it covers,
 * while an open interaction holds back steps and queued ops until it ends. History tests depend on
 * the cursor, which is empty while the photo stands at its latest step. The first tests compare
 * the command table with a JSON list, position by position.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/controls.h"
#include "zorva/engine/cmd/develop/develop.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace {

namespace cmd = zorva::engine::cmd;
namespace dev = zorva::engine::cmd::develop;
namespace controls = zorva::develop::controls;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::WbMode;
using zorva::engine::EngineError;
using zorva::engine::Session;

using develop_samples::doc;
using develop_samples::fails;
using develop_samples::ok;
using develop_samples::photo;
using develop_samples::raw_photo;
using develop_samples::session_of;

// Changes a copy of the document and wraps it as new settings, so the settings the photo came with
// keep their process number.
zm::Photo on_process(zm::Photo p, std::uint32_t process) {
    auto d = *p.develop;
    d.process.number = process;
    p.develop = zm::SharedSettings(d);
    return p;
}

// ---- the rows ----

TEST(DevelopRows, MatchTheirTableRowForRow) {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/develop_rows.json");
    const auto rows = zorva::json::parse_text(std::string(std::istreambuf_iterator<char>(in), {}));
    const auto specs = dev::specs();
    // These must stop the test, since the loop below indexes `specs` with positions taken from
    // `rows`.
    ASSERT_EQ(rows.size(), 52u);
    ASSERT_EQ(specs.size(), rows.size());

    // Maps the names used in the JSON rows to the functions themselves. `at` throws for a name
    // that isn't listed, so a row with a new enabled test needs an entry here too.
    const std::map<std::string, cmd::EnabledTest> tests = {
        {"has_active", cmd::has_active},
        {"has_selection", cmd::has_selection},
        {"has_clipboard", cmd::has_clipboard},
        {"always", cmd::always},
        {"has_outdated_process", dev::has_outdated_process},
        {"has_history_before", dev::has_history_before},
        {"has_history_after", dev::has_history_after},
    };
    Session s;
    const auto table = cmd::command_specs();
    const auto infos = s.commands();
    // The group follows "edit.undo", "edit.redo" and the 67 library commands.
    constexpr std::size_t AT = 69;
    // Row 0 is expected at table position 69 and row 51 at position 120. A command added ahead of
    // this group shifts them all, and AT has to follow.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const auto& spec = specs[i];
        SCOPED_TRACE(row["id"].get<std::string>());
        EXPECT_EQ(spec.id, row["id"].get<std::string>());
        EXPECT_EQ(spec.label, row["label"].get<std::string>());
        EXPECT_EQ(spec.params, row["params"].get<std::string>());
        // A null in the JSON stands for no shortcut. Presence is compared first, so the text is
        // read only when the spec has one.
        EXPECT_EQ(spec.shortcut.has_value(), !row["shortcut"].is_null());
        if (spec.shortcut) EXPECT_EQ(*spec.shortcut, row["shortcut"].get<std::string>());
        EXPECT_EQ(std::vector<std::string>(spec.menu.begin(), spec.menu.end()), row["menu"].get<std::vector<std::string>>());
        EXPECT_EQ(spec.enabled, tests.at(row["enabled"].get<std::string>()));
        EXPECT_TRUE(spec.record);
        // `develop.updateProcess` is the one row here that may run on named photos when its
        // enabled test would refuse.
        EXPECT_EQ(spec.by_ids, spec.id == "develop.updateProcess");

        EXPECT_EQ(table[AT + i].id, spec.id);
        const auto& info = infos[AT + i];
        EXPECT_EQ(info.id, row["id"]);
        EXPECT_EQ(info.label, row["label"]);
        EXPECT_EQ(json(info.menu), row["menu"]);
        // A missing shortcut is turned into JSON null to compare equal with the row.
        EXPECT_EQ(info.shortcut ? json(*info.shortcut) : json(), row["shortcut"]);
        EXPECT_EQ(info.params, row["params"]);
    }
}

TEST(DevelopRows, EveryRowHasItsHandler) {
    for (const auto& spec : dev::specs()) EXPECT_NE(spec.run, nullptr) << spec.id;
}

// ---- enabled tests ----

TEST(DevelopEnabled, OutdatedProcessAndHistorySteps) {
    Session s;
    samples::add(s, on_process(samples::photo(1), 1));
    samples::add(s, samples::photo(2));
    // Photo 1 is outdated, but with neither a selection nor an active photo there is nothing to
    // look at, and the refusal says so.
    EXPECT_EQ(dev::has_outdated_process(s).error().message, "no photos selected");
    s.library.view.active = zm::PhotoId{1};
    EXPECT_TRUE(dev::has_outdated_process(s));
    // The active photo counts only while nothing is selected.
    s.library.view.selection = {zm::PhotoId{2}};
    EXPECT_EQ(dev::has_outdated_process(s).error().message, "already on the current process (version 2)");
    // Photo 9 isn't in the session and is passed over. One outdated photo in the selection is
    // enough to enable the command.
    s.library.view.selection = {zm::PhotoId{9}, zm::PhotoId{1}};
    EXPECT_TRUE(dev::has_outdated_process(s));

    EXPECT_EQ(dev::has_history_before(s).error().message, "at the first History step");
    EXPECT_EQ(dev::has_history_after(s).error().message, "at the latest History step");
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 1}});
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 2}});
    // Two edits leave steps 0 and 1 with the photo at step 1, so only going back is possible.
    // `history.previous` moves it to step 0, which reverses both answers.
    EXPECT_TRUE(dev::has_history_before(s));
    EXPECT_EQ(dev::has_history_after(s).error().message, "at the latest History step");
    ok(s, "history.previous", json::object());
    EXPECT_TRUE(dev::has_history_after(s));
    EXPECT_FALSE(dev::has_history_before(s));
    EXPECT_EQ(fails(s, "history.previous", json::object()),
              "command `history.previous` is not available right now: at the first History step");
    // An active id that the catalog doesn't hold refuses both directions instead of failing.
    s.library.view.active = zm::PhotoId{42};
    EXPECT_FALSE(dev::has_history_before(s));
    EXPECT_FALSE(dev::has_history_after(s));
}

// ---- shared readers ----

TEST(DevelopReaders, NamedPhotosAndNumbers) {
    auto s = session_of(3);
    // `error` is null for the rows that must succeed. The limit counts different ids: {3, 1, 3, 1}
    // passes with a library of three, while {1, 2, 3, 4} is refused for its count before photo 4
    // is looked up. A null `ids` counts as absent and lets `id` speak, but an empty list doesn't.
    const struct {
        const char* name;
        json params;
        std::vector<std::uint64_t> ids;
        const char* error;
    } cases[] = {
        {"ids_in_order_each_once", {{"ids", {3, 1, 3, 1}}}, {3, 1}, nullptr},
        {"id_alone", {{"id", 2}}, {2}, nullptr},
        {"null_ids_fall_to_id", {{"ids", nullptr}, {"id", 2}}, {2}, nullptr},
        {"ids_not_a_list", {{"ids", "1"}}, {}, "`ids` must be photo ids (whole numbers)"},
        {"empty_list", {{"ids", json::array()}}, {}, "`ids` names no photos"},
        {"nothing", json::object(), {}, "`ids` names no photos"},
        {"missing_photo", {{"ids", {1, 42}}}, {}, "no such photo 42"},
        {"text", {{"ids", {"a"}}}, {}, "`ids` must be photo ids (whole numbers)"},
        {"fraction", {{"ids", {1.5}}}, {}, "`ids` must be photo ids (whole numbers)"},
        {"more_than_the_library", {{"ids", {1, 2, 3, 4}}}, {}, "`ids` names more photos than the library holds (3)"},
        {"negative", {{"id", -1}}, {}, "no such photo -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = dev::named_photos(s, "develop.updateProcess", c.params);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), fmt::format("invalid parameters for `develop.updateProcess`: {}", c.error));
            // A refused result holds no ids, so the checks below are only for the rows that
            // succeed.
            continue;
        }
        ASSERT_TRUE(r);
        std::vector<std::uint64_t> got;
        for (const auto id : *r) got.push_back(id.value);
        EXPECT_EQ(got, c.ids);
    }

    // `numbers` is all or nothing: one null entry spoils the whole list. An empty array gives an
    // empty list, which callers can tell from the missing result they get for an object or a null
    // pointer.
    const json one_two = {1, 2.5}, with_null = {1, nullptr}, empty = json::array(), object = json::object();
    EXPECT_EQ(dev::numbers(&one_two), (std::vector<double>{1.0, 2.5}));
    EXPECT_EQ(dev::numbers(&with_null), std::nullopt);
    EXPECT_EQ(dev::numbers(&empty), std::vector<double>{});
    EXPECT_EQ(dev::numbers(&object), std::nullopt);
    EXPECT_EQ(dev::numbers(nullptr), std::nullopt);
}

// ---- parameter errors, in the order the commands check them ----

TEST(DevelopCommands, ParameterErrors) {
    // Several rows hold two mistakes, and the message fixes which is reported. `develop.adjust`
    // with `zzz` and no delta complains about the control, and `version.rename` with a blank name
    // and index 9 complains about the name. `update_all_current` shows that named photos which are
    // already current end in the enabled test's text as well. A whole float such as 3.0 is no
    // photo id.
    const struct {
        const char* name;
        const char* id;
        json params;
        const char* message;
    } cases[] = {
        {"set_text_value_before_unknown_key", "develop.set", {{"values", {{"b", "x"}, {"zzz", 1}}}},
         "invalid parameters for `develop.set`: `b` must be a number"},
        {"set_empty_values", "develop.set", {{"values", json::object()}},
         "invalid parameters for `develop.set`: give `control`+`value` or `values`"},
        {"set_control_without_value", "develop.set", {{"control", "light.exposure"}},
         "invalid parameters for `develop.set`: give `control`+`value` or `values`"},
        {"set_unknown_control", "develop.set", {{"control", "light.zzz"}, {"value", 1}},
         "invalid parameters for `develop.set`: unknown control `light.zzz`"},
        {"set_unknown_key_in_values", "develop.set", {{"values", {{"light.exposure", 1}, {"zzz", 2}}}},
         "invalid parameters for `develop.set`: unknown control `zzz`"},
        {"adjust_no_control", "develop.adjust", {{"control", 5}, {"delta", 1}},
         "invalid parameters for `develop.adjust`: missing control"},
        {"adjust_unknown_before_delta", "develop.adjust", {{"control", "zzz"}},
         "invalid parameters for `develop.adjust`: unknown control"},
        {"adjust_no_delta", "develop.adjust", {{"control", "light.exposure"}, {"delta", "1"}},
         "invalid parameters for `develop.adjust`: missing number `delta`"},
        {"merge_no_settings", "develop.merge", {{"label", "x"}},
         "invalid parameters for `develop.merge`: missing settings"},
        {"reset_bad_ids", "develop.reset", {{"ids", {3, "x"}}},
         "invalid parameters for `develop.reset`: `ids` must be photo ids (whole numbers)"},
        {"reset_float_id", "develop.reset", {{"ids", {3.0}}},
         "invalid parameters for `develop.reset`: `ids` must be photo ids (whole numbers)"},
        {"update_ids_not_a_list", "develop.updateProcess", {{"ids", 3}},
         "invalid parameters for `develop.updateProcess`: `ids` must be photo ids (whole numbers)"},
        {"update_missing_photo", "develop.updateProcess", {{"id", 99}},
         "invalid parameters for `develop.updateProcess`: no such photo 99"},
        {"update_all_current", "develop.updateProcess", {{"ids", {2}}},
         "command `develop.updateProcess` is not available right now: already on the current process (version 2)"},
        {"reset_section_missing", "develop.resetSection", json::object(),
         "invalid parameters for `develop.resetSection`: missing `section`"},
        {"reset_control_missing", "develop.resetControl", {{"control", nullptr}},
         "invalid parameters for `develop.resetControl`: missing control"},
        {"reset_control_unknown", "develop.resetControl", {{"control", "x"}},
         "invalid parameters for `develop.resetControl`: unknown control"},
        {"section_enabled_not_text", "develop.sectionEnabled", {{"section", 3}},
         "invalid parameters for `develop.sectionEnabled`: missing section"},
        {"version_restore_none", "version.restore", {{"index", 0}},
         "invalid parameters for `version.restore`: no such version"},
        {"version_delete_no_index", "version.delete", json::object(),
         "invalid parameters for `version.delete`: missing number `index`"},
        {"version_delete_negative", "version.delete", {{"index", -1}},
         "invalid parameters for `version.delete`: `index` must be a whole number from 0, not -1"},
        {"version_rename_blank_before_index", "version.rename", {{"name", "  "}, {"index", 9}},
         "invalid parameters for `version.rename`: missing name"},
        {"version_rename_beyond", "version.rename", {{"name", "a"}, {"index", 0}},
         "invalid parameters for `version.rename`: no such version"},
        {"version_update_beyond", "version.update", {{"index", 0}},
         "invalid parameters for `version.update`: no such version"},
        {"history_restore_beyond", "history.restore", {{"index", 5}},
         "invalid parameters for `history.restore`: no such step"},
        {"history_restore_fraction", "history.restore", {{"index", 0.5}},
         "invalid parameters for `history.restore`: `index` must be a whole number from 0, not 0.5"},
        {"history_next_at_latest", "history.next", json::object(),
         "command `history.next` is not available right now: at the latest History step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new session, so the empty stacks checked below belong to that one
        // command.
        auto s = session_of(2);
        const auto before = photo(s, 1);
        EXPECT_EQ(fails(s, c.id, c.params), c.message);
        // A refused command leaves no trace: the photo, undo stack, catalog queue and command
        // journal are all as they were.
        EXPECT_EQ(photo(s, 1), before);
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_TRUE(s.library.queued.empty());
        EXPECT_TRUE(s.command_journal().empty());
    }
}

TEST(DevelopCommands, ReaderTextsArePassedOn) {
    auto s = session_of(1);
    const auto section = fails(s, "develop.resetSection", {{"section", "foo"}});
    // Only the start of the text and one of the listed section names are compared, so the reader
    // may word or order the remainder differently.
    EXPECT_TRUE(section.starts_with("invalid parameters for `develop.resetSection`: unknown variant `foo`")) << section;
    EXPECT_NE(section.find("`redEye`"), std::string::npos) << section;
    // `light` must be an object, so a plain number there makes the settings reader fail on the
    // type.
    const auto merged = fails(s, "develop.merge", {{"settings", {{"light", 5}}}});
    EXPECT_TRUE(merged.starts_with("invalid parameters for `develop.merge`: invalid type")) << merged;
}

TEST(DevelopCommands, NoActivePhotoIsRefusedByTheEnabledTest) {
    auto s = session_of(1);
    s.library.view.active.reset();
    s.library.view.selection.clear();
    for (const char* id : {"develop.set", "develop.adjust", "version.create", "develop.beginInteraction"}) {
        // The `ids` given here don't help: these commands still need an active photo, unlike
        // `develop.updateProcess`.
        EXPECT_EQ(fails(s, id, {{"ids", {1}}}), fmt::format("command `{}` is not available right now: no photo selected", id));
    }
}

// ---- values ----

TEST(DevelopSet, TemperatureOfAnAsShotPhotoKeepsTheAsShotTint) {
    auto s = session_of(1);
    ASSERT_EQ(doc(s, 1).wb.mode, WbMode::AsShot);
    // The document starts as shot, so writing a temperature has to switch the mode to custom. The
    // tint must then be filled from the as-shot value, 7, or the picture would change colour along
    // an axis nobody touched.
    ok(s, "develop.set", {{"control", "wb.temp"}, {"value", 5000}});
    EXPECT_EQ(doc(s, 1).wb.mode, WbMode::Custom);
    EXPECT_DOUBLE_EQ(doc(s, 1).wb.temp, 5000.0);
    EXPECT_DOUBLE_EQ(doc(s, 1).wb.tint, 7.0);
    EXPECT_EQ(s.library.stacks.undo.back().label, controls::find("wb.temp")->label);
}

TEST(DevelopSet, ClampsLabelsAndTurnsTheCrop) {
    auto s = session_of(1);
    const auto* exposure = controls::find("light.exposure");
    // A value beyond the range is clamped to the control's maximum, not refused. With a single
    // control, the step takes that control's label.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", exposure->max + 100}});
    EXPECT_EQ(doc(s, 1).light.exposure, exposure->max);
    EXPECT_EQ(s.library.stacks.undo.back().label, exposure->label);

    // `control` with `value` and the `values` map are applied together in one step. Two controls
    // have no common label, so the step is called `Edit`.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 1}, {"values", {{"light.contrast", 10}}}});
    EXPECT_EQ(s.library.stacks.undo.back().label, "Edit");
    EXPECT_EQ(doc(s, 1).light.exposure, 1.0);
    // A key given twice: the later pair wins.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 2}, {"values", {{"light.exposure", 0.5}}}});
    EXPECT_EQ(doc(s, 1).light.exposure, 0.5);

    // The full-frame crop no longer fits once turned: it shrinks about its centre.
    ok(s, "develop.set", {{"control", "crop.angle"}, {"value", 10}});
    const auto& g = doc(s, 1).crop.geometry;
    EXPECT_DOUBLE_EQ(g.angle, 10.0);
    EXPECT_TRUE(g.is_within_image(6000, 4000));
    // The crop rectangle is in fractions of the frame, so a full frame is 1.0 wide with its centre
    // at 0.5. After the turn by 10 degrees the centre stays and the width drops below 1.0.
    EXPECT_NEAR((g.rect.x0 + g.rect.x1) / 2, 0.5, 1e-9);
    EXPECT_LT(g.rect.x1 - g.rect.x0, 1.0);
    // A small crop that still fits stays.
    auto small = doc(s, 1);
    small.crop.geometry.rect = {0.4, 0.4, 0.6, 0.6};
    // Sets the small crop through the catalog op, keeping the angle of 10 already there. The
    // change to 5 degrees must then leave the rectangle exactly equal, which shows that fitting
    // happens only when the crop sticks out.
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(small), "x", std::nullopt}));
    ok(s, "develop.set", {{"control", "crop.angle"}, {"value", 5}});
    EXPECT_DOUBLE_EQ(doc(s, 1).crop.geometry.angle, 5.0);
    EXPECT_EQ(doc(s, 1).crop.geometry.rect, small.crop.geometry.rect);
}

TEST(DevelopSet, NamedPhotosChangeInOneStep) {
    auto s = session_of(8);
    const auto active = photo(s, 1);
    // One bad entry refuses the whole command, so photo 4, named ahead of it, isn't changed
    // either.
    EXPECT_EQ(fails(s, "develop.set", {{"control", "light.exposure"}, {"value", 1}, {"ids", {4, "x", 7}}}),
              "invalid parameters for `develop.set`: `ids` must be photo ids (whole numbers)");
    EXPECT_TRUE(s.library.stacks.undo.empty());
    // Repeats count once and the missing photo 99 is skipped. That is looser than `named_photos`,
    // which refuses an id the library doesn't hold.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 1}, {"ids", {4, 7, 4, 99, 7}}});
    EXPECT_EQ(doc(s, 4).light.exposure, 1.0);
    EXPECT_EQ(doc(s, 7).light.exposure, 1.0);
    // With `ids` given, the active photo is left alone unless it is named.
    EXPECT_EQ(photo(s, 1), active);
    EXPECT_EQ(doc(s, 5).light.exposure, 0.0);
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    ASSERT_EQ(s.library.queued.size(), 1u);
    EXPECT_EQ(s.library.queued[0].tag(), "batch");
    EXPECT_EQ(photo(s, 4).history.back().label, controls::find("light.exposure")->label);
    // A single undo takes both photos back, since they were changed in one step.
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_EQ(doc(s, 4).light.exposure, 0.0);
    EXPECT_EQ(doc(s, 7).light.exposure, 0.0);
}

TEST(DevelopSet, ThousandNamedPhotosAreOneBatchAndOneStep) {
    Session s;
    json ids = json::array();
    for (std::uint64_t id = 1; id <= 1000; ++id) {
        samples::add(s, samples::photo(id));
        ids.push_back(id);
    }
    // Naming photos doesn't replace the enabled test for `develop.set`, so one of them has to be
    // active.
    s.library.view.active = zm::PhotoId{1};
    ok(s, "develop.set", {{"values", {{"light.exposure", 1}, {"light.contrast", 5}}}, {"ids", ids}});
    // Two controls on a thousand photos still give one undo step and one queued op, so the whole
    // edit is undone and stored as a unit.
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    ASSERT_EQ(s.library.queued.size(), 1u);
    EXPECT_EQ(s.library.queued[0].tag(), "batch");
    EXPECT_EQ(doc(s, 1000).light.contrast, 5.0);
}

TEST(DevelopSet, OnePhotoNamedAHundredThousandTimesChangesOnce) {
    auto s = session_of(3);
    const auto history = photo(s, 1).history.size();
    json ids = json::array();
    // The list is far longer than the library of three, yet it names one photo. The command has to
    // drop the repeats before it builds ops; otherwise the batch and the history would grow with
    // the list.
    for (int i = 0; i < 100'000; ++i) ids.push_back(1);
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 1}, {"ids", std::move(ids)}});
    EXPECT_EQ(doc(s, 1).light.exposure, 1.0);
    EXPECT_EQ(photo(s, 1).history.size(), history + 1);
    ASSERT_EQ(s.library.queued.size(), 1u);
    // `get_if` gives null when the queued op is of another kind, so the assertion has to come
    // before the batch is read.
    const auto* batch = std::get_if<zo::Batch>(&s.library.queued[0].value);
    ASSERT_TRUE(batch);
    EXPECT_LE(batch->ops.size(), 2u);  // the document and its history step, once
}

TEST(DevelopAdjust, NudgesFromTheCurrentValue) {
    auto s = session_of(1);
    ok(s, "develop.adjust", {{"control", "wb.temp"}, {"delta", 100}});
    // The nudge starts from the as-shot temperature, 5200, and ends at 5300. As with
    // `develop.set`, the tint of 7 is carried over and the mode becomes custom.
    EXPECT_DOUBLE_EQ(doc(s, 1).wb.temp, 5300.0);
    EXPECT_DOUBLE_EQ(doc(s, 1).wb.tint, 7.0);
    EXPECT_EQ(doc(s, 1).wb.mode, WbMode::Custom);
    ok(s, "develop.adjust", {{"control", "light.exposure"}, {"delta", 0.25}});
    ok(s, "develop.adjust", {{"control", "light.exposure"}, {"delta", 0.25}});
    EXPECT_DOUBLE_EQ(doc(s, 1).light.exposure, 0.5);
    // Each nudge is its own step, even the two equal ones in a row on the same control.
    EXPECT_EQ(s.library.stacks.undo.size(), 3u);
}

TEST(DevelopMerge, LabelsAndClamping) {
    auto s = session_of(1);
    // An empty label is kept as given, while a label that isn't text falls back to `Edit`. Merged
    // values are clamped like single ones: 99 ends at the control's maximum.
    ok(s, "develop.merge", {{"settings", {{"light", {{"exposure", 99}}}}}, {"label", ""}});
    EXPECT_EQ(s.library.stacks.undo.back().label, "");
    EXPECT_EQ(doc(s, 1).light.exposure, controls::find("light.exposure")->max);
    ok(s, "develop.merge", {{"settings", {{"light", {{"exposure", 1}}}}}, {"label", 5}});
    EXPECT_EQ(s.library.stacks.undo.back().label, "Edit");
    EXPECT_EQ(doc(s, 1).light.exposure, 1.0);
}

TEST(DevelopReset, ImportLookOrCameraDefaultsOnTheCurrentProcess) {
    Session s;
    samples::add(s, on_process(samples::edited_photo(1), 1));
    auto looked = samples::photo(2);
    // Borrows the settings of an edited sample as the import look, so photo 2 has exposure 0.7 to
    // return to.
    looked.import_look = samples::edited_photo(2, 0.7).develop;
    samples::add(s, looked);
    s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
    // Without `ids` the reset covers the selection. Photo 1 goes to the defaults and moves from
    // process 1 to 2, while photo 2 returns to its look at 0.7. Both share one undo step.
    ok(s, "develop.reset", json::object());
    EXPECT_EQ(doc(s, 1).process.number, 2u);
    EXPECT_EQ(doc(s, 1).light.exposure, 0.0);
    EXPECT_EQ(doc(s, 2).light.exposure, 0.7);
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Reset");

    // An empty list still makes one step that changes nothing.
    const auto before = s.library.catalog.photos();
    // `develop.updateProcess` refuses an empty list as naming no photos, but reset accepts it.
    // Comparing whole photos also proves that no history step was added.
    ok(s, "develop.reset", {{"ids", json::array()}});
    EXPECT_EQ(s.library.stacks.undo.size(), 2u);
    EXPECT_EQ(s.library.catalog.photos(), before);
}

TEST(DevelopUpdateProcess, NamedPhotosSkipTheEnabledTest) {
    Session s;
    samples::add(s, on_process(samples::edited_photo(1, 0.3), 1));
    samples::add(s, samples::photo(2));
    s.library.view.selection = {zm::PhotoId{2}};
    s.library.view.active = zm::PhotoId{2};
    // The selection holds only photo 2, which is current, so the enabled test refuses. Naming
    // photos 1 and 2 gets past it.
    EXPECT_EQ(fails(s, "develop.updateProcess", json::object()),
              "command `develop.updateProcess` is not available right now: already on the current process (version 2)");
    // `changed` counts the photos that were really updated: photo 2 is named but already current,
    // so the answer is 1. The edits are kept, with exposure still at 0.3.
    EXPECT_EQ(ok(s, "develop.updateProcess", {{"ids", {1, 2}}}), (json{{"changed", 1}, {"process", 2}}));
    EXPECT_EQ(doc(s, 1).process.number, 2u);
    EXPECT_EQ(doc(s, 1).light.exposure, 0.3);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Update to Current Process");
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_EQ(doc(s, 1).process.number, 1u);
}

TEST(DevelopSections, ResetSectionControlAndSwitch) {
    auto s = session_of(1);
    const controls::ControlSpec* bw = nullptr;
    for (const auto& c : controls::CONTROLS) {
        // Picks a mixer control whose minimum lies below its default, so that setting it to the
        // minimum is a real change for the reset to take back.
        if (c.section == controls::Section::BwMix && c.min < c.default_value) bw = &c;
    }
    ASSERT_NE(bw, nullptr);
    ok(s, "develop.set", {{"control", std::string(bw->id)}, {"value", bw->min}});
    ok(s, "develop.resetSection", {{"section", "bwMix"}});
    EXPECT_EQ(controls::get(doc(s, 1), bw->id), bw->default_value);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Reset B&W Mixer");

    ok(s, "develop.set", {{"control", "wb.temp"}, {"value", 4000}});
    ok(s, "develop.resetControl", {{"control", "wb.temp"}});
    EXPECT_EQ(doc(s, 1).wb.temp, controls::find("wb.temp")->default_value);
    // Resetting the temperature restores its default number only. The mode stays custom and
    // doesn't return to as shot.
    EXPECT_EQ(doc(s, 1).wb.mode, WbMode::Custom);

    ok(s, "develop.sectionEnabled", {{"section", "detail"}, {"enabled", false}});
    EXPECT_EQ(doc(s, 1).disabled_sections(), std::vector<std::string>{"detail"});
    // An `enabled` that isn't a boolean counts as true, so "no" switches the section back on.
    ok(s, "develop.sectionEnabled", {{"section", "detail"}, {"enabled", "no"}});
    EXPECT_TRUE(doc(s, 1).disabled_sections().empty());
    EXPECT_EQ(s.library.stacks.undo.back().label, "Toggle Section");
}

// ---- versions and history ----

TEST(DevelopVersions, CreateRenameUpdateRestoreDelete) {
    auto s = session_of(1);
    ok(s, "version.create", json::object());
    // An empty name is accepted on creation, though `version.rename` refuses a blank one. It still
    // counts for the numbering: the next unnamed version is the third, so it becomes `Version 3`.
    ok(s, "version.create", {{"name", ""}});
    ok(s, "version.create", json::object());
    ASSERT_EQ(photo(s, 1).versions.size(), 3u);
    EXPECT_EQ(photo(s, 1).versions[0].name, "Version 1");
    EXPECT_EQ(photo(s, 1).versions[1].name, "");
    EXPECT_EQ(photo(s, 1).versions[2].name, "Version 3");
    EXPECT_EQ(photo(s, 1).versions[0].created, Session::FIXED_TIME);
    EXPECT_FALSE(photo(s, 1).versions[0].automatic);

    // The new name is trimmed at both ends before it is stored.
    ok(s, "version.rename", {{"index", 1}, {"name", "  Warm "}});
    EXPECT_EQ(photo(s, 1).versions[1].name, "Warm");
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 1}});
    // Replaces the settings of the version with the current document and leaves its name as it
    // was.
    ok(s, "version.update", {{"index", 1}});
    EXPECT_EQ(photo(s, 1).versions[1].settings->light.exposure, 1.0);
    EXPECT_EQ(photo(s, 1).versions[1].name, "Warm");

    // Version 1 was made before the exposure edit, so restoring it returns exposure to 0. The
    // label is built from the version's name and goes to both the undo stack and the history.
    ok(s, "version.restore", {{"index", 0}});
    EXPECT_EQ(doc(s, 1).light.exposure, 0.0);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Restore Version 1");
    EXPECT_EQ(photo(s, 1).history.back().label, "Restore Version 1");

    // With three versions, 3 is the first index past the end.
    EXPECT_EQ(fails(s, "version.delete", {{"index", 3}}), "invalid parameters for `version.delete`: no such version");
    ok(s, "version.delete", {{"index", 0}});
    ASSERT_EQ(photo(s, 1).versions.size(), 2u);
    // Deleting index 0 moves the later versions down by one, so an index kept from before then
    // points to another version.
    EXPECT_EQ(photo(s, 1).versions[0].name, "Warm");
    EXPECT_EQ(s.library.stacks.undo.back().label, "Delete Version");
    // Three creates, a rename, an edit, an update, a restore and a delete make eight; the refused
    // delete adds nothing.
    EXPECT_EQ(s.library.stacks.undo.size(), 8u);
}

TEST(DevelopHistory, RestoreMovesTheCursorAndAnEditDropsLaterSteps) {
    auto s = session_of(1);
    for (double v : {1.0, 2.0, 3.0}) ok(s, "develop.set", {{"control", "light.exposure"}, {"value", v}});
    ASSERT_EQ(photo(s, 1).history.size(), 3u);
    // Restoring only moves the cursor: all three steps stay, and none is added for the restore
    // itself.
    ok(s, "history.restore", {{"index", 0}});
    EXPECT_EQ(photo(s, 1).history_cursor, 0u);
    EXPECT_EQ(doc(s, 1).light.exposure, 1.0);
    const auto label = fmt::format("History: {}", controls::find("light.exposure")->label);
    EXPECT_EQ(s.library.stacks.undo.back().label, label);
    EXPECT_EQ(photo(s, 1).history.size(), 3u);
    ok(s, "history.next", json::object());
    EXPECT_EQ(photo(s, 1).history_cursor, 1u);
    ok(s, "history.restore", {{"index", 2}});
    // Step 2 is the last, so the cursor is emptied instead of being set to 2.
    EXPECT_EQ(photo(s, 1).history_cursor, std::nullopt);
    ok(s, "history.previous", json::object());
    ok(s, "history.previous", json::object());
    EXPECT_EQ(photo(s, 1).history_cursor, 0u);
    ASSERT_TRUE(UndoSteps{s}.undo());
    // Cursor moves are undo steps too. The second `history.previous` went from 1 to 0, so undoing
    // it returns to step 1 and exposure 2.
    EXPECT_EQ(photo(s, 1).history_cursor, 1u);
    EXPECT_EQ(doc(s, 1).light.exposure, 2.0);

    // The edit is made at step 1, so step 2 is dropped and the new one appended. The size is 3
    // again, but the steps now hold 1, 2 and 4.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 4}});
    EXPECT_EQ(photo(s, 1).history.size(), 3u);
    EXPECT_EQ(photo(s, 1).history_cursor, std::nullopt);
    EXPECT_EQ(photo(s, 1).history.back().settings->light.exposure, 4.0);
}

TEST(DevelopHistory, ClearKeepsOneStepAndCanBeUndone) {
    auto s = session_of(1);
    for (double v : {1.0, 2.0}) ok(s, "develop.set", {{"control", "light.exposure"}, {"value", v}});
    // Steps back to exposure 1 first, so that the current document differs from the latest step.
    // The one step left after clearing must hold the current document, not the newest.
    ok(s, "history.previous", json::object());
    const auto before = photo(s, 1);
    ok(s, "history.clear", json::object());
    ASSERT_EQ(photo(s, 1).history.size(), 1u);
    EXPECT_EQ(photo(s, 1).history[0].label, "Cleared History");
    EXPECT_EQ(photo(s, 1).history[0].settings, before.develop);
    EXPECT_EQ(photo(s, 1).history_cursor, std::nullopt);
    EXPECT_EQ(photo(s, 1).develop, before.develop);
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_EQ(photo(s, 1).history, before.history);
    // The undo has to bring back the cursor along with the steps, or the photo would seem to stand
    // at the latest one.
    EXPECT_EQ(photo(s, 1).history_cursor, before.history_cursor);
}

// ---- interactions ----

TEST(DevelopInteraction, DragsEndCancelAndRestart) {
    auto s = session_of(1);
    const auto start = photo(s, 1);

    ok(s, "develop.beginInteraction", {{"label", "Exposure drag"}});
    // Ten sets inside the interaction change the photo but add no undo step and queue nothing. The
    // end turns them into one of each, under the label given at the beginning.
    for (int i = 1; i <= 10; ++i) ok(s, "develop.set", {{"control", "light.exposure"}, {"value", i * 0.1}});
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_TRUE(s.library.queued.empty());
    ok(s, "develop.endInteraction", json::object());
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Exposure drag");
    ASSERT_EQ(photo(s, 1).history.size(), start.history.size() + 1);
    EXPECT_EQ(photo(s, 1).history.back().label, "Exposure drag");
    EXPECT_EQ(s.library.queued.size(), 1u);

    // Unchanged at the end: nothing recorded.
    ok(s, "develop.beginInteraction", json::object());
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 0.5}});
    // The drag above ended at 10 * 0.1, which is exactly 1.0, so this returns the photo to where
    // the interaction began. The end compares with that start and finds nothing to record.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 1.0}});
    ok(s, "develop.endInteraction", json::object());
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.queued.size(), 1u);

    // Cancelled: the photo as before, nothing for the catalog journal.
    const auto before_cancel = photo(s, 1);
    ok(s, "develop.beginInteraction", json::object());
    ok(s, "develop.set", {{"control", "light.contrast"}, {"value", 30}});
    ok(s, "develop.cancelInteraction", json::object());
    // The whole photo is compared, so the cancelled drag may leave no history step behind either.
    EXPECT_EQ(photo(s, 1), before_cancel);
    EXPECT_EQ(s.library.queued.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);

    // A new begin finishes the open drag first, with its own label.
    ok(s, "develop.beginInteraction", {{"label", "First"}});
    ok(s, "develop.set", {{"control", "light.contrast"}, {"value", 20}});
    // The label isn't text, so the new interaction is called `Edit`, while the finished one is
    // recorded as `First`.
    ok(s, "develop.beginInteraction", {{"label", 3}});
    ASSERT_TRUE(s.library.interaction);
    EXPECT_EQ(s.library.interaction->label, "Edit");
    EXPECT_EQ(s.library.stacks.undo.back().label, "First");
    EXPECT_EQ(s.library.stacks.undo.size(), 2u);

    ok(s, "develop.cancelInteraction", json::object());
    // With no interaction open, end and cancel both succeed and answer null, so a caller may send
    // them without checking first.
    EXPECT_EQ(ok(s, "develop.endInteraction", json::object()), json());
    EXPECT_EQ(ok(s, "develop.cancelInteraction", json::object()), json());
}

}  // namespace
