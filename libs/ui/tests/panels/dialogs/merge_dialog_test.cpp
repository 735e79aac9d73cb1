// The merge dialog: its stored options read leniently about presence and strictly about
// types, opening it from the selection, the preview's description, and its body's controls
// for each kind of merge.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/merge_library.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/state/json_codecs.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/tasks/merge_runs.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::MergeLibrary;
namespace kinds = state::dialogs;

// Drives the merge dialog from its stored options through opening to the clicks in its body.
// Options are saved per command in the library's preferences; merge::open reads them, turns the
// selection into the run's sources and puts a MergeDialog in the app state, which the frames then
// draw and the clicks change. Anything a test wants stored or selected therefore has to be set
// before open is called. This helper builds the expected dialogs: defaults for the given command,
// with `change` applied on top when there is one.
merge::MergeDialog with(std::string command, const std::function<void(merge::MergeDialog&)>& change = {}) {
    merge::MergeDialog d;
    d.command = std::move(command);
    if (change) change(d);
    return d;
}

// `command` is both the key the entry is stored under and the command asked for afterwards, so a
// row always reads back its own entry.
struct StoredCase {
    std::string name;
    std::optional<std::string> stored;  // the "lastMerge" entry of the command; none: no entry
    std::string command;
    merge::MergeDialog expected;
};

class StoredOptions : public testing::TestWithParam<StoredCase> {};

// No photos are needed, since last_options looks only at the preferences. Where nothing is stored
// the map gets no entry at all, which is a different case from an entry holding something
// unusable.
TEST_P(StoredOptions, ReadForTheirCommand) {
    const auto& c = GetParam();
    MergeLibrary m({});
    if (c.stored) m.app.session().library.prefs.last_merge[c.command] = zorva::json::parse_text(*c.stored);
    EXPECT_EQ(merge::last_options(m.app.session(), c.command), c.expected);
}

// A single wrong type discards the whole entry: beside "align": "yes" the valid "stack": true is
// lost too, and a negative bracket has the same effect. A missing key costs only itself, and an
// unknown key such as "extra" is ignored. The command stored inside the entry is ignored as well:
// an entry that says merge.panorama, read for merge.hdr, yields merge.hdr. The row names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Merge, StoredOptions,
    testing::Values(
        StoredCase{"none_stored", std::nullopt, "merge.panorama", with("merge.panorama")},
        StoredCase{"a_wrong_type_gives_every_default", R"({"align": "yes", "stack": true, "deghost": "high"})",
                   "merge.hdr", with("merge.hdr")},
        StoredCase{"a_negative_bracket_is_a_wrong_type", R"({"bracket": -1, "stack": true})", "merge.hdrPanorama",
                   with("merge.hdrPanorama")},
        StoredCase{"not_an_object", R"("merge.hdr")", "merge.hdr", with("merge.hdr")},
        StoredCase{"missing_bracket_keeps_the_rest",
                   R"({"command": "merge.hdrPanorama", "align": false, "deghost": "low", "showOverlay": true,
                       "autoSettings": false, "stack": true, "projection": "spherical", "boundaryWarp": 37,
                       "autoCrop": false, "fillEdges": true})",
                   "merge.hdrPanorama",
                   with("merge.hdrPanorama",
                        [](merge::MergeDialog& d) {
                            // Every value set here differs from its default, so a field the reader
                            // skipped would show up as a mismatch. Only bracket is absent from the
                            // stored text and stays at 0.
                            d.align = false;
                            d.deghost = "low";
                            d.show_overlay = true;
                            d.auto_settings = false;
                            d.stack = true;
                            d.projection = "spherical";
                            d.boundary_warp = 37;
                            d.auto_crop = false;
                            d.fill_edges = true;
                        })},
        StoredCase{"the_command_is_the_one_asked_for", R"({"command": "merge.panorama", "stack": true, "extra": 1})",
                   "merge.hdr", with("merge.hdr", [](merge::MergeDialog& d) { d.stack = true; })}),
    [](const auto& info) { return info.param.name; });

// Compares the text and not the parsed value, because parsing would hide a change in key order. It
// also pins the number forms: boundaryWarp is written as 0.0, bracket as 0.
TEST(MergeOptionsText, KeysInTheirOrder) {
    EXPECT_EQ(zorva::json::to_text(merge::MergeDialog{}),
              R"({"command":"merge.hdr","align":true,"deghost":"none","showOverlay":false,"autoSettings":true,)"
              R"("stack":false,"projection":"auto","boundaryWarp":0.0,"autoCrop":true,"fillEdges":false,"bracket":0})");
    merge::MergeDialog broken;
    // JSON has no way to write NaN. One such number makes the whole result null rather than
    // leaving a hole in an otherwise usable object.
    broken.boundary_warp = std::nan("");
    EXPECT_TRUE(merge::to_json(broken).is_null());
}

// A refusal must come before anything is changed. Another dialog is put up first so that the test
// can tell "left alone" from "closed".
TEST(MergeOpen, OnePhotoIsRefusedAndTheOpenDialogStays) {
    MergeLibrary m({"ev=0", "ev=2"});
    m.select({1});
    m.app.state().dialog = state::Dialog(kinds::About{});
    auto opened = merge::open(m.app, "merge.hdr");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "select at least 2 photos to merge");
    EXPECT_TRUE(*m.app.state().dialog == state::Dialog(kinds::About{}));
}

// The selection is two of three photos, which shows that the sources come from it and not from the
// whole library.
TEST(MergeOpen, TheSelectionBecomesTheSourcesAndTheLastPreviewIsForgotten) {
    MergeLibrary m({"ev=0", "ev=2", "ev=-2"});
    // Only deghost is stored, so the opened dialog should equal the defaults with that one option
    // changed.
    m.app.session().library.prefs.last_merge["merge.hdr"] = json{{"deghost", "medium"}};
    auto& runs = m.runs();
    // Plants leftovers of an earlier preview, an error, a failed request and a result, so that the
    // checks at the end prove open cleared them and not that they were empty all along.
    runs.preview_error = "earlier";
    runs.failed_preview = with("merge.hdr");
    runs.preview_result = merge::PreviewResult{json::object(), with("merge.hdr")};
    m.select({3, 1});
    auto opened = merge::open(m.app, "merge.hdr");
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(*opened, json({{"photos", 2}}));
    ASSERT_TRUE(m.dialog());
    EXPECT_EQ(*m.dialog(), with("merge.hdr", [](merge::MergeDialog& d) { d.deghost = "medium"; }));
    // The sources keep the order of selection, 3 before 1. Sorting them by id would fail here.
    EXPECT_EQ(runs.sources, (merge::PhotoIds{catalog::model::PhotoId{3}, catalog::model::PhotoId{1}}));
    EXPECT_FALSE(runs.preview_error);
    EXPECT_FALSE(runs.preview_result);
    EXPECT_FALSE(runs.failed_preview) << "a reopened dialog tries again";
}

// `details` is JSON text that the test parses, so a row can hold malformed details as easily as
// good ones. All four fields are strings filled by position, so the compiler won't notice two of
// them swapped.
struct LabelCase {
    std::string name, command, details, expected;
};

class PreviewLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(PreviewLabel, FromTheDetails) {
    const auto& c = GetParam();
    EXPECT_EQ(merge::preview_label(c.command, zorva::json::parse_text(c.details)), c.expected);
}

// Exposures are shown with a sign and one decimal: -1.26 becomes -1.3 and 0.04 becomes +0.0.
// Angles are rounded to whole degrees, so 120.4 by 40.6 reads 120° × 41°. Details of the wrong
// shape never fail: "ev": 2 or "used": 3 is no list and counts 0 photos, and a missing second
// angle reads 0°. The HDR panorama counts "used" and ignores "ev", giving 2 photos where "ev" has
// one entry.
INSTANTIATE_TEST_SUITE_P(
    Merge, PreviewLabel,
    testing::Values(
        LabelCase{"hdr_exposures", "merge.hdr", R"({"ev": [-2, 0, 2]})", "3 photos · exposures -2.0 / +0.0 / +2.0 EV"},
        LabelCase{"hdr_rounded", "merge.hdr", R"({"ev": [-1.26, 0.04]})", "2 photos · exposures -1.3 / +0.0 EV"},
        LabelCase{"hdr_without_ev", "merge.hdr", R"({"ev": 2})", "0 photos · exposures  EV"},
        LabelCase{"panorama", "merge.panorama", R"({"used": [0, 1, 2], "projection": "cylindrical", "fov": [120.4, 40.6]})",
                  "3 photos · cylindrical · 120° × 41°"},
        LabelCase{"hdr_panorama_is_a_panorama", "merge.hdrPanorama",
                  R"({"used": [0, 2], "projection": "spherical", "fov": [360, 180], "ev": [1]})",
                  "2 photos · spherical · 360° × 180°"},
        LabelCase{"panorama_without_details", "merge.panorama", R"({"used": 3, "fov": [90]})", "0 photos ·  · 90° × 0°"}),
    [](const auto& info) { return info.param.name; });

// ---- the body ------------------------------------------------------------------------------

struct KindCase {
    // The two lists are samples and needn't name every control of the kind. A control missing from
    // both is simply not checked.
    std::string command;
    std::vector<std::string> shown, hidden;
};

class MergeBody : public testing::TestWithParam<KindCase> {};

const std::vector<std::string> EVERY = {
    "merge.preview", "radio:mergeProjection-auto", "radio:mergeProjection-perspective", "slider:merge.boundaryWarp",
    "check:mergeFillEdges", "check:mergeAutoCrop", "check:mergeAlign", "button:mergeDeghost-0", "button:mergeDeghost-3",
    "check:mergeShowOverlay", "slider:merge.bracket", "check:mergeAutoSettings", "check:mergeStack"};

// Opening only sets up the dialog's state, so some frames are run before controls are looked up by
// name. The OK button is expected for every kind and is therefore checked outside the lists.
TEST_P(MergeBody, ShowsTheControlsOfItsKind) {
    const auto& c = GetParam();
    MergeLibrary m({"ev=0", "ev=2", "ev=-2", "ev=0"});
    m.select({1, 2, 3, 4});
    ASSERT_TRUE(merge::open(m.app, c.command));
    for (int i = 0; i < 3; ++i) m.frame();
    for (const auto& name : c.shown) EXPECT_TRUE(m.find(name)) << name;
    for (const auto& name : c.hidden) EXPECT_FALSE(m.find(name)) << name;
    EXPECT_TRUE(m.find("button:dialogOk"));
}

// Alignment and deghosting belong to the HDR kinds, projection and boundary warp to the panorama
// kinds. The HDR panorama has both sets, adds the bracket slider and lacks the overlay box. Test
// names can't contain a dot, so the first six characters are cut off: merge.hdrPanorama becomes
// hdrPanorama.
INSTANTIATE_TEST_SUITE_P(
    Merge, MergeBody,
    testing::Values(
        KindCase{"merge.hdr",
                 {"merge.preview", "check:mergeAlign", "button:mergeDeghost-0", "button:mergeDeghost-3",
                  "check:mergeShowOverlay", "check:mergeAutoSettings", "check:mergeStack"},
                 {"radio:mergeProjection-auto", "slider:merge.boundaryWarp", "check:mergeAutoCrop", "slider:merge.bracket"}},
        KindCase{"merge.panorama",
                 {"merge.preview", "radio:mergeProjection-auto", "radio:mergeProjection-perspective",
                  "slider:merge.boundaryWarp", "check:mergeFillEdges", "check:mergeAutoCrop", "check:mergeStack"},
                 {"check:mergeAlign", "button:mergeDeghost-0", "check:mergeShowOverlay", "slider:merge.bracket"}},
        KindCase{"merge.hdrPanorama",
                 {"radio:mergeProjection-spherical", "slider:merge.boundaryWarp", "check:mergeAlign",
                  "button:mergeDeghost-2", "slider:merge.bracket", "check:mergeAutoSettings"},
                 {"check:mergeShowOverlay"}}),
    [](const auto& info) { return std::string(info.param.command.substr(6)); });

// No options are stored, so the dialog starts from its defaults. The clicks on the two boxes
// therefore go in opposite directions: stack turns on and align, which starts on, turns off.
// Deghost button 2 stands for "medium", as button 0 stands for "none".
TEST(MergeBodyEdits, ClicksSetTheOptions) {
    MergeLibrary m({"ev=0", "ev=2", "ev=-2", "ev=0"});
    m.select({1, 2, 3, 4});
    ASSERT_TRUE(merge::open(m.app, "merge.hdrPanorama"));
    for (int i = 0; i < 3; ++i) m.frame();
    m.click("radio:mergeProjection-cylindrical");
    m.click("button:mergeDeghost-2");
    m.click("check:mergeStack");
    m.click("check:mergeAlign");
    ASSERT_TRUE(m.dialog());
    EXPECT_EQ(m.dialog()->projection, "cylindrical");
    EXPECT_EQ(m.dialog()->deghost, "medium");
    EXPECT_TRUE(m.dialog()->stack);
    EXPECT_FALSE(m.dialog()->align);
    // Checks the drawn button as well as the stored option, since either could be right without
    // the other.
    ASSERT_TRUE(m.widget("button:mergeDeghost-2"));
    EXPECT_TRUE(m.widget("button:mergeDeghost-2")->selected);
}

TEST(MergeBodyEdits, BoundaryWarpIsStoredWhole) {
    MergeLibrary m({"ev=0", "ev=0", "ev=0"});
    m.select({1, 2, 3});
    ASSERT_TRUE(merge::open(m.app, "merge.panorama"));
    for (int i = 0; i < 3; ++i) m.frame();
    const NamedRect* track = m.find("slider:merge.boundaryWarp");
    ASSERT_TRUE(track);
    // 37.6 of the track's 0 to 100.
    m.click_at(track->x + 0.376f * track->width, track->y + track->height / 2);
    ASSERT_TRUE(m.dialog());
    // The click lands at 37.6, so 38 shows rounding to the nearest whole number; cutting off the
    // fraction would give 37.
    EXPECT_EQ(m.dialog()->boundary_warp, 38);
}

TEST(MergeBodyEdits, NoDeghostingDisablesTheOverlayBoxAndKeepsItsValue) {
    MergeLibrary m({"ev=0", "ev=2"});
    m.select({1, 2});
    // Has to be stored before open, which copies the options into the dialog. Deghosting must
    // start switched on, otherwise the overlay box would be disabled from the outset and there
    // would be no change to see.
    m.app.session().library.prefs.last_merge["merge.hdr"] = json{{"deghost", "low"}, {"showOverlay", true}};
    ASSERT_TRUE(merge::open(m.app, "merge.hdr"));
    for (int i = 0; i < 3; ++i) m.frame();
    ASSERT_TRUE(m.widget("check:mergeShowOverlay"));
    EXPECT_TRUE(m.widget("check:mergeShowOverlay")->enabled);
    m.click("button:mergeDeghost-0");
    ASSERT_TRUE(m.dialog());
    EXPECT_EQ(m.dialog()->deghost, "none");
    // The widget is looked up again because the click on deghosting changes whether the box is
    // enabled.
    ASSERT_TRUE(m.widget("check:mergeShowOverlay"));
    EXPECT_FALSE(m.widget("check:mergeShowOverlay")->enabled);
    m.click("check:mergeShowOverlay");
    EXPECT_TRUE(m.dialog()->show_overlay) << "kept, and a disabled box takes no click";
}

}  // namespace
}  // namespace zorva::ui
