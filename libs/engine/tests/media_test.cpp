/*
 * Checks which pictures stay in memory and which are evicted, and when the cache of rendered
 * previews is replaced. The first two tests use MediaCache alone; the source tests go through
 * Caches, which puts a decoded source into its level's store and then has MediaCache apply one
 * budget across the stores and the rendered previews. Picture sizes are chosen so that a given
 * insertion crosses a limit. Recency follows from the order of insertions and lookups, so moving a
 * line can change which entry is evicted.
 */
#include <gtest/gtest.h>

#include "shared_tools.h"
#include "zorva/engine/files/media.h"
#include "zorva/engine/session/memory.h"
#include "zorva/pipeline/local_tone.h"
#include "zorva/preview/cache.h"

namespace {

using zorva::engine::MediaCache;
namespace memory = zorva::engine::memory;

TEST(MediaCache, StartsWithAMemoryOnlyPreviewCache) {
    const MediaCache media;
    const auto& cache = media.preview_cache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->disk(), nullptr);
    EXPECT_EQ(cache->generation(), 0u);
    // Half of the memory budget goes to the caches; thumbnails may use that same half, but no more
    // than their own cap.
    EXPECT_EQ(media.cache_budget(), memory::budget() / 2);
    EXPECT_EQ(media.thumbnail_bytes(), std::min(memory::budget() / 2, zorva::engine::SourceCache::THUMBNAIL_CAP));
    EXPECT_FALSE(zorva::engine::SourceCache{}.smart_previews_dir);
}

TEST(MediaCache, AttachingADiskCacheRetiresTheOneJobsStillHold) {
    const zorva_test::TempDir temp;
    MediaCache media;
    // Held by value, as a running job would hold it, so it still refers to the old cache after the
    // replacement.
    const auto first = media.preview_cache();
    media.attach_disk_cache(temp / "thumbs", 1 << 20);
    // Whoever still holds the old cache can tell from its generation that it has been replaced.
    EXPECT_EQ(first->generation(), zorva::preview::RETIRED);
    const auto second = media.preview_cache();
    ASSERT_NE(second->disk(), nullptr);
    EXPECT_EQ(second->disk()->root(), temp / "thumbs");
    EXPECT_EQ(second->disk()->budget(), 1u << 20);
    EXPECT_EQ(second->generation(), 0u);

    // The same folder: only the disk budget changes.
    media.set_disk_cache_bytes(temp / "thumbs", 2 << 20);
    // The same pointer, so jobs that hold this cache are not cut off by a mere change of size.
    EXPECT_EQ(media.preview_cache(), second);
    EXPECT_EQ(second->disk()->budget(), 2u << 20);
    EXPECT_EQ(second->generation(), 0u);

    // Another folder: a new cache, the old one retired.
    media.set_disk_cache_bytes(temp / "other", 3 << 20);
    EXPECT_NE(media.preview_cache(), second);
    EXPECT_EQ(second->generation(), zorva::preview::RETIRED);
    EXPECT_EQ(media.preview_cache()->disk()->root(), temp / "other");
}

}  // namespace

namespace {

using zorva::catalog::model::PhotoId;
using zorva::engine::DecodedSource;
using zorva::engine::Level;
using zorva::engine::SourceCache;
using zorva::raster::RgbImage;

using memory::MIB;

// Only the dimensions matter to these tests, so the pixels are all default values.
DecodedSource source_of(std::size_t width, std::size_t height) {
    DecodedSource s;
    s.picture = std::make_shared<const RgbImage>(RgbImage::filled(width, height, {}));
    return s;
}

// The expected charge in bytes, written out here so that the tests don't take it from the code
// they check. A 1000 by 1000 source comes to 12,002,128 and a 500 by 500 one to 3,002,128.
std::size_t cost_of(std::size_t width, std::size_t height) { return 2128 + 12 * width * height; }

void put_rendered(MediaCache& media, std::uint64_t key, std::size_t side) {
    // The put names the cache's current generation. A picture of side 1000 takes about 4,000,000
    // bytes, four for each pixel.
    const auto& cache = media.preview_cache();
    cache->put_at(cache->generation(), zorva::preview::Hash128{{key, 0}},
                  std::make_shared<const zorva::raster::Rgba8Image>(zorva::raster::Rgba8Image::filled(side, side, {})));
}

// Which of photos 1..n are cached at `level`.
std::vector<std::uint64_t> held(const SourceCache& sources, Level level, std::uint64_t n = 40) {
    // Asks with has_source, because get_source would mark each entry as used and so change what
    // the next insertion evicts. Ids above n are not seen.
    std::vector<std::uint64_t> out;
    for (std::uint64_t id = 1; id <= n; ++id)
        if (sources.has_source(PhotoId{id}, level)) out.push_back(id);
    return out;
}

// A library's sources beside the media cache, filled as the session fills them: each source
// within its level's capacity, then the budget over both.
struct Caches {
    // Must stay ahead of sources: members are initialised in the order of their declaration, and
    // the store takes its thumbnail capacity from media.
    MediaCache media;
    SourceCache sources{media.thumbnail_bytes()};

    void insert(std::uint64_t id, Level level, DecodedSource source) {
        // The level's own capacity applies first, inside the insertion; the shared budget then
        // works on what is left.
        sources.insert_source(PhotoId{id}, level, std::move(source));
        media.enforce_budget(sources);
    }
    // The budget is applied again at once, since a full that leaves the screen starts to count
    // towards it.
    void on_screen(std::optional<PhotoId> photo) {
        sources.set_on_screen(photo);
        media.enforce_budget(sources);
    }
};

TEST(DecodedSource, CostCountsPicturesTwinAndLocalTone) {
    EXPECT_EQ(source_of(300, 200).cost(), cost_of(300, 200));
    EXPECT_EQ(DecodedSource{}.cost(), 2128u);

    DecodedSource twinned = source_of(300, 200);
    // The twin points at the same picture object, yet adds 24 bytes a pixel: 1,440,000 on top of
    // the 722,128 for the source alone.
    twinned.twin = std::make_shared<zorva::engine::Twin>();
    twinned.twin->picture = twinned.picture;
    EXPECT_EQ(twinned.cost(), cost_of(300, 200) + 24 * 300 * 200);

    DecodedSource toned = source_of(10, 10);
    auto tone = std::make_shared<zorva::pipeline::local_tone::LocalTone>();
    // 1000 gains of four bytes each make up the 4000 expected below.
    tone->map.gains.assign(1000, 1.0f);
    toned.info = zorva::pipeline::SourceInfo{};
    toned.info->local_tone = tone;
    EXPECT_EQ(toned.cost(), cost_of(10, 10) + 4000);
}

// Facts the source has of its own win, such as the temperature 4321 over 5000. The white balance
// and look flags come from the record, and so does the long side while the source has none: 6000
// at first, 3000 once it is set.
TEST(DecodedSource, InfoOrTakesTheRecordsWhiteBalanceRulesAndFullSide) {
    zorva::pipeline::SourceInfo record;
    record.full_long_side = 6000;
    record.relative_wb = true;
    record.fitted_look = true;
    record.as_shot_temp = 5000;

    DecodedSource loaded = source_of(4, 4);
    loaded.info = zorva::pipeline::SourceInfo{};
    loaded.info->as_shot_temp = 4321;
    loaded.info->raw = true;
    const auto mixed = loaded.info_or(record);
    EXPECT_EQ(mixed.as_shot_temp, 4321);
    EXPECT_TRUE(mixed.raw);
    EXPECT_EQ(mixed.full_long_side, 6000u);
    EXPECT_TRUE(mixed.relative_wb);
    EXPECT_TRUE(mixed.fitted_look);

    loaded.info->full_long_side = 3000;
    EXPECT_EQ(loaded.info_or(record).full_long_side, 3000u);

    // Without facts of its own the record stands, with the source's camera tone.
    DecodedSource smart = source_of(4, 4);
    // Both coordinates rise from knot to knot, starting at (0.03125, 0).
    zorva::pipeline::tone::CameraTone::Knots knots{};
    for (std::size_t i = 0; i < knots.size(); ++i)
        knots[i] = {static_cast<float>(i + 1) / 32.0f, static_cast<float>(i) / 64.0f};
    smart.camera_tone = zorva::pipeline::tone::CameraTone::make(knots);
    // Without this check, a rejected curve would let the comparison below pass with two empty
    // values.
    ASSERT_TRUE(smart.camera_tone);
    const auto from_record = smart.info_or(record);
    EXPECT_EQ(from_record.as_shot_temp, 5000);
    EXPECT_EQ(from_record.camera_tone, smart.camera_tone);
    EXPECT_EQ(source_of(4, 4).info_or(record).camera_tone, std::nullopt);
}

TEST(Sources, LevelCapacities) {
    Caches c;
    // Preview capacity 0 keeps 4.
    for (std::uint64_t id = 1; id <= 5; ++id) c.insert(id, Level::Preview, source_of(8, 8));
    EXPECT_EQ(held(c.sources, Level::Preview), (std::vector<std::uint64_t>{2, 3, 4, 5}));
    // Inserting a photo again leaves one entry, the newer one.
    c.insert(2, Level::Preview, source_of(9, 9));
    EXPECT_EQ(c.sources.usage().previews.count, 4u);
    EXPECT_EQ(c.sources.get_source(PhotoId{2}, Level::Preview)->picture->width(), 9u);
    // From oldest to newest the previews are now 3, 4, 5, 2, as photo 2 was inserted again and
    // then read. With room for two, the arrival of 6 leaves 2 and 6.
    c.sources.set_preview_capacity(2);
    c.insert(6, Level::Preview, source_of(8, 8));
    // Photo 2 was used last, so 3 and 4 went.
    EXPECT_EQ(held(c.sources, Level::Preview), (std::vector<std::uint64_t>{2, 6}));

    c.insert(1, Level::Full, source_of(8, 8));
    c.insert(2, Level::Full, source_of(8, 8));
    // Until a capacity is set, one full is kept, so the second replaces the first.
    EXPECT_EQ(held(c.sources, Level::Full), (std::vector<std::uint64_t>{2}));
    c.sources.set_full_capacity(3);
    c.insert(3, Level::Full, source_of(8, 8));
    c.insert(4, Level::Full, source_of(8, 8));
    EXPECT_EQ(held(c.sources, Level::Full), (std::vector<std::uint64_t>{2, 3, 4}));
    // Asking whether a source is there does not make it recent; getting it does.
    EXPECT_TRUE(c.sources.has_source(PhotoId{2}, Level::Full));
    ASSERT_TRUE(c.sources.get_source(PhotoId{3}, Level::Full));
    // Lowering the capacity evicts at once, without waiting for an insertion, and 0 still keeps
    // one. Photo 3 stays because the lookup above made it newer than 4.
    c.sources.set_full_capacity(0);
    EXPECT_EQ(held(c.sources, Level::Full), (std::vector<std::uint64_t>{3}));
}

TEST(Sources, ThumbnailsGoOldestFirstAndTheBudgetBindsEvenALoneOne) {
    Caches c;
    c.media.set_memory_budget(64 * MIB, c.sources);  // thumbnails: 32 MiB, like the cache budget
    c.insert(1, Level::Thumbnail, source_of(1000, 1000));
    c.insert(2, Level::Thumbnail, source_of(1000, 1000));
    EXPECT_EQ(held(c.sources, Level::Thumbnail), (std::vector<std::uint64_t>{1, 2}));
    // Two thumbnails take 24,004,256 of 33,554,432 bytes and a third would pass that. This lookup
    // makes 1 the newer of the two, so 2 is the one to go.
    ASSERT_TRUE(c.sources.get_source(PhotoId{1}, Level::Thumbnail));
    c.insert(3, Level::Thumbnail, source_of(1000, 1000));
    EXPECT_EQ(held(c.sources, Level::Thumbnail), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(c.sources.usage().thumbnails.bytes, 2 * cost_of(1000, 1000));
    // 36 MB: the thumbnail capacity keeps it alone, the cache budget (the same 32 MiB here)
    // has only it to evict.
    c.insert(4, Level::Thumbnail, source_of(3000, 1000));
    // The lone thumbnail costs 36,002,128 bytes, more than the whole cache budget, and thumbnails
    // have no exemption like that of the newest preview.
    EXPECT_EQ(held(c.sources, Level::Thumbnail), std::vector<std::uint64_t>{});
    EXPECT_EQ(c.sources.usage().thumbnails.bytes, 0u);
    // A miss is empty.
    EXPECT_FALSE(c.sources.get_source(PhotoId{1}, Level::Thumbnail));
    EXPECT_FALSE(c.sources.get_source(PhotoId{3}, Level::Preview));
}

TEST(Sources, TheBudgetEvictsAcrossTheStoresAndThePreviewCacheByRecency) {
    Caches c;
    c.media.set_memory_budget(64 * MIB, c.sources);  // cache budget 32 MiB, preview cache 8 MiB
    ASSERT_EQ(c.media.cache_budget(), 32 * MIB);
    // The reference stays valid because nothing in this test attaches a disk cache, which would
    // replace the object.
    const auto& rendered = *c.media.preview_cache();

    // These four add up to about 31.0 MB, just below the limit of 33.55 MB, so nothing is evicted
    // yet. Their order here is the order in which they will go.
    c.insert(1, Level::Thumbnail, source_of(500, 500));  // 3.0 MB
    put_rendered(c.media, 7, 1000);                                           // 4.0 MB
    c.insert(10, Level::Full, source_of(1000, 1000));   // 12.0 MB
    c.insert(20, Level::Preview, source_of(1000, 1000));
    EXPECT_EQ(held(c.sources, Level::Thumbnail), (std::vector<std::uint64_t>{1}));

    // 34 MB: the oldest of all, the thumbnail, goes.
    c.insert(2, Level::Thumbnail, source_of(500, 500));
    EXPECT_EQ(held(c.sources, Level::Thumbnail), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(rendered.mem_usage().first, 1u);

    // 43 MB: the rendered picture, then the full go; the older preview, newer than both, stays.
    c.insert(21, Level::Preview, source_of(1000, 1000));
    // Dropping the rendered picture brings 43.0 MB down to 39.0, still too much; dropping the full
    // as well gives 27.0, and eviction stops there.
    EXPECT_EQ(rendered.mem_usage().first, 0u);
    EXPECT_EQ(held(c.sources, Level::Full), std::vector<std::uint64_t>{});
    EXPECT_EQ(held(c.sources, Level::Preview), (std::vector<std::uint64_t>{20, 21}));
    EXPECT_EQ(held(c.sources, Level::Thumbnail), (std::vector<std::uint64_t>{2}));

    const auto use = c.sources.usage();
    EXPECT_EQ(use.thumbnails.bytes, cost_of(500, 500));
    EXPECT_EQ(use.previews.count, 2u);
    EXPECT_EQ(use.previews.bytes, 2 * cost_of(1000, 1000));
    EXPECT_EQ(use.fulls.count, 0u);
}

TEST(Sources, TheNewestPreviewAndTheOnScreenFullsSurvive) {
    Caches c;
    c.media.set_memory_budget(64 * MIB, c.sources);
    // Set before the insertion: the full's 48 MB exceed the budget, so without this it would be
    // evicted as soon as it came in.
    c.on_screen(PhotoId{10});
    c.insert(10, Level::Full, source_of(2000, 2000));  // 48 MB, not counted
    c.insert(20, Level::Preview, source_of(3000, 1000));  // 36 MB alone
    EXPECT_EQ(held(c.sources, Level::Full), (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(held(c.sources, Level::Preview), (std::vector<std::uint64_t>{20}));

    // Another preview: the older one goes, the newest stays although still over budget.
    c.insert(21, Level::Preview, source_of(3000, 1000));
    EXPECT_EQ(held(c.sources, Level::Preview), (std::vector<std::uint64_t>{21}));
    EXPECT_EQ(held(c.sources, Level::Full), (std::vector<std::uint64_t>{10}));

    // Off screen, the full counts and goes.
    c.on_screen(std::nullopt);
    // Leaving the screen is enough to evict the full, with no insertion needed. The preview stays
    // as the newest, though its 36 MB alone are over the budget.
    EXPECT_EQ(held(c.sources, Level::Full), std::vector<std::uint64_t>{});
    EXPECT_EQ(held(c.sources, Level::Preview), (std::vector<std::uint64_t>{21}));
}

TEST(Sources, ForgetDropsAPhotoAtEveryLevel) {
    Caches c;
    for (const Level level : {Level::Thumbnail, Level::Preview, Level::Full}) {
        c.insert(1, level, source_of(10, 10));
        c.insert(2, level, source_of(20, 20));
    }
    // With room for one full, the loop left just photo 2 at that level. Capacity 2 and a second
    // insertion bring photo 1 back, so that forget has something to drop at every level.
    c.sources.set_full_capacity(2);
    c.insert(1, Level::Full, source_of(10, 10));
    // The key has the same number as the forgotten photo, yet forget works on the sources alone.
    put_rendered(c.media, 1, 16);

    c.sources.forget(PhotoId{1});
    for (const Level level : {Level::Thumbnail, Level::Preview, Level::Full})
        EXPECT_EQ(held(c.sources, level), (std::vector<std::uint64_t>{2}));
    const auto use = c.sources.usage();
    EXPECT_EQ(use.thumbnails.count, 1u);
    // The two photos differ in size so that the bytes tell which one is left: 6928 for photo 2,
    // where photo 1 would give 3328.
    EXPECT_EQ(use.thumbnails.bytes, cost_of(20, 20));
    EXPECT_EQ(use.previews.bytes, cost_of(20, 20));
    EXPECT_EQ(use.fulls.bytes, cost_of(20, 20));
    // The rendered pictures stay.
    EXPECT_EQ(c.media.preview_cache()->mem_usage().first, 1u);
}

}  // namespace
