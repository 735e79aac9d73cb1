/*
 * Checks how render jobs are built, keyed, altered and run. A test asks the builder over the
 * session for a job, compares its 64-bit key and its cache references, may pass it through setters
 * that fold an addition into the key or take it out again, and then consumes it by running it. The
 * session carries the shared state: the catalog, the memo of settings hashes, the tables, the
 * loader and the picture caches. A counter shared with the loaders tells a decode from a cache
 * hit. Edits, table changes and loader changes come before the job they should affect, and
 * whatever is needed from a job is copied out before it is moved away.
 */
#include "render_job_fixture.h"

#include <cmath>
#include <iostream>

#include <fmt/format.h>

#include "rerun_child.h"
#include "zorva/gpu/render.h"
#include "zorva/pipeline/render.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/photo_sources.h"

namespace render_job_tests {
namespace {

// ---- sizes ----

TEST(ThumbBucket, RoundsUpToFourSizes) {
    // The buckets are 128, 256, 384 and 512. A size goes up to the next one, so 129 becomes 256; 0
    // takes the smallest and anything above 512 stays at 512, so a thumbnail can be smaller than
    // what was asked for.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 128},   {128, 128}, {129, 256}, {256, 256},
                                                             {384, 384}, {385, 512}, {10000, 512}};
    for (const auto& [size, bucket] : cases) EXPECT_EQ(ze::thumb_bucket(size), bucket) << size;
}

TEST_F(RenderJobs, LevelFollowsTheCropOfTheRequestedSize) {
    auto p = samples::photo(3);
    p.width = 4000;
    p.height = 3000;
    auto doc = *p.develop;
    // The crop keeps half of each edge, 2000 x 1500 of 4000 x 3000. Filling 1000 pixels with it
    // takes a source scaled to twice that, which moves the job to the full level. With the last
    // argument false the whole photo has to fill the 1000 pixels and the preview level is enough.
    doc.crop.geometry.rect = {0.25, 0.25, 0.5, 0.5};
    p.develop = zm::SharedSettings(doc);
    samples::add(session, p);
    EXPECT_EQ(jobs().render(PhotoId{3}, 1000, 1000, false, true)->level, Level::Full);
    EXPECT_EQ(jobs().render(PhotoId{3}, 1000, 1000, false, false)->level, Level::Preview);
    // A thumbnail ignores the crop: the bucket is the edge.
    EXPECT_EQ(jobs().thumb(PhotoId{3}, 500)->level, Level::Thumbnail);
    EXPECT_EQ(jobs().thumb(PhotoId{3}, 500)->options.width, 512u);
    // An id that is not in the catalog gives no job at all, not a job that fails when it runs.
    EXPECT_FALSE(jobs().render(PhotoId{99}, 100, 100, false, true));
}

TEST_F(RenderJobs, VariantSizesAreClampedTo16Through512) {
    const zorva::develop::settings::DevelopSettings doc;
    // A size of 0 is raised to 16 and 5000 is lowered to 512, so neither an empty nor a huge
    // picture is requested.
    EXPECT_EQ(jobs().variant(PhotoId{1}, doc, 0)->options.width, 16u);
    EXPECT_EQ(jobs().variant(PhotoId{1}, doc, 5000)->options.height, 512u);
    const auto job = jobs().variant(PhotoId{1}, doc, 200);
    ASSERT_TRUE(job->cache);
    EXPECT_EQ(job->cache->key, jobs().variant_key(*session.library.catalog.find_photo(PhotoId{1}), doc, 200));
    // The job key is the cache key's two 64-bit words XORed together, so the two are derived from
    // the same inputs.
    EXPECT_EQ(job->key, job->cache->key.words[0] ^ job->cache->key.words[1]);
}

// ---- the settings-hash memo ----

TEST_F(RenderJobs, SettingsHashIsRememberedUntilTheSettingsObjectChanges) {
    auto& memo = session.library.sources.settings_hashes;
    const auto first = jobs().render(PhotoId{1}, 300, 200, false, true);
    ASSERT_EQ(memo.by_photo.size(), 1u);
    // The memo holds the settings weakly, so it does not keep them alive. The entry counts as
    // current because it points to the same object as the photo's own handle, not because the
    // contents were compared.
    const auto held = memo.by_photo.at(PhotoId{1}).settings.lock();
    EXPECT_EQ(held, session.library.catalog.find_photo(PhotoId{1})->develop.handle());
    EXPECT_EQ(jobs().render(PhotoId{1}, 300, 200, false, true)->key, first->key);

    auto doc = *session.library.catalog.find_photo(PhotoId{1})->develop;
    doc.light.exposure = 0.5;
    // The edit goes through the editing class, which gives the photo a new settings object; that
    // change of object is what makes the memo hash again.
    ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(PhotoId{1}, doc, "Exposure"));
    const auto edited = jobs().render(PhotoId{1}, 300, 200, false, true);
    EXPECT_NE(edited->key, first->key);
    EXPECT_EQ(memo.by_photo.at(PhotoId{1}).hash, doc.hash64());
    // The entry is replaced in place and the id is not queued a second time. A second entry would
    // make the eviction order longer than the map.
    EXPECT_EQ(memo.order.size(), 1u);
}

TEST(SettingsHashes, KeepAt1024PhotosDroppingTheFirst) {
    ze::SourceCache::SettingsHashes memo;
    const auto doc = std::make_shared<const zorva::develop::settings::DevelopSettings>();
    // All ids share one settings object, which shows that entries are counted per photo and not
    // per document.
    for (std::uint64_t id = 1; id <= 1024; ++id) memo.hash_of(PhotoId{id}, doc);
    EXPECT_EQ(memo.by_photo.size(), 1024u);
    EXPECT_TRUE(memo.by_photo.contains(PhotoId{1}));
    // A known photo does not push anything out.
    memo.hash_of(PhotoId{1}, std::make_shared<const zorva::develop::settings::DevelopSettings>());
    EXPECT_EQ(memo.by_photo.size(), 1024u);
    // Eviction goes by first insertion, not by last use: photo 1 was asked for a moment ago and is
    // still the one dropped when id 1025 arrives, leaving photo 2 at the front. Map and queue must
    // shrink together, hence both sizes are checked.
    memo.hash_of(PhotoId{1025}, doc);
    EXPECT_EQ(memo.by_photo.size(), 1024u);
    EXPECT_EQ(memo.order.size(), 1024u);
    EXPECT_FALSE(memo.by_photo.contains(PhotoId{1}));
    EXPECT_TRUE(memo.by_photo.contains(PhotoId{2}));
    EXPECT_EQ(memo.order.front(), PhotoId{2});
}

TEST(SettingsHashes, AFreedSettingsObjectNeverAnswers) {
    ze::SourceCache::SettingsHashes memo;
    auto a = std::make_shared<zorva::develop::settings::DevelopSettings>();
    const auto hash_a = memo.hash_of(PhotoId{1}, a);
    // This releases the last owner, so the memo's weak reference expires. An expired reference
    // cannot match a later object, whereas a remembered raw address could.
    a.reset();
    // Another document, perhaps at the same address: hashed anew.
    auto b = std::make_shared<zorva::develop::settings::DevelopSettings>();
    b->light.exposure = 2;
    EXPECT_NE(memo.hash_of(PhotoId{1}, b), hash_a);
    // The second call with the same live object takes the remembered value, which must equal a
    // hash computed directly from the document.
    EXPECT_EQ(memo.hash_of(PhotoId{1}, b), b->hash64());
}

// ---- keys that must differ or match ----

TEST_F(RenderJobs, PreviewJobsOfTwoPhotosWithEqualSettingsDiffer) {
    const zorva::develop::settings::DevelopSettings doc;
    const auto a = jobs().preview(PhotoId{1}, 256, 256, true, doc);
    const auto b = jobs().preview(PhotoId{2}, 256, 256, true, doc);
    ASSERT_TRUE(a && b);
    // The settings are equal, so the difference has to come from the photo being part of the key.
    // Without it one photo's preview could be taken for the other's.
    EXPECT_NE(a->key, b->key);
    EXPECT_EQ(a->key, jobs().preview(PhotoId{1}, 256, 256, true, doc)->key);
    auto other = doc;
    other.light.exposure = 1;
    EXPECT_NE(jobs().preview(PhotoId{1}, 256, 256, true, other)->key, a->key);
    // The job carries the document passed in, not the settings stored with the photo, so an edit
    // can be previewed before it is committed.
    EXPECT_EQ(jobs().preview(PhotoId{1}, 256, 256, true, other)->settings->light.exposure, 1);
}

TEST_F(RenderJobs, LoupeJobsOfOnePhotoShareOneViewKeyAtAnySize) {
    const auto small = jobs().loupe(PhotoId{1}, 800, 600, true);
    const auto large = jobs().loupe(PhotoId{1}, 3000, 2000, true);
    ASSERT_TRUE(small && large && small->deferred_cache && large->deferred_cache);
    // A loupe job has no ordinary cache reference, just the deferred one. That one's key leaves
    // out the requested size, so 800 x 600 and 3000 x 2000 share one slot, while the job keys
    // still differ by size.
    EXPECT_FALSE(small->cache);
    EXPECT_EQ(small->deferred_cache->key, large->deferred_cache->key);
    EXPECT_NE(small->key, large->key);
    // The final flag and the photo do belong to the view key; they change the picture itself and
    // not merely its scale.
    EXPECT_NE(jobs().loupe(PhotoId{1}, 800, 600, false)->deferred_cache->key, small->deferred_cache->key);
    EXPECT_NE(jobs().loupe(PhotoId{2}, 800, 600, true)->deferred_cache->key, small->deferred_cache->key);
}

TEST_F(RenderJobs, ThumbnailKeyTakesTheDenoiseSaltOnlyWhenInUse) {
    const auto plain = jobs().thumb(PhotoId{1}, 256);
    // Registering a denoised file is not enough to move the key. The salt enters once the photo's
    // settings use denoising, so existing thumbnails stay valid until then.
    session.library.sources.denoise_index.specs[PhotoId{1}] = files::DenoiseSpec{"/d/1.bnd", "key-1", {}};
    // Denoise 0: no salt, the same key.
    EXPECT_EQ(jobs().thumb(PhotoId{1}, 256)->cache->key, plain->cache->key);
    auto doc = *session.library.catalog.find_photo(PhotoId{1})->develop;
    doc.enhance().denoise = 50;
    ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(PhotoId{1}, doc, "Denoise"));
    const std::uint64_t salt = session.library.sources.denoise_salt(PhotoId{1}, doc);
    // The lowest bit is set in a salt that is in use, so it can never equal 0, the value that
    // stands for no salt in the key below.
    EXPECT_EQ(salt & 1, 1u);
    const auto salted = jobs().thumb(PhotoId{1}, 256);
    const auto text = ze::render_keys::source_text(*session.library.catalog.find_photo(PhotoId{1}));
    // The key is rebuilt from its parts: the source text, the settings hash, the bucket and the
    // salt. The check after it shows that leaving out the salt gives another key.
    EXPECT_EQ(salted->cache->key, ze::render_keys::thumbnail_key(text, doc.hash64(), 256, salt));
    EXPECT_NE(salted->cache->key, ze::render_keys::thumbnail_key(text, doc.hash64(), 256, 0));
}

// ---- setters ----

RenderJob plain_job(ze::Session& s) {
    // A loupe job is the starting point because it has a deferred cache, which lets the setter
    // tests see whether that reference is kept or dropped. Photo 1 has to be in the session.
    auto job = ze::RenderJobs{s}.loupe(PhotoId{1}, 400, 300, true);
    return std::move(*job);
}

TEST_F(RenderJobs, ProofSetterFoldsAndUnfoldsItsKey) {
    RenderJob job = plain_job(session);
    const auto key = job.key;
    // None on a job without proof: nothing changes, the deferred cache stays.
    job = std::move(job).with_proof(std::nullopt);
    EXPECT_EQ(job.key, key);
    EXPECT_TRUE(job.deferred_cache);

    zp::output::Proof proof{.space = zp::output::OutputSpace::DisplayP3, .dest_warning = true, .profile = 7};
    // The setters consume the job they are called on, so the result has to be assigned back before
    // the job is used again.
    job = std::move(job).with_proof(proof);
    EXPECT_NE(job.key, key);
    // The proof's own key is XORed into the job key. XORing the same value again removes it, which
    // is how the setter can go back to the plain key later.
    EXPECT_EQ(job.key, key ^ ze::job_keys::proof(proof));
    // The view key says nothing about a proof. Keeping the reference would store the proofed
    // picture where the plain one is looked up.
    EXPECT_FALSE(job.deferred_cache);
    const auto proofed = job.key;
    // Setting the same proof twice must leave the key alone. The old proof has to be folded out
    // before the new one is folded in, otherwise the two XORs would cancel and give the plain key.
    job = std::move(job).with_proof(proof);
    EXPECT_EQ(job.key, proofed);

    auto other = proof;
    other.display_warning = true;
    job = std::move(job).with_proof(other);
    EXPECT_NE(job.key, proofed);
    job = std::move(job).with_proof(std::nullopt);
    // After one proof replaced another, removing it gives exactly the starting key, so nothing of
    // either is left behind.
    EXPECT_EQ(job.key, key);
    EXPECT_FALSE(job.options.proof);
}

TEST_F(RenderJobs, OverlaySetterFoldsItsKeyAndDropsTheDeferredCache) {
    namespace vz = zp::visualize;
    RenderJob job = plain_job(session);
    const auto key = job.key;
    // An empty overlay on a job without one changes nothing, and the finished picture may still go
    // to the deferred cache.
    job = std::move(job).with_overlay({});
    EXPECT_EQ(job.key, key);
    EXPECT_TRUE(job.deferred_cache);

    const vz::Overlay masks{vz::SingleMask{.rgb = {255, 0, 0}, .amount = 50, .id = 3}};
    job = std::move(job).with_overlay(masks);
    EXPECT_NE(job.key, key);
    EXPECT_FALSE(job.deferred_cache);
    const auto shown = job.key;
    job = std::move(job).with_overlay(masks);
    EXPECT_EQ(job.key, shown);
    job = std::move(job).with_overlay(vz::Overlay{vz::Spots{.amount = 20}});
    EXPECT_NE(job.key, shown);
    job = std::move(job).with_overlay({});
    // Masks were set twice and then replaced by spots. Getting the first key back shows that each
    // replacement took out what it replaced.
    EXPECT_EQ(job.key, key);
}

TEST_F(RenderJobs, HiddenGradingClearsEveryCacheAndTheCut) {
    auto doc = *session.library.catalog.find_photo(PhotoId{1})->develop;
    doc.grading().shadows = {.hue = 200, .sat = 40, .lum = 0};
    doc.grading().highlights = {.hue = 40, .sat = 30, .lum = 10};
    ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(PhotoId{1}, doc, "Grading"));
    auto job = *jobs().thumb(PhotoId{1}, 256);
    // A thumbnail job comes with the ordinary cache reference. The deferred one and the cut are
    // filled in by hand so that the clearing of all three can be seen.
    job.deferred_cache = job.cache;
    job.cut = ze::PreviewCut{};
    const auto key = job.key;
    job = std::move(job).with_hidden_grading(0);
    EXPECT_EQ(job.key, key);
    EXPECT_TRUE(job.cache && job.deferred_cache && job.cut);

    // The cache keys were computed with the wheels in place. A picture rendered without them must
    // not be stored under those keys, nor may the stored one be shown in its place.
    job = std::move(job).with_hidden_grading(ze::HIDE_SHADOWS | ze::HIDE_HIGHLIGHTS);
    EXPECT_NE(job.key, key);
    EXPECT_FALSE(job.cache || job.deferred_cache || job.cut);
    // The hidden wheels are reset to their defaults in the settings the job carries. Those have to
    // be a copy, because the catalog shares its settings object with other users.
    EXPECT_EQ(job.settings->grading().shadows, zorva::develop::settings::Wheel{});
    EXPECT_EQ(job.settings->grading().highlights, zorva::develop::settings::Wheel{});
    // The photo's own settings are untouched.
    EXPECT_EQ(session.library.catalog.find_photo(PhotoId{1})->develop->grading().shadows.sat, 40);
}

TEST_F(RenderJobs, DisplayIsRefusedByJobsThatKeepSrgb) {
    auto thumb = *jobs().thumb(PhotoId{1}, 128);
    const auto key = thumb.key;
    thumb = std::move(thumb).with_display(nullptr);
    EXPECT_EQ(thumb.key, key);
    EXPECT_FALSE(thumb.options.display);
}

// The numbers a slide contributes to the key. They sit in a struct of their own so that a test can
// name one part, as in {.w = 1280}; a class with virtual functions is not an aggregate and cannot
// be initialised that way.
struct SlideParts {
    std::uint64_t w = 1920, h = 1080, pixels = 5, backdrop = 0, overlays = 0;
};

struct FakeSlide : ze::SlideCompose, SlideParts {
    FakeSlide() = default;
    explicit FakeSlide(SlideParts parts) : SlideParts(parts) {}
    std::uint64_t width() const override { return w; }
    std::uint64_t height() const override { return h; }
    std::uint64_t pixel_key() const override { return pixels; }
    std::uint64_t backdrop_key() const override { return backdrop; }
    std::uint64_t overlays_key() const override { return overlays; }
    Rgba8Image compose(const Rgba8Image&) const override {
        // Ignores the photo and the stated size and returns 4 x 2 pixels, 8 in all. The odd size
        // marks a result as the slide's own picture.
        return Rgba8Image(4, 2, zorva::raster::PixelVec<zorva::raster::Rgba8>(8, zorva::raster::Rgba8{1, 2, 3, 255}));
    }
};

TEST_F(RenderJobs, EveryPartOfASlideChangesTheKey) {
    const auto base = plain_job(session).key;
    const auto key_with = [&](SlideParts s) { return plain_job(session).with_slide(std::make_shared<FakeSlide>(s)).key; };
    const auto first = key_with({});
    EXPECT_NE(first, base);
    // Each call changes one part and leaves the rest at the defaults, so a part missing from the
    // key makes exactly one of these checks fail.
    EXPECT_NE(key_with({.w = 1280}), first);
    EXPECT_NE(key_with({.h = 720}), first);
    EXPECT_NE(key_with({.pixels = 6}), first);
    EXPECT_NE(key_with({.backdrop = 9}), first);
    EXPECT_NE(key_with({.overlays = 9}), first);
    auto job = plain_job(session).with_slide(std::make_shared<FakeSlide>());
    // A null slide removes the present one and its share of the key.
    job = std::move(job).with_slide(nullptr);
    EXPECT_EQ(job.key, base);
}

// ---- running ----

TEST_F(RenderJobs, AThumbnailRendersOnceAndThenComesFromTheMemoryCache) {
    auto first = run(jobs().thumb(PhotoId{1}, 128));
    ASSERT_TRUE(first.rendered) << first.rendered.error();
    EXPECT_EQ(*loads, 1);
    EXPECT_EQ(first.quick, ze::NOT_QUICK);
    // A result carries its source when the picture was really rendered. Later tests use this to
    // tell a render from a cache hit.
    EXPECT_TRUE(first.source);
    EXPECT_EQ(first.level, Level::Thumbnail);
    EXPECT_GT(first.rendered->image.width(), 0u);
    ASSERT_TRUE(first.gpu_error.has_value() == false);  // thumbnails never try the GPU

    auto again = run(jobs().thumb(PhotoId{1}, 128));
    ASSERT_TRUE(again.rendered);
    EXPECT_EQ(*loads, 1);
    // No source and an unchanged load count together show that the picture came from the cache.
    EXPECT_FALSE(again.source);
    EXPECT_EQ(again.rendered->image, first.rendered->image);
    // A hit must still deliver a histogram, equal to the one counted from the cached 8-bit pixels.
    EXPECT_EQ(again.rendered->histogram, zorva::raster::Histogram::of_srgb8(first.rendered->image));
}

// A fill keeps the render's own picture and every hit hands that one out: no pixels copied.
TEST_F(RenderJobs, CachedPicturesAreSharedNotCopied) {
    auto job = jobs().thumb(PhotoId{1}, 128);
    ASSERT_TRUE(job && job->cache);
    // Running consumes the job, so its cache reference is copied out first.
    const ze::CacheRef ref = *job->cache;
    auto first = run(std::move(job));
    ASSERT_TRUE(first.rendered) << first.rendered.error();
    const auto kept = ref.cache->get(ref.key);
    ASSERT_TRUE(kept);
    // Compares the addresses of the pixel buffers, not their contents: equal pixels at another
    // address would mean a copy.
    EXPECT_EQ(first.rendered->image.pixels().data(), kept->pixels().data()) << "the fill copied the picture";

    auto again = run(jobs().thumb(PhotoId{1}, 128));
    ASSERT_TRUE(again.rendered);
    EXPECT_EQ(again.rendered->image.pixels().data(), kept->pixels().data()) << "the hit copied the picture";

    ze::QuickJob quick;
    // The quick job looks through its candidate caches. This reference was filled above, so it
    // reports a cache hit without a decode.
    quick.candidates.push_back(ref);
    auto shown = std::move(quick).run();
    ASSERT_TRUE(shown.rendered);
    EXPECT_EQ(shown.quick, ze::FROM_CACHE);
    EXPECT_EQ(shown.rendered->image.pixels().data(), kept->pixels().data()) << "the quick hit copied the picture";
}

// A table of size 2 whose corner entries are f of the corner.
zp::lut::Lut3d corner_table(float (*f)(float)) {
    zp::lut::Lut3d t;
    t.size = 2;
    // The three bits of i are the corner's coordinates, with the first one changing fastest. For i
    // = 6 the corner is (0, 1, 1): the identity function stores {0, 1, 1} and 1 - v stores {1, 0,
    // 0}.
    for (int i = 0; i < 8; ++i)
        t.data.push_back({f(static_cast<float>(i & 1)), f(static_cast<float>((i >> 1) & 1)), f(static_cast<float>(i >> 2))});
    return t;
}

// A photo's LUT profile replaced by another table under the same name: every key of the photo
// moves, the thumbnail renders again instead of coming from the cache, and a job built before
// keeps the table it was built with.
TEST_F(RenderJobs, ALutReplacedUnderItsNameRendersAnew) {
    auto doc = *session.library.catalog.find_photo(PhotoId{1})->develop;
    doc.profile.id = "lut:look";
    ASSERT_TRUE(zorva::engine::DevelopEdits{session}.set_develop(PhotoId{1}, doc, "Profile"));
    const auto set_table = [&](float (*f)(float)) {
        // A new set is built from the old one and swapped in by pointer. The old set is not
        // modified, so whoever holds it still sees the former table.
        session.library.luts =
            std::make_shared<const zp::lut::LutSet>(session.library.luts->with("lut:look", corner_table(f)));
    };
    set_table([](float v) { return v; });
    const auto& photo = *session.library.catalog.find_photo(PhotoId{1});
    const auto keys = [&] {
        // Gathers the keys of every kind of job that uses the photo's profile, so that one
        // forgotten table shows up by its position in the tuple.
        return std::tuple{jobs().thumb(PhotoId{1}, 128)->key, jobs().thumb(PhotoId{1}, 128)->cache->key,
                          jobs().view_key(photo, true), jobs().variant_key(photo, doc, 64),
                          jobs().quick_view(PhotoId{1}, 512, true)->key,
                          jobs().preview(PhotoId{1}, 64, 64, true, doc)->key};
    };
    const auto identity_keys = keys();
    // Built while the identity table is installed but run at the very end, after the session has
    // moved on to another table.
    auto held = jobs().thumb(PhotoId{1}, 128);
    const auto identity = run(jobs().thumb(PhotoId{1}, 128));
    ASSERT_TRUE(identity.rendered) << identity.rendered.error();
    ASSERT_TRUE(identity.source);  // rendered, not found

    set_table([](float v) { return 1 - v; });
    const auto inverted_keys = keys();
    EXPECT_NE(std::get<0>(inverted_keys), std::get<0>(identity_keys));
    EXPECT_NE(std::get<1>(inverted_keys), std::get<1>(identity_keys));
    EXPECT_NE(std::get<2>(inverted_keys), std::get<2>(identity_keys));
    EXPECT_NE(std::get<3>(inverted_keys), std::get<3>(identity_keys));
    EXPECT_NE(std::get<4>(inverted_keys), std::get<4>(identity_keys));
    EXPECT_NE(std::get<5>(inverted_keys), std::get<5>(identity_keys));
    const auto inverted = run(jobs().thumb(PhotoId{1}, 128));
    ASSERT_TRUE(inverted.rendered);
    EXPECT_TRUE(inverted.source);
    const auto a = identity.rendered->image.at(5, 5), b = inverted.rendered->image.at(5, 5);
    // Inverting maps a value v to 255 - v, so both greens add up to about 255, for example 100 and
    // 155. The tolerance of 2 covers the rounding of both.
    EXPECT_NEAR(int{a.g} + int{b.g}, 255, 2);
    // The same table again: the first picture is found.
    set_table([](float v) { return v; });
    // The table here is a newly built object with the same contents, so the keys must follow the
    // contents and not the object's address or a replacement count.
    EXPECT_EQ(keys(), identity_keys);
    const auto found = run(jobs().thumb(PhotoId{1}, 128));
    EXPECT_FALSE(found.source);
    EXPECT_EQ(found.rendered->image, identity.rendered->image);

    set_table([](float v) { return 1 - v; });
    // Without this the held job would find the identity picture already in the cache. Forced to
    // render while the session holds the inverted table, it can match only by using the table it
    // was built with.
    held->cache.reset();
    EXPECT_EQ(std::move(*held).run().rendered->image, identity.rendered->image);
}

// A file that decodes only in part: its picture is rendered and says why, but no cache keeps
// it, so the next showing (after a restart too) decodes the file again and says so again.
TEST_F(RenderJobs, ADamagedFilesPictureIsNotCached) {
    // This loader succeeds with a whole grey picture and reports the damage in the source info, so
    // a damaged file takes the path of success and not that of an error.
    session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [calls = loads](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            ++*calls;
            zp::SourceInfo info;
            info.damage = "the file is cut short: part of the picture is missing";
            return files::Loaded{grey_image(96, 64), info};
        }});
    for (int showing = 1; showing <= 2; ++showing) {
        auto job = jobs().thumb(PhotoId{1}, 128);
        ASSERT_TRUE(job && job->cache);
        const ze::CacheRef kept = *job->cache;
        auto thumb = run(std::move(job));
        ASSERT_TRUE(thumb.rendered) << thumb.rendered.error();
        EXPECT_FALSE(kept.cache->get(kept.key));
        // Each showing decodes twice, once for the thumbnail and once for the loupe. The count is
        // 1 and 2 in the first round, 3 and 4 in the second; a cached picture would leave it
        // behind.
        EXPECT_EQ(*loads, 2 * showing - 1);
        ASSERT_TRUE(thumb.source && thumb.source->info);
        EXPECT_EQ(thumb.source->info->damage, "the file is cut short: part of the picture is missing");
        auto loupe = run(jobs().loupe(PhotoId{1}, 200, 150, true));
        ASSERT_TRUE(loupe.rendered) << loupe.rendered.error();
        EXPECT_EQ(*loads, 2 * showing);
        EXPECT_FALSE(session.media.preview_cache()->get(jobs().view_key(*session.library.catalog.find_photo(PhotoId{1}), true)));
        // Accepting the result records the source's facts in the session, so it has to come before
        // the damage is asked for.
        zorva::engine::PhotoSources{session}.accept(loupe);
        EXPECT_EQ(zorva::engine::SourceFacts{session}.damage_of(PhotoId{1}), "the file is cut short: part of the picture is missing");
        // Forgets the sources recorded in this round, so the next one starts as if the session had
        // been opened anew.
        session.library.sources.clear_sources();
    }
}

// A file that fails to load fails every job of the photo from then on without being read
// again (the grid's, the loupe's, a later thumbnail's), until the file changes.
TEST_F(RenderJobs, AFileThatFailedToLoadIsNotReadAgainUntilItChanges) {
    const zorva_test::TempDir temp;
    const auto path = temp / "broken.jpg";
    // A real file is needed because the remembered failure depends on the state of the file on
    // disk. The loader below never looks at its contents.
    std::ofstream(path, std::ios::binary) << "not a picture";
    auto photo = samples::photo(3);
    photo.source = zm::Source::file(path.string());
    samples::add(session, photo);
    session.media.plain_loader = std::make_shared<const files::PlainLoader>(files::PlainLoader{
        [calls = loads](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            ++*calls;
            return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "unrecognised image format"});
        }});
    // Checks the error and then hands the result to the session. Without that last step the
    // failure would not be remembered and the next job would read the file again. The lambda
    // returns nothing because a fatal assertion leaves it by a plain return.
    const auto fails = [&](ze::RenderResult result) {
        ASSERT_FALSE(result.rendered);
        EXPECT_EQ(result.rendered.error(),
                  (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "unrecognised image format"}));
        zorva::engine::PhotoSources{session}.accept(result);
    };
    fails(run(jobs().thumb(PhotoId{3}, 256)));
    fails(run(jobs().loupe(PhotoId{3}, 200, 150, true)));
    // Another bucket has another cache key, so it is the remembered failure that answers here and
    // not a stored picture.
    fails(run(jobs().thumb(PhotoId{3}, 512)));
    EXPECT_EQ(*loads, 1);
    // Appending changes the file's size, so the remembered failure no longer applies. One more
    // read follows, the second in all, and its failure then answers the loupe job too.
    std::ofstream(path, std::ios::binary | std::ios::app) << " any more";
    fails(run(jobs().thumb(PhotoId{3}, 256)));
    fails(run(jobs().loupe(PhotoId{3}, 200, 150, true)));
    EXPECT_EQ(*loads, 2);
}

// The tests' software device is refused without ZORVA_GPU_ALLOW_SOFTWARE: the GPU declines
// without a reason and the CPU renders.
TEST_F(RenderJobs, ALoupeRenderFillsTheViewKeyWhenTheGpuDeclines) {
    auto result = run(jobs().loupe(PhotoId{1}, 200, 150, true));
    ASSERT_TRUE(result.rendered) << result.rendered.error();
    EXPECT_EQ(result.gpu_error, std::nullopt);
    const auto stored =
        session.media.preview_cache()->get(jobs().view_key(*session.library.catalog.find_photo(PhotoId{1}), true));
    // The loupe's deferred cache was filled by the run itself. The key is computed afresh from the
    // catalog's photo, so this also shows that the job stored under the key that later lookups
    // will use.
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, result.rendered->image);
}

// Renders an HDR document on both devices and writes what their histograms are to the
// standard error; run by the test below in a program of its own with the device allowed.
TEST(RenderHistograms, ChildComparesTheDevices) {
    // Contains no expectations, so it also passes in an ordinary run where the device is refused.
    // The parent test judges the line it prints.
    zorva::raster::PixelVec<zorva::raster::Rgb> pixels;
    for (std::size_t y = 0; y < 64; ++y)
        for (std::size_t x = 0; x < 96; ++x) {
            // Brightness doubles every 12 columns, from 0.01 at x = 0 to about 2.4 at x = 95. It
            // passes 1 near x = 80, so the HDR histogram has values above white to count.
            const float v = 0.01f * std::exp2(static_cast<float>(x) / 12.0f);
            pixels.push_back({v, v * (0.6f + 0.01f * static_cast<float>(y)), v * 0.8f});
        }
    const auto image = std::make_shared<const RgbImage>(96, 64, std::move(pixels));
    zorva::develop::settings::DevelopSettings doc;
    doc.hdr().enabled = true;
    const auto settings = std::make_shared<const zorva::develop::settings::DevelopSettings>(doc);
    zp::RenderRequest request;
    request.width = 96;
    request.height = 64;
    request.exact = true;
    // Asked separately because the reporting call can fall back to the processor. The histograms
    // would then agree without the GPU having rendered anything.
    const bool on_gpu = zorva::gpu::try_render(image, {}, settings, request, nullptr).has_value();
    const auto gpu = ze::develop_reporting(image, {}, settings, request, nullptr, true);
    const auto cpu = ze::develop_reporting(image, {}, settings, request, nullptr, false);
    const auto rendition = zp::hdr_histogram(*image, {}, settings, request);
    // The parent compares this line word for word, so its prefix, order and wording must change in
    // both places together.
    std::cerr << fmt::format("histograms: gpu {} reason {} hdr bins {} the processor's {} the rendition's {}\n",
                             on_gpu, gpu->gpu_error.value_or("none"), gpu->rendered.histogram.hdr.has_value(),
                             gpu->rendered.histogram == cpu->rendered.histogram,
                             rendition && gpu->rendered.histogram == *rendition);
}

// With HDR output on, a picture the GPU rendered carries the HDR rendition's histogram, the
// same as the processor's.
TEST(RenderHistograms, AnHdrDocumentHasTheSameHistogramOnTheGpuAsOnTheProcessor) {
    // The child gets its own environment: one variable is removed and the other allows the
    // software device. The parent's process keeps its settings, so the tests that rely on a
    // refused device are not affected.
    const auto child = zorva_test::rerun_in_child("RenderHistograms.ChildComparesTheDevices",
                                                  {{"ZORVA_GPU", std::nullopt}, {"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, 2);
    ASSERT_TRUE(child.ok) << child.text;
    const auto at = child.text.find("histograms: ");
    ASSERT_NE(at, std::string::npos) << child.text;
    // The child's output also holds the test runner's text, so the line is cut out from its prefix
    // up to the line break.
    EXPECT_EQ(child.text.substr(at, child.text.find('\n', at) - at),
              "histograms: gpu true reason none hdr bins true the processor's true the rendition's true");
}

TEST_F(RenderJobs, AThrowingLoaderBecomesTheResultsError) {
    session.media.plain_loader = std::make_shared<const files::PlainLoader>(
        files::PlainLoader{[](const std::string&, std::uint64_t) -> std::expected<files::Loaded, zorva::base::ErrorCause> {
            throw std::runtime_error("bad bytes");
        }});
    auto job = *jobs().render(PhotoId{2}, 100, 100, false, true);
    // The stamp is not used for rendering. It has to come back unchanged, as do the key and the
    // photo, so that the receiver can match even a failed result to its request.
    job.stamp = 42;
    const auto key = job.key;
    auto result = std::move(job).run();
    ASSERT_FALSE(result.rendered);
    // The exception is caught inside the run and its text is appended to a fixed prefix. Its kind
    // is internal, unlike the unsupported kind a loader returns for a format it does not know.
    EXPECT_EQ(result.rendered.error().message, "the render failed unexpectedly: bad bytes");
    EXPECT_EQ(result.rendered.error().kind, zorva::base::ErrorKind::Internal);
    EXPECT_EQ(result.stamp, 42u);
    EXPECT_EQ(result.key, key);
    EXPECT_EQ(result.photo, PhotoId{2});
    EXPECT_FALSE(result.source);
    EXPECT_EQ(result.quick, ze::NOT_QUICK);
}

TEST_F(RenderJobs, WithoutALoaderAFileHasNoDecoder) {
    // A missing loader is a state the job handles: it returns an error that names the source's
    // path.
    session.media.plain_loader = nullptr;
    auto result = run(jobs().render(PhotoId{1}, 100, 100, false, true));
    ASSERT_FALSE(result.rendered);
    EXPECT_EQ(result.rendered.error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported, "no decoder available for /p/1.jpg"}));
}

TEST_F(RenderJobs, SlidesReplaceThePictureButTheCacheKeepsThePhoto) {
    auto job = std::move(*jobs().loupe(PhotoId{1}, 200, 150, true)).with_slide(std::make_shared<FakeSlide>());
    // The deferred cache survives the slide setter, unlike the proof and overlay setters. The
    // slide is composed after the photo has been rendered, so the plain picture still exists and
    // can be stored.
    const auto view = job.deferred_cache->key;
    auto result = std::move(job).run();
    ASSERT_TRUE(result.rendered);
    EXPECT_EQ(result.rendered->image.width(), 4u);
    const auto stored = session.media.preview_cache()->get(view);
    ASSERT_TRUE(stored);
    // A width of 4 would mean that the composed slide was stored under the photo's view key and
    // would later appear in the loupe.
    EXPECT_NE(stored->width(), 4u);
}

// ---- demo photos ----

TEST(DemoJobs, ADemoPhotoRendersThroughItsScene) {
    // Uses a bare session instead of the fixture: a demo source is drawn from a numbered scene and
    // needs no loader.
    ze::Session session;
    auto demo = zm::Photo::create(PhotoId{1}, zm::Source::demo(3), "demo-3.jpg", "JPG", 6000, 4000,
                                  "2026-09-28T09:30:00");
    samples::add(session, demo);
    auto result = run(ze::RenderJobs{session}.thumb(PhotoId{1}, 128));
    ASSERT_TRUE(result.rendered) << result.rendered.error();
    ASSERT_TRUE(result.source);
    // There is no file behind the picture and so no source info, although the source itself is
    // present. Its longer edge is 512 even for a thumbnail of 128.
    EXPECT_FALSE(result.source->info);
    EXPECT_EQ(std::max(result.source->picture->width(), result.source->picture->height()), 512u);

    samples::add(session, zm::Photo::create(PhotoId{2}, zm::Source::demo(99), "demo-99.jpg", "JPG", 60, 40,
                                            "2026-09-28T09:30:00"));
    // There is no scene 99. The job is still built, and the failure appears when it runs, worded
    // like the one for a file without a decoder.
    auto unknown = run(ze::RenderJobs{session}.thumb(PhotoId{2}, 128));
    ASSERT_FALSE(unknown.rendered);
    EXPECT_EQ(unknown.rendered.error().message, "no decoder available for demo:99");
}

}  // namespace
}  // namespace render_job_tests
