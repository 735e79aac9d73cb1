// The library sidebar painted by the software painter against committed references: on the
// demo library with its counts, with every section folded, with a section's header pinned
// under the top edge, and during a section drag with its chip and drop mark; the albums tree
// with its kinds of rows and during an album drag, a keyword tree and dates open to a day.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/bars_pictures.h"
#include "fixtures/home_env.h"
#include "fixtures/same_picture.h"
#include "fixtures/sidebar_albums.h"
#include "fixtures/sidebar_app.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"

namespace zorva::ui::panels::left {
namespace {

using sidebar::SidebarSection;
using testing_support::add_album;
using testing_support::in_row;
using testing_support::SidebarApp;

// Frames until the fonts are in.
void settle_fonts(SidebarApp& s) {
    for (const double wait : {0.0, 0.05, 1.2, 1.2, 1.2, 0.05}) {
        s.time += wait;
        s.frame();
    }
}

// The library panel's body in the last frame's picture.
softpaint::ImageRgba panel_picture(SidebarApp& s) {
    const softpaint::ImageRgba whole = testing_support::live_picture(s.app.kit());
    const auto body = s.at("panel:left_panel");
    EXPECT_TRUE(body);
    if (!body) return whole;
    softpaint::ImageRgba part{static_cast<std::size_t>(body->width), static_cast<std::size_t>(body->height), {}};
    for (std::size_t y = 0; y < part.height; ++y)
        for (std::size_t x = 0; x < part.width; ++x)
            part.pixels.push_back(whole.pixels[(static_cast<std::size_t>(body->y) + y) * whole.width +
                                               static_cast<std::size_t>(body->x) + x]);
    return part;
}

TEST(SidebarShots, FourStatesOfThePanel) {
    struct Case {
        const char* name;
        float height;
        std::function<void(SidebarApp&)> setup;  // the last frame is the picture's
    };
    const Case cases[] = {
        {"demo", 800, [](SidebarApp& s) { s.frame(); }},
        {"collapsed", 800,
         [](SidebarApp& s) {
             for (auto& e : s.app.state().sidebar.entries) e.collapsed = true;
             s.frame();
             s.frame();
         }},
        {"pinned", 420,
         [](SidebarApp& s) {
             const auto all = s.at("source:all");
             const float top = s.at("sidebarTitle")->y + s.at("sidebarTitle")->height;
             const float header = s.at("sidebarSection:albums")->y;
             s.frame({shell::PointerMoved{all->x + 40, all->y + 60},
                      shell::MouseWheel{0, -(header - top + 12), {}, std::nullopt}});
             s.frame();
         }},
        {"section-drag", 800,
         [](SidebarApp& s) {
             const kit::Pos2 from = s.centre("sidebarSection:byDate");
             const kit::Pos2 to = s.centre("sidebarSection:albums");
             s.press({from.x - 60, from.y});
             s.move({from.x - 60, from.y - 20});
             s.move({to.x - 80, to.y - 12});
             s.frame();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No home: the Local section shows no place of the machine running the test.
        const testing_support::HomeEnv no_home;
        SidebarApp s(c.height);
        settle_fonts(s);
        c.setup(s);
        testing_support::expect_same_as_reference(panel_picture(s), std::string("sidebar-") + c.name + ".png");
    }
}

// Smart albums (one with a rule problem and the target), a quick collection and a folder
// inside Travel 2026.
void more_albums(SidebarApp& s) {
    auto& c = s.app.session().library.catalog;
    catalog::query::Filter picks;
    picks.rating = 4;
    add_album(c, {20, "Best of", {}, false, picks});
    add_album(c, {21, "Broken rules", {}, false, testing_support::looping_filter(21)});
    add_album(c, {22, "Quick Collection", {}, false, {}, true});
    add_album(c, {23, "Week one", 1, true});
    s.app.session().library.target_album = catalog::model::AlbumId{21};
    for (auto& e : s.app.state().sidebar.entries) e.collapsed = e.section != SidebarSection::Albums;
}

TEST(SidebarShots, AlbumsKeywordsAndDates) {
    struct Case {
        const char* name;
        std::function<void(SidebarApp&)> setup;  // the last frame is the picture's
    };
    const Case cases[] = {
        {"albums", [](SidebarApp& s) {
             more_albums(s);
             settle_fonts(s);  // the warning sign's glyph comes in
         }},
        {"album-reorder", [](SidebarApp& s) {
             more_albums(s);
             s.frame();
             const kit::Pos2 from = in_row(s, "source:album:6", 0.5f);
             s.press(from);
             s.move({from.x, from.y + 12});
             s.move(in_row(s, "source:album:7", 0.15f));
             s.frame({shell::PointerMoved{in_row(s, "source:album:7", 0.15f).x, in_row(s, "source:album:7", 0.15f).y}});
         }},
        {"album-into", [](SidebarApp& s) {
             more_albums(s);
             s.frame();
             const kit::Pos2 from = in_row(s, "source:album:6", 0.5f);
             s.press(from);
             s.move({from.x, from.y + 12});
             s.move(in_row(s, "source:folder:23", 0.5f));
             s.frame({shell::PointerMoved{in_row(s, "source:folder:23", 0.5f).x, in_row(s, "source:folder:23", 0.5f).y}});
         }},
        {"keywords", [](SidebarApp& s) {
             ASSERT_TRUE(s.app.session().execute("photo.setMeta",
                                               nlohmann::json{{"ids", {1, 2}}, {"addKeywords", {"Animals|Birds|Grey Heron"}}}));
             s.app.state().sidebar.move_before(SidebarSection::Keywords, SidebarSection::Albums);
             for (auto& e : s.app.state().sidebar.entries) e.collapsed = e.section != SidebarSection::Keywords;
             s.app.state().runtime.library.reveal_keyword = "Animals|Birds";
             s.app.session().library.view.filter.keyword = "animals|birds";
             s.frame();
             s.frame();
         }},
        {"dates", [](SidebarApp& s) {
             s.app.state().sidebar.move_before(SidebarSection::ByDate, SidebarSection::Albums);
             for (auto& e : s.app.state().sidebar.entries) e.collapsed = e.section != SidebarSection::ByDate;
             const auto groups = s.app.panel_state().caches.date_groups(s.app.session().library.catalog);
             const auto& year = groups->front();
             const std::string& month = year.months.front().first;
             s.app.kit().insert_temp<bool>(kit::Id::of("date-open").with(year.year), true);
             s.app.kit().insert_temp<bool>(kit::Id::of("date-open").with(month), true);
             for (const auto& [day, count] : year.days)
                 if (day.starts_with(month)) {
                     s.app.session().library.view.filter.date = day;
                     break;
                 }
             s.frame();
             s.frame();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::HomeEnv no_home;
        SidebarApp s(800);
        settle_fonts(s);
        c.setup(s);
        testing_support::expect_same_as_reference(panel_picture(s), std::string("sidebar-") + c.name + ".png");
    }
}

}  // namespace
}  // namespace zorva::ui::panels::left
