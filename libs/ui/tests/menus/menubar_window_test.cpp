// The in-window menu bar in scripted frames: titles or the one "Menu" button, switching
// between open menus, choosing items and a tall submenu scrolled by its arrow rows.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fixtures/alone_frames.h"
#include "fixtures/bars_fixture.h"
#include "fixtures/bars_pictures.h"
#include "fixtures/gui_input.h"
#include "fixtures/menu_state.h"
#include "zorva/ui/menus/menubar.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::menubar {
namespace {

using nlohmann::json;
using testing_support::BarsFixture;
namespace zm = catalog::model;

// Returns the first match, or null when the label is not drawn. The pointer goes into the kit's
// widget list, so the tests look a widget up again after a frame instead of keeping it.
const kit::WidgetInfo* drawn_labelled(ZorvaApp& app, std::string_view label) {
    for (const auto& w : app.kit().widgets())
        if (w.label == label) return &w;
    return nullptr;
}

// The widget drawn under `label` inside the registered widget `within`.
const kit::WidgetInfo* drawn_within(BarsFixture& f, std::string_view within, std::string_view label) {
    // A container that is not registered gives null, the same answer as a missing label, so
    // callers can assert on one result.
    if (!f.has(std::string(within))) return nullptr;
    const NamedRect& area = f.widget(std::string(within));
    // The centre of the widget decides, with one point of slack around the container. A row partly
    // cut off at the edge still counts while its centre is inside.
    const kit::Rect box = kit::Rect::from_min_size({area.x, area.y}, {area.width, area.height}).expand(1);
    for (const auto& w : f.app.kit().widgets())
        if (w.label == label && box.contains(w.rect.center())) return &w;
    return nullptr;
}

std::unique_ptr<BarsFixture> menu_bar_app(float width = 1300, float height = 800, std::uint64_t albums = 0) {
    return testing_support::menu_bar_fixture(width, height, albums, false);
}

TEST(InWindowBar, TitlesWhenTheyFitElseOneMenuButton) {
    ZorvaApp app = testing_support::demo_app();
    testing_support::Alone alone(900, 200);
    float need = 0;
    // The needed width can only be measured with a Ui in hand, so one frame is spent on it before
    // any bar is shown.
    alone.frame(app, [&](kit::Ui& ui) { need = bar_width(ui); });
    EXPECT_GT(need, 6 * 24.0f);
    // Tests both sides of the limit: exactly the needed width still shows the titles, one point
    // less falls back to the single button.
    for (const float width : {need, need - 1}) {
        float used = 0;
        for (int i = 0; i < 2; ++i)
            alone.frame(app, [&](kit::Ui& ui) {
                ui.horizontal([&](kit::Ui& row) { used = show_in_window(app, row, width); });
            });
        const bool full = width >= need;
        SCOPED_TRACE(full ? "full" : "narrow");
        EXPECT_EQ(alone.find("menu:File") != nullptr, full);
        EXPECT_EQ(alone.find("menu:Help") != nullptr, full);
        EXPECT_EQ(alone.find("menu:all") != nullptr, !full);
        if (full) EXPECT_FLOAT_EQ(used, need);
        else EXPECT_LT(used, need);
    }
}

TEST(InWindowBar, HoverSwitchesAndClicksCloseOrKeep) {
    auto f = menu_bar_app();
    ASSERT_TRUE(f->has("menu:File"));
    f->press_then_release("menu:File");
    EXPECT_TRUE(drawn_labelled(f->app, "Quit Kelvara Zorva")) << "File is open";
    // menu_level:1 is the open menu and menu_level:2 the submenu beside it, so these names tell
    // how deep the menus are open.
    EXPECT_TRUE(f->has("menu_level:1"));

    f->hover("menu:Edit");
    f->frame();
    EXPECT_FALSE(drawn_labelled(f->app, "Quit Kelvara Zorva")) << "File closed";
    EXPECT_TRUE(drawn_labelled(f->app, "Select All")) << "Edit opened by hovering";

    // The bar has to tell a menu opened by hovering from one opened by a click: the first click on
    // the hovered title keeps Edit open, and only the second closes it.
    f->press_then_release("menu:Edit");
    f->frame();
    EXPECT_TRUE(drawn_labelled(f->app, "Select All")) << "a click on the title opened by hovering keeps it";

    f->press_then_release("menu:Edit");
    f->frame();
    EXPECT_FALSE(drawn_labelled(f->app, "Select All")) << "the next click closes it";
    EXPECT_FALSE(f->has("menu_level:1"));

    // With nothing open, hovering opens nothing.
    f->hover("menu:View");
    f->frame();
    EXPECT_FALSE(f->has("menu_level:1"));
}

TEST(InWindowBar, ChoosingAnItemRunsItAndCloses) {
    auto f = menu_bar_app();
    f->click("menu:Photo");
    f->frame();
    ASSERT_TRUE(f->has("menusub:Set Rating"));
    f->hover("menusub:Set Rating");
    f->frame();
    f->frame();
    const kit::WidgetInfo* three = drawn_labelled(f->app, "★★★");
    ASSERT_TRUE(three) << "the rating submenu is open";
    EXPECT_TRUE(f->has("menu_level:2"));
    // Cleared so that the comparison below sees only what the click itself sends.
    f->sent.clear();
    f->click_at(three->rect.center().x, three->rect.center().y);
    f->frame();
    EXPECT_EQ(f->sent_of("photo.rate"), (std::vector<testing_support::Sent>{{"photo.rate", {{"rating", 3}}}}));
    EXPECT_FALSE(f->has("menu_level:1")) << "the menu closed";
    // The catalog is checked as well as the sent command, so the rating must really have been
    // applied.
    EXPECT_EQ(f->app.session().library.catalog.find_photo(zm::PhotoId{1})->rating, 3);
}

TEST(InWindowBar, EscapeClosesTheOpenMenuAndKeepsTheView) {
    auto f = menu_bar_app();
    // Detail is a view where Escape has an effect of its own, going back to the grid. An Escape
    // that closed the menu and also reached the view would therefore be noticed.
    f->app.state().view = state::ViewMode::Detail;
    f->click("menu:Photo");
    f->frame();
    f->hover("menusub:Set Rating");
    f->frame();
    f->frame();
    ASSERT_TRUE(f->has("menu_level:2"));
    const auto escape = [&] {
        // Press and release arrive in one frame; the second frame draws the result before anything
        // is looked up.
        f->frame({shell::Key{GLFW_KEY_ESCAPE, true, false, {}}, shell::Key{GLFW_KEY_ESCAPE, false, false, {}}});
        f->frame();
    };
    escape();
    EXPECT_FALSE(f->has("menu_level:1")) << "the menu and its sub-menu closed";
    EXPECT_EQ(f->app.state().view, state::ViewMode::Detail) << "the Escape that closed the menu did nothing more";
    escape();
    EXPECT_EQ(f->app.state().view, state::ViewMode::PhotoGrid) << "the next Escape goes back";
}

TEST(InWindowBar, AFailingExportShowsItsErrorBriefly) {
    auto f = menu_bar_app();
    // Only app.export is answered here, with an error. For other ids the empty optional means this
    // stub has no answer.
    testing_support::answer_commands(f->app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "app.export") return std::unexpected(CommandError{"the folder is gone"});
        return std::nullopt;
    });
    f->click("menu:File");
    f->frame();
    f->hover("menusub:Export with Preset");
    f->frame();
    f->frame();
    // Looked up inside the submenu's area, so the same label drawn elsewhere in the window cannot
    // be clicked by mistake.
    const kit::WidgetInfo* item = drawn_within(*f, "menu_level:2", "JPEG (Small)");
    ASSERT_TRUE(item);
    f->click_at(item->rect.center().x, item->rect.center().y);
    ASSERT_TRUE(f->app.state().runtime.toast);
    EXPECT_EQ(f->app.state().runtime.toast->text, "the folder is gone");
    // The end time is on the input clock, so the difference is how long the message stays: about
    // 1.4 seconds.
    EXPECT_NEAR(f->app.state().runtime.toast->until - f->app.input_time(), 1.4, 0.05);
}

TEST(InWindowBar, TallSubmenuScrollsByItsArrows) {
    auto f = menu_bar_app(1300, 600, 300);
    f->click("menu:Photo");
    f->frame();
    f->hover("menusub:Add to Album");
    for (int i = 0; i < 3; ++i) f->frame();
    ASSERT_TRUE(f->has("menu_level:2"));
    // Searches anew on each call, because the arrow's enabled flag and place have to be those of
    // the latest frame.
    const auto arrow = [&](std::string_view label) { return drawn_within(*f, "menu_level:2", label); };
    ASSERT_TRUE(arrow("Scroll menu up") && arrow("Scroll menu down")) << "300 albums overflow a 600-point screen";
    EXPECT_FALSE(arrow("Scroll menu up")->enabled) << "dim at the top";
    EXPECT_TRUE(arrow("Scroll menu down")->enabled);
    const auto level = f->widget("menu_level:2");
    EXPECT_LE(level.y + level.height, 600.0f);

    // Scrolling is read from the place of a fixed row: as the list scrolls down, its y gets
    // smaller.
    const auto album_y = [&] { return drawn_labelled(f->app, "Album 001")->rect.min.y; };
    const float first_y = album_y();
    // The pointer stays at this one point. The arrow scrolls by being hovered, without a click.
    const kit::Pos2 rest = arrow("Scroll menu down")->rect.center();
    f->frame({shell::PointerMoved{rest.x, rest.y}});
    const float after_one = album_y();
    for (int i = 0; i < 5; ++i) f->frame({shell::PointerMoved{rest.x, rest.y}});
    const float after_six = album_y();
    // The frames are 1/60 s apart: ten points each.
    EXPECT_NEAR(first_y - after_one, 10, 0.5);
    // Five more frames at ten points each make 50, so the speed is steady from the first frame on.
    EXPECT_NEAR(after_one - after_six, 50, 0.5);
    EXPECT_TRUE(arrow("Scroll menu up")->enabled);

    // Resting long enough reaches the end: the down arrow dims.
    for (int i = 0; i < 1200 && arrow("Scroll menu down")->enabled; ++i) f->frame({shell::PointerMoved{rest.x, rest.y}});
    // The loop stops after 1200 frames, or 12000 points at ten each, so a list that did not reach
    // its end would fail here instead of looping forever.
    EXPECT_FALSE(arrow("Scroll menu down")->enabled);
    EXPECT_TRUE(arrow("Scroll menu up")->enabled);
    EXPECT_TRUE(drawn_within(*f, "menu_level:2", "New Album…"));

    // The wheel over an arrow row scrolls as it does elsewhere, the rest on the arrow beside it.
    const auto new_album_y = [&] { return drawn_labelled(f->app, "New Album…")->rect.min.y; };
    // Measured on the last entry, since Album 001 is far out of sight at this end of the list.
    const float at_end = new_album_y();
    const kit::Pos2 top = arrow("Scroll menu up")->rect.center();
    // A positive wheel step moves the rows down the screen, so y grows here, and the up arrow adds
    // its own ten points in the same frame.
    f->frame({shell::PointerMoved{top.x, top.y}, shell::MouseWheel{0, 100, {}, std::nullopt}});
    EXPECT_NEAR(new_album_y() - at_end, 110, 0.5) << "100 points of wheel and one frame's 10 on the arrow";
}

}  // namespace
}  // namespace zorva::ui::menubar
