#include "zorva/ui/control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// A private folder for a library and the settings folder that ZORVA_CONFIG_DIR names while it
// lives. Declared before the app, so that the app and the library's own threads, which still
// write into the folder, end before it is removed.
class LibraryHome {
public:
    LibraryHome() {
        std::filesystem::create_directories(dir_ / "settings");
        ::setenv("ZORVA_CONFIG_DIR", (dir_ / "settings").c_str(), 1);
    }
    ~LibraryHome() { ::unsetenv("ZORVA_CONFIG_DIR"); }
    LibraryHome(const LibraryHome&) = delete;
    LibraryHome& operator=(const LibraryHome&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    zorva_test::TempDir dir_;
};

json reply_of(ZorvaApp& app, std::string method, json params = json::object()) {
    auto [request, receiver] = ControlRequest::make(std::move(method), std::move(params));
    auto outcome = handle(app, request);
    auto* reply = std::get_if<Reply>(&outcome);
    return reply ? reply->value : json("not a reply");
}

struct MethodCase {
    std::string name;
    std::string method;
    std::string params;
    std::string reply;  // the whole reply, or "" when only ok is checked
};

class Methods : public testing::TestWithParam<MethodCase> {};

TEST_P(Methods, AnswerAsExpected) {
    auto app = demo_app();
    const auto& c = GetParam();
    EXPECT_EQ(reply_of(app, c.method, json::parse(c.params)), json::parse(c.reply));
}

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
    const auto expected = wrap(direct.session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    for (const std::string method : {"engine.execute", "command", "ui.menu.invoke"}) {
        auto app = demo_app();
        EXPECT_EQ(reply_of(app, method, json{{"command", "develop.set"}, {"params", {{"control", "light.exposure"}, {"value", 0.5}}}}), expected) << method;
        EXPECT_TRUE(app.session.execute("edit.undo", json::object()).has_value()) << method;
    }
}

TEST(Methods, ParamsNullRunsTheCommandWithAnEmptyObject) {
    auto with_null = demo_app();
    auto with_empty = demo_app();
    EXPECT_EQ(reply_of(with_null, "engine.execute", json{{"command", "edit.undo"}, {"params", nullptr}}),
              reply_of(with_empty, "engine.execute", json{{"command", "edit.undo"}, {"params", json::object()}}));
}

TEST(Methods, QuitAsksTheWindowToClose) {
    auto app = demo_app();
    (void)reply_of(app, "app.quit");
    EXPECT_TRUE(app.state.runtime.quit);
}

TEST(Methods, EngineCommandsListsTheTableThenTheLanguagesThenTheUiCommands) {
    auto app = demo_app();
    const json reply = reply_of(app, "engine.commands");
    ASSERT_TRUE(reply["ok"].get<bool>());
    const json& got = reply["result"];
    const auto table = app.session.commands();
    ASSERT_EQ(got.size(), table.size() + commands::LANGUAGE_COMMANDS.size() + commands::UI_COMMANDS.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(got[i], zorva::json::to_value(table[i])) << table[i].id;
        EXPECT_FALSE(got[i].contains("ui"));
    }
    std::size_t at = table.size();
    for (const auto* records : {&commands::LANGUAGE_COMMANDS[0], &commands::UI_COMMANDS[0]}) {
        const std::size_t count =
            records == &commands::LANGUAGE_COMMANDS[0] ? commands::LANGUAGE_COMMANDS.size() : commands::UI_COMMANDS.size();
        for (std::size_t i = 0; i < count; ++i, ++at) {
            const auto& record = records[i];
            const json& entry = got[at];
            EXPECT_EQ(entry["id"], record.id);
            EXPECT_EQ(entry["label"], record.label);
            EXPECT_EQ(entry["menu"], json::array({record.menu}));
            EXPECT_EQ(entry["shortcut"], record.shortcut.empty() ? json(nullptr) : json(record.shortcut)) << record.id;
            EXPECT_EQ(entry["ui"], true);
            EXPECT_TRUE(entry["enabled"].is_boolean());
        }
    }
    EXPECT_EQ(got[table.size()]["menu"], json::parse(R"(["Edit>Language"])"));
}

TEST(Methods, EngineCommandsShowTheUsersShortcuts) {
    auto app = demo_app();
    // "edit.undo" is an engine command; the two others are UI commands with defaults.
    ASSERT_EQ(commands::find("photo.editInExternal")->shortcut, "Cmd+Alt+E");
    ASSERT_EQ(commands::find("photo.editInOstrel")->shortcut, "Cmd+Shift+E");
    app.state.settings.keymap = {{"edit.undo", "Ctrl+Alt+U"},
                                 {"photo.editInExternal", ""},
                                 {"photo.editInOstrel", "Cmd+Nonsense"}};
    const json got = reply_of(app, "engine.commands")["result"];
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
    for (const std::string id : {"photo.editInExternal", "photo.editInOstrel", "photo.openOriginalInExternal"}) {
        auto app = demo_app();
        std::vector<std::string> ran;
        app.on_command = [&](std::string_view command, const json&) { ran.emplace_back(command); };
        for (const std::string method : {"engine.execute", "command", "ui.menu.invoke"})
            EXPECT_EQ(reply_of(app, method, json{{"command", id}, {"params", {{"app", "/bin/sh"}, {"ids", {1}}}}}),
                      (json{{"ok", false},
                            {"error", "`" + id + "`: the editor (`app`) can only be chosen in the settings window"}}))
                << method;
        EXPECT_TRUE(ran.empty()) << id;
        // Without one (or with null) the command runs, with the user's own editor.
        (void)reply_of(app, "engine.execute", json{{"command", id}, {"params", {{"app", nullptr}}}});
        (void)reply_of(app, "engine.execute", json{{"command", id}});
        EXPECT_EQ(ran, (std::vector<std::string>{id, id}));
    }
    // Other commands keep whatever parameter they are given.
    auto app = demo_app();
    std::vector<std::string> ran;
    app.on_command = [&](std::string_view command, const json&) { ran.emplace_back(command); };
    (void)reply_of(app, "engine.execute", json{{"command", "edit.undo"}, {"params", {{"app", "x"}}}});
    EXPECT_EQ(ran, (std::vector<std::string>{"edit.undo"}));
}

struct BoundedCase {
    std::string name;
    std::string params;
    std::string outcome;  // a number, or the error text
};

class Bounded : public testing::TestWithParam<BoundedCase> {};

TEST_P(Bounded, ReadsAWholeNumberOrSaysWhy) {
    auto got = bounded(json::parse(GetParam().params), "size", 1600, 16384);
    EXPECT_EQ(got ? std::to_string(*got) : got.error(), GetParam().outcome);
}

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

TEST(Screenshot, SavedAsPngOrNothingWritten) {
    auto app = demo_app();
    std::vector<Written> written;
    app.services.write_file = [&](std::string_view path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        if (path == "/refused.png") return std::unexpected(std::string("permission denied"));
        written.push_back({std::string(path), bytes.size()});
        return {};
    };
    std::size_t encoded = 0;
    app.services.png_encoder = [&](const raster::Rgba8Image& image) {
        encoded = image.width() * image.height();
        return image.width() == 3 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>{1, 2, 3};
    };
    softpaint::ImageRgba picture{2, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}}};
    EXPECT_EQ(save_screenshot(app, picture, std::nullopt), json::parse(R"({"ok":true,"result":{"height":1,"width":2}})"));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(save_screenshot(app, picture, "shot.png"),
              json::parse(R"({"ok":true,"result":{"height":1,"path":"shot.png","width":2}})"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].bytes, 3u);
    EXPECT_EQ(encoded, 2u);
    EXPECT_EQ(save_screenshot(app, picture, "/refused.png"), json::parse(R"({"ok":false,"error":"permission denied"})"));
    // The encoder's failure is told, and nothing is written.
    softpaint::ImageRgba wide{3, 1, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, wide, "empty.png"),
              json::parse(R"({"ok":false,"error":"could not encode the picture as PNG"})"));
    softpaint::ImageRgba short_buffer{2, 2, {{}, {}, {}}};
    EXPECT_EQ(save_screenshot(app, short_buffer, "short.png"), json::parse(R"({"ok":false,"error":"bad screenshot buffer"})"));
    EXPECT_EQ(written.size(), 1u);
    app.services.write_file = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), json::parse(R"({"ok":false,"error":"no writer configured"})"));
    app.services.png_encoder = nullptr;
    EXPECT_EQ(save_screenshot(app, picture, "x.png"), json::parse(R"({"ok":false,"error":"no encoder"})"));
}

TEST(Screenshot, RefusedInsideTheLibraryAndSettingsFolders) {
    namespace fs = std::filesystem;
    const LibraryHome home;
    fs::create_directories(home / "library" / "thumbs");
    fs::create_directories(home / "elsewhere");
    engine::Session session;
    ASSERT_TRUE(session.open_library(home / "library", false).has_value());
    ZorvaApp app(std::move(session), Services{});
    const auto shot = [&](const fs::path& path) {
        return reply_of(app, "ui.screenshot", json{{"path", path.string()}});
    };
    EXPECT_THAT(shot(home / "library" / "a.png").dump(), testing::HasSubstr("inside the library folder"));
    EXPECT_THAT(shot(home / "library" / "thumbs" / ".." / "thumbs" / "a.png").dump(), testing::HasSubstr("inside the library folder"));
    EXPECT_THAT(shot(home / "settings" / "ui.json").dump(), testing::HasSubstr("inside the settings folder"));
    // A folder whose name only begins like the library's is another folder.
    fs::create_directories(home / "library-shots");
    auto [request, receiver] = ControlRequest::make("ui.screenshot", json{{"path", (home / "library-shots" / "a.png").string()}});
    auto outcome = handle(app, request);
    ASSERT_TRUE(std::holds_alternative<Screenshot>(outcome));
    EXPECT_EQ(std::get<Screenshot>(outcome).path, (home / "library-shots" / "a.png").string());
    EXPECT_FALSE(std::get<Screenshot>(outcome).headless);
}

TEST(PictureTargets, APathOverAPhotosOriginalIsRefusedAndNothingQueuedOrRendered) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("zorva-control-original-" + std::to_string(::getpid()));
    fs::create_directories(home);
    std::ofstream(home / "IMG_9.JPG") << "original";
    engine::Session session;
    auto photo = catalog::model::Photo::create(catalog::PhotoId{1}, catalog::model::Source::file((home / "IMG_9.JPG").string()),
                                               "IMG_9.JPG", "JPEG", 10, 10, "2026-01-01T00:00:00");
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(photo)}));
    session.view.active = catalog::PhotoId{1};
    ZorvaApp app(std::move(session), Services{});
    bool written = false;
    app.services.png_encoder = [](const raster::Rgba8Image&) { return std::vector<std::uint8_t>(4, 0); };
    app.services.write_file = [&](std::string_view, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
        written = true;
        return {};
    };
    const std::string target = (home / "IMG_9.JPG").string();
    const json refusal{{"ok", false},
                       {"error", target + " is the original of IMG_9.JPG in the library: Kelvara Zorva never writes over an "
                                          "original (choose another folder or file name)"}};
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
        EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "id", "label", "menu", "shortcut"}));
    }
    EXPECT_EQ(ids, expected);
}

// Every node of the tree in its JSON form: kinds and keys as the clients read them.
void expect_nodes(const json& nodes, const std::string& top, int depth) {
    ASSERT_TRUE(nodes.is_array());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const json& n = nodes[i];
        if (n["kind"] == "separator") {
            EXPECT_NE(i, 0u) << top;
            EXPECT_NE(i + 1, nodes.size()) << top;
            EXPECT_NE(nodes[i - 1]["kind"], "separator") << top;
        } else if (n["kind"] == "submenu") {
            EXPECT_FALSE(n.contains("id"));
            EXPECT_FALSE(n["children"].empty()) << n["label"];
            expect_nodes(n["children"], top, depth + 1);
        } else {
            ASSERT_EQ(n["kind"], "item");
            EXPECT_TRUE(n["id"].is_string());
            EXPECT_TRUE(n["enabled"].is_boolean());
            EXPECT_FALSE(n.contains("checked"));
            EXPECT_FALSE(n.contains("params"));
            if (n.contains("shortcut")) EXPECT_TRUE(n["shortcut"].is_string());
            for (const char* hidden : {"photo.rate", "photo.flag", "library.import", "photo.restore"})
                EXPECT_NE(n["id"], hidden);
        }
    }
}

TEST(Menus, TreeHasTheSixMenusTidied) {
    auto app = demo_app();
    const json tree = reply_of(app, "ui.menu.tree")["result"];
    ASSERT_EQ(tree.size(), 6u);
    const char* titles[] = {"File", "Edit", "View", "Photo", "Window", "Help"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tree[i]["label"], titles[i]);
        expect_nodes(tree[i]["children"], titles[i], 0);
    }
    // Undo lives in Edit, as its command's menu place says.
    const auto& edit = tree[1]["children"];
    EXPECT_TRUE(std::ranges::any_of(edit, [](const json& n) { return n.value("id", "") == "edit.undo"; }));
}

TEST(Menus, TidyDropsEmptySubmenusAndStraySeparators) {
    using menubar::MenuNode;
    const auto item = [](std::string id) {
        MenuNode n;
        n.kind = MenuNode::Kind::item;
        n.id = std::move(id);
        return n;
    };
    const auto sep = MenuNode::separator();
    const auto kinds = [](const std::vector<MenuNode>& nodes) {
        std::string out;
        for (const auto& n : nodes)
            out += n.kind == MenuNode::Kind::separator ? "-" : n.kind == MenuNode::Kind::submenu ? "S" : n.id;
        return out;
    };
    EXPECT_EQ(kinds(menubar::tidy({sep, item("a"), sep, sep, item("b"), sep})), "a-b");
    EXPECT_EQ(kinds(menubar::tidy({item("a"), sep, MenuNode::submenu("Only separators", {sep, sep}), sep, item("b")})),
              "a-b");
    EXPECT_EQ(kinds(menubar::tidy({MenuNode::submenu("Empty", {}), sep})), "");
    const auto kept = menubar::tidy({MenuNode::submenu("Kept", {sep, item("c"), sep})});
    ASSERT_EQ(kinds(kept), "S");
    EXPECT_EQ(kinds(kept[0].children), "c");
    EXPECT_EQ(MenuNode::key("photo.rate", std::nullopt), "photo.rate");
    EXPECT_EQ(MenuNode::key("photo.rate", "{}"), "photo.rate|{}");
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
    app.session.view.selection = {first};
    EXPECT_TRUE(menubar::host_supports(app, "photo.delete"));
    EXPECT_FALSE(menubar::host_supports(app, "photo.restore"));
    EXPECT_FALSE(menubar::host_supports(app, "library.emptyRecentlyDeleted"));
    EXPECT_FALSE(menubar::host_supports(app, "file.backupLibrary"));
    EXPECT_FALSE(menubar::host_supports(app, "album.removePhotos"));
    EXPECT_TRUE(menubar::host_supports(app, "edit.undo"));
}

TEST(Dialogs, NoneOpen) {
    auto app = demo_app();
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":false,"error":"no dialog open"})"));
    EXPECT_EQ(reply_of(app, "ui.dialog.cancel"), json::parse(R"({"ok":true,"result":null})"));
}

state::Dialog confirm_of(std::string command, json params, std::optional<state::Dialog> after = std::nullopt) {
    state::dialogs::Confirm c{"Title", "Message", "", "OK", std::move(command), std::move(params), std::nullopt};
    if (after) c.after = catalog::ops::Box<state::Dialog>(std::move(*after));
    return state::Dialog(std::move(c));
}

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

TEST(Dialogs, ConfirmRunsTheActionAndSettlesTheDialog) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> ran;
    app.on_command = [&](std::string_view id, const json& params) { ran.emplace_back(id, params); };
    // Its own command with its own parameters; the follow-up opens after it.
    app.state.dialog = confirm_of("develop.set", {{"control", "light.exposure"}, {"value", 0.25}},
                                  state::Dialog(state::dialogs::WhatsNew{}));
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":true,"result":null})"));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], (std::pair<std::string, json>{"develop.set", {{"control", "light.exposure"}, {"value", 0.25}}}));
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<state::dialogs::WhatsNew>());
    // A close-only dialog runs nothing and closes.
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":true,"result":null})"));
    EXPECT_FALSE(app.state.dialog);
    EXPECT_EQ(ran.size(), 1u);
    // A failed action is told; an ordinary dialog closes anyway.
    app.state.dialog = confirm_of("no.such", json::object());
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), json::parse(R"({"ok":false,"error":"unknown command `no.such`"})"));
    EXPECT_FALSE(app.state.dialog);
    // A dialog the action opened stays, in place of the follow-up.
    app.state.dialog = confirm_of("edit.undo", json::object(), state::Dialog(state::dialogs::WhatsNew{}));
    app.on_command = [&](std::string_view, const json&) { app.state.dialog = state::Dialog(state::dialogs::About{}); };
    (void)reply_of(app, "ui.dialog.confirm");
    ASSERT_TRUE(app.state.dialog);
    EXPECT_TRUE(app.state.dialog->as<state::dialogs::About>());
}

TEST(Dialogs, AFailedConfirmKeepsTheFormDialogsOpen) {
    auto app = demo_app();
    state::dialogs::SmartAlbum rules;
    rules.name = "Recent";
    app.state.dialog = state::Dialog(rules);
    const json reply = reply_of(app, "ui.dialog.confirm");
    EXPECT_EQ(reply["ok"], false);
    ASSERT_TRUE(app.state.dialog);
    EXPECT_EQ(*app.state.dialog, state::Dialog(rules));
    // The same failure closes a dialog that holds no form to mend.
    app.state.dialog = state::Dialog(state::dialogs::MergeKeyword{"a|b", std::nullopt});
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm")["ok"], false);
    EXPECT_FALSE(app.state.dialog);
}

struct ConfirmCase {
    std::string name;
    state::Dialog dialog;
    std::string command;
    std::string params;  // "" when nothing runs
};

class ConfirmActions : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmActions, RunTheFormsCommand) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> ran;
    app.on_command = [&](std::string_view id, const json& params) { ran.emplace_back(id, params); };
    (void)panels::dialogs::confirm_dialog(app, GetParam().dialog);
    if (GetParam().params.empty()) {
        EXPECT_TRUE(ran.empty());
    } else {
        ASSERT_FALSE(ran.empty());
        EXPECT_EQ(ran[0].first, GetParam().command);
        EXPECT_EQ(ran[0].second, json::parse(GetParam().params));
    }
}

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
    auto state = state::UiState::read(json::parse(
        R"({"language":"en","settings":{"externalEditor":"/usr/bin/gimp","askBeforeDelete":true},"view":"photoGrid"})"));
    app.state = std::move(*state);
    return app;
}

struct SetCase {
    std::string name;
    std::string params;
    std::string error;  // empty: succeeds
};

class SetState : public testing::TestWithParam<SetCase> {};

TEST_P(SetState, AllOrNothing) {
    auto app = app_with_editor();
    const auto before = app.state.to_pretty_json();
    const auto& c = GetParam();
    const json reply = reply_of(app, "ui.set", json::parse(c.params));
    if (c.error.empty()) {
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_EQ(reply["result"], json::parse(app.state.to_pretty_json()));
    } else {
        EXPECT_EQ(reply["ok"], false);
        // The state reader's own words are its business.
        if (c.error != "__reader__") {
            EXPECT_EQ(reply, (json{{"ok", false}, {"error", c.error}}));
        }
        EXPECT_EQ(app.state.to_pretty_json(), before);
    }
}

const std::string EDITOR = "ui.set: `settings.externalEditor` can only be changed in the settings window";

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
    EXPECT_EQ(now["settings"]["externalEditor"], "/usr/bin/gimp");
    EXPECT_EQ(now["view"], "photoGrid");
    EXPECT_EQ(now["language"], "de");
    EXPECT_EQ(i18n::language(), *i18n::Locale::parse("de"));
    (void)reply_of(app, "ui.set", json::parse(R"({"language":"en"})"));
    EXPECT_EQ(i18n::language(), i18n::Locale::English);
}

// The sections in order, each with -h when hidden and -c when collapsed.
std::string sidebar_of(const state::UiState& state) {
    std::string out;
    for (const auto& e : state.sidebar.entries)
        out += std::string(sidebar::id_of(e.section)) + (e.hidden ? "-h" : "") + (e.collapsed ? "-c" : "") + " ";
    return out;
}

TEST(SetState, SidebarLayoutsAndTheOlderCollapsedList) {
    auto app = app_with_editor();
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"sidebar":["folders",{"id":"albums","hidden":true}]})"))["ok"], true);
    EXPECT_EQ(sidebar_of(app.state), "folders albums-h local byDate keywords ");
    // The older form sets every section's collapsed flag and keeps the order.
    const json reply = reply_of(app, "ui.set", json::parse(R"({"collapsedSidebar":["keywords","folders"]})"));
    ASSERT_EQ(reply["ok"], true);
    EXPECT_EQ(sidebar_of(app.state), "folders-c albums-h local byDate keywords-c ");
    EXPECT_TRUE(app.state.collapsed_sidebar.empty());
    EXPECT_FALSE(reply["result"].contains("collapsedSidebar"));
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"collapsedSidebar":["local"]})"))["ok"], true);
    EXPECT_EQ(sidebar_of(app.state), "folders albums-h local-c byDate keywords ");
    // A state set afterwards does not collapse them again.
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"view":"detail"})"))["ok"], true);
    EXPECT_EQ(sidebar_of(app.state), "folders albums-h local-c byDate keywords ");
}

TEST(SetState, SideWidthsAreBroughtWithinTheirRanges) {
    auto app = app_with_editor();
    const json reply = reply_of(app, "ui.set", json::parse(R"({"leftWidth":1000,"rightWidth":10})"));
    ASSERT_EQ(reply["ok"], true);
    EXPECT_EQ(app.state.left_width, 480.0f);
    EXPECT_EQ(app.state.right_width, 250.0f);
    EXPECT_EQ(reply["result"]["leftWidth"], 480.0);
    ASSERT_EQ(reply_of(app, "ui.set", json::parse(R"({"leftWidth":300})"))["ok"], true);
    EXPECT_EQ(app.state.left_width, 300.0f);
    EXPECT_EQ(app.state.right_width, 250.0f);
}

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

// ---- rendering a photo ----

struct Files {
    std::vector<std::pair<std::string, std::size_t>> written;
    std::size_t encoded = 0;
};

// The app's PNG encoder and writer hooks, recording what passes.
void record_files(ZorvaApp& app, Files& files) {
    app.services.png_encoder = [&files](const raster::Rgba8Image& image) {
        files.encoded = image.width() * image.height();
        return std::vector<std::uint8_t>(7, 1);
    };
    app.services.write_file = [&files](std::string_view path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        if (path.starts_with("/refused/")) return std::unexpected(std::string("permission denied"));
        files.written.emplace_back(std::string(path), bytes.size());
        return {};
    };
}

TEST(Render, TheActivePhotoAtTheAskedSizeWithItsHistogram) {
    auto app = demo_app();
    ASSERT_TRUE(app.session.active());
    const json reply = reply_of(app, "ui.render", json{{"size", 96}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const json& got = reply["result"];
    EXPECT_EQ(std::max(got["width"].get<std::uint64_t>(), got["height"].get<std::uint64_t>()), 96u);
    const json& histogram = got["histogram"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : histogram.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "g", "luma", "r", "total"}));
    std::uint64_t sum = 0;
    for (const auto& bin : histogram["luma"]) sum += bin.get<std::uint64_t>();
    EXPECT_EQ(sum, histogram["total"].get<std::uint64_t>());
    EXPECT_EQ(histogram["total"], got["width"].get<std::uint64_t>() * got["height"].get<std::uint64_t>());
    // A text id is no id: the active photo is rendered.
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 96}, {"id", "5"}}), reply);
    // Another photo by id, and size 0 as 1.
    const auto other = std::next(app.session.catalog.photos().begin())->first;
    const json small = reply_of(app, "ui.render", json{{"size", 0}, {"id", other.value}});
    ASSERT_EQ(small["ok"], true) << small.dump();
    EXPECT_EQ(std::max(small["result"]["width"].get<std::uint64_t>(), small["result"]["height"].get<std::uint64_t>()), 1u);
}

TEST(Render, WrittenAsPngThroughTheHooks) {
    auto app = demo_app();
    Files files;
    record_files(app, files);
    const json reply = reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["result"]["path"], "/tmp/zorva-render-test.png");
    ASSERT_EQ(files.written.size(), 1u);
    EXPECT_EQ(files.written[0], (std::pair<std::string, std::size_t>{"/tmp/zorva-render-test.png", 7}));
    EXPECT_EQ(files.encoded, reply["result"]["width"].get<std::size_t>() * reply["result"]["height"].get<std::size_t>());
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 64}, {"path", "/refused/a.png"}}),
              json::parse(R"({"ok":false,"error":"permission denied"})"));
    app.services.png_encoder = [](const raster::Rgba8Image&) { return std::vector<std::uint8_t>{}; };
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}}),
              json::parse(R"({"ok":false,"error":"could not encode the picture as PNG"})"));
    record_files(app, files);
    app.services.write_file = nullptr;
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}}),
              json::parse(R"({"ok":false,"error":"no writer"})"));
    // Without an encoder the picture is described, not written.
    app.services.png_encoder = nullptr;
    const json described = reply_of(app, "ui.render", json{{"size", 64}, {"path", "/tmp/zorva-render-test.png"}});
    EXPECT_TRUE(described["result"].contains("histogram")) << described.dump();
    EXPECT_EQ(files.written.size(), 1u);
}

TEST(Render, RefusalsSayWhyAndRenderNothing) {
    auto app = demo_app();
    Files files;
    record_files(app, files);
    const std::string size_text = "`size` must be a whole number from 0 to 16384, not ";
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 20000}}), (json{{"ok", false}, {"error", size_text + "20000"}}));
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", 800.0}}), (json{{"ok", false}, {"error", size_text + "800.0"}}));
    EXPECT_EQ(reply_of(app, "ui.render", json{{"size", "big"}}), (json{{"ok", false}, {"error", size_text + "\"big\""}}));
    EXPECT_EQ(reply_of(app, "ui.render", json{{"id", 999999}}), json::parse(R"({"ok":false,"error":"no such photo"})"));
    app.session.view.active.reset();
    app.session.view.selection.clear();
    EXPECT_EQ(reply_of(app, "ui.render", json::object()), json::parse(R"({"ok":false,"error":"no photo"})"));
    EXPECT_TRUE(files.written.empty());
    EXPECT_EQ(files.encoded, 0u);
}

TEST(Render, PathsInsideTheLibraryOrSettingsFoldersAreRefused) {
    namespace fs = std::filesystem;
    const LibraryHome home;
    engine::Session session;
    ASSERT_TRUE(session.open_library(home / "library", true).has_value());
    ASSERT_FALSE(session.catalog.photos().empty());
    session.view.active = session.catalog.photos().begin()->first;
    ZorvaApp app(std::move(session), Services{});
    Files files;
    record_files(app, files);
    const auto render_to = [&](const fs::path& path) {
        return reply_of(app, "ui.render", json{{"size", 32}, {"path", path.string()}});
    };
    EXPECT_THAT(render_to(home / "library" / "a.png")["error"].get<std::string>(),
                testing::StartsWith("ui.render: " + (home / "library" / "a.png").string() + " is inside the library folder"));
    EXPECT_THAT(render_to(home / "settings" / "x" / ".." / "a.png")["error"].get<std::string>(),
                testing::HasSubstr("is inside the settings folder"));
    EXPECT_TRUE(files.written.empty());
    const json elsewhere = render_to(home / "elsewhere.png");
    EXPECT_EQ(elsewhere["ok"], true) << elsewhere.dump();
    EXPECT_EQ(files.written.size(), 1u);
}

// ---- synthetic input ----

std::vector<shell::Event> frames_of(ZorvaApp& app, std::vector<std::size_t>* sizes = nullptr) {
    std::vector<shell::Event> out;
    while (!app.injected_events.empty()) {
        shell::Frame frame;
        app.raw_input_hook(frame);
        if (sizes) sizes->push_back(frame.events.size());
        for (auto& e : frame.events) out.push_back(e);
    }
    return out;
}

TEST(Input, ClickWidgetAimsAtTheLastRecordedRectangle) {
    auto app = demo_app();
    app.widget_registry = {{"edit.redo", 0, 0, 10, 10}, {"edit.undo", 10, 20, 40, 20}, {"edit.redo", 100, 20, 40, 20}};
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json{{"id", "edit.redo"}, {"shift", true}, {"ctrl", 1}}),
              json::parse(R"({"ok":true,"result":{"rect":[100.0,20.0,40.0,20.0]}})"));
    std::vector<std::size_t> sizes;
    const auto events = frames_of(app, &sizes);
    // Move, press, release, each in a frame of its own after a move to its place; the press
    // brings its modifiers.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 2}));
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(std::get<shell::ModifiersChanged>(events[3]).modifiers, (shell::Modifiers{.shift = true}));
    const auto& press = std::get<shell::PointerButton>(events[4]);
    EXPECT_EQ(press.x, 120.0f);
    EXPECT_EQ(press.y, 30.0f);
    EXPECT_TRUE(press.pressed);
    EXPECT_EQ(press.modifiers, (shell::Modifiers{.shift = true}));
    EXPECT_FALSE(std::get<shell::PointerButton>(events[6]).pressed);
}

TEST(Input, WidgetAndNumberErrorsQueueNothing) {
    auto app = demo_app();
    app.widget_registry = {{"edit.undo", 10, 20, 40, 20}};
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json::object()), json::parse(R"({"ok":false,"error":"missing `id`"})"));
    EXPECT_EQ(reply_of(app, "ui.hoverWidget", json{{"id", "edit.redo"}}),
              json::parse(R"j({"ok":false,"error":"no widget `edit.redo` on screen (see ui.widgets)"})j"));
    EXPECT_EQ(reply_of(app, "ui.clickWidget", json{{"id", "edit.undo"}, {"count", 11}}),
              json::parse(R"({"ok":false,"error":"`count` must be a whole number from 0 to 10, not 11"})"));
    EXPECT_EQ(reply_of(app, "ui.drag", json{{"steps", 1001}}),
              json::parse(R"({"ok":false,"error":"`steps` must be a whole number from 0 to 1000, not 1001"})"));
    EXPECT_TRUE(app.injected_events.empty());
    EXPECT_EQ(reply_of(app, "ui.widgets", json{{"filter", "undo"}}),
              json::parse(R"({"ok":true,"result":[{"id":"edit.undo","rect":[10.0,20.0,40.0,20.0]}]})"));
    EXPECT_EQ(reply_of(app, "ui.widgets", json{{"filter", "Undo"}}), json::parse(R"({"ok":true,"result":[]})"));
}

TEST(Input, DragsEndExactlyWhereAsked) {
    for (std::uint64_t steps : {0u, 1u, 3u, 7u}) {
        auto app = demo_app();
        ASSERT_EQ(reply_of(app, "ui.drag", json{{"x", 1}, {"y", 2}, {"toX", 10.1}, {"toY", 20.3}, {"steps", steps}}),
                  json::parse(R"({"ok":true,"result":null})"));
        const std::size_t m = std::max<std::uint64_t>(steps, 1);
        ASSERT_EQ(app.injected_events.size(), m + 3);
        const auto& last_move = std::get<shell::PointerMoved>(app.injected_events[m + 1]);
        EXPECT_EQ(last_move.x, 10.1f);
        EXPECT_EQ(last_move.y, 20.3f);
        EXPECT_FALSE(std::get<shell::PointerButton>(app.injected_events.back()).pressed);
    }
}

TEST(Input, KeysAndTextArriveTogetherUpToAKeyRelease) {
    auto app = demo_app();
    app.injected_events = {shell::Text{"a"}, shell::Key{1, true, false, {}}, shell::Key{1, false, false, {}},
                     shell::Text{"b"}, shell::MouseWheel{0, 3, {}}};
    std::vector<std::size_t> sizes;
    (void)frames_of(app, &sizes);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 1}));
}

// Methods that refuse: the reply word for word, and nothing queued.
struct RefusalCase {
    std::string name;
    std::string method;
    std::string params;
    std::string error;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, SayWhyAndQueueNothing) {
    auto app = demo_app();
    app.image_rect = NamedRect{"photo", 100, 50, 400, 300};
    const auto& c = GetParam();
    EXPECT_EQ(reply_of(app, c.method, json::parse(c.params)), (json{{"ok", false}, {"error", c.error}}));
    EXPECT_TRUE(app.injected_events.empty());
}

std::string many_pointer_events(std::size_t n) {
    json events = json::array();
    for (std::size_t i = 0; i < n; ++i) events.push_back({{"x", 0.1}});
    return json{{"events", events}}.dump();
}

const std::string ZOOM = "ui.zoom: factor must be a finite positive number (1 = unchanged)";
const std::string ZOOM_FACTOR = "ui.zoomFactor: factor must be a number from 0.5 to 3";
const std::string NO_KEY = "unknown or missing `key`";

INSTANTIATE_TEST_SUITE_P(
    Input, Refusals,
    testing::Values(
        RefusalCase{"PointerWithoutEvents", "ui.pointer", "{}", "missing `events`"},
        RefusalCase{"PointerEventsNotAList", "ui.pointer", R"({"events":{"x":1}})", "missing `events`"},
        RefusalCase{"PointerMoreThanAThousand", "ui.pointer", many_pointer_events(1001),
                    "`events` holds more than 1000 entries"},
        RefusalCase{"ZoomByNothing", "ui.zoom", R"({"factor":0})", ZOOM},
        RefusalCase{"ZoomByText", "ui.zoom", R"({"factor":"2"})", ZOOM},
        RefusalCase{"ZoomMissing", "ui.zoom", "{}", ZOOM},
        RefusalCase{"ZoomNegative", "ui.zoom", R"({"factor":-1.5})", ZOOM},
        RefusalCase{"ZoomFactorAboveThree", "ui.zoomFactor", R"({"factor":3.01})", ZOOM_FACTOR},
        RefusalCase{"ZoomFactorBelowHalf", "ui.zoomFactor", R"({"factor":0.49})", ZOOM_FACTOR},
        RefusalCase{"ZoomFactorMissing", "ui.zoomFactor", "{}", ZOOM_FACTOR},
        RefusalCase{"ResizeWidthAText", "ui.resize", R"({"width":"wide","height":"tall"})",
                    "ui.resize: width must be a number"},
        RefusalCase{"ResizeHeightAText", "ui.resize", R"({"width":800,"height":[1]})",
                    "ui.resize: height must be a number"},
        RefusalCase{"ResizeBelowAPoint", "ui.resize", R"({"width":0.5})",
                    "resize dimensions must be at least one finite logical point with a positive zoom"},
        RefusalCase{"ResizeBeyondThePixelEdge", "ui.resize", R"({"width":16385})",
                    "scaled viewport edges must be between 1 and 16384 pixels"},
        RefusalCase{"KeyUnknown", "ui.key", R"({"key":"Hyper"})", NO_KEY},
        RefusalCase{"KeyMissing", "ui.key", "{}", NO_KEY},
        RefusalCase{"KeyNotAText", "ui.key", R"({"key":27})", NO_KEY},
        RefusalCase{"KeyFunctionBeyond35", "ui.key", R"({"key":"F36"})", NO_KEY},
        RefusalCase{"ClipboardWithoutAFocusedField", "ui.clipboard", R"({"action":"copy"})",
                    "ui.clipboard: no text field has the focus (click one first)"}),
    [](const auto& info) { return info.param.name; });

TEST(Input, PointerWithoutAPhotoOnScreen) {
    auto app = demo_app();
    EXPECT_EQ(reply_of(app, "ui.pointer", json{{"events", json::array()}}),
              json::parse(R"j({"ok":false,"error":"no image on screen (switch to Detail view)"})j"));
}

TEST(Input, PointerDragsAcrossThePhoto) {
    auto app = demo_app();
    app.image_rect = NamedRect{"photo", 100, 50, 400, 300};
    const auto events = json::parse(R"([{"kind":"down"},{"x":0.9,"kind":"move"},{"x":0.9,"kind":"up"},7,{"x":-0.5,"y":1.5}])");
    EXPECT_EQ(reply_of(app, "ui.pointer", json{{"events", events}, {"alt", true}}),
              json::parse(R"({"ok":true,"result":{"events":5}})"));
    const shell::Modifiers alt{.alt = true};
    ASSERT_EQ(app.injected_events.size(), 6u);
    EXPECT_EQ(std::get<shell::PointerMoved>(app.injected_events[0]).x, 300.0f);
    const auto& press = std::get<shell::PointerButton>(app.injected_events[1]);
    EXPECT_EQ(std::tie(press.x, press.y, press.pressed), std::tuple(300.0f, 200.0f, true));
    EXPECT_EQ(press.modifiers, alt);
    EXPECT_EQ(std::get<shell::PointerMoved>(app.injected_events[2]).x, 460.0f);
    const auto& release = std::get<shell::PointerButton>(app.injected_events[3]);
    EXPECT_EQ(std::tie(release.x, release.pressed), std::tuple(460.0f, false));
    EXPECT_EQ(release.modifiers, alt);
    // Not an object: a move to the centre. Outside 0 to 1: outside the photo.
    EXPECT_EQ(std::get<shell::PointerMoved>(app.injected_events[4]).x, 300.0f);
    const auto& outside = std::get<shell::PointerMoved>(app.injected_events[5]);
    EXPECT_EQ(std::tie(outside.x, outside.y), std::tuple(-100.0f, 500.0f));
    app.injected_events.clear();
    EXPECT_EQ(reply_of(app, "ui.pointer", json::parse(many_pointer_events(1000))),
              json::parse(R"({"ok":true,"result":{"events":1000}})"));
    EXPECT_EQ(app.injected_events.size(), 1000u);
}

struct KeyCase {
    std::string name;
    std::string key;
    int code;
};

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, PressedThenReleased) {
    auto app = demo_app();
    const auto& c = GetParam();
    ASSERT_EQ(reply_of(app, "ui.key", json{{"key", c.key}, {"cmd", true}, {"shift", true}}),
              json::parse(R"({"ok":true,"result":null})"));
    const shell::Modifiers mods{.ctrl = true, .shift = true, .command = true};
    ASSERT_EQ(app.injected_events.size(), 2u);
    const auto& press = std::get<shell::Key>(app.injected_events[0]);
    const auto& release = std::get<shell::Key>(app.injected_events[1]);
    EXPECT_EQ(std::tie(press.key, press.pressed, press.repeat), std::tuple(c.code, true, false));
    EXPECT_EQ(std::tie(release.key, release.pressed, release.repeat), std::tuple(c.code, false, false));
    EXPECT_EQ(press.modifiers, mods);
    EXPECT_EQ(release.modifiers, mods);
}

// GLFW's codes, written out so that a wrong table entry shows.
INSTANTIATE_TEST_SUITE_P(
    Input, Keys,
    testing::Values(KeyCase{"EscapeInCapitals", "ESCAPE", 256}, KeyCase{"ForwardDelete", "Delete", 261},
                    KeyCase{"MacDeleteIsBackspace", "delete", 259}, KeyCase{"F13", "F13", 302},
                    KeyCase{"F25", "F25", 314}, KeyCase{"F35", "F35", shell::keys::F26 + 9},
                    KeyCase{"Slash", "/", 47}, KeyCase{"SlashWord", "SLASH", 47}, KeyCase{"Backslash", "\\", 92},
                    KeyCase{"OpenBracket", "[", 91}, KeyCase{"CloseBracketName", "CloseBracket", 93},
                    KeyCase{"ReturnIsEnter", "Return", 257}, KeyCase{"ArrowDown", "ArrowDown", 264},
                    KeyCase{"LeftAlias", "left", 263}, KeyCase{"Esc", "Esc", 256}, KeyCase{"Space", "space", 32},
                    KeyCase{"LetterZ", "Z", 90}, KeyCase{"Digit7", "7", 55}, KeyCase{"Quote", "Quote", 39},
                    KeyCase{"Plus", "Plus", shell::keys::PLUS}, KeyCase{"IntlBackslash", "IntlBackslash", 161},
                    KeyCase{"ControlLeft", "ControlLeft", 341}),
    [](const auto& info) { return info.param.name; });

TEST(Input, TextZoomAndWindowRequestsQueueOrAct) {
    auto app = demo_app();
    const json null_reply = json::parse(R"({"ok":true,"result":null})");
    EXPECT_EQ(reply_of(app, "ui.text", json{{"text", "é1"}}), null_reply);
    EXPECT_EQ(reply_of(app, "ui.text", json::object()), null_reply);
    EXPECT_EQ(reply_of(app, "ui.zoom", json{{"factor", 1.25}}), null_reply);
    ASSERT_EQ(app.injected_events.size(), 3u);
    EXPECT_EQ(std::get<shell::Text>(app.injected_events[0]).text, "é1");
    EXPECT_EQ(std::get<shell::Text>(app.injected_events[1]).text, "");
    EXPECT_EQ(std::get<shell::Zoom>(app.injected_events[2]).factor, 1.25f);
    // Without a window these act on nothing, and say so by succeeding only when the values are good.
    EXPECT_EQ(reply_of(app, "ui.zoomFactor", json{{"factor", 3}}), null_reply);
    EXPECT_EQ(reply_of(app, "ui.zoomFactor", json{{"factor", 0.5}}), null_reply);
    EXPECT_EQ(reply_of(app, "ui.resize", json::object()), null_reply);
    EXPECT_EQ(app.injected_events.size(), 3u);
}

// ---- inspection ----

void expect_sorted_everywhere(const std::string& text) {
    // nlohmann keeps objects in byte order; what the server writes is that order.
    std::function<void(const json&)> walk = [&](const json& value) {
        if (value.is_object()) {
            std::string previous;
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) EXPECT_LT(previous, key);
                previous = key;
                first = false;
                walk(member);
            }
        } else if (value.is_array()) {
            for (const auto& member : value) walk(member);
        }
    };
    walk(json::parse(text));
}

TEST(Inspect, EveryKeyIsThereWithNullsForWhatIsAbsent) {
    auto app = demo_app();
    app.session.view.selection.clear();
    app.session.view.active.reset();
    app.notices = {"first", "second"};
    app.widget_registry = {{"edit.undo", 1, 2, 3, 4}};
    const json reply = reply_of(app, "ui.inspect");
    ASSERT_EQ(reply["ok"], true);
    const json& got = reply["result"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : got.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"active", "activeMask", "activity", "canvasRect", "copied", "export",
                                              "faceScan", "fileDialogs", "hoverPreview", "imageRect", "import",
                                              "libraryProblem", "loupe", "memory", "notices", "perf",
                                              "pixelsPerPoint", "quitPrompt", "scan", "scroll", "selection", "status",
                                              "tasks", "ui", "unsaved", "widgetCount", "window"}));
    EXPECT_EQ(got["perf"].size(), 19u);
    for (const char* key : {"libraryProblem", "scan", "import", "loupe", "unsaved", "canvasRect", "imageRect",
                            "copied", "quitPrompt", "hoverPreview", "activeMask", "active"})
        EXPECT_TRUE(got[key].is_null()) << key;
    EXPECT_TRUE(got["export"]["running"].is_null());
    EXPECT_EQ(got["selection"], json::array());
    EXPECT_EQ(got["notices"], json::parse(R"(["first","second"])"));
    EXPECT_EQ(got["widgetCount"], 1);
    EXPECT_EQ(got["scroll"], json::parse(R"({"grid":null,"filmstrip":null})"));
    EXPECT_TRUE(got["ui"].is_object());
    EXPECT_TRUE(got["memory"].contains("budget"));
    expect_sorted_everywhere(reply.dump());
}

TEST(Inspect, TheSessionsPhotosAndTheAppsRecordsShow) {
    auto app = demo_app();
    const auto& photos = app.session.catalog.photos();
    ASSERT_GE(photos.size(), 3u);
    std::vector<catalog::PhotoId> ids;
    for (const auto& [id, photo] : photos) ids.push_back(id);
    app.session.view.selection = {ids[2], ids[0]};
    app.session.view.active = ids[2];
    app.image_rect = NamedRect{"photo", 10, 20, 300, 200};
    app.library_problem = panels::library_problem::LibraryProblem{"/nowhere", "it broke", {"a.jpg", "b.jpg"}, false};
    app.last_copied = "copied text";
    app.perf.frame_ms = 2.5;
    app.perf.logic_ms = std::nan("");
    app.perf.update_ms = app.perf.frame_ms + app.perf.logic_ms;
    const json got = reply_of(app, "ui.inspect")["result"];
    EXPECT_EQ(got["selection"], (json{ids[2].value, ids[0].value}));
    EXPECT_EQ(got["active"], ids[2].value);
    EXPECT_EQ(got["imageRect"], json::parse("[10.0,20.0,300.0,200.0]"));
    EXPECT_EQ(got["libraryProblem"],
              json::parse(R"({"path":"/nowhere","error":"it broke","temporarySession":false,"pendingImport":2})"));
    EXPECT_EQ(got["copied"], "copied text");
    EXPECT_EQ(got["perf"]["frameMs"], 2.5);
    EXPECT_TRUE(got["perf"]["logicMs"].is_null());
    EXPECT_TRUE(got["perf"]["updateMs"].is_null());
}

TEST(Inspect, TheRenderBridgeAndTheLoupeShow) {
    using render::Slot;
    auto app = demo_app();
    const auto& photos = app.session.catalog.photos();
    const auto first = photos.begin()->first, second = std::next(photos.begin())->first;
    app.renderer.requested[Slot::main()] = {11, 1};
    app.renderer.requested[Slot::thumb(first)] = {12, 3};
    app.renderer.last_ms = 42.5;
    app.renderer.taken = 9;
    app.loupe_shown = LoupeShown{first, "thumb"};
    app.loupe_regions[0] = region::RegionView{first, 5, 6000, 4000, {256, 512, 1024, 768}, 0, false};
    app.renderer.failures[Slot::main()] = render::RenderFailure{11, "the decoder stopped", 0, second};
    app.hover_preview = HoverPreview{{}, "Profile: Vivid"};
    json got = reply_of(app, "ui.inspect")["result"];
    const json& perf = got["perf"];
    EXPECT_EQ(perf["rendersInFlight"], 2);
    std::vector<std::string> pending = perf["pendingSlots"];
    std::ranges::sort(pending);
    EXPECT_EQ(pending, (std::vector<std::string>{"Main", render::debug_text(Slot::thumb(first))}));
    EXPECT_EQ(perf["lastRenderMs"], 42.5);
    EXPECT_EQ(perf["rendersDone"], 9);
    EXPECT_EQ(perf["renderQueue"], 0);
    EXPECT_EQ(perf["thumbTextures"], 0);
    EXPECT_EQ(got["hoverPreview"], "Profile: Vivid");
    // The failure concerns another photo than the loupe's.
    EXPECT_EQ(got["loupe"], json::parse(R"({"photo":)" + std::to_string(first.value) + R"(,"source":"thumb","pending":true,
        "failed":null,"region":{"full":[6000,4000],"window":[256,512,1024,768],"pending":false},"regionBefore":null})"));
    app.renderer.failures[Slot::main()].photo = first;
    app.renderer.requested.clear();
    got = reply_of(app, "ui.inspect")["result"];
    EXPECT_EQ(got["loupe"]["failed"], "the decoder stopped");
    EXPECT_EQ(got["loupe"]["pending"], false);
    EXPECT_EQ(got["perf"]["pendingSlots"], json::array());
    // The bridge's memory report joins the engine's.
    for (const char* key : {"budget", "stageCaches", "textures", "glTextures"}) EXPECT_TRUE(got["memory"].contains(key)) << key;
}

TEST(Inspect, TheVisibleListCountsHowItWasMade) {
    auto app = demo_app();
    const auto counts = [&] {
        const json perf = reply_of(app, "ui.inspect")["result"]["perf"];
        return std::pair{perf["viewWorkedOut"].get<std::uint64_t>(), perf["viewFollowed"].get<std::uint64_t>()};
    };
    (void)app.session.visible();
    const auto [worked, followed] = counts();
    EXPECT_GE(worked, 1u);
    // Asked again unchanged: neither.
    (void)app.session.visible();
    EXPECT_EQ(counts(), (std::pair{worked, followed}));
    // After one edit the list follows the catalog.
    ASSERT_TRUE(app.session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}).has_value());
    (void)app.session.visible();
    EXPECT_EQ(counts(), (std::pair{worked, followed + 1}));
}

// ---- headless pictures ----

struct ViewportCase {
    std::string name;
    float width, height, scale;
    std::string outcome;
};

class Viewport : public testing::TestWithParam<ViewportCase> {};

TEST_P(Viewport, PixelSizeOrWhyNot) {
    const auto& c = GetParam();
    auto got = headless::native_viewport_pixels(c.width, c.height, c.scale);
    EXPECT_EQ(got ? fmt::format("{}x{}", got->first, got->second) : got.error(), c.outcome);
}

const std::string EDGES = "scaled viewport edges must be between 1 and 16384 pixels";
const std::string POSITIVE = "viewport dimensions and scale must be finite and positive";

INSTANTIATE_TEST_SUITE_P(
    Headless, Viewport,
    testing::Values(ViewportCase{"HalfPointsAtTwo", 0.5f, 0.5f, 2.0f, "1x1"},
                    ViewportCase{"RoundsToNothing", 0.2f, 10.0f, 2.0f, EDGES},
                    ViewportCase{"LongestEdge", 16384.0f, 1.0f, 1.0f, "16384x1"},
                    ViewportCase{"EdgeTooLong", 16385.0f, 1.0f, 1.0f, EDGES},
                    ViewportCase{"AreaTooLarge", 8000.0f, 8001.0f, 1.0f, "scaled viewport exceeds 64000000 pixels"},
                    ViewportCase{"LargestArea", 8000.0f, 8000.0f, 1.0f, "8000x8000"},
                    ViewportCase{"Negative", -1.0f, 10.0f, 1.0f, POSITIVE},
                    ViewportCase{"Zero", 10.0f, 0.0f, 1.0f, POSITIVE},
                    ViewportCase{"Infinite", INFINITY, 10.0f, 1.0f, POSITIVE},
                    ViewportCase{"NotANumberScale", 10.0f, 10.0f, NAN, POSITIVE}),
    [](const auto& info) { return info.param.name; });

TEST(Viewport, ResizeChecksThePointsBeforeTheZoom) {
    auto size = headless::resized_viewport(800, 600, 2.0f, 1.5f);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (std::pair{1200.0f, 900.0f}));
    EXPECT_EQ(headless::resized_viewport(0.5f, 600, 1.0f, 4.0f).error(),
              "resize dimensions must be at least one finite logical point with a positive zoom");
}

TEST(Headless, TheAppIsDrawnAtTheAskedSize) {
    auto app = demo_app();
    headless::HeadlessView view;
    const auto picture = view.shot(app, 400, 300, 2.0f, 0);
    ASSERT_EQ(picture.width, 800u);
    ASSERT_EQ(picture.height, 600u);
    EXPECT_EQ(view.passes(), 2u);  // an empty first pass, then the app
    const softpaint::Color32 background{12, 12, 12, 255};
    const auto off = std::count_if(picture.pixels.begin(), picture.pixels.end(), [&](auto p) { return !(p == background); });
    EXPECT_GT(off, static_cast<long>(picture.pixels.size() / 100));
    (void)view.shot(app, 400, 300, 1.0f, 0);
    EXPECT_EQ(view.passes(), 3u);
}

// A request whose work throws: its error reply, a panic-log line, and the next one served.
ControlOutcome throwing(ZorvaApp& app, ControlRequest& request) {
    if (request.method == "boom") throw std::runtime_error("the command broke");
    return handle(app, request);
}

TEST(Drain, AThrowingRequestIsAnsweredAndTheNextServed) {
    const auto log = std::filesystem::temp_directory_path() / ("zorva-control-panics-" + std::to_string(::getpid()));
    std::filesystem::remove(log);
    engine::guard::install_hook(log);
    auto app = demo_app();
    auto [sender, receiver] = make_queue();
    auto [boom, boom_reply] = ControlRequest::make("boom", json::object());
    auto [next, next_reply] = ControlRequest::make("app.quit", json::object());
    ASSERT_TRUE(sender.send(std::move(boom)));
    ASSERT_TRUE(sender.send(std::move(next)));
    drain(app, receiver, 0, &throwing);
    auto first = boom_reply.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<Replied>(first));
    EXPECT_EQ(std::get<Replied>(first).value["ok"], false);
    EXPECT_THAT(std::get<Replied>(first).value["error"].get<std::string>(), testing::HasSubstr("the command broke"));
    auto second = next_reply.wait_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(std::holds_alternative<Replied>(second));
    EXPECT_EQ(std::get<Replied>(second).value, json::parse(R"({"ok":true,"result":null})"));
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_THAT(text.str(), testing::HasSubstr("panic at"));
    EXPECT_THAT(text.str(), testing::HasSubstr("the command broke"));
    std::filesystem::remove(log);
}

TEST(Drain, AnAbandonedRequestIsDroppedUnrun) {
    auto app = demo_app();
    auto [sender, receiver] = make_queue();
    auto [request, reply] = ControlRequest::make("app.quit", json::object());
    ASSERT_TRUE(ControlRequest::abandon(*request.state));
    ASSERT_TRUE(sender.send(std::move(request)));
    drain(app, receiver, 0);
    EXPECT_FALSE(app.state.runtime.quit);
    EXPECT_TRUE(std::holds_alternative<ReplyClosed>(reply.wait_for(std::chrono::milliseconds(0))));
}

}  // namespace
}  // namespace zorva::ui::control
