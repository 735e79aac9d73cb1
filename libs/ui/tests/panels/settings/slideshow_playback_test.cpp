// The Slideshow tab's Playback and Export sections: the check boxes' and fade buttons'
// "slideshow.playback" patches, the fade choice of a stored colour, the duration drags (the
// slide's on a logarithmic track) changing the session live and sending once, the fade's
// maximum following the slide, and the export buttons greyed while an export runs.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "panels/settings/slides_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/ui/panels/settings/slideshow_tab.h"

namespace zorva::ui::slideshow_playback_cases {
namespace {

using nlohmann::json;
using testing_support::Sent;
using testing_support::Slides;
using testing_support::SlidesOnDisk;
using Rgb = std::array<std::uint8_t, 3>;
using ::zorva::slideshow::playback::PlaybackSettings;

// Drives the settings window's Slideshow tab one frame at a time and compares the commands it
// sends with the playback settings held in the session and the widgets it draws. This accessor
// hands out a reference to the live settings, so a case can write its starting state without a
// command being recorded. A change made that way shows up after the next frames, hence the calls
// to settle() that follow it. Emptying the record with take() separates the commands of the setup
// from those of the gesture under test.
PlaybackSettings& playback(Slides& t) { return t.session().library.prefs.slideshow_playback; }

TEST(SlideshowPlayback, EachControlSendsItsOneKey) {
    struct Case {
        const char* name;
        std::function<void(PlaybackSettings&)> setup;
        std::string widget;
        std::optional<json> sent;  // none: nothing is sent
    };
    // Returns a setup function that holds its own copy of the colour, so it stays valid after this
    // call, when the case list runs it.
    const auto fade = [](std::optional<Rgb> c) { return [c](PlaybackSettings& p) { p.fade_color = c; }; };
    // The first four rows start from another stored choice, so the click changes something. The
    // two "current" rows click the button already chosen: with {1, 2, 3} stored, a click on the
    // fourth button must not replace it with the grey {64, 64, 64}.
    const std::vector<Case> cases{
        {"crossfade", fade(Rgb{0, 0, 0}), "button:settingsSlideshowFade-0", json{{"fadeColor", nullptr}}},
        {"black", fade(std::nullopt), "button:settingsSlideshowFade-1", json{{"fadeColor", "#000000"}}},
        {"white", fade(std::nullopt), "button:settingsSlideshowFade-2", json{{"fadeColor", "#ffffff"}}},
        {"colour", fade(std::nullopt), "button:settingsSlideshowFade-3", json{{"fadeColor", {64, 64, 64}}}},
        {"current choice", fade(Rgb{255, 255, 255}), "button:settingsSlideshowFade-2", std::nullopt},
        {"current colour", fade(Rgb{1, 2, 3}), "button:settingsSlideshowFade-3", std::nullopt},
        {"random", [](PlaybackSettings&) {}, "check:settings.slideshowRandom", json{{"randomOrder", true}}},
        {"repeat", [](PlaybackSettings&) {}, "check:settings.slideshowRepeat", json{{"repeat", false}}},
        {"prepare", [](PlaybackSettings&) {}, "check:settings.slideshowPrepare",
         json{{"preparePreviews", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slides t;
        c.setup(playback(t));
        t.settle();
        t.take();
        // Thirty frames pass before the press, so that the toolkit can't join it to an earlier one
        // as a double click.
        t.pause();
        ASSERT_TRUE(t.click(c.widget));
        // Because the act is Click, a wanted patch must be the sole command sent; a case without
        // one requires an empty record.
        testing_support::expect_sent(t.take(), "slideshow.playback", c.sent, testing_support::SlideAct::Click);
    }
}

TEST(SlideshowPlayback, TheFadeChoiceFollowsTheStoredColour) {
    struct Case {
        std::optional<Rgb> colour;
        std::size_t choice;
        bool picker;
    };
    // Black and white are matched exactly: {255, 255, 254}, one step off white in one channel,
    // already counts as a free colour and brings up the picker.
    const std::vector<Case> cases{{std::nullopt, 0, false},        {Rgb{0, 0, 0}, 1, false},
                                  {Rgb{255, 255, 255}, 2, false},  {Rgb{255, 255, 254}, 3, true},
                                  {Rgb{64, 64, 64}, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        EXPECT_EQ(panels::settings::fade_choice(c.colour), c.choice);
        Slides t;
        playback(t).fade_color = c.colour;
        t.settle();
        // The index doubles as the choice number, so the order of the four labels must match that
        // of fade_choice().
        for (std::size_t i = 0; i < 4; ++i) {
            const auto* w = t.label(std::string(i18n::tr(std::array{"Crossfade", "Through black", "Through white",
                                                                    "Through a colour"}[i])));
            ASSERT_TRUE(w);
            EXPECT_EQ(w->selected, i == c.choice) << i;
        }
        EXPECT_EQ(t.drawn("button:slideshowFadeColor"), c.picker);
    }
}

TEST(SlideshowPlayback, ThroughAColourShowsItsPickerFromTheNextFrameWithTheGreySent) {
    SlidesOnDisk d;
    Slides& t = d.t();
    t.settle();
    t.pause();
    const auto events = testing_support::Alone::click_on(*t.find("button:settingsSlideshowFade-3"));
    // The events are fed by hand because click() draws one more frame after the release, and by
    // then the picker would be showing. Move and press share a frame; the release gets the next.
    t.frame({events[0], events[1]});
    t.frame({events[2]});
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.playback", {{"fadeColor", {64, 64, 64}}}}}));
    EXPECT_FALSE(t.drawn("button:slideshowFadeColor")) << "the row read the colour before the click";
    t.frame();
    ASSERT_TRUE(t.drawn("button:slideshowFadeColor"));
    const auto* swatch = t.label("button:slideshowFadeColor");
    ASSERT_TRUE(swatch);
    // The grey sent by the click, 64 in each channel, is 0x40 in hexadecimal.
    EXPECT_EQ(swatch->value, "#404040");
    t.pick_black("button:slideshowFadeColor");
    const auto sent = t.take();
    ASSERT_FALSE(sent.empty());
    // The drag to black may send several colours on its way, so the last command is the one
    // compared.
    EXPECT_EQ(sent.back(), (Sent{"slideshow.playback", {{"fadeColor", {0, 0, 0}}}}));
    EXPECT_EQ(playback(t).fade_color, (Rgb{0, 0, 0}));
}

TEST(SlideshowPlayback, ADurationDragMovesTheSessionLiveAndSendsOnce) {
    struct Case {
        const char* name;
        std::string slider;
        float from, to;  // shares of the track
        std::function<double(const PlaybackSettings&)> value;
        json released;
    };
    // The slide's track is logarithmic: halfway is √(0.5 × 120) ≈ 7.7 s.
    const std::vector<Case> cases{
        {"slide", "slider:slideshowSlide", 0.25f, 0.5f, [](const auto& p) { return p.slide_duration; },
         json{{"slideDuration", 7.7}}},
        {"fade", "slider:slideshowFade", 0.1f, 0.4f, [](const auto& p) { return p.fade_duration; },
         json{{"fadeDuration", 4.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlidesOnDisk d;
        Slides& t = d.t();
        // A slide of 10 s lets the fade reach 10 s, so a share of 0.4 on its track gives 4.0 s.
        // The fade of 1 s also stays shorter than the slide throughout the slide's drag.
        ASSERT_TRUE(t.session().execute("slideshow.playback", json{{"slideDuration", 10}, {"fadeDuration", 1}}));
        t.settle();
        t.take();
        // The settings file as it stands after the setup command is the baseline for telling
        // whether the drag writes anything.
        const std::string stored = d.bytes();
        const kit::Pos2 from = t.along(c.slider, c.from), to = t.along(c.slider, c.to);
        t.pause();
        t.press(from);
        // Read after the press, since pressing the track already moves the value to that point.
        double last = c.value(playback(t));
        for (int i = 1; i <= 40; ++i) {
            t.move({from.x + (to.x - from.x) * static_cast<float>(i) / 40, from.y});
            const double now = c.value(playback(t));
            // Equal values are allowed: the slide's duration is rounded (7.7, not 7.746), so
            // neighbouring steps of the drag can give the same number.
            EXPECT_GE(now, last) << "frame " << i;
            last = now;
            EXPECT_TRUE(t.sent.empty()) << "frame " << i;
            EXPECT_EQ(d.bytes(), stored) << "frame " << i;
        }
        // Pairs the last live value with the key expected on release, for example
        // {"slideDuration": 7.7}, so the value seen during the drag and the one sent must agree.
        EXPECT_EQ((json{{c.released.begin().key(), last}}), c.released) << "the session followed the drag";
        t.release(to);
        EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.playback", c.released}}));
        EXPECT_NE(d.bytes(), stored) << "the released value is stored with the library";
    }
}

TEST(SlideshowPlayback, TheFadeFollowsTheSlideDownAndItsMaximumWithIt) {
    Slides t;
    // Runs on the session directly and so is not recorded: the take() at the end finds the drag's
    // command alone.
    ASSERT_TRUE(t.session().execute("slideshow.playback", json{{"slideDuration", 30}, {"fadeDuration", 3}}));
    t.settle();
    const auto* fade = t.label("slider:slideshowFade");
    ASSERT_TRUE(fade && fade->range);
    EXPECT_EQ(fade->range->max, 10) << "capped at 10 s";
    // The slide dragged to its start: the engine shortens the fade to the slide.
    t.pause();
    const kit::Pos2 at = t.along("slider:slideshowSlide", 0.05f);
    t.press(at);
    // This point lies left of where the knob's centre can go, so the value stops at the track's
    // minimum, 0.5 s.
    t.move(t.track_start("slider:slideshowSlide"));
    EXPECT_EQ(playback(t).slide_duration, 0.5);
    EXPECT_EQ(playback(t).fade_duration, 0.5) << "live, during the drag";
    // Looked up again after the drag's frames, so that the range is the one drawn last.
    fade = t.label("slider:slideshowFade");
    ASSERT_TRUE(fade && fade->range);
    EXPECT_EQ(fade->range->max, 0.5);
    t.release(t.track_start("slider:slideshowSlide"));
    // The shortened fade is the engine's doing; the patch names just the slide.
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.playback", {{"slideDuration", 0.5}}}}));
    EXPECT_EQ(playback(t).fade_duration, 0.5);
}

TEST(SlideshowPlayback, ExportButtonsOpenTheDialogAndAreGreyedWhileAnExportRuns) {
    const std::vector<std::pair<std::string, std::string>> buttons{
        {"button:slideshowExportPdf", "pdf"}, {"button:slideshowExportJpeg", "jpeg"}, {"button:slideshowExportVideo", "video"}};
    for (const auto& [button, format] : buttons) {
        SCOPED_TRACE(format);
        Slides t;
        t.pause();
        ASSERT_TRUE(t.click(button));
        EXPECT_EQ(t.take(), (std::vector<Sent>{{"dialog.slideshowExport", {{"format", format}}}}));
    }
    Slides t;
    auto run = std::make_shared<engine::slideshow_export::ExportRun>(
        "pdf", "/out/show.pdf", std::make_shared<std::atomic<bool>>(false), 1, 3, t.session().library_generation());
    // The test and the session share the run, so finish() below ends the very run the tab looks
    // at.
    t.session().slideshow_export = run;
    t.settle();
    for (const auto& [button, format] : buttons) {
        const auto* w = t.label(std::string(i18n::tr(button == "button:slideshowExportPdf"    ? "Export PDF…"
                                                     : button == "button:slideshowExportJpeg" ? "Export JPEG…"
                                                                                              : "Export Video…")));
        ASSERT_TRUE(w) << button;
        EXPECT_FALSE(w->enabled) << button;
        t.pause();
        // The click itself succeeds because a greyed button is still drawn; what must stay empty
        // is the record.
        ASSERT_TRUE(t.click(button));
    }
    EXPECT_TRUE(t.take().empty()) << "greyed buttons send nothing";
    run->finish();
    // The finished run stays in the session, so the buttons must come back because it has ended,
    // not because it was removed.
    t.frame();
    for (const auto& [button, format] : buttons) {
        t.pause();
        ASSERT_TRUE(t.click(button));
        EXPECT_EQ(t.take(), (std::vector<Sent>{{"dialog.slideshowExport", {{"format", format}}}}));
    }
}

}  // namespace
}  // namespace zorva::ui::slideshow_playback_cases
