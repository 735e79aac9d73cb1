// The profile browser: its groups and cells, their geometry and star, thumbnails as variant
// renders the bridge keeps, the hover preview that survives gaps and ends outside, and what a
// click, a star and the context menu send.

#include <fmt/format.h>

#include "fixtures/counted_renders.h"
#include "panels/edit/edit_fixture.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/ui/panels/profiles/profiles.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui::profile_browser {
namespace {

using namespace testing_support::edit_panel;
namespace profiles = panels::profiles;

// Draws the profile browser alone in an edit panel. Tests move the pointer or click named widgets,
// then read `sent`, the app's state or the registered names. The two setup frames run before
// `sent` is cleared, so a test can compare the complete list of what its own actions sent.
struct Browser : EditPanel {
    Browser() : EditPanel({Kind::Jpeg}, 4200) {
        app.state().right = state::RightPanel::Profiles;
        draw_with([this](kit::Ui& ui) { profiles::show(app, ui, photo); });
        frames(2);
        sent.clear();
    }
    // The same move goes out in two frames, so a caption read afterwards comes from a frame that
    // began with the pointer already in place.
    void hover_at(kit::Pos2 p) {
        frame({shell::PointerMoved{p.x, p.y}});
        frame({shell::PointerMoved{p.x, p.y}});
    }
    void hover(std::string_view name) { hover_at(widget(name).rect.center()); }
    std::optional<std::string> caption() const {
        const auto& h = app.panel_state().loupe.hover_preview_next;
        return h ? std::optional(h->label) : std::nullopt;
    }
    // The pointer arrives in a frame of its own, press and release then share one, and a last
    // frame without events lets the result be drawn before a test looks for it.
    void click_at(kit::Pos2 p, shell::Button button = shell::Button::primary) {
        frame({shell::PointerMoved{p.x, p.y}});
        frame({shell::PointerButton{p.x, p.y, button, true, {}}, shell::PointerButton{p.x, p.y, button, false, {}}});
        frame();
    }
};

TEST(ProfileBrowser, CellGeometry) {
    const struct {
        // `width` is the panel's, the rest what it should give. At 270 the cell is (270 - 52) / 2
        // = 109, the row 82 + 30 = 112, and the second cell starts at 22 + 109 + 8 = 139. At 132
        // the cell is exactly the floor of 40, so 100 and 0 give the same numbers.
        float width;
        float cell, thumb, row, second;
    } cases[] = {
        {270, 109, 82, 112, 139},  // 81.75 rounds up
        {300, 124, 93, 123, 154},
        {132, 40, 30, 60, 70},  // at the floor
        {100, 40, 30, 60, 70},
        {0, 40, 30, 60, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const profiles::CellGeometry g = profiles::cell_geometry(c.width);
        EXPECT_EQ(g.width, c.cell);
        EXPECT_EQ(g.thumb_height, c.thumb);
        EXPECT_EQ(g.row_height, c.row);
        EXPECT_EQ(g.first_x, 22);
        EXPECT_EQ(g.second_x, c.second);
    }
    // 0.75 × 110 = 82.5: halves away from zero.
    EXPECT_EQ(profiles::cell_geometry(272).thumb_height, 83);
}

TEST(ProfileBrowser, StarSquareEdgesCount) {
    // A 20 by 20 square set 3 in from the cell's top right corner: its right edge is 100 + 109 - 3
    // = 206, its left 186, its top 200 + 3 = 203.
    const kit::Rect star = profiles::star_square({100, 200}, 109);
    EXPECT_EQ(star, (kit::Rect{{186, 203}, {206, 223}}));
    const struct {
        kit::Pos2 p;
        bool on;
    } cases[] = {
        {{186, 203}, true}, {{206, 223}, true}, {{196, 213}, true}, {{185.9f, 210}, false},
        {{206.1f, 210}, false}, {{196, 202.9f}, false}, {{196, 223.1f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(profiles::on_star(star, c.p), c.on) << c.p.x << "," << c.p.y;
}

TEST(ProfileBrowser, WithProfileIdKeepsTheCurrentAmount) {
    develop::settings::DevelopSettings d;
    d.profile.id = "bn.vivid";
    // 40 differs from the 100 that a change of profile brings, so keeping the amount and resetting
    // it can be told apart.
    d.profile.amount = 40;
    EXPECT_EQ(profiles::with_profile_id(d, "bn.vivid").profile.amount, 40);
    const auto other = profiles::with_profile_id(d, "bn.mono");
    EXPECT_EQ(other.profile.id, "bn.mono");
    EXPECT_EQ(other.profile.amount, 100);
}

TEST(ProfileBrowser, GroupsAndRegisteredNames) {
    struct Case {
        const char* name;
        std::vector<std::string> favorites;
        bool luts;
        std::vector<std::string> headers;
    };
    const std::vector<std::string> looks{"profileGroup:Basic", "profileGroup:Film", "profileGroup:Cinematic",
                                         "profileGroup:Muted", "profileGroup:B&W"};
    const auto with = [&](std::vector<std::string> head, std::vector<std::string> tail = {}) {
        head.insert(head.end(), looks.begin(), looks.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"no favourites, no imports", {}, false, with({})},
        {"a deleted favourite alone shows no group", {"lut:gone"}, false, with({})},
        {"favourites and imports", {"bn.vivid"}, true,
         with({"profileGroup:Favorites"}, {"profileGroup:lut:A", "profileGroup:lut:a", "profileGroup:lut:b"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        if (c.luts) {
            // The third argument is the group. They are added as b, A, a and expected as A, a, b:
            // groups are sorted, not kept in order of import, and names that differ in case alone
            // stay separate.
            b.add_lut("lut:1", "One", "b");
            b.add_lut("lut:2", "Two", "A");
            b.add_lut("lut:3", "Three", "a");
        }
        b.app.session().library.profile_favorites = c.favorites;
        b.frames(2);
        EXPECT_EQ(b.names("profileGroup:"), c.headers);
        // A favourite whose profile no longer exists gets no cell, so `lut:gone` adds 0. With one
        // favourite and three imports the total is 22 + 1 + 3 = 26.
        const std::size_t favorites = c.favorites == std::vector<std::string>{"bn.vivid"} ? 1 : 0;
        EXPECT_EQ(b.names("profileCell:").size(), 22 + favorites + (c.luts ? 3 : 0));
    }
    // A favourite shown twice, under names of its own.
    Browser b;
    b.app.session().library.profile_favorites = {"bn.vivid"};
    b.frames(2);
    for (const char* n : {"profileCell:fav:bn.vivid", "profileCell:bn.vivid", "profileStar:fav:bn.vivid",
                          "profileStar:bn.vivid"})
        EXPECT_TRUE(b.has(n)) << n;
    // The favourites' cells come first, then the looks in table order.
    const auto cells = b.names("profileCell:");
    EXPECT_EQ(cells[0], "profileCell:fav:bn.vivid");
    // The favourite's cell at index 0 shifts the built-in looks by one, hence `i + 1`.
    for (std::size_t i = 0; i < engine::presets::BUILTIN_PROFILES.size(); ++i)
        EXPECT_EQ(cells[i + 1], fmt::format("profileCell:{}", engine::presets::BUILTIN_PROFILES[i].id));
}

TEST(ProfileBrowser, ACellsRectanglesFollowTheGeometry) {
    Browser b;
    const auto& first = b.widget("profileCell:bn.color").rect;
    const auto& second = b.widget("profileCell:bn.neutral").rect;
    const auto& third = b.widget("profileCell:bn.vivid").rect;
    // 270 has to match the width the fixture's panel is drawn at, or the positions below are off.
    // The sensing rectangle is 82 + 24 = 106 high in a row of 112, which leaves a gap of 6 between
    // rows.
    const profiles::CellGeometry g = profiles::cell_geometry(270);
    EXPECT_EQ(first.min.x, 22);
    EXPECT_EQ(second.min.x, 22 + g.width + 8);
    EXPECT_EQ(first.width(), g.width);
    EXPECT_EQ(first.height(), g.thumb_height + 24) << "the sensing rectangle takes the label";
    EXPECT_EQ(third.min.y - first.min.y, g.row_height);
    EXPECT_EQ(b.widget("profileStar:bn.color").rect, profiles::star_square(first.min, g.width));
}

TEST(ProfileBrowser, ThumbnailsAreVariantRendersRenderedOncePerSettings) {
    Browser b;
    const auto counted = testing_support::count_renders(b.app);
    b.frames(1);
    testing_support::take_renders(b.app);
    // The base for the counts below: still 22 after idle frames, 44 after a settings change, and
    // 66 - 4 = 62 once the four cells of the closed Film group drop out.
    const int first = counted->count();
    EXPECT_EQ(first, 22) << "one render per cell";
    // Keyed by photo, the cell's settings and size 256.
    std::set<std::uint64_t> want;
    // The expected keys come from the same kind of variant call, on the document's settings with
    // the profile swapped. Comparing sets catches a missing key and a foreign one alike; how often
    // something was rendered is left to the counts.
    for (const auto& look : engine::presets::BUILTIN_PROFILES)
        want.insert(engine::RenderJobs{b.app.session()}.variant(b.photo, profiles::with_profile_id(b.doc(), look.id), 256)->key);
    std::set<std::uint64_t> got;
    for (const auto& [key, n] : counted->keys()) got.insert(key);
    EXPECT_EQ(got, want);
    b.frames(5);
    testing_support::take_renders(b.app);
    EXPECT_EQ(counted->count(), first) << "nothing new while nothing changes";
    ASSERT_TRUE(b.app.run_typed("develop.set", {{"control", "light.exposure"}, {"value", 0.5}}));
    b.frames(1);
    testing_support::take_renders(b.app);
    EXPECT_EQ(counted->count(), 2 * first) << "all of them again after a settings change";
    // A closed group asks for nothing.
    b.click("profileGroup:Film");
    ASSERT_TRUE(b.app.run_typed("develop.set", {{"control", "light.exposure"}, {"value", 0.7}}));
    b.frames(1);
    testing_support::take_renders(b.app);
    EXPECT_EQ(counted->count(), 3 * first - 4);
    EXPECT_FALSE(b.has("profileCell:bn.film.warm-print"));
}

TEST(ProfileBrowser, HoverPreviewSurvivesGapsAndHeadersAndEndsOutside) {
    Browser b;
    b.hover("profileCell:bn.vivid");
    EXPECT_EQ(b.caption(), "Profile: Vivid");
    const auto& preview = *b.app.panel_state().loupe.hover_preview_next;
    // The preview carries the document's whole settings with the profile replaced, not just a
    // profile id.
    EXPECT_EQ(*preview.settings, profiles::with_profile_id(b.doc(), "bn.vivid"));
    // The gap between the two cells of a row, a header, a star: the last profile stays.
    const kit::Rect left = b.widget("profileCell:bn.vivid").rect, right = b.widget("profileCell:bn.landscape").rect;
    b.hover_at({(left.max.x + right.min.x) / 2, left.center().y});
    EXPECT_EQ(b.caption(), "Profile: Vivid") << "gap";
    b.hover("profileGroup:Film");
    EXPECT_EQ(b.caption(), "Profile: Vivid") << "header";
    b.hover("profileStar:bn.mono");
    EXPECT_EQ(b.caption(), "Profile: Vivid") << "a star sets no preview of its own";
    b.hover("profileCell:bn.mono");
    EXPECT_EQ(b.caption(), "Profile: Monochrome");
    // Outside the browser's area the preview ends, and does not come back inside a gap.
    b.hover_at({600, 600});
    EXPECT_FALSE(b.caption());
    // This point kept the preview alive before. Now nothing is remembered: a gap can prolong a
    // preview but not start one.
    b.hover_at({(left.max.x + right.min.x) / 2, left.center().y});
    EXPECT_FALSE(b.caption());
    // Resting on the current profile's cell forgets the last one.
    b.hover("profileCell:bn.mono");
    b.hover("profileCell:bn.color");
    EXPECT_FALSE(b.caption());
    b.hover("profileGroup:Film");
    EXPECT_FALSE(b.caption());
}

TEST(ProfileBrowser, ClicksStarsAndTheContextMenu) {
    Browser b;
    b.add_lut("lut:1", "One", "Mine");
    // An amount other than 100 is needed, as it makes the reset on applying bn.mono visible in the
    // stored settings.
    b.set_profile("bn.vivid", 40);
    // The current profile's thumbnail does nothing; its star toggles the favourite.
    b.click("profileCell:bn.vivid");
    EXPECT_TRUE(b.sent.empty());
    b.click("profileStar:bn.vivid");
    EXPECT_EQ(b.sent, (std::vector<testing_support::Sent>{{"profile.favorite", {{"id", "bn.vivid"}}}}));
    b.sent.clear();
    b.frames(1);
    EXPECT_TRUE(b.has("profileStar:fav:bn.vivid"));
    // Another profile applies at full amount and forgets the hovered one.
    b.click("profileCell:bn.mono");
    EXPECT_EQ(b.sent, (std::vector<testing_support::Sent>{{"develop.profile", {{"id", "bn.mono"}, {"amount", 100}}}}));
    EXPECT_EQ(b.stored().profile.amount, 100);
    b.sent.clear();
    // A header keeps a remembered preview, as the hover test shows, so an empty caption here means
    // the click itself cleared it.
    b.hover("profileGroup:Film");
    EXPECT_FALSE(b.caption()) << "applying ends the remembered preview";
    // The context menu is only an imported profile's.
    b.click("profileCell:bn.film.warm-print", shell::Button::secondary);
    EXPECT_FALSE(b.has("profileMenu:deleteImported"));
    // Escape and a further frame clear away what the secondary click on the built-in look may have
    // opened, before the next menu is tried.
    b.frame({shell::Key{GLFW_KEY_ESCAPE, true, false, {}}});
    b.frames(1);
    b.click("profileCell:lut:1", shell::Button::secondary);
    ASSERT_TRUE(b.has("profileMenu:deleteImported"));
    b.click("profileMenu:deleteImported");
    // The menu item sends no deletion of its own, just the dialog's command with the kind and the
    // id.
    EXPECT_EQ(b.sent,
              (std::vector<testing_support::Sent>{{"dialog.deletePreset", {{"kind", "profile"}, {"id", "lut:1"}}}}));
}

TEST(ProfileBrowser, CurrentProfileRowAmountSliderAndBack) {
    Browser b;
    EXPECT_FALSE(b.has("slider:profile.amount")) << "the default profile has no amount";
    b.set_profile("bn.vivid", 40);
    EXPECT_TRUE(b.has("slider:profile.amount"));
    // Going back changes interface state alone; the empty `sent` shows that no command goes with
    // it.
    b.click("icon:profilesBack");
    EXPECT_EQ(b.app.state().right, state::RightPanel::Edit);
    EXPECT_TRUE(b.sent.empty());
}

}  // namespace
}  // namespace zorva::ui::profile_browser
