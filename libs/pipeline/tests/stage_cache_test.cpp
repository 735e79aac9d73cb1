/*
 * Runs a StageCache through storing, lookup, clearing and size accounting, using small images of
 * one flat colour. Images are handed over as shared pointers and matched by pointer, so a test
 * must keep its source pointer to find an entry again. The constructor's number limits how many
 * entries stay, counted from the newest. A separate slot in the same cache holds one value of a
 * caller-chosen type, and clear() empties that slot along with the entries.
 */
#include <gtest/gtest.h>

#include <memory>

#include "zorva/pipeline/stage_cache.h"

using zorva::pipeline::CacheEntry;
using zorva::pipeline::StageCache;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

std::shared_ptr<const RgbImage> image(std::size_t w, std::size_t h) {
    return std::make_shared<const RgbImage>(RgbImage::filled(w, h, Rgb{0.2f, 0.2f, 0.2f}));
}

CacheEntry entry(std::uint64_t key, std::shared_ptr<const RgbImage> source, std::shared_ptr<const RgbImage> sampled) {
    CacheEntry e;
    e.sample_key = key;
    e.source = std::move(source);
    e.sampled = std::move(sampled);
    return e;
}

TEST(StageCache, KeepsTheNewestEntriesUpToItsLimit) {
    StageCache cache(2);
    const auto src = image(4, 4);
    cache.store(entry(1, src, image(2, 2)));
    cache.store(entry(2, src, image(2, 2)));
    cache.store(entry(3, src, image(2, 2)));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_FALSE(cache.lookup(1, src));
    EXPECT_TRUE(cache.lookup(2, src));
    EXPECT_TRUE(cache.lookup(3, src));
}

TEST(StageCache, TheSameKeyAndSourceReplacesAndMovesToTheEnd) {
    StageCache cache(2);
    const auto src = image(4, 4);
    const auto newer = image(2, 2);
    cache.store(entry(1, src, image(2, 2)));
    cache.store(entry(2, src, image(2, 2)));
    // Key and source both match the first entry, so it is replaced and the size stays 2 instead of
    // entry 2 being pushed out.
    cache.store(entry(1, src, newer));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.lookup(1, src)->sampled, newer);
    // Entry 1 is now the newest: a third key drops entry 2.
    cache.store(entry(3, src, image(2, 2)));
    EXPECT_TRUE(cache.lookup(1, src));
    EXPECT_FALSE(cache.lookup(2, src));
}

TEST(StageCache, LooksUpByTheSourceObjectNotItsPixels) {
    StageCache cache(2);
    const auto a = image(4, 4), equal = image(4, 4);
    cache.store(entry(7, a, image(2, 2)));
    EXPECT_TRUE(cache.lookup(7, a));
    // equal has the same size and colour as a, so a cache that compared pixels would hit here.
    EXPECT_FALSE(cache.lookup(7, equal));
    EXPECT_FALSE(cache.lookup(8, a));
}

TEST(StageCache, AnEntryOutlivesClearForItsHolders) {
    StageCache cache(2);
    const auto src = image(4, 4);
    cache.store(entry(1, src, image(3, 2)));
    const auto held = cache.lookup(1, src);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    ASSERT_TRUE(held && held->sampled);
    EXPECT_EQ(held->sampled->width(), 3u);
    // (2, 1) is the last pixel of the 3 × 2 image, read after clear() to show that the held entry
    // still keeps its pixels alive.
    EXPECT_EQ(held->sampled->at(2, 1).r, 0.2f);
}

TEST(StageCache, BytesCountEachImageOnce) {
    StageCache cache(4);
    EXPECT_EQ(cache.bytes(), 0u);
    const auto src = image(100, 100), shared = image(10, 5), nr = image(4, 5);
    CacheEntry a = entry(1, src, shared);
    a.nr = nr;
    a.planes.log_l = std::make_shared<const Plane>(Plane::filled(10, 5, 0.0f));
    a.planes.clarity.emplace(3u, a.planes.log_l);  // the same plane in two slots
    cache.store(a);
    // Counting shared a second time would add 600 bytes to the expected 600 + 240 + 200 = 1040.
    cache.store(entry(2, src, shared));  // the sampled image of entry 1 again
    // sampled 50 px × 12, nr 20 px × 12, one plane 50 px × 4; the source not at all.
    EXPECT_EQ(cache.bytes(), 50u * 12 + 20u * 12 + 50u * 4);
}

struct Gpu {
    int frames = 0;
};
struct Other {};

TEST(StageCache, ExtensionSlotHoldsOneTypedValue) {
    StageCache cache;
    EXPECT_EQ(cache.peek_extension<Gpu>(), nullptr);
    // extension() creates the value when the slot is empty or holds another type, and otherwise
    // returns the one there; peek_extension() only looks, and gives null when the type does not
    // match.
    const auto made = cache.extension<Gpu>();
    made->frames = 4;
    EXPECT_EQ(cache.peek_extension<Gpu>(), made);
    EXPECT_EQ(cache.extension<Gpu>()->frames, 4);
    EXPECT_EQ(cache.peek_extension<Other>(), nullptr);
    cache.extension<Other>();  // another type replaces it
    EXPECT_EQ(cache.peek_extension<Gpu>(), nullptr);
    cache.clear();
    EXPECT_EQ(cache.peek_extension<Other>(), nullptr);
    EXPECT_EQ(made->frames, 4);  // a holder keeps its value
}

}  // namespace
