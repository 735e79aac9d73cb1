// Slider gestures of the Slideshow settings over a library on disk: a drag changes the
// session's settings in every frame and sends one command, at release, and prefs.json changes
// once; a live merge that is refused leaves the settings alone; a typed value out of range is
// sent at its end of the range.

#include <gtest/gtest.h>

#include <functional>

#include <GLFW/glfw3.h>
#include <nlohmann/json.hpp>

#include "panels/settings/slides_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/settings/slide_live.h"

namespace zorva::ui::slide_drag_cases {
namespace {

using nlohmann::json;
using testing_support::Sent;
using testing_support::Slides;
using testing_support::SlidesOnDisk;
namespace settings = panels::settings;

struct DragCase {
    const char* name;
    std::function<void(engine::Session&)> setup;  // puts the value at 10 %
    std::string slider;
    double low, high;  // the slider's range, as shown
    std::function<double(const engine::Session&)> value;
    std::string command;
    json released;  // the one command's parameters
};

TEST(SlideshowSettingsDrags, OneCommandAtReleaseAndTheSessionFollowingEveryFrame) {
    const std::vector<DragCase> cases{
        {"layout margins", [](engine::Session& s) { (void)s.execute("slideshow.layout", json{{"marginLeft", 0.1}}); },
         "slider:slideshowMargins", 0, 45,
         [](const engine::Session& s) { return s.library.prefs.slide_layout.margin_top; }, "slideshow.layout",
         json{{"marginLeft", 0.4}}},
        {"plate opacity",
         [](engine::Session& s) {
             (void)s.execute("slideshow.overlays", json{{"identityPlate", {{"enabled", true}, {"opacity", 0.1}}}});
         },
         "slider:slideshowPlateOpacity", 0, 100,
         [](const engine::Session& s) { return s.library.prefs.slide_overlays.identity_plate.opacity; },
         "slideshow.overlays", json{{"identityPlate", {{"opacity", 0.4}}}}},
        {"intro scale",
         [](engine::Session& s) { (void)s.execute("slideshow.titles", json{{"intro", {{"enabled", true}, {"scale", 0.1}}}}); },
         "slider:slideshowIntroScale", 0.5, 50,
         [](const engine::Session& s) { return s.library.prefs.slide_titles.intro.scale; }, "slideshow.titles",
         json{{"intro", {{"scale", 0.4}}}}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        SlidesOnDisk d;
        Slides& t = d.t();
        c.setup(t.session());
        t.settle();
        t.take();
        ASSERT_EQ(c.value(t.session()), 0.1);
        const std::string stored = d.bytes();
        const auto at = [&](double shown) { return t.along(c.slider, static_cast<float>((shown - c.low) / (c.high - c.low))); };
        const kit::Pos2 from = at(10), to = at(40);
        t.pause();
        t.press(from);
        double last = c.value(t.session());
        for (int i = 1; i <= 40; ++i) {
            t.move({from.x + (to.x - from.x) * static_cast<float>(i) / 40, from.y});
            const double now = c.value(t.session());
            EXPECT_GT(now, last) << "frame " << i;
            last = now;
            EXPECT_TRUE(t.sent.empty()) << "frame " << i;
            EXPECT_EQ(d.bytes(), stored) << "frame " << i;
        }
        EXPECT_NEAR(last, 0.4, 1e-12);
        t.release(to);
        EXPECT_EQ(t.take(), (std::vector<Sent>{{c.command, c.released}}));
        EXPECT_EQ(c.value(t.session()), 0.4);
        const std::string saved = d.bytes();
        EXPECT_NE(saved, stored) << "the released value is stored with the library";
        t.pause();
        EXPECT_EQ(d.bytes(), saved);
        EXPECT_TRUE(t.take().empty());
    }
}

// The gesture rule on its own, with a patch the record refuses.
TEST(SlideshowSettingsDrags, ARefusedLiveMergeLeavesTheSettings) {
    Slides t;
    auto& layout = t.session().library.prefs.slide_layout;
    layout.margin_left = 0.1;
    const auto before = layout;
    const json refused = {{"marginLeft", "wide"}};
    settings::apply_slide(t.app, t.app.kit(), layout, "slideshow.layout", "slider:test", refused,
                          settings::SlideOut{.changed = 20.0, .gesture = true, .commit = false});
    EXPECT_EQ(layout, before);
    EXPECT_TRUE(t.take().empty());
    // A merge that succeeds moves the session; the release sends the value last dragged to,
    // after putting back the settings in force before the drag, so that the engine stores it.
    settings::apply_slide(t.app, t.app.kit(), layout, "slideshow.layout", "slider:test", json{{"marginLeft", 0.3}},
                          settings::SlideOut{.changed = 30.0, .gesture = true, .commit = false});
    EXPECT_EQ(layout.margin_left, 0.3);
    settings::apply_slide(t.app, t.app.kit(), layout, "slideshow.layout", "slider:test", json{{"marginLeft", 0.25}},
                          settings::SlideOut{.changed = std::nullopt, .gesture = false, .commit = true});
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.layout", {{"marginLeft", 0.3}}}}));
    EXPECT_EQ(layout.margin_left, 0.3);
    EXPECT_EQ(layout.margin_bottom, 0.3) << "linked margins, as the engine merged them";
}

TEST(SlideshowSettingsDrags, ATypedAngleIsSentWithinItsRange) {
    struct Case {
        std::string slider;
        std::string typed;
        json sent;
    };
    const std::vector<Case> cases{
        {"slider:slideshowShadowAngle", "200", json{{"shadowAngle", 180.0}}},
        {"slider:slideshowShadowAngle", "-725", json{{"shadowAngle", -180.0}}},
        {"slider:slideshowShadowOpacity", "37.25", json{{"shadowOpacity", 0.373}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Slides t;
        ASSERT_TRUE(t.session().execute("slideshow.layout", json{{"castShadow", true}}));
        t.settle();
        t.take();
        const kit::WidgetInfo* box = t.label(c.slider + "-value");
        ASSERT_TRUE(box);
        const kit::Pos2 at = box->rect.center();
        t.click_at(at);
        t.frame();
        t.frame({shell::Text{c.typed}});
        t.key(GLFW_KEY_ENTER);
        t.frame();
        const auto sent = t.take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, "slideshow.layout");
        ASSERT_EQ(sent[0].params.size(), 1u);
        // Named: the pair an iterator dereferences to is the iterator itself.
        const auto first = c.sent.begin();
        const std::string& key = first.key();
        const json& value = first.value();
        EXPECT_NEAR(sent[0].params[key].get<double>(), value.get<double>(), 1e-12) << zorva::json::dump_text(sent[0].params);
    }
}

}  // namespace
}  // namespace zorva::ui::slide_drag_cases
