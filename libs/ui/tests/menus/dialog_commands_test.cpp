// The dialog and application commands through the typed runner: the dialog each opens with
// its starting state, and the refusals that leave the open dialog as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "fixtures/dialog_checks.h"
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::CommandCase;
using testing_support::demo_app;
using testing_support::open_about;
using testing_support::opens;
using testing_support::still_about;
namespace kinds = state::dialogs;
namespace zm = catalog::model;

// The fixture holds nothing of its own. It exists so that the two tables below, one of dialogs and
// one of application commands, run through the same test body.
class DialogCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(DialogCommands, OpenTheirDialogOrRefuseChangingNothing) {
    // Each case gets its own app, so a photo deselected, a dialog opened or a service set by one
    // case can't reach the next.
    auto app = demo_app();
    // In the tables a command that succeeds has its JSON reply, often `null`, followed by an empty
    // message. One that is refused has an empty reply followed by the exact message. The functions
    // after them prepare the app and then check it, and `{}` stands where a case needs no
    // preparation.
    testing_support::run_case(GetParam(), app);
}

zm::PhotoId active(ZorvaApp& app) {
    const auto id = app.session().active();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. With
    // no active photo the failure is noted and a default id goes on to the caller.
    EXPECT_TRUE(id) << "the demo library has an active photo";
    return id.value_or(zm::PhotoId{});
}

// Gives the active photo a capture time as raw text, for the cases that check how the dialog
// shortens it. From "2024-05-01T10:11:12.345+02:00" the first 19 characters are kept and the T
// becomes a space: "2024-05-01 10:11:12". Text that is already shorter stays whole. In the
// accented case 18 plain bytes come before a two-byte character, so a cut at byte 19 would split
// it, and the full character is expected.
void captured(ZorvaApp& app, std::string text) {
    ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::SetCaptured{active(app), std::move(text)}));
}

// Clears the selection along with the active photo, so a command finds no photo by either route.
// The capture time dialog then opens with empty text, while the reveal command refuses with "no
// photo selected".
void no_active_photo(ZorvaApp& app) {
    app.session().library.view.active.reset();
    app.session().library.view.selection.clear();
}

// Names the dialog's starting state, pattern first and then the first number. The cases fix how
// the number is read: 0 is accepted, while -1, 2.5 and the text "7" all give the default 1. A
// value too large for 32 bits keeps its low part, so 4294967298, which is 2^32 + 2, starts at 2.
kinds::RenamePhotos rename(std::string pattern, std::int32_t start) { return {std::move(pattern), start}; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogCommands, testing::Values(
    CommandCase{"new_album_adds_the_selection", "dialog.newAlbum", "{}", "{}", "null", "", "{}", {},
                opens(kinds::NewAlbum{std::nullopt, "", false, true})},
    CommandCase{"new_album_in_a_parent", "dialog.newAlbum", R"({"name": "Trip", "parent": 5, "includeSelected": false})",
                "{}", "null", "", "{}", {}, opens(kinds::NewAlbum{5, "Trip", false, false})},
    CommandCase{"new_album_of_a_negative_parent_has_none", "dialog.newAlbum", R"({"parent": -2, "name": 7})", "{}",
                "null", "", "{}", {}, opens(kinds::NewAlbum{std::nullopt, "", false, true})},
    CommandCase{"new_folder_never_adds_the_selection", "dialog.newFolder", R"({"includeSelected": true, "name": "Raw"})",
                "{}", "null", "", "{}", {}, opens(kinds::NewAlbum{std::nullopt, "Raw", true, false})},
    CommandCase{"new_smart_album_from_the_filter", "dialog.newSmartAlbum", R"({"name": "Best", "parent": 2})", "{}",
                "null", "", "{}", {}, opens(kinds::CreateSmartAlbum{2, "Best"})},
    CommandCase{"auto_stack_keeps_a_fraction", "dialog.autoStack", R"({"gap": 2.5})", "{}", "null", "", "{}", {},
                opens(kinds::AutoStack{2.5f})},
    CommandCase{"auto_stack_gap_as_text", "dialog.autoStack", R"({"gap": "10"})", "{}", "null", "", "{}", {},
                opens(kinds::AutoStack{60.0f})},
    CommandCase{"auto_stack_is_not_clamped", "dialog.autoStack", R"({"gap": -3})", "{}", "null", "", "{}", {},
                opens(kinds::AutoStack{-3.0f})},
    CommandCase{"rename_defaults", "dialog.rename", "{}", "{}", "null", "", "{}", {}, opens(rename("{name}", 1))},
    CommandCase{"rename_start_zero", "dialog.rename", R"({"start": 0, "template": "{date}-{n}"})", "{}", "null", "",
                "{}", {}, opens(rename("{date}-{n}", 0))},
    CommandCase{"rename_start_negative", "dialog.rename", R"({"start": -1})", "{}", "null", "", "{}", {},
                opens(rename("{name}", 1))},
    CommandCase{"rename_start_fraction", "dialog.rename", R"({"start": 2.5})", "{}", "null", "", "{}", {},
                opens(rename("{name}", 1))},
    CommandCase{"rename_start_text", "dialog.rename", R"({"start": "7"})", "{}", "null", "", "{}", {},
                opens(rename("{name}", 1))},
    CommandCase{"rename_start_keeps_its_low_32_bits", "dialog.rename", R"({"start": 4294967298})", "{}", "null", "",
                "{}", {}, opens(rename("{name}", 2))},
    CommandCase{"rename_replaces_the_open_dialog", "dialog.rename", "{}", "{}", "null", "", "{}", open_about,
                opens(rename("{name}", 1))},
    CommandCase{"label_names_in_label_order", "dialog.labelNames", "{}", "{}", "null", "", "{}",
                [](ZorvaApp& app) {
                    // Green and Purple are named and the other labels left alone, so the expected
                    // list shows both the order and the gaps: "Keep" comes third, "Print" fifth,
                    // and the unnamed ones are empty text.
                    ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::SetLabelName{zm::ColorLabel::Green, "Keep"}));
                    ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::SetLabelName{zm::ColorLabel::Purple, "Print"}));
                },
                opens(kinds::LabelNames{{"", "", "Keep", "", "Print"}, ""})},
    CommandCase{"capture_time_to_the_second", "dialog.captureTime", "{}", "{}", "null", "", "{}",
                [](ZorvaApp& app) { captured(app, "2024-05-01T10:11:12.345+02:00"); },
                opens(kinds::CaptureTime{"set", "2024-05-01 10:11:12"})},
    CommandCase{"capture_time_short_text_whole", "dialog.captureTime", R"({"mode": "shift"})", "{}", "null", "", "{}",
                [](ZorvaApp& app) { captured(app, "2024-05-01T10:11"); },
                opens(kinds::CaptureTime{"shift", "2024-05-01 10:11"})},
    CommandCase{"capture_time_not_cut_inside_a_character", "dialog.captureTime", "{}", "{}", "null", "", "{}",
                [](ZorvaApp& app) { captured(app, "2024-05-01T10:11:1\u00e9"); },
                opens(kinds::CaptureTime{"set", "2024-05-01 10:11:1\u00e9"})},
    CommandCase{"capture_time_without_an_active_photo", "dialog.captureTime", R"({"mode": 3})", "{}", "null", "", "{}",
                no_active_photo, opens(kinds::CaptureTime{"set", ""})},
    CommandCase{"create_preset", "dialog.createPreset", "{}", "{}", "null", "", "{}", {},
                opens(state::Dialog::create_preset())},
    CommandCase{"cull_rejects_nothing_and_picks_the_sharpest", "dialog.cull", "{}", "{}", "null", "", "{}", {},
                opens(kinds::Culling{0.0f, true})},
    CommandCase{"contact_sheet_with_default_options", "dialog.contactSheet", "{}", "{}", "null", "", "{}", {},
                opens(kinds::ContactSheet{})},
    CommandCase{"metadata_preset_asks_its_name", "dialog.saveMetadataPreset", "{}", "{}", "null", "", "{}", {},
                opens(kinds::Prompt{"Save Metadata Preset", "Preset name", "", "metadata.savePreset", "name",
                                    json::object()})}),
    testing_support::case_name);
// clang-format on

TEST(CopyDialogs, StartFromTheSessionsGroups) {
    auto app = demo_app();
    const auto count = app.session().copy_groups.size();
    // More than one group is needed, so that the list still has entries after one is removed at
    // the end of the test.
    ASSERT_GT(count, 1u);
    // The dialogs are not closed between rounds, so each command after the first has to replace
    // the one before it.
    for (const auto* id : {"dialog.copySettings", "dialog.syncSettings", "dialog.pasteSettings"}) {
        ASSERT_TRUE(app.run_typed(id, json::object())) << id;
        ASSERT_TRUE(app.state().dialog) << id;
        const auto* copy = app.state().dialog->as<kinds::CopySettings>();
        const auto* sync = app.state().dialog->as<kinds::SyncSettings>();
        const auto* paste = app.state().dialog->as<kinds::PasteSettings>();
        // The dialog is one of three types and each cast gives a null pointer for the other two,
        // so the list is taken from whichever matched.
        const auto& groups = copy ? copy->groups : sync ? sync->groups : paste->groups;
        EXPECT_EQ(groups.size(), count) << id;
        // A set drops repeats, so it is as large as the list only when no name occurs twice.
        EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()).size(), count) << "each group named once";
        EXPECT_EQ(groups.front(), "profile") << id;
    }
    // One group fewer in the session, one name fewer in the dialog.
    app.session().copy_groups.pop_back();
    // Opens the dialog afresh after the session lost a group. A list fixed in advance or
    // remembered from the first opening would still have the old count.
    ASSERT_TRUE(app.run_typed("dialog.copySettings", json::object()));
    EXPECT_EQ(app.state().dialog->as<kinds::CopySettings>()->groups.size(), count - 1);
}

// The end shared by both messages about an unknown tab. It is a std::string because the cases join
// it to a literal with +, which two literals don't allow. Those cases show that a tab must match
// exactly: "Display" fails on its capital and " faces" on its space, and both leave the open About
// dialog in place. A tab that is not text is no error and opens "general".
const std::string UNKNOWN_TAB_IDS = "(general|import|performance|display|interface|slideshow|faces|denoise)";

struct Revealed {
    std::vector<std::string> paths;
};

// Returns a preparation step that puts a recording service in place of the app's own. An empty
// `failure` makes the service succeed; other text is returned as its error. The recorder is shared
// and held by value in both lambdas, because the service runs long after this function has
// returned.
std::function<void(ZorvaApp&)> reveal_into(std::shared_ptr<Revealed> out, std::string failure = "") {
    return [out, failure](ZorvaApp& app) {
        app.services().reveal = [out, failure](std::string_view path) -> Outcome {
            // Noted before the failure is returned, so the failing case can still check that the
            // right path was asked for.
            out->paths.emplace_back(path);
            if (!failure.empty()) return std::unexpected(failure);
            return {};
        };
    };
}

// A case has room for one preparation step, and this joins two, `a` before `b`. Both are captured
// by value because the result outlives the call. A failed ASSERT inside `a` leaves only `a`, so
// `b` still runs.
std::function<void(ZorvaApp&)> both(std::function<void(ZorvaApp&)> a, std::function<void(ZorvaApp&)> b) {
    return [a, b](ZorvaApp& app) {
        a(app);
        b(app);
    };
}

// Gives the active demo photo a file. Without this the reveal command refuses it as a demo scene,
// and neither the service nor its absence would be tested. The path is only a name to the
// recorder, and the cases expect it back unchanged.
void on_disk(ZorvaApp& app) {
    ASSERT_TRUE(app.session().library.catalog.apply(
        catalog::ops::SetFile{active(app), "IMG_1.dng", zm::Source::file("/photos/IMG_1.dng")}));
}

// The log folder command needs both a path and a service. With neither this nor a path of its own
// the session "keeps no log file", with this alone the answer is "not available here", and with
// both the path is revealed and returned.
void keeps_a_log(ZorvaApp& app) { app.services().log_path = "/var/log/zorva/run-1"; }

// The pointer is captured now and read only when the check runs, after the command. The whole list
// is compared, so a missing call, a second one or another path each fail the case.
std::function<void(ZorvaApp&)> revealed(std::shared_ptr<Revealed> seen, std::vector<std::string> paths) {
    return [seen, paths](ZorvaApp&) { EXPECT_EQ(seen->paths, paths); };
}

// Named here because the preparation and the check of a case are separate expressions that must
// share one recorder. Each belongs to a single case: paths add up and are not cleared, so a second
// case using it would see the first one's. Cases that don't look at the paths make a recorder on
// the spot.
const auto REVEALED = std::make_shared<Revealed>();
const auto FAILED = std::make_shared<Revealed>();
const auto LOG_REVEALED = std::make_shared<Revealed>();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Application, DialogCommands, testing::Values(
    CommandCase{"settings_on_general", "app.settings", "{}", "{}", "null", "", "{}", open_about,
                opens(kinds::Settings{"general"})},
    CommandCase{"settings_tab_not_text", "app.settings", R"({"tab": 4})", "{}", "null", "", "{}", {},
                opens(kinds::Settings{"general"})},
    CommandCase{"settings_on_denoise", "app.settings", R"({"tab": "denoise"})", "{}", "null", "", "{}", {},
                opens(kinds::Settings{"denoise"})},
    CommandCase{"settings_tab_in_other_case", "app.settings", R"({"tab": "Display"})", "{}", "",
                "unknown settings tab `Display` " + UNKNOWN_TAB_IDS, "{}", open_about, still_about()},
    CommandCase{"settings_tab_not_trimmed", "app.settings", R"({"tab": " faces"})", "{}", "",
                "unknown settings tab ` faces` " + UNKNOWN_TAB_IDS, "{}", open_about, still_about()},
    CommandCase{"quit_sets_the_mark", "app.quit", "{}", "{}", "null", "", "{}", {},
                [](ZorvaApp& app) { EXPECT_TRUE(app.state().runtime.quit); }},
    CommandCase{"about", "app.about", "{}", "{}", "null", "", "{}", {}, opens(kinds::About{})},
    CommandCase{"shortcuts", "app.shortcuts", "{}", "{}", "null", "", "{}", {}, opens(kinds::KeyboardShortcuts{})},
    CommandCase{"reset_shortcuts", "app.resetShortcuts", "{}",
                R"({"settings": {"keymap": {"view.grid": "G", "view.detail": ""}}})", "null", "",
                R"({"settings": {"keymap": {"view.grid": null, "view.detail": null}}})"},
    CommandCase{"reveal_without_an_active_photo", "app.showInFinder", "{}", "{}", "", "no photo selected", "{}",
                both(no_active_photo, reveal_into(std::make_shared<Revealed>()))},
    CommandCase{"reveal_a_demo_scene", "app.showInFinder", "{}", "{}", "", "this photo has no file (demo scene)", "{}",
                reveal_into(std::make_shared<Revealed>())},
    CommandCase{"reveal_without_the_service", "app.showInFinder", "{}", "{}", "", "not available here", "{}", on_disk},
    CommandCase{"reveal_the_file", "app.showInFinder", "{}", "{}", R"({"path": "/photos/IMG_1.dng"})", "", "{}",
                both(on_disk, reveal_into(REVEALED)), revealed(REVEALED, {"/photos/IMG_1.dng"})},
    CommandCase{"reveal_failing", "app.showInFinder", "{}", "{}", "", "the file manager did not answer", "{}",
                both(on_disk, reveal_into(FAILED, "the file manager did not answer")),
                revealed(FAILED, {"/photos/IMG_1.dng"}), "the file manager did not answer", 6.0},
    CommandCase{"log_folder_of_a_run_without_one", "app.openLogFolder", "{}", "{}", "", "this session keeps no log file",
                "{}", reveal_into(std::make_shared<Revealed>())},
    CommandCase{"log_folder_without_the_service", "app.openLogFolder", "{}", "{}", "", "not available here", "{}",
                keeps_a_log},
    CommandCase{"log_folder", "app.openLogFolder", "{}", "{}", R"({"path": "/var/log/zorva/run-1"})", "", "{}",
                both(keeps_a_log, reveal_into(LOG_REVEALED)), revealed(LOG_REVEALED, {"/var/log/zorva/run-1"})},
    CommandCase{"help_without_a_link_service", "app.help", "{}", "{}", "", "can't open links here"}),
    testing_support::case_name);
// clang-format on

}  // namespace
}  // namespace zorva::ui
