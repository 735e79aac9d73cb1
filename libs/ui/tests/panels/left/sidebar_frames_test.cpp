// The library sidebar in the application's frames (the dock's "library" panel): its rows and
// their clicks, the sections with their headers folding and their empty hints, reordering by
// dragging a header, the sections menu, edge scrolling during a drag, and the sticky header.

#include <gtest/gtest.h>

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/sidebar_app.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::left {
namespace {

using nlohmann::json;
using sidebar::SidebarSection;

using testing_support::Sent;
using testing_support::SidebarApp;

// The tests drive a SidebarApp frame by frame. Input goes in through click, press, move, release
// or a list of events given to frame. Results come back as the rectangles of named widgets, as the
// commands sent, or straight from the app's state. What a test writes into that state shows in the
// widgets after another frame, so writes are followed by one. Indices into sidebar.entries rest on
// the default order: albums, local, byDate, folders, keywords.
TEST(SidebarFrames, TheMyPhotosRowsAndTheirClicks) {
    SidebarApp s;
    for (const char* id : {"source:all", "source:recentlyAdded", "source:picks", "source:recentlyDeleted", "sidebarTitle"})
        EXPECT_TRUE(s.at(id)) << id;
    EXPECT_FALSE(s.at("source:missing")) << "no missing files";
    EXPECT_TRUE(s.at("count:all"));
    EXPECT_TRUE(s.at("count:picks"));
    EXPECT_FALSE(s.at("count:recentlyAdded")) << "Recently Added has no count";
    EXPECT_TRUE(s.at("highlight:all"));
    EXPECT_FALSE(s.at("label:libraryName")) << "the demo library is no library on disk";
    s.click(s.centre("source:picks"));
    // Comparing the whole list also catches a command sent twice.
    EXPECT_EQ(s.sent_of("library.source"), (std::vector<Sent>{{"library.source", {{"kind", "picks"}}}}));
    // The source is written into the session directly because there is no Missing row to click
    // yet.
    s.app.session().library.view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::Missing);
    s.frame();
    EXPECT_TRUE(s.at("source:missing")) << "kept while Missing is the source";
    EXPECT_TRUE(s.at("highlight:missing"));
    s.app.state().show_counts = false;
    s.frame();
    EXPECT_FALSE(s.at("count:all"));
}

TEST(SidebarFrames, SectionsInLayoutOrderWithTheirEmptyHints) {
    SidebarApp s;
    // The default order becomes keywords, albums, local, byDate, folders, which puts Local at
    // index 2 for the next line.
    s.app.state().sidebar.move_before(SidebarSection::Keywords, SidebarSection::Albums);
    s.app.state().sidebar.entries[2].hidden = true;  // Local, now third
    s.frame();
    std::vector<std::string> headers;
    // The prefix with its colon is 15 characters long, so substr(15) leaves the bare section id.
    // The colon also keeps out names such as "sidebarSectionCount:byDate". Headers are collected
    // in registry order, which the comparison below takes as the order on screen.
    for (const auto& w : s.app.control_state().widget_registry)
        if (w.name.starts_with("sidebarSection:")) headers.push_back(w.name.substr(15));
    EXPECT_EQ(headers, (std::vector<std::string>{"keywords", "albums", "byDate", "folders"}));
    EXPECT_FALSE(s.at("sidebarEmpty:keywords")) << "the demo library's keywords are listed";
    EXPECT_FALSE(s.at("sidebarEmpty:albums"));
    EXPECT_FALSE(s.at("sidebarEmpty:byDate"));
    EXPECT_TRUE(s.at("sidebarEmpty:folders"));
    // A hidden section leaves out its hint along with its header.
    EXPECT_FALSE(s.at("sidebarEmpty:local"));
    EXPECT_TRUE(s.at("albumNew"));
    EXPECT_TRUE(s.at("keywordNew"));
}

TEST(SidebarFrames, AClickOnAHeaderFoldsItWithoutACommand) {
    SidebarApp s;
    // Read before the click: an unchanged generation afterwards shows that folding touches the
    // interface state and not the catalog.
    const auto journal = s.app.session().library.catalog.generation();
    s.click(s.centre("sidebarSection:byDate"));
    s.frame();
    EXPECT_TRUE(s.sent.empty());
    EXPECT_EQ(s.app.session().library.catalog.generation(), journal);
    EXPECT_FALSE(s.at("sidebarEmpty:byDate"));
    EXPECT_TRUE(s.at("sidebarSectionCount:byDate")) << "the folded section shows its count";
    // Index 2 is byDate in the default order.
    EXPECT_TRUE(s.app.state().sidebar.entries[2].collapsed);
    s.click(s.centre("sidebarSection:byDate"));
    s.frame();
    EXPECT_FALSE(s.app.state().sidebar.entries[2].collapsed);
    EXPECT_FALSE(s.at("sidebarSectionCount:byDate"));
}

TEST(SidebarFrames, AHeaderDraggedAndDroppedSendsWhereItGoes) {
    struct Case {
        const char* what;
        const char* dragged;
        const char* over;  // the header the pointer is let go above (none: below the last)
        // The section the dragged one is to stand in front of, or JSON null for the end of the
        // list.
        json before;
    };
    // The first two cases drag upwards and downwards. Albums let go above the middle of Folders
    // goes in front of Folders, the same rule as for a drag up.
    const Case cases[] = {
        {"above the first middle", "folders", "albums", "albums"},
        {"above a middle further down", "albums", "folders", "folders"},
        {"below the last middle", "local", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidebarApp s;
        const kit::Pos2 from = s.centre(std::string("sidebarSection:") + c.dragged);
        kit::Pos2 to;
        if (c.over) {
            to = s.centre(std::string("sidebarSection:") + c.over);
            // The header's middle decides the drop place, so 10 points above it means in front of
            // that section.
            to.y -= 10;
        } else {
            // Folded, the last section ends at its header.
            s.app.state().sidebar.entries.back().collapsed = true;
            // The folded header's rectangle is known only once a frame has been drawn with the new
            // state.
            s.frame();
            const auto last = s.at("sidebarSection:keywords");
            ASSERT_TRUE(last);
            // Eight points under the bottom edge of the last header, past its middle, so no
            // section is left to go in front of.
            to = {from.x, last->y + last->height + 8};
        }
        s.press(from);
        s.move({from.x, from.y + 12});
        s.move(to);
        // Checked while the button is still down, because the release clears the dragged section.
        EXPECT_TRUE(s.app.state().runtime.dragged_section);
        EXPECT_TRUE(s.at("sidebarSectionDrop"));
        s.release(to);
        EXPECT_FALSE(s.app.state().runtime.dragged_section);
        // One drop sends exactly one command. For the last case "before" is null, not left out.
        EXPECT_EQ(s.sent_of("view.sidebarMoveSection"),
                  (std::vector<Sent>{{"view.sidebarMoveSection", {{"section", c.dragged}, {"before", c.before}}}}));
    }
}

TEST(SidebarFrames, ADragEndsWithoutAMove) {
    struct Case {
        const char* what;
        const char* header;
        float press_from_right;  // how far from the header's right edge the press is
        // Runs between the last move and the release, with the pointer's current position, and is
        // where a case breaks off its drag.
        std::function<void(SidebarApp&, kit::Pos2)> end;
    };
    // A press 20 points from the right edge of the Albums header hits its create button; 200
    // points is well clear of the edge, so the other two cases start a real drag.
    const Case cases[] = {
        {"a press on the create button never drags", "albums", 20, [](SidebarApp&, kit::Pos2) {}},
        {"Escape cancels and is taken", "byDate", 200,
         [](SidebarApp& s, kit::Pos2 at) {
             // The pointer stays where it is while Escape goes down and up within one frame. The
             // drag must be over at once, although the mouse button is still held.
             s.frame({shell::PointerMoved{at.x, at.y}, shell::Key{GLFW_KEY_ESCAPE, true, false, {}},
                      shell::Key{GLFW_KEY_ESCAPE, false, false, {}}});
             EXPECT_FALSE(s.app.state().runtime.dragged_section);
         }},
        {"hiding the left panel ends it", "byDate", 200,
         [](SidebarApp& s, kit::Pos2 at) {
             // The drag state has to be cleared even though the panel that started it is no longer
             // shown.
             s.app.state().left_panel = false;
             s.move(at);
             EXPECT_FALSE(s.app.state().runtime.dragged_section);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidebarApp s;
        const auto header = s.at(std::string("sidebarSection:") + c.header);
        const kit::Pos2 from{header->x + header->width - c.press_from_right, header->y + header->height / 2};
        const kit::Pos2 to = s.centre("sidebarSection:albums");
        s.press(from);
        s.move({from.x - 30, from.y + 40});
        // Ten points above the middle of the Albums header is a valid drop place, as in the test
        // above. That no command follows is therefore due to how the drag ended, not to a poor
        // spot.
        s.move({to.x, to.y - 10});
        c.end(s, {to.x, to.y - 10});
        s.release({to.x, to.y - 10});
        EXPECT_FALSE(s.app.state().runtime.dragged_section);
        EXPECT_TRUE(s.sent_of("view.sidebarMoveSection").empty());
    }
}

TEST(SidebarFrames, TheSectionsMenuWithAndWithoutASection) {
    struct Case {
        const char* what;
        const char* opened_on;
        // Entries a case doesn't list are not checked by it.
        std::vector<std::pair<std::string, bool>> entries;  // registered name, enabled
    };
    // The first section can't move up and the last can't move down, yet both entries stay in the
    // menu, disabled. Reset is disabled while the layout is the default one.
    const Case cases[] = {
        {"on the first header", "sidebarSection:albums",
         {{"sidebarMenu:hide", true}, {"sidebarMenu:moveUp", false}, {"sidebarMenu:moveDown", true},
          {"sidebarMenu:section:albums", true}, {"sidebarMenu:section:keywords", true}, {"sidebarMenu:reset", false}}},
        {"on the last header", "sidebarSection:keywords",
         {{"sidebarMenu:moveUp", true}, {"sidebarMenu:moveDown", false}}},
        {"on the title strip", "sidebarTitle",
         {{"sidebarMenu:section:local", true}, {"sidebarMenu:section:byDate", true}, {"sidebarMenu:reset", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidebarApp s;
        s.click(s.centre(c.opened_on), shell::Button::secondary);
        // The menu's entries are looked up after one more frame.
        s.frame();
        for (const auto& [name, enabled] : c.entries) {
            const auto* info = s.info_at(name);
            // Stops the test on a missing entry, before info is dereferenced.
            ASSERT_TRUE(info) << name;
            EXPECT_EQ(info->enabled, enabled) << name;
        }
        // With no section under the pointer, the entries that act on one are absent rather than
        // disabled.
        if (std::string(c.opened_on) == "sidebarTitle") {
            EXPECT_FALSE(s.at("sidebarMenu:hide"));
            EXPECT_FALSE(s.at("sidebarMenu:moveUp"));
        }
    }
    // Any change enables the reset; choosing an entry runs its command.
    SidebarApp s;
    // Folding Local is enough to make the layout differ from the default.
    s.app.state().sidebar.entries[1].collapsed = true;
    s.click(s.centre("sidebarTitle"), shell::Button::secondary);
    s.frame();
    ASSERT_TRUE(s.info_at("sidebarMenu:reset"));
    EXPECT_TRUE(s.info_at("sidebarMenu:reset")->enabled);
    const kit::Pos2 entry = s.centre("sidebarMenu:section:folders");
    s.press(entry);
    s.release(entry);
    // Folders is shown, so choosing its entry asks for the opposite, show false.
    EXPECT_EQ(s.sent_of("view.sidebarSection"),
              (std::vector<Sent>{{"view.sidebarSection", {{"section", "folders"}, {"show", false}}}}));
}

TEST(SidebarFrames, ADragNearTheTopEdgeScrollsTheList) {
    struct Case {
        // Distance of the pointer from the list's top edge in points; a negative value lies above
        // it, over the title strip.
        float below_top;
        // Points per second.
        float speed;
    };
    // Halfway into the range, 18 points below the edge, the list runs at half speed. At the edge
    // it reaches 700, and beyond it gets no faster.
    for (const Case c : {Case{18, 350}, Case{0, 700}, Case{-6, 700}}) {
        SCOPED_TRACE(c.below_top);
        SidebarApp s(420);
        const auto first = s.at("source:all");
        // The list is first scrolled down by the wheel, or it would have no way to go back up.
        s.frame({shell::PointerMoved{first->x + 40, first->y + 100},
                 shell::MouseWheel{0, -200, {}, std::nullopt}});
        s.frame();
        const float before = s.at("sidebarSection:albums")->y;
        const float top = s.at("sidebarTitle")->y + s.at("sidebarTitle")->height;
        // Photos dragged from the grid, the button held over the list.
        s.app.state().runtime.library.dragged = {1};
        s.frame({shell::PointerMoved{first->x + 40, top + c.below_top},
                 shell::PointerButton{first->x + 40, top + c.below_top, shell::Button::primary, true, {}}});
        // Set again so that the second frame also runs with photos being dragged.
        s.app.state().runtime.library.dragged = {1};
        s.frame();
        // Two frames of a sixtieth of a second: 2 * 350 / 60 is about 11.67 points, 2 * 700 / 60
        // about 23.33. The difference is positive because scrolling up moves the header down.
        EXPECT_NEAR(s.at("sidebarSection:albums")->y - before, 2 * c.speed / 60, 0.05);
    }
}

TEST(SidebarFrames, TheHeaderOfASectionUnderTheTopEdgeIsPinned) {
    SidebarApp s(420);
    EXPECT_FALSE(s.at("sidebarSectionPinned:albums"));
    const auto all = s.at("source:all");
    // The list starts where the title strip ends.
    const float top = s.at("sidebarTitle")->y + s.at("sidebarTitle")->height;
    const float header = s.at("sidebarSection:albums")->y;
    // The albums header 14 points above the top edge, its hint still in sight.
    s.frame({shell::PointerMoved{all->x + 40, all->y + 100}, shell::MouseWheel{0, -(header - top + 14), {}, std::nullopt}});
    s.frame();
    const auto pinned = s.at("sidebarSectionPinned:albums");
    ASSERT_TRUE(pinned);
    EXPECT_NEAR(pinned->y, top, 0.01);
    // The next click relies on this height: 17 points down is the pinned header's middle.
    EXPECT_NEAR(pinned->height, 34, 0.01);
    // A click on it folds the section and brings its real header to the top.
    s.click({pinned->x + pinned->width / 2, pinned->y + 17});
    // The fold and the scroll back to the real header are given two frames before they are
    // checked.
    s.frame();
    s.frame();
    EXPECT_TRUE(s.app.state().sidebar.entries[0].collapsed);
    EXPECT_FALSE(s.at("sidebarSectionPinned:albums"));
    EXPECT_NEAR(s.at("sidebarSection:albums")->y, top, 0.5);
}

}  // namespace
}  // namespace zorva::ui::panels::left
