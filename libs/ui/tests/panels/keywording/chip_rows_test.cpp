// The Keywords tab's chip rows drawn in the tools panel: the scope line, the view switch and
// the name chips, the flat row of paths, and the grouped view's expansion kept per selection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/right/right_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using state::RightPanel;
using testing_support::right_panel::Panel;
using testing_support::right_panel::session_of;

// Three photos on the Keywords tab; `tags` keywords "Tag 00"… on all three, Places|Paris and
// Places|Rome on the first two.
struct Rows : Panel {
    // The tags go on all three photos and the two Places paths on the first two, so without tags
    // photo 3 has no keywords. Rows f(40) gives photos 1 and 2 42 keywords, the last tag being
    // "Tag 39".
    explicit Rows(int tags = 0) : Panel(session_of(3)) {
        app.state().right = RightPanel::Keywords;
        std::vector<std::string> names;
        for (int i = 0; i < tags; ++i) names.push_back(fmt::format("Tag {:02}", i));
        if (!names.empty()) EXPECT_TRUE(app.session().execute("photo.setMeta", json{{"ids", {1, 2, 3}}, {"addKeywords", names}}));
        EXPECT_TRUE(app.session().execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", {"Places|Paris", "Places|Rome"}}}));
        select({1, 2});
    }
    // Stores the ids as given, with duplicates and order kept, because tests depend on both. Two
    // frames follow, so widgets can be queried straight away.
    void select(std::vector<std::uint64_t> ids) {
        app.session().library.view.selection.clear();
        for (const auto id : ids) app.session().library.view.selection.push_back(zm::PhotoId{id});
        frames(2);
    }
};

TEST(KeywordChipRows, TheScopeLineCountsDistinctPhotosFromTwo) {
    Rows f;
    EXPECT_TRUE(f.has("keywordScope"));
    f.select({1});
    EXPECT_FALSE(f.has("keywordScope"));
    // The selection has two entries but one distinct photo, which is below the two that bring the
    // line up.
    f.select({2, 2});
    EXPECT_FALSE(f.has("keywordScope")) << "the same photo twice counts once";
}

TEST(KeywordChipRows, TheViewButtonsWrappedInTheNarrowPanelKeepApart) {
    Rows f;
    const kit::Rect keywords = f.widget("keywordView:keywords").rect, containing = f.widget("keywordView:containing").rect,
                    export_ = f.widget("keywordView:willExport").rect;
    // The gap check below needs a wrapped third button, so the test stops here if all three fit on
    // one row.
    ASSERT_GT(export_.min.y, keywords.min.y) << "the third button no longer wraps in a panel this narrow";
    EXPECT_GE(containing.min.x, keywords.max.x + 4) << "side by side";
    EXPECT_GE(export_.min.y, keywords.max.y + 4) << "a wrapped row touches the one above";
}

TEST(KeywordChipRows, TheViewsShowChipsOrNames) {
    Rows f;
    EXPECT_TRUE(f.has("keywordChip:Places|Paris"));
    EXPECT_TRUE(f.has("keywordChipRemove:Places|Paris"));
    // This view splits paths into names: "Places|Paris" yields both "Paris" and "Places", and the
    // chip for the whole path goes away.
    f.click("keywordView:containing");
    EXPECT_EQ(f.app.state().keywording_view, state::KeywordingView::Containing);
    EXPECT_TRUE(f.has("keywordContaining:Paris"));
    EXPECT_TRUE(f.has("keywordContaining:Places"));
    EXPECT_FALSE(f.has("keywordChip:Places|Paris"));
    f.click("keywordView:willExport");
    EXPECT_TRUE(f.has("keywordExport:Paris"));

    // Changing the selection leaves the view on the export list, so its empty text comes first;
    // the clicks then visit the other two.
    f.select({3});  // no keywords
    EXPECT_TRUE(f.shows_label("No keywords are exported"));
    f.click("keywordView:containing");
    EXPECT_TRUE(f.shows_label("No keywords yet"));
    f.click("keywordView:keywords");
    EXPECT_TRUE(f.has("keywordChipsEmpty"));
}

TEST(KeywordChipRows, PathsNeverCollapse) {
    Rows f(40);
    // Checks that paths are the default, since the test does not set the style itself.
    EXPECT_EQ(f.app.state().settings.keyword_chips, state::KeywordChips::Paths);
    EXPECT_TRUE(f.has("keywordChip:Tag 39"));
    EXPECT_FALSE(f.has("keywordChipsMore"));
}

TEST(KeywordChipRows, TheGroupedViewKeepsItsExpansionForTheSameSelection) {
    Rows f(40);
    // Set directly in the settings, so frames must be drawn before the grouped chips can be looked
    // up.
    f.app.state().settings.keyword_chips = state::KeywordChips::Grouped;
    f.frames(2);
    ASSERT_TRUE(f.has("keywordChipsMore"));
    EXPECT_FALSE(f.has("keywordChip:Tag 39"));
    f.click("keywordChipsMore");
    EXPECT_TRUE(f.has("keywordChip:Tag 39"));
    EXPECT_TRUE(f.has("keywordChipsFewer"));
    // Photo 3 also has the 40 tags, so this selection still has enough chips to collapse.
    f.select({1, 3});
    EXPECT_TRUE(f.has("keywordChipsMore")) << "another selection starts collapsed";
    // Returning to the earlier selection shows that its expansion was remembered while another one
    // was drawn collapsed.
    f.select({1, 2});
    EXPECT_TRUE(f.has("keywordChipsFewer")) << "the same ids in the same order show it whole again";
    EXPECT_TRUE(f.has("keywordGroup:Places"));
    f.click("keywordChipsFewer");
    EXPECT_TRUE(f.has("keywordChipsMore"));
}

}  // namespace
}  // namespace zorva::ui
