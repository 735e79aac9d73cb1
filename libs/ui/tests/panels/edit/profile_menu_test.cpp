// The profile menu: its sections and their order from the session's lists, the looks' and
// imported profiles' sub-menus, the favourite toggle, the hover preview and the one command a
// click sends.

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/engine/presets/develop_presets.h"

namespace zorva::ui::edit_profile_menu {
namespace {

using namespace testing_support::edit_panel;

// The menu's content drawn in the panel's place, for the photo's stored settings.
struct Menu : EditPanel {
    // Two frames let the menu draw itself before anything is looked up. Clearing `sent` last means
    // a test that expects exactly one command counts only those its own click caused.
    Menu() {
        draw_with([this](kit::Ui& ui) { panels::edit::profile_menu(app, ui, doc()); });
        frames(2);
        sent.clear();
    }
    // The label is found through the rectangle: `widget(name)` gives where the entry lies, and the
    // toolkit's widget with exactly the same rectangle and a known role supplies the text. An
    // empty string means nothing matched.
    std::string label_of(std::string_view name) const {
        const kit::Rect r = widget(name).rect;
        for (const auto& w : app.kit().widgets())
            if (w.rect == r && w.role != kit::Role::Unknown) return w.label;
        return "";
    }
    // Uses the same rectangle match as `label_of`. False stands both for "not selected" and for
    // "no such widget", so only a true result proves that the entry was found.
    bool selected(std::string_view name) const {
        const kit::Rect r = widget(name).rect;
        for (const auto& w : app.kit().widgets())
            if (w.rect == r && w.role != kit::Role::Unknown) return w.selected;
        return false;
    }
    // The same move is sent on two frames, so the state read afterwards comes from a frame that
    // began with the pointer already over the entry.
    void hover(std::string_view name) {
        const kit::Pos2 c = widget(name).rect.center();
        frame({shell::PointerMoved{c.x, c.y}});
        frame({shell::PointerMoved{c.x, c.y}});
    }
};

// Each case compares the complete list of top-level names, so a wrong order, a missing entry and
// an extra one all fail.
TEST(ProfileMenu, SectionsAndSubMenusInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> favorites, recents;
        std::vector<std::string> want;  // the top level's registered names
    };
    const std::vector<std::string> groups{"profileMenu:groupMenu:Basic", "profileMenu:groupMenu:Film",
                                          "profileMenu:groupMenu:Cinematic", "profileMenu:groupMenu:Muted",
                                          "profileMenu:groupMenu:B&W"};
    // Only the head differs between cases. The five built-in groups, three imported groups and two
    // closing commands follow it, so "neither list" expects 10 names and "both" expects 3 + 10 =
    // 13.
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), groups.begin(), groups.end());
        // The imported groups are added in the order b, A, a, A but expected as A, a, b. The menu
        // therefore orders them itself, keeps names that differ only in case apart, and lists A
        // once although it holds two profiles.
        for (const char* g : {"A", "a", "b"}) head.push_back(fmt::format("profileMenu:lutGroupMenu:{}", g));
        head.push_back("profileMenu:toggleFavorite");
        head.push_back("profileMenu:browse");
        return head;
    };
    const Case cases[] = {
        {"neither list", {}, {}, with({})},
        {"favourites only, an unknown one skipped",
         {"bn.vivid", "lut:gone", "bn.bw.sepia"},
         {},
         with({"profileMenu:fav:bn.vivid", "profileMenu:fav:bn.bw.sepia"})},
        {"recent only", {}, {"lut:two", "bn.mono"}, with({"profileMenu:recent:lut:two", "profileMenu:recent:bn.mono"})},
        {"both",
         {"bn.color"},
         {"bn.color", "lut:one"},
         with({"profileMenu:fav:bn.color", "profileMenu:recent:bn.color", "profileMenu:recent:lut:one"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m;
        // Groups b, A and a, two profiles in one of them.
        m.add_lut("lut:one", "One", "b");
        m.add_lut("lut:two", "Two", "A");
        m.add_lut("lut:three", "Three", "a");
        m.add_lut("lut:four", "Four", "A");
        // The lists are written straight into the session after the menu was first drawn, so the
        // frames below are needed before the names reflect them.
        m.app.session().library.profile_favorites = c.favorites;
        m.app.session().library.profile_recents = c.recents;
        m.frames(2);
        std::vector<std::string> top;
        // The closing colon in the filter matters: "profileMenu:group:" marks an entry inside a
        // sub-menu, while "profileMenu:groupMenu:Film" does not begin with it and stays in the
        // list.
        for (const auto& n : m.names("profileMenu:"))
            if (!n.starts_with("profileMenu:group:")) top.push_back(n);
        EXPECT_EQ(top, c.want);
    }
}

// The expected entries follow neither their ids nor their names alphabetically. In the imported
// group A, "Two" comes before "Four" because it was added first, and "One" is absent because it
// belongs to group b.
TEST(ProfileMenu, SubMenusListTheirProfilesInOrder) {
    const struct {
        const char* button;
        std::vector<std::string> entries;
    } cases[] = {
        {"profileMenu:groupMenu:Film",
         {"profileMenu:group:bn.film.warm-print", "profileMenu:group:bn.film.cool-fade",
          "profileMenu:group:bn.film.golden-hour", "profileMenu:group:bn.film.faded-slide"}},
        {"profileMenu:groupMenu:B&W",
         {"profileMenu:group:bn.bw.mono-rich", "profileMenu:group:bn.bw.red-filter", "profileMenu:group:bn.bw.soft",
          "profileMenu:group:bn.bw.sepia"}},
        {"profileMenu:lutGroupMenu:A", {"profileMenu:group:lut:two", "profileMenu:group:lut:four"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh menu for each case means the only open sub-menu is the one clicked here, so the
        // shared "profileMenu:group:" prefix picks out its entries alone.
        Menu m;
        m.add_lut("lut:two", "Two", "A");
        m.add_lut("lut:one", "One", "b");
        m.add_lut("lut:four", "Four", "A");
        m.frames(2);
        EXPECT_TRUE(m.names("profileMenu:group:").empty()) << "closed sub-menus list nothing";
        m.click(c.button);
        m.frames(1);
        EXPECT_EQ(m.names("profileMenu:group:"), c.entries);
    }
}

// Six profiles are noted as used and five are shown, newest first, so bn.color, the first one
// noted, drops out.
TEST(ProfileMenu, RecentShowsWhatResolvesOfAtMostFive) {
    Menu m;
    for (const char* id : {"bn.color", "bn.neutral", "bn.vivid", "bn.landscape", "bn.portrait", "bn.mono"})
        engine::DevelopPresets{m.app.session()}.note_profile_used(id);
    m.frames(1);
    EXPECT_EQ(m.names("profileMenu:recent:"),
              (std::vector<std::string>{"profileMenu:recent:bn.mono", "profileMenu:recent:bn.portrait",
                                        "profileMenu:recent:bn.landscape", "profileMenu:recent:bn.vivid",
                                        "profileMenu:recent:bn.neutral"}));
    // Index 1 is bn.portrait, the second newest. Its replacement matches no profile, and the count
    // falls to 4: the gap is not filled with an older profile.
    m.app.session().library.profile_recents[1] = "lut:deleted";
    m.frames(1);
    EXPECT_EQ(m.names("profileMenu:recent:").size(), 4u);
}

// The toggle depends on two things: whether the current profile resolves decides if it is there at
// all, and whether its id is among the favourites decides between "Add" and "Remove".
TEST(ProfileMenu, FavoriteToggleNamesTheCurrentProfile) {
    struct Case {
        const char* name;
        std::string current;
        std::vector<std::string> favorites;
        std::optional<std::string> text;  // none: no toggle
    };
    const Case cases[] = {
        {"not a favourite", "bn.vivid", {}, "Add “Vivid” to Favorites"},
        {"a favourite", "bn.vivid", {"bn.mono", "bn.vivid"}, "Remove “Vivid” from Favorites"},
        {"an imported profile keeps its name", "lut:kept", {}, "Add “Kodak 2383” to Favorites"},
        {"a deleted imported profile", "lut:deleted", {"lut:deleted"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m;
        // Every case gets this look, though just one uses it. "lut:deleted" is never added, so it
        // resolves neither as the current profile nor as a favourite.
        m.add_lut("lut:kept", "Kodak 2383", "Film LUTs");
        m.set_profile(c.current, 100);
        m.app.session().library.profile_favorites = c.favorites;
        m.frames(1);
        // This has to stop the case on failure, because the code below dereferences the text and
        // clicks the toggle.
        ASSERT_EQ(m.has("profileMenu:toggleFavorite"), c.text.has_value());
        EXPECT_TRUE(m.has("profileMenu:browse"));
        if (!c.text) {
            EXPECT_FALSE(m.has("profileMenu:fav:lut:deleted")) << "a favourite that no longer resolves is left out";
            continue;
        }
        EXPECT_EQ(m.label_of("profileMenu:toggleFavorite"), *c.text);
        // Adding and removing send the same command with nothing but the id; both bn.vivid cases
        // expect an identical message although their labels are opposite.
        m.click("profileMenu:toggleFavorite");
        ASSERT_EQ(m.sent.size(), 1u);
        EXPECT_EQ(m.sent[0], (testing_support::Sent{"profile.favorite", {{"id", c.current}}}));
    }
}

TEST(ProfileMenu, HoverPreviewsAnotherProfileAtFullAmount) {
    Menu m;
    // An amount of 40 differs from the 100 expected in the preview, so a preview that merely kept
    // the photo's amount would be noticed.
    m.set_profile("bn.vivid", 40);
    m.app.session().library.profile_favorites = {"bn.vivid", "bn.bw.sepia"};
    m.frames(1);
    EXPECT_TRUE(m.selected("profileMenu:fav:bn.vivid")) << "the current profile is shown selected";
    m.hover("profileMenu:fav:bn.vivid");
    EXPECT_FALSE(m.app.panel_state().loupe.hover_preview_next) << "the current profile's own entry previews nothing";
    m.hover("profileMenu:fav:bn.bw.sepia");
    // This is a reference to live panel state, not a copy. It holds the hover's result because no
    // further frame is drawn before the checks.
    const auto& preview = m.app.panel_state().loupe.hover_preview_next;
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->label, "Profile: Sepia Tone");
    EXPECT_EQ(preview->settings->profile.id, "bn.bw.sepia");
    EXPECT_EQ(preview->settings->profile.amount, 100) << "previewed at full strength whatever the photo's amount";
    // Putting the photo's profile back into a copy of the previewed settings leaves any other
    // difference visible, so one comparison covers the whole document.
    auto rest = *preview->settings;
    rest.profile = m.doc().profile;
    EXPECT_EQ(rest, m.doc()) << "the rest of the document is the photo's";
    EXPECT_TRUE(m.sent.empty());
}

// The command carries only the id, so the 40 found in the stored settings afterwards must be the
// photo's earlier amount.
TEST(ProfileMenu, ClickAppliesKeepingTheAmount) {
    struct Case {
        const char* name;
        const char* entry;
        std::string id;
    };
    const Case cases[] = {
        {"another profile", "profileMenu:fav:bn.mono", "bn.mono"},
        {"the current one runs it too", "profileMenu:fav:bn.vivid", "bn.vivid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m;
        m.set_profile("bn.vivid", 40);
        m.app.session().library.profile_favorites = {"bn.vivid", "bn.mono"};
        m.frames(1);
        m.click(c.entry);
        ASSERT_EQ(m.sent.size(), 1u);
        EXPECT_EQ(m.sent[0], (testing_support::Sent{"develop.profile", {{"id", c.id}}}));
        EXPECT_EQ(m.stored().profile.id, c.id);
        EXPECT_EQ(m.stored().profile.amount, 40);
        // The applied profile leads the recent list, also when it was already the current one.
        EXPECT_EQ(m.app.session().library.profile_recents.front(), c.id);
    }
}

// Both the command and its effect are checked: one "panel.profiles" is sent, and the right panel
// has switched by the time `click` returns.
TEST(ProfileMenu, BrowseOpensTheBrowser) {
    Menu m;
    m.click("profileMenu:browse");
    ASSERT_EQ(m.sent_ids(), (std::vector<std::string>{"panel.profiles"}));
    EXPECT_EQ(m.app.state().right, state::RightPanel::Profiles);
}

// Uses the plain `EditPanel` instead of `Menu`, so the menu appears only if a click on the profile
// row opens it. The first built-in group and the closing browse entry stand for the whole content.
TEST(ProfileMenu, OpensFromTheProfileRow) {
    EditPanel p;
    p.click("dropdown:profile");
    p.frames(1);
    EXPECT_TRUE(p.has("profileMenu:groupMenu:Basic"));
    EXPECT_TRUE(p.has("profileMenu:browse"));
}

}  // namespace
}  // namespace zorva::ui::edit_profile_menu
