// The open-dialog value: titles, deep copies, equality, a new preset's groups, and the two
// slots settled at the end of a frame.
#include "zorva/json/value_dump.h"
#include "zorva/ui/state/dialog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zorva/develop/presets.h"
#include "zorva/json/write.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::state {
namespace {

using namespace dialogs;

TEST(Dialog, NewPresetStartsWithTheGroupsCopiedByDefault) {
    const Dialog d = Dialog::create_preset();
    // as() gives null when the dialog holds another kind, so the pointer is checked before use.
    const auto* preset = d.as<CreatePreset>();
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->name, "");
    EXPECT_EQ(preset->group, "User Presets");
    // The expected names come from the same default list, written as JSON text, so a group added
    // in the middle needs no change here. The checks of the first and last names below pin the
    // spelling and the ends.
    std::vector<std::string> expected;
    for (auto g : develop::presets::default_copy()) expected.push_back(zorva::json::to_value(g).get<std::string>());
    EXPECT_EQ(preset->groups, expected);
    // front() and back() on an empty vector are undefined, so an empty list has to stop the test
    // first.
    ASSERT_FALSE(preset->groups.empty());
    EXPECT_EQ(preset->groups.front(), "profile");
    EXPECT_EQ(preset->groups.back(), "calibration");
    EXPECT_EQ(d.title(), "Create Preset");
}

TEST(Dialog, CopiesAreDeep) {
    Confirm inner{"Inner", "m", "d", "OK", "photo.delete", nlohmann::json{{"ids", {1, 2}}}, std::nullopt};
    // The second confirmation holds the first one in its box, which gives the copy two levels to
    // get right.
    Confirm outer{"Outer", "m", "", "Go", "library.empty", zorva::json::Boxed::object(), catalog::ops::Box<Dialog>(inner)};
    const Dialog original(outer);
    Dialog copy = original.clone();
    EXPECT_EQ(copy, original);
    // The first star opens the optional and the second opens the box, giving the nested dialog
    // itself.
    auto& follow_up = **copy.as<Confirm>()->after;
    follow_up.as<Confirm>()->title = "Changed";
    (*follow_up.as<Confirm>()->params)["ids"].push_back(3);
    EXPECT_NE(copy, original);
    // Had the box been shared between the two, the new title and the added 3 would show here as
    // well. Title and parameters are checked apart because the parameters sit in a box of their
    // own.
    const auto& kept = **original.as<Confirm>()->after;
    EXPECT_EQ(kept.as<Confirm>()->title, "Inner");
    EXPECT_EQ(*kept.as<Confirm>()->params, (nlohmann::json{{"ids", {1, 2}}}));
}

TEST(Dialog, EqualityIsMemberByMember) {
    SyncFolder a{"/photos/2024", "2024", std::nullopt};
    SyncFolder b = a;
    EXPECT_EQ(Dialog(a), Dialog(b));
    // A scan holding only default counts differs from no scan at all: the optional's state counts,
    // not just the numbers inside it.
    b.scan = SyncCounts{};
    EXPECT_NE(Dialog(a), Dialog(b));
    a.scan = SyncCounts{};
    EXPECT_EQ(Dialog(a), Dialog(b));
    // One flag inside the optional is enough to make the two differ.
    a.scan->folder_missing = true;
    EXPECT_NE(Dialog(a), Dialog(b));
    // Different variants are never equal, even when both hold nothing.
    EXPECT_NE(Dialog(About{}), Dialog(WhatsNew{}));
    // JSON values compare structurally.
    EXPECT_EQ(Dialog(DenoiseModel{zorva::json::parse_text(R"({"a": 1, "b": [2]})"), false}),
              Dialog(DenoiseModel{zorva::json::parse_text(R"({"b": [2], "a": 1})"), false}));
    // A boxed follow-up compares recursively.
    Confirm x{"T", "", "", "", "c", {}, catalog::ops::Box<Dialog>(Dialog(Settings{"display"}))};
    // x and y share every plain member, so only the settings tab inside the box can tell them
    // apart.
    Confirm y = x;
    y.after = catalog::ops::Box<Dialog>(Dialog(Settings{"faces"}));
    EXPECT_NE(Dialog(x), Dialog(y));
}

TEST(Dialog, Titles) {
    // The face model's title depends on whether "download" holds text: with a link it offers a
    // download, while the null in the case after it gives "Add Face Model".
    nlohmann::json downloadable{{"download", "https://example.org/model.onnx"}};
    struct Case {
        Dialog dialog;
        std::string_view title;
    };
    // Cases come in pairs that differ in the member deciding the title: the folder flag, a
    // keyword's existing path, a smart album's id, one or several presets, the disk flag, or the
    // merge command. The SAM model's error text leaves its title as it was.
    const Case cases[] = {
        {NewAlbum{}, "Create Album"},
        {NewAlbum{std::nullopt, "", true}, "Create Folder"},
        {KeywordTag{}, "Create Keyword Tag"},
        {KeywordTag{"Harbour", "", std::string("Places|Harbour")}, "Edit Keyword Tag"},
        {FaceModel{"/models", downloadable, false}, "Download Face Model"},
        {FaceModel{"/models", nlohmann::json{{"download", nullptr}}, false}, "Add Face Model"},
        {SmartAlbum{}, "New Smart Album"},
        {SmartAlbum{7}, "Edit Smart Album"},
        {DeleteEffectPresets{{"Warm"}}, "Delete Effect Preset"},
        {DeleteEffectPresets{{"Warm", "Cool"}}, "Delete Effect Presets"},
        {RemoveFolder{"/Volumes/Card", "Card", 3, true}, "Remove Disk from Library"},
        {RemoveFolder{"/photos", "photos", 3, false}, "Remove Folder from Library"},
        {Merge{{"merge.hdr"}}, "HDR Merge Preview"},
        {Merge{{"merge.panorama"}}, "Panorama Merge Preview"},
        {Merge{{"merge.hdrPanorama"}}, "HDR Panorama Merge Preview"},
        {SamModel{}, "Download the SAM 3 Model?"},
        {SamModel{std::nullopt, std::string("no network")}, "Download the SAM 3 Model?"},
        {Prompt{"Rename Version"}, "Rename Version"},
        {About{}, "About Kelvara Zorva"},
        {WhatsNew{}, "What's New"},
    };
    // titles are compared as whole strings, so the wording here must follow any change of the
    // English text.
    for (const auto& c : cases) EXPECT_EQ(c.dialog.title(), c.title);
}

TEST(DialogSlots, AConfirmationAskedOverAnotherDialogComesBackToIt) {
    // No frame is drawn in this test: settle() is called by hand, and its flag tells whether the
    // open dialog closed in that frame.
    UiState ui;
    ui.dialog = Dialog(Settings{"display"});
    // Asking only fills the queue. The settings window stays in the open slot until the frame is
    // settled, as the two checks after this call show.
    panels::dialogs::confirm(ui, "Delete Photos", "Move 2 photos to Recently Deleted?", "", "Delete",
                             "photo.delete", nlohmann::json{{"ids", {4, 5}}});
    ASSERT_TRUE(ui.queued_dialog);
    EXPECT_EQ(ui.dialog, Dialog(Settings{"display"}));
    // The settings window did not close, so the queued confirmation takes its place and keeps it
    // as the follow-up. With true it would have been dropped, as the next test shows.
    panels::dialogs::settle(ui, false);
    ASSERT_TRUE(ui.dialog);
    EXPECT_FALSE(ui.queued_dialog);
    const auto* asked = ui.dialog->as<Confirm>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->command, "photo.delete");
    ASSERT_TRUE(asked->after);
    // The confirmation closes: the settings window is back on its tab.
    panels::dialogs::settle(ui, true);
    EXPECT_EQ(ui.dialog, Dialog(Settings{"display"}));
    // Closing that leaves the slot empty.
    panels::dialogs::settle(ui, true);
    EXPECT_FALSE(ui.dialog);
}

TEST(DialogSlots, OpeningAndClosing) {
    UiState ui;
    // No dialog open: the confirmation opens at once.
    panels::dialogs::confirm(ui, "Empty Recently Deleted", "Sure?", "", "Empty", "trash.empty", {});
    ASSERT_TRUE(ui.dialog);
    EXPECT_FALSE(ui.queued_dialog);
    // Nothing was open when this was asked, so there is nothing to return to.
    EXPECT_EQ(ui.dialog->as<Confirm>()->after, std::nullopt);
    // A second one asked over it is queued, replacing one queued before.
    panels::dialogs::confirm(ui, "A", "", "", "OK", "a", {});
    // The queue holds a single dialog: B overwrites A, and A is never shown.
    panels::dialogs::confirm(ui, "B", "", "", "OK", "b", {});
    EXPECT_EQ(ui.queued_dialog->as<Confirm>()->command, "b");
    // The open one closed in the same frame: the queued one opens without a follow-up.
    panels::dialogs::settle(ui, true);
    EXPECT_EQ(ui.dialog->as<Confirm>()->command, "b");
    // The confirmation that was open has closed, so it must not come back after B.
    EXPECT_EQ(ui.dialog->as<Confirm>()->after, std::nullopt);
    // A prompt replaces whatever was open.
    panels::dialogs::prompt(ui, "Rename", "Name", "old", "album.rename", nlohmann::json{{"id", 3}}, "name");
    EXPECT_EQ(ui.dialog, Dialog(Prompt{"Rename", "Name", "old", "album.rename", "name", nlohmann::json{{"id", 3}}}));
    // Nothing queued, nothing closed: nothing changes.
    const auto before = ui.dialog;
    // Also a check that settling without news leaves an open dialog alone, since it runs at the
    // end of frames in which nothing happened.
    panels::dialogs::settle(ui, false);
    EXPECT_EQ(ui.dialog, before);
    // About carries no follow-up, so closing it leads nowhere.
    EXPECT_EQ(panels::dialogs::dialog_after(Dialog(About{})), std::nullopt);
}

TEST(DialogSlots, NeitherSlotIsStoredAndLoadingClosesThem) {
    UiState ui;
    ui.dialog = Dialog(Settings{"faces"});
    ui.queued_dialog = Dialog(About{});
    const auto bytes = ui.to_pretty_json();
    // Equal text to that of a fresh state proves that neither slot leaves a trace in the stored
    // form, not even a null key.
    EXPECT_EQ(bytes, UiState{}.to_pretty_json());
    const auto read = UiState::read(zorva::json::parse_text(bytes));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->dialog);
    EXPECT_FALSE(read->queued_dialog);
    // sanitized() returns a cleaned copy; the dialog in ui itself is still open, which the checks
    // below rely on.
    EXPECT_FALSE(ui.sanitized().dialog);
    // "ui.set" carries the live dialog over.
    ASSERT_TRUE(ui.set(nlohmann::json{{"view", "compare"}}));
    EXPECT_EQ(ui.dialog, Dialog(Settings{"faces"}));
    // The queued dialog has to survive too, or a setting changed while a confirmation waits would
    // lose the question.
    EXPECT_EQ(ui.queued_dialog, Dialog(About{}));
}

}  // namespace
}  // namespace zorva::ui::state
