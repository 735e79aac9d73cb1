// The filmstrip's quick filter, drawn on its own over a 28-point strip.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/bars_fixture.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/ui/panels/filmstrip/film_filter.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using catalog::query::Filter;
using catalog::query::RatingOp;
using nlohmann::json;
using testing_support::Alone;
using testing_support::Sent;

// Six photos, with the keyword "sea" on odd ids and "hill" on even ones. The starting filter runs
// on the session before the app takes it over, ahead of the recorder, so sent holds only what
// comes later. The recorder captures this object's address, so an instance must stay where it was
// built.
struct FilterStrip {
    ZorvaApp app;
    Alone gui{900, 100};
    std::vector<Sent> sent;
    const kit::Rect rect{{0, 20}, {900, 48}};

    explicit FilterStrip(const json& filter = json::object())
        : app([&] {
              auto s = testing_support::bar_session(6, [](catalog::model::Photo& p) {
                  p.rating = static_cast<std::uint8_t>(p.id.value % 4);
                  p.meta.keywords = {p.id.value % 2 ? "sea" : "hill"};
              });
              // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which does
              // not compile in a lambda that returns the app.
              EXPECT_TRUE(s.execute("library.filter", filter));
              return ZorvaApp(std::move(s), Services{});
          }()) {
        testing_support::record_commands(app, [this](std::string_view id, const json& p) { sent.push_back({std::string(id), p}); });
        frame();
    }
    void frame(std::vector<shell::Event> events = {}) {
        gui.frame(app, [&](kit::Ui& ui) { panels::film_filter::show(app, ui, rect); }, std::move(events));
    }
    // Finds the widget by its name in the last drawn frame, so it must already be on screen. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void click(std::string_view name) {
        const auto* w = gui.find(name);
        ASSERT_NE(w, nullptr) << name;
        frame(Alone::click_on(*w));
    }
    const kit::WidgetInfo* info(std::string_view label) const {
        for (const auto& w : app.kit().widgets())
            if (w.label == label) return &w;
        return nullptr;
    }
};

TEST(QuickFilter, UnfilteredShowsTheCountFaintAndNoClear) {
    FilterStrip s;
    EXPECT_NE(s.info("6 photos"), nullptr) << "the photo count";
    EXPECT_EQ(s.gui.find("film-filter:clear"), nullptr);
    const auto* reject = s.gui.find("film-filter:reject");
    const auto* pick = s.gui.find("film-filter:pick");
    ASSERT_NE(reject, nullptr);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(reject->rect.max.x, 900 - 84) << "in place whether or not Clear is shown";
    EXPECT_EQ(reject->rect.width(), 26);
    EXPECT_EQ(pick->rect.max.x, reject->rect.min.x);
    EXPECT_EQ(reject->rect.height(), 24);
    // Five stars of 18 points end 10 points left of the pick toggle, so star 1 starts 10 + 90 =
    // 100 points before it.
    EXPECT_EQ(s.gui.find("film-filter:star5")->rect.max.x, pick->rect.min.x - 10);
    EXPECT_EQ(s.gui.find("film-filter:star1")->rect.min.x, pick->rect.min.x - 10 - 5 * 18);
}

TEST(QuickFilter, AKeywordFromTheBarMakesItActive) {
    FilterStrip s(json{{"keyword", "sea"}});
    // The odd ids carry "sea", which is half of the six.
    EXPECT_NE(s.info("3 of 6 photos"), nullptr) << "the visible photos of the source's";
    const auto* clear = s.gui.find("film-filter:clear");
    ASSERT_NE(clear, nullptr);
    // Clear fills 826 to 890, 10 points right of the reject toggle's edge at 816, which is the
    // same edge as without Clear.
    EXPECT_EQ(clear->rect.min.x, 900 - 74);
    EXPECT_EQ(clear->rect.max.x, 900 - 10);
    EXPECT_EQ(s.gui.find("film-filter:reject")->rect.max.x, 900 - 84);
    s.click("film-filter:clear");
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.clearFilter", json::object()}}));
}

TEST(QuickFilter, StarsKeepTheComparison) {
    FilterStrip s(json{{"rating", 3}, {"ratingOp", "exactly"}});
    s.click("film-filter:star4");
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.filter", {{"rating", 4}, {"ratingOp", "exactly"}}}}));
    // A second strip, because the first click has already moved the first one's rating to 4.
    FilterStrip again(json{{"rating", 3}, {"ratingOp", "exactly"}});
    again.click("film-filter:star3");
    // At least 0 stars holds for every photo, so this pair means no rating term.
    EXPECT_EQ(again.sent, (std::vector<Sent>{{"library.filter", {{"rating", 0}, {"ratingOp", "atLeast"}}}}))
        << "the current star removes the term and resets the comparison";
    EXPECT_EQ(panels::film_filter::star_text(RatingOp::AtMost, 2),
              "Only photos rated \u2264 2 stars (click again to show all)");
}

TEST(QuickFilter, UnflaggedSelectsNeitherToggle) {
    FilterStrip s(json{{"flag", "none"}});
    EXPECT_FALSE(s.info("Only picked photos")->selected);
    EXPECT_FALSE(s.info("Only rejected photos")->selected);
    s.click("film-filter:pick");
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.filter", {{"flag", "pick"}}}}));
    // Another frame after the click, so the toggle is read as drawn under the new filter.
    s.frame();
    EXPECT_TRUE(s.info("Only picked photos")->selected);
    s.sent.clear();
    s.click("film-filter:pick");
    // The null takes the flag term out, where the string "none" asks for unflagged photos.
    EXPECT_EQ(s.sent, (std::vector<Sent>{{"library.filter", {{"flag", nullptr}}}}));
}

}  // namespace
}  // namespace zorva::ui
