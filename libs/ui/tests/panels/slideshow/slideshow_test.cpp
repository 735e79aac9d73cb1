// The slideshow player on a fake GUI clock with a render bridge whose slide pictures arrive,
// fail or never come when the test says: starting a show, what each frame draws through a fade,
// waiting for a late slide, pausing, stepping to the end, photos gone or failing, full screen
// turned off, the slides wanted and their sizes, the controls and the frames it asks for.
#include <gtest/gtest.h>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "fixtures/gui_frames.h"
#include "fixtures/held_app.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::slideshow {
namespace {

namespace zm = catalog::model;
using engine::slideshow::Title;
using nlohmann::json;
using render::Slot;

using testing_support::HeldApp;

// Plays slideshows at times chosen by the test, with no real clock or rendering. Player::frame(t)
// runs one step of the application's logic, while arrive() and fail() write pictures and failures
// straight into the renderer's tables, which decides when a slide becomes ready. The usual order
// is start(), the arrivals, then frames at rising times. paints_at() and state_at() read the show
// without moving it on, so a slide change needs a frame first. The last tests add the repaint
// requests and whole GUI frames with the controls.
Item photo(std::uint64_t id) { return Item::photo(zm::PhotoId{id}); }

struct Player {
    explicit Player(std::uint64_t n, std::optional<std::uint64_t> active = std::nullopt)
        : held(testing_support::photo_library(n)), app(held.app) {
        // The active photo is also made the selection, so the library starts in a consistent
        // state. Without one, a test can see which photo the show picks.
        if (active) {
            app.session().library.view.active = zm::PhotoId{*active};
            app.session().library.view.selection = {zm::PhotoId{*active}};
        }
    }

    // One frame's logic at GUI time `t`, inside a frame of the toolkit (its repaint requests kept).
    void frame(double t) {
        shell::Frame f;
        f.time = t;
        // The logic runs between begin_frame and end_frame so that its repaint requests belong to
        // this frame; the repaint tests read them afterwards with repaint_after().
        app.kit().begin_frame({}, t);
        app.logic(f);
        app.kit().end_frame();
    }
    // The slide of the item shows a picture of w × h pixels.
    void arrive(const Item& item, std::size_t w = 3000, std::size_t h = 2000) {
        render::Tex tex;
        tex.width = w;
        tex.height = h;
        tex.key = 1;
        // A slide's texture carries the id of its photo, because a slot holding another photo's
        // picture does not count as ready. Title slides have no photo id to set.
        if (const auto* p = std::get_if<zm::PhotoId>(&item.value)) tex.photo = *p;
        probe(app.bridge().renderer()).textures[Slot::slide(item)] = std::move(tex);
        probe(app.bridge().renderer()).slides_active = true;
    }
    void fail(const Item& item) {
        render::RenderFailure f;
        f.message = "no such file";
        if (const auto* p = std::get_if<zm::PhotoId>(&item.value)) f.photo = *p;
        // Stored under the same slot key that arrive() uses, so the show finds the failure where
        // it looks for the picture.
        probe(app.bridge().renderer()).failures[Slot::slide(item)] = f;
    }
    json start(json params = json::object(), double now = 0) {
        auto r = slideshow::start(app, params, now);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : json();
    }
    // Needs a running show: the optional is dereferenced without a check, as it is in current().
    json state_at(double t) const { return slideshow::state(app.state().slideshow->playback, t); }
    Item current() const { return app.state().slideshow->playback.current(); }
    // Counts slide slots alone, so a picture held for the main view does not add to the number.
    std::size_t slide_textures() const {
        return static_cast<std::size_t>(std::count_if(probe(app.bridge().renderer()).textures.begin(), probe(app.bridge().renderer()).textures.end(),
                                                      [](const auto& e) { return e.first.kind() == Slot::Kind::Slide; }));
    }
    std::size_t slide_requests() const {
        return static_cast<std::size_t>(std::count_if(probe(app.bridge().renderer()).requested.begin(), probe(app.bridge().renderer()).requested.end(),
                                                      [](const auto& e) { return e.first.kind() == Slot::Kind::Slide; }));
    }

    // Must be declared before `app`: members are initialised in order of declaration, and `app` is
    // a reference into this object.
    HeldApp held;
    ZorvaApp& app;
};

const Rect SCREEN{{0, 0}, {1000, 600}};

// What `show` paints at time t for the show's pictures.
std::vector<Paint> paints_at(const Player& p, double t) {
    const auto frame = p.app.state().slideshow->playback.frame(t);
    // Gives no size both when there is no item and when its picture is missing. That is why the
    // call below also passes fading_from.has_value(): a fade without its outgoing picture can
    // still be told from no fade.
    const auto size = [&](const std::optional<Item>& item) -> std::optional<PixelSize> {
        if (!item) return std::nullopt;
        const render::Tex* tex = texture(p.app, *item);
        if (!tex) return std::nullopt;
        return PixelSize{tex->width, tex->height};
    };
    return paints(SCREEN, size(frame.current), size(frame.fading_from), frame.fading_from.has_value(),
                  frame.fade_color, frame.progress);
}

// Takes alpha before uv, the reverse of PaintImage's own order, so that uv can default to the
// whole picture.
PaintImage image(bool outgoing, Rect rect, float alpha, Rect uv = {{0, 0}, {1, 1}}) { return {outgoing, rect, uv, alpha}; }

// A landscape picture of 1800 × 1200 pixels shows 900 × 600 on the 1000 × 600 screen, a
// portrait one of 800 × 1200 400 × 600.
const Rect WIDE{{50, 0}, {950, 600}}, TALL{{300, 0}, {700, 600}};
// The part of the wide picture that lies behind the tall one, as shares of its width: TALL spans x
// from 300 to 700 and WIDE starts at 50, giving 250 / 900 to 650 / 900.
const Rect MIDDLE_OF_WIDE{{250.0f / 900, 0}, {650.0f / 900, 1}};

TEST(SlideshowTiming, WhatEachFrameDrawsThroughACrossFade) {
    Player p(3);
    p.start(json{{"slideDuration", 4}, {"fadeDuration", 1}});
    p.arrive(photo(1), 1800, 1200);
    p.arrive(photo(2), 800, 1200);
    p.arrive(photo(3), 1800, 1200);
    struct Row {
        double t;
        Item current;
        std::vector<Paint> drawn;
    };
    // Where the two pictures overlap, the outgoing one stays opaque under the incoming one at
    // alpha t: at 0.5 that mixes half of each. Fading both there would let the background darken
    // the middle. The side strips have nothing over them, so they fade out with 1 - t.
    const auto fading = [](float t) {
        return std::vector<Paint>{image(true, TALL, 1, MIDDLE_OF_WIDE),
                                  image(true, Rect{{50, 0}, {300, 600}}, 1 - t, Rect{{0, 0}, {250.0f / 900, 1}}),
                                  image(true, Rect{{700, 0}, {950, 600}}, 1 - t, Rect{{650.0f / 900, 0}, {1, 1}}),
                                  image(false, TALL, t)};
    };
    // The fade belongs to the new slide's own time: photo 2 starts at 4.0, has faded in by 5.0 and
    // gives way at 8.0, four seconds after it began.
    const std::vector<Row> rows = {
        {0.0, photo(1), {image(false, WIDE, 1)}},
        {3.9, photo(1), {image(false, WIDE, 1)}},
        {4.0, photo(2), fading(0)},
        {4.5, photo(2), fading(0.5f)},
        {5.0, photo(2), {image(false, TALL, 1)}},
        {8.0, photo(3), {}},
    };
    for (const Row& row : rows) {
        p.frame(row.t);
        EXPECT_EQ(p.current(), row.current) << row.t;
        // The row at 8.0 leaves its pictures unchecked; its frame is there to move the show to
        // photo 3 for the check after the loop.
        if (!row.drawn.empty()) {
            EXPECT_EQ(paints_at(p, row.t), row.drawn) << row.t;
        }
    }
    // Going from the portrait photo back to a landscape one, the outgoing picture lies inside
    // the incoming one: it fades out whole under it.
    EXPECT_EQ(paints_at(p, 8.25), (std::vector<Paint>{image(true, TALL, 1), image(false, WIDE, 0.25f)}));
}

TEST(SlideshowTiming, ADipThroughAColourInTwoHalves) {
    Player p(2);
    p.start(json{{"slideDuration", 4}, {"fadeDuration", 1}, {"fadeColor", "#ff0000"}});
    p.arrive(photo(1), 1800, 1200);
    p.arrive(photo(2), 800, 1200);
    p.frame(0);
    // This frame moves the show to photo 2 and starts the dip. The rows then read the fade at
    // their times without running more frames.
    p.frame(4);
    struct Row {
        double t;
        std::vector<Paint> drawn;
    };
    // The colour rises to full over the first half and falls over the second, and the picture is
    // exchanged at the middle, where it is fully covered. At 4.25 a quarter of the fade is done,
    // so the colour stands at half: 127.5 rounds to 128, in red as well as alpha because the
    // colour is premultiplied.
    const std::vector<Row> rows = {
        {4.0, {image(true, WIDE, 1), PaintFill{SCREEN, {0, 0, 0, 0}}}},
        {4.25, {image(true, WIDE, 1), PaintFill{SCREEN, {128, 0, 0, 128}}}},
        {4.5, {image(false, TALL, 1), PaintFill{SCREEN, {255, 0, 0, 255}}}},
        {4.75, {image(false, TALL, 1), PaintFill{SCREEN, {128, 0, 0, 128}}}},
        {5.0, {image(false, TALL, 1)}},
    };
    for (const Row& row : rows) EXPECT_EQ(paints_at(p, row.t), row.drawn) << row.t;
}

TEST(SlideshowTiming, ALateSlideHoldsTheShowAndIsNamedAsAwaited) {
    Player p(3);
    p.start(json{{"slideDuration", 4}, {"fadeDuration", 1}});
    p.arrive(photo(1));
    // Photo 1 is due to leave at 4, but photo 2 has no picture yet, so the show stays where it is
    // at 4 and at 6.
    for (const double t : {0.0, 4.0, 6.0}) {
        p.frame(t);
        EXPECT_EQ(p.current(), photo(1)) << t;
    }
    EXPECT_EQ(p.state_at(6)["waitingFor"], 2);
    // Two seconds overdue, the remaining time is held at zero and does not turn negative.
    EXPECT_EQ(p.state_at(6)["remaining"], 0.0);
    p.arrive(photo(2));
    p.frame(6.5);
    EXPECT_EQ(p.current(), photo(2));
    EXPECT_TRUE(p.state_at(6.5)["waitingFor"].is_null());
    // The fade of 1 s began at 6.5, so it is still running at 7; the slide lasts until 10.5, which
    // leaves 3.5 s.
    EXPECT_EQ(p.state_at(7)["fading"], true);
    // Its time counts from its arrival.
    EXPECT_EQ(p.state_at(7)["remaining"], 3.5);
}

TEST(SlideshowTiming, PausingWithOneSecondLeftAndResumingTenLaterLeavesOneSecond) {
    Player p(3);
    p.start();
    p.arrive(photo(1));
    // The next picture is already there, so nothing but the pause can hold the show past 4.
    p.arrive(photo(2));
    p.frame(0);
    p.frame(3);
    auto paused = command(p.app, "slideshow.togglePause", 3);
    ASSERT_TRUE(paused);
    EXPECT_EQ((*paused)["paused"], true);
    EXPECT_EQ((*paused)["remaining"], 1.0);
    // Well beyond the end the slide would have had without the pause.
    p.frame(8);
    EXPECT_EQ(p.current(), photo(1));
    const auto resumed = command(p.app, "slideshow.togglePause", 13);
    EXPECT_EQ((*resumed)["paused"], false);
    EXPECT_EQ((*resumed)["remaining"], 1.0);
    // Resumed at 13 with one second left, the slide must end at 14; these two frames stand on
    // either side of that moment.
    p.frame(13.9);
    EXPECT_EQ(p.current(), photo(1));
    p.frame(14);
    EXPECT_EQ(p.current(), photo(2));
}

TEST(SlideshowCommands, NextOnTheLastPhoto) {
    struct Case {
        std::string name;
        bool repeat;
        bool ending;
        json answer;  // of "slideshow.next" on the last photo
    };
    // A null answer means that the show goes on, and the branches below check where it went
    // instead of comparing the whole state.
    const std::vector<Case> cases = {
        {"ends", false, false, json{{"ended", true}}},
        {"ending_first", false, true, nullptr},
        {"wraps", true, false, nullptr},
    };
    for (const auto& c : cases) {
        Player p(3);
        if (c.ending) p.app.session().library.prefs.slide_titles.ending.enabled = true;
        const auto started = p.start(json{{"repeat", c.repeat}});
        EXPECT_EQ(started["settings"]["repeat"], c.repeat) << c.name;
        // No picture has arrived in this test, so stepping by hand must not wait for one as the
        // timed change does.
        ASSERT_EQ((*command(p.app, "slideshow.next", 0.5))["current"], 2) << c.name;
        ASSERT_EQ((*command(p.app, "slideshow.next", 0.6))["current"], 3) << c.name;
        const auto next = command(p.app, "slideshow.next", 1);
        ASSERT_TRUE(next) << c.name;
        if (!c.answer.is_null()) {
            EXPECT_EQ(*next, c.answer) << c.name;
            EXPECT_FALSE(p.app.state().slideshow) << c.name;
            EXPECT_FALSE(p.app.state().fullscreen) << c.name;
        } else if (c.ending) {
            EXPECT_EQ((*next)["title"], "ending") << c.name;
            // The ending title keeps the number of the last photo and is not counted as a fourth
            // slide. One more step then ends the show.
            EXPECT_EQ((*next)["slide"], 3) << c.name;
            EXPECT_EQ(command(p.app, "slideshow.next", 2), json({{"ended", true}})) << c.name;
        } else {
            EXPECT_EQ((*next)["current"], 1) << c.name;
            EXPECT_EQ((*next)["slide"], 1) << c.name;
            // Wrapping round to the first photo raises the lap count from 0 to 1.
            EXPECT_EQ(p.app.state().slideshow->playback.lap, 1u) << c.name;
        }
    }
}

TEST(SlideshowCommands, WithoutAShowAndEnding) {
    Player p(2);
    EXPECT_EQ(command(p.app, "slideshow.next", 0).error(), "no slideshow is playing");
    p.start();
    p.arrive(photo(1));
    EXPECT_EQ(command(p.app, "slideshow.end", 0), json(nullptr));
    EXPECT_FALSE(p.app.state().slideshow);
    EXPECT_FALSE(p.app.state().fullscreen);
    EXPECT_EQ(p.slide_textures(), 0u);
}

TEST(SlideshowTiming, PhotosGoneOrFailingArePassedWithoutWaiting) {
    Player p(3);
    p.start();
    p.arrive(photo(1));
    // The removed photo keeps its place in the running show. Neither it nor the failed photo 3
    // will get a picture, so holding for them would stop the show for good; they come up on time
    // at 4 and 8.
    ASSERT_TRUE(p.app.session().apply_system(catalog::ops::RemovePhoto{zm::PhotoId{2}}));
    p.fail(photo(3));
    p.frame(0);
    p.frame(4);
    EXPECT_EQ(p.current(), photo(2));
    p.frame(8);
    EXPECT_EQ(p.current(), photo(3));
    EXPECT_TRUE(p.state_at(8)["waitingFor"].is_null());
}

TEST(SlideshowTiming, FullScreenOffEndsTheShowNextFrameAndFreesEverySlide) {
    Player p(3);
    p.start();
    EXPECT_TRUE(p.app.state().fullscreen);
    p.arrive(photo(1));
    p.arrive(photo(2));
    // Leaves requests pending, so that the test can see them dropped along with the pictures that
    // have arrived.
    request_slides(p.app, SCREEN, 1, 0);
    EXPECT_GT(p.slide_requests(), 0u);
    p.app.state().fullscreen = false;
    // Clearing the flag does not end the show by itself: the next frame's logic notices it and
    // does the clean-up.
    p.frame(1);
    EXPECT_FALSE(p.app.state().slideshow);
    EXPECT_FALSE(p.app.state().fullscreen);
    EXPECT_EQ(p.slide_textures(), 0u);
    EXPECT_EQ(p.slide_requests(), 0u);
}

TEST(SlideshowStart, ParametersAndErrors) {
    struct Case {
        std::string name;
        json params;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"fractional_seed", json{{"seed", 1.5}}, "view.slideshow: `seed` must be a whole number, not 1.5"},
        {"negative_seed", json{{"seed", -1}}, "view.slideshow: `seed` must be a whole number, not -1"},
        {"text_seed", json{{"seed", "x"}}, "view.slideshow: `seed` must be a whole number, not \"x\""},
        {"settings", json{{"repeat", 3}}, "view.slideshow: `repeat` must be true or false, not 3"},
        {"unknown", json{{"speed", 3}},
         "view.slideshow: unknown setting `speed` (slideDuration, fadeDuration, fadeColor, randomOrder, repeat, "
         "preparePreviews)"},
    };
    // A rejected start must leave no trace: neither a show nor full screen, whichever parameter
    // was wrong.
    for (const auto& c : cases) {
        Player p(3);
        const auto r = start(p.app, c.params, 0);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_FALSE(p.app.state().slideshow) << c.name;
        EXPECT_FALSE(p.app.state().fullscreen) << c.name;
    }
    Player empty(0);
    EXPECT_EQ(start(empty.app, json::object(), 0).error(), "no photos to show");

    Player p(3);
    // `interval` wins over `slideDuration` when both are given, so the slide lasts 3 s and not 9.
    const auto r = p.start(json{{"interval", 3}, {"slideDuration", 9}, {"seed", 77}});
    EXPECT_EQ(r["slides"], 3);
    EXPECT_EQ(r["seed"], 77);
    EXPECT_EQ(r["settings"]["slideDuration"], 3.0);
    // Six are the settings listed in the error text above; `seed` and `interval` are accepted as
    // parameters but do not appear among them.
    EXPECT_EQ(r["settings"].size(), 6u);
    EXPECT_EQ(p.app.state().slideshow->playback.settings.slide_duration, 3.0);
    // Not an object: the library's own settings.
    Player q(3);
    EXPECT_EQ(q.start(json::array())["settings"]["slideDuration"], 4.0);
}

TEST(SlideshowStart, TheDefaultSeedComesFromTheClock) {
    // The seed is the time in whole milliseconds, cut and not rounded (12345.6 gives 12345), then
    // mixed with a constant by exclusive or. A negative time counts by its size, one too large
    // takes the highest 64-bit value, and not-a-number counts as zero.
    EXPECT_EQ(default_seed(12.3456), 12345u ^ 0x5EED5EEDu);
    EXPECT_EQ(default_seed(-2.5), 2500u ^ 0x5EED5EEDu);
    EXPECT_EQ(default_seed(1e300), ~std::uint64_t{0} ^ 0x5EED5EEDu);
    EXPECT_EQ(default_seed(std::numeric_limits<double>::infinity()), ~std::uint64_t{0} ^ 0x5EED5EEDu);
    EXPECT_EQ(default_seed(std::numeric_limits<double>::quiet_NaN()), 0x5EED5EEDu);
    Player p(2);
    // A null seed is treated as not given, so the clock's 1.0 s supplies 1000 milliseconds.
    EXPECT_EQ(p.start(json{{"seed", nullptr}}, 1.0)["seed"], 1000u ^ 0x5EED5EEDu);
}

TEST(SlideshowStart, FromTheFifthPhotoTheLibraryFollowsTheShow) {
    Player p(8, 5);
    // The tool and the zoom are changed beforehand so that the checks below can tell that starting
    // a show resets both.
    p.app.state().tool = "crop";
    p.app.state().zoom = state::Zoom::with_percent(200);
    std::vector<std::pair<std::string, json>> commands;
    testing_support::record_commands(p.app, [&](std::string_view id, const json& params) { commands.emplace_back(id, params); });
    p.start(json{{"fadeDuration", 0}});
    EXPECT_EQ(p.current(), photo(5));
    EXPECT_TRUE(commands.empty());  // already active
    EXPECT_TRUE(p.app.state().tool.empty());
    EXPECT_EQ(p.app.state().zoom, state::Zoom::fit());
    for (std::uint64_t id = 1; id <= 8; ++id) p.arrive(photo(id));
    std::vector<std::uint64_t> active;
    // Frames at 0, 4, 8, 12 and 16 s show five slides; after photo 8 the show goes round to photo
    // 1.
    for (int k = 0; k <= 4; ++k) {
        p.frame(4.0 * k);
        active.push_back(p.app.session().active()->value);
    }
    EXPECT_EQ(active, (std::vector<std::uint64_t>{5, 6, 7, 8, 1}));
    // Five slides make four changes, since photo 5 was active from the start and needed no
    // command.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0], (std::pair<std::string, json>{"library.select", json{{"ids", {6}}}}));
}

TEST(SlideshowStart, AnIntroShowsTheFirstPhotoSelected) {
    Player p(3);
    auto& intro = p.app.session().library.prefs.slide_titles.intro;
    intro.enabled = true;
    intro.duration = 2;
    ASSERT_FALSE(p.app.session().active());
    p.start(json{{"fadeDuration", 0}});
    EXPECT_EQ(p.current(), Item::title(Title::Intro));
    // The intro has number 0, so the photos still count from 1.
    EXPECT_EQ(p.state_at(0)["slide"], 0);
    EXPECT_EQ(p.state_at(0)["title"], "intro");
    EXPECT_EQ(p.state_at(0)["remaining"], 2.0);
    EXPECT_EQ(p.app.session().active(), zm::PhotoId{1});
    // The intro is painted: asked for, it is not ready until its picture arrives, and its
    // time runs from then.
    EXPECT_FALSE(ready(p.app, Item::title(Title::Intro)));
    request_slides(p.app, SCREEN, 1, 0);
    EXPECT_FALSE(ready(p.app, Item::title(Title::Intro)));
    // Were the title marked as unrenderable, it would count as ready without a picture, and the
    // check after the arrival would prove nothing.
    EXPECT_TRUE(p.app.state().slideshow->unrenderable.empty());
    p.arrive(Item::title(Title::Intro), 1280, 800);
    EXPECT_TRUE(ready(p.app, Item::title(Title::Intro)));
    // Runs after the picture has arrived, so the intro's 2 s count from 0 and end exactly at the
    // frame at 2.
    p.frame(0);
    p.arrive(photo(1));
    p.frame(2);
    EXPECT_EQ(p.current(), photo(1));
}

TEST(SlideshowSlides, WantedSlidesAndTheirPriorities) {
    auto made = Playback::create({zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{4}, zm::PhotoId{5}},
                                 zm::PhotoId{2}, ::zorva::slideshow::playback::PlaybackSettings{}, 1, 0.0);
    ASSERT_TRUE(made);
    Playback p = *made;
    // The slide on screen ranks first at 100, and the two prepared after it follow at 97 and 96.
    // The values between are for the slide fading out, 99, and an awaited one, 98.
    EXPECT_EQ(wanted(p, 0), (std::vector<Wanted>{{photo(2), 100}, {photo(3), 97}, {photo(4), 96}}));
    p.fading_from = photo(1);
    p.waiting_for = photo(5);
    EXPECT_EQ(wanted(p, 0.5),
              (std::vector<Wanted>{{photo(2), 100}, {photo(1), 99}, {photo(5), 98}, {photo(3), 97}, {photo(4), 96}}));
    // The awaited slide is the next one: listed once, first.
    p.waiting_for = photo(3);
    EXPECT_EQ(wanted(p, 0.5), (std::vector<Wanted>{{photo(2), 100}, {photo(1), 99}, {photo(3), 98}, {photo(4), 96}}));
    p.settings.prepare_previews = false;
    p.fading_from.reset();
    // Photo 3 is still marked as awaited and keeps its 98. With previews off, photo 4 is no longer
    // prepared, and with no fade photo 1 is gone too.
    EXPECT_EQ(wanted(p, 2), (std::vector<Wanted>{{photo(2), 100}, {photo(3), 98}}));
}

TEST(SlideshowSlides, NeverMoreThanFiveSlidesOverALongShow) {
    Player p(200);
    // With the fade as long as the slide, the show is in a fade nearly all the time, which keeps
    // outgoing, current and coming slides in memory together.
    p.start(json{{"slideDuration", 0.5}, {"fadeDuration", 0.5}});
    std::size_t most_textures = 0, most_requests = 0;
    double t = 0;
    // Two frames per slide bring 200 slides to about 400 frames; the limit of 1200 stops the loop
    // if the show gets stuck.
    for (int frame = 0; frame < 1200 && p.app.state().slideshow && p.state_at(t)["slide"] != 200; ++frame) {
        t += 0.25;
        p.frame(t);
        if (!p.app.state().slideshow) break;
        request_slides(p.app, SCREEN, 1, t);
        most_textures = std::max(most_textures, p.slide_textures());
        most_requests = std::max(most_requests, p.slide_requests());
        // Every slide asked for arrives before the next frame.
        std::vector<Slot> asked;
        for (const auto& [slot, r] : probe(p.app.bridge().renderer()).requested)
            if (slot.kind() == Slot::Kind::Slide) asked.push_back(slot);
        for (const Slot& slot : asked) p.arrive(*slot.item());
        // Measured again after the arrivals, when the number of textures is at its highest for
        // this frame.
        most_textures = std::max(most_textures, p.slide_textures());
    }
    EXPECT_EQ(p.state_at(t)["slide"], 200);
    EXPECT_LE(most_textures, 5u);
    EXPECT_LE(most_requests, 5u);
    // A lower bound as well, so the test can't pass on a show that prepared nothing.
    EXPECT_GE(most_textures, 3u);
}

TEST(SlideshowSlides, SizesWithinTheTextureLimit) {
    struct Case {
        std::string name;
        float width, height, ppp;
        std::optional<std::size_t> max_side;
        std::pair<std::uint64_t, std::uint64_t> screen;
    };
    // A screen over the limit is scaled as a whole: 1600 × 1000 at 2 pixels per point is 3200 ×
    // 2000, and a limit of 1024 brings it to 1024 × 640. Each side is at least 16, which also
    // covers a size that is not a number and outranks a smaller limit.
    const std::vector<Case> cases = {
        {"plain", 1000, 600, 1, 16384, {1000, 600}},
        {"scaled_to_limit", 1600, 1000, 2, 1024, {1024, 640}},
        {"limit_at_most_8192", 6000, 3000, 2, 65536, {8192, 4096}},
        {"tiny", 4, 2, 1, 16384, {16, 16}},
        {"not_finite", std::numeric_limits<float>::quiet_NaN(), 100, 1, std::nullopt, {16, 100}},
        {"limit_below_16", 1000, 500, 1, 4, {16, 16}},
    };
    for (const auto& c : cases) EXPECT_EQ(screen_pixels(c.width, c.height, c.ppp, c.max_side), c.screen) << c.name;
    // The cap is the lower of the texture limit and the second argument, where 0 sets no bound,
    // kept between 512 and 8192.
    EXPECT_EQ(source_cap(1024, 0), 1024u);
    EXPECT_EQ(source_cap(100, 0), 512u);
    EXPECT_EQ(source_cap(16384, 0), 8192u);
    EXPECT_EQ(source_cap(16384, 2048), 2048u);
    EXPECT_EQ(source_cap(16384, 100), 512u);
    // The photo fitted into the screen, rounded up to 64, never beyond the cap or the photo.
    EXPECT_EQ(plain_size(6000, 4000, 1000, 600, 1, 8192), (std::pair<std::uint64_t, std::uint64_t>{960, 640}));
    EXPECT_EQ(plain_size(6000, 4000, 1600, 1000, 2, 1024), (std::pair<std::uint64_t, std::uint64_t>{1024, 683}));
    // The photo fits at 400 × 600. Its longer side is rounded up to 640 and the shorter one
    // follows the proportions: 640 × 4000 / 6000 is about 427.
    EXPECT_EQ(plain_size(4000, 6000, 1000, 600, 1, 8192), (std::pair<std::uint64_t, std::uint64_t>{427, 640}));
    EXPECT_EQ(plain_size(300, 200, 1000, 600, 2, 8192), (std::pair<std::uint64_t, std::uint64_t>{300, 200}));
    // An unknown size of zero still gives a small valid picture and no division by zero.
    EXPECT_EQ(plain_size(0, 0, 10, 10, 1, 8192), (std::pair<std::uint64_t, std::uint64_t>{8, 8}));

    // The jobs sent: a 1600 × 1000 screen at 2 pixels per point with a 1024 texture limit.
    Player p(3);
    // Set before the slides are requested, because the sizes of the jobs depend on it.
    p.app.bridge().renderer().limit_texture_side([] { return std::optional<std::size_t>(1024); });
    p.start();
    request_slides(p.app, Rect{{0, 0}, {1600, 1000}}, 2, 0);
    auto sizes = p.held.held->first(3);
    // Sorted because the order of the jobs is not what is tested; the one portrait photo comes
    // first by its smaller width.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{683, 1024}, {1024, 683}, {1024, 683}}));
    for (const auto& [w, h] : sizes) EXPECT_LE(std::max(w, h), 1024u);
}

TEST(SlideshowControls, WokenByInputKeptWhileHoveredFadingAtTheEnd) {
    slideshow::Run run;
    const Rect bar = controls_rect(SCREEN);
    EXPECT_EQ(bar, (Rect{{350, 522}, {650, 566}}));
    using P = std::optional<std::array<float, 2>>;
    // The first known position does not count.
    wake_controls(run, P({{10, 10}}), false, SCREEN, 1);
    EXPECT_EQ(run.controls_until, 0);
    wake_controls(run, P({{10, 10}}), false, SCREEN, 2);
    EXPECT_EQ(run.controls_until, 0);
    wake_controls(run, P({{11, 10}}), false, SCREEN, 3);
    // A move counts even by a single point and keeps the controls up for 2.5 s: 3 + 2.5.
    EXPECT_EQ(run.controls_until, 5.5);
    // An unknown position keeps the last one.
    wake_controls(run, std::nullopt, false, SCREEN, 4);
    EXPECT_EQ(run.last_pointer, P({{11, 10}}));
    // The flag stands for input other than the pointer, which wakes the controls even when no
    // position is known.
    wake_controls(run, std::nullopt, true, SCREEN, 6);
    EXPECT_EQ(run.controls_until, 8.5);
    // Resting over the bar (or 8 points around it) keeps it up.
    wake_controls(run, P({{500, 515}}), false, SCREEN, 7);
    // Steps of 2 s stay under the 2.5 s limit, so the bar is still up at each call and resting
    // there renews it. The bar begins at y = 522, which puts 515 inside the margin.
    for (double t = 8; t <= 40; t += 2) {
        wake_controls(run, P({{500, 515}}), false, SCREEN, t);
        EXPECT_EQ(run.controls_until, t + 2.5);
    }
    // Away and still, it hides 2.5 s after the last input, fading over its last half second.
    wake_controls(run, P({{100, 100}}), false, SCREEN, 41);
    for (const double t : {42.0, 43.5}) wake_controls(run, P({{100, 100}}), false, SCREEN, t);
    EXPECT_EQ(run.controls_until, 43.5);
    EXPECT_FLOAT_EQ(controls_opacity(run, 42.9), 1.0f);
    // The last half second runs from 43.0 to 43.5, so at 43.25 half of it is left.
    EXPECT_FLOAT_EQ(controls_opacity(run, 43.25), 0.5f);
    EXPECT_FLOAT_EQ(controls_opacity(run, 43.5), 0.0f);
    // Once hidden, resting over the bar does not wake it.
    wake_controls(run, P({{100, 100}}), false, SCREEN, 44);
    wake_controls(run, P({{500, 540}}), false, SCREEN, 45);
    EXPECT_EQ(run.controls_until, 45 + 2.5);  // that was a move
    // The bar went away at 47.5, so at 49 the resting pointer finds nothing to keep up and the
    // time stays as it was.
    wake_controls(run, P({{500, 540}}), false, SCREEN, 49);
    EXPECT_EQ(run.controls_until, 47.5);
}

TEST(SlideshowControls, TheCounter) {
    Playback p = *Playback::create({zm::PhotoId{1}, zm::PhotoId{2}}, std::nullopt, ::zorva::slideshow::playback::PlaybackSettings{}, 1, 0.0);
    EXPECT_EQ(counter_text(p), "1 / 2");
    // The phase is set by hand, since the text depends on the playback's state and no show has to
    // run.
    p.phase = engine::slideshow::Phase::Intro;
    EXPECT_EQ(counter_text(p), "Intro");
    p.phase = engine::slideshow::Phase::Ending;
    EXPECT_EQ(counter_text(p), "End");
}

// The frames an event-driven window draws: each at the soonest repaint the last one asked for.
std::vector<double> frames_drawn(Player& p, double until, const std::vector<double>& moves = {}) {
    // Expects a show without fades: a fade asks for the next repaint after 0 s, which would leave
    // the time standing still in this loop.
    std::vector<double> at;
    double t = 0;
    std::size_t next_move = 0;
    while (t <= until && p.app.state().slideshow) {
        at.push_back(t);
        p.frame(t);
        auto after = p.app.kit().repaint_after();
        // A pointer move comes first if it falls before the requested repaint or if no repaint was
        // asked for; at the same moment the repaint goes first.
        if (next_move < moves.size() && (!after || t + *after > moves[next_move])) {
            t = moves[next_move++];
            p.app.state().slideshow->controls_until = t + CONTROLS_SECONDS;  // as the pointer's move does
            continue;
        }
        if (!after) break;
        t += *after;
    }
    return at;
}

TEST(SlideshowRepaints, AnIdleShowDrawsOncePerSlideAndOnceWhenTheControlsHide) {
    Player p(4);
    p.start(json{{"slideDuration", 4}, {"fadeDuration", 0}, {"repeat", false}});
    for (std::uint64_t id = 1; id <= 4; ++id) p.arrive(photo(id));
    // Four slides of 4 s change at 4, 8 and 12, and the frame at 16 ends the show, as it does not
    // repeat.
    EXPECT_EQ(frames_drawn(p, 100), (std::vector<double>{0, 4, 8, 12, 16}));
    Player q(4);
    q.start(json{{"slideDuration", 4}, {"fadeDuration", 0}, {"repeat", false}});
    for (std::uint64_t id = 1; id <= 4; ++id) q.arrive(photo(id));
    // The move at 5 adds two frames: its own, and one at 7.5 when the controls' 2.5 s are over.
    EXPECT_EQ(frames_drawn(q, 100, {5}), (std::vector<double>{0, 4, 5, 7.5, 8, 12, 16}));
}

TEST(SlideshowRepaints, FadesDrawEveryFrameAndAPausedShowWaits) {
    Player p(3);
    p.start(json{{"slideDuration", 4}, {"fadeDuration", 1}});
    for (std::uint64_t id = 1; id <= 3; ++id) p.arrive(photo(id));
    p.frame(4);
    EXPECT_EQ(p.app.kit().repaint_after(), 0.0);
    (void)command(p.app, "slideshow.togglePause", 6);
    p.frame(6);
    // No repaint at all is asked for, which differs from 0.0: a paused show costs no frames until
    // some input comes.
    EXPECT_EQ(p.app.kit().repaint_after(), std::nullopt);
}

TEST(SlideshowReady, WhatCountsAsReadyAndWhatIsDrawn) {
    Player p(3, 1);
    p.start();
    EXPECT_FALSE(ready(p.app, photo(1)));
    EXPECT_EQ(texture(p.app, photo(1)), nullptr);
    // The loupe's picture of the photo stands in, then its slide.
    render::Tex main;
    main.photo = zm::PhotoId{1};
    main.width = 10;
    probe(p.app.bridge().renderer()).textures[Slot::main()] = std::move(main);
    EXPECT_EQ(texture(p.app, photo(1))->width, 10u);
    // The main view's picture stands in for its own photo alone; photo 2 gets nothing from it.
    EXPECT_EQ(texture(p.app, photo(2)), nullptr);
    EXPECT_FALSE(ready(p.app, photo(1)));
    p.arrive(photo(1), 30, 20);
    EXPECT_TRUE(ready(p.app, photo(1)));
    EXPECT_EQ(texture(p.app, photo(1))->width, 30u);
    // A slide slot holding another photo's picture does not count.
    render::Tex other;
    other.photo = zm::PhotoId{3};
    probe(p.app.bridge().renderer()).textures[Slot::slide(photo(2))] = std::move(other);
    EXPECT_FALSE(ready(p.app, photo(2)));
    // A slide known to be impossible to render counts as ready, or the show would wait for it
    // without end.
    p.app.state().slideshow->unrenderable.push_back(photo(2));
    EXPECT_TRUE(ready(p.app, photo(2)));
    EXPECT_FALSE(ready(p.app, Item::title(Title::Ending)));
}

TEST(SlideshowFrames, TheShowDrawsFullScreenWithItsCanvasAndControls) {
    Player p(3);
    testing_support::Gui gui(1000, 600);
    // One ordinary frame is drawn before the show, so that it starts over a window already laid
    // out.
    gui.frame(p.app, 0);
    p.start(json::object(), 0.05);
    p.arrive(photo(1));
    // Reads the registry anew at each call, because every frame drawn changes what it holds.
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& w : p.app.control_state().widget_registry) out.push_back(w.name);
        return out;
    };
    const auto has = [&](std::string_view name) {
        const auto n = names();
        return std::find(n.begin(), n.end(), name) != n.end();
    };
    gui.frame(p.app, 0.1, {shell::PointerMoved{500, 300}});
    EXPECT_TRUE(has("slideshow:canvas"));
    EXPECT_FALSE(has("icon:slideshowNext"));  // the first known position
    gui.frame(p.app, 0.2, {shell::PointerMoved{510, 300}});
    for (const char* id : {"icon:slideshowPrevious", "icon:slideshowPlayPause", "icon:slideshowNext", "icon:slideshowEnd"})
        EXPECT_TRUE(has(id)) << id;
    EXPECT_EQ(p.app.bridge().geometry().canvas_rect->width, 1000);
    // The picture of 3000 × 2000 pixels fits the window at 900 × 600, so it fills the height while
    // the canvas takes the full width.
    EXPECT_EQ(p.app.bridge().geometry().image_rect->height, 600);
    // Hidden again 2.5 s after the last input.
    gui.frame(p.app, 3.0);
    EXPECT_FALSE(has("icon:slideshowNext"));
    // Woken, a click on End ends the show through the application's commands.
    gui.frame(p.app, 3.1, {shell::PointerMoved{500, 310}});
    std::vector<std::string> run;
    // Recording starts after the controls have been woken, so the list holds what the click
    // causes.
    testing_support::record_commands(p.app, [&](std::string_view id, const json&) { run.emplace_back(id); });
    const auto end_button = std::find_if(p.app.control_state().widget_registry.begin(), p.app.control_state().widget_registry.end(),
                                         [](const NamedRect& w) { return w.name == "icon:slideshowEnd"; });
    ASSERT_NE(end_button, p.app.control_state().widget_registry.end());
    // The centre is copied out now, before the next frames renew the registry the iterator points
    // into.
    const float x = end_button->x + end_button->width / 2, y = end_button->y + end_button->height / 2;
    gui.frame(p.app, 3.2, {shell::PointerMoved{x, y}});
    gui.frame(p.app, 3.25, {shell::PointerButton{x, y, shell::Button::primary, true, {}}});
    gui.frame(p.app, 3.3, {shell::PointerButton{x, y, shell::Button::primary, false, {}}});
    // The command is both recorded and carried out, as the checks on the ended show confirm.
    EXPECT_EQ(run, std::vector<std::string>{"slideshow.end"});
    EXPECT_FALSE(p.app.state().slideshow);
    EXPECT_FALSE(p.app.state().fullscreen);
}

}  // namespace
}  // namespace zorva::ui::panels::slideshow
