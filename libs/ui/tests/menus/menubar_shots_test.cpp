// Pictures by the software painter of the in-window menu bar's open menus against committed
// reference PNGs (fixtures/same_picture.h).

#include <gtest/gtest.h>

#include "fixtures/bars_pictures.h"
#include "fixtures/menu_state.h"

namespace zorva::ui {
namespace {

using testing_support::BarsFixture;
namespace zm = catalog::model;

// Only OverflowArrows passes an album count; the other pictures keep the default of 0.
std::unique_ptr<BarsFixture> menu_shot_app(float width, float height, std::uint64_t albums = 0) {
    return testing_support::menu_bar_fixture(width, height, albums, true);
}

// The frame after the click gives the opened menu a chance to lay out its rows before hover looks
// one up by name. An empty submenu leaves just the first level open.
void open_menus(BarsFixture& f, const std::string& title, const std::string& submenu = {}) {
    f.click(title);
    f.frame();
    if (!submenu.empty()) {
        f.hover(submenu);
        f.frame();
    }
    testing_support::settle(f);
}

TEST(MenuBarShots, FileOpen) {
    auto f = menu_shot_app(1300, 760);
    open_menus(*f, "menu:File");
    ASSERT_TRUE(f->has("menu_level:1"));
    testing_support::expect_frame_picture(*f, "menubar-file.png", true);
}

TEST(MenuBarShots, SetRatingSubmenu) {
    auto f = menu_shot_app(1300, 760);
    open_menus(*f, "menu:Photo", "menusub:Set Rating");
    EXPECT_TRUE(f->has("menu_level:2"));
    testing_support::expect_frame_picture(*f, "menubar-set-rating.png", true);
}

TEST(MenuBarShots, NarrowMenuButton) {
    auto f = menu_shot_app(640, 560);
    // At a width of 640 the tests reach the titles through one button, so Edit is itself a submenu
    // and its entries open at level 2.
    ASSERT_TRUE(f->has("menu:all"));
    open_menus(*f, "menu:all", "menusub:Edit");
    EXPECT_TRUE(f->has("menu_level:2"));
    testing_support::expect_frame_picture(*f, "menubar-narrow.png", true);
}

TEST(MenuBarShots, OverflowArrows) {
    // 300 albums cannot fit in a window 600 high, which forces the scroll arrow.
    auto f = menu_shot_app(1300, 600, 300);
    open_menus(*f, "menu:Photo", "menusub:Add to Album");
    EXPECT_TRUE(f->labelled("Scroll menu down"));
    testing_support::expect_frame_picture(*f, "menubar-overflow.png", true);
}

}  // namespace
}  // namespace zorva::ui
