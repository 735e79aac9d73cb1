// The Keyword List drawn in the tools panel: tick states and the commands their clicks send,
// the parts of a row that act alone, the filter, and the texts of an empty list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/right/right_fixture.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/engine/session.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using state::RightPanel;
using testing_support::right_panel::Panel;
using testing_support::right_panel::session_of;

// Spelled as the catalog stores it. Widget names and commands use this form, while the open list
// holds lower-case paths such as "animals".
constexpr const char* CAT = "Animals|Cat";

// Three photos, all selected; the first two carry Animals|Cat; Places holds Cairo and Paris.
struct KeywordList : Panel {
    KeywordList() : Panel(session_of(3)) {
        app.state().right = RightPanel::Keywords;
        auto& s = app.session();
        s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
        // The ids are given, so this reaches photos 1 and 2 although all three are selected. That
        // leaves Animals|Cat on some of the selection, which the tick box test starts from.
        EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", {CAT}}}));
        EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {3}}, {"addKeywords", {"Places|Cairo", "Places|Paris"}}}));
        app.state().keyword_list_open = {"animals", "places"};
        frames(2);
        // What was recorded so far is dropped, so that a test can expect exactly one command after
        // its first click.
        sent.clear();
    }
    // The comparison is exact, including case. The count is turned into true or false before it is
    // added, so a photo adds one at most.
    std::size_t carrying(std::string_view keyword) const {
        std::size_t n = 0;
        for (const auto& [id, photo] : app.session().library.catalog.photos())
            n += std::ranges::count(photo->meta.keywords, std::string(keyword)) > 0;
        return n;
    }
    void filter(std::string text) {
        // The text is put straight into the store the field reads from instead of being typed. The
        // id must stay the same as the one the list uses, or the filter has no effect.
        app.kit().insert_temp(kit::Id::of("keyword-list-filter"), std::move(text));
        frames(2);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& w : registry)
            if (w.name.starts_with("keywordRow:")) out.push_back(w.name.substr(11));
        return out;
    }
};

// Two of the three selected photos carry the keyword at first. The first click therefore adds it
// and brings the count to 3; now that all carry it, the second click removes it and the count
// falls to 0.
TEST(KeywordListPanel, TheTickBoxGivesToAllAndThenTakesFromAll) {
    KeywordList f;
    f.click(std::string("keywordCheck:") + CAT);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].id, "photo.setMeta");
    EXPECT_EQ(f.sent[0].params, (json{{"addKeywords", {CAT}}}));  // on the selection: no ids
    EXPECT_EQ(f.carrying(CAT), 3u);
    // Cleared so that index 0 below is the command of the second click.
    f.sent.clear();
    f.click(std::string("keywordCheck:") + CAT);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].params, (json{{"removeKeywords", {CAT}}}));
    EXPECT_EQ(f.carrying(CAT), 0u);
    EXPECT_FALSE(f.app.state().runtime.keyword_list_selected) << "the box does not select its row";
}

TEST(KeywordListPanel, ChevronAndShowButtonActWithoutSelectingTheRow) {
    KeywordList f;
    // Closing takes "animals" out of the list, and opening it again puts it at the end. That is
    // why the order turns from animals, places into places, animals.
    f.click("keywordRowToggle:Animals");
    EXPECT_EQ(f.app.state().keyword_list_open, (std::vector<std::string>{"places"}));
    EXPECT_FALSE(f.has(std::string("keywordRow:") + CAT));
    f.click("keywordRowToggle:Animals");
    EXPECT_EQ(f.app.state().keyword_list_open, (std::vector<std::string>{"places", "animals"}));
    EXPECT_TRUE(f.has(std::string("keywordRow:") + CAT));
    f.click(std::string("keywordShow:") + CAT);
    ASSERT_FALSE(f.sent.empty());
    EXPECT_EQ(f.sent.back().id, "library.filter");
    EXPECT_EQ(f.sent.back().params, (json{{"keyword", CAT}}));
    EXPECT_FALSE(f.app.state().runtime.keyword_list_selected);
    // A click on a row itself does select, which shows that the empty selection above comes from
    // the chevron and the button.
    f.click("keywordRow:Places|Paris");
    EXPECT_EQ(f.app.state().runtime.keyword_list_selected, "Places|Paris");
}

TEST(KeywordListPanel, TheFilterOpensTheWayToMatchesAndHoldsTheChevrons) {
    KeywordList f;
    // With nothing open, each child row seen below can only come from the filter.
    f.app.state().keyword_list_open.clear();
    f.filter("ca");
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Animals", CAT, "Places", "Places|Cairo"}));
    f.click("keywordRowToggle:Animals");
    EXPECT_TRUE(f.app.state().keyword_list_open.empty()) << "chevrons hold while filtering";
    // A filter of blanks counts as none: the branches go back to their stored state, which is
    // closed, and the chevrons work again.
    f.filter("   ");
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Animals", "Places"}));
    EXPECT_FALSE(f.shows_label("No keywords match"));
    f.click("keywordRowToggle:Animals");
    EXPECT_EQ(f.app.state().keyword_list_open, (std::vector<std::string>{"animals"}));
    f.filter("zz");
    EXPECT_TRUE(f.rows().empty());
    EXPECT_TRUE(f.shows_label("No keywords match"));
}

TEST(KeywordListPanel, AnEmptyTreeAndTheDefaultParent) {
    // The bare fixture is used here because KeywordList gives its photos keywords, and this needs
    // a library without any.
    Panel empty(session_of(1));
    empty.app.state().right = RightPanel::Keywords;
    empty.frames(2);
    EXPECT_TRUE(empty.shows_label("No keywords yet"));

    KeywordList f;
    EXPECT_TRUE(f.app.session().execute("keyword.setDefaultParent", json{{"keyword", "Places"}}));
    f.frames(2);
    EXPECT_TRUE(f.has("keywordDefault:Places"));
    EXPECT_FALSE(f.has("keywordDefault:Animals"));
}

TEST(KeywordListPanel, TheButtonsAndADoubleClickOpenTheKeywordForms) {
    KeywordList f;
    namespace kinds = state::dialogs;
    // The default parent is set first because the form offers it when no row is selected. Further
    // down the selected row takes its place, although the default is still set.
    EXPECT_TRUE(f.app.session().execute("keyword.setDefaultParent", json{{"keyword", "Places"}}));
    f.click("keywordList:create");
    ASSERT_TRUE(f.app.state().dialog);
    auto* tag = std::get_if<kinds::KeywordTag>(&f.app.state().dialog->value);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->parent, "Places") << "the default parent without a selection";
    EXPECT_TRUE(tag->inside);
    EXPECT_FALSE(tag->editing);
    // Each dialog is dropped before the next click, so the following check can only see one which
    // that click opened.
    f.app.state().dialog.reset();

    f.click("keywordList:delete");
    EXPECT_FALSE(f.app.state().dialog) << "nothing selected: the button is disabled";
    f.click(std::string("keywordRow:") + CAT);
    f.click("keywordList:delete");
    ASSERT_TRUE(f.app.state().dialog);
    auto* gone = std::get_if<kinds::DeleteKeyword>(&f.app.state().dialog->value);
    ASSERT_TRUE(gone);
    // The 2 matches the two photos that were given Animals|Cat when the fixture was built.
    EXPECT_EQ(*gone, (kinds::DeleteKeyword{CAT, 2}));
    f.app.state().dialog.reset();

    f.click("keywordList:create");
    ASSERT_TRUE(f.app.state().dialog);
    tag = std::get_if<kinds::KeywordTag>(&f.app.state().dialog->value);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->parent, CAT) << "inside the selected keyword";
    f.app.state().dialog.reset();

    EXPECT_TRUE(f.app.session().execute(
        "keyword.edit", json{{"keyword", CAT}, {"name", "Cat"}, {"synonyms", {"Kitty", "Feline"}}, {"person", false},
                             {"includeOnExport", true}, {"exportContaining", false}, {"exportSynonyms", true}}));
    // The path is given in lower case on purpose. The form must find the keyword anyway and name
    // it in its stored spelling, with the synonyms joined into one text by a comma and a blank.
    const auto edit = panels::keyword_list::edit_dialog(f.app, "animals|cat");
    EXPECT_EQ(edit.name, "Cat");
    EXPECT_EQ(edit.editing, CAT);
    EXPECT_EQ(edit.synonyms, "Kitty, Feline");
    EXPECT_FALSE(edit.export_containing);
    EXPECT_FALSE(edit.parent);

    f.frames(2);
    // The centre is taken once, so that both clicks land on the same spot. Two press and release
    // pairs in consecutive frames make the double click.
    const auto c = f.widget("keywordRow:Places|Paris").rect.center();
    f.frame({shell::PointerMoved{c.x, c.y}});
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}, shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}, shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    f.frame();
    // Without a dialog this becomes null instead of reading an empty optional, and the assertion
    // below reports it.
    tag = f.app.state().dialog ? std::get_if<kinds::KeywordTag>(&f.app.state().dialog->value) : nullptr;
    ASSERT_TRUE(tag) << "a double click edits";
    EXPECT_EQ(tag->editing, "Places|Paris");
}

}  // namespace
}  // namespace zorva::ui
