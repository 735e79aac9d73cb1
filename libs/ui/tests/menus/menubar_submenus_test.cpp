// The computed submenus of File, Edit, View and Photo in the states their edge cases name.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/menu_state.h"
#include "zorva/engine/cmd/library/previews.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menubar.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui::menubar {
namespace {

using nlohmann::json;
using Kind = MenuNode::Kind;
namespace zm = catalog::model;

// Returns a snapshot: after changing the app's state a test has to call this again to see the
// effect. An unknown title records a failure and yields an empty list, so the test itself goes on.
std::vector<MenuNode> sub_children(ZorvaApp& app, std::string_view title) {
    auto nodes = expanded(app, title);
    EXPECT_TRUE(nodes) << title;
    return nodes ? *nodes : std::vector<MenuNode>{};
}

// Separators become "---", so one comparison of lists covers wording, order and grouping together.
std::vector<std::string> sub_labels(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n.kind == Kind::separator ? "---" : std::string(n.label));
    return out;
}

// Returns a reference into the given list, so callers keep that list in a local variable. The
// first match wins; a missing label throws, which ends the test as failed instead of handing back
// a made-up node.
const MenuNode& sub_labelled(const std::vector<MenuNode>& nodes, std::string_view label) {
    for (const auto& n : nodes)
        if (n.label == label) return n;
    throw std::runtime_error("no node " + std::string(label));
}

// Parsing lets tests compare values, whatever the spacing or key order of the stored text. An
// entry without params gives a JSON null, which equals none of the expected objects.
json sub_params(const MenuNode& n) { return n.params ? zorva::json::parse_text(*n.params) : json(); }

// Keeps menu order, so a menu with several independent groups of choices shows one mark per group,
// as in {"File Size", "Descending", "Group by Month"}.
std::vector<std::string> sub_checked_labels(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes)
        if (n.checked == true) out.push_back(std::string(n.label));
    return out;
}

TEST(Submenus, OnlyTheKnownTitlesHaveComputedChildren) {
    ZorvaApp app = testing_support::menu_state_app(false);
    for (std::string_view title : {"Sort", "Previews", "Set Flag", "Grid Info", "Select by", "Set Rating", "Appearance",
                                   "Tool Overlay", "Add to Album", "Loupe Overlay", "Set Color Label", "Metadata Preset",
                                   "Sidebar Sections", "Import from Device", "Export with Preset", "Open Recent Library"})
        EXPECT_TRUE(expanded(app, title)) << title;
    // "sort" in lower case is here on purpose: titles are matched exactly, and "Sort" above is
    // known.
    for (std::string_view title : {"Stack", "Photo Merge", "Tools", "sort", "Language"})
        EXPECT_FALSE(expanded(app, title)) << title;
}

TEST(FileSubmenus, PreviewsFollowSelectionSettingAndBuild) {
    ZorvaApp app = testing_support::menu_state_app(false);
    // A single selected photo still gives the "(Visible)" wording; two are needed for
    // "(Selected)", as the second half shows.
    app.session().library.view.selection = {zm::PhotoId{1}};
    auto nodes = sub_children(app, "Previews");
    EXPECT_EQ(sub_labels(nodes), (std::vector<std::string>{"Build Standard-Sized Previews (Visible)",
                                                       "Build 1:1 Previews (Visible)", "Stop Building Previews", "---",
                                                       "Build Smart Previews (Visible)", "Discard Smart Previews (Visible)",
                                                       "---", "Discard Preview Cache"}));
    // The edge sent for standard previews follows the preview limit in the settings: once that is
    // 1600, the same entry sends 1600.
    EXPECT_EQ(sub_params(nodes[0]), (json{{"size", "standard"}, {"edge", 2560}}));
    EXPECT_FALSE(nodes[4].enabled) << "a library in memory has no smart-preview folder";

    app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{3}};
    app.state().settings.preview_limit = 1600;
    // A build object that merely exists counts as a running build, even one that has done nothing.
    // It turns off the entries that would start another and leaves stopping and clearing the cache
    // available.
    app.session().preview_build = std::make_shared<engine::cmd::previews::PreviewBuild>();
    nodes = sub_children(app, "Previews");
    EXPECT_EQ(nodes[1].label, "Build 1:1 Previews (Selected)");
    EXPECT_EQ(sub_params(nodes[0]), (json{{"size", "standard"}, {"edge", 1600}}));
    std::vector<std::string> enabled;
    for (const auto& n : nodes)
        if (n.kind == Kind::item && n.enabled) enabled.push_back(std::string(n.label));
    EXPECT_EQ(enabled, (std::vector<std::string>{"Stop Building Previews", "Discard Preview Cache"}));
}

TEST(FileSubmenus, ExportPresetsUserOnesApart) {
    ZorvaApp app = testing_support::menu_state_app(false);
    auto nodes = sub_children(app, "Export with Preset");
    const auto got = sub_labels(nodes);
    const auto web = std::ranges::find(got, "Web 2048");
    // Must stop the test on failure, because the next check steps back from this position and
    // would otherwise look at an unrelated label.
    ASSERT_NE(web, got.end());
    EXPECT_EQ(*(web - 1), "---") << "the user's presets after one separator";
    EXPECT_NE(got.front(), "---");
    EXPECT_EQ(sub_params(sub_labelled(nodes, "Web 2048")), (json{{"preset", "Web 2048"}, {"background", true}}));
    EXPECT_EQ(nodes.back().label, "Delete Preset");
    // Only the user's own preset can be deleted. The presets listed before the separator do not
    // appear here.
    EXPECT_EQ(sub_labels(nodes.back().children), (std::vector<std::string>{"Web 2048…"}));
    EXPECT_EQ(sub_params(nodes.back().children[0]), (json{{"kind", "export"}, {"name", "Web 2048"}}));

    // Selection and active photo are both cleared, so that no photo remains which an export could
    // take.
    app.session().library.view.selection.clear();
    app.session().library.view.active.reset();
    nodes = sub_children(app, "Export with Preset");
    // Walks the top level only. The entry nested under Delete Preset follows another rule and is
    // checked separately below.
    for (const auto& n : nodes)
        if (n.kind == Kind::item) EXPECT_FALSE(n.enabled) << n.label;
    EXPECT_TRUE(nodes.back().children[0].enabled) << "deleting needs no photo";
}

TEST(FileSubmenus, RecentLibrariesAndDevices) {
    ZorvaApp app = testing_support::menu_state_app(false);
    auto nodes = sub_children(app, "Open Recent Library");
    ASSERT_EQ(nodes.size(), 4u);
    // The label is the folder's own name followed by its parent, so /usr/share reads "share —
    // /usr".
    EXPECT_EQ(nodes[0].label, "share — /usr");
    EXPECT_EQ(nodes[1].label, "Gone Library — /nowhere");
    EXPECT_FALSE(nodes[0].enabled) << "missing until the folder question is answered";
    // Whether a folder exists is not known at once. Settling the app lets the answer arrive, after
    // which the list is computed again: /usr/share is found and the other folder is not.
    const auto tree = testing_support::settled_tree(app, testing_support::written_entries());
    nodes = sub_children(app, "Open Recent Library");
    EXPECT_TRUE(nodes[0].enabled);
    EXPECT_FALSE(nodes[1].enabled) << "a folder that is gone";
    EXPECT_EQ(nodes[0].checked, false) << "a library in memory is none of them";
    EXPECT_EQ(sub_labels(nodes).back(), "Clear Recent Libraries");
    EXPECT_TRUE(nodes.back().enabled);

    // An import task that is merely present blocks switching libraries. It is removed again below
    // so that the later steps start without one.
    app.app_tasks().imports.task.emplace();
    nodes = sub_children(app, "Open Recent Library");
    EXPECT_FALSE(nodes[0].enabled) << "no switching while an import runs";
    EXPECT_TRUE(nodes.back().enabled) << "clearing the list still can";
    app.app_tasks().imports.task.reset();

    app.session().library.storage.emplace();
    app.session().library.storage->folder = "/usr/share";
    app.session().library.storage->persistent = true;
    // The trailing slash makes the first entry differ from the open folder as text, yet it must
    // still be marked as the current library. "/usr" is only a parent of that folder, so sharing
    // the start of the path is not enough for a mark.
    app.state().settings.recent_libraries = {"/usr/share/", "/usr"};
    nodes = sub_children(app, "Open Recent Library");
    EXPECT_EQ(nodes[0].checked, true) << "compared by components";
    EXPECT_EQ(nodes[1].checked, false);
    app.session().library.storage.reset();

    // With nothing to list, the clearing entry disappears too and a single disabled line takes the
    // place of the whole menu.
    app.state().settings.recent_libraries.clear();
    nodes = sub_children(app, "Open Recent Library");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].label, "No Recent Libraries");
    EXPECT_FALSE(nodes[0].enabled);

    nodes = sub_children(app, "Import from Device");
    ASSERT_EQ(nodes.size(), 1u) << "no card in the test machine";
    EXPECT_EQ(nodes[0].label, "No Camera or Card Found");
    EXPECT_FALSE(nodes[0].enabled);
    // The line is a notice and not a command, so it carries no params.
    EXPECT_FALSE(nodes[0].params);
}

TEST(EditSubmenus, SelectBy) {
    ZorvaApp app = testing_support::menu_state_app(false);
    const auto nodes = sub_children(app, "Select by");
    EXPECT_EQ(sub_labels(nodes),
              (std::vector<std::string>{"Picks", "Rejects", "Unflagged", "---", "★ and higher", "★★ and higher",
                                        "★★★ and higher", "★★★★ and higher", "★★★★★ and higher", "Unrated", "---",
                                        "Red Label", "Yellow Label", "Green Label", "Blue Label", "Purple Label"}));
    // Positions count separators: 0 to 2 are flags, 4 to 8 the star steps, 9 is Unrated and 11 to
    // 15 the colours. Unrated has to ask for equality, since a rating sent alone means "and
    // higher" and 0 would then match every photo.
    EXPECT_EQ(sub_params(nodes[9]), (json{{"rating", 0}, {"ratingOp", "eq"}}));
    EXPECT_EQ(sub_params(nodes[5]), (json{{"rating", 2}}));
    EXPECT_EQ(sub_params(nodes[15]), (json{{"label", "purple"}}));
    // These entries run a selection and do not show a state, so they carry no mark, and they stay
    // enabled in this app.
    for (const auto& n : nodes)
        if (n.kind == Kind::item) EXPECT_TRUE(n.enabled && !n.checked && !n.shortcut) << n.label;
}

TEST(ViewSubmenus, SortFollowsRandomness) {
    // Passing true gives an app whose view is sorted randomly, which the marks below confirm.
    ZorvaApp app = testing_support::menu_state_app(true);
    auto nodes = sub_children(app, "Sort");
    EXPECT_EQ(nodes.size(), 17u);
    EXPECT_TRUE(sub_labelled(nodes, "Reshuffle").enabled);
    // A random order has no direction, so neither entry can be chosen or marked. Both exist all
    // the same, and the menu keeps its shape.
    for (const char* dir : {"Ascending", "Descending"}) {
        EXPECT_FALSE(sub_labelled(nodes, dir).enabled) << dir;
        EXPECT_FALSE(sub_labelled(nodes, dir).checked) << dir;
    }
    EXPECT_EQ(sub_checked_labels(nodes), (std::vector<std::string>{"Random", "Group by Date: Automatic"}));

    // Only key and grouping change here. Descending is marked afterwards because the direction was
    // already in the sort state and had merely not been shown while the order was random.
    app.session().library.view.sort.key = catalog::query::SortKey::FileSize;
    app.session().library.view.sort.group = catalog::dates::GroupBy::Month;
    nodes = sub_children(app, "Sort");
    EXPECT_FALSE(sub_labelled(nodes, "Reshuffle").enabled);
    EXPECT_EQ(sub_checked_labels(nodes), (std::vector<std::string>{"File Size", "Descending", "Group by Month"}));
    EXPECT_EQ(sub_labelled(nodes, "Ascending").checked, false);
    EXPECT_EQ(sub_params(sub_labelled(nodes, "No Date Groups")), (json{{"group", "none"}}));
}

TEST(ViewSubmenus, SidebarSectionsFollowTheLayout) {
    ZorvaApp app = testing_support::menu_state_app(false);
    auto nodes = sub_children(app, "Sidebar Sections");
    EXPECT_EQ(sub_labels(nodes), (std::vector<std::string>{"Albums", "Local", "By Date", "Folders", "Keywords", "---",
                                                       "Reset Sidebar Sections"}));
    EXPECT_FALSE(nodes.back().enabled) << "the default layout";
    // Collapsing one section is already a departure from the default layout and enough to make the
    // reset available.
    app.state().sidebar.entries[2].collapsed = true;
    EXPECT_TRUE(sub_children(app, "Sidebar Sections").back().enabled);
    // Undone so that the last check depends on order and hiding alone.
    app.state().sidebar.entries[2].collapsed = false;
    // Moves the fourth entry to the front and shifts the first three back by one: Albums, Local,
    // By Date, Folders becomes Folders, Albums, Local, By Date.
    std::rotate(app.state().sidebar.entries.begin(), app.state().sidebar.entries.begin() + 3,
                app.state().sidebar.entries.begin() + 4);
    // After the rotation index 1 is Albums. A hidden section keeps its place in the menu and only
    // loses its mark, so it can be shown again from there.
    app.state().sidebar.entries[1].hidden = true;
    nodes = sub_children(app, "Sidebar Sections");
    EXPECT_EQ(sub_labels(nodes)[0], "Folders");
    EXPECT_EQ(sub_params(nodes[0]), (json{{"section", "folders"}}));
    EXPECT_EQ(nodes[1].checked, false) << "hidden";
    EXPECT_TRUE(nodes.back().enabled);
}

TEST(ViewSubmenus, LoupeOverlayNeedsAnImage) {
    ZorvaApp app = testing_support::menu_state_app(false);
    // A path of blanks counts as no image. With show set to true as well, the test proves that the
    // mark needs a usable path and not just the flag.
    app.state().layout_image.path = "   ";
    app.state().layout_image.show = true;
    auto nodes = sub_children(app, "Loupe Overlay");
    EXPECT_EQ(sub_labels(nodes), (std::vector<std::string>{"Choose Layout Image…", "Show Layout Image", "---", "Opacity 25%",
                                                       "Opacity 50%", "Opacity 75%", "Opacity 100%", "---", "No Matte",
                                                       "Matte 25%", "Matte 50%", "Matte 75%"}));
    // Starts at 1 to leave out Choose Layout Image…, the entry that supplies the missing path.
    for (std::size_t i = 1; i < nodes.size(); ++i)
        if (nodes[i].kind == Kind::item) EXPECT_TRUE(!nodes[i].enabled && nodes[i].checked == false) << nodes[i].label;

    app.state().layout_image.path = "/a.png";
    // Opacity is matched with a small tolerance: 0.749 is 0.001 away from 0.75 and still marks
    // Opacity 75%. The entry itself sends exactly 0.75, not the current value.
    app.state().layout_image.opacity = 0.749f;
    app.state().layout_image.matte = 0.5f;
    nodes = sub_children(app, "Loupe Overlay");
    EXPECT_EQ(sub_checked_labels(nodes), (std::vector<std::string>{"Show Layout Image", "Opacity 75%", "Matte 50%"}));
    EXPECT_EQ(sub_params(sub_labelled(nodes, "Opacity 75%")), (json{{"opacity", 0.75}}));
    // 0.01 away from 0.75 is too far, so no opacity step is marked, while the matte keeps its own
    // mark.
    app.state().layout_image.opacity = 0.74f;
    EXPECT_EQ(sub_checked_labels(sub_children(app, "Loupe Overlay")), (std::vector<std::string>{"Show Layout Image", "Matte 50%"}));
}

TEST(ViewSubmenus, AppearanceGridInfoAndToolOverlay) {
    ZorvaApp app = testing_support::menu_state_app(false);
    app.state().settings.appearance_mode = state::AppearanceMode::Light;
    app.state().settings.dark_theme = state::DarkTheme::Charcoal;
    app.state().settings.light_theme = state::LightTheme::Paper;
    auto nodes = sub_children(app, "Appearance");
    // Mode, dark theme and light theme are three separate choices in one menu. The dark theme
    // stays marked although the light mode is in use.
    EXPECT_EQ(sub_checked_labels(nodes), (std::vector<std::string>{"Light Mode", "Charcoal", "Paper"}));
    EXPECT_EQ(sub_labelled(nodes, "Next Appearance Mode").params, std::nullopt);

    // The state holds a short key, and the menu has to map it to the long label checked below.
    app.state().grid_info = "exposure";
    EXPECT_EQ(sub_checked_labels(sub_children(app, "Grid Info")),
              (std::vector<std::string>{"Exposure (shutter · aperture · ISO)"}));

    app.state().tool_overlay = state::ToolOverlay::Never;
    nodes = sub_children(app, "Tool Overlay");
    EXPECT_EQ(sub_checked_labels(nodes), (std::vector<std::string>{"Never"}));
    EXPECT_EQ(nodes.back().label, "Cycle Tool Overlay");
    // Cycling is a command listed after the modes, so it never takes the mark of a mode.
    EXPECT_FALSE(nodes.back().checked);
}

TEST(PhotoSubmenus, MarksFollowTheActivePhoto) {
    ZorvaApp app = testing_support::menu_state_app(false);
    EXPECT_EQ(sub_checked_labels(sub_children(app, "Set Rating")), (std::vector<std::string>{"★★★"}));
    EXPECT_EQ(sub_checked_labels(sub_children(app, "Set Flag")), (std::vector<std::string>{"Pick"}));
    auto colours = sub_children(app, "Set Color Label");
    // A colour with a custom name shows that name with the colour in brackets, so the user can
    // still tell which colour it is.
    EXPECT_EQ(sub_checked_labels(colours), (std::vector<std::string>{"Client Pick (Red)"}));
    EXPECT_EQ(sub_labelled(colours, "Yellow").shortcut, "7");
    EXPECT_EQ(sub_labelled(colours, "Purple").shortcut, std::nullopt);

    (void)app.session().library.catalog.apply(catalog::ops::SetLabelName{zm::ColorLabel::Red, std::nullopt});
    // Once the custom name is removed, the label falls back to the plain colour name without
    // brackets.
    EXPECT_EQ(sub_children(app, "Set Color Label")[0].label, "Red");

    // This photo has neither rating nor flag. That is a state of its own and marks None and
    // Unflagged, unlike having no active photo, which marks nothing.
    app.session().library.view.active = zm::PhotoId{3};
    EXPECT_EQ(sub_checked_labels(sub_children(app, "Set Rating")), (std::vector<std::string>{"None"}));
    EXPECT_EQ(sub_checked_labels(sub_children(app, "Set Flag")), (std::vector<std::string>{"Unflagged"}));

    app.session().library.view.active.reset();
    for (const char* title : {"Set Rating", "Set Flag"})
        for (const auto& n : sub_children(app, title)) EXPECT_TRUE(!n.enabled && n.checked == false) << title << n.label;
    // This menu also holds label sets and name editing, which are not about a photo. Filtering by
    // id limits the check to the entries that set a colour.
    for (const auto& n : sub_children(app, "Set Color Label"))
        if (n.id == "photo.label") EXPECT_TRUE(!n.enabled && n.checked == false) << n.label;
}

TEST(PhotoSubmenus, LabelSets) {
    ZorvaApp app = testing_support::menu_state_app(false);
    auto nodes = sub_children(app, "Set Color Label");
    std::vector<std::string> sets;
    for (const auto& n : nodes) {
        if (n.id != "label.applySet") continue;
        sets.push_back(std::string(n.label));
        EXPECT_EQ(n.checked, false) << "no set holds red's custom name";
    }
    // Sets of both origins stand in one sorted list, but deletion below offers only Studio and
    // Wedding, the two that come from the user's preferences.
    EXPECT_EQ(sets, (std::vector<std::string>{"Label Set: Colors", "Label Set: Review", "Label Set: Studio",
                                              "Label Set: Wedding"}));
    EXPECT_EQ(nodes.back().label, "Delete Label Set");
    EXPECT_EQ(sub_labels(nodes.back().children), (std::vector<std::string>{"Studio…", "Wedding…"}));

    app.session().library.prefs.label_sets.clear();
    // Checked after tidy, where neither the delete submenu nor a separator may remain at the end
    // once the user has no sets.
    nodes = tidy(sub_children(app, "Set Color Label"));
    EXPECT_EQ(nodes.back().label, "Edit Label Names…") << "nothing to delete";
}

TEST(PhotoSubmenus, AlbumsSortedAndLocalPhotosBlocked) {
    ZorvaApp app = testing_support::menu_state_app(false);
    // Adds a name that differs from an existing album only in case. Both must stay in the list as
    // separate entries, and the id in the params tells them apart.
    testing_support::add_album(app.session().library.catalog, {5, "alpha", {}, false, {}, false, {}});
    auto nodes = sub_children(app, "Add to Album");
    EXPECT_EQ(sub_labels(nodes), (std::vector<std::string>{"Alpha", "alpha", "beta", "---", "New Album…"}));
    EXPECT_EQ(sub_params(nodes[1]), (json{{"id", 5}}));
    EXPECT_TRUE(nodes[0].enabled && nodes[4].enabled);

    // Photos 10 and 11 exist only as local ones, so a selection of just these two has nothing that
    // can go into an album.
    for (std::uint64_t id : {10, 11}) {
        auto photo = testing_support::menu_photo(id);
        photo.local = true;
        ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::AddPhoto{photo}));
    }
    app.session().library.view.selection = {zm::PhotoId{10}, zm::PhotoId{11}};
    nodes = sub_children(app, "Add to Album");
    ASSERT_GE(nodes.size(), 2u);
    // The reason comes first, as an entry of its own. The block covers the whole menu, New Album…
    // included.
    EXPECT_EQ(nodes[0].label, "Add to My Photos First");
    EXPECT_EQ(nodes[1].kind, Kind::separator);
    for (const auto& n : nodes)
        if (n.kind == Kind::item) EXPECT_FALSE(n.enabled) << n.label;

    // The menu is blocked only if every selected photo is local. With photo 1 added, the selection
    // is mixed and the normal list returns.
    app.session().library.view.selection.push_back(zm::PhotoId{1});
    EXPECT_EQ(sub_children(app, "Add to Album")[0].label, "Alpha") << "one photo of My Photos unblocks";

    // A library without albums lists just the creating entry, with no separator in front of it
    // even before tidy.
    engine::Session empty;
    ZorvaApp bare(std::move(empty), Services{});
    EXPECT_EQ(sub_labels(sub_children(bare, "Add to Album")), (std::vector<std::string>{"New Album…"}));
}

TEST(PhotoSubmenus, MetadataPresets) {
    ZorvaApp app = testing_support::menu_state_app(false);
    auto nodes = sub_children(app, "Metadata Preset");
    EXPECT_EQ(sub_labels(nodes), (std::vector<std::string>{"Copyright 2026", "---", "Save Metadata Preset…", "Delete Preset"}));
    EXPECT_EQ(sub_params(nodes[0]), (json{{"name", "Copyright 2026"}}));
    // Deletion params have the same shape as for export presets; the kind tells the two families
    // apart, so equal names in both cannot be confused.
    EXPECT_EQ(sub_params(nodes[3].children[0]), (json{{"kind", "metadata"}, {"name", "Copyright 2026"}}));
    app.session().library.prefs.metadata_presets.clear();
    // Without presets both the separator and the delete submenu must be gone after tidy, leaving
    // only the entry that saves a new one.
    EXPECT_EQ(sub_labels(tidy(sub_children(app, "Metadata Preset"))), (std::vector<std::string>{"Save Metadata Preset…"}));
}

}  // namespace
}  // namespace zorva::ui::menubar
