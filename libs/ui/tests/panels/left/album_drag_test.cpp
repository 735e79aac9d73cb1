// An album or folder dragged in the albums tree: where it goes for every kind of row and
// pointer height, what the rows draw, the command sent on release, the spring-open of a closed
// folder, Escape, the drop on the Albums header and the reveal after a move.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/sidebar_albums.h"
#include "fixtures/sidebar_app.h"
#include "zorva/catalog/catalog.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::left {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::add_album;
using testing_support::drag_to;
using testing_support::in_row;
using testing_support::Sent;
using testing_support::SidebarApp;
using Kind = DropPlace::Kind;

// Top level: folders 1 Alpha and 2 Beta, albums 3 Cats, 4 Dogs, 5 Eels. In Alpha: folder 6 Sub
// and album 7 Inner; in Sub: folder 9 Bottom and album 8 Deep.
catalog::Catalog tree() {
    // Each entry gives id, name, parent and the folder flag. An empty parent puts the row at the
    // top level, and a folder is added before anything that names it as parent, as 6 is before 8
    // and 9.
    catalog::Catalog c;
    add_album(c, {1, "Alpha", {}, true});
    add_album(c, {2, "Beta", {}, true});
    add_album(c, {3, "Cats"});
    add_album(c, {4, "Dogs"});
    add_album(c, {5, "Eels"});
    add_album(c, {6, "Sub", 1, true});
    add_album(c, {7, "Inner", 1});
    add_album(c, {8, "Deep", 6});
    add_album(c, {9, "Bottom", 6, true});
    return c;
}

// Calls drop_place directly, with no window. The fraction is the pointer's height within the
// target row, 0 at the top and 1 at the bottom, and an empty DropPlace as the wanted value means a
// release there does nothing.
TEST(AlbumDrag, WhereADraggedAlbumGoes) {
    struct Case {
        const char* what;
        std::uint64_t dragged, target;
        float fraction;
        bool open;
        DropPlace want;
    };
    // The result holds its kind, the parent and the album to go in front of. An empty parent means
    // the top level, and an empty last field means the end of the siblings.
    const auto id = [](std::uint64_t v) { return std::optional(zm::AlbumId{v}); };
    // Album rows split into halves, and a folder row splits into three bands when a folder is
    // dragged: 0.29 lands before it, 0.69 goes into it and 0.9 lands below it, unless it is open.
    // A dragged album goes into a folder even at 0.05. Places that would change nothing are empty:
    // album 4 at 0.8 of album 3 would land in front of itself. Folders and albums are ordered
    // apart, so folder 1 below folder 2 has no follower although albums come next.
    const Case cases[] = {
        {"lower half of the album just above", 4, 3, 0.8f, false, {}},
        {"upper half of the album just above", 4, 3, 0.2f, false, {Kind::Before, {}, id(3)}},
        {"upper half of the album just below", 3, 4, 0.2f, false, {}},
        {"below the last album", 3, 5, 0.6f, false, {Kind::After, {}, {}}},
        {"below an album, the next one skipped when it is the dragged", 5, 3, 0.8f, false, {Kind::After, {}, id(4)}},
        {"onto itself", 3, 3, 0.2f, false, {}},
        {"a folder into a sibling folder", 2, 1, 0.5f, false, {Kind::Into, id(1), {}}},
        {"a folder into its own sub-folder", 1, 6, 0.5f, false, {}},
        {"a folder into a folder two levels down", 1, 9, 0.5f, false, {}},
        {"a folder into its current parent", 6, 1, 0.5f, false, {}},
        {"a folder below the last folder when albums follow", 1, 2, 0.9f, false, {Kind::After, {}, {}}},
        {"a folder on the lower band of an open folder goes in", 2, 1, 0.9f, true, {Kind::Into, id(1), {}}},
        {"a folder on the top band of the folder just below", 1, 2, 0.1f, false, {}},
        {"a folder on the top band of the folder just above", 2, 1, 0.1f, false, {Kind::Before, {}, id(1)}},
        {"a folder's split is at 0.7", 2, 1, 0.69f, false, {Kind::Into, id(1), {}}},
        {"a folder's middle band starts at 0.3", 2, 1, 0.29f, false, {Kind::Before, {}, id(1)}},
        {"an album onto a folder's edge goes in", 3, 2, 0.05f, false, {Kind::Into, id(2), {}}},
        {"an album onto its own folder", 7, 1, 0.5f, false, {}},
        {"a folder onto an album", 2, 3, 0.5f, false, {}},
        {"an album from a folder onto a top-level album", 7, 3, 0.2f, false, {Kind::Before, {}, id(3)}},
        {"the top band of a folder's first album", 3, 7, 0.1f, false, {Kind::Before, id(1), id(7)}},
        {"below the sub-folder of the folder dragged", 1, 9, 0.9f, false, {}},
        {"a dragged album that is gone", 99, 3, 0.2f, false, {}},
        {"a target that is gone", 3, 99, 0.2f, false, {}},
    };
    const catalog::Catalog c = tree();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Ids missing from the catalog, such as 99, must give the empty place too, since an album
        // can vanish while it is dragged.
        EXPECT_EQ(drop_place(c, zm::AlbumId{k.dragged}, zm::AlbumId{k.target}, k.fraction, k.open), k.want);
    }
}

// The demo library's tree: folder 1 Travel 2026 (Coastlines 3, Deserts 4, Mountains 2), then
// Garden 6, Night Sky 5 and Portfolio 7.
struct DragCase {
    const char* what;
    const char* dragged;
    const char* over;
    float fraction;
    // A line marks a position between rows, and the folder's own mark means the album goes inside
    // it.
    const char* drawn;  // registered while hovering, or null for nothing
    // The album commands expected on release, in order; empty when the drop changes nothing.
    std::vector<Sent> sent;
};

TEST(AlbumDrag, RowsDrawWhereTheDropGoesAndSendItOnRelease) {
    // A drop between rows sends album.reorder with parent and follower, while a drop into a folder
    // sends album.move, which names no position. Garden 6 over the top of Night Sky 5 already
    // stands there, so nothing is drawn or sent.
    const DragCase cases[] = {
        {"reorder before an album", "source:album:6", "source:album:7", 0.2f, "albumDropLine",
         {{"album.reorder", {{"id", 6}, {"parent", nullptr}, {"before", 7}}}}},
        {"reorder after the last album", "source:album:6", "source:album:7", 0.8f, "albumDropLine",
         {{"album.reorder", {{"id", 6}, {"parent", nullptr}, {"before", nullptr}}}}},
        {"into a folder", "source:album:7", "source:folder:1", 0.5f, "albumDropInto:1",
         {{"album.move", {{"id", 7}, {"parent", 1}}}}},
        {"in front of the album just below", "source:album:6", "source:album:5", 0.2f, nullptr, {}},
        {"inside a folder", "source:album:2", "source:album:3", 0.2f, "albumDropLine",
         {{"album.reorder", {{"id", 2}, {"parent", 1}, {"before", 3}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh app for each case, because a drop changes the order that the next case would
        // start from.
        SidebarApp s;
        drag_to(s, in_row(s, c.dragged, 0.5f), in_row(s, c.over, c.fraction));
        ASSERT_TRUE(s.app.state().runtime.library.dragged_album);
        EXPECT_TRUE(s.at("drag-album")) << "the label follows the pointer";
        if (c.drawn) {
            EXPECT_TRUE(s.at(c.drawn));
        } else {
            // Both marks are checked, so a drop that does nothing cannot pass by drawing the other
            // one.
            EXPECT_FALSE(s.at("albumDropLine"));
            EXPECT_FALSE(s.at("albumDropInto:1"));
        }
        s.release(in_row(s, c.over, c.fraction));
        EXPECT_FALSE(s.app.state().runtime.library.dragged_album);
        std::vector<Sent> albums;
        // Other commands that the press or release may send are left out of the comparison.
        for (const auto& sent : s.sent)
            if (sent.id.starts_with("album.")) albums.push_back(sent);
        EXPECT_EQ(albums, c.sent);
        EXPECT_FALSE(s.at("drag-album"));
    }
}

TEST(AlbumDrag, AClosedFolderSpringsOpenAfterItsHoverTime) {
    SidebarApp s;
    // The spring-open test needs a second folder to drag: for a dragged album the whole row of
    // folder 1 means "into", so moving to its lower edge would not leave the middle band.
    add_album(s.app.session().library.catalog, {20, "Archive", {}, true});
    // The open flag lives in the kit's temporary store under this id, so the test can close the
    // folder and watch it open without clicking.
    const kit::Id open_id = kit::Id::of("folder-open").with(std::uint64_t{1});
    s.app.kit().insert_temp<bool>(open_id, false);
    // The rows must be laid out again with the folder closed before positions are read from them.
    s.frame();
    ASSERT_FALSE(s.at("source:album:3")) << "closed";
    const kit::Pos2 middle = in_row(s, "source:folder:1", 0.5f);
    const kit::Pos2 low = in_row(s, "source:folder:1", 0.9f);
    drag_to(s, in_row(s, "source:folder:20", 0.5f), middle);
    // The clock is moved by hand, and the move to the same point runs the hover check at the new
    // time.
    s.time += 0.4;
    s.move(middle);
    EXPECT_FALSE(*s.app.kit().get_temp<bool>(open_id)) << "0.4 s is not enough";
    s.move(low);  // leaving the middle band forgets the time
    EXPECT_TRUE(s.at("albumDropLine")) << "below the folder, among its siblings";
    s.time += 0.3;
    s.move(middle);
    // The pointer has now been back for 0.3 s. Added to the first 0.4 s that would make 0.7 s, so
    // a timer that was not reset would have opened the folder here.
    s.time += 0.3;
    s.move(middle);
    EXPECT_FALSE(*s.app.kit().get_temp<bool>(open_id)) << "the time starts again on coming back";
    // About 0.65 s since coming back, without a break, is enough.
    s.time += 0.35;
    s.move(middle);
    EXPECT_TRUE(*s.app.kit().get_temp<bool>(open_id));
    // The flag was set while a frame was under way, so one more frame is run before looking for
    // the folder's rows.
    s.frame({shell::PointerMoved{middle.x, middle.y}});
    EXPECT_TRUE(s.at("source:album:3")) << "its albums show";
    EXPECT_TRUE(s.app.state().runtime.library.dragged_album) << "the drag goes on";
}

TEST(AlbumDrag, EscapeEndsTheDragWithoutACommand) {
    SidebarApp s;
    // A place where a release would otherwise send album.reorder, so the silence checked below
    // comes from Escape.
    const kit::Pos2 to = in_row(s, "source:album:7", 0.2f);
    drag_to(s, in_row(s, "source:album:6", 0.5f), to);
    ASSERT_TRUE(s.app.state().runtime.library.dragged_album);
    // Key down and key up arrive in one frame, with the pointer still over the drop place and the
    // button still held.
    s.frame({shell::PointerMoved{to.x, to.y}, shell::Key{GLFW_KEY_ESCAPE, true, false, {}},
             shell::Key{GLFW_KEY_ESCAPE, false, false, {}}});
    EXPECT_FALSE(s.app.state().runtime.library.dragged_album);
    s.release(to);
    EXPECT_TRUE(s.sent_of("album.reorder").empty());
    EXPECT_FALSE(s.at("drag-album"));
}

TEST(AlbumDrag, AMovedAlbumIsRevealedOnTheNextFrame) {
    SidebarApp s;
    // Folder 1 starts closed, so the moved album can only be seen at the end if the reveal opens
    // its folder.
    s.app.kit().insert_temp<bool>(kit::Id::of("folder-open").with(std::uint64_t{1}), false);
    s.frame();
    const kit::Pos2 into = in_row(s, "source:folder:1", 0.5f);
    drag_to(s, in_row(s, "source:album:7", 0.5f), into);
    s.release(into);
    ASSERT_EQ(s.app.session().library.catalog.album(zm::AlbumId{7})->parent, zm::AlbumId{1});
    // The release only leaves a request in the state. The next frame takes it, clears it and opens
    // the folder, so it works once.
    EXPECT_EQ(s.app.state().runtime.library.reveal_album, zm::AlbumId{7});
    s.frame();
    EXPECT_FALSE(s.app.state().runtime.library.reveal_album) << "taken";
    EXPECT_TRUE(s.at("source:album:7")) << "its folder opened to show it";
}

TEST(AlbumDrag, TheAlbumsHeaderTakesAnAlbumToTheTopLevel) {
    SidebarApp s;
    EXPECT_FALSE(s.at("albumDrop:top"));
    // A top-level album offers no zone.
    drag_to(s, in_row(s, "source:album:6", 0.5f), in_row(s, "source:album:7", 0.5f));
    EXPECT_FALSE(s.at("albumDrop:top"));
    // This drop can at most reorder, so it adds nothing to the album.move list compared below.
    s.release(in_row(s, "source:album:7", 0.5f));

    const kit::Pos2 header = s.centre("sidebarSection:albums");
    // Coastlines lies in folder 1, so moving it to the top level is a real change and the header
    // offers its zone.
    drag_to(s, in_row(s, "source:album:3", 0.5f), header);
    ASSERT_TRUE(s.at("albumDrop:top"));
    s.release(header);
    EXPECT_EQ(s.sent_of("album.move"), (std::vector<Sent>{{"album.move", {{"id", 3}, {"parent", nullptr}}}}));
    EXPECT_FALSE(s.app.session().library.catalog.album(zm::AlbumId{3})->parent);
    EXPECT_FALSE(s.app.state().sidebar.entries[0].collapsed) << "the release is no click on the header";
}

TEST(AlbumDrag, TheListScrollsAtItsEdgeAndTheFoldedCountHides) {
    SidebarApp s;
    const auto panel = s.at("panel:left_panel");
    ASSERT_TRUE(panel);
    const float top = s.at("source:album:7")->y;
    // Ten units above the panel's bottom edge, inside the strip where a drag scrolls the list.
    drag_to(s, in_row(s, "source:album:7", 0.5f), {panel->x + 60, panel->y + panel->height - 10});
    // Scrolling goes on frame by frame while the pointer rests, so several frames are run to make
    // the shift visible.
    for (int i = 0; i < 5; ++i) s.move({panel->x + 60, panel->y + panel->height - 10});
    EXPECT_LT(s.at("source:album:7")->y, top) << "the rows moved up";

    // Folded through the state, since the pointer is busy with the drag.
    s.app.state().sidebar.entries[0].collapsed = true;
    s.move({panel->x + 60, panel->y + panel->height - 10});
    EXPECT_FALSE(s.at("sidebarSectionCount:albums")) << "no count on the folded Albums header during an album drag";
    s.release({panel->x + 60, panel->y + panel->height - 10});
    s.frame();
    EXPECT_TRUE(s.at("sidebarSectionCount:albums"));
}

TEST(AlbumDrag, AFailedMoveShowsWhyAndRevealsNothing) {
    SidebarApp s;
    // Only album.move is refused; for any other command the handler gives no answer of its own.
    testing_support::answer_commands(s.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "album.move") return std::unexpected(CommandError("the folder is locked"));
        return std::nullopt;
    });
    const kit::Pos2 into = in_row(s, "source:folder:1", 0.5f);
    drag_to(s, in_row(s, "source:album:7", 0.5f), into);
    s.release(into);
    ASSERT_TRUE(s.app.state().runtime.toast);
    EXPECT_EQ(s.app.state().runtime.toast->text, "the folder is locked");
    // The toast's end is on the input clock, so the difference is how long it shows: 1.4 s.
    EXPECT_NEAR(s.app.state().runtime.toast->until - s.app.input_time(), 1.4, 1e-6);
    // A reveal is asked for only after a successful move, but the drag itself ends either way.
    EXPECT_FALSE(s.app.state().runtime.library.reveal_album);
    EXPECT_FALSE(s.app.state().runtime.library.dragged_album);
}

}  // namespace
}  // namespace zorva::ui::panels::left
