// Pictures of the Keywords tab in the dark theme, against the committed PNGs
// (ZORVA_UPDATE_REFERENCES=1 writes them; look at each): grouped chips collapsed behind
// "+N more", the completion list below the field and, in a window too low for it there, above
// it, and a keyword set with slots on every and on some of the selected photos.

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include "fixtures/same_picture.h"
#include "panels/right/app_window.h"
#include "zorva/ui/panels/right/hold.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::keyword_shots {
namespace {

using namespace testing_support::right_panel;
namespace zm = catalog::model;
using state::RightPanel;

softpaint::ImageRgba keywords_column(AppWindow& w) {
    const auto shot = w.picture();
    return AppWindow::crop(shot, w.widget("panel:right_panel"));
}

// Two photos selected on the Keywords tab of a library knowing Places|Paris, People|Paris,
// People|Pauline and Beach.
engine::Session two_selected() {
    auto s = session_of(3);
    s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
    for (const auto& [name, parent] : {std::pair<const char*, json>{"Places", nullptr}, {"Paris", "Places"},
                                       {"People", nullptr}, {"Paris", "People"}, {"Pauline", "People"},
                                       {"Beach", nullptr}})
        EXPECT_TRUE(s.execute("keyword.create", json{{"name", name}, {"parent", parent}}));
    return s;
}

void typed_into_the_field(AppWindow& w, std::string text) {
    w.app.state().right = RightPanel::Keywords;
    w.frames(2);
    w.app.kit().request_focus(text_field::field_id(panels::right::KEYWORD_FIELD));
    w.frames(2);
    w.frame({shell::Text{std::move(text)}});
    w.frames(2);
    w.frame({shell::Key{GLFW_KEY_DOWN, true, false, {}, std::nullopt}, shell::Key{GLFW_KEY_DOWN, false, false, {}, std::nullopt}});
    w.frames(2);
}

TEST(KeywordTabShots, GroupedChipsCollapsedBehindMore) {
    auto s = two_selected();
    std::vector<std::string> keywords;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 9; ++k) keywords.push_back(fmt::format("Trip {}|Stop {:02}", p + 1, p * 9 + k));
    EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", keywords}}));
    EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {1}}, {"addKeywords", {"Beach", "Places|Paris"}}}));
    AppWindow w(std::move(s));
    w.app.state().right = RightPanel::Keywords;
    w.app.state().settings.keyword_chips = state::KeywordChips::Grouped;
    w.frames(3);
    ASSERT_TRUE(w.has("keywordChipsMore"));
    testing_support::expect_same_as_reference(keywords_column(w), "keywords-grouped-more.png");
}

TEST(KeywordTabShots, OffersBelowTheField) {
    AppWindow w(two_selected());
    typed_into_the_field(w, "sun, Pa");
    ASSERT_TRUE(w.has("kwCompleteAt:People|Paris") || w.has("kwCompleteAt:Places|Paris"));
    const NamedRect& field = w.widget("field:keyword");
    const NamedRect& offer = w.widget("kwComplete:Places|Paris");
    EXPECT_GT(offer.y, field.y) << "below";
    testing_support::expect_same_as_reference(keywords_column(w), "keywords-offers-below.png");
}

TEST(KeywordTabShots, OffersAboveTheFieldInALowWindow) {
    AppWindow w(two_selected(), 900, 230);
    typed_into_the_field(w, "Pa");
    const NamedRect& field = w.widget("field:keyword");
    const NamedRect& offer = w.widget("kwCompleteCreate");
    EXPECT_LT(offer.y, field.y) << "above";
    testing_support::expect_same_as_reference(w.picture(), "keywords-offers-above.png");
}

TEST(KeywordTabShots, ASetWithSlotsOnAllAndOnSome) {
    auto s = two_selected();
    s.library.prefs.keyword_sets = {{"Trips", {"Beach", "Places|Paris", "", "Sea", "People|Pauline"}}};
    s.library.prefs.keyword_set = "Trips";
    EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", {"Beach"}}}));
    EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {1}}, {"addKeywords", {"Places|Paris"}}}));
    AppWindow w(std::move(s));
    w.app.state().right = RightPanel::Keywords;
    w.frames(3);
    ASSERT_TRUE(w.has("kwSetOn:1"));
    ASSERT_TRUE(w.has("kwSetSome:2"));
    testing_support::expect_same_as_reference(keywords_column(w), "keywords-set-grid.png");
}

}  // namespace
}  // namespace zorva::ui::keyword_shots
