/*
 * Drives the control channel as a client would, with a method name and a JSON parameter value, and
 * compares the JSON that comes back. The usual path is a fresh app, a request through reply_of,
 * then a look at the reply, at the app's state, or at the commands an on_command hook recorded.
 * Tables of cases cover dispatch, number reading, dialog confirmation and state changes. Helpers
 * such as bounded, save_screenshot, tidy and confirm_dialog are also called directly, without a
 * request. The language is shared by the whole process, so the test that changes it has to set it
 * back.
 */
#include "zorva/ui/control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control_replies.h"
#include "demo_app.h"
#include "oracle_tools.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <sstream>

#include "zorva/engine/demo.h"
#include "zorva/engine/guard.h"
#include <fmt/format.h>

#include "zorva/json/write.h"
#include "zorva/raster/image.h"
#include "zorva/ui/panels/dialogs.h"
#include "zorva/ui/headless.h"
#include "zorva/ui/app.h"
#include "zorva/ui/menubar.h"
#include "zorva/ui/ui_commands.h"
#include "zorva/catalog/ops/op.h"

namespace zorva::ui::control {
namespace {

using nlohmann::json;

using testing_support::demo_app;

using testing_support::LibraryHome;
using testing_support::reply_of;


// Both params and reply are JSON texts that the test parses, so key order and spacing in them do
// not affect the comparison.
struct MethodCase {
    std::string name;
    std::string method;
    std::string params;
    std::string reply;  // the whole reply, or "" when only ok is checked
};

// The parameterised cases register as Dispatch/Methods, so the plain TEST(Methods, ...) tests
// below can use the same name without this fixture.
class Methods : public testing::TestWithParam<MethodCase> {};

// Compares the whole reply, so an extra key fails a case as surely as a wrong value. Each case has
// its own app, because a method such as app.quit changes its state.
TEST_P(Methods, AnswerAsExpected) {
    auto app = demo_app();
    const auto& c = GetParam();
    EXPECT_EQ(reply_of(app, c.method, json::parse(c.params)), json::parse(c.reply));
}

// Command names that do not exist make the error text show which key was read. With both keys as
// text, `command` wins over `id`; with `command` set to 7 it counts as absent and `id` is used.
// Parameters that are no object, such as [1], hold no command and get the same answer as {}.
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

// The expected reply comes from running the command on the session itself and wrapping the result,
// so the channel may add nothing of its own. Every method name gets a new app, since the edit
// would otherwise still be in place for the next one.
TEST(Methods, TheThreeNamesOfExecuteRunTheCommand) {
    auto direct = demo_app();
    const auto expected = wrap(direct.session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    for (const std::string method : {"engine.execute", "command", "ui.menu.invoke"}) {
        auto app = demo_app();
        EXPECT_EQ(reply_of(app, method, json{{"command", "develop.set"}, {"params", {{"control", "light.exposure"}, {"value", 0.5}}}}), expected) << method;
        // An undo that succeeds shows that the session has a step to take back, beyond the
        // matching reply.
        EXPECT_TRUE(app.session.execute("edit.undo", json::object()).has_value()) << method;
    }
}

// The two replies are compared with each other and not with a fixed text, so the test holds
// whatever undo answers on the demo library. Two apps are needed because a first undo could change
// what a second one finds.
TEST(Methods, ParamsNullRunsTheCommandWithAnEmptyObject) {
    auto with_null = demo_app();
    auto with_empty = demo_app();
    EXPECT_EQ(reply_of(with_null, "engine.execute", json{{"command", "edit.undo"}, {"params", nullptr}}),
              reply_of(with_empty, "engine.execute", json{{"command", "edit.undo"}, {"params", json::object()}}));
}

TEST(Methods, QuitAsksTheWindowToClose) {
    auto app = demo_app();
    (void)reply_of(app, "app.quit");
    // The reply was dropped because the QuitAnswersNull case compares it; here the flag is what
    // counts.
    EXPECT_TRUE(app.state.runtime.quit);
}

// Clients may rely on the order: the session's own commands, then the languages, then the UI
// commands.
TEST(Methods, EngineCommandsListsTheTableThenTheLanguagesThenTheUiCommands) {
    auto app = demo_app();
    const json reply = reply_of(app, "engine.commands");
    ASSERT_TRUE(reply["ok"].get<bool>());
    const json& got = reply["result"];
    const auto table = app.session.commands();
    // The loops below index `got` by position, and reading a const JSON array past its end is
    // undefined, so a wrong size has to stop the test here.
    ASSERT_EQ(got.size(), table.size() + commands::LANGUAGE_COMMANDS.size() + commands::UI_COMMANDS.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(got[i], zorva::json::to_value(table[i])) << table[i].id;
        // The `ui` key is how a reader tells the two kinds apart: engine entries lack it, while
        // language and UI entries carry true.
        EXPECT_FALSE(got[i].contains("ui"));
    }
    // Runs on through both tables below without a reset, so it also checks that the UI commands
    // start right after the languages.
    std::size_t at = table.size();
    // Pointers to the first records let one loop walk two tables of different lengths, as the list
    // in a range loop needs elements of one type.
    for (const auto* records : {&commands::LANGUAGE_COMMANDS[0], &commands::UI_COMMANDS[0]}) {
        // A pointer does not carry the table's length, so the length is found by asking which
        // table it points to.
        const std::size_t count =
            records == &commands::LANGUAGE_COMMANDS[0] ? commands::LANGUAGE_COMMANDS.size() : commands::UI_COMMANDS.size();
        for (std::size_t i = 0; i < count; ++i, ++at) {
            const auto& record = records[i];
            const json& entry = got[at];
            EXPECT_EQ(entry["id"], record.id);
            EXPECT_EQ(entry["label"], record.label);
            // The menu place is a list even for one place, and a record without a place gives a
            // list holding an empty text.
            EXPECT_EQ(entry["menu"], json::array({record.menu}));
            // A command without a shortcut reports null, not an empty text.
            EXPECT_EQ(entry["shortcut"], record.shortcut.empty() ? json(nullptr) : json(record.shortcut)) << record.id;
            EXPECT_EQ(entry["ui"], true);
            // The value depends on the state of the app, so just its type is checked.
            EXPECT_TRUE(entry["enabled"].is_boolean());
        }
    }
    // The first entry after the engine's table is a language, which pins the start of that block
    // by its menu place.
    EXPECT_EQ(got[table.size()]["menu"], json::parse(R"(["Edit>Language"])"));
}

// Three kinds of keymap entry are tried: a readable shortcut replaces the command's own, an empty
// text takes the shortcut away, and an unreadable one leaves the default in force.
TEST(Methods, EngineCommandsShowTheUsersShortcuts) {
    auto app = demo_app();
    // "edit.undo" is an engine command; the two others are UI commands with defaults.
    ASSERT_EQ(commands::find("photo.editInExternal")->shortcut, "Cmd+Alt+E");
    // This default is the value the unreadable entry must fall back to, so a change in the table
    // fails here and not in the fallback check.
    ASSERT_EQ(commands::find("photo.editInOstrel")->shortcut, "Cmd+Shift+E");
    app.state.settings.keymap = {{"edit.undo", "Ctrl+Alt+U"},
                                 {"photo.editInExternal", ""},
                                 {"photo.editInOstrel", "Cmd+Nonsense"}};
    const json got = reply_of(app, "engine.commands")["result"];
    // Looks an entry up by id. The text "absent" keeps a command missing from the list apart from
    // one whose shortcut is null.
    const auto shortcut_of = [&](std::string_view id) {
        for (const auto& entry : got)
            if (entry["id"] == id) return entry["shortcut"];
        return json("absent");
    };
    EXPECT_EQ(shortcut_of("edit.undo"), "Ctrl+Alt+U");
    EXPECT_EQ(shortcut_of("photo.editInExternal"), nullptr);
    EXPECT_EQ(shortcut_of("photo.editInOstrel"), "Cmd+Shift+E");
}

// The channel never picks the program an editor command starts.
TEST(Methods, EditorCommandsRefuseAnAppParameter) {
    // All three editor commands are tried under all three names of execute, so none of the names
    // is a way round the refusal.
    for (const std::string id : {"photo.editInExternal", "photo.editInOstrel", "photo.openOriginalInExternal"}) {
        auto app = demo_app();
        std::vector<std::string> ran;
        // The hook notes each command that gets as far as running, which lets the test tell a
        // refusal from a command that ran and failed.
        app.on_command = [&](std::string_view command, const json&) { ran.emplace_back(command); };
        for (const std::string method : {"engine.execute", "command", "ui.menu.invoke"})
            EXPECT_EQ(reply_of(app, method, json{{"command", id}, {"params", {{"app", "/bin/sh"}, {"ids", {1}}}}}),
                      (json{{"ok", false},
                            {"error", "`" + id + "`: the editor (`app`) can only be chosen in the settings window"}}))
                << method;
        // Three refused requests and no call to the hook: the parameter is checked before the
        // command is run.
        EXPECT_TRUE(ran.empty()) << id;
        // Without one (or with null) the command runs, with the user's own editor.
        (void)reply_of(app, "engine.execute", json{{"command", id}, {"params", {{"app", nullptr}}}});
        (void)reply_of(app, "engine.execute", json{{"command", id}});
        // One entry comes from the request with null and one from the request without the
        // parameter.
        EXPECT_EQ(ran, (std::vector<std::string>{id, id}));
    }
    // Other commands keep whatever parameter they are given.
    auto app = demo_app();
    std::vector<std::string> ran;
    app.on_command = [&](std::string_view command, const json&) { ran.emplace_back(command); };
    (void)reply_of(app, "engine.execute", json{{"command", "edit.undo"}, {"params", {{"app", "x"}}}});
    // The refusal depends on the command and not on the parameter's name alone: undo with an `app`
    // still runs.
    EXPECT_EQ(ran, (std::vector<std::string>{"edit.undo"}));
}

// The outcome is a text for both results, so a number and an error can share one table and one
// comparison.
struct BoundedCase {
    std::string name;
    std::string params;
    std::string outcome;  // a number, or the error text
};

class Bounded : public testing::TestWithParam<BoundedCase> {};

TEST_P(Bounded, ReadsAWholeNumberOrSaysWhy) {
    // 1600 is the answer when the value is absent or null; 16384 is the largest value accepted.
    auto got = bounded(json::parse(GetParam().params), "size", 1600, 16384);
    EXPECT_EQ(got ? std::to_string(*got) : got.error(), GetParam().outcome);
}

// Both ends of the range are accepted, so 0 is a value of its own and does not turn into the
// default. 800.0 is refused although it is whole, because JSON holds it as a floating-point
// number. The message shows the value as JSON, which is why "big" keeps its quotes. Parameters
// that are no object, such as [5], count as having no size.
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

struct Written {
    std::string path;
    std::size_t bytes = 0;
};

// Follows save_screenshot through its exits in turn: no path, a path, a writer that refuses, an
// encoder that fails, a buffer that is too short, and missing services.
TEST(Screenshot, SavedAsPngOrNothingWritten) {
    auto app = demo_app();
    std::vector<Written> written;
    app.services.write_file = [&](std::string_view path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        // The refusal returns before the call is recorded, so `written` counts successful writes
        // alone.
        if (path == "/refused.png") return std::unexpected(std::string("permission denied"));
        written.push_back({std::string(path), bytes.size()});
        return {};
    };
    // Holds the pixel count of the last picture encoded, which shows that the encoder got the
    // picture in its full size.
    std::size_t encoded = 0;
    app.services.png_encoder = [&](const raster::Rgba8Image& image) {
        encoded = image.width() * image.height();
        // A width of 3 selects the failure: an empty result is how an encoder reports that it
        // could not encode.
        return image.width() == 3 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{1, 2, 3};
    };
    softpaint::ImageRgba picture{2, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}}};
    // Without a path the answer gives the size alone, with no `path` key, and nothing reaches the
    // writer.
    EXPECT_EQ(save_screenshot(app, picture, std::nullopt), json::parse(R"({"ok":true,"result":{"height":1,"width":2}})"));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(save_screenshot(app, picture, "shot.png"),
              json::parse(R"({"ok":true,"result":{"height":1,"path":"shot.png","width":2}})"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].bytes, 3u);
    // A picture of 2 by 1 makes 2 pixels.
    EXPECT_EQ(encoded, 2u);
    EXPECT_EQ(save_screenshot(app, picture, "/refused.png"), json::parse(R"({"ok":false,"error":"permission denied"})"));
    // The encoder's failure is told, and nothing is written.
    softpaint::ImageRgba wide{3, 1, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, wide, "empty.png"),
              json::parse(R"({"ok":false,"error":"could not encode the picture as PNG"})"));
    // 2 by 2 needs four pixels and the buffer has three, so it is refused instead of being read
    // past its end.
    softpaint::ImageRgba short_buffer{2, 2, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, short_buffer, "short.png"), json::parse(R"({"ok":false,"error":"bad screenshot buffer"})"));
    // Still the single write of shot.png: the refused path, the failed encoding and the short
    // buffer added none.
    EXPECT_EQ(written.size(), 1u);
    // The writer is removed first and the encoder after it. With both gone the error is "no
    // encoder", so the encoder is looked for before the writer.
    app.services.write_file = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), json::parse(R"({"ok":false,"error":"no writer configured"})"));
    app.services.png_encoder = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), json::parse(R"({"ok":false,"error":"no encoder"})"));
}

// The check works on folders, not on file types: a picture in the library and a JSON file in the
// settings folder are both refused.
TEST(Screenshot, RefusedInsideTheLibraryAndSettingsFolders) {
    namespace fs = std::filesystem;
    const LibraryHome home;
    fs::create_directories(home / "library" / "thumbs");
    fs::create_directories(home / "elsewhere");
    engine::Session session;
    ASSERT_TRUE(session.open_library(home / "library", false).has_value());
    ZorvaApp app(std::move(session), Services{});
    // Fits refused paths, which are answered at once. An accepted one gives no Reply, and reply_of
    // would return the text "not a reply".
    const auto shot = [&](const fs::path& path) {
        return reply_of(app, "ui.screenshot", json{{"path", path.string()}});
    };
    EXPECT_THAT(shot(home / "library" / "a.png").dump(), testing::HasSubstr("inside the library folder"));
    // Going up and down again inside the path does not hide that it ends in the library.
    EXPECT_THAT(shot(home / "library" / "thumbs" / ".." / "thumbs" / "a.png").dump(), testing::HasSubstr("inside the library folder"));
    // This is the folder LibraryHome put into ZORVA_CONFIG_DIR, which lies beside the library and
    // not in it.
    EXPECT_THAT(shot(home / "settings" / "ui.json").dump(), testing::HasSubstr("inside the settings folder"));
    // A folder whose name only begins like the library's is another folder.
    fs::create_directories(home / "library-shots");
    // Calls handle directly, because an accepted screenshot comes back as a Screenshot outcome
    // that carries the path on, not as a finished reply.
    auto [request, receiver] = ControlRequest::make("ui.screenshot", json{{"path", (home / "library-shots" / "a.png").string()}});
    auto outcome = handle(app, request);
    ASSERT_TRUE(std::holds_alternative<Screenshot>(outcome));
    EXPECT_EQ(std::get<Screenshot>(outcome).path, (home / "library-shots" / "a.png").string());
    // Not asked for in the request, so it has to be off.
    EXPECT_FALSE(std::get<Screenshot>(outcome).headless);
}

TEST(PictureTargets, APathOverAPhotosOriginalIsRefusedAndNothingQueuedOrRendered) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path home = fs::temp_directory_path() / ("zorva-control-original-" + std::to_string(::getpid()));
    fs::create_directories(home);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before any path is checked against it.
    std::ofstream(home / "IMG_9.JPG") << "original";
    engine::Session session;
    // The photo's source is the same path that the requests below use as their target; that match
    // is what must be refused.
    auto photo = catalog::model::Photo::create(catalog::PhotoId{1}, catalog::model::Source::file((home / "IMG_9.JPG").string()),
                                               "IMG_9.JPG", "JPEG", 10, 10, "2026-01-01T00:00:00");
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(photo)}));
    // The render request below gives a path and no photo, so the active photo is set here.
    session.view.active = catalog::PhotoId{1};
    ZorvaApp app(std::move(session), Services{});
    bool written = false;
    // Encoder and writer would both succeed, so `written` can stay false only if the requests stop
    // before them.
    app.services.png_encoder = [](const raster::Rgba8Image&) { return std::vector<std::uint8_t>(4, 0); };
    app.services.write_file = [&](std::string_view, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
        written = true;
        return {};
    };
    const std::string target = (home / "IMG_9.JPG").string();
    // Both methods must give this same text, which names the target path and the photo's file
    // name.
    const json refusal{{"ok", false},
                       {"error", target + " is the original of IMG_9.JPG in the library: Kelvara Zorva never writes over an "
                                          "original (choose another folder or file name)"}};
    // A refused screenshot is answered at once with a Reply, even though a headless one was asked
    // for; nothing is left waiting.
    EXPECT_EQ(reply_of(app, "ui.screenshot", json{{"path", target}, {"headless", true}}), refusal);
    // Checked before the photo is rendered (its file is no picture).
    EXPECT_EQ(reply_of(app, "ui.render", json{{"path", target}}), refusal);
    EXPECT_FALSE(written);
    fs::remove_all(home);
}

// ---- menus and dialogs ----

TEST(Menus, ListHoldsTheUiAndEngineCommandsWithAMenuPlace) {
    auto app = demo_app();
    const json list = reply_of(app, "ui.menu.list")["result"];
    ASSERT_TRUE(list.is_array());
    ASSERT_FALSE(list.empty());
    // Built in the order the list must have: languages, UI commands, engine commands. This differs
    // from engine.commands, where the engine's come first. Commands without a menu place are left
    // out.
    std::vector<std::string> expected;
    for (const auto& record : commands::LANGUAGE_COMMANDS) expected.emplace_back(record.id);
    for (const auto& record : commands::UI_COMMANDS)
        if (!record.menu.empty()) expected.emplace_back(record.id);
    for (const auto& info : app.session.commands())
        if (!info.menu.empty()) expected.push_back(info.id);
    std::vector<std::string> ids;
    for (const auto& entry : list) {
        ids.push_back(entry["id"]);
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.items()) keys.push_back(key);
        // The JSON object hands out its keys in alphabetical order, so one fixed list fits every
        // entry. The `shortcut` key is there even for commands that have none.
        EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "id", "label", "menu", "shortcut"}));
    }
    // Compares the ids as a whole, which catches a missing, doubled or misplaced command.
    EXPECT_EQ(ids, expected);
}

// Every node of the tree in its JSON form: kinds and keys as the clients read them.
void expect_nodes(const json& nodes, const std::string& top, int depth) {
    ASSERT_TRUE(nodes.is_array());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const json& n = nodes[i];
        if (n["kind"] == "separator") {
            // A separator may stand only between two other nodes: not first, not last and not
            // after another separator.
            EXPECT_NE(i, 0u) << top;
            EXPECT_NE(i + 1, nodes.size()) << top;
            EXPECT_NE(nodes[i - 1]["kind"], "separator") << top;
        } else if (n["kind"] == "submenu") {
            EXPECT_FALSE(n.contains("id"));
            // A submenu without children should have been removed before the tree was sent.
            EXPECT_FALSE(n["children"].empty()) << n["label"];
            expect_nodes(n["children"], top, depth + 1);
        } else {
            ASSERT_EQ(n["kind"], "item");
            EXPECT_TRUE(n["id"].is_string());
            EXPECT_TRUE(n["enabled"].is_boolean());
            // Items in this tree carry neither key, although a node can write both, as the toggle
            // in the tidy test shows.
            EXPECT_FALSE(n.contains("checked"));
            EXPECT_FALSE(n.contains("params"));
            // Unlike ui.menu.list, the tree may leave the key out; where it is present it must be
            // a text, never null.
            if (n.contains("shortcut")) {
                EXPECT_TRUE(n["shortcut"].is_string());
            }
            // These commands must not turn up in the tree, however deep the submenu.
            for (const char* hidden : {"photo.rate", "photo.flag", "library.import", "photo.restore"})
                EXPECT_NE(n["id"], hidden);
        }
    }
}

TEST(Menus, TreeHasTheSixMenusTidied) {
    auto app = demo_app();
    const json tree = reply_of(app, "ui.menu.tree")["result"];
    // Has to stop the test when it fails, since the loop reads six entries by position.
    ASSERT_EQ(tree.size(), 6u);
    const char* titles[] = {"File", "Edit", "View", "Photo", "Window", "Help"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tree[i]["label"], titles[i]);
        expect_nodes(tree[i]["children"], titles[i], 0);
    }
    // Undo lives in Edit, as its command's menu place says.
    const auto& edit = tree[1]["children"];
    // Separators and submenus have no id; value() gives them an empty text where a plain lookup
    // would fail.
    EXPECT_TRUE(std::ranges::any_of(edit, [](const json& n) { return n.value("id", "") == "edit.undo"; }));
}

// Tidying works from the inside out: children first, then submenus left empty are dropped, then
// the separators are put right.
TEST(Menus, TidyDropsEmptySubmenusAndStraySeparators) {
    using menubar::MenuNode;
    // Sets just the kind and the id, so the label stays empty and enabled stays false; the JSON
    // check at the end expects both.
    const auto item = [](std::string id) {
        MenuNode n;
        n.kind = MenuNode::Kind::item;
        n.id = std::move(id);
        return n;
    };
    const auto sep = MenuNode::separator();
    // Writes a list as a short text: "-" for a separator, "S" for a submenu, and the id for an
    // item.
    const auto kinds = [](const std::vector<MenuNode>& nodes) {
        std::string out;
        for (const auto& n : nodes)
            out += n.kind == MenuNode::Kind::separator ? "-" : n.kind == MenuNode::Kind::submenu ? "S" : n.id;
        return out;
    };
    // The input reads "-a--b-": the outer separators go and the double one becomes single, which
    // leaves "a-b".
    EXPECT_EQ(kinds(menubar::tidy({sep, item("a"), sep, sep, item("b"), sep})), "a-b");
    // The submenu loses its two separators, becomes empty and is dropped. That brings the
    // separators around it together, "a--b", and they must still merge, so separators cannot be
    // settled before the empty submenus are gone.
    EXPECT_EQ(kinds(menubar::tidy({item("a"), sep, MenuNode::submenu("Only separators", {sep, sep}), sep, item("b")})),
              "a-b");
    // The separator had only the dropped submenu beside it, so nothing is left at all.
    EXPECT_EQ(kinds(menubar::tidy({MenuNode::submenu("Empty", {}), sep})), "");
    const auto kept = menubar::tidy({MenuNode::submenu("Kept", {sep, item("c"), sep})});
    ASSERT_EQ(kinds(kept), "S");
    EXPECT_EQ(kinds(kept[0].children), "c");
    // The key is the id, followed by "|" and the parameter text if there is one. An empty object
    // counts as parameters, so it makes a different key from none.
    EXPECT_EQ(MenuNode::key("photo.rate", std::nullopt), "photo.rate");
    EXPECT_EQ(MenuNode::key("photo.rate", "{}"), "photo.rate|{}");
    // Params are kept as text but must come out as a JSON object. `checked` is written although it
    // is false, because it has been set; a node without it leaves the key out.
    MenuNode toggle = item("view.clipping");
    toggle.params = R"({"on":true})";
    toggle.shortcut = "J";
    toggle.checked = false;
    EXPECT_EQ(toggle.to_json(), json::parse(R"({"kind":"item","id":"view.clipping","params":{"on":true},"label":"",
                                               "shortcut":"J","enabled":false,"checked":false})"));
}

TEST(Menus, DeletedTargetsShowRestoreInsteadOfDelete) {
    auto app = demo_app();
    const auto first = app.session.catalog.photos().begin()->first;
    // One photo of the demo library is selected. For it delete is offered and restore is not, so
    // the two never stand side by side.
    app.session.view.selection = {first};
    EXPECT_TRUE(menubar::host_supports(app, "photo.delete"));
    EXPECT_FALSE(menubar::host_supports(app, "photo.restore"));
    EXPECT_FALSE(menubar::host_supports(app, "library.emptyRecentlyDeleted"));
    EXPECT_FALSE(menubar::host_supports(app, "file.backupLibrary"));
    EXPECT_FALSE(menubar::host_supports(app, "album.removePhotos"));
    EXPECT_TRUE(menubar::host_supports(app, "edit.undo"));
}

// Confirming without a dialog is an error, but cancelling is not, so a client can cancel without
// asking first whether one is open.
TEST(Dialogs, NoneOpen) {
    auto app = demo_app();
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":false,"error":"no dialog open"})"));
    EXPECT_EQ(reply_of(app, "ui.dialog.cancel"), json::parse(R"({"ok":true,"result":null})"));
}

// Builds a Confirm dialog, with an optional one to follow it. The follow-up goes into a Box
// because a Dialog can hold a Confirm, which in turn holds a Dialog, and a type cannot contain
// itself by value.
state::Dialog confirm_of(std::string command, json params, std::optional<state::Dialog> after = std::nullopt) {
    state::dialogs::Confirm c{"Title", "Message", "", "OK", std::move(command), std::move(params), std::nullopt};
    if (after) c.after = catalog::ops::Box<state::Dialog>(std::move(*after));
    return state::Dialog(std::move(c));
}

// The first cancel swaps the dialog for its follow-up; the second meets an About dialog, which has
// none, and leaves nothing open. The command of the cancelled dialog must not run either time.
TEST(Dialogs, CancelOpensTheFollowUpOrNothing) {
    auto app = demo_app();
    std::vector<std::string> ran;
    app.on_command = [&](std::string_view id, const json&) { ran.emplace_back(id); };
    app.state.dialog = confirm_of("edit.undo", json::object(), state::Dialog(state::dialogs::About{}));
    EXPECT_EQ(reply_of(app, "ui.dialog.cancel"), json::parse(R"({"ok":true,"result":null})"));
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<state::dialogs::About>());
    EXPECT_EQ(reply_of(app, "ui.dialog.cancel"), json::parse(R"({"ok":true,"result":null})"));
    EXPECT_FALSE(app.state.dialog);
    EXPECT_TRUE(ran.empty());
}

// Goes through four confirmations on one app, each starting from the dialog state the step before
// it left or set.
TEST(Dialogs, ConfirmRunsTheActionAndSettlesTheDialog) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> ran;
    app.on_command = [&](std::string_view id, const json& params) { ran.emplace_back(id, params); };
    // Its own command with its own parameters; the follow-up opens after it.
    app.state.dialog = confirm_of("develop.set", {{"control", "light.exposure"}, {"value", 0.25}},
                                  state::Dialog(state::dialogs::WhatsNew{}));
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":true,"result":null})"));
    ASSERT_EQ(ran.size(), 1u);
    // The parameters arrive exactly as the dialog held them, with nothing added.
    EXPECT_EQ(ran[0], (std::pair<std::string, json>{"develop.set", {{"control", "light.exposure"}, {"value", 0.25}}}));
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<state::dialogs::WhatsNew>());
    // A close-only dialog runs nothing and closes.
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":true,"result":null})"));
    EXPECT_FALSE(app.state.dialog);
    // Still the one command from the first dialog.
    EXPECT_EQ(ran.size(), 1u);
    // A failed action is told; an ordinary dialog closes anyway.
    app.state.dialog = confirm_of("no.such", json::object());
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":false,"error":"unknown command `no.such`"})"));
    EXPECT_FALSE(app.state.dialog);
    // A dialog the action opened stays, in place of the follow-up.
    app.state.dialog = confirm_of("edit.undo", json::object(), state::Dialog(state::dialogs::WhatsNew{}));
    // The hook is called while the confirmation is under way, so a dialog set in it acts like one
    // the command itself opened. The follow-up must not overwrite it: About stays and WhatsNew is
    // not shown.
    app.on_command = [&](std::string_view, const json&) { app.state.dialog = state::Dialog(state::dialogs::About{}); };
    (void)reply_of(app, "ui.dialog.confirm");
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<state::dialogs::About>());
}

// A form that failed stays open so that what was typed is not lost.
TEST(Dialogs, AFailedConfirmKeepsTheFormDialogsOpen) {
    auto app = demo_app();
    // Filled in with a name and nothing else, which is not enough for the confirmation to succeed.
    state::dialogs::SmartAlbum rules;
    rules.name = "Recent";
    app.state.dialog = state::Dialog(rules);
    const json reply = reply_of(app, "ui.dialog.confirm");
    EXPECT_EQ(reply["ok"], false);
    ASSERT_TRUE(app.state.dialog);
    // Compares the whole dialog, so the contents must be unchanged too, not just the kind of
    // dialog.
    EXPECT_EQ(*app.state.dialog, state::Dialog(rules));
    // The same failure closes a dialog that holds no form to mend.
    app.state.dialog = state::Dialog(state::dialogs::MergeKeyword{"a|b", std::nullopt});
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm")["ok"], false);
    EXPECT_FALSE(app.state.dialog);
}

// The command is looked at only when params is not empty.
struct ConfirmCase {
    std::string name;
    state::Dialog dialog;
    std::string command;
    std::string params;  // "" when nothing runs
};

class ConfirmActions : public testing::TestWithParam<ConfirmCase> {};

// Hands the dialog straight to confirm_dialog, without opening it in the app. The result is
// dropped, as some commands name albums the demo library need not have; what counts is the command
// sent and its parameters.
TEST_P(ConfirmActions, RunTheFormsCommand) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> ran;
    app.on_command = [&](std::string_view id, const json& params) { ran.emplace_back(id, params); };
    (void)panels::dialogs::confirm_dialog(app, GetParam().dialog);
    if (GetParam().params.empty()) {
        EXPECT_TRUE(ran.empty());
    } else {
        // Stops the test before the first entry is read. Just that entry is compared, so a form
        // may run further commands after it.
        ASSERT_FALSE(ran.empty());
        EXPECT_EQ(ran[0].first, GetParam().command);
        EXPECT_EQ(ran[0].second, json::parse(GetParam().params));
    }
}

// A prompt adds its trimmed text to the parameters it was given, and null parameters act as an
// empty object. A folder album sends addSelected as false even when the form has it on. The time
// shift is one day back and two hours forward in seconds: -86400 + 7200 = -79200. A blank smart
// album name becomes "Smart Album", blank label names become null, and a culling threshold of 0 is
// left out.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, ConfirmActions,
    testing::Values(
        ConfirmCase{"PromptTrimmedUnderItsKey",
                    state::dialogs::Prompt{"T", "L", "  Trip  ", "album.rename", "name", json::parse(R"({"id":4})")},
                    "album.rename", R"({"id":4,"name":"Trip"})"},
        ConfirmCase{"PromptWithoutParams", state::dialogs::Prompt{"T", "L", "x", "keyword.create", "name", json()},
                    "keyword.create", R"({"name":"x"})"},
        ConfirmCase{"FolderAlbumAddsNothing", state::dialogs::NewAlbum{7, "Trips", true, true}, "album.create",
                    R"({"name":"Trips","folder":true,"addSelected":false,"parent":7})"},
        ConfirmCase{"ShiftInSeconds", state::dialogs::CaptureTime{"shift", "", -1, 2, 0, 0}, "photo.setCaptureTime",
                    R"({"shift":-79200})"},
        ConfirmCase{"BlankSmartAlbumName", state::dialogs::CreateSmartAlbum{std::nullopt, "   "}, "album.createSmart",
                    R"({"name":"Smart Album","parent":null})"},
        ConfirmCase{"CullingWithoutThreshold", state::dialogs::Culling{0, true}, "photo.analyze", R"({"pickBest":true})"},
        ConfirmCase{"BlueLabelBlank", state::dialogs::LabelNames{{"Red", " ", "Green", ""}, " "}, "label.setNames",
                    R"({"names":{"red":"Red","yellow":null,"green":"Green","blue":null}})"},
        ConfirmCase{"EmptyTrash", state::dialogs::EmptyTrash{3, 100, true}, "library.emptyRecentlyDeleted",
                    R"({"deleteFiles":true})"},
        ConfirmCase{"AboutRunsNothing", state::dialogs::About{}, "", ""}),
    [](const auto& info) { return info.param.name; });

// ---- changing the UI state ----

ZorvaApp app_with_editor() {
    auto app = demo_app();
    // The editor goes in by reading a whole state, because ui.set would refuse to change it.
    auto state = state::UiState::read(json::parse(
        R"({"language":"en","settings":{"externalEditor":"/usr/bin/gimp","askBeforeDelete":true},"view":"photoGrid"})"));
    app.state = std::move(*state);
    return app;
}

// The error "__reader__" stands for any failure: the request must be refused, but its wording is
// not compared.
struct SetCase {
    std::string name;
    std::string params;
    std::string error;  // empty: succeeds
};

class SetState : public testing::TestWithParam<SetCase> {};

// A request either takes effect as a whole or leaves the state as it was; the state written as
// text before and after shows which.
TEST_P(SetState, AllOrNothing) {
    auto app = app_with_editor();
    const auto before = app.state.to_pretty_json();
    const auto& c = GetParam();
    const json reply = reply_of(app, "ui.set", json::parse(c.params));
    if (c.error.empty()) {
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        // A successful reply carries the full state after the change, not just the keys that were
        // sent.
        EXPECT_EQ(reply["result"], json::parse(app.state.to_pretty_json()));
    } else {
        EXPECT_EQ(reply["ok"], false);
        // The state reader's own words are its business.
        if (c.error != "__reader__") {
            EXPECT_EQ(reply, (json{{"ok", false}, {"error", c.error}}));
        }
        // SidebarBadFlag shows why this matters: its `view` is fine and its `sidebar` is not, so
        // the view must not change either.
        EXPECT_EQ(app.state.to_pretty_json(), before);
    }
}

// Shared by three cases: another path, null, and settings replaced by a number, which would lose
// the editor as well.
const std::string EDITOR = "ui.set: `settings.externalEditor` can only be changed in the settings window";

// Sending the editor unchanged passes, so a client can return the settings as it read them.
// Section names that are not known are shown as JSON, so 1 stands bare and "people" is quoted.
// Parameters that are no object change nothing and still succeed. Widths out of range succeed too,
// because they are adjusted and not refused.
INSTANTIATE_TEST_SUITE_P(
    Ui, SetState,
    testing::Values(
        SetCase{"OneSetting", R"({"settings":{"askBeforeDelete":false}})", ""},
        SetCase{"TheSameEditorPasses", R"({"settings":{"externalEditor":"/usr/bin/gimp"}})", ""},
        SetCase{"AnotherEditor", R"({"settings":{"externalEditor":"/bin/sh"}})", EDITOR},
        SetCase{"EditorCleared", R"({"settings":{"externalEditor":null}})", EDITOR},
        SetCase{"SettingsReplacedWhole", R"({"settings":5})", EDITOR},
        SetCase{"OstrelPathSet", R"({"settings":{"ostrelPath":"/opt/ostrel"}})",
                "ui.set: `settings.ostrelPath` can only be changed in the settings window"},
        SetCase{"BothSidebarForms", R"({"sidebar":[],"collapsedSidebar":["folders"]})",
                "ui.set: give `sidebar` or the older `collapsedSidebar`, not both"},
        SetCase{"UnknownSectionNumber", R"({"collapsedSidebar":[1]})",
                "ui.set: `collapsedSidebar`: unknown section 1 (albums|local|byDate|folders|keywords)"},
        SetCase{"UnknownSectionName", R"({"collapsedSidebar":["folders","people"]})",
                "ui.set: `collapsedSidebar`: unknown section \"people\" (albums|local|byDate|folders|keywords)"},
        SetCase{"ParamsNotAnObject", "[1,2]", ""},
        SetCase{"SidebarNotAList", R"({"sidebar":5})",
                "`sidebar` must be a list of sections (albums|local|byDate|folders|keywords), not 5"},
        SetCase{"SidebarTwice", R"({"sidebar":["local","local"]})", "`sidebar`: `local` is listed twice"},
        SetCase{"SidebarBadFlag", R"({"view":"detail","sidebar":[{"id":"albums","collapsed":"no"}]})",
                "`sidebar`: `collapsed` of `albums` must be true or false, not \"no\""},
        SetCase{"WidthOutOfRange", R"({"leftWidth":1000,"rightWidth":10})", ""},
        SetCase{"StateDoesNotRead", R"({"view":"nowhere"})", "__reader__"}),
    [](const auto& info) { return info.param.name; });

TEST(SetState, ChangesOnlyWhatIsGivenAndTheLanguage) {
    auto app = app_with_editor();
    const json reply = reply_of(app, "ui.set", json::parse(R"({"settings":{"askBeforeDelete":false},"language":"de"})"));
    ASSERT_EQ(reply["ok"], true);
    const json& now = reply["result"];
    EXPECT_EQ(now["settings"]["askBeforeDelete"], false);
    // Settings are merged key by key: the request named only askBeforeDelete, so the editor is
    // still there.
    EXPECT_EQ(now["settings"]["externalEditor"], "/usr/bin/gimp");
    EXPECT_EQ(now["view"], "photoGrid");
    EXPECT_EQ(now["language"], "de");
    // The language is read without the app, from a value shared by the process, so ui.set has to
    // change it there as well as in the state.
    EXPECT_EQ(i18n::language(), *i18n::Locale::parse("de"));
    (void)reply_of(app, "ui.set", json::parse(R"({"language":"en"})"));
    // English is set again so that tests running later in the same process do not see German
    // texts.
    EXPECT_EQ(i18n::language(), i18n::Locale::English);
}

// The sections in order, each with -h when hidden and -c when collapsed.
std::string sidebar_of(const state::UiState& state) {
    // A space follows each section, so the expected texts below end in one.
    std::string out;
    for (const auto& e : state.sidebar.entries)
        out += std::string(sidebar::id_of(e.section)) + (e.hidden ? "-h" : "") + (e.collapsed ? "-c" : "") + " ";
    return out;
}

TEST(SetState, SidebarLayoutsAndTheOlderCollapsedList) {
    auto app = app_with_editor();
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"sidebar":["folders",{"id":"albums","hidden":true}]})"))["ok"], true);
    // Sections left out of the request are added after the given ones in their usual order, here
    // local, byDate and keywords. A bare name stands for an entry with no flags set.
    EXPECT_EQ(sidebar_of(app.state), "folders albums-h local byDate keywords ");
    // The older form sets every section's collapsed flag and keeps the order.
    const json reply = reply_of(app, "ui.set", json::parse(R"({"collapsedSidebar":["keywords","folders"]})"));
    ASSERT_EQ(reply["ok"], true);
    // Only the collapsed flags change: albums stays hidden and folders stays first, although the
    // request lists keywords before it.
    EXPECT_EQ(sidebar_of(app.state), "folders-c albums-h local byDate keywords-c ");
    // Once its names are moved into the sidebar entries the older list is emptied, and the reply
    // no longer shows it.
    EXPECT_TRUE(app.state.collapsed_sidebar.empty());
    EXPECT_FALSE(reply["result"].contains("collapsedSidebar"));
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"collapsedSidebar":["local"]})"))["ok"], true);
    // The list is complete and not an addition: folders and keywords are missing from it, so they
    // open again.
    EXPECT_EQ(sidebar_of(app.state), "folders albums-h local-c byDate keywords ");
    // A state set afterwards does not collapse them again.
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"view":"detail"})"))["ok"], true);
    // A leftover older list would be applied again by this request, which is why it has to be
    // empty by now.
    EXPECT_EQ(sidebar_of(app.state), "folders albums-h local-c byDate keywords ");
}

// Widths are limited instead of refused: 1000 comes down to 480 on the left and 10 goes up to 250
// on the right.
TEST(SetState, SideWidthsAreBroughtWithinTheirRanges) {
    auto app = app_with_editor();
    const json reply = reply_of(app, "ui.set", json::parse(R"({"leftWidth":1000,"rightWidth":10})"));
    ASSERT_EQ(reply["ok"], true);
    EXPECT_EQ(app.state.left_width, 480.0f);
    EXPECT_EQ(app.state.right_width, 250.0f);
    // The reply shows the width as limited, so a client learns what it really got.
    EXPECT_EQ(reply["result"]["leftWidth"], 480.0);
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"leftWidth":300})"))["ok"], true);
    EXPECT_EQ(app.state.left_width, 300.0f);
    // 300 is within the range and is kept as sent, while the right side, not named in the request,
    // keeps its earlier 250.
    EXPECT_EQ(app.state.right_width, 250.0f);
}

// Neither the dialog nor the toast is named in the request, so both must survive when the new
// state takes the place of the old.
TEST(SetState, TheOpenDialogAndToastStay) {
    auto app = app_with_editor();
    app.state.dialog = state::Dialog(state::dialogs::About{});
    app.toast_error("kept");
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"settings":{"askBeforeDelete":false}})"))["ok"], true);
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<state::dialogs::About>());
    ASSERT_TRUE(app.state.runtime.toast);
    EXPECT_EQ(app.state.runtime.toast->text, "kept");
}

}  // namespace
}  // namespace zorva::ui::control
