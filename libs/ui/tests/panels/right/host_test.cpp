// The tools panel's host: the body each tab value draws, the empty screens by what the library
// holds and shows, the Keywords tab without a photo, fold titles, and the scroll place held
// while the Keywords box changes height out of sight (with the pass that asked for it drawn
// again, its click acting once).

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include "panels/right/right_fixture.h"
#include "zorva/ui/panels/right/hold.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::right_host {
namespace {

using namespace testing_support::right_panel;
using state::RightPanel;
using Kind = engine::view::LibrarySource::Kind;

// Builds the failure text: registered widget names as they are, label texts in quotes, so a failed
// case shows what the body did draw.
std::string names(const Panel& f) {
    std::string out;
    for (const auto& e : f.registry) out += e.name + " ";
    for (const auto& l : f.labels()) out += "'" + l + "' ";
    return out;
}

struct TabCase {
    RightPanel tab;
    std::vector<std::string> shown;  // registered names or label texts the body draws
};

TEST(RightPanelHost, EachTabValueDrawsItsBody) {
    const TabCase cases[] = {
        {RightPanel::Edit, {"section:light"}},
        {RightPanel::Profiles, {"icon:profilesBack"}},
        {RightPanel::Crop, {"Crop"}},
        {RightPanel::Remove, {"Remove", "button:findDust"}},
        {RightPanel::Masking, {"Masking"}},
        {RightPanel::RedEye, {"Red Eye", "button:eyeMode-pet"}},
        {RightPanel::Versions, {"Versions"}},
        {RightPanel::Activity, {"History"}},
        {RightPanel::Keywords, {"section:keywording", "section:keywordList"}},
        {RightPanel::Info, {"Info"}},
    };
    // Every case gets a panel and session of its own, so a widget or fold left by one tab can't
    // satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(state::text_of(c.tab)));
        Panel f(session_of(1));
        f.app.state().right = c.tab;
        f.frames(2);
        for (const auto& what : c.shown) {
            // An entry may be a registered widget name or a label's text; either lookup satisfies
            // it, and the whole drawn list is printed when both fail.
            EXPECT_TRUE(f.has(what) || f.shows_label(what)) << what << " in\n" << names(f);
        }
        EXPECT_FALSE(f.shows_label("No photo selected"));
    }
}

TEST(RightPanelHost, NoneDrawsAnEmptyAreaWithAPhotoAndTheEmptyScreenWithout) {
    Panel with(session_of(1));
    with.app.state().right = RightPanel::None;
    with.frames(2);
    EXPECT_TRUE(with.labels().empty());
    EXPECT_TRUE(with.registry.empty());

    Panel without(session_of(1, false));
    without.app.state().right = RightPanel::None;
    without.frames(2);
    // The full list is compared, so an extra label or a changed order fails too, not only a
    // missing text.
    EXPECT_EQ(without.labels(), (std::vector<std::string>{"No photo selected", "Select a photo to edit"}));
}

struct EmptyCase {
    const char* name;
    // No case sets an active photo, so an empty screen is drawn in each; the flags only decide
    // which of the two texts it has.
    std::vector<std::pair<bool, bool>> photos;  // (deleted, local) of each photo
    Kind source;
    bool library_has_photos;  // "No photo selected", else "No photos yet"
};

// A photo that is neither deleted nor local makes the library count as filled, and so does looking
// at Recently Deleted or at a folder. With Picks as the source and one deleted and one browsed
// photo, nothing counts and the text is "No photos yet"; in the last case the third photo alone is
// enough for "No photo selected".
TEST(RightPanelHost, EmptyScreenTellsAnEmptyLibraryFromOneWithoutASelection) {
    const EmptyCase cases[] = {
        {"empty_library", {}, Kind::All, false},
        {"only_deleted", {{true, false}}, Kind::All, false},
        {"only_browsed", {{false, true}, {false, true}}, Kind::All, false},
        {"deleted_and_browsed", {{true, false}, {false, true}}, Kind::Picks, false},
        {"deleted_seen_in_recently_deleted", {{true, false}}, Kind::RecentlyDeleted, true},
        {"empty_while_browsing_a_folder", {}, Kind::LibraryFolder, true},
        {"one_kept_photo_after_deleted_ones", {{true, false}, {true, false}, {false, false}}, Kind::All, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Session s;
        for (std::size_t i = 0; i < c.photos.size(); ++i) {
            // Ids start at 1 and follow the order of the case's list, so photos in one catalog
            // never share an id.
            auto p = jpeg_photo(i + 1);
            p.deleted = c.photos[i].first;
            p.local = c.photos[i].second;
            ASSERT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{p}));
        }
        s.library.view.source = engine::view::LibrarySource::of(c.source);
        Panel f(std::move(s));
        f.app.state().right = RightPanel::Edit;
        f.frames(2);
        const std::vector<std::string> want =
            c.library_has_photos ? std::vector<std::string>{"No photo selected", "Select a photo to edit"}
                                 : std::vector<std::string>{"No photos yet", "Import photos to get started"};
        EXPECT_EQ(f.labels(), want);
    }
}

TEST(RightPanelHost, AnActivePhotoTheCatalogNoLongerHoldsCountsAsNone) {
    engine::Session s = session_of(1);
    // The view still names an active photo, but the catalog holds only photo 1. A check that
    // merely asks whether an active id is set would draw the Remove body here.
    s.library.view.active = zm::PhotoId{9};
    Panel f(std::move(s));
    f.app.state().right = RightPanel::Remove;
    f.frames(2);
    EXPECT_FALSE(f.has("button:findDust"));
    EXPECT_TRUE(f.shows_label("No photo selected"));
}

// Keywords is the tab that does not give way to the empty screen: without a photo its upper box
// shows a hint, while the Keyword List stays usable.
TEST(RightPanelHost, KeywordsTabWithoutAPhotoHoldsTheHintAndStillTheList) {
    Panel f(session_of(2, false));
    f.app.state().right = RightPanel::Keywords;
    f.frames(2);
    EXPECT_TRUE(f.shows_label("Select photos to give them keywords."));
    EXPECT_TRUE(f.has("section:keywordList"));
    EXPECT_FALSE(f.shows_label("No photo selected"));
    // Folded, the box loses its hint; the list stays.
    f.click("section:keywording");
    EXPECT_FALSE(f.shows_label("Select photos to give them keywords."));
    EXPECT_TRUE(f.has("section:keywordList"));
}

TEST(RightPanelHost, FoldTitleChangesTheFoldFromTheNextFrameOnly) {
    Panel f(session_of(1));
    std::vector<bool> drawn_open;
    // fold_header returns whether the section is open in this pass, and each pass adds one entry,
    // so the vector shows exactly when the fold takes effect.
    f.draw = [&](kit::Ui& ui) { drawn_open.push_back(panels::right::fold_header(f.app, ui, "keywording", "Keywords")); };
    f.frame();
    // The first frame is there to lay out the title so that it can be pressed; its entry is
    // dropped to leave only the passes from the press on.
    drawn_open.clear();
    f.press("section:keywording");
    f.frame();
    EXPECT_EQ(drawn_open, (std::vector<bool>{true, true, false})) << "the pass of the click still drew it open";
    EXPECT_EQ(f.app.state().folded_sections, std::vector<std::string>{"keywording"});
    const kit::WidgetInfo* row = f.listed(kit::Role::Button, "Keywords");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->selected) << "the row's selected state is its open state";
    // The keyboard opens it again.
    f.app.kit().accessibility_action(row->id, kit::Action::Activate);
    f.frames(2);
    EXPECT_TRUE(f.app.state().folded_sections.empty());
}

// The Keywords box and the Keyword List in the held scroll area, 300 points high: the box
// holds `box` points of rows, the list 900 points and a button that counts its clicks.
struct Held {
    Panel f{session_of(1), 300};
    float box = 200;
    float list_top = 0;  // where the list began on screen in the last pass
    int clicks = 0;

    // The draw function captures this, so a Held must stay where it was built; a copied or moved
    // one would still draw from the old object.
    Held() {
        f.draw = [this](kit::Ui& ui) {
            panels::right::held_scroll_area(ui, 300, [&](kit::Ui& inner) {
                // Without vertical spacing the list begins exactly `box` points below the top of
                // the content, which makes the offsets in the cases plain sums.
                inner.set_spacing({inner.spacing().x, 0});
                panels::right::hold_list_in_place(
                    f.app, inner, [&](kit::Ui& b) { b.allocate_space({10, box}); },
                    [&](kit::Ui& l) {
                        // Read before the button is placed, so it is the list's own top in screen
                        // coordinates, already shifted by the scroll offset.
                        list_top = l.cursor().y;
                        if (widgets::text_button(l, "listButton", "Add", false).clicked()) ++clicks;
                        l.allocate_space({10, 900});
                    });
            });
        };
        f.frames(2);
    }
    kit::Context& ctx() { return f.app.kit(); }
    std::optional<float> offset() {
        // The panel stores its scroll area's id under SCROLL_ID. Until it has been drawn there is
        // none, and the result is empty rather than 0.
        const kit::Id* area = ctx().get_temp<kit::Id>(kit::Id::of(panels::right::SCROLL_ID));
        return area ? kit::Ui::scroll_offset(ctx(), *area) : std::nullopt;
    }
    // The wheel over the list scrolls the area down by `points`; the pointer then leaves.
    void scroll_by(float points) {
        // At the starting height the list fills the view from 200 to 300, so a pointer at 290 is
        // over the list and not over the box.
        f.frame({shell::PointerMoved{100, 290}, shell::MouseWheel{0, -points, {}, std::nullopt}});
        f.frames(2);
    }
};

struct HoldCase {
    const char* name;
    float scrolled;  // before the change
    float change;    // of the box's height
    std::function<void(Held&)> before;  // just before the changed frame
    std::vector<shell::Event> events;   // of the changed frame
    float offset_after;
    bool held;
};

// Scrolled by 150, the 200-point box shows its last 50 points and the list starts at 50 on screen.
// Growing by 30 needs offset 180, since 230 - 180 is 50 again; shrinking by 40 needs 110. The
// place is not held when the box's top is in view, when the pointer is over its visible part (y 40
// is above 50), when the keyword field has the focus, or for a change below half a point.
TEST(RightPanelHost, KeywordListHoldsItsPlaceOnlyWhenTheBoxChangesOutOfSight) {
    const auto pointer_at = [](float x, float y) { return std::vector<shell::Event>{shell::PointerMoved{x, y}}; };
    const HoldCase cases[] = {
        {"grows_above_the_view", 150, 30, {}, {}, 180, true},
        {"shrinks_above_the_view", 150, -40, {}, {}, 110, true},
        {"a_negative_offset_becomes_0", 20, -60, {}, {}, 0, true},
        {"less_than_half_a_point", 150, 0.4f, {}, {}, 150, false},
        {"a_point_moves", 150, 1, {}, {}, 151, true},
        {"top_in_view", 0, 30, {}, {}, 0, false},
        {"pointer_over_the_visible_box", 150, 30, {}, pointer_at(100, 40), 150, false},
        {"pointer_over_the_list", 150, 30, {}, pointer_at(100, 200), 180, true},
        {"keyword_field_focused", 150, 30,
         [](Held& h) { h.ctx().request_focus(text_field::field_id(panels::right::KEYWORD_FIELD)); }, {}, 150,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Held h;
        if (c.scrolled > 0) h.scroll_by(c.scrolled);
        ASSERT_EQ(h.offset(), c.scrolled);
        const float list_before = h.list_top;
        // Most cases leave this step empty, and calling an empty std::function throws, so it is
        // tested first.
        if (c.before) c.before(h);
        h.box += c.change;
        const std::size_t repeats = h.f.repeats;
        h.f.frame(c.events);
        // A held change costs exactly one extra pass, in which the new offset is drawn; any other
        // change must not cause a repeat.
        EXPECT_EQ(h.f.repeats - repeats, c.held ? 1u : 0u);
        EXPECT_FLOAT_EQ(*h.offset(), c.offset_after);
        // At offset 0 the list can't keep its place: 20 - 60 would be -40, so the offset stops at
        // 0 and the list moves up on screen.
        if (c.held && c.offset_after > 0) {
            EXPECT_FLOAT_EQ(h.list_top, list_before) << "the list stays on screen";
        }
        // Nothing moves further once the box keeps its height.
        h.f.frames(2);
        EXPECT_FLOAT_EQ(*h.offset(), c.offset_after);
        // A hold left in the temporary store could shift a later frame, so it has to be gone once
        // used.
        EXPECT_FALSE(h.ctx().has_temp(kit::Id::of(panels::right::SCROLL_HOLD)));
    }
}

TEST(RightPanelHost, AHoldReadTwoPassesLaterIsDropped) {
    Held h;
    h.scroll_by(150);
    const std::uint64_t pass = h.ctx().pass();
    // Stored in the last pass, then a pass drawing nothing of the panel.
    h.ctx().insert_temp(kit::Id::of(panels::right::SCROLL_HOLD), panels::right::ScrollHold{40, pass});
    auto draw = h.f.draw;
    // This frame draws nothing of the panel, so nobody reads the hold and it is two passes old
    // when the real draw function returns.
    h.f.draw = [](kit::Ui&) {};
    h.f.frame();
    h.f.draw = draw;
    h.f.frame();
    EXPECT_FLOAT_EQ(*h.offset(), 150);
    EXPECT_FALSE(h.ctx().has_temp(kit::Id::of(panels::right::SCROLL_HOLD)));
}

TEST(RightPanelHost, ADiscardedPassActsOnItsClickOnce) {
    Held h;
    h.scroll_by(150);
    const kit::Pos2 c = h.f.widget("button:listButton").rect.center();
    h.f.frame({shell::PointerMoved{c.x, c.y}});
    // The box grows by less than the button's height in the frame of the click.
    h.box += 10;
    // Press and release arrive in the one frame that is drawn twice. The button's code runs in
    // both passes, so the count would be 2 if each of them saw the click.
    h.f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    EXPECT_EQ(h.f.repeats, 1u);
    EXPECT_EQ(h.clicks, 1);
    EXPECT_FLOAT_EQ(*h.offset(), 160);
    h.f.frames(2);
    EXPECT_EQ(h.clicks, 1);
}

// The draw function asks for a discard in every pass. One repeat is granted and the request made
// during it is ignored; otherwise the frame would never end.
TEST(RightPanelHost, ARepeatedPassCannotAskForAnotherRepeat) {
    Panel f(session_of(1));
    int passes = 0;
    f.draw = [&](kit::Ui& ui) {
        ++passes;
        ui.ctx().request_discard("always");
    };
    f.frame();
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(f.repeats, 1u);
}

// A modifier symbol becomes its name and a plus sign before a key, so two in a row give
// "Alt+Shift+K". Before a hyphen no plus is added, which keeps "Shift-click" readable, and text
// without symbols comes back unchanged.
TEST(RightPanelHost, KeyTextWritesTheMacKeySymbolsAsThisPlatformsKeys) {
    EXPECT_EQ(panels::right::key_text("Delete (\u232b)"), "Delete (Backspace)");
    EXPECT_EQ(panels::right::key_text("Presets (\u21e7P)"), "Presets (Shift+P)");
    EXPECT_EQ(panels::right::key_text("\u2325\u21e7K"), "Alt+Shift+K");
    EXPECT_EQ(panels::right::key_text("Plain"), "Plain");
    EXPECT_EQ(panels::right::key_text("\u21e7-click adds more"), "Shift-click adds more");
}

}  // namespace
}  // namespace zorva::ui::right_host
