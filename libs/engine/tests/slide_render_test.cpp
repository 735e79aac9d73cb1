// Slides rendered through the render jobs: the composer's key, attaching composers, the render
// size of the photo, the background photo rendered once through the session's slot, the
// picture caches kept apart from plain renders, and workers composing one look alike.
#include <gtest/gtest.h>

#include <bit>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/demo/demo.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slide.h"
#include "zorva/slideshow/overlay/draw.h"
#include "zorva/engine/slideshow/title_compose.h"
#include "zorva/preview/cache.h"
#include "zorva/slideshow/compose.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/slideshow/slide_jobs.h"

namespace slide_render {
namespace {

using nlohmann::json;
using zorva::catalog::model::PhotoId;
using zorva::engine::RenderJob;
using zorva::engine::Session;
using zorva::engine::SlideJobs;
using zorva::engine::RenderJobs;
using zorva::engine::SlideSettings;
using zorva::slideshow::overlay::OverlaySettings;
using zorva::slideshow::overlay::TextOverlay;
namespace slide = zorva::engine::slide;
namespace cs = zorva::slideshow::compose;

// Runs slides through a real session holding the demo library, from look settings to finished
// pixels. SlideJobs turns a look, a photo and a slide size into a composer or into a render job
// with one attached; running that job renders the photo and has the composer draw it onto the
// slide. The job's key must follow every change these tests make to the pixels, because caches and
// the session's background slot decide by key what they may reuse. Some tests edit the photo or
// the preferences midway, so the order of steps within a test matters.
constexpr PhotoId FIRST{1}, SECOND{2};

// Each test gets a fresh fixture object, so develop edits, selections and preferences changed in
// one test don't reach the next.
class SlideRender : public ::testing::Test {
protected:
    void SetUp() override {
        zorva::engine::demo::load(s);
        ASSERT_TRUE(s.library.catalog.find_photo(FIRST));
        ASSERT_TRUE(s.library.catalog.find_photo(SECOND));
    }
    // Builds a composer as the jobs would and casts it to the concrete slide type, which is what
    // exposes the backdrop and the overlays. The photo is FIRST in each call, so two composers
    // from here differ only by look, size or the session's state at the time.
    std::shared_ptr<const slide::SlideCompose> composer(const SlideSettings& l, const OverlaySettings& o,
                                                        std::uint64_t w = 640, std::uint64_t h = 400) {
        auto c = std::dynamic_pointer_cast<const slide::SlideCompose>(SlideJobs{s}.compose_with(l, o, w, h, FIRST));
        EXPECT_TRUE(c);
        return c;
    }
    Session s;
};

// Margins on all four sides leave the slide's corners to the backdrop colour, which the pixel
// checks rely on.
SlideSettings framed() {
    SlideSettings l;
    l.margin_left = l.margin_right = l.margin_top = l.margin_bottom = 0.08;
    l.stroke_border = true;
    l.backdrop_color = {220, 217, 212};
    return l;
}

OverlaySettings with_text(std::string text) {
    OverlaySettings o;
    TextOverlay t;
    t.text = std::move(text);
    o.texts.push_back(t);
    return o;
}

// The Part's key written out both ways: right rotations, and the left ones the job keys use.
std::uint64_t key_right(const zorva::engine::SlideCompose& c) {
    // Multiplication binds tighter than XOR, so width and height are each multiplied before they
    // are mixed in; the outer brackets put the last multiplication over the whole mix.
    return (c.pixel_key() ^ c.width() * 0x9E3779B97F4A7C15ULL ^ c.height() * 0xC2B2AE3D27D4EB4FULL ^
            std::rotr(c.backdrop_key(), 35) ^ std::rotr(c.overlays_key(), 21)) *
           0xA24BAED4963EE407ULL;
}
// On 64 bits a left rotation by n equals a right one by 64 - n: 29 pairs with 35 and 43 with 21.
// Changing one count without its partner makes the two functions disagree.
std::uint64_t key_left(const zorva::engine::SlideCompose& c) {
    return (c.pixel_key() ^ c.width() * 0x9E3779B97F4A7C15ULL ^ c.height() * 0xC2B2AE3D27D4EB4FULL ^
            std::rotl(c.backdrop_key(), 29) ^ std::rotl(c.overlays_key(), 43)) *
           0xA24BAED4963EE407ULL;
}

TEST_F(SlideRender, ComposerKeyFollowsWhatChangesPixels) {
    SlideSettings back = framed();
    back.background_image = SECOND.value;
    back.background_opacity = 0.6;
    const auto base = composer(back, with_text("{file}"));
    ASSERT_TRUE(base->backdrop());
    ASSERT_TRUE(base->overlays());
    EXPECT_EQ(zorva::engine::job_keys::slide(*base), key_right(*base));
    EXPECT_EQ(zorva::engine::job_keys::slide(*base), key_left(*base));

    const auto key = [](const auto& c) { return zorva::engine::job_keys::slide(*c); };
    // These three settings don't alter the composed pixels at a given size, so they must stay out
    // of the key. The two flags are flipped rather than set, so the test holds whatever their
    // defaults are.
    SlideSettings same = back;
    same.link_margins = !same.link_margins;
    same.show_guides = !same.show_guides;
    same.aspect = zorva::slideshow::settings::Aspect::Standard;
    EXPECT_EQ(key(composer(same, with_text("{file}"))), key(base));
    // A single pixel of width is enough to need a new key.
    EXPECT_NE(key(composer(back, with_text("{file}"), 641)), key(base));
    EXPECT_NE(key(composer(back, with_text("{name}"))), key(base));
    // The background photo's develop settings change its job key, so the slide's.
    s.library.view.active = SECOND;
    // The command names no photo and works on the session's view, so SECOND has to be active and
    // selected before the exposure is set.
    s.library.view.selection = {SECOND};
    ASSERT_TRUE(s.execute("develop.set", {{"control", "light.exposure"}, {"value", 0.7}}));
    EXPECT_NE(key(composer(back, with_text("{file}"))), key(base));
    // No background photo at opacity 0, nor for a photo not in the library.
    back.background_opacity = 0;
    // The backdrop is null when no photo would show, so callers must test it before use.
    EXPECT_FALSE(composer(back, {})->backdrop());
    back.background_opacity = 1;
    back.background_image = 99999;
    EXPECT_FALSE(composer(back, {})->backdrop());
    EXPECT_FALSE(composer(framed(), {})->overlays());
}

TEST_F(SlideRender, AttachingASecondComposerReplacesTheFirst) {
    auto plain = RenderJobs{s}.render(FIRST, 300, 200, false, true);
    ASSERT_TRUE(plain);
    const auto a = composer(framed(), {});
    const auto b = composer(framed(), with_text("x"));
    // with_slide is called on copies, which leaves the plain job as the reference for the
    // comparisons below.
    RenderJob once = RenderJob(*plain).with_slide(b);
    RenderJob twice = RenderJob(*plain).with_slide(a).with_slide(b);
    // Attaching has to start from the photo's own key. Were the second composer mixed into an
    // already mixed key, the same slide would get different keys depending on what was attached
    // before.
    EXPECT_EQ(twice.key, once.key);
    EXPECT_EQ(twice.slide, b);
    EXPECT_NE(once.key, plain->key);
    // A null composer detaches the slide and brings the plain key back.
    EXPECT_EQ(RenderJob(*plain).with_slide(a).with_slide(nullptr).key, plain->key);
}

TEST_F(SlideRender, PhotoRendersAtItsSizeOnTheSlide) {
    SlideSettings tight;
    // Two margins of 0.45 leave a tenth of a 100 pixel slide, about 10 pixels, and fitting the
    // photo's shape can shrink one side further. The job must still ask for at least 8 pixels each
    // way.
    tight.margin_left = tight.margin_right = tight.margin_top = tight.margin_bottom = 0.45;
    const auto small = SlideJobs{s}.job_look(tight, {}, FIRST, 100, 100, std::nullopt, false);
    ASSERT_TRUE(small);
    EXPECT_GE(small->options.width, 8u);
    EXPECT_GE(small->options.height, 8u);

    const double aspect = *SlideJobs{s}.photo_aspect(FIRST);
    const auto full = cs::photo_size(SlideSettings{}, 1920, 1080, aspect);
    const auto job = SlideJobs{s}.job_look(SlideSettings{}, {}, FIRST, 1920, 1080, std::nullopt, false);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->options.width, full.width);
    EXPECT_EQ(job->options.height, full.height);
    // A longest side scales both, rounding halves away from zero.
    const auto capped = SlideJobs{s}.job_look(SlideSettings{}, {}, FIRST, 1920, 1080, 500, true);
    ASSERT_TRUE(capped);
    // The longer side becomes 500 and the other follows: a 1620 x 1080 photo would scale by 500 /
    // 1620 and come out as 500 x 333.
    const double scale = 500.0 / double(std::max(full.width, full.height));
    EXPECT_EQ(std::max(capped->options.width, capped->options.height), 500u);
    EXPECT_EQ(capped->options.width, std::uint64_t(std::round(double(full.width) * scale)));
    EXPECT_EQ(capped->options.height, std::uint64_t(std::round(double(full.height) * scale)));
    ASSERT_TRUE(capped->slide);

    // For an unknown photo the job and the aspect are just empty, while now_look gives an error
    // with a message and a kind.
    EXPECT_FALSE(SlideJobs{s}.job_look(SlideSettings{}, {}, PhotoId{99999}, 640, 400, std::nullopt, false));
    EXPECT_FALSE(SlideJobs{s}.photo_aspect(PhotoId{99999}));
    const auto missing = SlideJobs{s}.now_look(SlideSettings{}, {}, PhotoId{99999}, 640, 400);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "no such photo");
    EXPECT_EQ(missing.error().kind, zorva::base::ErrorKind::NotFound);
}

TEST_F(SlideRender, TheSlideIsTheJobsPicture) {
    const auto slide = SlideJobs{s}.now_look(framed(), {}, FIRST, 640, 400);
    ASSERT_TRUE(slide) << slide.error().message;
    // The picture has the slide's size, not the smaller size the photo was rendered at.
    ASSERT_EQ(slide->width(), 640u);
    ASSERT_EQ(slide->height(), 400u);
    // The margin shows the backdrop colour; the middle shows the photo.
    EXPECT_EQ((*slide)(3, 3), (zorva::raster::Rgba8{220, 217, 212, 255}));
    EXPECT_EQ((*slide)(636, 396), (zorva::raster::Rgba8{220, 217, 212, 255}));
}

TEST_F(SlideRender, TheBackgroundPhotoRendersOnceForASlideshow) {
    SlideSettings back = framed();
    back.background_image = SECOND.value;
    const auto one = composer(back, {});
    const auto two = composer(back, {});
    ASSERT_TRUE(one->backdrop() && two->backdrop());
    // Both composers point at one slot, so whichever composes first fills it for the other.
    EXPECT_EQ(one->backdrop()->slot, two->backdrop()->slot);
    const auto& slot = one->backdrop()->slot;
    // Building a composer renders nothing; the background waits for the first compose.
    EXPECT_FALSE(slot->image);
    auto photo = RenderJobs{s}.render(FIRST, 200, 130, false, true);
    // Taken by value, since the job and its result are temporaries that end with this statement.
    const auto picture = RenderJob(*photo).run().rendered->image.get();
    (void)one->compose(picture);
    const auto first = slot->image;
    ASSERT_TRUE(first);
    (void)two->compose(picture);
    EXPECT_EQ(slot->image, first);  // the same picture: not rendered again
    s.library.view.active = SECOND;
    s.library.view.selection = {SECOND};
    ASSERT_TRUE(s.execute("develop.set", {{"control", "light.exposure"}, {"value", -0.5}}));
    const auto changed = composer(back, {});
    (void)changed->compose(picture);
    EXPECT_NE(slot->image, first);
    // The slot remembers the key of the job that filled it. A composer whose background job has
    // another key replaces the picture instead of reusing it.
    EXPECT_EQ(slot->key, changed->backdrop()->job.key);
}

TEST_F(SlideRender, CachesNeverMixSlidesAndPlainRenders) {
    auto slide_job = SlideJobs{s}.job(FIRST, 640, 400, true, 0);
    // Asked for at the same size as the slide's photo, so size can't be what tells the two keys
    // apart.
    auto plain = RenderJobs{s}.loupe(FIRST, slide_job->options.width, slide_job->options.height, true);
    ASSERT_TRUE(slide_job && plain);
    EXPECT_NE(slide_job->key, plain->key);
    ASSERT_TRUE(slide_job->deferred_cache);
    const auto result = RenderJob(*slide_job).run();
    ASSERT_TRUE(result.rendered);
    EXPECT_EQ(result.rendered->image.width(), 640u);
    // Whatever the slide job stored under the plain key is the plain photo, not the slide.
    const auto cached = slide_job->deferred_cache->cache->get(slide_job->deferred_cache->key);
    // The entry may be absent, which is fine; if present, its width shows whether a composed slide
    // was stored by mistake.
    if (cached) EXPECT_EQ(cached->width(), plain->options.width);
    const auto plain_result = RenderJob(*plain).run();
    ASSERT_TRUE(plain_result.rendered);
    EXPECT_NE(plain_result.rendered->image.get(), result.rendered->image.get());
}

TEST_F(SlideRender, FourWorkersComposingOneLookGiveTheSameBytes) {
    SlideSettings back = framed();
    back.background_image = SECOND.value;
    back.cast_shadow = true;
    auto job = SlideJobs{s}.job_look(back, with_text("{file}"), FIRST, 800, 500, std::nullopt, false);
    ASSERT_TRUE(job);
    // Sized before the threads start, and each worker writes only its own element, so no lock is
    // needed and nothing is reallocated under them.
    std::vector<zorva::raster::Rgba8Image> out(4);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < out.size(); ++i)
        workers.emplace_back([&, i] {
            // The job copies share one composer, so the workers also meet at the same background
            // slot.
            auto r = RenderJob(*job).run();
            if (r.rendered) out[i] = r.rendered->image.get();
        });
    // All the workers must be done before the images are compared. A failed render leaves an empty
    // image, which the checks below catch.
    for (auto& w : workers) w.join();
    ASSERT_EQ(out[0].width(), 800u);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], out[0]) << i;
}

TEST_F(SlideRender, PlainSlidesAndTitleScreens) {
    EXPECT_TRUE(SlideJobs{s}.plain());
    s.library.prefs.slide_overlays = with_text("{file}");
    EXPECT_FALSE(SlideJobs{s}.plain());
    // The overlays are cleared first, so the next answer depends on the layout alone.
    s.library.prefs.slide_overlays = {};
    s.library.prefs.slide_layout = framed();
    EXPECT_FALSE(SlideJobs{s}.plain());
    // This call takes no look: it uses the layout just put in the preferences.
    const auto job = SlideJobs{s}.job(FIRST, 640, 400, true, 0);
    ASSERT_TRUE(job && job->slide);
    EXPECT_EQ(job->slide->width(), 640u);
    const auto title = SlideJobs{s}.title_compose(zorva::engine::slideshow::Title::Intro, 320, 200);
    ASSERT_TRUE(title);
    const auto r = title->result(5);
    ASSERT_TRUE(r.rendered);
    EXPECT_EQ(r.rendered->image.width(), 320u);
    EXPECT_EQ(r.key, title->key());
}

}  // namespace
}  // namespace slide_render
