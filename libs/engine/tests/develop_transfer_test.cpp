// Copy, paste, paste from the previous photo, sync, Quick Develop, matching total exposures
// and the automatic sync switch.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/cmd/develop/develop.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace {

namespace dev = zorva::engine::cmd::develop;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::WbMode;
using zorva::engine::Session;

using namespace develop_samples;

// Photos 1..n, each with its own exposure (id / 10) and contrast; photo 1 active, all selected.
Session selected(std::uint64_t n) {
    // Each photo's values follow from its id, so photo 2 has exposure 0.2 and contrast 2, and a
    // test can tell from a value which photo it came from. The document is copied, changed and
    // wrapped anew instead of being edited through the shared pointer.
    Session s = session_with(n, [](std::uint64_t id) {
        auto p = samples::edited_photo(id, double(id) / 10);
        auto d = *p.develop;
        d.light.contrast = double(id);
        p.develop = zm::SharedSettings(d);
        return p;
    });
    // session_with has already selected photo 1, so the loop starts at 2 to avoid listing it
    // twice.
    for (std::uint64_t id = 2; id <= n; ++id) s.library.view.selection.push_back(zm::PhotoId{id});
    return s;
}

// Writes the document straight to the catalog without running a command. The ASSERT ends only this
// helper: a failure marks the test as failed, but the caller goes on.
void set_doc(Session& s, std::uint64_t id, const DevelopSettings& d) {
    auto p = photo(s, id);
    p.develop = zm::SharedSettings(d);
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDevelop{zm::PhotoId{id}, p.develop, "test", "t"}));
}

// Reads the photo's own history, which is separate from the session's undo stack. The history must
// not be empty.
std::string last_step(const Session& s, std::uint64_t id) { return photo(s, id).history.back().label; }

// Builds a photo with just the metadata that total_exposure reads; nullopt stands for a value that
// was not recorded.
zm::Photo exposed(std::uint64_t id, std::string shutter, std::optional<float> aperture, std::optional<std::uint32_t> iso,
                  double exposure = 0) {
    auto p = samples::edited_photo(id, exposure);
    p.meta.shutter = std::move(shutter);
    p.meta.aperture = aperture;
    p.meta.iso = iso;
    return p;
}

// ---- groups and the clipboard ----

TEST(DevelopCopy, DefaultGroupsLeaveOutCropMasksSpotsAndRedEye) {
    auto s = selected(2);
    const auto r = ok(s, "develop.copy", json::object());
    // The answer names groups, such as "whiteBalance", while the clipboard checked below is keyed
    // by document sections, such as "red_eye".
    EXPECT_EQ(r["groups"], json({"profile", "treatment", "whiteBalance", "light", "toneCurve", "color", "colorMixer",
                                 "colorGrading", "effects", "vignette", "grain", "detail", "optics", "geometry",
                                 "lensBlur", "calibration"}));
    const json& clip = *s.develop_clipboard;
    EXPECT_TRUE(clip.contains("light"));
    for (const char* key : {"crop", "orientation", "masks", "spots", "red_eye", "hdr"}) EXPECT_FALSE(clip.contains(key)) << key;
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(DevelopCopy, EmptyGroupsCopyNothingYetPasteStillStepsEveryTarget) {
    auto s = selected(3);
    // An empty list is not the same as no list: it selects no groups, where a missing one selects
    // the defaults. The clipboard then holds an empty object, which still counts as something
    // copied, so the paste is allowed.
    EXPECT_EQ(ok(s, "develop.copy", {{"groups", json::array()}})["groups"], json::array());
    EXPECT_EQ(*s.develop_clipboard, json::object());
    const auto before2 = doc(s, 2);
    EXPECT_EQ(ok(s, "develop.paste", json::object()), json({{"changed", 3}}));
    EXPECT_EQ(doc(s, 2), before2);
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(last_step(s, id), "Paste Settings");
    // Each of the three photos gets its own history entry, but together they make one undo step.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
}

TEST(DevelopCopy, BadGroupsLeaveGroupsAndClipboardAlone) {
    auto s = selected(2);
    ok(s, "develop.copy", {{"groups", {"light"}}});
    const auto clip = *s.develop_clipboard;
    // Three kinds of bad value: an unknown name next to a good one, a text in place of a list, and
    // a number inside the list. The good name in the first must not be taken over on its own.
    for (const json& groups : {json({"light", "sharpening"}), json("light"), json({1})}) {
        SCOPED_TRACE(zorva::json::dump_text(groups));
        const auto message = fails(s, "develop.copy", {{"groups", groups}});
        EXPECT_TRUE(message.starts_with(invalid("develop.copy", "invalid `groups`: "))) << message;
        // The groups and the clipboard must keep matching each other, so a refused copy has to
        // leave both as the earlier one set them.
        EXPECT_EQ(s.copy_groups, std::vector{zorva::develop::presets::SettingsGroup::Light});
        EXPECT_EQ(*s.develop_clipboard, clip);
    }
}

TEST(DevelopPaste, PasteBeforeCopyIsRefusedEvenWithIds) {
    auto s = selected(2);
    // The refusal comes from the command's enabled test and not from its parameters, so naming a
    // photo makes no difference and the message has the "not available" form.
    for (const json& params : {json::object(), json({{"ids", {2}}})}) {
        EXPECT_EQ(fails(s, "develop.paste", params),
                  "command `develop.paste` is not available right now: no settings copied");
    }
}

TEST(DevelopPaste, CopiedLightLeavesTheTargetsHdrAlone) {
    auto s = selected(2);
    // HDR is set on the target alone, after which only "light" is copied from photo 1. The paste
    // has to bring the exposure over without putting HDR back to its default.
    auto with_hdr = doc(s, 2);
    with_hdr.hdr().enabled = true;
    with_hdr.hdr().max_ev = 4;
    set_doc(s, 2, with_hdr);
    ok(s, "develop.copy", {{"groups", {"light"}}});
    ok(s, "develop.paste", {{"ids", {2}}});
    EXPECT_TRUE(doc(s, 2).hdr().enabled);
    EXPECT_EQ(doc(s, 2).hdr().max_ev, 4);
    EXPECT_EQ(doc(s, 2).light.exposure, doc(s, 1).light.exposure);
}

TEST(DevelopPaste, GroupsKeepOnlyCopiedOnes) {
    auto s = selected(2);
    auto first = doc(s, 1);
    first.wb.mode = WbMode::Custom;
    first.wb.temp = 3000;
    set_doc(s, 1, first);
    ok(s, "develop.copy", {{"groups", {"light", "whiteBalance"}}});
    // Taken before the paste, so that the target's light can be shown to stay the same although
    // "light" is among the copied groups.
    const auto target = doc(s, 2);

    // Only white balance of the two copied groups.
    EXPECT_EQ(ok(s, "develop.paste", {{"ids", {2}}, {"groups", {"whiteBalance", "grain"}}}), json({{"changed", 1}}));
    // The paste uses the groups that were both copied and asked for. "grain" was asked for but not
    // copied, and "light" was copied but not asked for, so white balance alone goes over.
    EXPECT_EQ(doc(s, 2).wb.temp, 3000);
    EXPECT_EQ(doc(s, 2).light, target.light);

    // None of these was copied: an empty patch, still a step on every target.
    const auto now = doc(s, 2);
    // Photo 99 does not exist and is left out of the count, so "changed" is 1.
    EXPECT_EQ(ok(s, "develop.paste", {{"ids", {2, 99}}, {"groups", {"grain", "crop"}}}), json({{"changed", 1}}));
    EXPECT_EQ(doc(s, 2), now);
    EXPECT_EQ(last_step(s, 2), "Paste Settings");
    // Groups given to a paste apply to that call only; the two groups of the last copy stay in
    // place.
    EXPECT_EQ(s.copy_groups.size(), 2u);
}

TEST(DevelopPaste, OneUndoStepRestoresEveryTarget) {
    auto s = selected(4);
    ok(s, "develop.copy", json::object());
    // The hashes are taken before the paste and stand for the whole document, so the undo check
    // covers every section and not only the exposure.
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t id = 1; id <= 4; ++id) hashes.push_back(doc(s, id).hash64());
    ok(s, "develop.paste", json::object());
    // 0.1 is photo 1's exposure; the targets had 0.2, 0.3 and 0.4.
    for (std::uint64_t id = 2; id <= 4; ++id) EXPECT_EQ(doc(s, id).light.exposure, 0.1);
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    ASSERT_TRUE(UndoSteps{s}.undo());
    for (std::uint64_t id = 1; id <= 4; ++id) {
        EXPECT_EQ(doc(s, id).hash64(), hashes[id - 1]);
        // Undo takes the history entry away as well as the settings, so no "Paste Settings" line
        // remains on a photo.
        EXPECT_EQ(photo(s, id).history.size(), 0u);
    }
}

// A paste that cannot write what was copied fails, and leaves every photo and the undo stack
// as they were, rather than answering with empty "Paste Settings" steps.
TEST(DevelopPaste, RefusedWhenNothingCanBePasted) {
    // The error is a prefix, since some messages go on with details. When several photos are
    // missing, the message names the first one, here 98.
    struct Case {
        const char* name;
        json clipboard;
        json params;
        std::vector<std::uint64_t> selection;
        std::string error;
    };
    const std::string no_document = invalid("develop.paste", "the copied settings are not a settings document");
    const std::string not_applied = invalid("develop.paste", "The settings could not be applied: ");
    const Case cases[] = {
        {"array_clipboard", json::array({1, 2}), json::object(), {1, 2}, no_document},
        {"number_clipboard", json(4), {{"groups", {"light"}}}, {1, 2}, no_document},
        {"ill_typed_settings", {{"light", "bright"}}, json::object(), {1, 2}, not_applied},
        {"ill_typed_settings_by_group", {{"light", "bright"}}, {{"groups", {"light"}}}, {1, 2}, not_applied},
        {"unknown_ids", {{"light", {{"exposure", 1}}}}, {{"ids", {98, 99}}}, {1, 2}, invalid("develop.paste", "no such photo 98")},
        {"selection_gone", {{"light", {{"exposure", 1}}}}, json::object(), {99}, invalid("develop.paste", "no such photo 99")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = selected(2);
        // The clipboard is set directly, so the paste meets contents such as an array or a number
        // without develop.copy running first.
        s.develop_clipboard = zorva::json::Boxed(c.clipboard);
        s.library.view.selection.clear();
        for (const auto id : c.selection) s.library.view.selection.push_back(zm::PhotoId{id});
        // Taking the front needs a selection with at least one entry, which each row has. In
        // "selection_gone" this makes the active photo a missing one too.
        s.library.view.active = s.library.view.selection.front();
        const auto before = doc(s, 2);
        const auto message = fails(s, "develop.paste", c.params);
        EXPECT_TRUE(message.starts_with(c.error)) << message;
        EXPECT_EQ(doc(s, 2), before);
        EXPECT_TRUE(photo(s, 2).history.empty());
        EXPECT_TRUE(s.library.stacks.undo.empty());
        // The clipboard outlives a failed paste, so the same contents can be tried again on other
        // photos.
        EXPECT_EQ(*s.develop_clipboard, c.clipboard);
    }
}

TEST(DevelopSync, RefusedWhenNoneOfTheOthersIsInTheLibrary) {
    auto s = selected(2);
    // Photo 1 is active and is the source, which leaves 99 as the only target. That is an error,
    // whereas a selection of just the active photo succeeds with 0 changed.
    s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{99}};
    EXPECT_EQ(fails(s, "develop.sync", json::object()), invalid("develop.sync", "no such photo 99"));
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

// ---- paste from the previous photo ----

TEST(DevelopPastePrevious, NeedsALivePreviousPhoto) {
    auto s = selected(3);
    EXPECT_EQ(fails(s, "develop.pastePrevious", json::object()), invalid("develop.pastePrevious", "no previous photo"));
    s.library.last_photo_left = zm::PhotoId{2};
    // A previous photo that is marked deleted counts as no previous photo, even though its id is
    // still remembered.
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDeleted{zm::PhotoId{2}, true}));
    // The previous-photo test comes before the groups are read.
    EXPECT_EQ(fails(s, "develop.pastePrevious", {{"groups", "x"}}), invalid("develop.pastePrevious", "no previous photo"));
}

TEST(DevelopPastePrevious, LeavesThePreviousPhotoOutOfTheTargets) {
    auto s = selected(3);
    // Without its own groups, develop.pastePrevious uses those of the last copy. The first call
    // therefore carries white balance only, and photo 1 keeps its exposure of 0.1.
    ok(s, "develop.copy", {{"groups", {"whiteBalance"}}});
    s.library.last_photo_left = zm::PhotoId{3};
    EXPECT_EQ(ok(s, "develop.pastePrevious", json::object()), json({{"changed", 2}, {"from", 3}}));
    EXPECT_EQ(doc(s, 1).light.exposure, 0.1);  // copy groups hold white balance alone
    EXPECT_EQ(ok(s, "develop.pastePrevious", {{"groups", {"light"}}}), json({{"changed", 2}, {"from", 3}}));
    // With "light" asked for, photos 1 and 2 take photo 3's exposure of 0.3. Photo 3 is selected
    // as well but is the source, so the count is 2 and its history stays empty.
    EXPECT_DOUBLE_EQ(doc(s, 1).light.exposure, 0.3);
    EXPECT_DOUBLE_EQ(doc(s, 2).light.exposure, 0.3);
    EXPECT_EQ(last_step(s, 1), "Paste from Previous");
    EXPECT_TRUE(photo(s, 3).history.empty());
    // Groups passed to this command do not replace the remembered copy groups.
    EXPECT_EQ(s.copy_groups.size(), 1u);
}

// ---- sync ----

TEST(DevelopSync, UsesTheSelectionNotIds) {
    auto s = selected(3);
    // "ids" names photo 3 only, yet photos 2 and 3 both change, because the targets are the
    // selection without the active photo.
    EXPECT_EQ(ok(s, "develop.sync", {{"ids", {3}}, {"groups", {"light"}}}), json({{"changed", 2}}));
    EXPECT_DOUBLE_EQ(doc(s, 2).light.exposure, 0.1);
    EXPECT_DOUBLE_EQ(doc(s, 3).light.contrast, 1);
    EXPECT_TRUE(photo(s, 1).history.empty());
    EXPECT_EQ(last_step(s, 3), "Sync Settings");

    s.library.view.selection = {zm::PhotoId{1}};
    EXPECT_EQ(ok(s, "develop.sync", json::object()), json({{"changed", 0}}));
    // The sync with no other photo selected changed nothing but still added a step, so the stack
    // holds two.
    EXPECT_EQ(s.library.stacks.undo.size(), 2u);
}

TEST(DevelopSync, DefaultGroupsAreTheDefaultCopyNotTheCopyGroups) {
    auto s = selected(2);
    ok(s, "develop.copy", {{"groups", {"grain"}}});
    ok(s, "develop.sync", json::object());
    // The last copy held grain alone. Had sync used those groups, photo 2 would still be at 0.2
    // instead of photo 1's 0.1.
    EXPECT_DOUBLE_EQ(doc(s, 2).light.exposure, 0.1);
}

// ---- Quick Develop ----

TEST(DevelopQuickAdjust, TemperatureStartsFromTheAsShotWhite) {
    auto s = session_of(1);
    // While the mode is AsShot, the change starts from the recorded 5200 and 7: 5200 + 500 = 5700.
    // The tint is written along with it, since the mode turns to Custom and the document must then
    // hold both values.
    ASSERT_EQ(doc(s, 1).wb.mode, WbMode::AsShot);
    EXPECT_EQ(ok(s, "develop.quickAdjust", {{"control", "wb.temp"}, {"delta", 500}}), json({{"changed", 1}}));
    EXPECT_DOUBLE_EQ(doc(s, 1).wb.temp, 5700);
    EXPECT_DOUBLE_EQ(doc(s, 1).wb.tint, 7);
    EXPECT_EQ(doc(s, 1).wb.mode, WbMode::Custom);
    EXPECT_EQ(last_step(s, 1), "Quick Develop: Temp");
}

TEST(DevelopQuickAdjust, MovesEachPhotoFromItsOwnValueInOneStep) {
    auto s = selected(3);
    EXPECT_EQ(ok(s, "develop.quickAdjust", {{"control", "light.exposure"}, {"delta", 0.5}, {"ids", {2, 3, 42}}}),
              json({{"changed", 2}}));
    EXPECT_DOUBLE_EQ(doc(s, 1).light.exposure, 0.1);
    // Each photo adds the delta to its own value, 0.2 + 0.5 here and 0.3 + 0.5 below. Photo 1 is
    // active but not in "ids", so it stays at 0.1.
    EXPECT_DOUBLE_EQ(doc(s, 2).light.exposure, 0.7);
    EXPECT_DOUBLE_EQ(doc(s, 3).light.exposure, 0.8);
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    // Only unknown photos: nothing to commit.
    EXPECT_EQ(ok(s, "develop.quickAdjust", {{"control", "light.exposure"}, {"delta", 1}, {"ids", {42}}}),
              json({{"changed", 0}}));
    // Unlike a paste, a quick adjustment that finds none of its photos is not an error; it reports
    // 0 and adds no step.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
}

TEST(DevelopQuickAdjust, ParameterErrorsInOrder) {
    auto s = selected(1);
    // The unknown control comes without a delta, which shows that the control is checked first.
    const struct {
        const char* name;
        json params;
        const char* message;
    } cases[] = {
        {"no_control", {{"delta", 1}}, "missing control"},
        {"control_not_text", {{"control", 3}, {"delta", 1}}, "missing control"},
        {"unknown_control", {{"control", "light.sparkle"}}, "unknown control `light.sparkle`"},
        {"no_delta", {{"control", "light.exposure"}}, "missing number `delta`"},
        {"delta_text", {{"control", "light.exposure"}, {"delta", "1"}}, "missing number `delta`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fails(s, "develop.quickAdjust", c.params), invalid("develop.quickAdjust", c.message));
    }
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

// ---- total exposure ----

TEST(TotalExposure, ShutterTexts) {
    // A trailing "s" is accepted after a plain number but not after a fraction. Zero, negative,
    // overflowing and non-numeric times give no value, as their logarithm would be of no use.
    const struct {
        const char* name;
        const char* shutter;
        std::optional<double> seconds;
    } cases[] = {
        {"fraction", "1/250", 0.004},
        {"fraction_with_spaces", " 1 / 4 ", 0.25},
        {"fraction_with_unit", "1/250 s", std::nullopt},
        {"seconds_with_s", "2s", 2.0},
        {"seconds_with_ss", " 2ss ", 2.0},
        {"plain", "0.5", 0.5},
        {"empty", "", std::nullopt},
        {"words", "fast", std::nullopt},
        {"zero", "0", std::nullopt},
        {"negative", "-1/60", std::nullopt},
        {"divide_by_zero", "1/0", std::nullopt},
        {"overflow", "1e999", std::nullopt},
        {"not_a_number", "nan", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zm::Meta meta;
        meta.shutter = c.shutter;
        // Aperture 1 and ISO 1 add nothing to the sum, so the total is just the base-2 logarithm
        // of the shutter time.
        meta.aperture = 1.0f;
        meta.iso = 1;
        const auto t = dev::total_exposure(meta);
        ASSERT_EQ(t.has_value(), c.seconds.has_value());
        if (t) EXPECT_NEAR(*t, std::log2(*c.seconds), 1e-12);
    }
    zm::Meta meta;
    meta.shutter = "1/100";
    meta.aperture = 4.0f;
    meta.iso = 100;
    // The total is log2(seconds × ISO / aperture²): 0.01 × 100 / 16 = 1/16, which gives -4.
    EXPECT_NEAR(*dev::total_exposure(meta), -4, 1e-12);
    // The unary plus turns each lambda into a plain function pointer, so that the braced list has
    // one element type. A missing or zero aperture or ISO gives no total.
    for (auto change : {+[](zm::Meta& m) { m.aperture.reset(); }, +[](zm::Meta& m) { m.aperture = 0.0f; },
                        +[](zm::Meta& m) { m.iso.reset(); }, +[](zm::Meta& m) { m.iso = 0; }}) {
        auto m = meta;
        change(m);
        EXPECT_FALSE(dev::total_exposure(m));
    }
}

TEST(DevelopMatchExposure, SetsEachTargetToTheActivesTotal) {
    Session s;
    samples::add(s, exposed(1, "1/100", 4.0f, 100, 0.5));
    samples::add(s, exposed(2, "1/50", 4.0f, 100));
    samples::add(s, exposed(3, "1/250 s", 4.0f, 100));
    samples::add(s, exposed(4, "30", 1.4f, 6400));
    samples::add(s, exposed(5, "1/0", 4.0f, 100));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{4}, zm::PhotoId{5}};
    EXPECT_EQ(ok(s, "develop.matchExposure", json::object()), json({{"changed", 2}, {"skipped", {3, 5}}}));
    // Photo 1's metadata gives -4 and its exposure 0.5, so the goal is -3.5. Photo 2 was exposed
    // twice as long and stands at -3, which leaves -0.5 to set.
    EXPECT_DOUBLE_EQ(doc(s, 2).light.exposure, -0.5);
    // Photo 4 stands at about 16.6, so it would need about -20 to meet the goal.
    EXPECT_DOUBLE_EQ(doc(s, 4).light.exposure, -5);  // clamped
    EXPECT_DOUBLE_EQ(doc(s, 1).light.exposure, 0.5);
    EXPECT_EQ(last_step(s, 2), "Match Total Exposures");
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);

    // Nothing to change: no step.
    EXPECT_EQ(ok(s, "develop.matchExposure", {{"ids", {3, 77}}}), json({{"changed", 0}, {"skipped", {3, 77}}}));
    // Photo 77 does not exist and is reported as skipped, just like photo 3 with its unreadable
    // shutter time.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);

    // A target with an unreadable shutter time is skipped, but the active photo sets the goal, so
    // without its total the whole command is refused.
    s.library.view.active = zm::PhotoId{3};
    EXPECT_EQ(fails(s, "develop.matchExposure", json::object()),
              invalid("develop.matchExposure", "the active photo has no shutter / aperture / ISO"));
}

// ---- automatic sync ----

TEST(DevelopAutoSync, BooleanSetsAnythingElseToggles) {
    auto s = selected(1);
    const struct {
        json params;
        bool on;
    } steps[] = {{json::object(), true}, {{{"on", "yes"}}, false}, {{{"on", true}}, true}, {{{"on", true}}, true},
                 {{{"on", nullptr}}, false}, {{{"on", false}}, false}};
    // The steps share one session and their order matters, because a toggle depends on the state
    // before it. "yes" turns the switch off only since the first step turned it on, while the
    // second true leaves it on.
    for (const auto& step : steps) EXPECT_EQ(ok(s, "develop.autoSync", step.params), json({{"on", step.on}}));
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(DevelopAutoSync, ASetCarriesOnlyTheChangedKeysToTheSelection) {
    auto s = selected(3);
    ok(s, "develop.autoSync", {{"on", true}});
    // The command changes the active photo's exposure, and the switch carries that one key to the
    // other selected photos.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 1.5}});
    for (std::uint64_t id : {1, 2, 3}) EXPECT_DOUBLE_EQ(doc(s, id).light.exposure, 1.5);
    EXPECT_DOUBLE_EQ(doc(s, 3).light.contrast, 3);  // not changed on the active photo
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    // The carried changes belong to the same step as the active photo's, so one undo also gives
    // photo 3 its 0.3 back.
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_DOUBLE_EQ(doc(s, 3).light.exposure, 0.3);
}

}  // namespace
