// The Local trees in the application's frames over folders on disk: places and their listed
// subfolders, a click browsing a folder, the depth the tree stops at, the folders above the
// browsed one opened once, the "Browse Folder…" and hidden-places rows, and a folder of
// thousands of subfolders drawn only where it is seen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/folder_library.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/folders.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::left {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::FolderSidebar;
using testing_support::Sent;
using testing_support::SidebarApp;

// The folders put to the test what a listing does: mixed upper and lower case for the order
// (Alpha, beta, gamma), ".cache" for a name that must not be listed, and "inner" for a second
// level.
struct Home {
    fs::path root = fs::temp_directory_path() / fmt::format("zorva-local-tree-{}", ::getpid());
    Home() {
        fs::remove_all(root);
        for (const char* f : {"Pictures/beta", "Pictures/Alpha/inner", "Pictures/.cache", "Pictures/gamma"})
            fs::create_directories(root / f);
    }
    ~Home() { fs::remove_all(root); }
    std::string operator/(const std::string& name) const { return (root / name).string(); }
};

// The Local rows of the last frame below `folder`, in drawing order.
std::vector<std::string> rows_below(const SidebarApp& s, const std::string& folder) {
    std::vector<std::string> out;
    const std::string prefix = "source:local:" + folder + "/";
    for (const auto& w : s.app.control_state().widget_registry)
        if (w.name.starts_with(prefix)) out.push_back(w.name.substr(prefix.size()));
    return out;
}

// Frames enough for the answers a tree of a few levels waits for (one level a frame).
void settle(SidebarApp& s) {
    for (int i = 0; i < 8; ++i) s.frame();
}

// Sets the view directly instead of sending library.browse, so these tests start from a browsed
// folder without clicking a row.
void browse(SidebarApp& s, const std::string& path) {
    auto& view = s.app.session().library.view;
    view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::Folder);
    view.browse = engine::view::Browse{path, false};
}

TEST(LocalTree, PlacesListTheirSubfoldersOnceOpen) {
    Home home;
    FolderSidebar f({}, 800, home.root.string());
    SidebarApp& s = f.s;
    settle(s);
    ASSERT_TRUE(s.at("source:local:" + home / "Pictures"));
    ASSERT_TRUE(s.at("source:local:" + home.root.string()));
    EXPECT_TRUE(rows_below(s, home / "Pictures").empty()) << "closed";
    // The triangle and the row are separate widgets, "folderToggle:" and "source:local:", so
    // opening a folder can be tested apart from browsing it.
    s.click(s.centre("folderToggle:" + home / "Pictures"));
    settle(s);
    EXPECT_EQ(rows_below(s, home / "Pictures"), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_TRUE(s.sent.empty()) << "the triangle browses nothing";
}

TEST(LocalTree, AClickBrowsesTheFolderAndAFailureIsToasted) {
    Home home;
    FolderSidebar f({}, 800, home.root.string());
    SidebarApp& s = f.s;
    settle(s);
    // The folder goes after its row was drawn.
    fs::remove_all(home.root / "Pictures");
    // No frame has run since the folder was removed, so its row is still where the last frame drew
    // it and can be clicked.
    s.click(s.centre("source:local:" + home / "Pictures"));
    // The command is sent even though the folder is gone. The failure comes back with its answer,
    // and the toast shows that after more frames.
    EXPECT_EQ(s.sent_of("library.browse"), (std::vector<Sent>{{"library.browse", {{"path", home / "Pictures"}}}}));
    settle(s);
    ASSERT_TRUE(s.app.state().runtime.toast);
    EXPECT_EQ(s.app.state().runtime.toast->text, home / "Pictures" + ": not a folder");
}

TEST(LocalTree, EightLevelsBelowItsPlaceARowListsNoMore) {
    Home home;
    std::string deep = home / "Pictures/l1";
    // Makes the path Pictures/l1/l2 and so on down to l9, one level deeper than the tree is
    // allowed to list.
    for (int level = 2; level <= 9; ++level) deep += "/l" + std::to_string(level);
    fs::create_directories(deep);
    FolderSidebar f({}, 1400, home.root.string());
    SidebarApp& s = f.s;
    // Every row on the way open, under its place's own root.
    std::string at = home / "Pictures";
    for (int level = 1; level <= 9; ++level) {
        // Whether a row is open is kept for the place's root together with the folder. The rounds
        // open Pictures, then l1, up to l8 in the ninth. So l8 is open as well, and l9 can be
        // absent only because of the depth limit.
        set_local_open(s.app.kit(), home / "Pictures", at, true);
        at += "/l" + std::to_string(level);
    }
    // Each level needs a frame for its listing, so this runs more frames than the eight of settle.
    for (int i = 0; i < 12; ++i) s.frame();
    const std::string l8 = home / "Pictures/l1/l2/l3/l4/l5/l6/l7/l8";
    EXPECT_TRUE(s.at("source:local:" + l8));
    EXPECT_TRUE(s.at("folderToggle:" + l8)) << "the triangle still shows";
    EXPECT_FALSE(s.at("source:local:" + l8 + "/l9"));
}

TEST(LocalTree, TheFoldersAboveTheBrowsedOneOpenOnceForEachBrowsedFolder) {
    Home home;
    fs::create_directories(home / "Pictures/Alpha/inner/deepest");
    FolderSidebar f({}, 1000, home.root.string());
    SidebarApp& s = f.s;
    browse(s, home / "Pictures/Alpha/inner/deepest");
    for (int i = 0; i < 8; ++i) s.frame();
    const auto* deepest = s.info_at("source:local:" + home / "Pictures/Alpha/inner/deepest");
    ASSERT_TRUE(deepest) << "Pictures, Alpha and inner opened";
    EXPECT_TRUE(deepest->selected);
    EXPECT_FALSE(s.at("source:local:" + home / "Alpha")) << "only the owner's tree reveals";

    // Alpha was opened by the reveal, so this click closes it. The frames after it still browse
    // the same folder, and a reveal repeated in each frame would open Alpha again at once.
    s.click(s.centre("folderToggle:" + home / "Pictures/Alpha"));
    for (int i = 0; i < 3; ++i) s.frame();
    EXPECT_FALSE(s.at("source:local:" + home / "Pictures/Alpha/inner")) << "closed by the user, it stays closed";

    // A different browsed folder starts a new reveal, which opens Alpha although the user closed
    // it.
    browse(s, home / "Pictures/Alpha/inner");
    for (int i = 0; i < 4; ++i) s.frame();
    EXPECT_TRUE(s.at("source:local:" + home / "Pictures/Alpha/inner")) << "another browsed folder opens it again";
}

TEST(LocalTree, BrowseFolderRowShowsWithAFolderPickerAndAddsTheBrowsedFolder) {
    Home home;
    FolderSidebar f({}, 800, home.root.string());
    SidebarApp& s = f.s;
    settle(s);
    EXPECT_FALSE(s.at("source:local:browse")) << "no folder picker";
    std::optional<std::string> answer;
    // The picker reads "answer" by reference, so setting the variable later changes what the next
    // click gets. While it is empty, the pick counts as cancelled.
    s.app.services().pick_library_folder = [&] { return answer; };
    // The row appears only in a frame drawn after the picker is set, and the click below needs its
    // position.
    s.frame();
    ASSERT_TRUE(s.at("source:local:browse"));
    s.click(s.centre("source:local:browse"));
    settle(s);
    EXPECT_TRUE(s.sent_of("library.browse").empty()) << "a cancelled pick runs nothing";

    answer = home / "Pictures";
    s.click(s.centre("source:local:browse"));
    settle(s);
    EXPECT_EQ(s.sent_of("library.browse"), (std::vector<Sent>{{"library.browse", {{"path", home / "Pictures"}}}}));
    // Adding the root follows a browse that succeeded, so one pick sends two commands with the
    // same path.
    EXPECT_EQ(s.sent_of("local.addRoot"), (std::vector<Sent>{{"local.addRoot", {{"path", home / "Pictures"}}}}))
        << "the folder the browse answered";
}

TEST(LocalTree, TheHiddenPlacesRowBringsThemBack) {
    Home home;
    FolderSidebar f({}, 800, home.root.string());
    SidebarApp& s = f.s;
    s.app.state().hidden_locations = {home / "Pictures"};
    settle(s);
    EXPECT_FALSE(s.at("source:local:" + home / "Pictures"));
    const auto* row = s.info_at("source:local:restoreHidden");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label, "Show 1 hidden location");
    s.click(s.centre("source:local:restoreHidden"));
    EXPECT_EQ(s.sent_of("local.restoreHidden"), (std::vector<Sent>{{"local.restoreHidden", json::object()}}));
    settle(s);
    // Bringing the place back also removes the row, since nothing is hidden any more.
    EXPECT_TRUE(s.at("source:local:" + home / "Pictures"));
    EXPECT_FALSE(s.at("source:local:restoreHidden"));
}

TEST(LocalTree, AFolderOfThousandsOfSubfoldersIsDrawnOnlyWhereItIsSeen) {
    Home home;
    constexpr int COUNT = 1200;
    // The zero-padded numbers make the order by name the same as the order by number, so "d00600"
    // is row 600 counted from 0 and its position can be computed.
    for (int i = 0; i < COUNT; ++i) fs::create_directory(home.root / "Pictures" / "gamma" / fmt::format("d{:05}", i));
    FolderSidebar f({}, 800, home.root.string());
    SidebarApp& s = f.s;
    const std::string gamma = home / "Pictures/gamma";
    set_local_open(s.app.kit(), home / "Pictures", home / "Pictures", true);
    set_local_open(s.app.kit(), home / "Pictures", gamma, true);
    // Pictures and gamma must be open for the long level to show. Row 600 is open as well, so that
    // a row out of view adds height through its child.
    set_local_open(s.app.kit(), home / "Pictures", gamma + "/d00600", true);
    fs::create_directory(gamma + "/d00600/child");
    settle(s);
    const std::size_t drawn = rows_below(s, gamma).size();
    EXPECT_GT(drawn, 5u);
    EXPECT_LT(drawn, 40u) << "rows out of view cost nothing";
    // From this row to the next header it must be 29 × (1200 + 2) + 10 = 34,868 points, although
    // fewer than 40 of the rows are drawn. Rows left out must still take up their space.
    const float first = s.at("source:local:" + gamma + "/d00000")->y;
    const auto below = s.at("sidebarSection:byDate");
    ASSERT_TRUE(below);
    // Every row keeps its height: the listing, the open row's child, then the Home place and the
    // space above the next header.
    EXPECT_FLOAT_EQ(below->y - first, 29.0f * (COUNT + 2) + 10);

    // Scrolled to the open row in the middle: it and its child are drawn there.
    const float to = first + 29.0f * 600 - 200;
    const auto all = s.at("source:all");
    // The pointer is first moved over the list so that the wheel acts on it. Scrolling by "to"
    // brings row 600 to first + 17,400 - to = 200, well inside the view.
    s.frame({shell::PointerMoved{all->x + 40, all->y + 100}, shell::MouseWheel{0, -to, {}, std::nullopt}});
    settle(s);
    EXPECT_TRUE(s.at("source:local:" + gamma + "/d00600/child"));
    EXPECT_TRUE(s.at("source:local:" + gamma + "/d00599"));
    EXPECT_FALSE(s.at("source:local:" + gamma + "/d00000"));
    // The child sits exactly one row height below its parent, so the position stays right when the
    // rows above are skipped.
    EXPECT_FLOAT_EQ(s.at("source:local:" + gamma + "/d00600/child")->y - s.at("source:local:" + gamma + "/d00600")->y, 29.0f);
}

}  // namespace
}  // namespace zorva::ui::panels::left
