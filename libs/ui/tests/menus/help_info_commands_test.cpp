// The help links, System Info, What's New, the PDF commands that ask for their path, and the
// application ids the dialog commands leave to the engine, through the typed runner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "fixtures/dialog_checks.h"
#include "shared_tools.h"
#include "zorva/base/processors.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::demo_app;
using testing_support::open_about;
using testing_support::still_about;
namespace kinds = state::dialogs;

TEST(HelpLinks, TheThreeOpenTheOneWebSite) {
    auto app = demo_app();
    std::vector<std::string> opened;
    // The recording opener takes the place of a real one, and its empty Outcome reports success.
    // The answer is compared with the address recorded a moment before, so the test ties answer
    // and opened link together without spelling the address out.
    app.services().open_link = [&](std::string_view url) -> Outcome {
        opened.emplace_back(url);
        return {};
    };
    for (const auto* id : {"app.help", "app.feedback", "app.website"}) {
        auto answer = app.run_typed(id, json::object());
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(*answer, (json{{"url", opened.back()}}));
    }
    // The count must hold before the lines below index into the list, so it stops the test when it
    // fails. Three commands and three entries also rule out an extra opening.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[0].starts_with("https://")) << opened[0];
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_EQ(opened[2], opened[0]);
    EXPECT_FALSE(app.state().dialog) << "no dialog";
}

// An adapter name wins and the reason is then dropped, as "Radeon 780M" with "ignored" shows. With
// no adapter the reason is appended as it came, untranslated: German gives "keine (CPU-Rendering):
// no adapter". The separator belongs to the translation, so Japanese has a full-width colon and
// French a space before its colon.
struct GpuRowCase {
    i18n::Locale language;
    std::optional<std::string> adapter, reason;
    std::string row;
};

TEST(SystemInfo, TheGpuRowSaysWhyInTheCurrentLanguage) {
    using L = i18n::Locale;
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

// The setting is weighed first: when it is off the row is a bare "off", even if a reason is given.
// When it is on, usable gives "on". Otherwise the row explains itself: the given reason, "no GPU
// found" when ready but without a reason, or "the GPU is still starting" while not ready.
struct RenderingRowCase {
    bool setting, ready, usable;
    std::optional<std::string> reason;
    std::string row;
};

// The row never contradicts the GPU row beside it: the reason there is the reason here.
TEST(SystemInfo, TheGpuRenderingRowSaysWhatRenders) {
    const std::string skipped = "software adapter (llvmpipe) skipped: the CPU pipeline is faster";
    const std::vector<RenderingRowCase> cases{
        {false, true, false, "disabled by the GPU rendering preference (app.panel_state().gpu)", "off"},
        {true, true, true, std::nullopt, "on"},
        {true, true, false, skipped, "off: " + skipped + " (the setting is on)"},
        {true, true, false, std::nullopt, "off: no GPU found (the setting is on)"},
        {true, false, false, std::nullopt, "off: the GPU is still starting (the setting is on)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menus::gpu_rendering_row(c.setting, c.ready, c.usable, c.reason), c.row) << c.row;
}

// Collects the labels in row order, so a caller can compare the whole table at once, and checks on
// the way that a row holds nothing besides its label and value. EXPECT is used because the ASSERT
// macros return without a value and would not compile in a function that returns one.
std::vector<std::string> labels_of(const json& rows) {
    std::vector<std::string> labels;
    for (const auto& row : rows) {
        EXPECT_EQ(row.size(), 2u) << zorva::json::dump_text(row);
        labels.push_back(row.at("label").get<std::string>());
    }
    return labels;
}

// Gives the value of the first row with this label. A label that is not there is recorded as a
// failure and answered with an empty string, so the calling test goes on to its other rows.
std::string value_of(const json& rows, std::string_view label) {
    for (const auto& row : rows)
        if (row.at("label") == label) return row.at("value").get<std::string>();
    ADD_FAILURE() << "no row " << label;
    return {};
}

TEST(SystemInfo, RowsAnsweredWithoutOpeningWhenOpenIsFalse) {
    auto app = demo_app();
    // About is opened first so that the end of the test can tell a dialog left alone from one that
    // was replaced or closed.
    open_about(app);
    // The numbers are picked to show the rounding of the rows below: 16.66 becomes 16.7, 59.6
    // becomes 60, 1.04 becomes 1.0 and 120.4 becomes 120. 4.25 lies exactly between two steps and
    // goes to the even one, 4.2.
    app.perf().frame_ms = 16.66;
    app.perf().fps = 59.6;
    app.perf().update_ms = 4.25;
    app.perf().logic_ms = 1.04;
    app.perf().max_update_ms = 120.4;
    // A limit of 0 means no fixed size and reads "automatic" in the row; the next test sets 3000
    // and gets "3000 px".
    app.state().settings.preview_limit = 0;
    auto rows = app.run_typed("app.systemInfo", json{{"open", false}});
    ASSERT_TRUE(rows) << rows.error().message;
    // The engine's library summary is not there yet: the counts are the catalog's, and
    // "Library" is left out.
    EXPECT_EQ(labels_of(*rows),
              (std::vector<std::string>{"Version", "System", "CPU threads", "GPU", "GPU rendering", "Memory budget",
                                        "Preview size", "Photos", "Albums", "Frame time", "Frame update",
                                        "Last loupe render"}));
    EXPECT_EQ(value_of(*rows, "Version"), "0.9.1");
    EXPECT_EQ(value_of(*rows, "System"), "linux (x86_64)");
    // Asked of the same function at run time, because the number differs from machine to machine.
    EXPECT_EQ(value_of(*rows, "CPU threads"), std::to_string(base::usable_processors()));
    // The reason is cut out of the GPU row and looked for in the rendering row, so the test holds
    // whatever the reason on this machine is. A GPU row of "none (CPU rendering): no adapter"
    // calls for "off: no adapter (the setting is on)".
    const std::string gpu = value_of(*rows, "GPU"), lead = "none (CPU rendering): ";
    ASSERT_THAT(gpu, testing::StartsWith(lead)) << "no GPU device, and why";
    EXPECT_EQ(value_of(*rows, "GPU rendering"), "off: " + gpu.substr(lead.size()) + " (the setting is on)")
        << "not \"on\" beside none, and the same why";
    EXPECT_THAT(value_of(*rows, "Memory budget"), testing::MatchesRegex("[0-9]+ MB"));
    EXPECT_EQ(value_of(*rows, "Preview size"), "automatic");
    EXPECT_EQ(value_of(*rows, "Photos"), "24") << "the demo library's photos";
    EXPECT_EQ(value_of(*rows, "Albums"), std::to_string(app.session().library.catalog.albums().size()));
    EXPECT_EQ(value_of(*rows, "Frame time"), "16.7 ms (60 fps)");
    EXPECT_EQ(value_of(*rows, "Frame update"), "4.2 ms (logic 1.0 ms; slowest 120 ms)");
    EXPECT_EQ(value_of(*rows, "Last loupe render"), "0 ms");
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(app.state().dialog->as<kinds::About>()) << "the open dialog stays";
}

// Only the JSON boolean false holds the dialog back. An absent value, the text "false" and the
// number 0 open it just as true does, so the command must check the type and not mere falsiness.
TEST(SystemInfo, OpensItsDialogUnlessOpenIsTheBooleanFalse) {
    for (const json& params : {json::object(), json{{"open", "false"}}, json{{"open", 0}}, json{{"open", true}}}) {
        // A new application for each set of parameters, or the dialog left by an earlier round
        // could pass for this one's.
        auto app = demo_app();
        app.state().settings.preview_limit = 3000;
        app.state().settings.gpu = false;
        auto rows = app.run_typed("app.systemInfo", params);
        ASSERT_TRUE(rows) << rows.error().message;
        EXPECT_EQ(value_of(*rows, "Preview size"), "3000 px");
        EXPECT_EQ(value_of(*rows, "GPU rendering"), "off");
        ASSERT_TRUE(app.state().dialog) << zorva::json::dump_text(params);
        const auto* shown = app.state().dialog->as<kinds::SystemInfo>();
        ASSERT_TRUE(shown) << zorva::json::dump_text(params);
        // The sizes must agree before the loop uses one index for both lists. The dialog keeps
        // label and value as a pair, the answer as an object, and both must have the same order.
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
    const auto text = notes->at("text").get<std::string>();
    EXPECT_TRUE(text.starts_with("# ")) << text;
    // The line break in front ties the marks to the start of a line, and the space after them
    // keeps "## " from matching a "### " heading.
    EXPECT_NE(text.find("\n## "), std::string::npos) << "a heading per release";
    EXPECT_NE(text.find("\n### "), std::string::npos) << "and per change";
    EXPECT_NE(text.find("\n- "), std::string::npos);
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(app.state().dialog->as<kinds::WhatsNew>());
}

// What was asked and where its answer goes are stored at the same index, so answers[0] replies to
// asked[0].
struct SavePicker {
    std::vector<PickRequest> asked;
    std::vector<PathSender> answers;
};

ZorvaApp with_save_picker(const std::shared_ptr<SavePicker>& picker) {
    Services services;
    // The lambda holds its own shared pointer, so the record lives as long as the service does.
    // The receiver goes back to the command while the sender stays here, which lets the test
    // choose when the answer comes. The explicit move is needed because a structured binding is
    // not moved implicitly on return.
    services.pick = [picker](PickRequest request) -> std::expected<PathReceiver, std::string> {
        picker->asked.push_back(std::move(request));
        auto [sender, receiver] = path_channel();
        picker->answers.push_back(std::move(sender));
        return std::move(receiver);
    };
    engine::Session session;
    engine::demo::load(session);
    return ZorvaApp(std::move(session), std::move(services));
}

struct PdfCase {
    std::string id, title, file_name;
};

// GoogleTest finds this overload by the argument's namespace and prints the command id when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const PdfCase& c, std::ostream* out) { *out << c.id; }

class PdfCommands : public testing::TestWithParam<PdfCase> {};

// A run without a path answers null at once and leaves a question waiting. The path arrives later,
// and the command then runs a second time with the first run's parameters plus that path.
TEST_P(PdfCommands, AskForTheirPathOnceAndRunAgainWithIt) {
    const auto& c = GetParam();
    auto picker = std::make_shared<SavePicker>();
    auto app = with_save_picker(picker);
    open_about(app);
    auto asked = app.run_typed(c.id, json{{"ids", {1}}});
    ASSERT_TRUE(asked) << asked.error().message;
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
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(app.state().dialog->as<kinds::About>()) << "asking opens no dialog of ours";

    // The answer runs the command again with the path, which starts the job (its thread is
    // held back here).
    std::vector<json> ran;
    // Recording begins after both asks, so the list holds just the run that the answer sets off.
    // The id filter leaves out other commands that may pass through the runner.
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        if (id == c.id) ran.push_back(params);
    });
    // This starter drops the work it is given, so the job never finishes: running() below stays
    // true and no PDF is written.
    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {};
    zorva_test::TempDir dir;
    const std::string path = (dir / "sheet.pdf").string();
    picker->answers[0].send({path});
    pick::poll(app, app.kit());
    ASSERT_EQ(ran.size(), 1u);
    // The ids come from the first ask, although the second one, without ids, came while the
    // question was open. The waiting question keeps its own parameters.
    EXPECT_EQ(ran[0], (json{{"ids", {1}}, {"path", path}}));
    EXPECT_FALSE(app.state().runtime.toast) << (app.state().runtime.toast ? app.state().runtime.toast->text : "");
    EXPECT_TRUE(app.app_tasks().exports.running());
    EXPECT_TRUE(app.app_tasks().picks.empty());
}

TEST_P(PdfCommands, WithoutAPickerThePathMustBeGiven) {
    const auto& c = GetParam();
    auto app = demo_app();
    auto refused = app.run_typed(c.id, json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "no save dialog on this platform; supply path");
    // The key is present although its value is null, so the command takes the path as given and
    // refuses its value; the complaint about the save dialog belongs to an absent key.
    auto given = app.run_typed(c.id, json{{"path", nullptr}});
    ASSERT_FALSE(given);
    EXPECT_EQ(given.error().message, "missing path") << "any value of path counts as given, and must be a path";
}

// Test names may hold just letters, digits and underscores, so the dotted ids can't serve and the
// names are chosen by index. A third case would need a name of its own, since each index but 0
// gives "contact_sheet" and names must not repeat.
INSTANTIATE_TEST_SUITE_P(PrintAndContactSheet, PdfCommands,
                         testing::Values(PdfCase{"app.print", "Print to PDF", "Print.pdf"},
                                         PdfCase{"app.contactSheet", "Contact Sheet PDF", "Contact Sheet.pdf"}),
                         [](const auto& info) { return info.index == 0 ? "print" : "contact_sheet"; });

TEST(DialogCommandsRouting, OtherApplicationIdsStillReachTheEngine) {
    auto app = demo_app();
    for (const auto* id : {"app.noSuchCommand", "dialog.noSuchDialog"}) {
        auto refused = app.run_typed(id, json::object());
        ASSERT_FALSE(refused) << id;
        // The origin tells who refused: an unknown id has to travel through the dialog commands to
        // the engine and not be turned down on the way.
        EXPECT_EQ(refused.error().origin, command_error::Origin::Engine) << id << ": " << refused.error().message;
    }
    EXPECT_FALSE(app.state().dialog);
    EXPECT_EQ(menus::language_from_command("app.language.French"), std::nullopt) << "letter case counts";
    EXPECT_EQ(*app.run_typed("app.language.french", json::object()), json("fr"));
    EXPECT_EQ(*app.run_typed("app.language.french", json::object()), json("fr")) << "again when already French";
    // The language is shared by the whole process, so it is set back for the tests that run after
    // this one.
    i18n::set_language(i18n::Locale::English);
}


}  // namespace
}  // namespace zorva::ui
