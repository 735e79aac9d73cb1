// The title bar: the search field's geometry, its commands, the filter and status buttons,
// the appearance menu, and the window handle over a fake window.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/bars_fixture.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/panels/bars/topbar.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

namespace top = panels::topbar;
using nlohmann::json;
using testing_support::BarsFixture;
using testing_support::Sent;

// Without a menu bar the width is the free space less 620, held between 190 and 640: 1000 gives
// 380, 700 would give 80 and is raised to 190, and 1900 would give 1280 and is cut to 640.
TEST(TitleBarGeometry, SearchWidth) {
    EXPECT_EQ(top::search_width(0, 810, std::nullopt), 190);
    EXPECT_EQ(top::search_width(0, 700, std::nullopt), 190);
    EXPECT_EQ(top::search_width(0, 1000, std::nullopt), 380);
    EXPECT_EQ(top::search_width(0, 1260, std::nullopt), 640);
    EXPECT_EQ(top::search_width(0, 1900, std::nullopt), 640);
    EXPECT_EQ(top::search_width(10, 1270, 0.0f), 640) << "an empty menu bar leaves it alone";
    // The field's left edge stays 140 + B + 24 points right of L; it shrinks down to 190.
    for (const float b : {300.0f, 400.0f, 470.0f, 600.0f}) {
        // The field stays centred, so keeping its left edge clear of the menus costs width on both
        // sides. With b = 300 the left edge is 10 + 140 + 300 + 24 = 474, the centre is 710, and
        // the width is 2 * 236 = 472.
        const float left = 10, right = 1410, w = top::search_width(left, right, b);
        const float field_left = (left + right) / 2 - w / 2;
        // The gap is promised only above the smallest width. With b = 470 it would leave 132, so
        // the field is raised to 190 and comes closer to the menus.
        if (w > 190) EXPECT_FLOAT_EQ(field_left, left + 140 + b + 24) << b;
        EXPECT_GE(w, 190) << b;
        EXPECT_LE(w, 640) << b;
    }
    EXPECT_EQ(top::search_width(10, 1410, 600.0f), 190);
    // The first flag is the drawn title bar and the second is full screen. The 78 points leave
    // room for the window's own buttons, which full screen does not need.
    EXPECT_EQ(top::left_margin(false, false), 10);
    EXPECT_EQ(top::left_margin(true, false), 78);
    EXPECT_EQ(top::left_margin(true, true), 16);
}

TEST(TitleBarGeometry, TheFieldInTheWindow) {
    // The window is 22 points wider than the space handed to search_width, with 10 of them on the
    // left. That is why 10 appears in the positions below.
    for (const auto& [inner, width] : {std::pair{810.0f, 190.0f}, std::pair{1260.0f, 640.0f}}) {
        BarsFixture f(testing_support::bar_session(2), inner + 22, 600);
        // The field alone: the in-window menu bar's share is search_width's (above).
        f.app.chrome().native_menu = true;
        f.frame();
        const NamedRect& text = f.widget("field:search");
        const NamedRect& filter = f.widget("icon:filter");
        // The field's outer box is worked out from its neighbours: the text begins 10 points
        // inside the left edge, and the filter icon's centre lies 22 points past the right edge.
        const float field_right = filter.x + filter.width / 2 - 22;
        EXPECT_NEAR(field_right - (text.x - 10), width, 0.5f) << inner;
        EXPECT_NEAR((text.x - 10 + field_right) / 2, 10 + inner / 2, 0.5f) << "centred in the bar";
        // Adding 14 turns an icon's left edge into its centre. The right-hand icons are placed
        // from the right end, so at 810 the cloud is centred on 802, the bell on 642 and the
        // appearance icon on 602.
        EXPECT_NEAR(f.widget("icon:cloud").x + 14, 10 + inner - 18, 0.5f);
        EXPECT_NEAR(f.widget("icon:bell").x + 14, 10 + inner - 18 - 160, 0.5f);
        EXPECT_NEAR(f.widget("icon:appearance").x + 14, 10 + inner - 18 - 200, 0.5f);
    }
}

TEST(TitleBarTexts, FilterCloudImportAndAppearance) {
    EXPECT_EQ(top::filter_hover(0), "Filter bar");
    EXPECT_EQ(top::filter_hover(1), "Filter bar \u2014 1 active filter");
    EXPECT_EQ(top::filter_hover(3), "Filter bar \u2014 3 active filters");
    EXPECT_EQ(top::cloud_hover(std::nullopt), "Local library \u2014 no cloud account needed");
    EXPECT_EQ(top::cloud_hover(std::pair<std::size_t, std::string>{1, "disk full"}),
              "1 change saved in memory but not written to disk: disk full\n"
              "Kelvara Zorva retries automatically; quitting now would lose it.");
    EXPECT_EQ(top::cloud_hover(std::pair<std::size_t, std::string>{3, "disk full"}),
              "3 changes saved in memory but not written to disk: disk full\n"
              "Kelvara Zorva retries automatically; quitting now would lose them.");
    EXPECT_EQ(top::import_hover(std::nullopt), "Import Photos…");
    // Passing false spells the shortcut for a keyboard without Cmd, which turns into Ctrl.
    EXPECT_EQ(top::import_hover(widgets::shortcut_text("Cmd+Shift+I", false)), "Import Photos… (Ctrl+Shift+I)");
    EXPECT_EQ(top::appearance_name(state::AppearanceMode::Auto), "Sync with System");
    EXPECT_EQ(top::appearance_icon(state::AppearanceMode::Light), icons::Icon::Sun);
    state::AppSettings s;
    s.appearance_mode = state::AppearanceMode::Auto;
    s.dark_theme = state::DarkTheme::Midnight;
    s.light_theme = state::LightTheme::Paper;
    // In Auto mode the system's answer picks between the two chosen themes. No answer falls to the
    // dark one, so Midnight is used.
    EXPECT_EQ(top::theme_in_effect(s, std::nullopt), theme::ThemeKind::Midnight) << "unknown counts as not light";
    EXPECT_EQ(top::theme_in_effect(s, false), theme::ThemeKind::Paper);
    s.appearance_mode = state::AppearanceMode::Dark;
    // The system reports light here and is ignored, because the mode is fixed to Dark.
    EXPECT_EQ(top::theme_in_effect(s, false), theme::ThemeKind::Midnight);
    // The stored list mixes both kinds. It is split into dark and light, which is what lets the
    // menu show the dark ones first.
    const auto [dark, light] = top::favourite_groups({"paper", "charcoal", "midnight"});
    EXPECT_EQ(dark, (std::vector{theme::ThemeKind::Charcoal, theme::ThemeKind::Midnight}));
    EXPECT_EQ(light, (std::vector{theme::ThemeKind::Paper}));
}

TEST(TitleBarSearch, FiltersOncePerChangedFrameNeverOnFocusAlone) {
    BarsFixture f(testing_support::bar_session(4), 1300, 600);
    // Gives the field the keyboard focus. The two empty frames after it would show a filter
    // command sent by focus alone.
    f.press_then_release("field:search");
    f.frame();
    f.frame();
    EXPECT_TRUE(f.sent_of("library.filter").empty()) << "focus alone runs nothing";
    f.frame({shell::Text{"s"}});
    // Two letters arrive in one frame and must give one command with the finished text, so "se" is
    // never sent.
    f.frame({shell::Text{"e"}, shell::Text{"a"}});
    // The text does not change in this frame, so no third command may follow.
    f.frame();
    EXPECT_EQ(f.sent_of("library.filter"), (std::vector<Sent>{{"library.filter", {{"text", "s"}}},
                                                              {"library.filter", {{"text", "sea"}}}}));
    EXPECT_EQ(f.app.state().search, "sea");
    EXPECT_EQ(f.app.session().library.view.filter.text, "sea");
}

TEST(TitleBarSearch, TheFocusRequestIsTakenOnce) {
    BarsFixture f(testing_support::bar_session(4), 1300, 600);
    // Asks for the focus from outside the field, without a click.
    f.app.chrome().focus_search = true;
    f.frame();
    // The frame that serves the request also clears it. A request left set would pull the focus
    // back to the search field again and again.
    EXPECT_FALSE(f.app.chrome().focus_search);
    // No click came before this letter, so it can only arrive if the request really moved the
    // focus.
    f.frame({shell::Text{"x"}});
    EXPECT_EQ(f.app.state().search, "x");
}

TEST(TitleBarButtons, CommandsBadgesAndForward) {
    BarsFixture f(testing_support::bar_session(4), 1300, 600);
    f.click("icon:forward");
    EXPECT_TRUE(f.sent.empty()) << "Forward runs nothing";
    f.click("icon:filter");
    f.click("icon:sidebar");
    f.click("icon:back");
    f.click("icon:share");
    // The Export dialog it opened is modal: closed (and a frame drawn without it), the bar
    // takes clicks again.
    f.app.state().dialog.reset();
    f.frame();
    f.click("icon:import");
    f.click("icon:bell");
    f.click("icon:help");
    // So is the Keyboard Shortcuts dialog.
    f.app.state().dialog.reset();
    f.frame();
    // The cloud button sends nothing either. Ten buttons are clicked in all and eight commands are
    // expected, the other silent one being Forward.
    f.click("icon:cloud");
    f.click("icon:appearance");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"view.filterBar", json::object()},
                                         {"view.leftPanel", json::object()},
                                         {"view.back", json::object()},
                                         {"dialog.export", json::object()},
                                         {"file.addPhotos", json::object()},
                                         {"panel.activity", json::object()},
                                         {"app.shortcuts", json::object()},
                                         {"view.appearance", json::object()}}));
    // Nothing in this session failed to save, so the badge must be absent, not merely empty.
    EXPECT_FALSE(f.has("indicator:unsaved"));
    ASSERT_NE(f.labelled("Filters"), nullptr);
}

TEST(TitleBarButtons, AFailingCommandShowsItsError) {
    BarsFixture f(testing_support::bar_session(2), 1300, 600);
    // The handler answers one command with an error and returns an empty optional for any other
    // id, so only the Help button is affected.
    testing_support::answer_commands(f.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "app.shortcuts") return std::unexpected(CommandError::ui("the shortcuts window is closed"));
        return std::nullopt;
    });
    f.click("icon:help");
    // The failure must reach the user as a message. The check comes first because the next line
    // reads through the optional.
    ASSERT_TRUE(f.app.state().runtime.toast.has_value());
    EXPECT_EQ(f.app.state().runtime.toast->text, "the shortcuts window is closed");
}

TEST(TitleBarAppearance, MenuWithAndWithoutFavourites) {
    BarsFixture f(testing_support::bar_session(2), 1300, 600);
    // The secondary button opens the menu, whereas a primary click on the same icon sends
    // view.appearance.
    f.click("icon:appearance", shell::Button::secondary);
    f.frame();
    ASSERT_TRUE(f.has("menu:appearanceSettings"));
    // With no favourites stored the menu offers no theme entries, only the way to the settings.
    for (const char* kind : {"charcoal", "midnight", "silver", "paper"})
        EXPECT_FALSE(f.has(std::string("menu:themeFavorite-") + kind));
    f.sent.clear();
    f.click("menu:appearanceSettings");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"app.settings", {{"tab", "interface"}}}}));
    f.frame();
    EXPECT_FALSE(f.has("menu:appearanceSettings")) << "closed after the choice";
    // The settings window it opened is modal: closed (and a frame drawn without it), the bar
    // takes clicks again.
    f.app.state().dialog.reset();
    f.frame();

    // Stored with the light theme first on purpose: the menu has to regroup them, so the position
    // check below fails if it just follows the list.
    f.app.state().settings.favorite_themes = {"paper", "midnight"};
    // A fixed mode keeps the theme in effect at Midnight whatever the system reports, so the
    // selected mark does not depend on the machine running the test.
    f.app.state().settings.appearance_mode = state::AppearanceMode::Dark;
    f.app.state().settings.dark_theme = state::DarkTheme::Midnight;
    f.click("icon:appearance", shell::Button::secondary);
    f.frame();
    ASSERT_TRUE(f.has("menu:themeFavorite-midnight"));
    ASSERT_TRUE(f.has("menu:themeFavorite-paper"));
    EXPECT_FALSE(f.has("menu:themeFavorite-charcoal"));
    EXPECT_LT(f.widget("menu:themeFavorite-midnight").y, f.widget("menu:themeFavorite-paper").y) << "dark kinds first";
    EXPECT_TRUE(f.info("menu:themeFavorite-midnight")->selected) << "the theme in effect";
    EXPECT_FALSE(f.info("menu:themeFavorite-paper")->selected);
    f.sent.clear();
    f.click("menu:themeFavorite-paper");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"view.theme", {{"theme", "paper"}}}}));
}

// A window that records what the title bar asks of it.
struct FakeWindow {
    int moves = 0, maximizes = 0, restores = 0;
    // Set by the test. The callbacks only count and leave it alone, so a test decides for itself
    // what state the title bar sees.
    bool maximized = false;
    // The callbacks hold a pointer to this object, so it must stay in place and alive for as long
    // as the application may call them.
    WindowOps ops() {
        return {[this] { ++moves; }, [this] { ++maximizes; }, [this] { ++restores; }, [this] { return maximized; }};
    }
};

// A primary button going down, without a pointer move. Callers put a PointerMoved in front when
// the pointer has to travel first.
shell::Event press(float x, float y) { return shell::PointerButton{x, y, shell::Button::primary, true, {}}; }
shell::Event release(float x, float y) { return shell::PointerButton{x, y, shell::Button::primary, false, {}}; }

TEST(TitleBarHandle, ZoomAndMoveOverAFakeWindow) {
    BarsFixture f(testing_support::bar_session(2), 1300, 600);
    FakeWindow window;
    f.app.window() = window.ops();
    f.app.chrome().drawn_title_bar = true;
    f.frame();
    ASSERT_TRUE(f.has("region:titlebar"));
    EXPECT_EQ(f.widget("region:titlebar").width, 1300);
    EXPECT_NEAR(f.widget("icon:sidebar").x, 78, 0.5f) << "room for the window's own buttons";
    // Between the menu titles and the search field.
    const NamedRect& help = f.widget("menu:Help");
    // Halfway across the empty stretch, so the presses land on the handle and not on a control.
    const float x = (help.x + help.width + f.widget("field:search").x) / 2, y = 21;
    // Makes sure there really is such a stretch. If the menus met the field, the clicks would test
    // something else.
    ASSERT_LT(help.x + help.width + 4, x);
    // The two clicks fall in separate frames at the same point. The wait afterwards ends the
    // series, so that the next call's first press is not counted as a further click of this one.
    const auto double_click = [&](float px, float py) {
        f.frame({shell::PointerMoved{px, py}, press(px, py), release(px, py)});
        f.frame({press(px, py), release(px, py)});
        f.wait(1);
        f.frame();
    };
    double_click(x, y);
    EXPECT_EQ(window.maximizes, 1);
    // The fake does not follow the request by itself. Once it reports being maximized, the same
    // double click must ask for a restore.
    window.maximized = true;
    double_click(x, y);
    EXPECT_EQ(window.restores, 1);
    const NamedRect& field = f.widget("field:search");
    // Aims just inside the right end of the field, where an area taken from the whole bar would
    // still react.
    double_click(field.x + field.width - 3, y);
    // The two earlier requests are the whole total, so this double click added nothing.
    EXPECT_EQ(window.maximizes + window.restores, 2) << "not in the search field";

    // The drag spans several frames and two movements but must ask for one move. The request is
    // made once per drag, not once per movement.
    f.frame({shell::PointerMoved{x, y}, press(x, y)});
    f.frame({shell::PointerMoved{x + 30, y + 10}});
    f.frame({shell::PointerMoved{x + 60, y + 20}, release(x + 60, y + 20)});
    EXPECT_EQ(window.moves, 1);
    const NamedRect& back = f.widget("icon:back");
    const float bx = back.x + back.width / 2, by = back.y + back.height / 2;
    // The drag starts on the back button and leaves it. Where the press began decides, so the
    // handle must not take over once the pointer is off the button.
    f.frame({shell::PointerMoved{bx, by}, press(bx, by)});
    f.frame({shell::PointerMoved{bx + 40, by + 10}});
    f.frame({shell::PointerMoved{bx + 80, by + 20}, release(bx + 80, by + 20)});
    EXPECT_EQ(window.moves, 1) << "a press on a button followed by a drag moves nothing";

}

TEST(TitleBarHandle, NothingInFullScreen) {
    // The window draws no bars in full screen; the bar drawn on its own keeps its rules.
    auto s = testing_support::bar_session(2);
    // The application is built without the usual fixture, and top::show is called directly on a
    // strip 1300 by 42 points.
    ZorvaApp app(std::move(s), Services{});
    FakeWindow window;
    app.window() = window.ops();
    app.chrome().drawn_title_bar = true;
    app.state().fullscreen = true;
    testing_support::Alone gui(1300, 42);
    const auto draw = [&](kit::Ui& ui) { top::show(app, ui); };
    gui.frame(app, draw);
    ASSERT_NE(gui.find("icon:sidebar"), nullptr);
    // The full-screen margin of 16 applies although the drawn title bar is switched on, so full
    // screen takes priority over the 78.
    EXPECT_NEAR(gui.find("icon:sidebar")->rect.min.x, 16, 0.5f);
    const float x = 250, y = 21;
    gui.frame(app, draw, {shell::PointerMoved{x, y}, press(x, y), release(x, y)});
    gui.frame(app, draw, {press(x, y), release(x, y)});
    // After the double click above, this is a drag over the same spot. Both gestures that work in
    // a normal window are tried.
    gui.frame(app, draw, {shell::PointerMoved{x, y}, press(x, y)});
    gui.frame(app, draw, {shell::PointerMoved{x + 30, y + 10}});
    gui.frame(app, draw, {release(x + 30, y + 10)});
    // The counters only go up, so a sum of zero proves that none of the three requests was made.
    EXPECT_EQ(window.maximizes + window.restores + window.moves, 0);
}

// The window callbacks are present but drawn_title_bar is not set. Having the callbacks is not
// enough to switch the handle on.
TEST(TitleBarHandle, IdleWithTheSystemsTitleBar) {
    BarsFixture f(testing_support::bar_session(2), 1300, 600);
    FakeWindow window;
    f.app.window() = window.ops();
    f.frame({shell::PointerMoved{250, 21}, press(250, 21), release(250, 21)});
    f.frame({press(250, 21), release(250, 21)});
    // The region is not registered at all in this mode, so the double click has nothing to land
    // on.
    EXPECT_FALSE(f.has("region:titlebar"));
    EXPECT_EQ(window.maximizes, 0);
}

}  // namespace
}  // namespace zorva::ui
