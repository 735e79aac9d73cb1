// Quick jobs: the cached, embedded and fallback pictures shown before a main render, and their gates.
#include "render_job_fixture.h"


namespace render_job_tests {
namespace {

// ---- quick jobs ----

std::shared_ptr<const files::PreviewLoader> embedded_loader(std::shared_ptr<std::uint64_t> asked) {
    // The size asked for is handed out through the shared pointer. The picture is 3 x 3 whatever
    // that size, so a width of 3 shows where a result came from.
    return std::make_shared<const files::PreviewLoader>(
        files::PreviewLoader{[asked](const std::string&, std::uint64_t size) -> std::optional<Rgba8Image> {
            *asked = size;
            return Rgba8Image(3, 3, zorva::raster::PixelVec<zorva::raster::Rgba8>(9, zorva::raster::Rgba8{9, 9, 9, 255}));
        }});
}

TEST_F(RenderJobs, QuickJobsTryCacheThenEmbeddedThenFallback) {
    auto asked = std::make_shared<std::uint64_t>(0);
    ze::QuickJob none;
    // Nothing was stored under this key, so the candidate misses; with no embedded picture and no
    // fallback either, the job ends in NotFound.
    none.candidates.push_back({session.media.preview_cache(), zorva::preview::hash::hash_bytes(std::span<const std::uint8_t>{})});
    auto nothing = std::move(none).run();
    ASSERT_FALSE(nothing.rendered);
    EXPECT_EQ(nothing.rendered.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "no quick preview"}));
    EXPECT_EQ(nothing.quick, ze::NOT_QUICK);

    ze::QuickJob fallback;
    // The result carries the quick job's own key, not that of the thumb it falls back to. Running
    // the fallback also stores the thumb's picture in the preview cache, which the last step of
    // this test relies on.
    fallback.key = 77;
    fallback.fallback = std::make_unique<RenderJob>(*jobs().thumb(PhotoId{1}, 128));
    auto rendered = std::move(fallback).run();
    ASSERT_TRUE(rendered.rendered);
    EXPECT_EQ(rendered.quick, ze::FROM_RENDER);
    EXPECT_EQ(rendered.key, 77u);

    ze::QuickJob embedded;
    embedded.embedded = ze::QuickJob::Embedded{"/p/1.jpg", embedded_loader(asked), 300};
    // Both ways are open here; the 3-pixel width shows that the embedded picture wins over the
    // fallback.
    embedded.fallback = std::make_unique<RenderJob>(*jobs().thumb(PhotoId{1}, 128));
    auto shown = std::move(embedded).run();
    ASSERT_TRUE(shown.rendered);
    EXPECT_EQ(shown.quick, ze::FROM_EMBEDDED);
    EXPECT_EQ(*asked, 300u);
    EXPECT_EQ(shown.rendered->image.width(), 3u);

    ze::QuickJob cached;
    // The fallback above stored its picture under this key, so this step must come after it. An
    // embedded picture is offered too, and the cache must win. A hit decodes no file, hence no
    // source key.
    cached.candidates.push_back(*jobs().thumb(PhotoId{1}, 128)->cache);
    cached.embedded = ze::QuickJob::Embedded{"/p/1.jpg", embedded_loader(asked), 300};
    auto hit = std::move(cached).run();
    ASSERT_TRUE(hit.rendered);
    EXPECT_EQ(hit.quick, ze::FROM_CACHE);
    EXPECT_EQ(hit.level, Level::Thumbnail);
    EXPECT_FALSE(hit.source_key);
}

TEST_F(RenderJobs, QuickViewOfARawAtItsDefaultsReadsTheEmbeddedPreview) {
    auto asked = std::make_shared<std::uint64_t>(0);
    session.media.preview_loader = embedded_loader(asked);
    auto raw = zm::Photo::create(PhotoId{5}, zm::Source::file("/p/5.cr3"), "5.cr3", "CR3", 6000, 4000,
                                 "2026-09-28T09:30:00");
    raw.kind = zm::MediaKind::Raw;
    raw.develop = zm::SharedSettings(raw.camera_defaults());
    samples::add(session, raw);
    EXPECT_TRUE(jobs().embedded_thumb_is_final(*session.library.catalog.find_photo(PhotoId{5})));
    EXPECT_FALSE(jobs().embedded_thumb_is_final(*session.library.catalog.find_photo(PhotoId{1})));

    auto uncropped = jobs().quick_view(PhotoId{5}, 0, false);
    ASSERT_TRUE(uncropped && uncropped->embedded);
    EXPECT_FALSE(uncropped->fallback);
    // The hint is held within limits: 0 becomes 1 here, and 9000 becomes 2560 in the next check.
    EXPECT_EQ(uncropped->embedded->size_hint, 1u);
    EXPECT_EQ(jobs().quick_view(PhotoId{5}, 9000, true)->embedded->size_hint, 2560u);
    EXPECT_TRUE(jobs().quick_view(PhotoId{5}, 100, true)->fallback);
    EXPECT_FALSE(jobs().quick_view(PhotoId{1}, 100, true)->embedded);

    // The picture's likely size: the photo's shape as shown, fitted as the preview loader fits.
    auto upright = zm::Photo::create(PhotoId{6}, zm::Source::file("/p/6.cr3"), "6.cr3", "CR3", 4000, 6000,
                                     "2026-09-28T09:30:00");
    upright.kind = zm::MediaKind::Raw;
    upright.develop = zm::SharedSettings(upright.camera_defaults());
    auto small = zm::Photo::create(PhotoId{7}, zm::Source::file("/p/7.cr3"), "7.cr3", "CR3", 1200, 800,
                                   "2026-09-28T09:30:00");
    small.kind = zm::MediaKind::Raw;
    small.develop = zm::SharedSettings(small.camera_defaults());
    samples::add(session, upright);
    samples::add(session, small);
    using Size = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    // The long side is brought down to the hint, itself held at 2560: 1344 x 4000 / 6000 = 896,
    // and 2560 x 4000 / 6000 = 1706.7, rounded to 1707. Photo 7 is 1200 wide, below the hint of
    // 1344, so no size is predicted.
    const struct {
        PhotoId photo;
        std::uint64_t hint;
        Size likely;
    } sizes[] = {
        {PhotoId{5}, 1344, Size{{1344, 896}}},
        {PhotoId{5}, 9000, Size{{2560, 1707}}},
        {PhotoId{6}, 1344, Size{{896, 1344}}},
        {PhotoId{7}, 1344, std::nullopt},  // its preview's own size, whatever it is
        {PhotoId{1}, 1344, std::nullopt},  // no embedded preview
    };
    for (const auto& c : sizes)
        EXPECT_EQ(jobs().quick_view(c.photo, c.hint, false)->likely_size, c.likely) << c.photo.value << " at " << c.hint;

    const auto thumb = *jobs().thumb(PhotoId{5}, 200);
    // The quick thumb looks under the thumb's own cache key and shares its job key, so both answer
    // the same request. For a thumb of 200 the preview is asked for at 256.
    const auto quick = jobs().quick_thumb(thumb);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->embedded->size_hint, 256u);
    ASSERT_EQ(quick->candidates.size(), 1u);
    EXPECT_EQ(quick->candidates[0].key, thumb.cache->key);
    EXPECT_EQ(quick->key, thumb.key);
    EXPECT_FALSE(jobs().quick_thumb(*jobs().thumb(PhotoId{1}, 200)));
}

// ---- the quick picture's gate ----

TEST(QuickGate, AHoldOpensItsGateWhenReleasedMovedOverOrDropped) {
    auto released = std::make_shared<ze::QuickGate>(), dropped = std::make_shared<ze::QuickGate>();
    auto moved = std::make_shared<ze::QuickGate>();
    ze::QuickGateHold hold(released);
    hold.release();
    EXPECT_TRUE(released->is_open());
    { const ze::QuickGateHold gone(dropped); }
    EXPECT_TRUE(dropped->is_open()) << "a quick job destroyed unrun";
    ze::QuickGateHold first(moved);
    ze::QuickGateHold second = std::move(first);
    // The first hold owns nothing any more, so assigning over it must open no gate. The second
    // does own one, and assigning over it must open that gate, or a render waiting there would sit
    // out the whole limit.
    first = ze::QuickGateHold();
    EXPECT_FALSE(moved->is_open()) << "the moved-from hold no longer owns it";
    second = ze::QuickGateHold(std::make_shared<ze::QuickGate>());
    EXPECT_TRUE(moved->is_open()) << "a hold given another gate lets the old one go";
}

TEST_F(RenderJobs, AQuickJobKeepsItsGateForItsOwnerButOpensItBeforeItsFallback) {
    // The picture is in: the gate stays with the job until its owner lets it go (once the
    // picture is on screen).
    auto asked = std::make_shared<std::uint64_t>(0);
    auto embedded_gate = std::make_shared<ze::QuickGate>();
    ze::QuickJob embedded;
    embedded.embedded = ze::QuickJob::Embedded{"/p/1.jpg", embedded_loader(asked), 300};
    embedded.gate = ze::QuickGateHold(embedded_gate);
    ASSERT_TRUE(std::move(embedded).run().rendered);
    EXPECT_FALSE(embedded_gate->is_open());
    // run() leaves the gate inside the job, which is why the job is still used here after the
    // move.
    embedded.gate.release();
    EXPECT_TRUE(embedded_gate->is_open());

    // The fallback is a full render itself: it must not hold the main render back.
    auto fallback_gate = std::make_shared<ze::QuickGate>();
    // Empty until the loader runs, which tells a fallback that never decoded from one that decoded
    // behind a closed gate.
    auto open_when_loaded = std::make_shared<std::optional<bool>>();
    session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [fallback_gate, open_when_loaded](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            *open_when_loaded = fallback_gate->is_open();
            return files::Loaded{grey_image(96, 64), {}};
        }});
    ze::QuickJob fallback;
    fallback.fallback = std::make_unique<RenderJob>(*jobs().thumb(PhotoId{2}, 128));
    fallback.gate = ze::QuickGateHold(fallback_gate);
    ASSERT_TRUE(std::move(fallback).run().rendered);
    ASSERT_TRUE(open_when_loaded->has_value()) << "the fallback did not decode";
    EXPECT_TRUE(**open_when_loaded);
}

TEST_F(RenderJobs, AMainRenderDecodesAfterTheQuickPictureOrOnceTheWaitIsOver) {
    // Opened from another thread: the render goes on and decodes once.
    auto gate = std::make_shared<ze::QuickGate>();
    auto job = jobs().render(PhotoId{1}, 200, 200, false, true);
    ASSERT_TRUE(job);
    // The thread owns the job through the capture, and mutable lets the body move from it. The
    // gate may open before or after the render starts to wait; both orders must pass.
    std::jthread render([&, j = std::move(*job).with_after_quick(gate)]() mutable {
        EXPECT_TRUE(std::move(j).run().rendered);
    });
    gate->open();
    render.join();
    EXPECT_EQ(*loads, 1);

    // Never opened: the decode starts anyway, no sooner than the limit.
    auto stuck = std::make_shared<ze::QuickGate>();
    // Another photo, so nothing from the first render can be reused and the load count must rise
    // from 1 to 2.
    auto waiting = jobs().render(PhotoId{2}, 200, 200, false, true);
    ASSERT_TRUE(waiting);
    // The clock starts before run(), so the time measured covers the whole wait. It is checked
    // from below only, as an upper bound would depend on the machine's speed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::move(*waiting).with_after_quick(stuck).run().rendered);
    EXPECT_GE(std::chrono::steady_clock::now() - start, ze::QUICK_GATE_LIMIT);
    EXPECT_EQ(*loads, 2);
}

// ---- stopping ----

}  // namespace
}  // namespace render_job_tests
