// The loupe's render requests over the render bridge's real job pool, with jobs that finish,
// fail or wait when the test says, and a GUI clock the test steps.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "fixtures/demo_app.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/render/job.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/panels/detail/requests.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/render/jobs.h"
#include "renderer_probe.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::panels::detail {
namespace {

using catalog::model::PhotoId;
using render::Slot;
using state::Zoom;

// Jobs as the workers saw them; each waits until its key is let go (or all are).
struct Gate {
    // Taken down when a job starts, before it waits, so a test can look at a job that is still
    // held. Quick jobs are entered with no caches, no quick gate and a fixed 64 × 40.
    struct Seen {
        std::uint64_t key = 0;
        bool caches = false;  // the job would store its result in the shared caches
        std::uint64_t width = 0, height = 0;
        std::shared_ptr<const engine::QuickGate> after;  // the quick picture its decode waits for
    };
    // Guards every other member: the workers and the test's thread both read and write them.
    std::mutex mutex;
    // Serves two kinds of waiting, workers for their key and the test for a job to show up, so it
    // has to wake all waiters: waking one could pick the wrong one.
    std::condition_variable changed;
    std::set<std::uint64_t> open;
    // Messages for jobs that shall fail. A worker looks here after its wait, so an entry has to be
    // made before the key is let go.
    std::map<std::uint64_t, std::string> errors;
    // Stays set once set: jobs that start later in the same test are not held either.
    bool all = false;
    std::vector<Seen> seen;

    // Runs on a worker thread. It records the job, wakes the test, waits for permission and then
    // builds either an error or a plain grey picture. Stamp, key and photo go back unchanged so
    // that the renderer can tell which request the result answers.
    engine::RenderResult run(std::uint64_t key, PhotoId photo, std::uint64_t stamp, Seen s) {
        std::unique_lock lock(mutex);
        seen.push_back(s);
        changed.notify_all();
        // Waiting gives the mutex back, so another worker can enter while this one is held. The
        // condition is checked first, which means a key let go before its job started does not
        // block at all.
        changed.wait(lock, [&] { return all || open.contains(key); });
        engine::RenderResult r;
        r.stamp = stamp;
        r.key = key;
        r.photo = photo;
        if (const auto e = errors.find(key); e != errors.end()) {
            r.rendered = std::unexpected(base::ErrorCause{base::ErrorKind::Internal, e->second});
        } else {
            pipeline::Rendered pic;
            // Sides below 8, zero included, are raised to 8 so that there is a real picture to
            // upload.
            const auto w = std::max<std::uint64_t>(s.width, 8), h = std::max<std::uint64_t>(s.height, 8);
            pic.image = raster::Rgba8Image(w, h, raster::PixelVec<raster::Rgba8>(w * h, {90, 90, 90, 255}));
            r.rendered = std::move(pic);
        }
        return r;
    }
    // The key stays in the set, so it does not matter whether the job is already waiting or has
    // yet to start.
    void let(std::uint64_t key) {
        std::lock_guard lock(mutex);
        open.insert(key);
        changed.notify_all();
    }
    void let_all() {
        std::lock_guard lock(mutex);
        all = true;
        changed.notify_all();
    }
    // The job of `key` as its worker saw it, once it runs.
    std::optional<Seen> seen_of(std::uint64_t key) {
        // Returns nullopt after a minute instead of hanging. The entry is handed back as a copy
        // because the list can grow as soon as the lock is gone.
        std::unique_lock lock(mutex);
        const auto has = [&] { return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.key == key; }); };
        if (!changed.wait_for(lock, std::chrono::seconds(60), has)) return std::nullopt;
        return *std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.key == key; });
    }
};

// The app with its renderer's work replaced by the gate, and one known photo active. `frame` asks
// as the loupe would, `finish` and `drain` bring results back, and `probe` gives the tests a look
// at the renderer's own records.
struct Loupe {
    Loupe() : app(testing_support::demo_app()), gate(std::make_shared<Gate>()) {
        // The callbacks hold their own share of the gate, so it outlives any worker still inside
        // `run`, even though the member `gate` is destroyed before `app`.
        app.bridge().renderer() = render::Renderer(
            2, {[g = gate](engine::RenderJob&& j) {
                    // Either kind of cache counts: a job that stores its result later would fill
                    // the shared caches just the same.
                    return g->run(j.key, j.photo, j.stamp,
                                  {j.key, j.cache.has_value() || j.deferred_cache.has_value(), j.options.width, j.options.height,
                                   j.after_quick});
                },
                [g = gate](engine::QuickJob&& j) { return g->run(j.key, j.photo, j.stamp, {j.key, false, 64, 40}); }});
        // A fixed texture limit, so the sizes asked for do not depend on the graphics card that
        // runs the test.
        app.bridge().renderer().limit_texture_side([] { return std::optional<std::size_t>(16384); });
        // A landscape 6000 × 4000 photo without a crop.
        for (const auto id : app.session().visible_cloned()) {
            // The size is worked out the way the loupe does it, with the photo's develop settings
            // applied, so a cropped or turned photo is passed over. The first match is used.
            const auto p = app.session().library.catalog.photo(id);
            const auto size = output_size(frame_of(*p, *p->develop, true));
            if (size == OutputSize{6000, 4000}) {
                photo = id;
                break;
            }
        }
        EXPECT_NE(photo.value, 0u) << "no uncropped landscape demo photo";
        app.session().library.view.active = photo;
        app.session().library.view.selection = {photo};
    }
    // Held workers are let go before the members are destroyed. Otherwise a job still waiting at
    // the gate could keep the renderer from shutting down.
    ~Loupe() { gate->let_all(); }
    Loupe(const Loupe&) = delete;

    // One frame's requests on a 1500 × 1000 canvas at `zoom`.
    Requested frame(Zoom zoom, double now, bool navigated = false, bool backslash = false, Rect canvas = {{0, 0}, {1500, 1000}}) {
        app.state().zoom = zoom;
        const auto p = app.session().library.catalog.photo(photo);
        const OutputSize out = output_size(frame_of(*p, *p->develop, true));
        // The last pane is the one the zoom is fitted to; the first is the other side of a
        // comparison. With a single pane the two are the same.
        const auto lay = layout(canvas, false, true, false, app.state().before_after);
        const Rect target = fit_rect(lay.panes.back(), zoom, out.width, aspect_of(out), 1, app.state().pan[0], app.state().pan[1]);
        // The first pane shows the same part of the photo, only moved by the distance between the
        // pane centres. With one pane the shift is zero.
        const Vec2 shift = lay.panes.front().center() - lay.panes.back().center();
        const Rect first{target.min + shift, target.max + shift};
        // Drawn and target are the same rect, so no frame here is halfway between two zooms. At
        // one pixel per point, 100 % draws the 6000 pixels of the photo 6000 points wide.
        FrameRequest f{.photo = photo,
                       .output = out,
                       .aspect = aspect_of(out),
                       .display_aspect = aspect_of(out),
                       .canvas = lay.canvas,
                       .panes = lay.panes,
                       .drawn = target,
                       .target = target,
                       .first_drawn = first,
                       .first_target = first,
                       .ppp = 1,
                       .navigated = navigated,
                       .backslash = backslash,
                       .now = now};
        return request_renders(app, f);
    }

    // True from the request until its result is collected or the slot is released, whether the job
    // is queued or already running.
    bool asked(const Slot& s) const { return probe(app.bridge().renderer()).requested.contains(s); }
    // Looks the slot up with `at`, which throws for one that was not asked, so tests check `asked`
    // first.
    std::uint32_t priority(const Slot& s) const { return probe(app.bridge().renderer()).requested.at(s).priority; }

    // Lets the slot's job finish and takes its result.
    void finish(const Slot& s) {
        ASSERT_TRUE(asked(s)) << debug_text(s);
        // The key is remembered because a slot can be asked again under another one. Waiting ends
        // when this job is gone from the slot, not when the slot is empty.
        const auto key = probe(app.bridge().renderer()).requested.at(s).key;
        gate->let(key);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (asked(s) && probe(app.bridge().renderer()).requested.at(s).key == key && std::chrono::steady_clock::now() < deadline) {
            // Waits up to 20 ms for a result and parks it where `collect` picks it up, which
            // spares a busy loop. A result already parked is left alone, as a second one would
            // replace it.
            if (!probe(app.bridge().renderer()).pool->held) probe(app.bridge().renderer()).pool->held = probe(app.bridge().renderer()).pool->done().recv_for(std::chrono::milliseconds(20));
            app.bridge().renderer().collect(app.kit(), app.session());
        }
        ASSERT_FALSE(asked(s) && probe(app.bridge().renderer()).requested.at(s).key == key) << "the job did not come back";
    }

    // Lets every job finish and takes every result.
    void drain() {
        // This opens the gate for good, so jobs asked for later in the same test run through at
        // once.
        gate->let_all();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!probe(app.bridge().renderer()).requested.empty() && std::chrono::steady_clock::now() < deadline) {
            if (!probe(app.bridge().renderer()).pool->held) probe(app.bridge().renderer()).pool->held = probe(app.bridge().renderer()).pool->done().recv_for(std::chrono::milliseconds(20));
            app.bridge().renderer().collect(app.kit(), app.session());
        }
        ASSERT_TRUE(probe(app.bridge().renderer()).requested.empty()) << "results did not arrive";
    }

    ZorvaApp app;
    std::shared_ptr<Gate> gate;
    PhotoId photo;
};

TEST(LoupeRequests, FitAsksMainAndQuickPictureButNoRegion) {
    Loupe l;
    const auto r = l.frame(Zoom::fit(), 0);
    EXPECT_EQ(r.plan.kind, region::PlanKind::WholePhoto);
    ASSERT_TRUE(l.asked(Slot::main()));
    // The quick picture's 110 is above the main render's 100, so something can be shown early; the
    // main render still comes before any region.
    EXPECT_EQ(l.priority(Slot::main()), 100u);
    ASSERT_TRUE(l.asked(Slot::preview()));
    EXPECT_EQ(l.priority(Slot::preview()), 110u);
    EXPECT_FALSE(l.asked(Slot::region()));
    EXPECT_FALSE(l.asked(Slot::before()));
    EXPECT_FALSE(l.asked(Slot::prefetch(0)));  // the main render is not there yet
    EXPECT_TRUE(r.regions.empty());
}

TEST(LoupeRequests, HundredPercentAsksARegionOfTheVisiblePartAtFullResolution) {
    Loupe l;
    // The image is 6000 × 4000 points around a canvas of 1500 × 1000, so the visible part runs
    // from 2250 to 3750 across and from 1500 to 2500 down.
    const auto r = l.frame(Zoom::with_percent(100), 0);
    ASSERT_EQ(r.plan.kind, region::PlanKind::Region);
    EXPECT_EQ(r.plan.full, 6000u);
    ASSERT_EQ(r.regions.size(), 1u);
    const auto& [view, rv] = r.regions.front();
    EXPECT_EQ(view.slot, Slot::region());
    EXPECT_FALSE(rv.before);
    EXPECT_EQ(rv.full_width, 6000u);
    EXPECT_EQ(rv.full_height, 4000u);
    // The centre 1500 × 1000 of the 6000 × 4000 image, with margins, on 256-pixel steps.
    EXPECT_LE(rv.window.x, 2250u);
    EXPECT_GE(rv.window.x + rv.window.width, 3750u);
    EXPECT_LE(rv.window.y, 1500u);
    EXPECT_GE(rv.window.y + rv.window.height, 2500u);
    // With the left edge at or before 2250 and on a multiple of 256, it can be 2048 at most. Fixed
    // steps let small pans share one window.
    EXPECT_EQ(rv.window.x % 256, 0u);
    EXPECT_LT(rv.window.width, 6000u);
    ASSERT_TRUE(l.asked(Slot::region()));
    // One below the main render, so the whole picture is wanted before the sharp part.
    EXPECT_EQ(l.priority(Slot::region()), 99u);
    EXPECT_EQ(probe(l.app.bridge().renderer()).requested.at(Slot::region()).key, rv.key);
    ASSERT_TRUE(l.app.panel_state().loupe.loupe_regions[0]);
    // The window is remembered under index 0, the after side, and its view under the side and key.
    // Drawing later finds the texture's place through these records.
    EXPECT_EQ(*l.app.panel_state().loupe.loupe_regions[0], rv);
    EXPECT_TRUE(l.app.panel_state().loupe.loupe_region_views.contains({false, rv.key}));
}

TEST(LoupeRequests, PreviewLimitZeroCapsTheBaseAndAWideCanvasGetsARegionAtFit) {
    Loupe l;
    // A limit of 0 keeps the base render within 2560 pixels. The 3600-point canvas needs more, so
    // even at fit a region has to supply the sharpness.
    l.app.state().settings.preview_limit = 0;
    const auto r = l.frame(Zoom::fit(), 0, false, false, {{0, 0}, {3600, 2400}});
    EXPECT_LE(r.plan.render, 2560u);
    EXPECT_EQ(r.plan.kind, region::PlanKind::Region);
    // With a limit set, the same canvas needs the image 5 % larger than the canvas.
    Loupe other;
    // 3600 with the 5 % on top is 3780, which stays below 4096, so one render of the whole photo
    // is enough.
    other.app.state().settings.preview_limit = 4096;
    EXPECT_EQ(other.frame(Zoom::fit(), 0, false, false, {{0, 0}, {3600, 2400}}).plan.kind, region::PlanKind::WholePhoto);
}

TEST(LoupeRequests, SpotsOverlayStopsRegionsAndReleasesThem) {
    Loupe l;
    ASSERT_EQ(l.frame(Zoom::with_percent(100), 0).regions.size(), 1u);
    ASSERT_TRUE(l.asked(Slot::region()));
    // Panel and switch are both needed for the spots overlay, and that overlay does not allow
    // regions.
    l.app.state().right = state::RightPanel::Remove;
    l.app.state().visualize_spots = true;
    const auto r = l.frame(Zoom::with_percent(100), 1);
    EXPECT_TRUE(r.regions.empty());
    // The plan itself changes to the whole photo, and the earlier request is taken back together
    // with its remembered window and views.
    EXPECT_EQ(r.plan.kind, region::PlanKind::WholePhoto);
    EXPECT_FALSE(l.asked(Slot::region()));
    EXPECT_FALSE(l.app.panel_state().loupe.loupe_regions[0]);
    EXPECT_TRUE(l.app.panel_state().loupe.loupe_region_views.empty());
    // Its job, queued or running, never becomes a texture.
    l.drain();
    // Even a job that had started is dropped on arrival, so an old region cannot turn up over the
    // overlay.
    EXPECT_FALSE(probe(l.app.bridge().renderer()).textures.contains(Slot::region()));
}

TEST(LoupeRequests, ARefusedRegionIsNotAskedAgainForThatPhotoSettingsAndSize) {
    Loupe l;
    const auto p = l.app.session().library.catalog.photo(l.photo);
    // The refusal holds for the photo, the hash of its settings and the full side together. All
    // three match this frame, whose full side is 6000.
    l.app.panel_state().loupe.loupe_region_refused = region::RegionRefused{l.photo, p->develop->hash64(), 6000};
    const auto r = l.frame(Zoom::with_percent(100), 0);
    EXPECT_EQ(r.plan.kind, region::PlanKind::WholePhoto);
    EXPECT_FALSE(l.asked(Slot::region()));
    // Another full side is asked again.
    l.app.panel_state().loupe.loupe_region_refused->full = 3000;
    // The plan's full side is still 6000 and the refusal now says 3000, so it no longer applies.
    EXPECT_EQ(l.frame(Zoom::with_percent(100), 1).plan.kind, region::PlanKind::Region);
}

TEST(LoupeRequests, ThePlanIsHeldDuringAPinchUntilAQuarterSecondAfterIt) {
    Loupe l;
    // The plan and main job from before the pinch are what the held frames must keep.
    const auto fit = l.frame(Zoom::fit(), 0).plan;
    const auto main_key = probe(l.app.bridge().renderer()).requested.at(Slot::main()).key;
    // The quarter second counts from the latest navigated frame, at 1.1, so the hold ends at 1.35.
    // At 1.2 that is 0.15 away, at 1.349 a thousandth, and at 1.36 it is over and no further frame
    // is asked for.
    struct Step {
        std::string name;
        double now;
        bool navigated;
        bool held;
        std::optional<double> next_frame;  // asked for in that many seconds: when the hold ends
    };
    const std::vector<Step> steps = {
        {"pinch_frame", 1.0, true, true, 0.25},
        {"pinch_frame_again", 1.1, true, true, 0.25},
        {"between_frames", 1.2, false, true, 0.15},
        {"just_before", 1.349, false, true, 0.001},
        {"after_a_quarter_second", 1.36, false, false, std::nullopt},
    };
    for (const auto& s : steps) {
        // The request has to lie between the begin and end of a kit frame, because the wish for a
        // later frame is read from the kit afterwards.
        l.app.kit().begin_frame({}, s.now);
        const auto r = l.frame(Zoom::with_percent(100), s.now, s.navigated);
        l.app.kit().end_frame();
        const auto next = l.app.kit().repaint_after();
        EXPECT_EQ(next.has_value(), s.next_frame.has_value()) << s.name;
        if (next && s.next_frame) EXPECT_NEAR(*next, *s.next_frame, 1e-9) << s.name;
        if (s.held) {
            EXPECT_EQ(r.plan, fit) << s.name;
            // An unchanged key means the zoom did not start a new main render for a size the pinch
            // is only passing through.
            EXPECT_EQ(probe(l.app.bridge().renderer()).requested.at(Slot::main()).key, main_key) << s.name;
            EXPECT_TRUE(r.regions.empty()) << s.name;  // nothing new while holding
        } else {
            EXPECT_NE(r.plan, fit) << s.name;
            EXPECT_EQ(r.plan.kind, region::PlanKind::Region) << s.name;
        }
    }
}

TEST(LoupeRequests, NeighboursArePrefetchedOnlyOnceTheMainRenderIsThere) {
    Loupe l;
    l.frame(Zoom::fit(), 0);
    EXPECT_FALSE(l.asked(Slot::prefetch(0)));
    EXPECT_FALSE(l.asked(Slot::prefetch(1)));
    l.finish(Slot::main());
    l.frame(Zoom::fit(), 0.1);
    // Slot 0 is the next photo in the visible order and slot 1 the previous one. At either end of
    // the list one of them has no neighbour and is not asked.
    const auto visible = l.app.session().visible_cloned();
    const auto at = std::find(visible.begin(), visible.end(), l.photo) - visible.begin();
    EXPECT_EQ(l.asked(Slot::prefetch(0)), at + 1 < std::ssize(visible));
    EXPECT_EQ(l.asked(Slot::prefetch(1)), at > 0);
    // Far below all priorities of the shown photo, so neighbours do not hold it up.
    for (const std::uint8_t k : {0, 1})
        if (l.asked(Slot::prefetch(k))) EXPECT_EQ(l.priority(Slot::prefetch(k)), 4u);
    // No quick picture once the main one is there.
    EXPECT_TRUE(probe(l.app.bridge().renderer()).textures.contains(Slot::main()));
}

TEST(LoupeRequests, TheMainRenderDecodesAfterTheQuickPictureOnItsWay) {
    Loupe l;
    l.frame(Zoom::fit(), 0);
    // The same gate object must reach the main job, so the pointers are compared below, not just
    // their presence.
    const auto gate = l.app.bridge().renderer().quick_gate(Slot::preview());
    ASSERT_TRUE(gate) << "a quick picture on its way has a gate";
    // Waits until a worker has taken the main job, since what it was given to wait for is known
    // only then.
    const auto first = l.gate->seen_of(probe(l.app.bridge().renderer()).requested.at(Slot::main()).key);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->after, gate);
    // Collecting the picture makes the texture but leaves the gate shut. The decode may start only
    // after a frame could show the picture, and the poll after that frame opens it.
    l.finish(Slot::preview());
    EXPECT_FALSE(gate->is_open()) << "the quick picture is taken but not yet on screen";
    EXPECT_TRUE(probe(l.app.bridge().renderer()).textures.contains(Slot::preview()));
    // The next poll comes after the frame that drew it.
    (void)l.app.bridge().renderer().poll(l.app.kit(), l.app.session());
    EXPECT_TRUE(gate->is_open());
    EXPECT_FALSE(l.app.bridge().renderer().quick_gate(Slot::preview()));

    // With the main picture there, a new main render (a larger canvas) waits for nothing.
    l.finish(Slot::main());
    // The larger canvas needs a larger main render, hence a new job. The old main picture can be
    // shown meanwhile, so no quick picture is asked for and there is nothing to wait on.
    l.frame(Zoom::fit(), 0.1, false, false, {{0, 0}, {2400, 1600}});
    ASSERT_TRUE(l.asked(Slot::main()));
    EXPECT_FALSE(l.asked(Slot::preview()));
    const auto next = l.gate->seen_of(probe(l.app.bridge().renderer()).requested.at(Slot::main()).key);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->after);
}

TEST(LoupeRequests, ASliderDragRendersOutsideTheCachesUnderAKeyOfItsOwn) {
    Loupe l;
    l.frame(Zoom::fit(), 0);
    const auto plain = probe(l.app.bridge().renderer()).requested.at(Slot::main()).key;
    // The first job is let go so that it does not keep a worker from the drag's job.
    l.gate->let(plain);
    // An open interaction is what makes the next frame count as dragging.
    ASSERT_TRUE(engine::DevelopEdits{l.app.session()}.begin_interaction("Exposure"));
    const auto r = l.frame(Zoom::fit(), 0.1);
    EXPECT_TRUE(r.dragging);
    const auto dragged = probe(l.app.bridge().renderer()).requested.at(Slot::main()).key;
    // The job of the drag's size, its key XORed with the salt before the options fold in.
    const auto p = l.app.session().library.catalog.photo(l.photo);
    const OutputSize out = output_size(frame_of(*p, *p->develop, true));
    const auto [w, h] = sized(static_cast<double>(r.plan.render), aspect_of(out));
    auto expected = engine::RenderJobs{l.app.session()}.loupe(l.photo, w, h, true);
    ASSERT_TRUE(expected);
    expected->key ^= 0x9e3779b97f4a7c15ull;
    // The options are folded in with their empty values, as for a frame with no overlay, no proof
    // and no hidden wheels. Leaving one out could give another key.
    EXPECT_EQ(dragged, std::move(*expected).with_overlay({}).with_proof(std::nullopt).with_hidden_grading(0).key);
    EXPECT_NE(dragged, plain);
    l.gate->let(dragged);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Looks again and again for the drag's job. The lock belongs to one turn of the loop and is
    // released between turns, or the worker could not make its entry.
    for (;;) {
        std::lock_guard lock(l.gate->mutex);
        const auto it = std::find_if(l.gate->seen.begin(), l.gate->seen.end(), [&](const auto& s) { return s.key == dragged; });
        if (it != l.gate->seen.end()) {
            EXPECT_FALSE(it->caches) << "a drag's draft is kept out of the shared caches";
            break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    }
    (void)engine::DevelopEdits{l.app.session()}.end_interaction();
}

TEST(LoupeRequests, BackslashAsksTheBeforeRenderOnlyWhileHeld) {
    Loupe l;
    l.frame(Zoom::fit(), 0, false, false);
    EXPECT_FALSE(l.asked(Slot::before()));
    l.frame(Zoom::fit(), 0.1, false, true);
    ASSERT_TRUE(l.asked(Slot::before()));
    // Below the main render at 100: the developed picture comes first.
    EXPECT_EQ(l.priority(Slot::before()), 90u);
    for (const auto mode : {state::BeforeAfter::Original, state::BeforeAfter::Split, state::BeforeAfter::SideBySide,
                            state::BeforeAfter::TopBottom, state::BeforeAfter::SplitTopBottom}) {
        // A new loupe for every mode, so a before render asked for in one cannot satisfy the next.
        Loupe m;
        m.app.state().before_after = mode;
        m.frame(Zoom::fit(), 0);
        EXPECT_TRUE(m.asked(Slot::before())) << state::text_of(mode);
    }
}

TEST(LoupeRequests, RegionViewsByBeforeAfterMode) {
    using BA = state::BeforeAfter;
    // `slots` is compared in order: where both sides are shown, the before region comes first.
    struct Case {
        std::string name;
        BA mode;
        bool backslash;
        std::vector<Slot> slots;
    };
    const std::vector<Case> cases = {
        {"off", BA::Off, false, {Slot::region()}},
        {"off_with_backslash", BA::Off, true, {Slot::region_before()}},
        {"original", BA::Original, false, {Slot::region_before()}},
        {"split", BA::Split, false, {Slot::region_before(), Slot::region()}},
        {"split_top_bottom", BA::SplitTopBottom, false, {Slot::region_before(), Slot::region()}},
        {"side_by_side", BA::SideBySide, false, {Slot::region_before(), Slot::region()}},
    };
    for (const auto& c : cases) {
        Loupe l;
        l.app.state().before_after = c.mode;
        // At 200 % the image is far larger than any pane, so each mode needs regions, even those
        // that split the canvas.
        const auto r = l.frame(Zoom::with_percent(200), 0, false, c.backslash);
        std::vector<Slot> slots;
        for (const auto& [view, rv] : r.regions) {
            slots.push_back(view.slot);
            // The window has to carry the same side as its slot, as the views are remembered by
            // side and key.
            EXPECT_EQ(rv.before, view.slot == Slot::region_before()) << c.name;
            EXPECT_TRUE(l.asked(view.slot)) << c.name;
        }
        EXPECT_EQ(slots, c.slots) << c.name;
    }
}

TEST(LoupeRequests, TheRenderingPillAfterHalfASecondOfTheSameJobs) {
    Loupe l;
    // The half second starts at 0.0, so 0.05 is left at 0.45 and the pill is due at 0.55. Nothing
    // drawn at 0.6 ends that count, so the frame at 0.7 starts a new one, due from 1.2.
    struct Step {
        std::string name;
        double now;
        std::string source;
        bool due;
        std::optional<double> next_frame;  // asked for in that many seconds: when the pill is due
    };
    // The main job waits the whole time.
    const std::vector<Step> steps = {
        {"at_once", 0.0, "thumb", false, 0.5},
        {"before_half_a_second", 0.45, "thumb", false, 0.05},
        {"after_half_a_second", 0.55, "thumb", true, std::nullopt},
        {"nothing_drawn", 0.6, "none", false, std::nullopt},
        {"again_restarts", 0.7, "thumb", false, 0.5},
        {"then_due", 1.21, "thumb", true, std::nullopt},
    };
    for (const auto& s : steps) {
        l.app.kit().begin_frame({}, s.now);
        const auto r = l.frame(Zoom::fit(), s.now);
        // Asked inside the kit frame, because a pill that is not yet due orders the frame in which
        // it will be.
        EXPECT_EQ(rendering_due(l.app, r, s.source, l.app.state().before_after, false, s.now), s.due) << s.name;
        l.app.kit().end_frame();
        const auto next = l.app.kit().repaint_after();
        EXPECT_EQ(next.has_value(), s.next_frame.has_value()) << s.name;
        if (next && s.next_frame) EXPECT_NEAR(*next, *s.next_frame, 1e-9) << s.name;
    }
    // Once shown it stays while anything is pending, even for new jobs.
    l.frame(Zoom::with_percent(50), 1.3);
    const auto r = l.frame(Zoom::with_percent(50), 1.31);
    EXPECT_TRUE(rendering_due(l.app, r, "thumb", l.app.state().before_after, false, 1.31));
    // Nothing pending: not due, and the record is gone.
    l.drain();
    // An empty request on a drained renderer. The record must go as well, or the next render would
    // take over an old start time and show the pill at once.
    Requested none;
    EXPECT_FALSE(rendering_due(l.app, none, "render", l.app.state().before_after, false, 2.0));
    EXPECT_FALSE(l.app.kit().has_temp(kit::Id::of("loupe-rendering")));
}

TEST(LoupeRequests, AFailedAndRetriedMainJobDoesNotCountAsPending) {
    Loupe l;
    l.frame(Zoom::fit(), 0);
    const auto key = probe(l.app.bridge().renderer()).requested.at(Slot::main()).key;
    {
        // Entered before `finish` lets the key go, since the worker reads it right after its wait.
        // The workers share the map, hence the lock.
        std::lock_guard lock(l.gate->mutex);
        l.gate->errors[key] = "no such file";
    }
    l.finish(Slot::main());
    ASSERT_TRUE(l.app.bridge().renderer().failure_of(Slot::main(), l.photo));
    // A new failure epoch lets the same job be asked again: a retry.
    ++probe(l.app.bridge().renderer()).failure_epoch;
    const auto r = l.frame(Zoom::fit(), 1.0);
    ASSERT_TRUE(l.asked(Slot::main()));
    ASSERT_TRUE(l.app.bridge().renderer().retrying(Slot::main()));
    // The quick picture would count as pending by itself, so it is released to leave only the
    // retried main job.
    l.app.bridge().renderer().release(Slot::preview());
    EXPECT_FALSE(rendering_due(l.app, r, "thumb", l.app.state().before_after, false, 1.0));
    // A second later, well past the half second: a job that counted at 1.0 would be due by now.
    EXPECT_FALSE(rendering_due(l.app, r, "thumb", l.app.state().before_after, false, 2.0));
}

TEST(LoupeRequests, ALetGoQuickPictureOrPrefetchIsAskedAgain) {
    Loupe l;
    l.frame(Zoom::fit(), 0);
    ASSERT_TRUE(l.asked(Slot::preview()));
    // Kept to show that the repeated request is for the very same job; letting go must not be
    // remembered as a result or a failure.
    const auto quick = probe(l.app.bridge().renderer()).requested.at(Slot::preview()).key;
    // Let go before it ran: no picture, nothing queued; the next frame asks for it again.
    l.app.bridge().renderer().release(Slot::preview());
    l.frame(Zoom::fit(), 0.1);
    ASSERT_TRUE(l.asked(Slot::preview()));
    EXPECT_EQ(probe(l.app.bridge().renderer()).requested.at(Slot::preview()).key, quick);

    // Neighbours are asked for only once the main picture is there.
    l.finish(Slot::main());
    l.frame(Zoom::fit(), 0.2);
    const auto visible = l.app.session().visible_cloned();
    // Takes the next photo's slot, or the previous one's when this photo is the last of the list.
    const std::uint8_t k = std::find(visible.begin(), visible.end(), l.photo) + 1 != visible.end() ? 0 : 1;
    ASSERT_TRUE(l.asked(Slot::prefetch(k)));
    l.app.bridge().renderer().release(Slot::prefetch(k));
    l.frame(Zoom::fit(), 0.3);
    EXPECT_TRUE(l.asked(Slot::prefetch(k)));
}

TEST(LoupeRequests, TheOverlayByPanelAndWhetherItAllowsRegions) {
    namespace vis = pipeline::visualize;
    using state::RightPanel;
    // Two point colours make 1 the last valid index and 2 the first one past the list. HDR is on
    // so that its overlay has something to show.
    develop::settings::DevelopSettings settings;
    settings.point_colors().resize(2);
    settings.hdr().enabled = true;
    // One mask is visible with a component, one has a component but is hidden, and one is visible
    // without components. Only the first can give an overlay.
    develop::settings::Mask shown, hidden, empty;
    shown.id = 7;
    shown.components.resize(1);
    hidden.id = 8;
    hidden.visible = false;
    hidden.components.resize(1);
    empty.id = 9;
    // `masks` and `selected` go in beside the state; `regions` tells whether the expected overlay
    // may be drawn with a region on top.
    struct Case {
        std::string name;
        std::function<void(state::UiState&)> setup;
        std::vector<develop::settings::Mask> masks;
        std::optional<std::uint32_t> selected;
        vis::Overlay overlay;
        bool regions;
    };
    const auto edit = [](state::UiState& s) { s.right = RightPanel::Edit; };
    const auto point_colour = [](std::uint64_t index) {
        // All four settings are needed together: the panel, the switch, the open flyout and an
        // index within the list. The cases below take one away at a time.
        return [index](state::UiState& s) {
            s.right = RightPanel::Edit;
            s.point_color_visualize = true;
            s.open_flyouts = {"pointColor"};
            s.point_color = index;
        };
    };
    const auto masking = [](bool all, bool one) {
        return [all, one](state::UiState& s) {
            s.right = RightPanel::Masking;
            s.mask_overlay_all = all;
            s.mask_overlay = one;
            s.mask_overlay_color = {10, 20, 30};
            s.mask_overlay_opacity = 140;  // counts as 100
            s.mask_overlay_mode = "no such view";  // "color"
        };
    };
    const vis::Rgb8 rgb{10, 20, 30};
    // Mask overlays still allow regions, and so does no overlay at all. The point colour, HDR and
    // spots views do not.
    const std::vector<Case> cases = {
        {"no_panel", [](state::UiState&) {}, {}, std::nullopt, {}, true},
        {"edit_plain", edit, {}, std::nullopt, {}, true},
        {"point_colour", point_colour(1), {}, std::nullopt, {vis::PointColorRange{1}}, false},
        {"point_colour_past_the_list", point_colour(2), {}, std::nullopt, {}, true},
        {"point_colour_flyout_closed",
         [&](state::UiState& s) {
             // Begins with a setup that would show the overlay and then closes the flyout, so that
             // the flyout alone makes the difference.
             point_colour(0)(s);
             s.open_flyouts.clear();
         },
         {}, std::nullopt, {}, true},
        {"hdr",
         [](state::UiState& s) {
             s.right = RightPanel::Edit;
             s.hdr_visualize = true;
         },
         {}, std::nullopt, {vis::HdrRange{}}, false},
        {"spots_threshold_rounded",
         [](state::UiState& s) {
             s.right = RightPanel::Remove;
             s.visualize_spots = true;
             s.spots_threshold = 62.5f;
         },
         {}, std::nullopt, {vis::Spots{63}}, false},
        {"spots_threshold_clamped",
         [](state::UiState& s) {
             s.right = RightPanel::Remove;
             s.visualize_spots = true;
             s.spots_threshold = -4;
         },
         {}, std::nullopt, {vis::Spots{0}}, false},
        {"all_masks", masking(true, false), {hidden, shown}, std::nullopt, {vis::AllMasks{rgb, 100, vis::MaskView::Color}}, true},
        {"all_masks_none_visible", masking(true, false), {hidden, empty}, std::nullopt, {}, true},
        {"selected_mask", masking(false, true), {shown}, 7u, {vis::SingleMask{rgb, 100, vis::MaskView::Color, 7}}, true},
        {"selected_mask_without_components", masking(false, true), {empty}, 9u, {}, true},
        {"no_mask_selected", masking(false, true), {shown}, std::nullopt, {}, true},
        {"fullscreen_shows_none",
         [&](state::UiState& s) {
             // The same setup gives a point colour overlay in an earlier case, so its absence here
             // is due to fullscreen.
             point_colour(1)(s);
             s.fullscreen = true;
         },
         {}, std::nullopt, {}, true},
    };
    for (const auto& c : cases) {
        // State and settings are fresh for each case, so no switch or mask is carried over to the
        // next.
        state::UiState s;
        c.setup(s);
        auto with_masks = settings;
        with_masks.masks = c.masks;
        const auto overlay = overlay_of(s, with_masks, c.selected);
        EXPECT_EQ(overlay, c.overlay) << c.name;
        EXPECT_EQ(allows_regions(overlay), c.regions) << c.name;
    }
}

TEST(LoupeRequests, AHoverPreviewAsksAt105AndStopsRegions) {
    Loupe l;
    develop::settings::DevelopSettings look;
    look.treatment = develop::settings::Treatment::Bw;
    l.app.panel_state().loupe.hover_preview = HoverPreview::of(look, "Black & White");
    const auto r = l.frame(Zoom::with_percent(100), 0);
    ASSERT_TRUE(l.asked(Slot::hover()));
    // Between the quick picture at 110 and the main render at 100: what is hovered is wanted
    // before the full render.
    EXPECT_EQ(l.priority(Slot::hover()), 105u);
    EXPECT_EQ(r.hover_label, "Black & White");
    // The plan still calls for a region at this zoom; it is the request that is held back. A
    // region would cover the previewed look with the photo's own settings.
    EXPECT_EQ(r.plan.kind, region::PlanKind::Region);
    EXPECT_TRUE(r.regions.empty()) << "no region under a hover preview";
    // During a slider drag the hover preview waits.
    Loupe dragging;
    dragging.app.panel_state().loupe.hover_preview = HoverPreview::of(look, "Black & White");
    // An open interaction counts as a drag, and then neither the hover label nor its render is
    // produced.
    ASSERT_TRUE(engine::DevelopEdits{dragging.app.session()}.begin_interaction("Exposure"));
    EXPECT_FALSE(dragging.frame(Zoom::fit(), 0).hover_label);
    EXPECT_FALSE(dragging.asked(Slot::hover()));
    (void)engine::DevelopEdits{dragging.app.session()}.end_interaction();
}

TEST(LoupeRequests, ASlowFirstDecodeIsNotAskedAgainByEveryPan) {
    Loupe l;
    l.app.state().pan = {0.5f, 0.5f};
    const auto first = l.frame(Zoom::with_percent(100), 0);
    ASSERT_EQ(first.regions.size(), 1u);
    const auto asked = probe(l.app.bridge().renderer()).requested.at(Slot::region()).key;
    // Panned far enough for another window while the source is still being decoded.
    ASSERT_FALSE(l.app.session().library.sources.has_source(l.photo, engine::Level::Full));
    // The new pan would need a different window. Asking for it would swap the waiting job for
    // another one that needs the same decode.
    l.app.state().pan = {0.3f, 0.35f};
    const auto panned = l.frame(Zoom::with_percent(100), 1);
    ASSERT_EQ(panned.regions.size(), 1u);
    EXPECT_EQ(panned.regions.front().second, first.regions.front().second) << "the last window stands in";
    EXPECT_EQ(probe(l.app.bridge().renderer()).requested.at(Slot::region()).key, asked);
}

// The loupe asks the render path which source a region reads: a crop makes the shown image
// small while the window still reads the full-size source.
TEST(LoupeRequests, ACroppedPhotoWaitsForTheSourceItsRegionReads) {
    Loupe l;
    auto doc = *l.app.session().library.catalog.find_photo(l.photo)->develop;
    doc.crop.geometry.rect = {0.3, 0.2, 0.7, 0.8};  // 2400 × 2400 of the 6000 × 4000
    ASSERT_TRUE(engine::DevelopEdits{l.app.session()}.set_develop(l.photo, doc, "Crop"));
    l.app.state().pan = {0.5f, 0.5f};
    const auto first = l.frame(Zoom::with_percent(100), 0);
    ASSERT_EQ(first.regions.size(), 1u);
    ASSERT_EQ(first.plan.full, 2400u);
    // An image of 2400 × 2400 looks small enough for a preview-size source. The crop takes it from
    // 2400 of 6000 pixels across, though, so full resolution needs the full-size source.
    EXPECT_EQ(engine::RenderJobs{l.app.session()}.source_level(l.photo, 2400, 2400, false, true), engine::Level::Full);
    const auto asked = probe(l.app.bridge().renderer()).requested.at(Slot::region()).key;
    // A preview-size source is there, the full one is still being decoded.
    engine::DecodedSource preview;
    // A source 2560 wide in the photo's 3:2 shape. Judged by the size of the shown image it would
    // seem enough, and the pan below would wrongly ask for a new window.
    preview.picture = std::make_shared<const raster::RgbImage>(
        raster::RgbImage(2560, 1707, raster::PixelVec<raster::Rgb>(2560 * 1707, raster::Rgb{0.2f, 0.2f, 0.2f})));
    l.app.session().library.sources.insert_source(l.photo, engine::Level::Preview, std::move(preview));
    ASSERT_FALSE(l.app.session().library.sources.has_source(l.photo, engine::Level::Full));
    l.app.state().pan = {0.2f, 0.25f};
    const auto panned = l.frame(Zoom::with_percent(100), 1);
    ASSERT_EQ(panned.regions.size(), 1u);
    EXPECT_EQ(panned.regions.front().second, first.regions.front().second) << "the last window stands in";
    EXPECT_EQ(probe(l.app.bridge().renderer()).requested.at(Slot::region()).key, asked);
}

TEST(LoupeRequests, ARegionTextureLiesWhereItsWindowIsOnTheDrawnImage) {
    Loupe l;
    // Off the middle in both directions, so that an error in x or y cannot cancel out by symmetry.
    l.app.state().pan = {0.4f, 0.6f};
    const auto r = l.frame(Zoom::with_percent(100), 0);
    ASSERT_EQ(r.regions.size(), 1u);
    l.drain();
    const auto draws = region_draws(l.app.bridge().renderer(), l.app.panel_state().loupe.loupe_region_views, r, l.photo);
    ASSERT_EQ(draws.size(), 1u);
    const auto& [view, rv] = r.regions.front();
    const Rect image = view.drawn;
    // Points per full-size pixel. At 100 % both are 1, so a window starting at pixel 2048 begins
    // 2048 points right of the image's left edge.
    const float sx = image.width() / 6000.0f, sy = image.height() / 4000.0f;
    EXPECT_NEAR(draws[0].rect.min.x, image.min.x + sx * rv.window.x, 1e-3);
    EXPECT_NEAR(draws[0].rect.min.y, image.min.y + sy * rv.window.y, 1e-3);
    EXPECT_NEAR(draws[0].rect.width(), sx * rv.window.width, 1e-3);
    EXPECT_NEAR(draws[0].rect.height(), sy * rv.window.height, 1e-3);
    // At 100 % one full-size pixel is one point: the window drawn at its own size.
    EXPECT_NEAR(draws[0].rect.width(), static_cast<float>(rv.window.width), 1e-2);
    // A texture of other settings is not drawn.
    auto edited = *l.app.session().library.catalog.photo(l.photo)->develop;
    edited.light.exposure = 1;
    // Changed settings give the region another key, so the texture on hand no longer belongs to
    // the view.
    ASSERT_TRUE(l.app.session().apply_system(catalog::ops::SetDevelop{l.photo, catalog::model::SharedSettings(edited)}));
    const auto after = l.frame(Zoom::with_percent(100), 1);
    EXPECT_TRUE(region_draws(l.app.bridge().renderer(), l.app.panel_state().loupe.loupe_region_views, after, l.photo).empty());
}

TEST(LoupeRequests, HiddenGradingAndSoftProofFoldIntoTheKeys) {
    const auto main_key = [](Loupe& l) { return probe(l.app.bridge().renderer()).requested.at(Slot::main()).key; };
    Loupe plain;
    plain.frame(Zoom::fit(), 0);
    Loupe hidden;
    // The first and third flags are shadows and highlights, as the two bits in the expected key
    // show.
    hidden.app.state().runtime.library.hidden_grading = state::HiddenGrading{hidden.photo.value, {true, false, true}};
    const auto r = hidden.frame(Zoom::fit(), 0);
    const auto p = hidden.app.session().library.catalog.photo(hidden.photo);
    const auto [w, h] = sized(static_cast<double>(r.plan.render), aspect_of(output_size(frame_of(*p, *p->develop, true))));
    auto expected = engine::RenderJobs{hidden.app.session()}.loupe(hidden.photo, w, h, true);
    ASSERT_TRUE(expected);
    EXPECT_EQ(main_key(hidden),
              std::move(*expected).with_overlay({}).with_proof(std::nullopt)
                  .with_hidden_grading(engine::HIDE_SHADOWS | engine::HIDE_HIGHLIGHTS).key);
    // Another photo's hidden wheels change nothing.
    Loupe other;
    // Same flags, but for an id that is not the shown photo, so the key must equal that of a loupe
    // with nothing hidden.
    other.app.state().runtime.library.hidden_grading = state::HiddenGrading{other.photo.value + 1, {true, true, true}};
    other.frame(Zoom::fit(), 0);
    EXPECT_EQ(main_key(other), main_key(plain));
    // Soft proofing: another main job and, at 100 %, another region view key.
    Loupe proofed;
    proofed.app.state().soft_proof = true;
    proofed.frame(Zoom::fit(), 0);
    EXPECT_NE(main_key(proofed), main_key(plain));
    const auto a = plain.frame(Zoom::with_percent(100), 1);
    const auto b = proofed.frame(Zoom::with_percent(100), 1);
    ASSERT_EQ(a.regions.size(), 1u);
    ASSERT_EQ(b.regions.size(), 1u);
    // With equal view keys, a region rendered without proofing could be drawn over a proofed
    // picture.
    EXPECT_NE(a.regions.front().second.view_key, b.regions.front().second.view_key);
}

TEST(LoupeRequests, BeforeAndPrefetchSidesStayWithin2560WhereTheMainIsLarger) {
    Loupe l;
    l.app.state().settings.preview_limit = 8192;
    // The height limits the fit: 2600 × 1.5 makes the photo 3900 points wide, well over 2560, and
    // the raised limit lets the main render follow.
    const Rect wide{{0, 0}, {4000, 2600}};
    l.frame(Zoom::fit(), 0, false, true, wide);  // Backslash held: the before render too
    // Both keys are read while the jobs are still asked for; a finished job leaves the slot's
    // record.
    const auto main = probe(l.app.bridge().renderer()).requested.at(Slot::main()).key;
    const auto before = probe(l.app.bridge().renderer()).requested.at(Slot::before()).key;
    l.finish(Slot::main());
    l.frame(Zoom::fit(), 0.1, false, true, wide);
    std::vector<std::uint64_t> prefetches;
    for (const std::uint8_t k : {0, 1})
        if (l.asked(Slot::prefetch(k))) prefetches.push_back(probe(l.app.bridge().renderer()).requested.at(Slot::prefetch(k)).key);
    ASSERT_FALSE(prefetches.empty());
    // Each job has to reach a worker first, as its size is known only from what the worker was
    // given.
    l.drain();
    // The longer side of the job as asked for, or 0 when no worker saw that key; the check against
    // 0 below catches such a job.
    const auto side_of = [&](std::uint64_t key) {
        std::lock_guard lock(l.gate->mutex);
        const auto it = std::find_if(l.gate->seen.begin(), l.gate->seen.end(), [&](const auto& s) { return s.key == key; });
        return it == l.gate->seen.end() ? std::uint64_t{0} : std::max(it->width, it->height);
    };
    EXPECT_GT(side_of(main), 2560u);
    // The before render meets the limit exactly, because the canvas would want more. The
    // neighbours' sizes are not fixed here, so for them the limit is only an upper bound.
    EXPECT_EQ(side_of(before), 2560u);
    for (const auto key : prefetches) {
        EXPECT_GT(side_of(key), 0u);
        EXPECT_LE(side_of(key), 2560u);
    }
}

}  // namespace
}  // namespace zorva::ui::panels::detail
