// The keyword set block of the Keywords tab: its slots laid out three to a row with what the
// selection carries, the hint of an empty set, the set menu's entries and what they run or
// open, Alt+3 toggling the third slot's keyword through the shortcuts, and the set's form.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/right/app_window.h"
#include "panels/right/right_fixture.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/session.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/panels/right/keywording.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
namespace kinds = state::dialogs;
using nlohmann::json;
using panels::right::SlotState;
using state::RightPanel;
using testing_support::Sent;
using testing_support::right_panel::AppWindow;
using testing_support::right_panel::Panel;
using testing_support::right_panel::session_of;
using Texts = std::vector<std::string>;

// Three selected photos on the Keywords tab with the saved set "Trips" current.
struct Sets : Panel {
    // The four default slots fill one row and begin a second, and one of them is a path of three
    // levels. Birds is there so that the menu has a second set to choose.
    explicit Sets(Texts slots = {"Beach", "Places|Europe|Paris", "Sea", "Sun"}, float width = 270)
        : Panel(session_of(3), 900, width) {
        app.state().right = RightPanel::Keywords;
        app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
        app.session().library.prefs.keyword_sets = {{"Trips", std::move(slots)}, {"Birds", {"heron"}}};
        // The current set is held by name, so this has to match one of the sets above. Resetting
        // it, as a later test does, brings up the recent keywords.
        app.session().library.prefs.keyword_set = "Trips";
        frames(2);
        sent.clear();
    }
    void carry(std::vector<std::uint64_t> ids, std::string keyword) {
        // This runs on the session itself and leaves no trace in the recorded commands: a test
        // that calls it twice still expects only the command of its later click. The ids are
        // explicit, so a keyword can go to part of the selection.
        EXPECT_TRUE(app.session().execute("photo.setMeta", json{{"ids", ids}, {"addKeywords", {keyword}}}));
        frames(2);
    }
    void open_menu() {
        // The click opens the menu, and the extra frame draws its entries so that they can be
        // looked up.
        click("keywordSetCombo");
        frames(1);
    }
};

TEST(KeywordSetBlock, SlotsThreeToARow) {
    Sets f;
    ASSERT_TRUE(f.has("kwSet:4"));
    // Places are drawn only for the slots the set has. Four slots give four widgets, not nine.
    EXPECT_FALSE(f.has("kwSet:5"));
    const auto a = f.widget("kwSet:1").rect, b = f.widget("kwSet:3").rect, d = f.widget("kwSet:4").rect;
    EXPECT_EQ(a.min.y, b.min.y);
    EXPECT_GT(b.min.x, a.min.x);
    EXPECT_EQ(d.min.x, a.min.x) << "the fourth starts the second row";
    // The second row starts 4 below the bottom edge of the first.
    EXPECT_EQ(d.min.y, a.max.y + 4);
    EXPECT_EQ(a.height(), 22);
    // The arithmetic leaves 224 for the three columns, which gives a width of 72, the same pair as
    // in the test of the column widths.
    EXPECT_EQ(a.width(), panels::right::set_column_width(270 - 24 - 22));
    EXPECT_TRUE(f.listed(kit::Role::Button, "Paris")) << "the last level of a path";
}

// Beach is on two of the three photos, so its slot is marked as carried by some and its label
// gains an asterisk. The keyword "sea" is on all three and must light the slot written "Sea". Sun
// is on none and gets no mark.
TEST(KeywordSetBlock, WhatTheSelectionCarries) {
    Sets f;
    f.carry({1, 2}, "Beach");
    f.carry({1, 2, 3}, "sea");
    EXPECT_TRUE(f.has("kwSetSome:1"));
    EXPECT_FALSE(f.has("kwSetOn:1"));
    EXPECT_TRUE(f.listed(kit::Role::Button, "Beach *"));
    EXPECT_TRUE(f.has("kwSetOn:3")) << "the same keyword whatever its case";
    const kit::WidgetInfo* sea = f.listed(kit::Role::Button, "Sea");
    ASSERT_TRUE(sea);
    EXPECT_TRUE(sea->selected);
    EXPECT_FALSE(f.has("kwSetOn:4") || f.has("kwSetSome:4"));
    f.click("kwSet:2");
    // Slots are counted from 1 in the widget names and in the command alike, so the second slot
    // sends index 2.
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"keyword.toggleFromSet", json{{"index", 2}}}}));
}

TEST(KeywordSetBlock, SlotStatesFromTheChips) {
    // The two numbers decide the state: 3 of 3 gives All, 1 of 3 gives Some.
    const std::vector<keywording::Chip> chips = {{"Places|Paris", 3, 3}, {"Beach", 1, 3}};
    struct Case {
        const char* keyword;
        SlotState want;
    };
    // Blanks around the levels and the case of the letters do not matter, but the whole path does.
    // "Paris" alone is another keyword than "Places|Paris", and an empty slot matches nothing.
    for (const Case& c : {Case{"Places|Paris", SlotState::All}, Case{" places | PARIS ", SlotState::All},
                          Case{"Beach", SlotState::Some}, Case{"Paris", SlotState::None}, Case{"", SlotState::None}})
        EXPECT_EQ(panels::right::slot_state(chips, c.keyword), c.want) << c.keyword;
}

TEST(KeywordSetBlock, ASlotsHoverTextShowsThePathAndItsShortcut) {
    // The hover text shows every level, unlike the button, which shows only the last one. The
    // number given becomes the digit after Alt.
    EXPECT_EQ(panels::right::slot_hover_text("Places|Europe|Paris", 5), "Places › Europe › Paris — Alt+5");
    EXPECT_EQ(panels::right::slot_hover_text("Beach", 1), "Beach — Alt+1");
}

TEST(KeywordSetBlock, ColumnWidths) {
    // The wider values are three equal columns with two gaps of 4 between them: (224 - 8) / 3 is
    // 72 and (200 - 8) / 3 is 64. For 100 that would be under 31, so the lower limit of 40 holds,
    // as it does for no room at all.
    for (const auto& [available, want] : {std::pair{224.0f, 72.0f}, {200.0f, 64.0f}, {100.0f, 40.0f}, {0.0f, 40.0f}})
        EXPECT_EQ(panels::right::set_column_width(available), want) << available;
}

TEST(KeywordSetBlock, EmptySlotsAndEmptySets) {
    // A saved set whose nine slots are all blank is still a set. It shows nine empty places, and
    // the hint stays away.
    Sets nine(Texts(9, ""));
    for (int n = 1; n <= 9; ++n) EXPECT_TRUE(nine.has("kwSetEmpty:" + std::to_string(n))) << n;
    EXPECT_FALSE(nine.has("kwSet:1"));
    EXPECT_FALSE(nine.shows_label("Keywords you add appear here; Alt+1–Alt+9 apply them."));

    Sets recent;
    // Without a current set the block turns to the recent keywords. None have been added in this
    // session, so there are no slots and the hint appears.
    recent.app.session().library.prefs.keyword_set.reset();
    recent.frames(2);
    EXPECT_FALSE(recent.has("kwSetEmpty:1") || recent.has("kwSet:1"));
    EXPECT_TRUE(recent.shows_label("Keywords you add appear here; Alt+1–Alt+9 apply them."));
    recent.open_menu();
    Texts entries;
    for (const auto& w : recent.app.kit().widgets()) entries.push_back(w.label);
    // The known entries are checked first. If the menu were not open, the search for a "Delete"
    // entry below would find nothing and pass without proving anything.
    EXPECT_NE(std::ranges::find(entries, "Save Current Keywords as Set…"), entries.end()) << "the menu is open";
    EXPECT_NE(std::ranges::find(entries, "Trips"), entries.end());
    for (const auto& e : entries) EXPECT_FALSE(e.starts_with("Delete")) << e;
}

TEST(KeywordSetBlock, TheMenuStaysInsideTheWindowAtThePanelsEdge) {
    // The chooser stands right of its label: the menu, wider than the room left of it there,
    // moves left from the second frame on (the first measures it).
    Sets f;
    f.open_menu();
    f.frames(2);
    ASSERT_TRUE(f.has("keywordSetMenu:edit"));
    const kit::Rect entry = f.widget("keywordSetMenu:edit").rect;
    const kit::Rect combo = f.widget("keywordSetCombo").rect;
    // 270 is the width the panel was given. An entry that began at the chooser's left edge would
    // pass this check if it were narrow enough, so the next line also asks that it starts further
    // left.
    EXPECT_LE(entry.max.x, 270);
    EXPECT_LT(entry.min.x, combo.min.x) << "moved left of the chooser";
    EXPECT_GE(entry.min.x, 0);
}

TEST(KeywordSetBlock, TheMenuUsesEditsSavesAndDeletes) {
    Sets f;
    f.open_menu();
    ASSERT_TRUE(f.has("keywordSetMenu:edit"));
    f.click("keywordSetMenu:edit");
    ASSERT_TRUE(f.app.state().dialog);
    const auto* edit = std::get_if<kinds::KeywordSet>(&f.app.state().dialog->value);
    ASSERT_TRUE(edit);
    // The set has four slots and the form nine, so five blanks are added. The name appears twice:
    // once as the text to edit, once as the set being edited.
    EXPECT_EQ(*edit, (kinds::KeywordSet{"Trips", {"Beach", "Places|Europe|Paris", "Sea", "Sun", "", "", "", "", ""},
                                        std::string("Trips"), false}));
    f.app.state().dialog.reset();

    // Finds an entry by its label and clicks it. The loop does not stop at the first match, so the
    // last widget with that label is taken.
    const auto choose = [&](std::string_view label) {
        f.open_menu();
        const kit::WidgetInfo* entry = nullptr;
        for (const auto& w : f.app.kit().widgets())
            if (w.label == label) entry = &w;
        // An assertion inside a lambda leaves only the lambda. The test itself goes on, and the
        // checks after the call fail as well.
        ASSERT_TRUE(entry) << label;
        // The centre is copied before the frames below draw the widgets anew.
        const kit::Pos2 c = entry->rect.center();
        f.frame({shell::PointerMoved{c.x, c.y}});
        f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
                 shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        f.frames(1);
    };
    // Birds is chosen before it is deleted, because the menu offers deletion for the set in use;
    // with no set current it has no such entry.
    choose("Birds");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"keyword.useSet", json{{"name", "Birds"}}}}));
    f.sent.clear();
    choose("Delete “Birds”");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"keyword.deleteSet", json{{"name", "Birds"}}}}));
    choose("Save Current Keywords as Set…");
    ASSERT_TRUE(f.app.state().dialog);
    // Saving opens a prompt for the name first. The command is only stored in the prompt here and
    // has not run.
    const auto* prompt = std::get_if<kinds::Prompt>(&f.app.state().dialog->value);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->command, "keyword.saveSet");
}

TEST(KeywordSetBlock, EditingRecentKeywordsMakesANewSet) {
    // Recent keywords are no saved set, so the form gets an empty name and nothing to replace. The
    // blank in the middle keeps its slot, while the 7 is left out without leaving a gap: three
    // texts and six blanks make nine.
    const json recent{{"current", "Recent Keywords"}, {"keywords", {"sun", "", "sea", 7}}};
    EXPECT_EQ(panels::right::edit_set_form(recent),
              (kinds::KeywordSet{"", {"sun", "", "sea", "", "", "", "", "", ""}, std::nullopt, false}))
        << "padded to nine, the number skipped";
    json many{{"current", "Long"}, {"keywords", json::array()}};
    // Twelve keywords, k0 to k11, are more than the form holds, so it keeps nine.
    for (int i = 0; i < 12; ++i) many["keywords"].push_back("k" + std::to_string(i));
    const auto cut = panels::right::edit_set_form(many);
    EXPECT_EQ(cut.keywords.size(), 9u);
    EXPECT_EQ(cut.editing, "Long");
}

TEST(KeywordSetShortcuts, AltThreeTogglesTheThirdSlotOnTheSelection) {
    auto session = session_of(3);
    session.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
    session.library.prefs.keyword_sets = {{"Trips", {"Beach", "Sea", "Places|Paris"}}};
    session.library.prefs.keyword_set = "Trips";
    // The whole window is used here rather than the panel alone, since the key has to pass through
    // the application's shortcuts.
    AppWindow w(std::move(session));
    w.app.state().right = RightPanel::Keywords;
    w.frames(2);
    shell::Modifiers alt;
    alt.alt = true;
    // Press and release arrive in the same frame. Exactly one command is expected, so the release
    // must not toggle the keyword back.
    w.frame({shell::Key{GLFW_KEY_3, true, false, alt, std::nullopt}, shell::Key{GLFW_KEY_3, false, false, alt, std::nullopt}});
    w.frames(2);
    EXPECT_EQ(w.sent, (std::vector<Sent>{{"keyword.toggleFromSet", json{{"index", 3}}}}));
    const auto& catalog = w.app.session().library.catalog;
    EXPECT_EQ(catalog.find_photo(zm::PhotoId{1})->meta.keywords, (Texts{"Places|Paris"}));
    EXPECT_EQ(catalog.find_photo(zm::PhotoId{2})->meta.keywords, (Texts{"Places|Paris"}));
    // Photo 3 is not selected and must stay as it was.
    EXPECT_TRUE(catalog.find_photo(zm::PhotoId{3})->meta.keywords.empty());
    EXPECT_TRUE(w.has("kwSetOn:3"));
}

TEST(KeywordSetDialog, TheFormEditsTheNameAndSlotsAndSaves) {
    auto session = session_of(1);
    session.library.prefs.keyword_sets = {{"Trips", {"Beach", "Sea"}}};
    session.library.prefs.keyword_set = "Trips";
    AppWindow w(std::move(session));
    // The form is filled from the same JSON the engine builds for its keyword sets, so the test
    // also covers that the two fit together.
    w.app.state().dialog = state::Dialog(panels::right::edit_set_form(engine::cmd::keywords::keyword_sets_json(w.app.session())));
    w.frames(4);
    // The saved set has two slots, but the form must offer a field for each of the nine.
    for (int n = 1; n <= 9; ++n) EXPECT_TRUE(w.has("field:keywordSetSlot:" + std::to_string(n))) << n;
    EXPECT_TRUE(w.has("check:keywordSetAsNew")) << "a saved set may be saved as a new one";
    const auto slot = w.widget("field:keywordSetSlot:1"), fourth = w.widget("field:keywordSetSlot:4");
    EXPECT_EQ(fourth.x, slot.x);
    EXPECT_GT(fourth.y, slot.y) << "three slots a row";
    // The name field has the keyboard, its text selected: typing replaces it.
    w.frame({shell::Text{"Walks"}});
    w.frames(2);
    w.click("button:dialogOk");
    // The box for a new set is not ticked, so the command names Trips as the set to replace. The
    // seven unused slots are sent as blanks, which keeps the positions of the others.
    EXPECT_EQ(w.sent, (std::vector<Sent>{{"keyword.saveSet", json{{"name", "Walks"},
                                                                    {"keywords", {"Beach", "Sea", "", "", "", "", "", "", ""}},
                                                                    {"replace", "Trips"}}}}));
    EXPECT_FALSE(w.app.state().dialog) << "saved and closed";
    EXPECT_EQ(w.app.session().library.prefs.keyword_sets.front().name, "Walks");

    w.app.session().library.prefs.keyword_set.reset();
    w.app.state().dialog = state::Dialog(panels::right::edit_set_form(engine::cmd::keywords::keyword_sets_json(w.app.session())));
    w.frames(4);
    // The name field is checked first to show that the form is drawn. Otherwise the missing box
    // would prove nothing.
    EXPECT_TRUE(w.has("field:keywordSetName"));
    EXPECT_FALSE(w.has("check:keywordSetAsNew")) << "Recent Keywords makes a new set";
}

}  // namespace
}  // namespace zorva::ui
