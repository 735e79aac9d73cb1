// The control channel's menu and dialog methods, and the UI state it sets.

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
#include "zorva/json/write.h"
#include "zorva/raster/image.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/app/headless.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/catalog/ops/op.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::control {
namespace {

using nlohmann::json;

using testing_support::demo_app;

using testing_support::LibraryHome;
using testing_support::reply_of;
// ---- menus and dialogs ----

TEST(Menus, ListHoldsTheUiAndEngineCommandsWithAMenuPlace) {
    // The list is compared with the command tables it comes from, order included: language
    // commands first, then UI commands, then the session's commands.
    auto app = demo_app();
    const json list = reply_of(app, "ui.menu.list")["result"];
    ASSERT_TRUE(list.is_array());
    ASSERT_FALSE(list.empty());
    std::vector<std::string> expected;
    // Language commands are all expected, with no look at a menu place; the two loops below skip
    // records whose `menu` is empty.
    for (const auto& record : commands::LANGUAGE_COMMANDS) expected.emplace_back(record.id);
    for (const auto& record : commands::UI_COMMANDS)
        if (!record.menu.empty()) expected.emplace_back(record.id);
    for (const auto& info : app.session().commands())
        if (!info.menu.empty()) expected.push_back(info.id);
    std::vector<std::string> ids;
    for (const auto& entry : list) {
        ids.push_back(entry["id"]);
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.items()) keys.push_back(key);
        // An exact list: each entry carries all five keys, so a command without a shortcut still
        // has the `shortcut` key.
        EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "id", "label", "menu", "shortcut"}));
    }
    EXPECT_EQ(ids, expected);
}

// Every node of the tree in its JSON form: kinds and keys as the clients read them.
void expect_nodes(const json& nodes, const std::string& top, int depth) {
    // A failed ASSERT leaves only this call. The caller, which may be an outer level of the same
    // recursion, goes on with its next node.
    ASSERT_TRUE(nodes.is_array());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const json& n = nodes[i];
        if (n["kind"] == "separator") {
            // A separator may only stand between two other nodes: not first, not last and not next
            // to another one.
            EXPECT_NE(i, 0u) << top;
            EXPECT_NE(i + 1, nodes.size()) << top;
            EXPECT_NE(nodes[i - 1]["kind"], "separator") << top;
        } else if (n["kind"] == "submenu") {
            EXPECT_FALSE(n.contains("id"));
            // An empty submenu should have been tidied away, so one that is still there must have
            // children, which are checked by the same rules.
            EXPECT_FALSE(n["children"].empty()) << n["label"];
            expect_nodes(n["children"], top, depth + 1);
        } else {
            ASSERT_EQ(n["kind"], "item");
            EXPECT_TRUE(n["id"].is_string());
            EXPECT_TRUE(n["enabled"].is_boolean());
            // `checked`, `params` and `shortcut` are optional: a missing key is fine, but one that
            // is present must have a usable value.
            if (n.contains("checked")) EXPECT_TRUE(n["checked"].is_boolean());
            if (n.contains("params")) EXPECT_FALSE(n["params"].is_null()) << "null params are left out";
            if (n.contains("shortcut")) {
                EXPECT_TRUE(n["shortcut"].is_string());
            }
            // Their choices live in submenus of their own, as items with params.
            if (!n.contains("params"))
                for (const char* hidden : {"photo.rate", "photo.flag", "library.import", "photo.restore"})
                    EXPECT_NE(n["id"], hidden);
        }
    }
}

TEST(Menus, TreeHasTheSixMenusTidied) {
    auto app = demo_app();
    const json tree = reply_of(app, "ui.menu.tree")["result"];
    // The loop below indexes six menus, so another number of them must stop the test here.
    ASSERT_EQ(tree.size(), 6u);
    const char* titles[] = {"File", "Edit", "View", "Photo", "Window", "Help"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tree[i]["label"], titles[i]);
        expect_nodes(tree[i]["children"], titles[i], 0);
    }
    EXPECT_EQ(tree, menubar::tree_json(menubar::menu_bar(app))) << "the channel serves the menu tree";
    // Undo lives in Edit, as its command's menu place says.
    const auto& edit = tree[1]["children"];
    // Separators and submenus have no `id`; for them `value` gives the empty string instead of
    // throwing. Only the direct children of Edit are searched, not its submenus.
    EXPECT_TRUE(std::ranges::any_of(edit, [](const json& n) { return n.value("id", "") == "edit.undo"; }));
}

// Hand-made node lists go through `tidy` and are compared in a short text form, followed by the
// key and the JSON form of a single item.
TEST(Menus, TidyDropsEmptySubmenusAndStraySeparators) {
    using menubar::MenuNode;
    const auto item = [](std::string id) {
        MenuNode n;
        n.kind = MenuNode::Kind::item;
        n.id = std::move(id);
        return n;
    };
    const auto sep = MenuNode::separator();
    // Writes a list as one string: `-` for a separator, `S` for a submenu and the id for an item.
    // Children are not included, so they need a call of their own.
    const auto kinds = [](const std::vector<MenuNode>& nodes) {
        std::string out;
        for (const auto& n : nodes)
            out += n.kind == MenuNode::Kind::separator ? "-" : n.kind == MenuNode::Kind::submenu ? "S" : n.id;
        return out;
    };
    // The outer separators go and the double one in the middle becomes one.
    EXPECT_EQ(kinds(menubar::tidy({sep, item("a"), sep, sep, item("b"), sep})), "a-b");
    // The submenu is empty once its own separators are gone, so it is dropped. That leaves `a--b`,
    // whose separators are now neighbours and must merge to `a-b`. Children therefore have to be
    // tidied before the separators around their submenu.
    EXPECT_EQ(kinds(menubar::tidy({item("a"), sep, MenuNode::submenu("Only separators", {sep, sep}), sep, item("b")})),
              "a-b");
    // With the empty submenu gone the separator has nothing to divide, so nothing at all remains.
    EXPECT_EQ(kinds(menubar::tidy({MenuNode::submenu("Empty", {}), sep})), "");
    const auto kept = menubar::tidy({MenuNode::submenu("Kept", {sep, item("c"), sep})});
    // Stops here if the submenu was dropped, because the next line reads `kept[0]`.
    ASSERT_EQ(kinds(kept), "S");
    EXPECT_EQ(kinds(kept[0].children), "c");
    EXPECT_EQ(MenuNode::key("photo.rate", std::nullopt), "photo.rate");
    // Empty params still count as params: the key gets the `|{}` part, unlike an item that has
    // none.
    EXPECT_EQ(MenuNode::key("photo.rate", "{}"), "photo.rate|{}");
    MenuNode toggle = item("view.clipping");
    // Held as JSON text, but written into the node's JSON form as an object and not as a string.
    toggle.params = R"({"on":true})";
    toggle.shortcut = "J";
    // An optional that holds false is written as `"checked":false`. The label and the enabled flag
    // are not set here and still appear, as an empty string and false.
    toggle.checked = false;
    EXPECT_EQ(toggle.to_json(), zorva::json::parse_text(R"({"kind":"item","id":"view.clipping","params":{"on":true},"label":"",
                                               "shortcut":"J","enabled":false,"checked":false})"));
}

TEST(Menus, DeletedTargetsShowRestoreInsteadOfDelete) {
    auto app = demo_app();
    const auto first = app.session().library.catalog.photos().begin()->first;
    // The selected photo is one this test has not deleted, so deleting is offered and restoring is
    // not.
    app.session().library.view.selection = {first};
    EXPECT_TRUE(menubar::host_supports(app, "photo.delete"));
    EXPECT_FALSE(menubar::host_supports(app, "photo.restore"));
    EXPECT_FALSE(menubar::host_supports(app, "library.emptyRecentlyDeleted"));
    EXPECT_FALSE(menubar::host_supports(app, "file.backupLibrary"));
    EXPECT_FALSE(menubar::host_supports(app, "album.removePhotos"));
    EXPECT_TRUE(menubar::host_supports(app, "edit.undo"));
}

// The two methods differ when nothing is open: confirming is an error, while cancelling succeeds
// with null, so a client may cancel without asking first whether a dialog is there.
TEST(Dialogs, NoneOpen) {
    auto app = demo_app();
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), zorva::json::parse_text(R"({"ok":false,"error":"no dialog open"})"));
    EXPECT_EQ(reply_of(app, "ui.dialog.cancel"), zorva::json::parse_text(R"({"ok":true,"result":null})"));
}

// Builds a confirm dialog with fixed texts, so that a test names only the command, its parameters
// and the dialog that should follow.
state::Dialog confirm_of(std::string command, json params, std::optional<state::Dialog> after = std::nullopt) {
    state::dialogs::Confirm c{"Title", "Message", "", "OK", std::move(command), std::move(params), std::nullopt};
    // The follow-up is boxed because a Confirm is itself held by a Dialog, and a type cannot
    // contain itself by value.
    if (after) c.after = catalog::ops::Box<state::Dialog>(std::move(*after));
    return state::Dialog(std::move(c));
}

TEST(Dialogs, CancelOpensTheFollowUpOrNothing) {
    auto app = demo_app();
    std::vector<std::string> ran;
    // Cancelling must not run the dialog's command. The recorder would note it, and `ran` is
    // checked to be empty at the end.
    testing_support::record_commands(app, [&](std::string_view id, const json&) { ran.emplace_back(id); });
    app.state().dialog = confirm_of("edit.undo", json::object(), state::Dialog(state::dialogs::About{}));
    EXPECT_EQ(reply_of(app, "ui.dialog.cancel"), zorva::json::parse_text(R"({"ok":true,"result":null})"));
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(app.state().dialog->as<state::dialogs::About>());
    // About has no follow-up, so this second cancel leaves no dialog open.
    EXPECT_EQ(reply_of(app, "ui.dialog.cancel"), zorva::json::parse_text(R"({"ok":true,"result":null})"));
    EXPECT_FALSE(app.state().dialog);
    EXPECT_TRUE(ran.empty());
}

// Four confirmations on one app: a command with a follow-up, a dialog without a command, a command
// that fails, and a command that opens a dialog itself.
TEST(Dialogs, ConfirmRunsTheActionAndSettlesTheDialog) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> ran;
    testing_support::record_commands(app, [&](std::string_view id, const json& params) { ran.emplace_back(id, params); });
    // Its own command with its own parameters; the follow-up opens after it.
    app.state().dialog = confirm_of("develop.set", {{"control", "light.exposure"}, {"value", 0.25}},
                                  state::Dialog(state::dialogs::WhatsNew{}));
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), zorva::json::parse_text(R"({"ok":true,"result":null})"));
    // Exactly one command, and the next line may read `ran[0]` only if it is there.
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], (std::pair<std::string, json>{"develop.set", {{"control", "light.exposure"}, {"value", 0.25}}}));
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(app.state().dialog->as<state::dialogs::WhatsNew>());
    // A close-only dialog runs nothing and closes.
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), zorva::json::parse_text(R"({"ok":true,"result":null})"));
    EXPECT_FALSE(app.state().dialog);
    // Still the one command from the first confirmation: WhatsNew added none.
    EXPECT_EQ(ran.size(), 1u);
    // A failed action is told; an ordinary dialog closes anyway.
    app.state().dialog = confirm_of("no.such", json::object());
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm"), zorva::json::parse_text(R"({"ok":false,"error":"unknown command `no.such`"})"));
    EXPECT_FALSE(app.state().dialog);
    // A dialog the action opened stays, in place of the follow-up.
    app.state().dialog = confirm_of("edit.undo", json::object(), state::Dialog(state::dialogs::WhatsNew{}));
    // The recorder plays a command that opens a dialog: it sets About while `edit.undo` is being
    // run. About must then still be open afterwards, although WhatsNew was named as the follow-up.
    testing_support::record_commands(app, [&](std::string_view, const json&) { app.state().dialog = state::Dialog(state::dialogs::About{}); });
    (void)reply_of(app, "ui.dialog.confirm");
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(app.state().dialog->as<state::dialogs::About>());
}

// A refused form has to stay open with everything the user entered, while a dialog without a form
// closes on failure.
TEST(Dialogs, AFailedConfirmKeepsTheFormDialogsOpen) {
    auto app = demo_app();
    state::dialogs::SmartAlbum rules;
    rules.name = "Recent";
    // A rule its check refuses: nothing is created.
    rules.rules.rules.push_back(catalog::rules::Rule::field_of("rating", "gte", "many"));
    app.state().dialog = state::Dialog(rules);
    const json reply = reply_of(app, "ui.dialog.confirm");
    EXPECT_EQ(reply["ok"], false);
    ASSERT_TRUE(app.state().dialog);
    // The whole dialog is compared with the one put in, so losing the name or the refused rule
    // would fail here, not only closing it.
    EXPECT_EQ(*app.state().dialog, state::Dialog(rules));
    // The same failure closes a dialog that holds no form to mend.
    app.state().dialog = state::Dialog(state::dialogs::MergeKeyword{"a|b", std::nullopt});
    EXPECT_EQ(reply_of(app, "ui.dialog.confirm")["ok"], false);
    EXPECT_FALSE(app.state().dialog);
}

struct ConfirmCase {
    std::string name;
    state::Dialog dialog;
    std::string command;
    // JSON text, parsed before it is compared, so the order of its keys does not matter.
    std::string params;  // "" when nothing runs
};

class ConfirmActions : public testing::TestWithParam<ConfirmCase> {};

// The dialog goes straight to `confirm_dialog`, without the control channel and without being set
// as the open one. The return value is ignored: what counts is the command that was recorded, even
// if it fails on the demo catalog.
TEST_P(ConfirmActions, RunTheFormsCommand) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> ran;
    testing_support::record_commands(app, [&](std::string_view id, const json& params) { ran.emplace_back(id, params); });
    (void)panels::dialogs::confirm_dialog(app, GetParam().dialog);
    if (GetParam().params.empty()) {
        EXPECT_TRUE(ran.empty());
    } else {
        ASSERT_FALSE(ran.empty());
        // Only the first recorded command is compared; a form may run more after it.
        EXPECT_EQ(ran[0].first, GetParam().command);
        EXPECT_EQ(ran[0].second, zorva::json::parse_text(GetParam().params));
    }
}

// The shift adds its parts with their signs: -1 day and 2 hours are -86400 + 7200 = -79200
// seconds. A prompt's text is trimmed and joins the given params under its key, or a new object
// when they are null. A folder never adds the selection, even with that box set. A blank smart
// album name falls back to "Smart Album", a threshold of 0 is left out, and blank label names
// become null.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, ConfirmActions,
    testing::Values(
        ConfirmCase{"PromptTrimmedUnderItsKey",
                    state::dialogs::Prompt{"T", "L", "  Trip  ", "album.rename", "name", zorva::json::parse_text(R"({"id":4})")},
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
    // The demo app's state is replaced by one read from JSON, with an external editor already set,
    // so the tests can tell an unchanged editor from a changed or cleared one.
    auto app = demo_app();
    auto state = state::UiState::read(zorva::json::parse_text(R"({"language":"en","settings":{"externalEditor":"/usr/bin/gimp","askBeforeDelete":true},"view":"photoGrid"})"));
    app.state() = std::move(*state);
    return app;
}

struct SetCase {
    std::string name;
    std::string params;
    // Any other text is the exact error expected, except `__reader__`, which accepts a refusal in
    // whatever words.
    std::string error;  // empty: succeeds
};

class SetState : public testing::TestWithParam<SetCase> {};

TEST_P(SetState, AllOrNothing) {
    auto app = app_with_editor();
    // Taken before the call, so that a refused request can be shown to have changed nothing, not
    // even those of its fields that were valid.
    const auto before = app.state().to_pretty_json();
    const auto& c = GetParam();
    const json reply = reply_of(app, "ui.set", zorva::json::parse_text(c.params));
    if (c.error.empty()) {
        ASSERT_EQ(reply["ok"], true) << zorva::json::dump_text(reply);
        // The reply to a successful call is the complete new state, not only the fields that were
        // sent.
        EXPECT_EQ(reply["result"], zorva::json::parse_text(app.state().to_pretty_json()));
    } else {
        EXPECT_EQ(reply["ok"], false);
        // The state reader's own words are its business.
        if (c.error != "__reader__") {
            EXPECT_EQ(reply, (json{{"ok", false}, {"error", c.error}}));
        }
        EXPECT_EQ(app.state().to_pretty_json(), before);
    }
}

// Shared by the cases that change the editor's path, clear it, or lose it because `settings` is
// replaced as a whole.
const std::string EDITOR = "ui.set: `settings.externalEditor` can only be changed in the settings window";

// The editor is guarded by value: sending the path it already has passes, and `"settings":5` is
// refused since the editor would vanish with the object. The bad sidebar flag comes together with
// a valid `view`, which must not be applied either. Params that are not an object succeed, and so
// do widths out of range, which are adjusted instead of refused.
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
    const json reply = reply_of(app, "ui.set", zorva::json::parse_text(R"({"settings":{"askBeforeDelete":false},"language":"de"})"));
    ASSERT_EQ(reply["ok"], true);
    const json& now = reply["result"];
    EXPECT_EQ(now["settings"]["askBeforeDelete"], false);
    // The nested `settings` object is merged key by key, so the editor survives although the
    // request did not mention it.
    EXPECT_EQ(now["settings"]["externalEditor"], "/usr/bin/gimp");
    EXPECT_EQ(now["view"], "photoGrid");
    EXPECT_EQ(now["language"], "de");
    EXPECT_EQ(i18n::language(), *i18n::Locale::parse("de"));
    (void)reply_of(app, "ui.set", zorva::json::parse_text(R"({"language":"en"})"));
    // The language is read without an app, so it outlasts this one. English is set again for the
    // tests that follow.
    EXPECT_EQ(i18n::language(), i18n::Locale::English);
}

// The sections in order, each with -h when hidden and -c when collapsed.
std::string sidebar_of(const state::UiState& state) {
    // Every entry ends with a space, the last one too, which is why the expected strings below do.
    std::string out;
    for (const auto& e : state.sidebar.entries)
        out += std::string(sidebar::id_of(e.section)) + (e.hidden ? "-h" : "") + (e.collapsed ? "-c" : "") + " ";
    return out;
}

TEST(SetState, SidebarLayoutsAndTheOlderCollapsedList) {
    auto app = app_with_editor();
    ASSERT_EQ(reply_of(app, "ui.set", zorva::json::parse_text(R"({"sidebar":["folders",{"id":"albums","hidden":true}]})"))["ok"], true);
    // A partial list is completed: the sections given come first, in the order given, and the
    // others follow as `local`, `byDate`, `keywords`.
    EXPECT_EQ(sidebar_of(app.state()), "folders albums-h local byDate keywords ");
    // The older form sets every section's collapsed flag and keeps the order.
    const json reply = reply_of(app, "ui.set", zorva::json::parse_text(R"({"collapsedSidebar":["keywords","folders"]})"));
    ASSERT_EQ(reply["ok"], true);
    EXPECT_EQ(sidebar_of(app.state()), "folders-c albums-h local byDate keywords-c ");
    // The older list is used up when it is applied: it stays neither in the state nor in the
    // reply. Otherwise the last call of this test would collapse the sections again.
    EXPECT_TRUE(app.state().collapsed_sidebar.empty());
    EXPECT_FALSE(reply["result"].contains("collapsedSidebar"));
    ASSERT_EQ(reply_of(app, "ui.set", zorva::json::parse_text(R"({"collapsedSidebar":["local"]})"))["ok"], true);
    // Every flag is set anew, so `folders` and `keywords` open again because this list does not
    // name them. The hidden flag of `albums` is not touched.
    EXPECT_EQ(sidebar_of(app.state()), "folders albums-h local-c byDate keywords ");
    // A state set afterwards does not collapse them again.
    ASSERT_EQ(reply_of(app, "ui.set", zorva::json::parse_text(R"({"view":"detail"})"))["ok"], true);
    EXPECT_EQ(sidebar_of(app.state()), "folders albums-h local-c byDate keywords ");
}

TEST(SetState, SideWidthsAreBroughtWithinTheirRanges) {
    auto app = app_with_editor();
    const json reply = reply_of(app, "ui.set", zorva::json::parse_text(R"({"leftWidth":1000,"rightWidth":10})"));
    ASSERT_EQ(reply["ok"], true);
    // 1000 is brought down to 480 and 10 up to 250; the request still succeeds.
    EXPECT_EQ(app.state().left_width, 480.0f);
    EXPECT_EQ(app.state().right_width, 250.0f);
    // The reply shows the width that was stored, not the one that was sent.
    EXPECT_EQ(reply["result"]["leftWidth"], 480.0);
    ASSERT_EQ(reply_of(app, "ui.set", zorva::json::parse_text(R"({"leftWidth":300})"))["ok"], true);
    EXPECT_EQ(app.state().left_width, 300.0f);
    // The right width was not sent this time and keeps its value, while 300 on the left is within
    // range and is taken as it is.
    EXPECT_EQ(app.state().right_width, 250.0f);
}

// Neither the dialog nor the toast is part of the request, so a change of settings has to carry
// both over into the new state.
TEST(SetState, TheOpenDialogAndToastStay) {
    auto app = app_with_editor();
    app.state().dialog = state::Dialog(state::dialogs::About{});
    app.toast_error("kept");
    ASSERT_EQ(reply_of(app, "ui.set", zorva::json::parse_text(R"({"settings":{"askBeforeDelete":false}})"))["ok"], true);
    ASSERT_TRUE(app.state().dialog);
    EXPECT_TRUE(app.state().dialog->as<state::dialogs::About>());
    ASSERT_TRUE(app.state().runtime.toast);
    EXPECT_EQ(app.state().runtime.toast->text, "kept");
}


}  // namespace
}  // namespace zorva::ui::control
