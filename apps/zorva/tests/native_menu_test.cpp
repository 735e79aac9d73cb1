/*
 * Turns trees of menus into a native bar and reads the result back from an in-memory facility, so
 * the tests need no real platform menus. The plain tests call the shortcut and signature functions
 * directly. The fixture's tests fill tree_ first, call install() once, then change the tree, the
 * text focus or the app state and call update(), which brings the bar into line. Small changes are
 * made in place under the same bar handle, while a change of shape or language builds a new bar.
 * Chosen items travel the other way: the facility reports them, and the next update() runs them.
 */
#include "zorva/app/native_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/state/state.h"

namespace zorva::app::native_menu {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using ui::menubar::MenuNode;
using Kind = MemoryMenus::Kind;

// Builds an enabled item whose checked field stays unset, which keeps it a plain item and not a
// check item. Tests that give no label see the default "Item" in the texts they compare.
MenuNode item(std::string id, std::optional<std::string> shortcut = std::nullopt, std::string label = "Item",
              std::optional<std::string> params = std::nullopt) {
    MenuNode node;
    node.kind = MenuNode::Kind::item;
    node.id = std::move(id);
    node.label = std::move(label);
    node.shortcut = std::move(shortcut);
    node.params = std::move(params);
    node.enabled = true;
    return node;
}

// Setting checked at all, even to false, makes a check item, so view.b can start unticked and be
// ticked later in place.
MenuNode toggle(std::string id, bool checked) {
    MenuNode node = item(std::move(id));
    node.checked = checked;
    return node;
}

// Wrapped in an optional so that it compares directly with accelerator() and with a node's field,
// where nullopt means no key equivalent.
std::optional<Accelerator> acc(std::uint8_t modifiers, std::string key) { return Accelerator{modifiers, std::move(key)}; }

// Modifiers may come in either order and count once when repeated. Their names are matched by
// exact case, so "cmd+S" yields a bare KeyS, while the key letter may be small or capital. A later
// key replaces an earlier one: "A+Cmd+B" gives COMMAND with KeyB. A text with no key at all has no
// result.
TEST(MenuShortcuts, TheGrammarGivesKeyEquivalents) {
    struct Case {
        const char* name;
        const char* shortcut;
        std::optional<Accelerator> expected;
    };
    // The edges are the point here: F1 and F12 have an equivalent but F0 and F13 have none, Enter
    // has one with Cmd but not alone, and Delete comes out as Backspace with or without Cmd. A
    // full stop or Up gives nullopt even with Cmd.
    const Case cases[] = {
        {"cmd_shift_s", "Cmd+Shift+S", acc(COMMAND | SHIFT, "KeyS")},
        {"shift_cmd_lower_s", "Shift+Cmd+s", acc(COMMAND | SHIFT, "KeyS")},
        {"repeated_modifier", "Cmd+Cmd+S", acc(COMMAND, "KeyS")},
        {"bare_letter", "P", acc(0, "KeyP")},
        {"digit", "Cmd+Alt+0", acc(COMMAND | OPTION, "Digit0")},
        {"cmd_enter", "Cmd+Enter", acc(COMMAND, "Enter")},
        {"enter_alone", "Enter", std::nullopt},
        {"ctrl_f12", "Ctrl+F12", acc(CONTROL, "F12")},
        {"f1", "F1", acc(0, "F1")},
        {"f13", "F13", std::nullopt},
        {"f0", "F0", std::nullopt},
        {"cmd_delete", "Cmd+Delete", acc(COMMAND, "Backspace")},
        {"delete_alone", "Delete", acc(0, "Backspace")},
        {"cmd_full_stop", "Cmd+.", std::nullopt},
        {"cmd_semicolon", "Cmd+;", std::nullopt},
        {"cmd_up", "Cmd+Up", std::nullopt},
        {"space", "Space", std::nullopt},
        {"escape", "Escape", std::nullopt},
        {"punctuation", "Cmd+[", acc(COMMAND, "BracketLeft")},
        {"closing_bracket", "Cmd+]", acc(COMMAND, "BracketRight")},
        {"backquote", "Ctrl+`", acc(CONTROL, "Backquote")},
        {"backslash", "Cmd+\\", acc(COMMAND, "Backslash")},
        {"comma", "Cmd+,", acc(COMMAND, "Comma")},
        {"equal", "Cmd+=", acc(COMMAND, "Equal")},
        {"minus", "Cmd+-", acc(COMMAND, "Minus")},
        {"quote", "Cmd+'", acc(COMMAND, "Quote")},
        {"slash", "Cmd+/", acc(COMMAND, "Slash")},
        {"last_key_wins", "A+Cmd+B", acc(COMMAND, "KeyB")},
        {"only_modifiers", "Cmd+Shift", std::nullopt},
        {"trailing_plus", "Cmd+", std::nullopt},
        {"empty", "", std::nullopt},
        {"modifier_case_matters", "cmd+S", acc(0, "KeyS")},
    };
    for (const auto& c : cases) EXPECT_EQ(accelerator(c.shortcut), c.expected) << c.name;
}

// Two separate questions are asked of each shortcut: can the menu deliver it, and must it give way
// while a text field has the focus. Neither depends on accelerator(): F255 is delivered here,
// though F13 already has no key equivalent in the table above.
TEST(MenuShortcuts, WhatTheMenuDeliversAndWhatTextFieldsKeep) {
    struct Case {
        const char* shortcut;
        bool delivers, yields;
    };
    // Cmd or Ctrl makes a shortcut deliverable; without them an F key with a number up to 255 is
    // needed. The digits are read as a number, so F0012 counts as 12 and passes, while F256 does
    // not. Shortcuts without Cmd or Ctrl yield to text, and so do the editing keys such as Cmd+C;
    // Cmd+Shift+C is not one of them and stays with the menu.
    const Case cases[] = {
        {"Cmd+S", true, false},      {"Ctrl+Shift+K", true, false}, {"F5", true, true},   {"Shift+F255", true, true},
        {"F0012", true, true},       {"F256", false, true},         {"F", false, true},   {"Fx", false, true},
        {"P", false, true},          {"Delete", false, true},       {"Alt+Up", false, true},
        {"Cmd+C", true, true},       {"Cmd+V", true, true},         {"Cmd+X", true, true}, {"Cmd+A", true, true},
        {"Cmd+Z", true, true},       {"Cmd+Shift+Z", true, true},   {"Cmd+Shift+C", true, false},
        {"Cmd++", true, false},      {"++Ctrl", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menu_delivers(c.shortcut), c.delivers) << c.shortcut;
        EXPECT_EQ(yields_to_text(c.shortcut), c.yields) << c.shortcut;
        EXPECT_EQ(owned_by_menu(c.shortcut, false), c.delivers) << c.shortcut;
        // With text focus both answers combine: Cmd+C is delivered but yields, so the menu loses
        // it, while Cmd+S does not yield and is kept.
        EXPECT_EQ(owned_by_menu(c.shortcut, true), c.delivers && !c.yields) << c.shortcut;
    }
}

class NativeMenuTest : public testing::Test {
protected:
    // The language is process-wide and outlives a fixture, unlike the members, which are fresh for
    // each test. It is set here and again in the destructor, because one test switches to German
    // and the texts compared elsewhere are English.
    NativeMenuTest() : app_(engine::Session{}, ui::Services{}) { ui::i18n::set_language(ui::i18n::Locale::English); }
    ~NativeMenuTest() override { ui::i18n::set_language(ui::i18n::Locale::English); }

    // Not part of the constructor, since a test has to fill tree_ before the first bar is built.
    // The callbacks capture the fixture and read its members when called, so a later change to
    // tree_ or text_focus_ is picked up by the next update().
    void install() {
        menu_ = NativeMenu::install(
            app_, Toolkit{[this] { ++repaints_; }, [this] { return text_focus_; }}, facility_,
            [this](ui::ZorvaApp&) { return tree_; });
    }
    // The installed bar's top-level menu titled `title`.
    const MemoryMenus::Node& top(std::string_view title) const {
        // Looks one level below the bar and compares the text as the facility holds it, so after
        // translation and with "&" doubled. It needs an installed bar, as installed() is
        // dereferenced unchecked.
        for (const Handle h : facility_->node(*facility_->installed()).children)
            if (facility_->node(h).text == title) return facility_->node(h);
        // An unknown title ends the test with an exception that names it, as there is no node to
        // return.
        throw std::out_of_range(std::string(title));
    }
    // Flattens one level of a menu for comparison: separators become "---" and submenus are put in
    // brackets without their contents, so "[Sort]" cannot be mistaken for an item called Sort.
    std::vector<std::string> texts(const MemoryMenus::Node& menu) const {
        std::vector<std::string> out;
        for (const Handle h : menu.children) {
            const auto& node = facility_->node(h);
            out.push_back(node.kind == Kind::predefined && node.predefined == Predefined::separator ? "---"
                          : node.kind == Kind::submenu                                              ? "[" + node.text + "]"
                                                                                                    : node.text);
        }
        return out;
    }
    // The key is the item's id, followed by "|" and the params when it has some. The reference
    // points into the facility, so fetch it again after an update() that rebuilds the bar.
    const MemoryMenus::Node& item_node(std::string_view key) const {
        const auto found = facility_->find(key);
        // A wrong count is reported without stopping; at(0) then throws if nothing was found.
        EXPECT_EQ(found.size(), 1u) << key;
        return facility_->node(found.at(0));
    }

    ui::ZorvaApp app_;
    std::shared_ptr<MemoryMenus> facility_ = std::make_shared<MemoryMenus>();
    ui::menubar::Tree tree_;
    // Declared after app_ and facility_, so it is destroyed before them.
    std::unique_ptr<NativeMenu> menu_;
    bool text_focus_ = false;
    int repaints_ = 0;
};

TEST_F(NativeMenuTest, TheApplicationMenuAndTheTreesMenusAreBuilt) {
    MenuNode nested = MenuNode::submenu("Sort", {item("sort.a"), MenuNode::separator()});
    // Traced for File: the leading separator and Open… stay, Quit is dropped, the separator and
    // Sort stay, and the two trailing separators go. A separator and Close Window are then added,
    // which gives six entries.
    tree_ = {{"File", {MenuNode::separator(), item("file.open", "Cmd+O", "Open…"), item("app.quit", "Cmd+Q", "Quit"),
                       MenuNode::separator(), nested, MenuNode::separator(), MenuNode::separator()}},
             {"Edit", {item("app.settings"), item("edit.undo", "Cmd+Z", "Undo")}},
             {"Window", {item("window.full", std::nullopt, "Full Screen")}},
             {"Help", {item("help.about", std::nullopt, "Help & Support")}}};
    install();
    EXPECT_TRUE(app_.chrome().native_menu);
    const auto& bar = facility_->node(*facility_->installed());
    // Four menus from the tree plus the application menu in front. An ASSERT, because the children
    // are indexed below.
    ASSERT_EQ(bar.children.size(), 5u);
    const auto& application = facility_->node(bar.children[0]);
    EXPECT_EQ(application.text, "Kelvara Zorva");
    EXPECT_THAT(texts(application),
                ElementsAre("About Kelvara Zorva", "---", "Settings…", "---", "Services", "---", "Hide Kelvara Zorva",
                            "Hide Others", "Show All", "---", "Quit Kelvara Zorva"));
    // Position 2 is Settings… and position 10 is Quit in the list above. The tree's app.settings
    // carries no shortcut, so Cmd+, comes from the application menu itself.
    EXPECT_EQ(facility_->node(application.children[2]).accelerator, acc(COMMAND, "Comma"));
    EXPECT_EQ(facility_->node(application.children[10]).accelerator, acc(COMMAND, "KeyQ"));
    // Quit and Settings live in the application menu only; trailing separators go at the top
    // level, a leading one stays, nested submenus keep theirs.
    EXPECT_THAT(texts(top("File")), ElementsAre("---", "Open…", "---", "[Sort]", "---", "Close Window"));
    EXPECT_THAT(texts(top("Edit")), ElementsAre("Undo"));
    const auto& sort = facility_->node(top("File").children[3]);
    EXPECT_THAT(texts(sort), ElementsAre("Item", "---"));
    // The tree's items sit between the standard window entries, with a separator on either side.
    EXPECT_THAT(texts(top("Window")), ElementsAre("Minimize", "Zoom", "---", "Full Screen", "---", "Bring All to Front"));
    EXPECT_EQ(*facility_->window_menu(), bar.children[3]);
    EXPECT_EQ(*facility_->help_menu(), bar.children[4]);
    // "&" is doubled for the facility.
    EXPECT_THAT(texts(top("Help")), ElementsAre("Help && Support"));
    EXPECT_EQ(item_node("file.open").accelerator, acc(COMMAND, "KeyO"));
}

// Separates three things: which of several equal items is kept, which key an item displays, and
// which shortcuts the app is told to leave to the menu.
TEST_F(NativeMenuTest, ShortcutsTheMenuCannotOrMayNotShow) {
    tree_ = {{"Photo",
              {item("photo.dup", "Cmd+D", "First"), item("photo.dup", "Cmd+D", "Second"),
               item("photo.dup", "Cmd+D", "Other params", R"({"a":1})"), item("view.up", "Cmd+Up"),
               item("photo.delete", "Delete"), item("photo.deleteHard", "Cmd+Delete"), item("photo.pick", "P"),
               item("photo.reject", "X"), item("photo.open", "Enter"), item("photo.openNew", "Cmd+Enter"),
               item("view.info", "Ctrl+F12"), item("view.dot", "Cmd+."), item("a&b", "Cmd+&", "Tom & Jerry")}}};
    install();
    // The first of two equal items wins; other parameters make another item.
    EXPECT_EQ(item_node("photo.dup").text, "First");
    EXPECT_EQ(item_node(R"(photo.dup|{"a":1})").text, "Other params");
    struct Case {
        const char* key;
        std::optional<Accelerator> accelerator;
    };
    // An item can show less than the grammar allows. Delete alone maps to Backspace in the grammar
    // table, yet photo.delete shows no key, while Cmd+Delete is shown. Likewise a bare P is shown
    // and a bare X is not.
    const Case cases[] = {
        {"view.up", std::nullopt},          {"photo.delete", std::nullopt},
        {"photo.deleteHard", acc(COMMAND, "Backspace")},
        {"photo.pick", acc(0, "KeyP")},     {"photo.reject", std::nullopt},
        {"photo.open", std::nullopt},       {"photo.openNew", acc(COMMAND, "Enter")},
        {"view.info", acc(CONTROL, "F12")}, {"view.dot", std::nullopt},
        {"a&b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(item_node(c.key).accelerator, c.accelerator) << c.key;
    EXPECT_EQ(item_node("a&b").text, "Tom && Jerry");
    // Bare letters and keys without a key equivalent stay with the in-window handler.
    EXPECT_EQ(app_.shortcut_state().native, (std::set<std::string>{"Cmd+,", "Cmd+D", "Cmd+Delete", "Cmd+Enter", "Ctrl+F12"}));
}

TEST_F(NativeMenuTest, ATextFieldGetsItsKeysBackAndRecordingTakesThemAll) {
    tree_ = {{"Edit",
              {item("edit.copy", "Cmd+C"), item("edit.paste", "Cmd+V"), item("edit.cut", "Cmd+X"),
               item("edit.all", "Cmd+A"), item("edit.undo", "Cmd+Z"), item("edit.redo", "Cmd+Shift+Z"),
               item("photo.pick", "P"), item("view.info", "F7"), item("file.save", "Cmd+S"),
               item("view.grid", "Ctrl+G")}}};
    install();
    // Ten entries: nine of the tree's ten shortcuts, without the bare P, plus Cmd+, from the
    // application menu.
    const std::set<std::string> all{"Cmd+,", "Cmd+C", "Cmd+V", "Cmd+X", "Cmd+A", "Cmd+Z", "Cmd+Shift+Z",
                                    "F7",    "Cmd+S", "Ctrl+G"};
    EXPECT_EQ(app_.shortcut_state().native, all);
    // Reads the accelerators from the facility's nodes, so it shows what a user would see in the
    // menus. The application menu's own Settings and Quit are not among the keys it returns.
    const auto with_key = [&] {
        std::set<std::string> out;
        for (const auto& [key, item] : menu_->items())
            if (facility_->node(item.handle).accelerator) out.insert(key);
        return out;
    };
    const std::set<std::string> keyed{"edit.copy", "edit.paste", "edit.cut", "edit.all", "edit.undo", "edit.redo",
                                      "photo.pick", "view.info", "file.save", "view.grid"};
    EXPECT_EQ(with_key(), keyed);

    text_focus_ = true;
    EXPECT_FALSE(menu_->update(app_));
    // F7 and P are lost along with the editing keys, since shortcuts without Cmd or Ctrl also
    // yield to text.
    EXPECT_EQ(with_key(), (std::set<std::string>{"file.save", "view.grid"}));
    EXPECT_EQ(app_.shortcut_state().native, (std::set<std::string>{"Cmd+,", "Cmd+S", "Ctrl+G"}));
    // Nothing changes while the focus stays.
    facility_->take_changes();
    menu_->update(app_);
    EXPECT_EQ(facility_->take_changes(), MemoryMenus::Changes{});

    // Text focus is still on at this point. Recording goes further and also takes the keys of
    // file.save and view.grid, not just the key of the command named here.
    app_.shortcut_state().recording = "file.save";
    menu_->update(app_);
    EXPECT_EQ(with_key(), std::set<std::string>{});
    EXPECT_EQ(app_.shortcut_state().native, std::set<std::string>{"Cmd+,"});
    // The application menu's own keys keep working.
    const auto& application = facility_->node(facility_->node(*facility_->installed()).children[0]);
    EXPECT_EQ(facility_->node(application.children[2]).accelerator, acc(COMMAND, "Comma"));
    EXPECT_EQ(facility_->node(application.children[10]).accelerator, acc(COMMAND, "KeyQ"));

    app_.shortcut_state().recording.reset();
    text_focus_ = false;
    menu_->update(app_);
    // The full set returns once both conditions are gone, so taking a key off an item must not
    // forget its shortcut.
    EXPECT_EQ(with_key(), keyed);
    EXPECT_EQ(app_.shortcut_state().native, all);
}

// activate() requests one repaint and leaves the command waiting; update() carries it out. The
// result of update() is true only when a quit was chosen.
TEST_F(NativeMenuTest, ChosenItemsRunInTheNextUpdate) {
    tree_ = {{"File", {item("no.such.command", "Cmd+K")}}};
    install();
    facility_->activate("no.such.command");
    EXPECT_EQ(repaints_, 1);
    EXPECT_TRUE(app_.state().runtime.status.empty());  // not before the frame's update
    EXPECT_FALSE(menu_->update(app_));
    EXPECT_EQ(app_.state().runtime.status, "unknown command `no.such.command`");
    // An id that is no item of the menu is ignored.
    app_.state().runtime.status.clear();
    facility_->activate("edit.undo");
    EXPECT_FALSE(menu_->update(app_));
    EXPECT_TRUE(app_.state().runtime.status.empty());
    // The tree has no app.quit, but the application menu does, so this id is accepted where
    // edit.undo was ignored.
    facility_->activate("app.quit");
    EXPECT_TRUE(menu_->update(app_));
    // A choice is used up by the update that handles it, so the second call no longer reports the
    // quit.
    EXPECT_FALSE(menu_->update(app_));
    // Quit counts also in the frame the menus are rebuilt.
    facility_->activate("app.quit");
    // The added item changes the shape, so the next update() has to build a new bar and still must
    // not lose the waiting quit.
    tree_[0].second.push_back(item("file.new"));
    EXPECT_TRUE(menu_->update(app_));
}

TEST_F(NativeMenuTest, LabelsStatesAndShapeFollowTheTree) {
    tree_ = {{"View", {item("view.a", std::nullopt, "Grid"), toggle("view.b", false), item("view.c")}}};
    install();
    // The bar's handle tells the two kinds of update apart: unchanged means edited in place,
    // different means rebuilt.
    const Handle before = menu_->menu();
    facility_->take_changes();
    menu_->update(app_);
    EXPECT_EQ(facility_->take_changes(), MemoryMenus::Changes{});

    tree_[0].second[0].label = "Grid View";
    tree_[0].second[1].checked = true;
    tree_[0].second[2].enabled = false;
    menu_->update(app_);
    // One label, one enabled flag and one check mark were edited, and exactly those three writes
    // are expected.
    EXPECT_EQ(facility_->take_changes(), (MemoryMenus::Changes{.text = 1, .enabled = 1, .checked = 1}));
    EXPECT_EQ(item_node("view.a").text, "Grid View");
    EXPECT_TRUE(item_node("view.b").checked);
    EXPECT_FALSE(item_node("view.c").enabled);
    EXPECT_EQ(menu_->menu(), before);
    // The platform switched the check item itself: the tree's state is put back.
    facility_->set_checked(facility_->find("view.b")[0], false);
    // Discards the count left by the test's own set_checked(), so that what follows is the work of
    // update() alone.
    facility_->take_changes();
    menu_->update(app_);
    // The tree still says true, as before, so this write happens only if update() compares with
    // the facility's present state and not with the tree it saw last.
    EXPECT_EQ(facility_->take_changes(), (MemoryMenus::Changes{.checked = 1}));
    EXPECT_TRUE(item_node("view.b").checked);

    // A new item, another shortcut or another language rebuilds every menu.
    const std::size_t nodes = facility_->size();
    tree_[0].second.push_back(item("view.d"));
    menu_->update(app_);
    EXPECT_NE(menu_->menu(), before);
    // One node more for view.d; if the old bar's nodes had stayed, the size would have grown by
    // far more.
    EXPECT_EQ(facility_->size(), nodes + 1);  // the old bar is gone
    const Handle second = menu_->menu();
    tree_[0].second[3].shortcut = "Cmd+D";
    menu_->update(app_);
    EXPECT_NE(menu_->menu(), second);
}

TEST_F(NativeMenuTest, ALanguageSwitchRebuildsWithTranslatedTitles) {
    tree_ = {{"File", {item("file.x")}}, {"Window", {}}};
    install();
    const Handle english = menu_->menu();
    // Copied as a string, because the rebuild below removes the English bar's nodes.
    const std::string window_en = facility_->node(facility_->node(english).children[2]).text;
    // The test sets the language in the app state alone; update() passes it on to the
    // translations, which is why structure_of() starts with "de;" at the end.
    app_.state().language = ui::i18n::Locale::German;
    menu_->update(app_);
    EXPECT_NE(menu_->menu(), english);
    const auto& bar = facility_->node(menu_->menu());
    EXPECT_EQ(facility_->node(bar.children[1]).text, ui::i18n::tr_in(ui::i18n::Locale::German, "File"));
    EXPECT_EQ(facility_->node(bar.children[2]).text, ui::i18n::tr_in(ui::i18n::Locale::German, "Window"));
    EXPECT_EQ(texts(facility_->node(bar.children[0]))[0],
              ui::i18n::tr_in(ui::i18n::Locale::German, "About Kelvara Zorva"));
    EXPECT_EQ(window_en, "Window");
    EXPECT_TRUE(structure_of(tree_).starts_with("de;"));
}

TEST(MenuStructure, TheSignatureNamesShapeNotState) {
    ui::i18n::set_language(ui::i18n::Locale::English);
    MenuNode a = item("view.a", "Cmd+A", "Label", R"({"x":1})");
    MenuNode b = toggle("view.b", true);
    const ui::menubar::Tree tree{{"View", {a, MenuNode::separator(), MenuNode::submenu("More", {b})}}};
    // The parts in order: language, title, then the entries. view.a brings its id, its params, "i"
    // for a plain item and its shortcut; "-" is the separator; the brackets hold the submenu,
    // where "c" marks view.b as a check item. The label and the ticked state are absent, so
    // changing them does not change the signature.
    EXPECT_EQ(structure_of(tree), R"(en;Viewview.a|{"x":1}iCmd+A;-;[Moreview.bc;];)");
}

}  // namespace
}  // namespace zorva::app::native_menu
