// The library sidebar painted by the software painter against committed references: on the
// demo library with its counts, with every section folded, with a section's header pinned
// under the top edge, and during a section drag with its chip and drop mark.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixtures/bars_pictures.h"
#include "fixtures/same_picture.h"
#include "fixtures/sidebar_app.h"

namespace zorva::ui::panels::left {
namespace {

using testing_support::SidebarApp;

// Frames until the fonts are in.
void settle(SidebarApp& s) {
    for (const double wait : {0.0, 0.05, 1.2, 1.2, 1.2, 0.05}) {
        s.time += wait;
        s.frame();
    }
}

// The library panel's body in the last frame's picture.
softpaint::ImageRgba panel_picture(SidebarApp& s) {
    const softpaint::ImageRgba whole = testing_support::live_picture(*s.app.kit);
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
             for (auto& e : s.app.state.sidebar.entries) e.collapsed = true;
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
        SidebarApp s(c.height);
        settle(s);
        c.setup(s);
        testing_support::expect_same_as_reference(panel_picture(s), std::string("sidebar-") + c.name + ".png");
    }
}

}  // namespace
}  // namespace zorva::ui::panels::left
