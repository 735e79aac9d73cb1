// The Titles section: every control's "slideshow.titles" patch, the preview's choice following
// the edited screen, the own duration, the title text's Escape, hidden rows and warnings.

#include <gtest/gtest.h>

#include <functional>

#include <GLFW/glfw3.h>
#include <nlohmann/json.hpp>

#include "panels/settings/slides_fixture.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/ui/panels/settings/slide_titles.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::slide_titles_cases {
namespace {

using nlohmann::json;
using testing_support::Sent;
using testing_support::Slides;
using ::zorva::slideshow::title::TitleContent;
using ::zorva::slideshow::title::TitleSettings;
using engine::slideshow::Title;
namespace slide_titles = panels::slide_titles;

using Act = testing_support::SlideAct;

// One row of the table: `setup` edits the settings in place before the section settles, then `act`
// is carried out on `widget`, and `sent` is the whole patch expected from it.
struct TitleCase {
    const char* name;
    std::function<void(engine::Session&)> setup;
    std::string widget;
    Act act;
    std::optional<json> sent;  // none: nothing is sent
};

// Writes the setting directly and sends no command, so preparing a case adds no request to the
// record.
void intro_on(engine::Session& s) { s.library.prefs.slide_titles.intro.enabled = true; }
void ending_on(engine::Session& s) { s.library.prefs.slide_titles.ending.enabled = true; }

TEST(SlideTitlesSection, EachControlSendsItsKey) {
    // Turns the intro on before the case's own change, since the intro's other rows are drawn only
    // while it is enabled. `more` is captured by value because the returned function outlives this
    // call.
    const auto with = [](std::function<void(engine::Session&)> more) {
        return [more](engine::Session& s) {
            intro_on(s);
            more(s);
        };
    };
    // Each patch names one screen and one key. The number ending a content button picks the
    // choice: 0 is the current one here and sends nothing, 1 is text, 2 is none. The colour starts
    // at 9, 9, 9 so that picking black is a change. Ticking the own duration copies the slide
    // duration, 7.5, and clearing it sends null. The scale runs from 0.005 to 0.5, and the
    // duration ends at 120.
    const std::vector<TitleCase> cases{
        {"intro", [](engine::Session&) {}, "check:settings.slideshowIntro", Act::Click, json{{"intro", {{"enabled", true}}}}},
        {"intro_off", intro_on, "check:settings.slideshowIntro", Act::Click, json{{"intro", {{"enabled", false}}}}},
        {"ending", [](engine::Session&) {}, "check:settings.slideshowEnding", Act::Click,
         json{{"ending", {{"enabled", true}}}}},
        {"colour", with([](engine::Session& s) { s.library.prefs.slide_titles.intro.color = {9, 9, 9}; }),
         "button:slideshowIntroColor", Act::PickBlack, json{{"intro", {{"color", {0, 0, 0}}}}}},
        {"shows_text", intro_on, "button:settingsSlideshowIntroContent-1", Act::Click,
         json{{"intro", {{"content", "text"}}}}},
        {"shows_colour_only", ending_on, "button:settingsSlideshowEndingContent-2", Act::Click,
         json{{"ending", {{"content", "none"}}}}},
        {"shows_current", intro_on, "button:settingsSlideshowIntroContent-0", Act::Click, std::nullopt},
        {"text", with([](engine::Session& s) {
             s.library.prefs.slide_titles.intro.content = TitleContent::Text;
             s.library.prefs.slide_titles.intro.text.clear();
         }),
         "field:slideshowIntroText", Act::Type, json{{"intro", {{"text", "Summer 2026"}}}}},
        {"scale_max", intro_on, "slider:slideshowIntroScale", Act::TrackEnd, json{{"intro", {{"scale", 0.5}}}}},
        {"scale_min", ending_on, "slider:slideshowEndingScale", Act::TrackStart, json{{"ending", {{"scale", 0.005}}}}},
        {"override", intro_on, "check:settings.slideshowIntroOverride", Act::Click,
         json{{"intro", {{"overrideColor", true}}}}},
        {"text_colour", with([](engine::Session& s) { s.library.prefs.slide_titles.intro.override_color = true; }),
         "button:slideshowIntroTextColor", Act::PickBlack, json{{"intro", {{"textColor", {0, 0, 0}}}}}},
        {"own_duration", with([](engine::Session& s) { s.library.prefs.slideshow_playback.slide_duration = 7.5; }),
         "check:settings.slideshowIntroOwnDuration", Act::Click, json{{"intro", {{"duration", 7.5}}}}},
        {"no_own_duration", with([](engine::Session& s) { s.library.prefs.slide_titles.intro.duration = 9; }),
         "check:settings.slideshowIntroOwnDuration", Act::Click, json{{"intro", {{"duration", nullptr}}}}},
        {"duration", with([](engine::Session& s) { s.library.prefs.slide_titles.intro.duration = 9; }),
         "slider:slideshowIntroDuration", Act::TrackEnd, json{{"intro", {{"duration", 120.0}}}}},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, so the preview choice made by one edit can't pass for the
        // result of the next.
        Slides t;
        c.setup(t.session());
        t.settle();
        // Drops whatever was recorded while settling, leaving only the requests of the act.
        t.take();
        t.act(c.widget, c.act, "Summer 2026");
        testing_support::expect_sent(t.take(), "slideshow.titles", c.sent, c.act);
        if (!c.sent) {
            // Clicking the choice already in force is no edit, so the preview isn't switched to
            // this screen either.
            EXPECT_FALSE(slide_titles::preview_shows(t.app.kit()));
            continue;
        }
        // An edit of a screen shows that screen in the preview.
        EXPECT_EQ(slide_titles::preview_shows(t.app.kit()), c.sent->contains("intro") ? Title::Intro : Title::Ending);
    }
}

TEST(SlideTitlesSection, OwnDurationCopiesTheSlideDurationOnce) {
    Slides t;
    intro_on(t.session());
    ASSERT_TRUE(t.session().execute("slideshow.playback", json{{"slideDuration", 7.5}}));
    t.settle();
    t.pause();
    const auto events = testing_support::Alone::click_on(*t.find("check:settings.slideshowIntroOwnDuration"));
    t.frame({events[0], events[1]});
    t.frame({events[2]});
    // The setting is already stored in the frame of the release, one frame before its slider is
    // drawn.
    EXPECT_EQ(t.session().library.prefs.slide_titles.intro.duration, 7.5);
    EXPECT_FALSE(t.drawn("slider:slideshowIntroDuration")) << "the row comes in the next frame";
    t.frame();
    EXPECT_EQ(t.shows("slider:slideshowIntroDuration"), "7.5 s");
    // The slide duration goes from 7.5 to 3 and the intro stays at 7.5: the tick copies the value
    // once and makes no lasting link.
    ASSERT_TRUE(t.session().execute("slideshow.playback", json{{"slideDuration", 3}}));
    t.frame();
    EXPECT_EQ(t.session().library.prefs.slide_titles.intro.duration, 7.5);
    EXPECT_EQ(t.shows("slider:slideshowIntroDuration"), "7.5 s");
}

TEST(SlideTitlesSection, EscapeKeepsTheStoredTextAndLeavingSendsIt) {
    Slides t;
    // A reference to the live settings, so the checks below read what is stored at that moment.
    auto& intro = t.session().library.prefs.slide_titles.intro;
    intro_on(t.session());
    intro.content = TitleContent::Text;
    intro.text.clear();
    t.settle();
    t.take();
    t.type_into("field:slideshowIntroText", "Draft");
    t.key(GLFW_KEY_ESCAPE, {}, [&] { EXPECT_TRUE(widgets::escape_taken(t.app.kit())) << "the settings window stays open"; });
    t.frame();
    // The field goes back to the stored text, which is empty. Nothing is sent and the preview
    // stays where it was, since an abandoned draft doesn't count as an edit.
    EXPECT_EQ(t.field_text("field:slideshowIntroText"), "");
    EXPECT_TRUE(t.take().empty());
    EXPECT_EQ(intro.text, "");
    EXPECT_FALSE(slide_titles::preview_shows(t.app.kit()));

    t.type_into("field:slideshowIntroText", "Final");
    // Leaving the field stores the text just as finishing it would; only Escape drops it.
    t.click_at({690, 5});  // elsewhere
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.titles", {{"intro", {{"text", "Final"}}}}}}));
    EXPECT_EQ(intro.text, "Final");
}

TEST(SlideTitlesSection, ScaleDragShowsThatScreenAtOnce) {
    Slides t;
    ending_on(t.session());
    t.settle();
    // Clears the choice, so the ending seen below can come only from the drag.
    slide_titles::set_preview_shows(t.app.kit(), std::nullopt);
    const kit::Pos2 from = t.along("slider:slideshowEndingScale", 0.2f);
    t.press(from);
    t.move({from.x + 20, from.y});
    EXPECT_EQ(slide_titles::preview_shows(t.app.kit()), Title::Ending) << "before the slider is let go";
    // During the drag only the preview choice changes. The patch waits for the release, and the
    // whole drag makes one request.
    EXPECT_TRUE(t.take().empty());
    t.release({from.x + 20, from.y});
    EXPECT_EQ(t.take().size(), 1u);
}

TEST(SlideTitlesSection, HiddenRows) {
    Slides t;
    auto& intro = t.session().library.prefs.slide_titles.intro;
    intro_on(t.session());
    // With nothing to show on the screen, the text, scale and text colour rows go, and so do the
    // duration rows; the background colour and the choice of content stay.
    intro.content = TitleContent::None;
    // Set although its rows are hidden, to show below that hiding them doesn't clear the value.
    intro.duration = 12;
    t.settle();
    EXPECT_TRUE(t.drawn("check:settings.slideshowIntro"));
    EXPECT_TRUE(t.drawn("button:slideshowIntroColor"));
    EXPECT_TRUE(t.drawn("button:settingsSlideshowIntroContent-2"));
    for (const char* hidden : {"field:slideshowIntroText", "slider:slideshowIntroScale", "check:settings.slideshowIntroOverride",
                               "check:settings.slideshowIntroOwnDuration", "slider:slideshowIntroDuration"})
        EXPECT_FALSE(t.drawn(hidden)) << hidden;
    EXPECT_EQ(intro.duration, 12) << "kept while it cannot be edited";

    // Turning the screen off hides its rows in the frame of the click.
    t.pause();
    const auto events = testing_support::Alone::click_on(*t.find("check:settings.slideshowIntro"));
    t.frame({events[0], events[1]});
    t.frame({events[2]});
    // Checked without a further frame: rows vanish at once when the screen is turned off, whereas
    // the slider of an own duration appears one frame after its tick.
    EXPECT_FALSE(t.drawn("button:slideshowIntroColor"));
    EXPECT_FALSE(intro.enabled);
}

TEST(SlideTitlesSection, WarningsOfTheTitleSettings) {
    Slides t;
    auto& prefs = t.session().library.prefs;
    intro_on(t.session());
    ending_on(t.session());
    // Two problems are set up: a plate image at a path that doesn't exist, and an ending whose
    // text is nothing but blanks.
    prefs.slide_overlays.identity_plate.image = "/nowhere/logo.png";
    prefs.slide_titles.ending.content = TitleContent::Text;
    prefs.slide_titles.ending.text = "  ";
    t.settle();
    // Asks the settings for their warnings directly, so the test needs only the path from the
    // wording and then looks for each full text as a label in the section.
    const auto warnings = prefs.slide_titles.warnings(prefs.slide_overlays.identity_plate, zorva::engine::export_::logos());
    // Stops here on any other count, before the list is indexed.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("/nowhere/logo.png"), std::string::npos);
    for (const std::string& w : warnings) {
        const kit::WidgetInfo* line = t.label(w);
        EXPECT_TRUE(line) << w;
    }
}

TEST(SlideTitlesSection, PreviewChoiceRow) {
    Slides t;
    // Draws the choice row alone, without the rest of the section. The events are fed to the GUI
    // first because the frame call moves them away.
    const auto draw = [&](std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        t.alone.frame(t.app, [](kit::Ui& ui) { slide_titles::preview_choice(ui); }, std::move(events));
    };
    // The first click looks up its button in what has been drawn, so one frame has to come before
    // it.
    draw();
    EXPECT_FALSE(slide_titles::preview_shows(t.app.kit()));
    // Press and release go in separate frames, and a third without input lets the row settle
    // before the next lookup.
    const auto click = [&](std::string_view name) {
        const auto events = testing_support::Alone::click_on(*t.alone.find(name));
        draw({events[0], events[1]});
        draw({events[2]});
        draw();
    };
    // Button 2 is the ending, 1 the intro, and 0 clears the choice. Zero comes last because the
    // choice also starts out empty: only after another one is set does clearing it show an effect.
    click("button:settingsSlideshowPreviewShows-2");
    EXPECT_EQ(slide_titles::preview_shows(t.app.kit()), Title::Ending);
    click("button:settingsSlideshowPreviewShows-1");
    EXPECT_EQ(slide_titles::preview_shows(t.app.kit()), Title::Intro);
    click("button:settingsSlideshowPreviewShows-0");
    EXPECT_FALSE(slide_titles::preview_shows(t.app.kit()));
}

}  // namespace
}  // namespace zorva::ui::slide_titles_cases
