// The bottom bar in the application's frames: which controls each view and width shows and
// where, what they run or set, and its pictures against committed reference PNGs.

#include "zorva/ui/panels/bars/bottombar.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fixtures/bars_pictures.h"

namespace zorva::ui {
namespace {

namespace bottombar = panels::bottombar;
namespace zm = catalog::model;
using nlohmann::json;
using state::ViewMode;
using testing_support::BarsFixture;
using testing_support::Sent;

// Height of the frame unless a test passes its own. bar_middle() is worked out from it, so that
// helper holds just for frames built at this default, not for the 110 point ones the pictures use.
constexpr float HEIGHT = 300;

using testing_support::settle;

// A window whose bar's inner width is `inner` (12 points of margin each side, the tool strip
// beside it), on `view`,
// photo 2 active (rated 3, picked).
std::unique_ptr<BarsFixture> bottom_bar(float inner, ViewMode view, float height = HEIGHT) {
    // Among the six photos just photo 2 gets a rating and a flag here, so a test can tell whether
    // the bar reads the active photo by switching to another one.
    auto s = testing_support::bar_session(6, [](zm::Photo& p) {
        if (p.id.value == 2) {
            p.rating = 3;
            p.flag = zm::Flag::Pick;
        }
    });
    // Selection and active photo are set separately because the tests below depend on each:
    // Compare sends the active id alone, and a paste can fail on the selection while an active
    // photo still keeps its button working.
    s.library.view.selection = {zm::PhotoId{2}};
    s.library.view.active = zm::PhotoId{2};
    // The bar starts at x = 0, so its controls run from 12 to 12 + inner. With inner = 1000 that
    // is 12 to 1012, with the centre at 512, the numbers the layout tests below are written in.
    auto f = std::make_unique<BarsFixture>(std::move(s), inner + 24 + testing_support::STRIP_WIDTH, height);
    // The view is written straight into the state, with no command. The frames that follow let the
    // layout take it up, and clearing the record last means a test finds in `sent` just what its
    // own clicks caused.
    f->app.state().view = view;
    settle(*f);
    f->sent.clear();
    return f;
}

// Vertical centre of the bar, 24 points above the lower edge: 300 - 24 = 276.
float bar_middle() { return HEIGHT - 24; }

// The arguments are the wanted centre, the left and right limits, and the copy button's width. The
// result's flag tells whether the copy group is shown beside the pill.
TEST(BottomBarGeometry, RatingPlaceByTheRoomBetweenTheGroups) {
    struct Case {
        const char* name;
        float left, right;
        std::optional<bottombar::RatingPlace> want;
    };
    // The copy button 136 wide: the whole group is 208 + 10 + 136 + 4 + 30 = 388.
    const Case cases[] = {
        {"centred_60_left", 100, 900, bottombar::RatingPlace{500 - 164, true}},
        {"pushed_right_by_the_left_group", 400, 900, bottombar::RatingPlace{400, true}},
        {"pushed_left_by_the_right_group", 100, 600, bottombar::RatingPlace{600 - 388, true}},
        {"only_the_pill", 300, 687, bottombar::RatingPlace{336, false}},
        {"pill_exactly", 300, 508, bottombar::RatingPlace{300, false}},
        {"no_room", 300, 507.9f, std::nullopt},
    };
    // Centred, the group starts at 500 - 164 = 336 and ends at 724. A right limit of 600 moves the
    // start back to 600 - 388 = 212. Between 300 and 687 there are 387 points, one short of the
    // group, so the 208 point pill stays alone at 336. With exactly 208 points it starts at the
    // left limit, and with 207.9 there is no place at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bottombar::rating_place(500, c.left, c.right, 136), c.want);
    }
    // A text 130 wide gives 154, which is 24 more. The same addition would make 124 out of 100, so
    // the 136 expected here shows a minimum width, the one used in the cases above.
    EXPECT_EQ(bottombar::copy_width(100), 136);
    EXPECT_EQ(bottombar::copy_width(130), 154);
}

TEST(BottomBarGeometry, TextsOfTheZoomControls) {
    EXPECT_EQ(bottombar::zoom_label(state::Zoom::fit()), "Fit");
    EXPECT_EQ(bottombar::zoom_label(state::Zoom::fill()), "Fill");
    // Percentages are shown whole and rounded to the nearest: 33.3 reads 33, while 66.7 reads 67,
    // where cutting off the fraction would give 66.
    EXPECT_EQ(bottombar::zoom_label(state::Zoom::with_percent(100)), "100%");
    EXPECT_EQ(bottombar::zoom_label(state::Zoom::with_percent(33.3f)), "33%");
    EXPECT_EQ(bottombar::zoom_label(state::Zoom::with_percent(66.7f)), "67%");
    // The click zoom is kept as a percentage and shown as a ratio, so 200 reads 2:1.
    EXPECT_EQ(bottombar::click_zoom_label(i18n::Locale::English, 200), "Click 2:1");
    EXPECT_EQ(bottombar::click_zoom_label(i18n::Locale::English, 800), "Click 8:1");
    // Translations may word the label freely but must keep the ratio itself. The language code is
    // printed on failure because the loop has no trace of its own.
    for (const auto language : i18n::Locale::ALL)
        EXPECT_NE(bottombar::click_zoom_label(language, 300).find("3:1"), std::string::npos) << language.code();
}

TEST(BottomBarLayout, GridAtAThousandPoints) {
    auto f = bottom_bar(1000, ViewMode::PhotoGrid);
    for (const char* id : {"icon:photoGrid", "icon:squareGrid", "icon:detail", "icon:compare", "icon:survey",
                           "icon:people", "icon:sort", "button:copySettings", "icon:copyGear", "slider:thumbSize"})
        EXPECT_TRUE(f->has(id)) << id;
    // The compact menu button stands in for the row of view icons, so it must be absent while that
    // row is drawn.
    EXPECT_FALSE(f->has("icon:viewOptions"));
    EXPECT_FLOAT_EQ(f->widget("icon:photoGrid").x, 12);
    // The pill starts 164 points left of the bar's centre (512), its stars 10 points inside.
    EXPECT_FLOAT_EQ(f->widget("star:bottom:1").x, 512 - 164 + 10);
    // The copy button follows the 208 point pill after a gap of 10, hence 218: 348 + 218 = 566.
    EXPECT_FLOAT_EQ(f->widget("button:copySettings").x, 512 - 164 + 218);
    const NamedRect& slider = f->widget("slider:thumbSize");
    // The slider is anchored by its right edge, at 12 + 1000, so its x follows from its width of
    // 110: 902.
    EXPECT_FLOAT_EQ(slider.x + slider.width, 1012);
    EXPECT_FLOAT_EQ(slider.width, 110);
    // The centre comes from halving a measured height, so a small tolerance is allowed instead of
    // an exact match.
    EXPECT_NEAR(slider.y + slider.height / 2, bar_middle(), 0.01);
}

TEST(BottomBarLayout, LoupeControlsFromTheRightAndTheirNarrowForms) {
    auto f = bottom_bar(1000, ViewMode::Detail);
    const char* order[] = {"icon:beforeAfter", "icon:faceBoxes", "icon:filmstrip", "dropdown:zoom", "dropdown:clickZoom"};
    // Walks the controls from the right edge inwards. `right` holds the left edge of the control
    // checked last, and the next one must end at or before it, which proves both the order and
    // that no two neighbours overlap, without fixing the gaps.
    float right = 1012;
    for (const char* id : order) {
        ASSERT_TRUE(f->has(id)) << id;
        const NamedRect& w = f->widget(id);
        EXPECT_LE(w.x + w.width, right) << id;
        right = w.x;
    }
    // The loop would also accept a row that stops short of the margin, so this pins its first
    // control, 30 points wide, to the edge.
    EXPECT_FLOAT_EQ(f->widget("icon:beforeAfter").x + 30, 1012);
    EXPECT_FALSE(f->has("slider:thumbSize"));

    // At 360 the click-zoom drop-down stays; at 359 it moves into the View menu, which the
    // left group shows once it has less than 270 points.
    auto wide = bottom_bar(360, ViewMode::Detail);
    EXPECT_TRUE(wide->has("dropdown:clickZoom"));
    auto narrow = bottom_bar(359, ViewMode::Detail);
    EXPECT_FALSE(narrow->has("dropdown:clickZoom"));
    // Must hold before the click below, which opens the menu through this button.
    ASSERT_TRUE(narrow->has("icon:viewOptions"));
    EXPECT_FALSE(narrow->has("icon:photoGrid"));
    narrow->click("icon:viewOptions");
    // The menu's entries are looked up after one more frame, in which the opened menu is drawn.
    narrow->frame();
    for (const char* id : {"menu:view-photoGrid", "menu:view-people"}) EXPECT_TRUE(narrow->has(id)) << id;
    // The sub-menu's entry is found by its text, not by an id. It reads 1:1 because the click zoom
    // is still at its starting value, and it is how the setting stays reachable once the drop-down
    // has gone.
    EXPECT_NE(narrow->labelled("Click 1:1"), nullptr) << "the click-zoom sub-menu's entry";
    EXPECT_NE(narrow->labelled("Sort"), nullptr);
}

TEST(BottomBarLayout, RightControlsByView) {
    struct Case {
        ViewMode view;
        std::vector<const char*> shown, hidden;
    };
    // Each row names what must be there and what must not, since a control left over from another
    // view would pass a check for presence alone. Controls in neither list are not checked for
    // that view.
    const Case cases[] = {
        {ViewMode::Survey, {"icon:autoAdvance"}, {"icon:beforeAfter", "icon:filmstrip", "dropdown:zoom", "slider:thumbSize"}},
        {ViewMode::Compare, {"icon:autoAdvance", "icon:beforeAfter", "icon:filmstrip", "dropdown:zoom", "dropdown:clickZoom"},
         {"icon:faceBoxes", "slider:thumbSize"}},
        {ViewMode::Reference, {"slider:thumbSize"}, {"icon:autoAdvance", "dropdown:zoom"}},
        {ViewMode::People, {"slider:thumbSize"}, {"icon:autoAdvance", "dropdown:zoom"}},
        {ViewMode::SquareGrid, {"slider:thumbSize"}, {"icon:beforeAfter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        // A new fixture for each view, so no menu or layout state carries over from the row
        // before.
        auto f = bottom_bar(1000, c.view);
        for (const char* id : c.shown) EXPECT_TRUE(f->has(id)) << id;
        for (const char* id : c.hidden) EXPECT_FALSE(f->has(id)) << id;
    }
    // Auto advance sits at the right edge in Compare, before/after next to it.
    auto f = bottom_bar(1000, ViewMode::Compare);
    // With 30 point buttons and a gap of 6, auto advance starts at 982 and before/after at 946.
    EXPECT_FLOAT_EQ(f->widget("icon:autoAdvance").x + 30, 1012);
    EXPECT_FLOAT_EQ(f->widget("icon:beforeAfter").x + 30 + 6, f->widget("icon:autoAdvance").x);
}

TEST(BottomBarLayout, ThePillGivesWayAsTheBarNarrows) {
    struct Case {
        float inner;
        bool pill, copy, compact;
    };
    // Grid: right limit at inner − 122; the full switcher takes 257 points when the left group
    // has 270, else the compact button 40.
    const Case cases[] = {
        {1000, true, true, false},
        {700, true, false, false},  // 309 between the groups: the pill alone
        {500, false, false, false},  // 109: nothing
        {385, true, false, true},    // the compact button leaves 211
        {370, false, false, true},   // 196
    };
    // The pill does not vanish for good as the width shrinks. At 500 the full switcher ends at 269
    // and the limit is 378, leaving 109, less than the 208 it needs. At 385 the compact button
    // ends at 52 and the limit is 263, so 211 points are free and the pill returns. At 370 just
    // 196 remain and it goes again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        auto f = bottom_bar(c.inner, ViewMode::PhotoGrid);
        // Stars and flags belong to one pill, and the copy button and its gear to one group, so
        // each pair must appear and disappear together.
        EXPECT_EQ(f->has("star:bottom:1"), c.pill);
        EXPECT_EQ(f->has("flag:pick"), c.pill);
        EXPECT_EQ(f->has("button:copySettings"), c.copy);
        EXPECT_EQ(f->has("icon:copyGear"), c.copy);
        EXPECT_EQ(f->has("icon:viewOptions"), c.compact);
        // The slider takes no part in giving way: it is expected at each of these widths.
        EXPECT_TRUE(f->has("slider:thumbSize"));
    }
}

// Press, halfway point, end point and release each get a frame of their own, so the last position
// is handled while the button is still down. Either x may lie outside the widget, which is how the
// slider's ends are tested. The y stays at mid-height, read once before the first frame.
void drag(BarsFixture& f, const std::string& name, float from_x, float to_x) {
    const NamedRect w = f.widget(name);
    const float y = w.y + w.height / 2;
    f.frame({shell::PointerMoved{from_x, y}, shell::PointerButton{from_x, y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerMoved{(from_x + to_x) / 2, y}});
    f.frame({shell::PointerMoved{to_x, y}});
    f.frame({shell::PointerButton{to_x, y, shell::Button::primary, false, {}}});
}

TEST(BottomBarControls, TheSliderPinsAtItsEndsAndJumpsOnAClick) {
    auto f = bottom_bar(1000, ViewMode::PhotoGrid);
    const NamedRect s = f->widget("slider:thumbSize");
    // Starts inside the track and ends 200 points beyond its left end; the value must stop at 90
    // and not run on below it. The second drag does the same to the right, with 480 as the stop.
    drag(*f, "slider:thumbSize", s.x + 50, s.x - 200);
    EXPECT_FLOAT_EQ(f->app.state().thumb_size, 90);
    drag(*f, "slider:thumbSize", s.x + 50, s.x + s.width + 300);
    EXPECT_FLOAT_EQ(f->app.state().thumb_size, 480);
    // A click without a drag moves the value to the clicked place. The middle of the track gives
    // (90 + 480) / 2 = 285, so the scale is linear.
    f->click_at(s.x + s.width / 2, s.y + s.height / 2);
    EXPECT_FLOAT_EQ(f->app.state().thumb_size, 285);
    EXPECT_TRUE(f->sent.empty()) << "the size is set directly";
}

TEST(BottomBarControls, TheZoomMenuSetsThePercentAndCentresThePan) {
    auto f = bottom_bar(1000, ViewMode::Detail);
    // 33.3 is none of the menu's entries, so no entry may be marked selected below, and the pan
    // starts off centre so that the reset to the middle can be seen.
    f->app.state().zoom = state::Zoom::with_percent(33.3f);
    f->app.state().pan = {0.2f, 0.9f};
    f->frame();
    ASSERT_NE(f->info("dropdown:zoom"), nullptr);
    EXPECT_EQ(f->info("dropdown:zoom")->label, "33%");
    f->click("dropdown:zoom");
    f->frame();
    for (const char* entry : {"Fit", "Fill", "50%", "100%", "200%", "400%"}) {
        const std::string id = fmt::format("menu:zoom-{}", entry);
        ASSERT_TRUE(f->has(id)) << id;
        EXPECT_FALSE(f->info(id)->selected) << id;
    }
    f->click("menu:zoom-200%");
    EXPECT_EQ(f->app.state().zoom, state::Zoom::with_percent(200));
    EXPECT_EQ(f->app.state().pan, (std::array{0.5f, 0.5f}));
    // Choosing an entry writes zoom and pan into the state itself, and no command may go out
    // alongside.
    EXPECT_TRUE(f->sent_of("view.zoom").empty());
    // The drop-down's label was made in an earlier frame, so it shows the new percentage after the
    // next one.
    f->frame();
    EXPECT_EQ(f->info("dropdown:zoom")->label, "200%");
}

TEST(BottomBarControls, ClickZoomReadsItsRatioAndSendsIt) {
    auto f = bottom_bar(1000, ViewMode::Detail);
    // The state holds a percentage, while the label, the menu ids and the command's parameter use
    // the ratio: 300 here is 3 everywhere below.
    f->app.state().click_zoom = 300;
    f->frame();
    EXPECT_EQ(f->info("dropdown:clickZoom")->label, "Click 3:1");
    f->click("dropdown:clickZoom");
    f->frame();
    for (const int r : {1, 2, 3, 4, 8}) {
        const std::string id = fmt::format("menu:clickZoom-{}", r);
        ASSERT_TRUE(f->has(id));
        EXPECT_EQ(f->info(id)->selected, r == 3) << id;
    }
    // The entry clicked is the one already selected, and the command must be sent even so.
    f->click("menu:clickZoom-3");
    EXPECT_EQ(f->sent_of("view.clickZoom"), (std::vector{Sent{"view.clickZoom", {{"ratio", 3}}}}));
}

TEST(BottomBarControls, SortMenuByKeyAndHold) {
    auto f = bottom_bar(1000, ViewMode::PhotoGrid);
    // Written into the session directly, so the later check that no sort command was sent is not
    // disturbed by the setup.
    f->app.session().library.view.sort.key = catalog::query::SortKey::Random;
    f->click("icon:sort");
    f->frame();
    ASSERT_TRUE(f->has("menu:sortReshuffle"));
    EXPECT_FALSE(f->has("button:refreshView"));
    // A random order has no direction, so both entries stay in the menu but are disabled, and
    // neither may claim to be the current one.
    for (const char* id : {"menu:sortAscending", "menu:sortDescending"}) {
        ASSERT_NE(f->info(id), nullptr) << id;
        EXPECT_FALSE(f->info(id)->enabled) << id;
        EXPECT_FALSE(f->info(id)->selected) << id;
    }
    EXPECT_TRUE(f->info("menu:sort-random")->selected);
    f->click("menu:sortReshuffle");
    EXPECT_EQ(f->sent_of("library.shuffle").size(), 1u);
    // The entry is still there to be clicked, so this tests that being disabled stops the command
    // and not just that the entry looks grey.
    f->click("menu:sortAscending");
    EXPECT_TRUE(f->sent_of("library.sort").empty()) << "disabled while random";

    // Back to the default sort, whose direction is descending as checked below, with the hold
    // switched on. This swaps the reshuffle entry for the refresh button.
    f->app.session().library.view.sort = {};
    f->app.session().library.view.hold = true;
    f->frame();
    f->frame();
    // The menu may be open or closed after the clicks above, and the icon is clicked just when it
    // is closed, since clicking it with the menu open could close it.
    if (!f->has("menu:sortAscending")) {
        f->click("icon:sort");
        f->frame();
    }
    ASSERT_TRUE(f->has("button:refreshView"));
    EXPECT_FALSE(f->has("menu:sortReshuffle"));
    EXPECT_TRUE(f->info("menu:sortDescending")->selected);
    f->click("button:refreshView");
    EXPECT_EQ(f->sent_of("library.refresh").size(), 1u);
    // Changing the group sends that key alone, leaving the sort key and direction out of the
    // parameters.
    f->click("menu:group-month");
    EXPECT_EQ(f->sent_of("library.sort"), (std::vector{Sent{"library.sort", {{"group", "month"}}}}));
}

TEST(BottomBarControls, CopyAndPasteToastOnlyAfterSuccess) {
    auto f = bottom_bar(1000, ViewMode::PhotoGrid);
    EXPECT_EQ(f->info("button:copySettings")->label, "Copy Edit Settings");
    f->click("button:copySettings");
    ASSERT_EQ(f->sent_of("develop.copy").size(), 1u);
    // The fixture runs the commands as well as recording them, so the clipboard is really filled.
    // On failure the status line is printed, as it holds the command's error.
    ASSERT_TRUE(f->app.session().develop_clipboard) << f->app.state().runtime.status;
    ASSERT_TRUE(f->app.state().runtime.toast);
    EXPECT_EQ(f->app.state().runtime.toast->text, "Edit settings copied");
    // One button serves both steps: once the clipboard holds something, the next frame labels it
    // for pasting.
    f->frame();
    EXPECT_EQ(f->info("button:copySettings")->label, "Paste Edit Settings");
    // Drops the toast of the copy, so the one found after the paste can come from the paste alone.
    f->app.state().runtime.toast.reset();
    f->click("button:copySettings");
    ASSERT_EQ(f->sent_of("develop.paste").size(), 1u);
    ASSERT_TRUE(f->app.state().runtime.toast) << f->app.state().runtime.status;
    EXPECT_EQ(f->app.state().runtime.toast->text, "Settings pasted");

    // No active photo: the button ignores clicks; stars and flags still send, without ids.
    f->app.session().library.view.active.reset();
    f->app.session().library.view.selection.clear();
    // The clipboard is still full at this point, so the button is in its paste form and the lack
    // of an active photo is what keeps it silent.
    f->sent.clear();
    f->frame();
    f->click("button:copySettings");
    EXPECT_TRUE(f->sent.empty());
    f->click("star:bottom:2");
    EXPECT_EQ(f->sent_of("photo.rate"), (std::vector{Sent{"photo.rate", {{"rating", 2}}}}));
    f->click("icon:copyGear");
    EXPECT_EQ(f->sent_of("dialog.copySettings").size(), 1u);
}

TEST(BottomBarControls, AFailingPasteShowsItsErrorAsTheErrorToast) {
    struct Case {
        const char* name;
        std::optional<json> clipboard;  // none: what the bar's copy took
        std::vector<zm::PhotoId> selection;
        std::string error;
        std::string shown;  // the toast: the error without the request's lead
    };
    const Case cases[] = {
        {"not_a_settings_document", json::array({1}), {zm::PhotoId{2}},
         "invalid parameters for `develop.paste`: the copied settings are not a settings document",
         "the copied settings are not a settings document"},
        {"selected_photo_gone", std::nullopt, {zm::PhotoId{99}}, "invalid parameters for `develop.paste`: no such photo 99",
         "no such photo 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = bottom_bar(1000, ViewMode::PhotoGrid);
        // A real copy comes first, because the button pastes only once the clipboard holds
        // something. A case may then replace that content with a bad one.
        f->click("button:copySettings");
        ASSERT_TRUE(f->app.session().develop_clipboard) << f->app.state().runtime.status;
        if (c.clipboard) f->app.session().develop_clipboard = zorva::json::Boxed(*c.clipboard);
        // The active photo remains 2, so the button still works and the failure comes from the
        // command itself: photo 99 does not exist in this library.
        f->app.session().library.view.selection = c.selection;
        f->app.state().runtime.toast.reset();
        // Number of undo steps before the paste, compared at the end to show that a failed paste
        // leaves none behind.
        const auto steps = f->app.session().library.stacks.undo.size();
        f->frame();
        // The label depends on the clipboard being filled, not on its content being usable: even
        // the array [1] offers a paste.
        ASSERT_EQ(f->info("button:copySettings")->label, "Paste Edit Settings");
        f->click("button:copySettings");
        ASSERT_EQ(f->sent_of("develop.paste").size(), 1u);
        ASSERT_TRUE(f->app.state().runtime.toast) << "not \"Settings pasted\", the error";
        // The toast drops the lead that names the command, while the status keeps the full text.
        EXPECT_EQ(f->app.state().runtime.toast->text, c.shown);
        EXPECT_EQ(f->app.state().runtime.status, c.error);
        EXPECT_EQ(f->app.session().library.stacks.undo.size(), steps);
    }
}

TEST(BottomBarControls, RatingAndFlagsTargetTheActivePhotoInCompare) {
    auto f = bottom_bar(1000, ViewMode::Compare);
    // Two photos are selected but photo 2 alone is active, so the ids in the commands show which
    // of the two the bar goes by.
    f->app.session().library.view.selection = {zm::PhotoId{2}, zm::PhotoId{3}};
    f->frame();
    f->click("star:bottom:4");
    EXPECT_EQ(f->sent_of("photo.rate"), (std::vector{Sent{"photo.rate", {{"rating", 4}, {"ids", {2}}}}}));
    f->click("flag:reject");
    EXPECT_EQ(f->sent_of("photo.flag"), (std::vector{Sent{"photo.flag", {{"flag", "reject"}, {"ids", {2}}}}}));

    // In the grid the command decides what it acts on.
    auto grid = bottom_bar(1000, ViewMode::PhotoGrid);
    // The button called unflag sends the value "none", and no ids go with it, unlike in Compare.
    grid->click("flag:unflag");
    EXPECT_EQ(grid->sent_of("photo.flag"), (std::vector{Sent{"photo.flag", {{"flag", "none"}}}}));
}

TEST(BottomBarControls, TheFlagsReportTheirStateAndUnflagIsSelectedForAccessibilityOnly) {
    auto f = bottom_bar(1000, ViewMode::PhotoGrid);
    EXPECT_TRUE(f->info("flag:pick")->selected);
    EXPECT_FALSE(f->info("flag:unflag")->selected);
    EXPECT_EQ(f->info("flag:pick")->label, "Pick");
    // Photo 1 was left without a flag by the setup, so the selected state must move from pick to
    // unflag. What is read here is the state reported for each widget, not how it is drawn.
    f->app.session().library.view.active = zm::PhotoId{1};
    f->frame();
    f->frame();
    EXPECT_TRUE(f->info("flag:unflag")->selected);
    EXPECT_FALSE(f->info("flag:pick")->selected);
    EXPECT_EQ(f->info("flag:unflag")->label, "Unflagged");
}

TEST(BottomBarControls, ViewButtonsRunTheirCommands) {
    auto f = bottom_bar(1000, ViewMode::PhotoGrid);
    EXPECT_TRUE(f->info("icon:photoGrid")->selected);
    EXPECT_FALSE(f->info("icon:detail")->selected);
    f->click("icon:survey");
    EXPECT_EQ(f->sent_of("view.survey").size(), 1u);
    // A second bar, as the filmstrip and before/after buttons are among the loupe's controls.
    auto loupe = bottom_bar(1000, ViewMode::Detail);
    loupe->click("icon:filmstrip");
    EXPECT_EQ(loupe->sent_of("view.filmstrip").size(), 1u);
    loupe->click("icon:beforeAfter");
    EXPECT_EQ(loupe->sent_of("view.beforeAfter").size(), 1u);
}

// Gives the pictures of this bar a common prefix: "grid" is compared with bottombar-grid.png.
void expect_bottombar_picture(BarsFixture& f, const std::string& name) {
    testing_support::expect_frame_picture(f, "bottombar-" + name + ".png");
}

// The low height of 110 keeps the pictures mostly to the bar. The loupe gets a before/after mode
// and a 2:1 click zoom so that both show in its picture, and 385 is the width at which the compact
// button and the pill appear together.
TEST(BottomBarShots, GridLoupeAndCompact) {
    expect_bottombar_picture(*bottom_bar(1000, ViewMode::PhotoGrid, 110), "grid");
    auto loupe = bottom_bar(1000, ViewMode::Detail, 110);
    loupe->app.state().before_after = state::BeforeAfter::SideBySide;
    loupe->app.state().click_zoom = 200;
    expect_bottombar_picture(*loupe, "loupe");
    expect_bottombar_picture(*bottom_bar(385, ViewMode::PhotoGrid, 110), "compact");
}

}  // namespace
}  // namespace zorva::ui
