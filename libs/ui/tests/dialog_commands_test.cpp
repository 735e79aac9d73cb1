// The dialog and application commands through the typed runner: the dialog each opens with
// its starting state, and the refusals that leave the open dialog as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_cases.h"
#include "dialog_checks.h"
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/ui/menus.h"
#include "zorva/ui/pick.h"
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

// Holds no state of its own. Two tables instantiate it, one for the dialog commands and one for
// the application commands, and the single test body below runs the rows of both.
class DialogCommands : public testing::TestWithParam<CommandCase> {};

// Each row gets a fresh demo app, so what one row's set-up changes in the session, the services or
// the open dialog cannot reach the next row.
TEST_P(DialogCommands, OpenTheirDialogOrRefuseChangingNothing) {
    auto app = demo_app();
    testing_support::run_case(GetParam(), app);
}

// Returns a value, so it cannot use the ASSERT macros, which need a void function. A missing
// active photo is recorded as a failure and the caller goes on with a default id.
zm::PhotoId active(ZorvaApp& app) {
    const auto id = app.session.active();
    EXPECT_TRUE(id) << "the demo library has an active photo";
    return id.value_or(zm::PhotoId{});
}

// Stores the capture time as raw text on the active photo, so a row can give a short or odd value
// and see how the dialog trims it. For example "2024-05-01T10:11:12.345+02:00" is expected to show
// as "2024-05-01 10:11:12".
void captured(ZorvaApp& app, std::string text) {
    ASSERT_TRUE(app.session.catalog.apply(catalog::ops::SetCaptured{active(app), std::move(text)}));
}

// Clears the selection along with the active photo, so the command finds neither.
void no_active_photo(ZorvaApp& app) {
    app.session.view.active.reset();
    app.session.view.selection.clear();
}

// The start number is 32 bits wide, which the rows rely on: 4294967298 is 2^32 + 2, so the dialog
// is expected to start at 2. Zero is kept, while -1, 2.5 and the text "7" are not taken and give
// the default of 1.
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
                    // Green and Purple are named so that the expected list shows the position of
                    // each label: "Keep" is third and "Print" fifth, and the labels without a name
                    // keep an empty entry rather than being left out.
                    ASSERT_TRUE(app.session.catalog.apply(catalog::ops::SetLabelName{zm::ColorLabel::Green, "Keep"}));
                    ASSERT_TRUE(app.session.catalog.apply(catalog::ops::SetLabelName{zm::ColorLabel::Purple, "Print"}));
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
    // The expected count is read from the session, so the test does not depend on how many groups
    // there are. It must be above one because a group is removed at the end and the dialog should
    // still have some to list.
    auto app = demo_app();
    const auto count = app.session.copy_groups.size();
    ASSERT_GT(count, 1u);
    // The dialog is not closed between passes, so each command also has to replace the one opened
    // by the pass before.
    for (const auto* id : {"dialog.copySettings", "dialog.syncSettings", "dialog.pasteSettings"}) {
        ASSERT_TRUE(app.run_typed(id, json::object())) << id;
        ASSERT_TRUE(app.state.dialog) << id;
        const auto* copy = app.state.dialog->as<kinds::CopySettings>();
        const auto* sync = app.state.dialog->as<kinds::SyncSettings>();
        const auto* paste = app.state.dialog->as<kinds::PasteSettings>();
        // The three dialogs are separate types, each with its own list of groups. The list is
        // taken from the type that matched, so the checks below serve all three.
        const auto& groups = copy ? copy->groups : sync ? sync->groups : paste->groups;
        EXPECT_EQ(groups.size(), count) << id;
        // A set drops duplicates, so an equal size means that no name occurs twice.
        EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()).size(), count) << "each group named once";
        EXPECT_EQ(groups.front(), "profile") << id;
    }
    // One group fewer in the session, one name fewer in the dialog.
    app.session.copy_groups.pop_back();
    // The command has to read the session again each time it runs; a list kept from the loop above
    // would still have the removed group.
    ASSERT_TRUE(app.run_typed("dialog.copySettings", json::object()));
    EXPECT_EQ(app.state.dialog->as<kinds::CopySettings>()->groups.size(), count - 1);
}

// The end of the refusal expected for an unknown settings tab. Both the names and their order are
// part of the expected text.
const std::string UNKNOWN_TAB_IDS = "(general|import|performance|display|interface|slideshow|faces|denoise)";

// Collects the paths handed to the reveal service, in call order. It is held by shared pointer
// because the service installed in the app and the check that runs afterwards both need the same
// object.
struct Revealed {
    std::vector<std::string> paths;
};

// Builds a set-up step that installs a recording reveal service. An empty `failure` means the
// service succeeds; any other text becomes its error.
std::function<void(ZorvaApp&)> reveal_into(std::shared_ptr<Revealed> out, std::string failure = "") {
    return [out, failure](ZorvaApp& app) {
        // Captures by value, because the service stays in the app after this set-up step has
        // returned.
        app.services.reveal = [out, failure](std::string_view path) -> Outcome {
            // Recorded before the failure is returned, so the row with a failing service can still
            // check which path was asked for. The view is copied into a string, as it need not
            // outlive the call.
            out->paths.emplace_back(path);
            if (!failure.empty()) return std::unexpected(failure);
            return {};
        };
    };
}

// Runs `a` and then `b` on the same app. A failed ASSERT inside `a` returns only from `a`, so `b`
// still runs. Neither may be an empty function, since calling one throws.
std::function<void(ZorvaApp&)> both(std::function<void(ZorvaApp&)> a, std::function<void(ZorvaApp&)> b) {
    return [a, b](ZorvaApp& app) {
        a(app);
        b(app);
    };
}

// Gives the active photo a file source, without which the command refuses it as a demo scene. Only
// the catalog entry changes; no file is created. Used without a reveal service, it brings the
// command to the "not available here" refusal.
void on_disk(ZorvaApp& app) {
    ASSERT_TRUE(app.session.catalog.apply(
        catalog::ops::SetFile{active(app), "IMG_1.dng", zm::Source::file("/photos/IMG_1.dng")}));
}

// Sets the log path and nothing else. Alone it leads to the refusal for the lacking reveal
// service; together with `reveal_into` the folder opens.
void keeps_a_log(ZorvaApp& app) { app.services.log_path = "/var/log/zorva/run-1"; }

// Compares the whole list, so a second call to the service or a different path fails the row.
std::function<void(ZorvaApp&)> revealed(std::shared_ptr<Revealed> seen, std::vector<std::string> paths) {
    return [seen, paths](ZorvaApp&) { EXPECT_EQ(seen->paths, paths); };
}

// One recorder for each row that checks its paths: the row's set-up writes to it and its check
// reads from it. They are separate so that no row sees the paths of another. Rows that expect a
// refusal before the service is called pass a recorder of their own that nobody reads.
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
                [](ZorvaApp& app) { EXPECT_TRUE(app.state.runtime.quit); }},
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
                revealed(FAILED, {"/photos/IMG_1.dng"})},
    CommandCase{"log_folder_of_a_run_without_one", "app.openLogFolder", "{}", "{}", "", "this session keeps no log file",
                "{}", reveal_into(std::make_shared<Revealed>())},
    CommandCase{"log_folder_without_the_service", "app.openLogFolder", "{}", "{}", "", "not available here", "{}",
                keeps_a_log},
    CommandCase{"log_folder", "app.openLogFolder", "{}", "{}", R"({"path": "/var/log/zorva/run-1"})", "", "{}",
                both(keeps_a_log, reveal_into(LOG_REVEALED)), revealed(LOG_REVEALED, {"/var/log/zorva/run-1"})},
    CommandCase{"help_without_a_link_service", "app.help", "{}", "{}", "", "can't open links here"}),
    testing_support::case_name);
// clang-format on

TEST(HelpLinks, TheThreeOpenTheOneWebSite) {
    auto app = demo_app();
    std::vector<std::string> opened;
    // Captures the list by reference, which holds because the commands that call the service run
    // while the list is in scope.
    app.services.open_link = [&](std::string_view url) -> Outcome {
        opened.emplace_back(url);
        return {};
    };
    for (const auto* id : {"app.help", "app.feedback", "app.website"}) {
        auto answer = app.run_typed(id, json::object());
        ASSERT_TRUE(answer) << answer.error().message;
        // The answer must carry the same address that the service has just received. The extra
        // parentheses are needed because the comma inside the braces would otherwise split the
        // macro's arguments.
        EXPECT_EQ(*answer, (json{{"url", opened.back()}}));
    }
    ASSERT_EQ(opened.size(), 3u);
    // Only the scheme is checked here, and the other two are compared with the first, so the
    // address itself is not repeated in the test.
    EXPECT_TRUE(opened[0].starts_with("https://")) << opened[0];
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_EQ(opened[2], opened[0]);
    EXPECT_FALSE(app.state.dialog) << "no dialog";
}

// Input and expected text for one GPU row. `adapter` and `reason` are separately optional, because
// the row differs when both, one or neither is there.
struct GpuRowCase {
    i18n::Locale language;
    std::optional<std::string> adapter, reason;
    std::string row;
};

TEST(SystemInfo, TheGpuRowSaysWhyInTheCurrentLanguage) {
    using L = i18n::Locale;
    // An adapter name is shown as it is, even when a reason is given too. Without an adapter but
    // with a reason, the text is in the given language and the reason follows untranslated, after
    // that language's own punctuation: French has a space before the colon and Japanese a
    // full-width colon with no space. With neither, the German row expects the English text.
    const std::vector<GpuRowCase> cases{
        {L::German, "Radeon 780M", "ignored", "Radeon 780M"},
        {L::German, std::nullopt, std::nullopt, "none (CPU rendering)"},
        {L::English, std::nullopt, "no adapter", "none (CPU rendering): no adapter"},
        {L::German, std::nullopt, "no adapter", "keine (CPU-Rendering): no adapter"},
        {L::Japanese, std::nullopt, "x", "なし（CPU描画）：x"},
        {L::French, std::nullopt, "x", "aucun (rendu sur le processeur) : x"},
        {L::Georgian, std::nullopt, "x", "არცერთი (რენდერი CPU-ზე): x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menus::gpu_row(c.language, c.adapter, c.reason), c.row) << c.language.code();
}

// Returns the labels in row order, so the caller can compare order and completeness at once. The
// size check makes sure that a row has nothing besides its label and value.
std::vector<std::string> labels_of(const json& rows) {
    std::vector<std::string> labels;
    for (const auto& row : rows) {
        EXPECT_EQ(row.size(), 2u) << row.dump();
        labels.push_back(row.at("label").get<std::string>());
    }
    return labels;
}

// Finds the first row with this label. The value has to be a JSON string, since `get` throws on
// other types, so the "null" expected for the photo count is text and not a JSON null. A missing
// label is recorded as a failure and gives an empty string, which lets the remaining checks run.
std::string value_of(const json& rows, std::string_view label) {
    for (const auto& row : rows)
        if (row.at("label") == label) return row.at("value").get<std::string>();
    ADD_FAILURE() << "no row " << label;
    return {};
}

TEST(SystemInfo, RowsAnsweredWithoutOpeningWhenOpenIsFalse) {
    auto app = demo_app();
    // A dialog is open beforehand, so the test can tell that the command neither opens its own nor
    // closes this one.
    open_about(app);
    // The timings are picked to show the rounding: 16.66 becomes 16.7, 59.6 becomes 60, 1.04
    // becomes 1.0 and 120.4 becomes 120. 4.25 lies exactly halfway and is expected as 4.2, so the
    // tie goes to the even digit, not upwards.
    app.perf.frame_ms = 16.66;
    app.perf.fps = 59.6;
    app.perf.update_ms = 4.25;
    app.perf.logic_ms = 1.04;
    app.perf.max_update_ms = 120.4;
    // Zero stands for no fixed limit and is shown as "automatic"; the next test covers a limit
    // given in pixels.
    app.state.settings.preview_limit = 0;
    auto rows = app.run_typed("app.systemInfo", json{{"open", false}});
    ASSERT_TRUE(rows) << rows.error().message;
    // The engine's library summary is not there yet: its rows say null and "Library" is left out.
    EXPECT_EQ(labels_of(*rows),
              (std::vector<std::string>{"Version", "System", "CPU threads", "GPU", "GPU rendering", "Memory budget",
                                        "Preview size", "Photos", "Albums", "Frame time", "Frame update",
                                        "Last loupe render"}));
    // Version and system are literals, so this check has to move with the version number and
    // expects a Linux build for x86_64.
    EXPECT_EQ(value_of(*rows, "Version"), "0.9.1");
    EXPECT_EQ(value_of(*rows, "System"), "linux (x86_64)");
    // The standard library may return 0 when it cannot tell the number of threads; the row then
    // shows a question mark.
    const auto threads = std::thread::hardware_concurrency();
    EXPECT_EQ(value_of(*rows, "CPU threads"), threads ? std::to_string(threads) : "?");
    // Only the start is compared, because the reason depends on the machine. The colon in the
    // prefix still requires that one is given.
    EXPECT_THAT(value_of(*rows, "GPU"), testing::StartsWith("none (CPU rendering): ")) << "no GPU device, and why";
    // This row follows the setting and not the device: it says "on" here although the row above
    // reports no GPU.
    EXPECT_EQ(value_of(*rows, "GPU rendering"), "on");
    EXPECT_THAT(value_of(*rows, "Memory budget"), testing::MatchesRegex("[0-9]+ MB"));
    EXPECT_EQ(value_of(*rows, "Preview size"), "automatic");
    EXPECT_EQ(value_of(*rows, "Photos"), "null");
    EXPECT_EQ(value_of(*rows, "Frame time"), "16.7 ms (60 fps)");
    EXPECT_EQ(value_of(*rows, "Frame update"), "4.2 ms (logic 1.0 ms; slowest 120 ms)");
    EXPECT_EQ(value_of(*rows, "Last loupe render"), "0 ms");
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<kinds::About>()) << "the open dialog stays";
}

TEST(SystemInfo, OpensItsDialogUnlessOpenIsTheBooleanFalse) {
    // The text "false" and the number 0 are not the boolean, so they open the dialog just as a
    // missing value or true does. The app is made anew for each, so a dialog from an earlier pass
    // cannot satisfy the check.
    for (const json& params : {json::object(), json{{"open", "false"}}, json{{"open", 0}}, json{{"open", true}}}) {
        auto app = demo_app();
        app.state.settings.preview_limit = 3000;
        app.state.settings.gpu = false;
        auto rows = app.run_typed("app.systemInfo", params);
        ASSERT_TRUE(rows) << rows.error().message;
        EXPECT_EQ(value_of(*rows, "Preview size"), "3000 px");
        EXPECT_EQ(value_of(*rows, "GPU rendering"), "off");
        ASSERT_TRUE(app.state.dialog) << params.dump();
        const auto* shown = app.state.dialog->as<kinds::SystemInfo>();
        ASSERT_TRUE(shown) << params.dump();
        // The sizes must match before the loop indexes both lists. The dialog holds pairs and the
        // answer holds objects, but in the same order.
        ASSERT_EQ(shown->rows.size(), rows->size());
        for (std::size_t i = 0; i < shown->rows.size(); ++i) {
            EXPECT_EQ(shown->rows[i].first, (*rows)[i]["label"]);
            EXPECT_EQ(shown->rows[i].second, (*rows)[i]["value"]);
        }
    }
}

TEST(WhatsNew, OpensAndAnswersTheReleaseNotes) {
    auto app = demo_app();
    auto notes = app.run_typed("app.whatsNew", json::object());
    ASSERT_TRUE(notes) << notes.error().message;
    // The checks look at the shape of the Markdown and not at its wording, so new notes do not
    // break them. The line break in each pattern ties it to the start of a line, and the space
    // after the two hashes keeps a third-level heading from counting as a second-level one.
    const auto text = notes->at("text").get<std::string>();
    EXPECT_TRUE(text.starts_with("# ")) << text;
    EXPECT_NE(text.find("\n## "), std::string::npos) << "a heading per release";
    EXPECT_NE(text.find("\n### "), std::string::npos) << "and per change";
    EXPECT_NE(text.find("\n- "), std::string::npos);
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<kinds::WhatsNew>());
}

// Stands in for the system's save dialog. The two lists grow together, so `answers[i]` replies to
// `asked[i]`. Keeping the sender leaves the question waiting until the test replies.
struct SavePicker {
    std::vector<PickRequest> asked;
    std::vector<PathSender> answers;
};

// Builds the app itself because the services go in through the constructor, whereas `demo_app`
// passes empty ones. The picker is shared so that the test can read the requests and reply after
// the app has taken the service.
ZorvaApp with_save_picker(const std::shared_ptr<SavePicker>& picker) {
    Services services;
    services.pick = [picker](PickRequest request) -> std::expected<PathReceiver, std::string> {
        picker->asked.push_back(std::move(request));
        auto [sender, receiver] = path_channel();
        picker->answers.push_back(std::move(sender));
        // The move is needed: a name from a structured binding is not moved implicitly on return.
        return std::move(receiver);
    };
    engine::Session session;
    engine::demo::load(session);
    return ZorvaApp(std::move(session), std::move(services));
}

struct PdfCase {
    std::string id, title, file_name;
};

// GoogleTest finds this by argument lookup and prints the command id for the parameter in its
// messages.
void PrintTo(const PdfCase& c, std::ostream* out) { *out << c.id; }

class PdfCommands : public testing::TestWithParam<PdfCase> {};

TEST_P(PdfCommands, AskForTheirPathOnceAndRunAgainWithIt) {
    const auto& c = GetParam();
    auto picker = std::make_shared<SavePicker>();
    auto app = with_save_picker(picker);
    open_about(app);
    // The extra parameter is there to be found again later: it has to survive until the command
    // runs the second time.
    auto asked = app.run_typed(c.id, json{{"copies", 2}});
    ASSERT_TRUE(asked) << asked.error().message;
    // Null means that the question has been asked and the command has not done its work yet; it is
    // not an error.
    EXPECT_EQ(*asked, json(nullptr));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].kind, PickRequest::Kind::save);
    EXPECT_EQ(picker->asked[0].title, c.title);
    EXPECT_EQ(picker->asked[0].file_name, c.file_name);
    EXPECT_EQ(picker->asked[0].filter_name, "PDF");
    EXPECT_EQ(picker->asked[0].extensions, std::vector<std::string>{"pdf"});
    // A second ask while the question waits shows no second dialog.
    auto again = app.run_typed(c.id, json::object());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, json(nullptr));
    EXPECT_EQ(picker->asked.size(), 1u);
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<kinds::About>()) << "asking opens no dialog of ours";

    // The answer runs the command again with the path; the job itself is not built yet.
    std::vector<json> ran;
    // Installed only now, so the two calls above are not counted and the list holds just the run
    // that the answer causes.
    app.on_command = [&](std::string_view id, const json& params) {
        if (id == c.id) ran.push_back(params);
    };
    // Sending only puts the path into the channel. The command runs again when `poll` picks it up.
    picker->answers[0].send({"/out/sheet.pdf"});
    pick::poll(app, *app.kit);
    ASSERT_EQ(ran.size(), 1u);
    // The path is added to the parameters of the first call. Those of the second call, which were
    // empty, have not replaced them.
    EXPECT_EQ(ran[0], (json{{"copies", 2}, {"path", "/out/sheet.pdf"}}));
    // No caller is waiting for the result of this run, so its error is shown as a toast.
    ASSERT_TRUE(app.state.runtime.toast) << "the error after the pick is shown";
    EXPECT_EQ(app.state.runtime.toast->text, c.title + " is not available yet");
    EXPECT_TRUE(app.picks.empty());
}

TEST_P(PdfCommands, WithoutAPickerThePathMustBeGiven) {
    const auto& c = GetParam();
    // `demo_app` passes empty services, so there is no picker to ask and the command has to
    // refuse.
    auto app = demo_app();
    auto refused = app.run_typed(c.id, json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no save dialog on this platform; supply path");
    // A null path gets past the check for a missing one: the refusal changes to the one for the
    // job itself, so the presence of the key decides.
    auto given = app.run_typed(c.id, json{{"path", nullptr}});
    ASSERT_FALSE(given);
    EXPECT_EQ(given.error().message, c.title + " is not available yet") << "any value of path counts as given";
}

// The suffix comes from the index because the ids contain a dot, which test names may not have. It
// depends on the order of the values, and a third case would need its own name, as names within a
// suite must be unique.
INSTANTIATE_TEST_SUITE_P(PrintAndContactSheet, PdfCommands,
                         testing::Values(PdfCase{"app.print", "Print to PDF", "Print.pdf"},
                                         PdfCase{"app.contactSheet", "Contact Sheet PDF", "Contact Sheet.pdf"}),
                         [](const auto& info) { return info.index == 0 ? "print" : "contact_sheet"; });

TEST(DialogCommandsRouting, OtherApplicationIdsStillReachTheEngine) {
    auto app = demo_app();
    for (const auto* id : {"app.noSuchCommand", "dialog.noSuchDialog"}) {
        auto refused = app.run_typed(id, json::object());
        ASSERT_FALSE(refused) << id;
        // Any kind but the interface's own shows that the refusal came from further down, so an id
        // unknown here was passed on.
        EXPECT_NE(refused.error().kind, command_error::UI_KIND) << id << ": " << refused.error().message;
    }
    EXPECT_FALSE(app.state.dialog);
    EXPECT_EQ(menus::language_from_command("app.language.French"), std::nullopt) << "letter case counts";
    // The answer is the language code, not the name used in the command.
    EXPECT_EQ(*app.run_typed("app.language.french", json::object()), json("fr"));
    EXPECT_EQ(*app.run_typed("app.language.french", json::object()), json("fr")) << "again when already French";
    // The language is set by a free function and not kept in the app, so it would outlast this
    // test. Other tests expect English text.
    i18n::set_language(i18n::Locale::English);
}

}  // namespace
}  // namespace zorva::ui
