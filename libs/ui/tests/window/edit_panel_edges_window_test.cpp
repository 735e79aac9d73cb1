// The tools panel's edges in a real window, through the window's own pointer: a section or
// flyout opened below the window's bottom comes into sight, the mixer's targeted-adjustment
// buttons stay inside a narrow panel, the profile menu closes on a choice and keeps inside the
// window, and the hover texts of a slider and a grading wheel leave what they tell of in sight.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "fixtures/held_app.h"
#include "save_for_a_look.h"
#include "ui_app_window.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::edit_panel_edges_window {
namespace {

using kit::Rect;
namespace zm = catalog::model;

// An application over one photo in the loupe with the tools panel's Edit tab.
struct Panel {
    Panel() : held(testing_support::photo_library(1, {600, 400})) {
        app().state().view = state::ViewMode::Detail;
        app().state().right = state::RightPanel::Edit;
        app().state().open_sections.clear();
        app().state().open_flyouts.clear();
        app().session().library.view.active = zm::PhotoId{1};
        app().session().library.view.selection = {zm::PhotoId{1}};
    }
    ZorvaApp& app() { return held.app; }

    std::optional<Rect> registered(std::string_view name) const {
        for (const auto& w : held.app.control_state().widget_registry)
            if (w.name == name) return Rect::from_min_size({w.x, w.y}, {w.width, w.height});
        return std::nullopt;
    }
    std::vector<Rect> registered_from(std::string_view prefix) const {
        std::vector<Rect> out;
        for (const auto& w : held.app.control_state().widget_registry)
            if (w.name.starts_with(prefix)) out.push_back(Rect::from_min_size({w.x, w.y}, {w.width, w.height}));
        return out;
    }

    // Frames in a `width` × `height` window: before each, `step` gives its events (it may look
    // at the last frame's registry). The pictures of the last frame and of the frames `also`
    // are kept for a look, named after `name` (and the frame).
    void run(int width, int height, std::size_t frames,
             const std::function<std::vector<shell::Event>(std::size_t)>& step, const std::string& name,
             const std::vector<std::size_t>& also = {}) {
        std::size_t shots = 0;
        const auto ran = testing::run_app(app(), [&](ZorvaApp&, std::size_t frame, testing::AppFrame& next) {
            for (const auto& s : next.delivered) {
                const auto* called = std::any_cast<std::string>(&s.user_data);
                if (!s.image || !called) continue;
                ++shots;
                zorva_test::save_for_a_look(*s.image, "edit-edges-" + *called);
            }
            next.time = static_cast<double>(frame) / 30;
            if (frame < frames) next.events = step(frame);
            if (frame + 1 == frames) shell::request_screenshot(std::any(name));
            if (std::ranges::find(also, frame) != also.end())
                shell::request_screenshot(std::any(name + "-" + std::to_string(frame)));
            return frame < frames + 2;
        }, width, height);
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(shots, 1 + also.size()) << "the window's pictures never came";
    }

    testing_support::HeldApp held;
};

// A click at the centre of what the last frame registered under `name`, over two frames.
std::vector<shell::Event> click_on(const Panel& p, std::string_view name, std::size_t frame, std::size_t at) {
    const auto r = p.registered(name);
    if (!r) return {};
    const kit::Pos2 c = r->center();
    if (frame == at) return {kit::testing::move(c.x, c.y)};
    if (frame == at + 1) return {kit::testing::press(c.x, c.y), kit::testing::release(c.x, c.y)};
    return {};
}

// The window's hover text, where it lies.
std::optional<Rect> tooltip() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    if (!w || !w->Active) return std::nullopt;
    return Rect::from_min_size({w->Pos.x, w->Pos.y}, {w->Size.x, w->Size.y});
}

bool overlap(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

struct OpenCase {
    std::string name;
    int height;  // the window's: the block fits it, below where it opens
    std::vector<std::string> sections, flyouts;  // open before the click
    std::string clicked;                          // the header or flyout row
    std::string last;                             // the block's lowest registered part
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenedBlocks : public ::testing::TestWithParam<OpenCase> {};

// The block's lowest part lies above the window's bottom once it has opened, and the row that
// opened it stays in sight.
TEST_P(OpenedBlocks, ComeIntoSight) {
    const OpenCase& c = GetParam();
    Panel p;
    p.app().state().open_sections = c.sections;
    p.app().state().open_flyouts = c.flyouts;
    std::optional<Rect> last, header;
    p.run(1000, c.height, 24, [&](std::size_t frame) {
        if (frame == 22) {
            last = p.registered(c.last);
            header = p.registered(c.clicked);
        }
        return click_on(p, c.clicked, frame, 6);
    }, c.name);
    ASSERT_TRUE(last) << c.last << " was not drawn";
    ASSERT_TRUE(header);
    EXPECT_LE(last->max.y, c.height) << "below the window's bottom";
    EXPECT_GE(header->min.y, 40) << "the row that opened it went out of sight";
}

INSTANTIATE_TEST_SUITE_P(
    Window, OpenedBlocks,
    ::testing::Values(OpenCase{"light_with_its_curve", 760, {}, {"curve"}, "section:light", "curve"},
                      OpenCase{"color_with_its_wheels", 1100, {}, {"grading"}, "section:color", "wheel:highlights"},
                      OpenCase{"the_curve_flyout", 760, {"light"}, {}, "flyout:curve", "curve"},
                      OpenCase{"the_grading_flyout", 1100, {"color"}, {}, "flyout:grading", "wheel:highlights"}),
    [](const auto& info) { return info.param.name; });

// At the narrowest and the usual panel width every band swatch and targeted-adjustment button
// of the mixer lies inside the panel's content, none past its right edge.
TEST(EditPanelEdges, TheMixersButtonsStayInsideTheNarrowestPanel) {
    for (const float width : {250.0f, 270.0f}) {
        SCOPED_TRACE(width);
        Panel p;
        p.app().state().right_width = width;
        p.app().state().docking.reset();
        p.app().state().open_sections = {"color"};
        p.app().state().open_flyouts = {"mixer"};
        std::vector<Rect> buttons, bands;
        std::optional<Rect> slider;
        p.run(1000, 1000, 12, [&](std::size_t frame) {
            if (frame == 10) {
                buttons = p.registered_from("button:tatMixer-");
                bands = p.registered_from("mixerBand:");
                slider = p.registered("slider:color.vibrance");
            }
            return std::vector<shell::Event>{};
        }, "mixer-" + std::to_string(static_cast<int>(width)));
        ASSERT_EQ(buttons.size(), 3u);
        ASSERT_EQ(bands.size(), 8u);
        ASSERT_TRUE(slider);
        // The sliders' tracks end where the panel's padded content does.
        for (const Rect& b : buttons) EXPECT_LE(b.max.x, slider->max.x + 0.5f) << "a button at " << b.min.x;
        for (const Rect& b : bands) EXPECT_LE(b.max.x, slider->max.x + 0.5f) << "a swatch at " << b.min.x;
    }
}

// A choice in a group of the profile menu applies the profile and closes the menu with its
// group; with a long favourite toggle the menu is moved in from the window's right edge.
TEST(EditPanelEdges, TheProfileMenuClosesOnAChoiceAndKeepsInsideTheWindow) {
    constexpr int WIDTH = 1000;
    Panel p;
    ASSERT_TRUE(p.app().session().execute("develop.profile", {{"id", "bn.cine.teal-amber"}}));
    ASSERT_TRUE(p.app().session().execute("profile.favorite", {{"id", "bn.cine.teal-amber"}}));
    std::vector<Rect> menu;
    std::size_t entries_after = 99;
    std::optional<kit::Pos2> group, entry;
    p.run(WIDTH, 760, 30, [&](std::size_t frame) -> std::vector<shell::Event> {
        if (frame < 8) return click_on(p, "dropdown:profile", frame, 4);
        if (frame == 10) {
            menu = p.registered_from("profileMenu:");
            if (const auto r = p.registered("profileMenu:groupMenu:Cinematic")) group = r->center();
            if (group) return {kit::testing::move(group->x, group->y)};
        }
        if (frame == 14 && group) {
            // Along the group's own row into its sub-menu, then down to the entry.
            if (const auto r = p.registered("profileMenu:group:bn.cine.night-blue")) entry = r->center();
            if (entry) return {kit::testing::move(entry->x, group->y)};
        }
        if (frame == 16 && entry) return {kit::testing::move(entry->x, entry->y)};
        if (frame == 18 && entry) return {kit::testing::press(entry->x, entry->y), kit::testing::release(entry->x, entry->y)};
        if (frame == 26) entries_after = p.registered_from("profileMenu:").size();
        return {};
    }, "profile-menu", {13, 17});
    ASSERT_FALSE(menu.empty()) << "the menu never opened";
    for (const Rect& r : menu) EXPECT_LE(r.max.x, WIDTH) << "past the window's right edge";
    ASSERT_TRUE(entry) << "the Cinematic group never opened";
    EXPECT_EQ(engine::DevelopReads{p.app().session()}.develop_of(zm::PhotoId{1}).value()->profile.id, "bn.cine.night-blue");
    EXPECT_EQ(entries_after, 0u) << "the menu stayed open after the choice";
}

struct HoverCase {
    std::string name;
    state::RightPanel tab;
    std::vector<std::string> sections, flyouts;
    std::string hovered;  // where the pointer rests
    float fx;             // across it, 0 to 1
    std::string described;  // what must stay in sight
};

void PrintTo(const HoverCase& c, std::ostream* os) { *os << c.name; }

class HoverTexts : public ::testing::TestWithParam<HoverCase> {};

TEST_P(HoverTexts, LeaveWhatTheyTellOfInSight) {
    const HoverCase& c = GetParam();
    Panel p;
    p.app().state().right = c.tab;
    p.app().state().open_sections = c.sections;
    p.app().state().open_flyouts = c.flyouts;
    std::optional<Rect> shown, described;
    p.run(1000, 1000, 30, [&](std::size_t frame) -> std::vector<shell::Event> {
        if (frame == 8)
            if (const auto r = p.registered(c.hovered))
                return {kit::testing::move(r->min.x + r->width() * c.fx, r->center().y)};
        if (frame == 28) {
            shown = tooltip();
            described = p.registered(c.described);
        }
        return {};
    }, c.name);
    ASSERT_TRUE(shown) << "no hover text";
    ASSERT_TRUE(described);
    EXPECT_FALSE(overlap(*shown, *described)) << "the hover text covers " << c.described;
}

INSTANTIATE_TEST_SUITE_P(
    Window, HoverTexts,
    ::testing::Values(
        // The Straighten slider's knob sits in the middle of its track at 0°.
        HoverCase{"straighten_knob_and_the_angle_field", state::RightPanel::Crop, {}, {}, "slider:crop.angle", 0.5f,
                  "cropAngleField"},
        HoverCase{"a_grading_wheel", state::RightPanel::Edit, {"color"}, {"grading"}, "wheel:midtones", 0.5f,
                  "wheel:midtones"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorva::ui::edit_panel_edges_window
