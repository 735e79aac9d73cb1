// The slide layout sections: every control's "slideshow.layout" patch, rows that follow their
// flag in the frame of the click, the background photo's rows, and Reset layout.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "panels/settings/slides_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/settings/slide_layout.h"

namespace zorva::ui::slide_layout_cases {
namespace {

using nlohmann::json;
using testing_support::Sent;
using testing_support::Slides;
using testing_support::SlidesOnDisk;
using engine::SlideSettings;

using Act = testing_support::SlideAct;

// One row of the table test. `setup` edits the stored layout in place, `act` is then done to
// `widget`, and `sent` is the whole patch expected, so an extra key in it fails the case too.
struct LayoutCase {
    const char* name;
    std::function<void(SlideSettings&)> setup;
    std::string widget;
    Act act;
    std::optional<json> sent;  // none: nothing is sent
};

// Stands in for an empty setup: calling an empty std::function throws, so a case that starts from
// the layout as it is still needs something callable.
void nothing(SlideSettings&) {}

TEST(SlideLayoutSection, EachControlSendsItsKey) {
    // The colour, width, opacity and angle rows of these three parts are drawn while their flag is
    // on, so the flag has to be set before the control can be found and acted on.
    const auto stroked = [](SlideSettings& s) { s.stroke_border = true; };
    const auto shadowed = [](SlideSettings& s) { s.cast_shadow = true; };
    const auto washed = [](SlideSettings& s) { s.color_wash = true; };
    // The slider values are the ends of the tracks: a margin runs from 0 to 0.45, the shadow and
    // wash angles from -180 to 180. A setup moves a value off its target where the act might
    // otherwise change nothing: "bottom" starts at 0.2 so that the track's start, 0.0, is a
    // change, and the backdrop starts at {20, 40, 60} so that black is one. "aspect_current" is
    // the opposite case, where the choice already made is clicked and no patch may go out.
    const std::vector<LayoutCase> cases{
        {"link", nothing, "check:settings.slideshowLinkMargins", Act::Click, json{{"linkMargins", false}}},
        {"margins", nothing, "slider:slideshowMargins", Act::TrackEnd, json{{"marginLeft", 0.45}}},
        {"left", [](SlideSettings& s) { s.link_margins = false; }, "slider:slideshowMarginLeft", Act::TrackEnd,
         json{{"marginLeft", 0.45}}},
        {"bottom", [](SlideSettings& s) { s.link_margins = false; s.margin_bottom = 0.2; }, "slider:slideshowMarginBottom",
         Act::TrackStart, json{{"marginBottom", 0.0}}},
        {"guides", nothing, "check:settings.slideshowGuides", Act::Click, json{{"showGuides", false}}},
        {"aspect", nothing, "button:settingsSlideshowAspect-2", Act::Click, json{{"aspect", "4:3"}}},
        {"aspect_current", nothing, "button:settingsSlideshowAspect-0", Act::Click, std::nullopt},
        {"zoom", nothing, "check:settings.slideshowZoomToFill", Act::Click, json{{"zoomToFill", true}}},
        {"stroke", nothing, "check:settings.slideshowStroke", Act::Click, json{{"strokeBorder", true}}},
        {"stroke_colour", stroked, "button:slideshowStrokeColor", Act::PickBlack, json{{"strokeColor", {0, 0, 0}}}},
        {"stroke_width", stroked, "slider:slideshowStrokeWidth", Act::TrackEnd, json{{"strokeWidth", 0.05}}},
        {"shadow", nothing, "check:settings.slideshowShadow", Act::Click, json{{"castShadow", true}}},
        {"shadow_opacity", shadowed, "slider:slideshowShadowOpacity", Act::TrackEnd, json{{"shadowOpacity", 1.0}}},
        {"shadow_offset", shadowed, "slider:slideshowShadowOffset", Act::TrackEnd, json{{"shadowOffset", 0.1}}},
        {"shadow_radius", shadowed, "slider:slideshowShadowRadius", Act::TrackStart, json{{"shadowRadius", 0.0}}},
        {"shadow_angle", shadowed, "slider:slideshowShadowAngle", Act::TrackEnd, json{{"shadowAngle", 180.0}}},
        {"backdrop", [](SlideSettings& s) { s.backdrop_color = {20, 40, 60}; }, "button:slideshowBackdropColor",
         Act::PickBlack, json{{"backdropColor", {0, 0, 0}}}},
        {"wash", nothing, "check:settings.slideshowWash", Act::Click, json{{"colorWash", true}}},
        {"wash_colour", washed, "button:slideshowWashColor", Act::PickBlack, json{{"washColor", {0, 0, 0}}}},
        {"wash_opacity", washed, "slider:slideshowWashOpacity", Act::TrackStart, json{{"washOpacity", 0.0}}},
        {"wash_angle", washed, "slider:slideshowWashAngle", Act::TrackStart, json{{"washAngle", -180.0}}},
        {"reset", nothing, "button:slideshowResetLayout", Act::Click, SlideSettings{}.to_json()},
    };
    // A new Slides for every case, so that a patch applied by one row can't decide what the next
    // row finds.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Slides t;
        // Written straight into the settings and not through a command; the settle after it draws
        // the rows that the new values call for.
        c.setup(t.session().library.prefs.slide_layout);
        t.settle();
        // Empties the record of sent commands, so that the expectation below sees those of the act
        // and no earlier ones.
        t.take();
        t.act(c.widget, c.act);
        testing_support::expect_sent(t.take(), "slideshow.layout", c.sent, c.act);
    }
}

// While the margins are linked, the one slider sends a patch with `marginLeft` alone (the
// "margins" case above), and the other three margins have to follow it in the settings.
TEST(SlideLayoutSection, LinkedMarginsShowOneRowAndSetFour) {
    Slides t;
    EXPECT_TRUE(t.drawn("slider:slideshowMargins"));
    EXPECT_FALSE(t.drawn("slider:slideshowMarginLeft"));
    t.click_at(t.track_end("slider:slideshowMargins"));
    const SlideSettings& s = t.session().library.prefs.slide_layout;
    EXPECT_EQ(s.margin_left, 0.45);
    EXPECT_EQ(s.margin_right, 0.45);
    EXPECT_EQ(s.margin_top, 0.45);
    EXPECT_EQ(s.margin_bottom, 0.45);
    EXPECT_EQ(t.shows("slider:slideshowMargins"), "45 %");
    // Unlinking swaps the one row for four and leaves the values alone, so all four sides still
    // read 45 %.
    ASSERT_TRUE(t.click("check:settings.slideshowLinkMargins"));
    EXPECT_FALSE(t.drawn("slider:slideshowMargins"));
    for (const char* side : {"Left", "Right", "Top", "Bottom"})
        EXPECT_EQ(t.shows(fmt::format("slider:slideshowMargin{}", side)), "45 %") << side;
}

// The flag as it stands after the click decides the rows of that very frame.
TEST(SlideLayoutSection, ConditionalRowsFollowTheClickInItsFrame) {
    // The rows of one case appear and go together, which is why the first of them can stand for
    // the rest when the starting state is read.
    struct Case {
        std::string check;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases{
        {"check:settings.slideshowStroke", {"button:slideshowStrokeColor", "slider:slideshowStrokeWidth"}},
        {"check:settings.slideshowShadow",
         {"slider:slideshowShadowOpacity", "slider:slideshowShadowOffset", "slider:slideshowShadowRadius",
          "slider:slideshowShadowAngle"}},
        {"check:settings.slideshowWash", {"button:slideshowWashColor", "slider:slideshowWashOpacity", "slider:slideshowWashAngle"}},
        {"check:settings.slideshowLinkMargins",
         {"slider:slideshowMarginLeft", "slider:slideshowMarginRight", "slider:slideshowMarginTop",
          "slider:slideshowMarginBottom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        Slides t;
        const bool shown_before = t.drawn(c.rows.front());
        // Two clicks, so that both directions are tried. With the rows hidden at the start, turn 0
        // compares with `false == true`, which is false, and the rows must be drawn; turn 1
        // compares with `false == false`, which is true, and they must be gone again.
        for (int turn = 0; turn < 2; ++turn) {
            t.pause();
            const auto events = testing_support::Alone::click_on(*t.find(c.check));
            // The events are fed by hand, the last in a frame of its own, so that the expectations
            // read that very frame. A further frame would hide rows that lag one frame behind
            // their flag.
            t.frame({events[0], events[1]});
            t.frame({events[2]});  // the click's frame
            for (const std::string& row : c.rows) EXPECT_NE(t.drawn(row), shown_before == (turn == 0)) << row << " turn " << turn;
        }
    }
}

// One session is led through the states in order: no photo, the active photo as background,
// another photo, a photo that is gone, and off. Each step starts from what the one before it left
// stored.
TEST(SlideLayoutSection, BackgroundPhotoRows) {
    Slides t;
    auto& view = t.session().library.view;
    auto& layout = t.session().library.prefs.slide_layout;
    view.active.reset();
    t.settle();
    const kit::WidgetInfo* box = t.label("Background image");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->enabled) << "no active photo and no background photo";
    EXPECT_TRUE(t.label("Select a photo, then turn this on to fill the slide behind every photo with it."));
    t.take();
    // The click reports success because the box is found, disabled or not; the empty record on the
    // next line is what shows that it had no effect.
    ASSERT_TRUE(t.click("check:settings.slideshowBackgroundImage"));
    EXPECT_TRUE(t.take().empty());

    const auto photos = t.photo_ids();
    ASSERT_GE(photos.size(), 2u);
    view.active = photos[0];
    t.settle();
    ASSERT_TRUE(t.click("check:settings.slideshowBackgroundImage"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.layout", {{"backgroundImage", photos[0].value}}}}));
    ASSERT_EQ(layout.background_image, photos[0].value);
    EXPECT_TRUE(t.label(t.session().library.catalog.photo(photos[0])->file_name));
    EXPECT_FALSE(t.drawn("button:slideshowUseSelected")) << "the active photo is the background";
    EXPECT_TRUE(t.drawn("slider:slideshowBackgroundOpacity"));

    // With a second photo active, the stored background is no longer the selected one, and that is
    // what brings the "use selected" button back.
    view.active = photos[1];
    t.settle();
    ASSERT_TRUE(t.click("button:slideshowUseSelected"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.layout", {{"backgroundImage", photos[1].value}}}}));

    // An id that no photo in the library has. The row then shows a fixed label in place of a file
    // name, and the button stays on offer because the active photo is not this one.
    layout.background_image = 987654321;  // deleted since
    t.settle();
    EXPECT_TRUE(t.label("(not in the library)"));
    EXPECT_TRUE(t.drawn("button:slideshowUseSelected"));

    // Turning the box off sends null, which empties the optional, and it has to work for a missing
    // photo as well.
    ASSERT_TRUE(t.click("check:settings.slideshowBackgroundImage"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.layout", {{"backgroundImage", nullptr}}}}));
    EXPECT_FALSE(layout.background_image);
}

TEST(SlideLayoutSection, ResetWritesTheDefaultsToPrefsJson) {
    // The bytes a library holding the default layout writes, from a twin library.
    SlidesOnDisk twin;
    // On and then off again ends at the default layout, yet both changes go through the command,
    // as the changes to the other library do.
    ASSERT_TRUE(twin.t().session().execute("slideshow.layout", json{{"castShadow", true}}));
    ASSERT_TRUE(twin.t().session().execute("slideshow.layout", json{{"castShadow", false}}));
    const std::string defaults = twin.bytes();

    SlidesOnDisk d;
    Slides& t = d.t();
    // Keys of several kinds (a flag, a name, numbers, a colour given as text) are moved off their
    // defaults, so that a reset which forgets one of them shows.
    ASSERT_TRUE(t.session().execute("slideshow.layout", json{{"castShadow", true}, {"aspect", "4:3"}, {"marginLeft", 0.1},
                                                              {"washColor", "#102030"}, {"backgroundOpacity", 0.2}}));
    // Without this check the comparison at the end could pass although the changes had not reached
    // the file.
    ASSERT_NE(d.bytes(), defaults);
    t.settle();
    ASSERT_TRUE(t.click("button:slideshowResetLayout"));
    EXPECT_EQ(t.session().library.prefs.slide_layout, SlideSettings{});
    EXPECT_EQ(d.bytes(), defaults);
}

// Refused values, here sent over the control channel, change neither the settings nor the
// file, and the controls show what is stored.
TEST(SlideLayoutSection, RefusalsLeaveTheSettingsAndTheFile) {
    SlidesOnDisk d;
    Slides& t = d.t();
    // The stroke has to be on for its width row to be drawn, and the stored 0.01 is the "1 %" that
    // the slider must go on showing.
    ASSERT_TRUE(t.session().execute("slideshow.layout", json{{"strokeBorder", true}, {"strokeWidth", 0.01}}));
    t.settle();
    const std::string bytes = d.bytes();
    // A copy and not a reference, since it is compared with the live settings after every refusal.
    const SlideSettings before = t.session().library.prefs.slide_layout;
    // Each patch breaks a different rule: an unknown aspect, a colour of four parts, a number for
    // a flag, text for a number, text for a photo id, and a key that doesn't exist.
    for (const json& refused : {json{{"aspect", "2:1"}}, json{{"strokeColor", {1, 2, 3, 4}}}, json{{"showGuides", 1}},
                                json{{"strokeWidth", "wide"}}, json{{"backgroundImage", "photo"}}, json{{"margin", 0.1}}}) {
        SCOPED_TRACE(zorva::json::dump_text(refused));
        EXPECT_FALSE(t.session().execute("slideshow.layout", refused));
        // Draws the controls once more after the refusal, so that the slider's text below is not
        // left over from an earlier frame.
        t.frame();
        EXPECT_EQ(t.session().library.prefs.slide_layout, before);
        EXPECT_EQ(d.bytes(), bytes);
        EXPECT_EQ(t.shows("slider:slideshowStrokeWidth"), "1 %");
    }
}

}  // namespace
}  // namespace zorva::ui::slide_layout_cases
