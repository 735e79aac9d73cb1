// The hover preview across frames: what a panel sets in one frame is what the canvas renders
// in the next, whatever the order the dock draws them in, and it lasts only while something
// sets it. Through the application's own frames, from the profile browser, the profile menu
// and the presets panel to the loupe's request at the render bridge.

#include <gtest/gtest.h>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "fixtures/control_replies.h"
#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "fixtures/held_renders.h"
#include "zorva/engine/session.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using render::Slot;

struct Frames {
    Frames() : app(testing_support::demo_app()) {
        // Renders wait: the loupe's requests stay in the bridge for the test to read.
        app.bridge().renderer() = render::Renderer(2, render::Renderer::Work{[h = hold](engine::RenderJob&&) { return h->wait(); },
                                                                  [h = hold](engine::QuickJob&&) { return h->wait(); }});
        app.state().view = state::ViewMode::Detail;
    }
    ~Frames() {
        hold->release();
        (void)app.shutdown(std::chrono::seconds(5));
    }
    void frame(std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        time += 1.0 / 30;
        gui.frame(app, time, std::move(events));
    }
    std::optional<kit::Pos2> centre(std::string_view name) const {
        for (const auto& r : app.control_state().widget_registry)
            if (r.name == name) return kit::Pos2{r.x + r.width / 2, r.y + r.height / 2};
        return std::nullopt;
    }
    void hover(std::string_view name) {
        const auto c = centre(name);
        ASSERT_TRUE(c) << name;
        for (int i = 0; i < 3; ++i) frame({shell::PointerMoved{c->x, c->y}});
    }
    void click(std::string_view name) {
        const auto c = centre(name);
        ASSERT_TRUE(c) << name;
        frame({shell::PointerMoved{c->x, c->y}});
        frame({shell::PointerButton{c->x, c->y, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{c->x, c->y, shell::Button::primary, false, {}}});
        frame();
    }
    // What the loupe asked of the hover slot, and the preview the canvas was handed.
    std::optional<std::uint32_t> hover_priority() const {
        const auto it = probe(app.bridge().renderer()).requested.find(Slot::hover());
        return it == probe(app.bridge().renderer()).requested.end() ? std::nullopt : std::optional(it->second.priority);
    }
    std::optional<std::string> shown() const {
        const auto& h = app.panel_state().loupe.hover_preview;
        return h ? std::optional(h->label) : std::nullopt;
    }

    std::shared_ptr<testing_support::Hold> hold = std::make_shared<testing_support::Hold>();
    testing_support::Gui gui{1100, 800};
    ZorvaApp app;
    double time = 0;
};

TEST(HoverPreviewFrames, ASetPreviewReachesTheCanvasInTheNextFrameOnly) {
    Frames f;
    f.frame();
    f.frame();
    develop::settings::DevelopSettings look;
    look.profile.id = "bn.vivid";
    f.app.panel_state().loupe.hover_preview_next = HoverPreview::of(look, "Profile: Vivid");
    f.frame();
    EXPECT_FALSE(f.app.panel_state().loupe.hover_preview_next) << "the setting slot is emptied when handed over";
    EXPECT_EQ(f.shown(), "Profile: Vivid");
    EXPECT_EQ(f.hover_priority(), 105u) << "the canvas rendered it in that frame";
    EXPECT_EQ(testing_support::reply_of(f.app, "ui.inspect")["result"]["hoverPreview"], "Profile: Vivid");
    f.frame();
    EXPECT_FALSE(f.shown()) << "nothing set it again";
    EXPECT_EQ(testing_support::reply_of(f.app, "ui.inspect")["result"]["hoverPreview"], nullptr);
}

TEST(HoverPreviewFrames, PanelsPreviewOnTheLoupe) {
    struct Case {
        const char* name;
        std::function<void(Frames&)> open;  // shows the panel, then hovers
        const char* caption;
    };
    const Case cases[] = {
        {"profile browser",
         [](Frames& f) {
             f.app.state().right = state::RightPanel::Profiles;
             f.frame();
             f.frame();
             f.hover("profileCell:bn.vivid");
         },
         "Profile: Vivid"},
        {"profile menu",
         [](Frames& f) {
             f.click("dropdown:profile");
             f.hover("profileMenu:groupMenu:Film");
             f.hover("profileMenu:group:bn.film.cool-fade");
         },
         "Profile: Cool Fade"},
        {"presets panel",
         [](Frames& f) {
             f.app.state().presets = true;
             f.frame();
             f.frame();
             const auto& list = f.app.session().library.presets.presets;
             ASSERT_FALSE(list.empty());
             f.hover("preset:" + list.front().id);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames f;
        f.frame();
        f.frame();
        c.open(f);
        std::string want = c.caption ? c.caption : "Preset: " + f.app.session().library.presets.presets.front().name;
        EXPECT_EQ(f.shown(), want);
        EXPECT_EQ(f.hover_priority(), 105u);
    }
}

}  // namespace
}  // namespace zorva::ui
