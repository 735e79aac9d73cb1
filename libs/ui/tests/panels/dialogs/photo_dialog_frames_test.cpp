// The photo dialogs drawn by the host over the demo library: what each body shows for the
// selection, its controls edited as a user would, and what OK sends.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/form_frames.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/dialogs/group_checklist.h"
#include "zorva/ui/panels/dialogs/photo_bodies.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
using catalog::model::PhotoId;
using testing_support::FormFrames;

// The dialogs over the photo grid, where a selection is made: they act on the selection,
// which the grid shows from thumbnails, and the loupe behind would paint the full picture of
// each photo made active and of its two neighbours.
struct GridForm : FormFrames {
    GridForm() : FormFrames(state::ViewMode::PhotoGrid) {}
};

// Writes the view's state directly, so an open dialog shows the change only from the next frame.
// The first id becomes the active photo. With no ids the selection is empty but photo 1 is still
// active, which gives dialogs that fall back on the active photo something to act on.
void select(FormFrames& f, std::vector<std::uint64_t> ids) {
    auto& view = f.app.session().library.view;
    view.selection.clear();
    for (const auto id : ids) view.selection.push_back(PhotoId{id});
    view.active = ids.empty() ? std::optional(PhotoId{1}) : std::optional(PhotoId{ids.front()});
}

// The pointer leads into the live dialog, so tests both read the state through it and change it,
// then draw a frame to see the effect. It is null when no dialog is open.
template <class Kind>
Kind* open_as(FormFrames& f) {
    return f.app.state().dialog ? f.app.state().dialog->as<Kind>() : nullptr;
}

// Clicks a field or value box, types `text` over what it holds and presses Return.
void type_into(FormFrames& f, std::string_view name, std::string text) {
    // Return here ends the editing of the value and leaves the dialog open, as the tests go on
    // using the dialog afterwards.
    f.click(name);
    f.frame({shell::Text{std::move(text)}});
    f.press_return();
}

// The sent command's parameters, by id.
std::vector<std::string> sent_of(const FormFrames& f, std::string_view id) {
    // The parameters stay as the text that was sent, so comparisons with them cover the order of
    // keys and the form of numbers too, such as 26.0 and not 26.
    std::vector<std::string> out;
    for (const auto& [command, params] : f.sent)
        if (command == id) out.push_back(params);
    return out;
}

// Looks the button up by its visible label and takes the first match. A label that is not on
// screen also gives false, so a test expecting false does not prove that the button is there.
bool button_selected(const FormFrames& f, std::string_view label) {
    for (const auto& w : f.app.kit().widgets())
        if (w.role == kit::Role::Button && w.label == label) return w.selected;
    return false;
}

TEST(PhotoDialogFrames, RenameShowsSixRowsAndTheRestCounted) {
    struct Case {
        std::vector<std::uint64_t> ids;
        std::string count_line;
        std::size_t rows;
        std::string more;
    };
    // Six rows is the limit: ten photos show six and count 4 more, seven show six and count 1
    // more, and exactly six show no such line.
    const std::vector<Case> cases{
        {{3}, "1 photo", 1, ""},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "10 photos", 6, "\u2026 and 4 more"},
        {{1, 2, 3, 4, 5, 6, 7}, "7 photos", 6, "\u2026 and 1 more"},
        {{1, 2, 3, 4, 5, 6}, "6 photos", 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count_line);
        GridForm f;
        // Runs the background work at once on the calling thread, so the name check is over by the
        // time the body is read. It must be set before the dialog opens, as opening starts the
        // check.
        f.app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
        select(f, c.ids);
        f.open(kinds::RenamePhotos{"{name}-x", 1});
        EXPECT_TRUE(f.shows_text(c.count_line));
        EXPECT_FALSE(f.shows_text("Checking names\u2026"));
        const catalog::Catalog& catalog = f.app.session().library.catalog;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const auto* photo = catalog.find_photo(PhotoId{c.ids[i]});
            ASSERT_TRUE(photo);
            // The expected name puts "-x" between stem and extension, so "a.jpg" would become
            // "a-x.jpg". This needs a dot in each file name used here: without one, substr would
            // be given npos and throw.
            const auto dot = photo->file_name.rfind('.');
            const std::string renamed = photo->file_name.substr(0, dot) + "-x" + photo->file_name.substr(dot);
            // Photos past the limit must be absent as well: with ten selected, those at index 6 to
            // 9 may not appear.
            EXPECT_EQ(f.shows_text(renamed), i < c.rows) << renamed;
        }
        if (!c.more.empty()) EXPECT_TRUE(f.shows_text(c.more));
        EXPECT_FALSE(f.shows_text("\u2026 and 0 more"));
    }
}

TEST(PhotoDialogFrames, RenameChecksNamesWhileItsThreadIsHeld) {
    GridForm f;
    std::vector<std::move_only_function<void()>> held;
    // Keeps the work instead of running it, which holds the dialog in its waiting state for as
    // long as the test wants.
    f.app.app_tasks().tasks.start_thread = [&](std::string, std::move_only_function<void()> body) { held.push_back(std::move(body)); };
    select(f, {1, 2});
    f.open(kinds::RenamePhotos{"{name}", 1});
    EXPECT_TRUE(f.shows_text("Checking names\u2026"));
    // Exactly one piece of work was started for the two photos, not one per photo.
    ASSERT_EQ(held.size(), 1u);
    // Runs the held check on the test's own thread. Its result reaches the body with the next
    // frame drawn.
    held.front()();
    f.frame();
    EXPECT_FALSE(f.shows_text("Checking names\u2026"));
}

TEST(PhotoDialogFrames, RenamePresetsTagsAndStart) {
    GridForm f;
    f.app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
    select(f, {1});
    f.open(kinds::RenamePhotos{"{name}", 1});
    // No preset has been clicked yet: the button counts as selected because the pattern equals its
    // own.
    EXPECT_TRUE(button_selected(f, "Name"));
    f.click("button:renamePreset-2");
    ASSERT_TRUE(open_as<kinds::RenamePhotos>(f));
    EXPECT_EQ(open_as<kinds::RenamePhotos>(f)->pattern, "{title}-{seq:3}");
    EXPECT_TRUE(button_selected(f, "Title\u2013Seq"));
    EXPECT_FALSE(button_selected(f, "Name"));
    // Selection follows the pattern's text and not the last click, so an edit made straight in the
    // state is enough to clear it.
    open_as<kinds::RenamePhotos>(f)->pattern += "x";
    f.frame();
    EXPECT_FALSE(button_selected(f, "Title\u2013Seq")) << "one character more deselects it";

    // One unknown tag and two take different sentences. In the second only the tags are listed, in
    // the order of the pattern, without the underscore between them.
    open_as<kinds::RenamePhotos>(f)->pattern = "{typo}";
    f.frame();
    EXPECT_TRUE(f.shows_text("Unknown tag {typo} stays as typed (see Tags)"));
    open_as<kinds::RenamePhotos>(f)->pattern = "{typo}_{camra}";
    f.frame();
    EXPECT_TRUE(f.shows_text("Unknown tags {typo} {camra} stay as typed (see Tags)"));

    // The tag help puts a tag into the template.
    f.click("button:renameTemplateTags");
    ASSERT_TRUE(f.find("button:renameTemplateTag-0"));
    f.click("button:renameTemplateTag-0");
    // Checks only that the tag got into the pattern, not at which place.
    EXPECT_NE(open_as<kinds::RenamePhotos>(f)->pattern.find("{name}"), std::string::npos);

    type_into(f, "drag:renameStart", "7");
    ASSERT_TRUE(open_as<kinds::RenamePhotos>(f));
    EXPECT_EQ(open_as<kinds::RenamePhotos>(f)->start, 7);
    // A value past the range is brought to its end, not refused: 1234567 becomes 999999 instead of
    // leaving the 7 typed before.
    type_into(f, "drag:renameStart", "1234567");
    EXPECT_EQ(open_as<kinds::RenamePhotos>(f)->start, 999999) << "the field's end";
    // The pattern still holds {typo} and {camra} here, so unknown tags are a notice and do not
    // keep OK from sending.
    f.click("button:dialogOk");
    EXPECT_FALSE(f.app.state().dialog);
    ASSERT_EQ(sent_of(f, "photo.rename").size(), 1u);
    EXPECT_EQ(zorva::json::parse_text(sent_of(f, "photo.rename")[0]).at("start"), 999999);
}

TEST(PhotoDialogFrames, CaptureTimeLines) {
    GridForm f;
    select(f, {2});
    const auto* photo = f.app.session().library.catalog.find_photo(PhotoId{2});
    ASSERT_TRUE(photo);
    // A photo without a capture time is previewed from its import time, so the expected line needs
    // the same fallback.
    const std::string current = photo->captured.value_or(photo->imported);
    f.open(kinds::CaptureTime{"set", ""});
    EXPECT_TRUE(f.shows_text("Enter a date as YYYY-MM-DD HH:MM:SS"));
    // The line about moving together is for several photos and must not appear for a single one.
    EXPECT_FALSE(f.shows_text("All 1 selected photos move by the same amount."));
    f.click("button:captureMode-1");
    ASSERT_TRUE(open_as<kinds::CaptureTime>(f));
    EXPECT_EQ(open_as<kinds::CaptureTime>(f)->mode, "shift");
    type_into(f, "drag:captureShiftDays", "1");
    type_into(f, "drag:captureShiftHours", "-2");
    type_into(f, "drag:captureShiftMinutes", "30");
    // Fetched after the last edit. The three amounts keep their own signs: 1 day, -2 hours and 30
    // minutes stay as typed and are not folded into 22 hours 30 minutes.
    const auto* d = open_as<kinds::CaptureTime>(f);
    ASSERT_TRUE(d);
    EXPECT_EQ(std::make_tuple(d->shift_days, d->shift_hours, d->shift_minutes), std::make_tuple(1, -2, 30));
    // The expected line comes from the function under the dialog's own namespace, so this checks
    // that the line is shown for these amounts, not how it is worded.
    EXPECT_TRUE(f.shows_text(panels::dialogs::capture_preview_line(*d, photo->file_name, current)));
    f.click("button:captureMode-2");
    type_into(f, "drag:captureZoneHours", "40");
    EXPECT_EQ(open_as<kinds::CaptureTime>(f)->hours, 26.0f) << "zone hours end at 26";

    // The selection changes under the open dialog, and the body has to follow it on the next
    // frame.
    select(f, {2, 3});
    f.frame();
    EXPECT_TRUE(f.shows_text("All 2 selected photos move by the same amount."));
    f.click("button:dialogOk");
    // Only the current mode's value is sent: the days, hours and minutes entered in the shift mode
    // are still in the dialog but stay out of the parameters.
    EXPECT_EQ(sent_of(f, "photo.setCaptureTime"), (std::vector<std::string>{R"({"hours":26.0})"}));
}

TEST(PhotoDialogFrames, AutoStackPreviewsWhatOkMakes) {
    GridForm f;
    select(f, {});
    f.open(kinds::AutoStack{5});
    ASSERT_TRUE(f.find("slider:autoStackGap"));
    EXPECT_TRUE(f.shows_text("5 s"));
    // The value box takes a number with or without the unit "s", and 90 seconds are shown as 1 min
    // 30 s. Text it cannot read, like "2 min", leaves the earlier 90 in place.
    type_into(f, "sliderValue:autoStackGap", "90s");
    ASSERT_TRUE(open_as<kinds::AutoStack>(f));
    EXPECT_EQ(open_as<kinds::AutoStack>(f)->gap_seconds, 90);
    EXPECT_TRUE(f.shows_text("1 min 30 s"));
    type_into(f, "sliderValue:autoStackGap", "2 min");
    EXPECT_EQ(open_as<kinds::AutoStack>(f)->gap_seconds, 90) << "ignored";
    type_into(f, "sliderValue:autoStackGap", "120");
    EXPECT_EQ(open_as<kinds::AutoStack>(f)->gap_seconds, 120);

    // The view's photos, then the selection.
    const auto counts = f.app.session().execute("stack.auto", json{{"gap", 120}, {"preview", true}});
    ASSERT_TRUE(counts);
    const std::string in_view = fmt::format("Creates {} stacks from {} of the photos in view", zorva::json::dump_text(counts->at("stacks")),
                                            zorva::json::dump_text(counts->at("photos")));
    EXPECT_TRUE(f.shows_text(in_view)) << in_view;
    // With photos selected the same dialog counts only those, and its sentence names them instead
    // of the view.
    select(f, {1, 2, 3});
    f.frame();
    const auto chosen = f.app.session().execute("stack.auto", json{{"gap", 120}, {"preview", true}});
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(f.shows_text(fmt::format("Creates {} stacks from {} of the selected photos", zorva::json::dump_text(chosen->at("stacks")),
                                         zorva::json::dump_text(chosen->at("photos")))));

    // The slider's ends.
    // A copy: the registry is refilled every frame.
    const auto* found = f.find("slider:autoStackGap");
    ASSERT_TRUE(found);
    const NamedRect track = *found;
    const float y = track.y + track.height / 2;
    // The pointer is moved in a frame of its own before it is pressed. One unit inside either edge
    // is enough to reach the end value, 1 day on the right and 0 s on the left. The copied
    // rectangle serves both clicks, so the slider must not move in between.
    f.frame({kit::testing::move(track.x + track.width - 1, y)});
    f.frame({kit::testing::press(track.x + track.width - 1, y), kit::testing::release(track.x + track.width - 1, y)});
    f.frame();
    EXPECT_TRUE(f.shows_text("1 day"));
    f.frame({kit::testing::move(track.x + 1, y)});
    f.frame({kit::testing::press(track.x + 1, y), kit::testing::release(track.x + 1, y)});
    f.frame();
    EXPECT_EQ(open_as<kinds::AutoStack>(f)->gap_seconds, 0);
    EXPECT_TRUE(f.shows_text("0 s"));
}

TEST(PhotoDialogFrames, CullingSendsItsOptions) {
    GridForm f;
    select(f, {4});
    f.open(kinds::Culling{0, true});
    // One photo is selected, yet the body speaks of the photos in view: a single selection does
    // not narrow the culling, while the two selected further down do.
    const std::size_t in_view = f.app.session().visible_cloned().size();
    EXPECT_TRUE(f.shows_text(fmt::format(
        "Scores the {} photos in view for focus and exposure and finds similar shots taken within seconds of each other "
        "(bursts).",
        in_view)));
    EXPECT_TRUE(f.shows_text("0: nothing is rejected."));
    ASSERT_TRUE(f.find("field:cullReject"));
    f.click("button:dialogOk");
    // A score of 0 rejects nothing, and "rejectBelow" is then left out of the parameters instead
    // of being sent as 0.
    EXPECT_EQ(sent_of(f, "photo.analyze"), (std::vector<std::string>{R"({"pickBest":true})"}));

    // Without this the first command would still be in the list and the comparison at the end
    // would see two.
    f.sent.clear();
    select(f, {4, 5});
    f.open(kinds::Culling{0, true});
    EXPECT_TRUE(f.shows_text(
        "Scores the 2 selected photos for focus and exposure and finds similar shots taken within seconds of each other "
        "(bursts)."));
    type_into(f, "sliderValue:cullReject", "35");
    ASSERT_TRUE(open_as<kinds::Culling>(f));
    EXPECT_TRUE(f.shows_text("Blurry photos below the score are flagged as rejects."));
    // The dialog was opened with this option on, so the click turns it off and "pickBest" is sent
    // as false.
    f.click("check:cullPick");
    f.click("button:dialogOk");
    EXPECT_EQ(sent_of(f, "photo.analyze"), (std::vector<std::string>{R"({"pickBest":false,"rejectBelow":35.0})"}));
}

TEST(PhotoDialogFrames, ChecklistKeepsTheOrderOfTicking) {
    GridForm f;
    select(f, {1});
    f.open(kinds::CopySettings{{"light"}});
    // Clears the "light" the dialog was opened with, so the order checked next comes from the
    // clicks alone.
    f.click("copyGroup:none");
    ASSERT_TRUE(open_as<kinds::CopySettings>(f));
    EXPECT_TRUE(open_as<kinds::CopySettings>(f)->groups.empty());
    f.click("copyGroup:crop");
    f.click("copyGroup:profile");
    EXPECT_EQ(open_as<kinds::CopySettings>(f)->groups, (kinds::Texts{"crop", "profile"}));
    // A second click takes the group out and leaves the rest as they were.
    f.click("copyGroup:crop");
    EXPECT_EQ(open_as<kinds::CopySettings>(f)->groups, (kinds::Texts{"profile"}));
    f.click("copyGroup:all");
    // Ticking everything gives the table's order and not that of earlier clicks: "profile", ticked
    // before this, keeps no special place.
    kinds::Texts all;
    for (const auto& g : panels::dialogs::SETTINGS_GROUPS) all.emplace_back(g.key);
    EXPECT_EQ(open_as<kinds::CopySettings>(f)->groups, all) << "in checklist order";
    // Left column the even groups, right column the odd ones.
    const auto* profile = f.find("copyGroup:profile");
    const auto* treatment = f.find("copyGroup:treatment");
    const auto* balance = f.find("copyGroup:whiteBalance");
    // The three pointers are read with no frame drawn in between, as they lead into a registry
    // that each frame refills.
    ASSERT_TRUE(profile && treatment && balance);
    EXPECT_LT(profile->x, treatment->x);
    EXPECT_EQ(profile->x, balance->x);
    EXPECT_GT(balance->y, profile->y);
}

TEST(PhotoDialogFrames, CopyThenPasteCarriesOnlyTheTickedGroups) {
    GridForm f;
    select(f, {1});
    auto& s = f.app.session();
    ASSERT_TRUE(s.execute("crop.set", json{{"rect", {0.1, 0.1, 0.8, 0.9}}}));
    ASSERT_TRUE(s.execute("develop.profile", json{{"id", "bn.vivid"}}));
    // The exposure is the control: it is set on photo 1 but its group is not ticked, so it must
    // not reach photo 2.
    ASSERT_TRUE(s.execute("develop.set", json{{"control", "light.exposure"}, {"value", 1.5}}));
    // Opened with no group ticked, so the two clicks decide alone what is copied, in the order
    // they were made.
    f.open(kinds::CopySettings{{}});
    f.click("copyGroup:crop");
    f.click("copyGroup:profile");
    f.click("button:dialogOk");
    EXPECT_EQ(sent_of(f, "develop.copy"), (std::vector<std::string>{R"({"groups":["crop","profile"]})"}));

    select(f, {2});
    // Taken after photo 2 was selected and before the paste, so the comparison shows what the
    // paste did to this photo.
    const auto before = s.execute("develop.get", json::object());
    ASSERT_TRUE(before);
    ASSERT_TRUE(f.app.run_typed("dialog.pasteSettings", json::object()));
    for (int i = 0; i < 4; ++i) f.frame();
    ASSERT_TRUE(open_as<kinds::PasteSettings>(f));
    EXPECT_TRUE(f.shows_text("Paste into 1 photo \u2014 only settings that were copied are pasted"));
    f.click("button:dialogOk");
    const auto after = s.execute("develop.get", json::object());
    ASSERT_TRUE(after);
    // Compares in both directions: the first loop finds settings that are new or differ, the
    // second those that have gone, which the first cannot see. No key can be listed twice, since
    // the second takes only keys missing from `after`.
    std::vector<std::string> changed;
    for (const auto& [key, value] : after->items())
        if (!before->contains(key) || before->at(key) != value) changed.push_back(key);
    for (const auto& [key, value] : before->items())
        if (!after->contains(key)) changed.push_back(key);
    // Keys that have gone are appended last, so the list needs sorting before it is compared.
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"crop", "profile"}));
}

TEST(PhotoDialogFrames, ChecklistCountsAndPresetNames) {
    struct Case {
        std::vector<std::uint64_t> ids;
        state::Dialog dialog;
        std::string line;
    };
    // Syncing counts the selected photos apart from the active one, so 1, 2 and 3 selected give 0,
    // 1 and 2, and only 1 takes the singular. Pasting counts its targets, and with an empty
    // selection the active photo is the one target.
    const std::vector<Case> cases{
        {{1}, kinds::SyncSettings{}, "Apply the active photo's settings to 0 other selected photos"},
        {{1, 2}, kinds::SyncSettings{}, "Apply the active photo's settings to 1 other selected photo"},
        {{1, 2, 3}, kinds::SyncSettings{}, "Apply the active photo's settings to 2 other selected photos"},
        {{}, kinds::PasteSettings{}, "Paste into 1 photo \u2014 only settings that were copied are pasted"},
        {{1, 2, 3}, kinds::PasteSettings{}, "Paste into 3 photos \u2014 only settings that were copied are pasted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        GridForm f;
        select(f, c.ids);
        f.open(c.dialog.clone());
        EXPECT_TRUE(f.shows_text(c.line));
    }
    GridForm f;
    select(f, {1});
    f.open(state::Dialog::create_preset());
    // Clears whatever groups a new preset starts with, so that "light" is the only one sent. Group
    // and name go out as the dialog's defaults, as nothing is typed.
    f.click("presetInclude:none");
    f.click("presetInclude:light");
    f.click("button:dialogOk");
    EXPECT_EQ(sent_of(f, "preset.create"),
              (std::vector<std::string>{R"({"group":"User Presets","groups":["light"],"name":"My Preset"})"}));
}

TEST(PhotoDialogFrames, LabelNamesFromASetAndPadded) {
    GridForm f;
    // Two names are given for five colours. Drawing the dialog fills the list up to five, so that
    // each colour's field has an entry to edit.
    f.open(kinds::LabelNames{{"A", "B"}, ""});
    for (const auto* colour : {"red", "yellow", "green", "blue", "purple"})
        EXPECT_TRUE(f.find(std::string("field:labelName-") + colour)) << colour;
    ASSERT_TRUE(open_as<kinds::LabelNames>(f));
    EXPECT_EQ(open_as<kinds::LabelNames>(f)->names.size(), 5u);
    // The built-in "Review" set.
    ASSERT_TRUE(f.find("button:labelSet-Review"));
    f.click("button:labelSet-Review");
    kinds::Texts review;
    for (const auto& set : engine::cmd::manage::builtin_label_sets())
        if (set.name == "Review") review.assign(set.names.begin(), set.names.end());
    // Guards the loop above: if no built-in set had that name, `review` would be empty and the
    // comparison would say little.
    ASSERT_EQ(review.size(), 5u);
    EXPECT_EQ(open_as<kinds::LabelNames>(f)->names, review);

    // A set of three names fills three fields; the next frame pads the rest.
    const json three{{"name", "Three"}, {"names", {"One", "Two", "Three"}}};
    EXPECT_EQ(panels::dialogs::label_set_names_of(three), (std::vector<std::string>{"One", "Two", "Three"}));
    // Puts three names in place of five, as a shorter set would. The list is short only until the
    // next frame, which adds empty names at the end and keeps the three in order.
    open_as<kinds::LabelNames>(f)->names = panels::dialogs::label_set_names_of(three);
    f.frame();
    EXPECT_EQ(open_as<kinds::LabelNames>(f)->names, (kinds::Texts{"One", "Two", "Three", "", ""}));
}

}  // namespace
}  // namespace zorva::ui
