// The sidebar's one-shot reveals and the Recently Deleted row's menu, in the application's frames.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/sidebar_app.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::left {
namespace {

namespace zm = catalog::model;
using sidebar::SidebarSection;
using testing_support::SidebarApp;

// The reveal tests put a request into runtime.library, run one frame, and check that the request
// is gone, the section is shown and unfolded, and the tree levels are open in the kit's temporary
// store. Albums for them go straight into the catalog as folders, parents before children. The
// other tests open the Recently Deleted row's menu with an empty and a filled trash, and give the
// session a library folder to see its name in the title strip.
void add_album(SidebarApp& s, std::uint64_t id, std::optional<std::uint64_t> parent) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = "Album " + std::to_string(id);
    if (parent) a.parent = zm::AlbumId{*parent};
    a.folder = true;
    ASSERT_TRUE(s.app.session().library.catalog.apply(catalog::ops::AddAlbum{a}));
}

// Looks the section up by its id, so it works in any order. The reference points into the app's
// state and shows later changes; a section that isn't there throws instead of yielding a default.
const sidebar::SectionState& entry(const SidebarApp& s, SidebarSection section) {
    for (const auto& e : s.app.state().sidebar.entries)
        if (e.section == section) return e;
    throw std::runtime_error("no entry");
}

std::vector<std::uint64_t> opened(SidebarApp& s) {
    std::vector<std::uint64_t> out;
    // Nothing stored yet counts as no open albums. The stored order is kept, since the test
    // compares it.
    if (const auto* ids = s.app.kit().get_temp<std::vector<zm::AlbumId>>(kit::Id::of("left-open-albums")))
        for (const auto id : *ids) out.push_back(id.value);
    return out;
}

TEST(SidebarReveals, AnAlbumOpensItsParentsOnceAndShowsAlbums) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> albums;  // id, parent
        std::uint64_t revealed;
        // The revealed album first, then its parents going up.
        std::vector<std::uint64_t> opened;
    };
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> chain;
    std::vector<std::uint64_t> first64;
    // Ids 500 to 569, each the child of the one before: for i = 1, album 501 has parent 500. Album
    // 500 is the root.
    for (std::uint64_t i = 0; i < 70; ++i) chain.push_back({500 + i, i == 0 ? std::nullopt : std::optional(499 + i)});
    // 569 down to 506. The walk up stops after 64 albums, so 505 to 500 stay out of the list.
    for (std::uint64_t i = 0; i < 64; ++i) first64.push_back(569 - i);
    const Case cases[] = {
        {"three levels deep", {{100, std::nullopt}, {101, 100}, {102, 101}}, 102, {102, 101, 100}},
        {"seventy levels, 64 opened", chain, 569, first64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidebarApp s;
        for (const auto& [id, parent] : c.albums) add_album(s, id, parent);
        // Both flags are set, so the reveal has to undo the hiding as well as the folding.
        for (auto& e : s.app.state().sidebar.entries)
            if (e.section == SidebarSection::Albums) e.hidden = e.collapsed = true;
        s.frame();
        // Makes sure the section really was gone before the reveal.
        EXPECT_FALSE(s.at("sidebarSection:albums"));
        s.app.state().runtime.library.reveal_album = zm::AlbumId{c.revealed};
        s.frame();
        // Once cleared, the request can't open the albums again on later frames, after the user
        // has closed them.
        EXPECT_FALSE(s.app.state().runtime.library.reveal_album) << "taken";
        EXPECT_FALSE(entry(s, SidebarSection::Albums).hidden);
        EXPECT_FALSE(entry(s, SidebarSection::Albums).collapsed);
        // The header is back in the same frame that took the request.
        EXPECT_TRUE(s.at("sidebarSection:albums"));
        EXPECT_EQ(opened(s), c.opened);
    }
}

TEST(SidebarReveals, AKeywordOpensEveryLevelInLowerCase) {
    SidebarApp s;
    for (auto& e : s.app.state().sidebar.entries)
        if (e.section == SidebarSection::Keywords) e.collapsed = true;
    s.app.state().runtime.library.reveal_keyword = "Animals|Birds|Grey Heron";
    s.frame();
    EXPECT_FALSE(s.app.state().runtime.library.reveal_keyword);
    EXPECT_FALSE(entry(s, SidebarSection::Keywords).collapsed);
    // Every prefix of the path has its own key under "kw-open", in lower case whatever the
    // spelling in the request.
    for (const char* level : {"animals", "animals|birds", "animals|birds|grey heron"}) {
        const bool* open = s.app.kit().get_temp<bool>(kit::Id::of("kw-open").with(level));
        EXPECT_TRUE(open && *open) << level;
    }
    // The pointer is null: nothing at all is stored under the original spelling.
    EXPECT_FALSE(s.app.kit().get_temp<bool>(kit::Id::of("kw-open").with("Animals")));
}

TEST(SidebarReveals, TheEmptyingEntryOpensItsConfirmationOnlyWithSomethingDeleted) {
    SidebarApp s;
    // Returns null if the entry isn't in the menu, which the caller checks before using it.
    const auto open_menu = [&] {
        s.click(s.centre("source:recentlyDeleted"), shell::Button::secondary);
        s.frame();
        return s.info_at("sidebarMenu:emptyRecentlyDeleted");
    };
    const auto* item = open_menu();
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->enabled) << "Recently Deleted is empty";
    const kit::Pos2 at = s.centre("sidebarMenu:emptyRecentlyDeleted");
    // Pressing the disabled entry must do nothing, so no dialog may open.
    s.press(at);
    s.release(at);
    EXPECT_FALSE(s.app.state().dialog);

    // A fresh app, so the menu left open above plays no part.
    SidebarApp d;
    // Deletes through the session rather than the interface; the frame after it lets the row and
    // its menu see the change.
    ASSERT_TRUE(d.app.session().execute("photo.delete", {{"ids", {1, 2}}}));
    d.frame();
    d.click(d.centre("source:recentlyDeleted"), shell::Button::secondary);
    d.frame();
    ASSERT_TRUE(d.info_at("sidebarMenu:emptyRecentlyDeleted"));
    EXPECT_TRUE(d.info_at("sidebarMenu:emptyRecentlyDeleted")->enabled);
    const kit::Pos2 entry_at = d.centre("sidebarMenu:emptyRecentlyDeleted");
    d.press(entry_at);
    d.release(entry_at);
    ASSERT_TRUE(d.app.state().dialog);
    // Null if some other kind of dialog was opened.
    const auto* trash = std::get_if<state::dialogs::EmptyTrash>(&d.app.state().dialog->value);
    ASSERT_TRUE(trash);
    // The two photos deleted above, ids 1 and 2.
    EXPECT_EQ(trash->count, 2u);
}

TEST(SidebarReveals, TheTitleStripNamesALibraryOnDisk) {
    SidebarApp s;
    EXPECT_FALSE(s.at("label:libraryName"));
    // Taken before the library gets its folder, as the reference for the name's position.
    const auto plain = s.at("sidebarTitle");
    s.app.session().library.storage.emplace();
    s.app.session().library.storage->folder = "/home/ada/Pictures/Holiday Library";
    s.app.session().library.storage->persistent = true;
    s.frame();
    const auto name = s.at("label:libraryName");
    ASSERT_TRUE(name);
    // The name starts 18 points in from the strip's left edge, and its middle lies 10 points below
    // the strip's own.
    EXPECT_EQ(name->x, plain->x + 18);
    EXPECT_NEAR(name->y + name->height / 2, plain->y + plain->height / 2 + 10, 0.5);
    // The folder is made up, so the storage is taken out again before the app is destroyed.
    s.app.session().library.storage.reset();
}

}  // namespace
}  // namespace zorva::ui::panels::left
