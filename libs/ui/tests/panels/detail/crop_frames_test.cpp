// The crop tool on the application's loupe: handles, the box and turning by pointer, the
// keyboard twins with real undo steps, finishing, the line tools and the guide editor.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <numbers>

#include "fixtures/loupe_tool_frames.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/crop.h"
#include "zorva/ui/panels/detail/tools.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::detail {
namespace {

using kit::Pos2;
using nlohmann::json;
using testing_support::LoupeFrames;
using testing_support::with_command;
using testing_support::with_shift;

develop::settings::DevelopSettings cropped(geom::Rect rect, double angle = 0) {
    develop::settings::DevelopSettings s;
    s.crop.geometry = {rect, angle};
    return s;
}

Pos2 offset(Pos2 p, float dx, float dy) { return {p.x + dx, p.y + dy}; }

TEST(CropFrames, DrawsItsHandlesAndKeyboardTwins) {
    LoupeFrames f(cropped({0.1, 0.2, 0.9, 0.8}, 8));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(f.widget("cropHandle:" + std::to_string(i))) << i;
    EXPECT_FALSE(f.widget("cropHandle:8")) << "the box has no drawn handle";
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(f.widget("canvasHandle:crop:" + std::to_string(i))) << i;
    // The corner handles sit on the turned crop's corners.
    pipeline::geometry::Frame frame = frame_of(*f.app.session().library.catalog.photo(catalog::model::PhotoId{1}), f.settings(), false);
    frame.crop = f.settings().crop.geometry;
    const auto q = frame.crop_quad_norm();
    for (int i = 0; i < 4; ++i) {
        const Pos2 want = f.screen(q[i].x, q[i].y), got = f.centre_of("cropHandle:" + std::to_string(i));
        EXPECT_NEAR(got.x, want.x, 1e-3) << i;
        EXPECT_NEAR(got.y, want.y, 1e-3) << i;
    }
    EXPECT_TRUE(f.sent.empty()) << "drawing sends nothing";
}

// Vertices of the frame drawn in the darkening's colour.
std::size_t darkened_vertices() {
    const ImU32 dark = kit::Color32{0, 0, 0, 150}.to_imgui();
    std::size_t n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const auto& v : data->CmdLists[i]->VtxBuffer) n += v.col == dark;
    return n;
}

TEST(CropFrames, ADegenerateCropKeepsItsOutlineAndHandlesButDarkensNothing) {
    LoupeFrames turned(cropped({0.2, 0.2, 0.7, 0.8}, 12));
    EXPECT_GE(darkened_vertices(), 12u) << "four pieces around a turned crop";
    LoupeFrames flat(cropped({0.4, 0.3, 0.4, 0.7}));
    ASSERT_DOUBLE_EQ(flat.settings().crop.geometry.rect.x1, 0.4);
    EXPECT_EQ(darkened_vertices(), 0u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(flat.widget("cropHandle:" + std::to_string(i))) << i;
}

TEST(CropFrames, ThePointerShowsWhatAPressWouldDo) {
    using kit::CursorIcon;
    struct Case {
        const char* name;
        std::function<Pos2(LoupeFrames&)> at;
        CursorIcon cursor;
        bool rotate_pointer;
    };
    const Case cases[] = {
        {"top_left_corner", [](LoupeFrames& f) { return offset(f.centre_of("cropHandle:0"), 3, 3); }, CursorIcon::ResizeNwSe, false},
        {"top_right_corner", [](LoupeFrames& f) { return f.centre_of("cropHandle:1"); }, CursorIcon::ResizeNeSw, false},
        {"bottom_edge", [](LoupeFrames& f) { return f.centre_of("cropHandle:6"); }, CursorIcon::ResizeVertical, false},
        {"left_edge", [](LoupeFrames& f) { return f.centre_of("cropHandle:7"); }, CursorIcon::ResizeHorizontal, false},
        {"inside", [](LoupeFrames& f) { return f.screen(0.4, 0.6); }, CursorIcon::Move, false},
        {"outside", [](LoupeFrames& f) { return f.screen(0.05, 0.6); }, CursorIcon::None, true},
    };
    for (const auto& c : cases) {
        LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}, -5));
        f.move(c.at(f));
        EXPECT_EQ(f.app.kit().cursor(), c.cursor) << c.name;
        EXPECT_EQ(f.widget("cropRotateCursor").has_value(), c.rotate_pointer) << c.name;
        EXPECT_FALSE(f.widget("cropAngleReadout")) << c.name << ": only while turning";
    }
}

TEST(CropFrames, APressPicksAHandleTheBoxOrTurning) {
    struct Case {
        const char* name;
        geom::Rect crop;
        std::function<Pos2(LoupeFrames&)> press;
        std::optional<int> handle;  // none: turning
    };
    const Case cases[] = {
        // 7 points inside the corner: the corner, not the box.
        {"corner_inside_the_crop", {0.1, 0.1, 0.9, 0.9}, [](LoupeFrames& f) { return offset(f.centre_of("cropHandle:0"), 5, 5); }, 0},
        {"edge_midpoint", {0.1, 0.1, 0.9, 0.9}, [](LoupeFrames& f) { return offset(f.centre_of("cropHandle:5"), -3, 2); }, 5},
        {"inside_away_from_handles", {0.1, 0.1, 0.9, 0.9}, [](LoupeFrames& f) { return f.screen(0.4, 0.6); }, 8},
        // A crop a few points wide: corner 0 and the top edge's midpoint are both in reach.
        {"lower_index_wins", {0.5, 0.5, 0.52, 0.53},
         [](LoupeFrames& f) {
             const Pos2 a = f.centre_of("cropHandle:0"), b = f.centre_of("cropHandle:4");
             return Pos2{(a.x + 2 * b.x) / 3, (a.y + 2 * b.y) / 3};
         },
         0},
        {"outside_turns", {0.3, 0.3, 0.7, 0.7}, [](LoupeFrames& f) { return f.screen(0.1, 0.5); }, std::nullopt},
    };
    for (const auto& c : cases) {
        LoupeFrames f(cropped(c.crop));
        const Pos2 at = c.press(f);
        f.press(at);
        f.move(offset(at, 10, 4));
        ASSERT_TRUE(f.app.panel_state().loupe.gesture) << c.name;
        if (c.handle) {
            const auto* drag = std::get_if<gesture::CropDrag>(&*f.app.panel_state().loupe.gesture);
            ASSERT_TRUE(drag) << c.name;
            EXPECT_EQ(drag->handle, *c.handle) << c.name;
            const auto sent = f.sent_as("crop.drag");
            ASSERT_FALSE(sent.empty()) << c.name;
            EXPECT_EQ(sent.back().params["handle"], *c.handle) << c.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<gesture::CropRotate>(*f.app.panel_state().loupe.gesture)) << c.name;
            EXPECT_TRUE(f.sent_as("crop.drag").empty()) << c.name;
        }
        EXPECT_EQ(f.ids().front(), "develop.beginInteraction") << c.name;
        f.release(offset(at, 10, 4));
        EXPECT_FALSE(f.app.panel_state().loupe.gesture) << c.name;
        EXPECT_EQ(f.ids().back(), "develop.endInteraction") << c.name;
    }
}

// After a drag on the canvas the canvas has the keyboard: the Return that finishes the crop
// must not also click it (a zoom to 100%).
TEST(CropFrames, ReturnAfterADragFinishesTheCropAndKeepsTheZoom) {
    LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
    const Pos2 corner = f.centre_of("cropHandle:0");
    f.drag(corner, offset(corner, 20, 15));
    ASSERT_FALSE(f.app.panel_state().loupe.gesture);
    f.key(GLFW_KEY_ENTER);
    f.frame();
    EXPECT_NE(f.app.state().right, state::RightPanel::Crop) << "Return finishes the crop";
    EXPECT_EQ(f.app.state().zoom, state::Zoom::fit()) << "and does not zoom";
}

TEST(CropFrames, TurningKeepsTheAngleWithinFortyFiveDegreesAndShowsIt) {
    LoupeFrames f(cropped({0.3, 0.3, 0.7, 0.7}));
    const Pos2 c = f.screen(0.5, 0.5);
    const Pos2 start = f.screen(0.9, 0.5);
    const float radius = start.x - c.x;
    f.press(start);
    // Round the centre, half a turn and more.
    for (int k = 1; k <= 24; ++k) {
        const double a = k * std::numbers::pi / 16;
        f.move({c.x + radius * static_cast<float>(std::cos(a)), c.y + radius * static_cast<float>(std::sin(a))});
        EXPECT_TRUE(f.widget("cropAngleReadout")) << k;
        EXPECT_TRUE(f.widget("cropRotateCursor")) << k;
        EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::None) << "our own pointer in place of the system's";
    }
    const auto sent = f.sent_as("crop.straighten");
    ASSERT_GE(sent.size(), 20u);
    double largest = 0;
    for (const auto& s : sent) {
        const double angle = s.params["angle"].get<double>();
        EXPECT_LE(std::abs(angle), 45.0);
        EXPECT_DOUBLE_EQ(angle, std::round(angle * 100) / 100) << "two decimals";
        largest = std::max(largest, angle);
    }
    EXPECT_DOUBLE_EQ(largest, 45.0);
    // The first step turned by π/16: 11.25°.
    EXPECT_DOUBLE_EQ(sent.front().params["angle"].get<double>(), 11.25);
    f.release(start);
    EXPECT_FALSE(f.widget("cropAngleReadout"));
}

TEST(CropFrames, ShiftSwitchesTheRatioLockMidDragAndTheStartStays) {
    LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
    const Pos2 at = f.centre_of("cropHandle:2");
    f.press(at);
    f.move(offset(at, -20, -10));
    f.frame({shell::Key{GLFW_KEY_LEFT_SHIFT, true, false, with_shift()}, shell::PointerMoved{at.x - 30, at.y - 12}});
    f.frame({shell::Key{GLFW_KEY_LEFT_SHIFT, false, false, {}}, shell::PointerMoved{at.x - 40, at.y - 14}});
    const auto sent = f.sent_as("crop.drag");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].params["keepRatio"], false);
    EXPECT_EQ(sent[1].params["keepRatio"], true);
    EXPECT_EQ(sent[2].params["keepRatio"], false);
    for (const auto& s : sent) {
        EXPECT_EQ(s.params["start"], json({0.1, 0.1, 0.9, 0.9}));
        EXPECT_EQ(s.params["from"], sent[0].params["from"]) << "each frame sends the move since the press";
    }
    EXPECT_NE(sent[1].params["to"], sent[2].params["to"]);
}

TEST(CropFrames, ADragIsOneUndoStep) {
    LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
    const std::size_t steps = f.app.session().library.stacks.undo.size();
    const Pos2 at = f.centre_of("cropHandle:7");
    f.drag(at, offset(at, 60, 0), {}, 4);
    EXPECT_EQ(f.app.session().library.stacks.undo.size(), steps + 1);
    EXPECT_GT(f.settings().crop.geometry.rect.x0, 0.15) << "the left edge moved right";
    EXPECT_DOUBLE_EQ(f.settings().crop.geometry.rect.x1, 0.9);
    ASSERT_TRUE(engine::UndoSteps{f.app.session()}.undo());
    EXPECT_DOUBLE_EQ(f.settings().crop.geometry.rect.x0, 0.1);
}

TEST(CropFrames, ALostReleaseDropsTheDragWithoutACommand) {
    for (const bool turning : {false, true}) {
        LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
        if (turning) {
            f.app.panel_state().loupe.gesture = gesture::CropRotate{0, 0, {10, 10}};
        } else {
            f.app.panel_state().loupe.gesture = gesture::CropDrag{{0.1, 0.1, 0.9, 0.9}, 0, 2};
        }
        f.move(f.screen(0.5, 0.5));
        EXPECT_FALSE(f.app.panel_state().loupe.gesture) << turning;
        EXPECT_TRUE(f.sent.empty()) << turning;
    }
}

TEST(CropFrames, AStraightenLineWhoseReleaseWasLostLetsTheCropBoxBack) {
    for (const char* tool : {"", "straighten"}) {
        LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
        f.app.state().tool = tool;
        f.app.panel_state().loupe.gesture = gesture::Straighten{{300, 300}};
        f.move(f.screen(0.5, 0.5));
        EXPECT_FALSE(f.app.panel_state().loupe.gesture) << tool;
        EXPECT_TRUE(f.sent.empty()) << tool;
        f.frame();
        EXPECT_EQ(f.widget("cropHandle:0").has_value(), std::string(tool).empty()) << tool;
    }
}

TEST(CropFrames, ADoubleClickInsideFinishesAwayFromTheHandles) {
    struct Case {
        const char* name;
        std::function<Pos2(LoupeFrames&)> at;
        bool finishes;
    };
    const Case cases[] = {
        {"inside", [](LoupeFrames& f) { return f.screen(0.45, 0.55); }, true},
        {"on_a_handle", [](LoupeFrames& f) { return offset(f.centre_of("cropHandle:0"), 4, 4); }, false},
        {"outside", [](LoupeFrames& f) { return f.screen(0.05, 0.5); }, false},
    };
    for (const auto& c : cases) {
        LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
        const Pos2 at = c.at(f);
        f.click(at);
        f.click(at);
        EXPECT_EQ(!f.sent_as("tool.done").empty(), c.finishes) << c.name;
    }
}

TEST(CropFrames, AFailingBeginStartsNothingAndLeavesItsMessage) {
    LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
    testing_support::answer_commands(f.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "develop.beginInteraction") return std::unexpected(CommandError{"the photo is being saved", base::ErrorKind::Invalid, command_error::Origin::Engine});
        return std::nullopt;
    });
    for (const char* handle : {"cropHandle:0", "cropHandle:5"}) {
        const Pos2 at = f.centre_of(handle);
        f.drag(at, offset(at, 30, 30));
        EXPECT_FALSE(f.app.panel_state().loupe.gesture) << handle;
        EXPECT_EQ(f.app.state().runtime.status, "the photo is being saved") << handle;
        EXPECT_TRUE(f.sent_as("crop.drag").empty()) << handle;
        EXPECT_FALSE(f.app.session().library.interaction) << handle;
    }
    // A nudge too: the other handles are not asked this frame.
    f.app.kit().request_focus(kit::Id::of("bn-canvas-handle").with("crop:3"));
    f.frame();
    f.key(GLFW_KEY_RIGHT);
    EXPECT_TRUE(f.sent_as("crop.drag").empty());
    EXPECT_DOUBLE_EQ(f.settings().crop.geometry.rect.x0, 0.1);
}

TEST(CropFrames, TabReachesTheHandlesAndEachArrowIsOneUndoStep) {
    LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
    const kit::Id first = kit::Id::of("bn-canvas-handle").with("crop:0");
    int presses = 0;
    while (f.app.kit().focused() != first && presses < 200) {
        f.key(GLFW_KEY_TAB);
        ++presses;
    }
    ASSERT_EQ(f.app.kit().focused(), first) << "Tab never reached canvasHandle:crop:0";
    f.frame();
    EXPECT_TRUE(canvas_keys::has_focus(f.app.kit()));
    EXPECT_TRUE(pins_live(f.app, kit::Response{}, {{0, 0}, {1, 1}})) << "a focused handle shows the pins";
    f.key(GLFW_KEY_TAB);
    EXPECT_EQ(f.app.kit().focused(), kit::Id::of("bn-canvas-handle").with("crop:1"));
    f.frame();
    f.key(GLFW_KEY_TAB, with_shift());
    ASSERT_EQ(f.app.kit().focused(), first);

    const std::size_t steps = f.app.session().library.stacks.undo.size();
    f.key(GLFW_KEY_RIGHT);
    EXPECT_EQ(f.app.session().library.stacks.undo.size(), steps + 1);
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"develop.beginInteraction", "crop.drag", "develop.endInteraction"}));
    EXPECT_EQ(f.sent[1].params["keepRatio"], false);
    EXPECT_EQ(f.sent[1].params["start"], json({0.1, 0.1, 0.9, 0.9}));
    // Half a hundredth of the shown width to the right: the left edge moves by 0.005.
    EXPECT_NEAR(f.settings().crop.geometry.rect.x0, 0.105, 1e-6);
    f.key(GLFW_KEY_DOWN, with_shift());
    EXPECT_EQ(f.app.session().library.stacks.undo.size(), steps + 2);
    EXPECT_NEAR(f.settings().crop.geometry.rect.y0, 0.15, 1e-6);
    EXPECT_DOUBLE_EQ(f.settings().crop.geometry.rect.x1, 0.9);
    // The box moves whole.
    f.app.kit().request_focus(kit::Id::of("bn-canvas-handle").with("crop:8"));
    f.frame();
    f.key(GLFW_KEY_LEFT);
    EXPECT_NEAR(f.settings().crop.geometry.rect.x0, 0.1, 1e-6);
    EXPECT_NEAR(f.settings().crop.geometry.rect.x1, 0.895, 1e-6);
    // Return finishes.
    f.sent.clear();
    f.key(GLFW_KEY_ENTER);
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"tool.done"}));
}

TEST(CropFrames, TheCommandModifierDrawsAStraightenLineAndTheToolStays) {
    LoupeFrames f(cropped({0.1, 0.1, 0.9, 0.9}));
    const Pos2 a = f.screen(0.3, 0.5);
    f.move(a);
    f.frame({shell::Key{GLFW_KEY_LEFT_CONTROL, true, false, with_command()}});
    EXPECT_EQ(f.app.kit().cursor(), kit::CursorIcon::Crosshair);
    f.drag(a, offset(a, 200, 20), with_command());
    EXPECT_TRUE(f.sent_as("crop.drag").empty());
    EXPECT_TRUE(f.sent_as("develop.beginInteraction").empty()) << "a line is one command, no interaction";
    const auto straighten = f.sent_as("crop.straighten");
    ASSERT_EQ(straighten.size(), 1u);
    EXPECT_DOUBLE_EQ(straighten[0].params["angle"].get<double>(),
                     std::round(-std::atan2(20.0, 200.0) * 180 / std::numbers::pi * 100) / 100);
    EXPECT_EQ(f.app.state().tool, "");
    EXPECT_EQ(f.app.state().right, state::RightPanel::Crop);
    EXPECT_FALSE(f.app.panel_state().loupe.gesture);
    f.frame();
    EXPECT_TRUE(f.widget("cropHandle:0")) << "the crop box is back";
}

TEST(StraightenFrames, TheLineLevelsOrPlumbs) {
    struct Case {
        const char* name;
        double degrees;  // of the line drawn, on screen
        float length;
        std::optional<double> angle;
    };
    const Case cases[] = {
        {"plumb_line_ten_off", 100, 120, -10.0},
        {"rising_thirty", -30, 120, 30.0},
        {"level", 0, 120, 0.0},
        {"nearly_plumb_the_other_way", -95, 120, 5.0},
        {"eight_points_send_nothing", 0, 8, std::nullopt},
    };
    for (const auto& c : cases) {
        LoupeFrames f(cropped({0, 0, 1, 1}));
        f.app.state().tool = "straighten";
        const Pos2 a = f.screen(0.3, 0.5);
        const double r = c.degrees * std::numbers::pi / 180;
        const Pos2 b{a.x + c.length * static_cast<float>(std::cos(r)), a.y + c.length * static_cast<float>(std::sin(r))};
        // Away from the press first, so that a short line still starts a drag.
        f.press(a);
        f.move(offset(a, 0, 30));
        f.release(b);
        const auto sent = f.sent_as("crop.straighten");
        if (c.angle) {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_NEAR(sent[0].params["angle"].get<double>(), *c.angle, 1e-9) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
        }
        EXPECT_EQ(f.app.state().tool, "") << c.name << ": back to the crop box";
        EXPECT_FALSE(f.app.panel_state().loupe.gesture) << c.name;
    }
}

TEST(StraightenFrames, ADoubleClickStraightensAutomaticallyOnlyWhenChosen) {
    LoupeFrames f(cropped({0, 0, 1, 1}));
    f.app.state().tool = "straighten";
    const Pos2 a = f.screen(0.5, 0.5);
    f.click(a);
    f.click(a);
    EXPECT_EQ(f.sent_as("crop.autoStraighten").size(), 1u);
    EXPECT_EQ(f.app.state().tool, "");

    // Held: the straighten line of a command-modifier drag in the crop box.
    LoupeFrames held(cropped({0, 0, 1, 1}));
    kit::Context& ctx = held.app.kit();
    const Pos2 p = held.screen(0.5, 0.5);
    const std::vector<shell::Event> two_clicks = {
        shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}},
        shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}},
        shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}},
        shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}}};
    for (const bool is_held : {true, false}) {
        testing_support::Gui gui(1200, 800);
        ctx.begin_frame(two_clicks, 100.0 + (is_held ? 0 : 10));
        ImGui::NewFrame();
        kit::Ui ui(ctx, kit::Painter(ImGui::GetForegroundDrawList()), {{0, 0}, {1200, 800}}, kit::Id::of("t"));
        const kit::Response r = ui.interact({{0, 0}, {1200, 800}}, kit::Id::of("loupe"), kit::Sense::click_and_drag());
        ASSERT_TRUE(r.double_clicked());
        held.sent.clear();
        straighten_overlay(line_tools(held.app), ui, r, is_held);
        ImGui::EndFrame();
        ctx.end_frame();
        EXPECT_EQ(held.sent_as("crop.autoStraighten").size(), is_held ? 0u : 1u) << is_held;
    }
}

develop::settings::DevelopSettings with_guides(std::size_t n) {
    develop::settings::DevelopSettings s;
    s.geometry().upright = develop::settings::Upright::Guided;
    for (std::size_t i = 0; i < n; ++i)
        s.geometry().guides.push_back({{0.1 + 0.1 * i, 0.2}, {0.12 + 0.1 * i, 0.8}});
    return s;
}

TEST(UprightFrames, GuidesShowThroughThePerspectiveAndAFifthDropsTheOldest) {
    auto settings = with_guides(4);
    settings.geometry().vertical = 30;
    settings.geometry().rotate = 4;
    LoupeFrames f(settings);
    f.app.state().tool = "guidedUpright";
    f.frame();
    const auto photo = f.app.session().library.catalog.photo(catalog::model::PhotoId{1});
    const auto frame = frame_of(*photo, f.settings(), false);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto w = f.widget("uprightGuide:" + std::to_string(i));
        ASSERT_TRUE(w) << i;
        const auto& [p, q] = f.settings().geometry().guides[i];
        const geom::Point a = frame.corrected_to_transformed(p), b = frame.corrected_to_transformed(q);
        EXPECT_NE(a, p) << "the frame has a perspective";
        const Pos2 sa = f.screen(a.x, a.y), sb = f.screen(b.x, b.y);
        EXPECT_NEAR(w->x, std::min(sa.x, sb.x), 1e-3) << i;
        EXPECT_NEAR(w->y + w->height, std::max(sa.y, sb.y), 1e-3) << i;
    }
    // Too short: nothing; long enough: the command appends it and drops the oldest.
    const Pos2 from = f.screen(0.7, 0.3);
    f.drag(from, offset(from, 4, 4));
    EXPECT_TRUE(f.sent_as("geometry.guides").empty());
    f.drag(from, offset(from, 10, 200));
    const auto sent = f.sent_as("geometry.guides");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params["add"], true);
    const auto& line = sent[0].params["guides"][0];
    ASSERT_EQ(line.size(), 4u);
    // Sent in the corrected photo: back through the perspective it is where it was drawn.
    const geom::Point start = frame.corrected_to_transformed({line[0].get<double>(), line[1].get<double>()});
    const Pos2 shown = f.screen(start.x, start.y);
    EXPECT_NEAR(shown.x, from.x + 10.0f / 3, 0.5) << "the drag starts where the pointer is when it is told";
    EXPECT_EQ(f.app.state().tool, "guidedUpright");
    const auto& guides = f.settings().geometry().guides;
    ASSERT_EQ(guides.size(), 4u);
    EXPECT_NEAR(guides[0].first.x, 0.2, 1e-12) << "the oldest dropped";
    EXPECT_NEAR(guides[3].first.x, line[0].get<double>(), 1e-12);
    f.frame();
    EXPECT_TRUE(f.widget("uprightGuide:3"));
    EXPECT_FALSE(f.widget("uprightGuide:4"));
}

TEST(UprightFrames, CorrectedAndTransformedPointsRoundTrip) {
    auto settings = with_guides(0);
    settings.geometry().vertical = -40;
    settings.geometry().horizontal = 25;
    settings.geometry().rotate = -7;
    settings.geometry().scale = 90;
    const auto photo = catalog::model::Photo::create(catalog::model::PhotoId{1}, catalog::model::Source::file("/x"), "x.jpg",
                                                     "JPG", 600, 400, "2026-01-01T00:00:00");
    const auto frame = frame_of(photo, settings, false);
    for (const auto& p : {geom::Point{0.1, 0.1}, geom::Point{0.5, 0.5}, geom::Point{0.93, 0.27}, geom::Point{0.3, 0.88}}) {
        const geom::Point shown = frame.corrected_to_transformed(p);
        const geom::Point back = frame.transformed_to_corrected(shown);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
}

}  // namespace
}  // namespace zorva::ui::panels::detail
