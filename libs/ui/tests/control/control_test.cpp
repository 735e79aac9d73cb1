/*
 * Tests the control channel by sending method names with JSON params to a demo application and
 * comparing the replies, mostly whole. Tables of cases drive the parameterized tests for dispatch
 * and for reading bounded numbers, while the other tests build their own application, since
 * requests may change its state. Services and the command runner are replaced by lambdas that
 * record what reached them, which is how a test shows that a refused request had no effect. The
 * screenshot and picture target tests also call the functions behind the methods directly, and use
 * real files on disk where the identity of a path matters.
 */
#include "fixtures/ui_records.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/control/control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/control_replies.h"
#include "fixtures/demo_app.h"
#include "shared_tools.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <sstream>

#include "zorva/engine/demo/demo.h"
#include "zorva/engine/guard.h"
#include <fmt/format.h>

#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/write.h"
#include "zorva/raster/image.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/app/headless.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/catalog/ops/op.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::control {
namespace {

using nlohmann::json;

using testing_support::demo_app;

using testing_support::LibraryHome;
using testing_support::reply_of;


// One request and its answer. The params and the reply are JSON texts, parsed in the test body.
struct MethodCase {
    std::string name;
    std::string method;
    std::string params;
    std::string reply;  // the whole reply, or "" when only ok is checked
};

// Needed for TEST_P alone. Its tests run under the name Dispatch/Methods, so the plain tests below
// can use the suite name Methods as well.
class Methods : public testing::TestWithParam<MethodCase> {};

TEST_P(Methods, AnswerAsExpected) {
    auto app = demo_app();
    const auto& c = GetParam();
    // Compared as JSON values, so the order of keys and the spacing in the table's texts don't
    // matter.
    EXPECT_EQ(reply_of(app, c.method, zorva::json::parse_text(c.params)), zorva::json::parse_text(c.reply));
}

// The last argument makes each case's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores. The rows also fix how the command is found: a
// `command` that is not a text counts as missing, a text `command` wins over `id`, and with
// `command` 7 the `id` is used instead.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, Methods,
    testing::Values(
        MethodCase{"UnknownMethod", "ui.nothing", "{}", R"({"ok":false,"error":"unknown method `ui.nothing`"})"},
        MethodCase{"MethodNamesAreCaseSensitive", "Engine.Execute", R"({"command":"edit.undo"})",
                   R"({"ok":false,"error":"unknown method `Engine.Execute`"})"},
        MethodCase{"NoCommand", "engine.execute", "{}", R"({"ok":false,"error":"missing `command`"})"},
        MethodCase{"CommandNotAText", "engine.execute", R"({"command":5})", R"({"ok":false,"error":"missing `command`"})"},
        MethodCase{"ParamsNotAnObject", "engine.execute", R"([1])", R"({"ok":false,"error":"missing `command`"})"},
        MethodCase{"UnknownCommand", "engine.execute", R"({"command":"no.such"})",
                   R"({"ok":false,"error":"unknown command `no.such`"})"},
        MethodCase{"CommandWinsOverId", "command", R"({"command":"no.first","id":"no.second"})",
                   R"({"ok":false,"error":"unknown command `no.first`"})"},
        MethodCase{"IdWhenNoCommand", "ui.menu.invoke", R"({"id":"no.second","command":7})",
                   R"({"ok":false,"error":"unknown command `no.second`"})"},
        MethodCase{"QuitAnswersNull", "app.quit", "{}", R"({"ok":true,"result":null})"}),
    [](const auto& info) { return info.param.name; });

TEST(Methods, TheThreeNamesOfExecuteRunTheCommand) {
    auto direct = demo_app();
    // The expected reply comes from running the command straight on the session of another
    // application, so the test compares the channel with the engine and not with a copied answer.
    const auto expected = wrap(direct.session().execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    for (const std::string method : {"engine.execute", "command", "ui.menu.invoke"}) {
        // A new application for each name, so the edit made under one name isn't there when the
        // next one runs.
        auto app = demo_app();
        EXPECT_EQ(reply_of(app, method, json{{"command", "develop.set"}, {"params", {{"control", "light.exposure"}, {"value", 0.5}}}}), expected) << method;
        // An undo that succeeds shows that the command really ran as an edit, beyond giving the
        // right reply.
        EXPECT_TRUE(app.session().execute("edit.undo", json::object()).has_value()) << method;
    }
}

// The two replies are compared with each other, so the test holds whatever the undo answers on a
// new library.
TEST(Methods, ParamsNullRunsTheCommandWithAnEmptyObject) {
    auto with_null = demo_app();
    auto with_empty = demo_app();
    EXPECT_EQ(reply_of(with_null, "engine.execute", json{{"command", "edit.undo"}, {"params", nullptr}}),
              reply_of(with_empty, "engine.execute", json{{"command", "edit.undo"}, {"params", json::object()}}));
}

TEST(Methods, QuitAsksTheWindowToClose) {
    auto app = demo_app();
    (void)reply_of(app, "app.quit");
    // The request only raises this flag in the runtime state; its reply is covered by the
    // QuitAnswersNull case.
    EXPECT_TRUE(app.state().runtime.quit);
}

TEST(Methods, EngineCommandsListsTheTableThenTheLanguagesThenTheUiCommands) {
    auto app = demo_app();
    const json reply = reply_of(app, "engine.commands");
    ASSERT_TRUE(reply["ok"].get<bool>());
    const json& got = reply["result"];
    const auto table = app.session().commands();
    // Fatal on a mismatch, because the loops below index the reply by position.
    ASSERT_EQ(got.size(), table.size() + commands::LANGUAGE_COMMANDS.size() + commands::UI_COMMANDS.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The current shortcut: an engine default on a chord of the UI's own is not one.
        json want = zorva::json::to_value(table[i]);
        // Looked up with an empty keymap, so this is the shortcut without any choice of the
        // user's. It replaces the one in the engine's record, and becomes null when the lookup
        // finds none.
        const auto shortcut = shortcuts::shortcut_of({}, table[i].id);
        want["shortcut"] = shortcut ? json(*shortcut) : json(nullptr);
        EXPECT_EQ(got[i], want) << table[i].id;
        // The `ui` key is what tells the entries apart: engine entries lack it, and the language
        // and UI entries below have it set to true.
        EXPECT_FALSE(got[i].contains("ui"));
    }
    // Runs on through both record tables without a restart, so the languages are expected right
    // after the engine's table and the UI commands right after the languages.
    std::size_t at = table.size();
    // Goes over the tables by pointers to their first records, which lets one loop body serve two
    // tables of different lengths. The pointer is then compared to pick the matching count.
    for (const auto* records : {&commands::LANGUAGE_COMMANDS[0], &commands::UI_COMMANDS[0]}) {
        const std::size_t count =
            records == &commands::LANGUAGE_COMMANDS[0] ? commands::LANGUAGE_COMMANDS.size() : commands::UI_COMMANDS.size();
        for (std::size_t i = 0; i < count; ++i, ++at) {
            const auto& record = records[i];
            const json& entry = got[at];
            EXPECT_EQ(entry["id"], record.id);
            EXPECT_EQ(entry["label"], record.label);
            EXPECT_EQ(entry["menu"], json::array({commands::menu_text(record.menu)}));
            EXPECT_EQ(entry["shortcut"], record.shortcut ? json(*record.shortcut) : json(nullptr)) << record.id;
            EXPECT_EQ(entry["ui"], true);
            // Only the type is checked here, not whether the command can run at the moment.
            EXPECT_TRUE(entry["enabled"].is_boolean());
        }
    }
    // A literal for the first language entry, because the loop above takes its expected menu from
    // menu_text itself and would follow a change there.
    EXPECT_EQ(got[table.size()]["menu"], zorva::json::parse_text(R"(["Edit>Language"])"));
}

TEST(Methods, EngineCommandsShowTheUsersShortcuts) {
    auto app = demo_app();
    // "edit.undo" is an engine command; the two others are UI commands with defaults.
    ASSERT_EQ(testing_support::ui_record("photo.editInExternal")->shortcut, "Cmd+Alt+E");
    ASSERT_EQ(testing_support::ui_record("photo.editInOstrel")->shortcut, "Cmd+Shift+E");
    // One entry for each way a keymap can act: a valid chord replaces the shortcut, an empty text
    // removes it, and a text that is no chord is passed over in favour of the default.
    app.state().settings.keymap = {{"edit.undo", "Ctrl+Alt+U"},
                                 {"photo.editInExternal", ""},
                                 {"photo.editInOstrel", "Cmd+Nonsense"}};
    const json got = reply_of(app, "engine.commands")["result"];
    const auto shortcut_of = [&](std::string_view id) {
        for (const auto& entry : got)
            if (entry["id"] == id) return entry["shortcut"];
        // A command that isn't listed gives this text, so it can't be mistaken for a listed
        // command whose shortcut is null.
        return json("absent");
    };
    EXPECT_EQ(shortcut_of("edit.undo"), "Ctrl+Alt+U");
    EXPECT_EQ(shortcut_of("photo.editInExternal"), nullptr);
    EXPECT_EQ(shortcut_of("photo.editInOstrel"), "Cmd+Shift+E");
}

// The channel never picks the program an editor command starts.
TEST(Methods, EditorCommandsRefuseAnAppParameter) {
    for (const std::string id : {"photo.editInExternal", "photo.editInOstrel", "photo.openOriginalInExternal"}) {
        auto app = demo_app();
        std::vector<std::string> ran;
        // Notes the id of each command that gets as far as the runner, so an empty list means the
        // request was stopped before it.
        testing_support::record_commands(app, [&](std::string_view command, const json&) { ran.emplace_back(command); });
        for (const std::string method : {"engine.execute", "command", "ui.menu.invoke"})
            EXPECT_EQ(reply_of(app, method, json{{"command", id}, {"params", {{"app", "/bin/sh"}, {"ids", {1}}}}}),
                      (json{{"ok", false},
                            {"error", "`" + id + "`: the editor (`app`) can only be chosen in the settings window"}}))
                << method;
        // Must come before the two requests below, which are expected to add to the same list.
        EXPECT_TRUE(ran.empty()) << id;
        // Without one (or with null) the command runs, with the user's own editor.
        (void)reply_of(app, "engine.execute", json{{"command", id}, {"params", {{"app", nullptr}}}});
        (void)reply_of(app, "engine.execute", json{{"command", id}});
        // Exactly two entries: one for `app` given as null and one for no `app` at all.
        EXPECT_EQ(ran, (std::vector<std::string>{id, id}));
    }
    // Other commands keep whatever parameter they are given.
    auto app = demo_app();
    std::vector<std::string> ran;
    testing_support::record_commands(app, [&](std::string_view command, const json&) { ran.emplace_back(command); });
    (void)reply_of(app, "engine.execute", json{{"command", "edit.undo"}, {"params", {{"app", "x"}}}});
    // The same parameter name on a command that starts no editor doesn't stop it.
    EXPECT_EQ(ran, (std::vector<std::string>{"edit.undo"}));
}

struct BoundedCase {
    std::string name;
    std::string params;
    // Success and failure share this column, as a number read is turned into decimal text for the
    // comparison.
    std::string outcome;  // a number, or the error text
};

class Bounded : public testing::TestWithParam<BoundedCase> {};

TEST_P(Bounded, ReadsAWholeNumberOrSaysWhy) {
    // 1600 is the default and 16384 the largest value allowed.
    auto got = bounded(zorva::json::parse_text(GetParam().params), "size", 1600, 16384);
    EXPECT_EQ(got ? std::to_string(*got) : got.error(), GetParam().outcome);
}

// Both ends of the range are allowed, so 0 and 16384 pass. An absent or null value gives the
// default, and so do params that are no object, such as [5]. The number must be written as an
// integer: 800.0 is refused although its value is whole. The error repeats the value as JSON,
// which is why the text keeps its quotes.
INSTANTIATE_TEST_SUITE_P(
    Params, Bounded,
    testing::Values(BoundedCase{"Absent", "{}", "1600"}, BoundedCase{"Null", R"({"size":null})", "1600"},
                    BoundedCase{"Zero", R"({"size":0})", "0"}, BoundedCase{"Max", R"({"size":16384})", "16384"},
                    BoundedCase{"OverMax", R"({"size":20000})", "`size` must be a whole number from 0 to 16384, not 20000"},
                    BoundedCase{"Negative", R"({"size":-1})", "`size` must be a whole number from 0 to 16384, not -1"},
                    BoundedCase{"Float", R"({"size":800.0})", "`size` must be a whole number from 0 to 16384, not 800.0"},
                    BoundedCase{"Text", R"({"size":"big"})", "`size` must be a whole number from 0 to 16384, not \"big\""},
                    BoundedCase{"ParamsNotAnObject", "[5]", "1600"}),
    [](const auto& info) { return info.param.name; });

// One write that the fake writer accepted.
struct Written {
    std::string path;
    std::size_t bytes = 0;
};

TEST(Screenshot, SavedAsPngOrNothingWritten) {
    auto app = demo_app();
    std::vector<Written> written;
    app.services().write_file = [&](std::string_view path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        // Returns before the write is noted, so the list below counts successful writes alone.
        if (path == "/refused.png") return std::unexpected(std::string("permission denied"));
        written.push_back({std::string(path), bytes.size()});
        return {};
    };
    std::size_t encoded = 0;
    app.services().png_encoder = [&](const raster::Rgba8Image& image) {
        // Notes the number of pixels it was given, to show that the whole picture arrived.
        encoded = image.width() * image.height();
        // Width 3 is this test's sign for an encoder that fails: it returns no bytes, which
        // save_screenshot has to report as an error.
        return image.width() == 3 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{1, 2, 3};
    };
    softpaint::ImageRgba picture{2, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}}};
    // Without a path the reply holds the size alone, and the writer isn't called.
    EXPECT_EQ(save_screenshot(app, picture, std::nullopt), zorva::json::parse_text(R"({"ok":true,"result":{"height":1,"width":2}})"));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(save_screenshot(app, picture, "shot.png"),
              zorva::json::parse_text(R"({"ok":true,"result":{"height":1,"path":"shot.png","width":2}})"));
    ASSERT_EQ(written.size(), 1u);
    // The three bytes are the fake encoder's output, so what is written is the encoded picture and
    // not its pixels.
    EXPECT_EQ(written[0].bytes, 3u);
    // 2 by 1 pixels.
    EXPECT_EQ(encoded, 2u);
    EXPECT_EQ(save_screenshot(app, picture, "/refused.png"), zorva::json::parse_text(R"({"ok":false,"error":"permission denied"})"));
    // The encoder's failure is told, and nothing is written.
    softpaint::ImageRgba wide{3, 1, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, wide, "empty.png"),
              zorva::json::parse_text(R"({"ok":false,"error":"could not encode the picture as PNG"})"));
    // 2 by 2 needs four pixels and the buffer holds three, so the picture is refused.
    softpaint::ImageRgba short_buffer{2, 2, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, short_buffer, "short.png"), zorva::json::parse_text(R"({"ok":false,"error":"bad screenshot buffer"})"));
    // Still the one write of shot.png: the refused path, the empty encoding and the short buffer
    // added none.
    EXPECT_EQ(written.size(), 1u);
    app.services().write_file = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), zorva::json::parse_text(R"({"ok":false,"error":"no writer configured"})"));
    // The writer is still unset here, so this answer also shows that a missing encoder is reported
    // ahead of a missing writer.
    app.services().png_encoder = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), zorva::json::parse_text(R"({"ok":false,"error":"no encoder"})"));
}

TEST(Screenshot, RefusedInsideTheLibraryAndSettingsFolders) {
    namespace fs = std::filesystem;
    const LibraryHome home;
    fs::create_directories(home / "library" / "thumbs");
    fs::create_directories(home / "elsewhere");
    engine::Session session;
    ASSERT_TRUE(engine::LibraryFiles{session}.open_library(home / "library", false).has_value());
    ZorvaApp app(std::move(session), Services{});
    // Sends the request through the channel, so the refusals below are seen as a client would get
    // them.
    const auto shot = [&](const fs::path& path) {
        return reply_of(app, "ui.screenshot", json{{"path", path.string()}});
    };
    EXPECT_THAT(zorva::json::dump_text(shot(home / "library" / "a.png")), testing::HasSubstr("inside the library folder"));
    // The way through `..` leads back into the library, so the path has to be resolved before it
    // is compared with the folder.
    EXPECT_THAT(zorva::json::dump_text(shot(home / "library" / "thumbs" / ".." / "thumbs" / "a.png")), testing::HasSubstr("inside the library folder"));
    EXPECT_THAT(zorva::json::dump_text(shot(home / "settings" / "ui.json")), testing::HasSubstr("inside the settings folder"));
    // Other names of the library's own files, outside its folder: the name a write replaces.
    std::ofstream(home / "library" / "catalog.snap") << "snapshot";
    // The two links are caught in different ways. A symbolic link resolves to a path inside the
    // library, while a hard link is a full name of its own elsewhere, so only comparing the files
    // themselves shows that it is the catalog.
    fs::create_hard_link(home / "library" / "catalog.snap", home / "elsewhere" / "hard.snap");
    fs::create_symlink(home / "library" / "catalog.snap", home / "elsewhere" / "link.snap");
    EXPECT_THAT(zorva::json::dump_text(shot(home / "elsewhere" / "hard.snap")),
                testing::HasSubstr("is the same file as " + (home / "library" / "catalog.snap").string()));
    EXPECT_THAT(zorva::json::dump_text(shot(home / "elsewhere" / "link.snap")), testing::HasSubstr("inside the library folder"));
    // Below the library's Originals, pictures may go.
    fs::create_directories(home / "library" / "Originals");
    // No refusal comes back as an empty result.
    EXPECT_FALSE(picture_target_refusal(app, "ui.screenshot", (home / "library" / "Originals" / "a.png").string()));
    // A folder whose name only begins like the library's is another folder.
    fs::create_directories(home / "library-shots");
    // `library-shots` starts with the same letters as `library`, so a plain comparison of text
    // beginnings would refuse it. Here handle is called directly, because an accepted screenshot
    // isn't answered at once: the outcome carries the request on, with its path unchanged and
    // headless off when not asked for.
    auto [request, receiver] = ControlRequest::make("ui.screenshot", json{{"path", (home / "library-shots" / "a.png").string()}});
    auto outcome = handle(app, request);
    ASSERT_TRUE(std::holds_alternative<Screenshot>(outcome));
    EXPECT_EQ(std::get<Screenshot>(outcome).path, (home / "library-shots" / "a.png").string());
    EXPECT_FALSE(std::get<Screenshot>(outcome).headless);
}

TEST(PictureTargets, APathOverAPhotosOriginalIsRefusedAndNothingQueuedOrRendered) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const fs::path home = fs::temp_directory_path() / ("zorva-control-original-" + std::to_string(::getpid()));
    fs::create_directories(home);
    std::ofstream(home / "IMG_9.JPG") << "original";
    engine::Session session;
    // The photo's source is the very path the requests below want to write to.
    auto photo = catalog::model::Photo::create(catalog::PhotoId{1}, catalog::model::Source::file((home / "IMG_9.JPG").string()),
                                               "IMG_9.JPG", "JPEG", 10, 10, "2026-01-01T00:00:00");
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(photo)}));
    // The render request below names no photo, so one is made active.
    session.library.view.active = catalog::PhotoId{1};
    ZorvaApp app(std::move(session), Services{});
    bool written = false;
    // Encoder and writer both succeed, so a request that got past the check could reach the writer
    // and set the flag.
    app.services().png_encoder = [](const raster::Rgba8Image&) { return std::vector<std::uint8_t>(4, 0); };
    app.services().write_file = [&](std::string_view, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
        written = true;
        return {};
    };
    const std::string target = (home / "IMG_9.JPG").string();
    // Both methods are refused in the same words, with only the method's name differing at the
    // front.
    const auto refusal = [&](std::string_view method) {
        return json{{"ok", false},
                    {"error", fmt::format("{}: {} is the original of IMG_9.JPG in the library: Kelvara Zorva never "
                                          "writes over an original (choose another folder or file name)",
                                          method, target)}};
    };
    // Asked for with headless on, so that the refusal is shown to hold for that way of taking the
    // picture too.
    EXPECT_EQ(reply_of(app, "ui.screenshot", json{{"path", target}, {"headless", true}}), refusal("ui.screenshot"));
    // Checked before the photo is rendered (its file is no picture).
    EXPECT_EQ(reply_of(app, "ui.render", json{{"path", target}}), refusal("ui.render"));
    EXPECT_FALSE(written);
    fs::remove_all(home);
}

}  // namespace
}  // namespace zorva::ui::control
