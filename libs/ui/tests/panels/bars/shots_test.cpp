// Pictures by the software painter of the title bar, the filter bar, the chips row and the
// photo context menu against committed reference PNGs (fixtures/same_picture.h).

#include <gtest/gtest.h>


#include <imgui.h>
#include <nlohmann/json.hpp>

#include "library_stores.h"
#include "fixtures/bars_pictures.h"
#include "zorva/engine/library/opening.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::BarsFixture;
using Kind = engine::view::LibrarySource::Kind;

// Every value comes from the photo's id, so the pictures are the same on each run. Photo 9, for
// example, gets rating 9 % 6 = 3, label value 9 % 5 = 4, a pick flag since 9 % 4 = 1, and the
// Fujifilm.
void tweak(zm::Photo& p) {
    p.rating = static_cast<std::uint8_t>(p.id.value % 6);
    if (p.id.value % 3 == 0) p.label = static_cast<zm::ColorLabel>(p.id.value % 5);
    if (p.id.value % 4 == 1) p.flag = zm::Flag::Pick;
    p.meta.camera = p.id.value % 2 ? "Fujifilm X-T5" : "Canon EOS R5";
}

using testing_support::settle;

void expect_picture(BarsFixture& f, const std::string& name, bool live = false) {
    testing_support::expect_frame_picture(f, "bars-" + name + ".png", live);
}

// Applies the filter before the session moves into the fixture, so the first frame already shows
// it. EXPECT is used because the fatal ASSERT macros cannot appear in a function that returns a
// value.
std::unique_ptr<BarsFixture> library(float width, float height, const json& filter = json::object()) {
    auto s = testing_support::bar_session(12, tweak);
    EXPECT_TRUE(s.execute("library.filter", filter));
    auto f = std::make_unique<BarsFixture>(std::move(s), width, height);
    settle(*f);
    return f;
}

TEST(BarsShots, FilterBarInOneRowAndInTwo) {
    const json filter = {{"rating", 2}, {"labels", {"red", "purple"}}, {"flag", "pick"}, {"camera", "Fujifilm X-T5"}};
    for (const float width : {1240.0f, 1239.0f}) {
        auto f = library(width, 360, filter);
        f->app.state().filter_bar = true;
        // library settled with the bar still closed, so opening it calls for settling again before
        // the picture.
        settle(*f);
        expect_picture(*f, width < 1240 ? "filterbar-two-rows" : "filterbar-one-row");
    }
}

TEST(BarsShots, ChipsWithOverflow) {
    auto f = library(820, 300, {{"text", "harbour at dusk"}, {"rating", 2}, {"flag", "pick"},
                                {"camera", "Fujifilm X-T5"}, {"lens", "XF 23mm F1.4 R LM WR"}, {"keyword", "coast"}});
    expect_picture(*f, "chips-overflow");
}

void open_menu_on(BarsFixture& f, const std::string& thumb) {
    const NamedRect& w = f.widget(thumb);
    const float x = w.x + w.width / 2, y = w.y + w.height / 2;
    // The move comes first so that the pointer is already over the thumbnail when the button goes
    // down.
    f.frame({shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::secondary, true, {}},
             shell::PointerButton{x, y, shell::Button::secondary, false, {}}});
    settle(f);
}

TEST(BarsShots, ContextMenuInARegularSource) {
    auto f = library(1000, 900);
    open_menu_on(*f, "thumb:2");
    // A menu that did not open fails here by name, not as an unexplained picture difference.
    ASSERT_TRUE(f->has("button:contextDelete"));
    expect_picture(*f, "menu-regular", true);
}

TEST(BarsShots, ContextMenuInRecentlyDeleted) {
    auto s = testing_support::bar_session(6, [](zm::Photo& p) {
        tweak(p);
        p.deleted = true;
    });
    s.library.view.source = engine::view::LibrarySource::of(Kind::RecentlyDeleted);
    // Both photos are selected and the menu is opened on photo 3, which belongs to the selection
    // and is the active one.
    s.library.view.selection = {zm::PhotoId{2}, zm::PhotoId{3}};
    s.library.view.active = zm::PhotoId{3};
    BarsFixture f(std::move(s), 1000, 500);
    settle(f);
    open_menu_on(f, "thumb:3");
    ASSERT_TRUE(f.has("gridMenu:restore"));
    expect_picture(f, "menu-recently-deleted", true);
}

TEST(BarsShots, TitleBarWithTheUnsavedBadge) {
    auto files = std::make_shared<samples::MemFiles>();
    engine::Session session;
    ASSERT_TRUE(samples::open_in_memory(session, files));
    // Switched on only after opening has succeeded, so it is the later rating that fails to reach
    // the store.
    files->fail_append = true;
    samples::rate(session, 1, 3);
    // Checked before the session is moved away. Without an unsaved change the badge would have no
    // reason to appear.
    ASSERT_TRUE(engine::LibraryStatus{session}.unsaved());
    BarsFixture f(std::move(session), 1100, 120);
    settle(f);
    ASSERT_TRUE(f.has("indicator:unsaved"));
    expect_picture(f, "titlebar-unsaved");
}

}  // namespace
}  // namespace zorva::ui
