/*
 * Exercises the preview cache through its memory store, its disk folder and the deferred writer
 * between them. Many tests turn on the generation: each lookup or write names the one it was made
 * for, and a clear moves the cache on so that older work is ignored. Deferred writes and
 * background clearings run on other threads, so tests call drain() or cleared() before they count
 * files. Disk content is checked through scan(), the counters or a second DiskCache on the same
 * folder.
 */
#include "zorva/preview/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "images.h"
#include "shared_tools.h"
#include "thread_names.h"
#include "wait_until.h"

namespace zorva::preview {
namespace {

namespace fs = std::filesystem;
using test::picture;

// 1 TiB, far above what these tests store, so nothing is evicted or pruned unless a test brings it
// about.
constexpr std::uint64_t LARGE = std::uint64_t{1} << 40;

// Spreads small test numbers over the whole key range; equal numbers give equal keys.
Hash128 key(std::uint64_t n) { return hash::Hasher128().u64(n).finish(); }

SharedImage shared(raster::Rgba8Image image) { return std::make_shared<const raster::Rgba8Image>(std::move(image)); }

// Waits until the writer thread has finished every deferred write.
void drain(const PreviewCache& cache) {
    zorva_test::wait_until([&] { return cache.pending() == 0; }, std::chrono::seconds(60), std::chrono::milliseconds(1));
    // A failed ASSERT leaves this helper, not the test that called it; the test is marked as
    // failed and runs on.
    ASSERT_EQ(cache.pending(), 0u);
}

// Waits until the disk folder's background clearing is through.
void cleared(const PreviewCache& cache) {
    ASSERT_TRUE(zorva_test::wait_until([&] { return !cache.disk()->clearing(); }, std::chrono::seconds(60),
                                       std::chrono::milliseconds(1)));
}

class PreviewCacheTest : public ::testing::Test {
protected:
    zorva_test::TempDir dir;
    // Built from `dir`, which therefore has to be declared first. The folder is not created here,
    // so tests can check whether the cache made it.
    fs::path folder = dir / "thumbs";
};

TEST_F(PreviewCacheTest, FreshCacheIsEmptyAtGenerationZero) {
    const auto cache = PreviewCache::memory(1000);
    EXPECT_EQ(cache->generation(), 0u);
    EXPECT_EQ(cache->mem_usage(), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_FALSE(cache->oldest_tick());
    EXPECT_FALSE(cache->evict_oldest());
    EXPECT_FALSE(cache->get(key(1)));
}

TEST_F(PreviewCacheTest, EntryCostIsFourBytesAPixelPlus64) {
    // 4096 * 4096 * 4 = 67,108,864, plus 64.
    EXPECT_EQ(image_cost(raster::Rgba8Image::zeroed(4096, 4096)), 67'108'928u);
    EXPECT_EQ(image_cost(raster::Rgba8Image::zeroed(3, 2)), 88u);
    const auto cache = PreviewCache::memory(LARGE);
    cache->put_at(0, key(1), shared(picture(10, 10)));
    cache->put_at(0, key(2), shared(picture(5, 4)));
    EXPECT_EQ(cache->mem_usage(), (std::pair<std::size_t, std::size_t>{2, 400 + 64 + 80 + 64}));
}

// The cap is inclusive: pending bytes and the new cost together may equal PENDING_LIMIT, which is
// 134,217,728. The last case would wrap to 0 with a plain addition and seem to fit.
TEST_F(PreviewCacheTest, BacklogArithmetic) {
    const struct {
        const char* name;
        std::uint64_t pending;
        std::uint64_t cost;
        bool fits;
    } cases[] = {
        {"just_over_the_cap", 67'108'864, 67'108'928, false},
        {"sum_equal_to_the_cap", 67'108'800, 67'108'928, true},
        {"a_byte_over_the_cap", 67'108'801, 67'108'928, false},
        {"one_image_over_the_cap", 0, 134'217'729, false},
        {"saturating", ~std::uint64_t{0}, 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(fits_backlog(c.pending, c.cost), c.fits) << c.name;
    EXPECT_EQ(67'108'800u + 67'108'928u, PENDING_LIMIT);
}

TEST_F(PreviewCacheTest, GenerationsAdvanceAndWrapBeforeTheRetiredValue) {
    EXPECT_EQ(next_generation(5), 6u);
    // RETIRED marks a cache that has been shut off, so counting must never arrive at it; the value
    // before it goes on to 0.
    EXPECT_EQ(next_generation(RETIRED - 1), 0u);
    EXPECT_EQ(next_generation(RETIRED - 2), RETIRED - 1);
    const auto cache = PreviewCache::memory(LARGE);
    for (int i = 0; i < 5; ++i) cache->clear();
    EXPECT_EQ(cache->generation(), 5u);
    cache->clear();
    EXPECT_EQ(cache->generation(), 6u);
}

TEST_F(PreviewCacheTest, StaleGenerationsAndRetiredCachesStoreNothing) {
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    cache->clear();  // generation 1
    cache->put_at(0, key(1), shared(picture(8, 8)));
    cache->put_deferred_at(0, key(2), shared(picture(8, 8)));
    // Generation 7 has not been reached yet; a write must match the current generation, so a
    // number ahead is refused like one behind.
    cache->put_deferred_at(7, key(3), shared(picture(8, 8)));
    drain(*cache);
    EXPECT_EQ(cache->mem_usage().first, 0u);
    EXPECT_EQ(cache->disk()->scan().size(), 0u);
    EXPECT_FALSE(cache->get_at(0, key(1)));

    cache->put_at(1, key(4), shared(picture(8, 8)));
    EXPECT_TRUE(cache->get(key(4)));
    EXPECT_FALSE(cache->get_at(0, key(4)));  // a job built before the clear finds nothing
    cache->retire();
    EXPECT_EQ(cache->generation(), RETIRED);
    EXPECT_FALSE(cache->get(key(4)));
    EXPECT_FALSE(cache->get_at(1, key(4)));
    // Naming the retired value itself does not open the cache again, although it equals
    // generation().
    EXPECT_FALSE(cache->get_at(RETIRED, key(4)));
    cache->put_at(1, key(5), shared(picture(8, 8)));
    cache->put_deferred_at(1, key(6), shared(picture(8, 8)));
    cache->put_at(RETIRED, key(7), shared(picture(8, 8)));
    drain(*cache);
    EXPECT_EQ(cache->mem_usage().first, 0u);
    EXPECT_EQ(cache->disk()->scan().size(), 1u);  // key 4 only: retiring leaves the disk alone
}

TEST_F(PreviewCacheTest, ClearEmptiesMemoryAndDiskButNotWhenRetired) {
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    cache->put_at(0, key(1), shared(picture(8, 8)));
    ASSERT_EQ(cache->disk()->scan().size(), 1u);
    cache->clear();
    EXPECT_EQ(cache->mem_usage().first, 0u);
    // The old file is no longer found at once; it goes in the background.
    EXPECT_FALSE(cache->get(key(1)));
    EXPECT_FALSE(cache->get_at(0, key(1)));
    cache->put_at(1, key(2), shared(picture(8, 8)));
    cleared(*cache);
    EXPECT_EQ(cache->disk()->scan().size(), 1u);
    // Drops the picture from memory, so the lookup that follows can be answered just from disk.
    ASSERT_TRUE(cache->evict_oldest());
    EXPECT_TRUE(cache->get(key(2)));  // from disk: the new generation's write was kept

    cache->retire();
    // On a retired cache this must neither change the generation nor touch the one file left.
    cache->clear();
    EXPECT_EQ(cache->generation(), RETIRED);
    EXPECT_EQ(cache->disk()->scan().size(), 1u);
}

TEST_F(PreviewCacheTest, MemoryClearKeepsTheDiskFilesFindable) {
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    cache->put_at(0, key(1), shared(picture(8, 8)));
    cache->put_deferred_at(0, key(2), shared(picture(8, 8)));
    drain(*cache);
    ASSERT_EQ(cache->mem_usage().first, 2u);
    cache->clear_memory();
    EXPECT_EQ(cache->generation(), 1u);
    EXPECT_EQ(cache->mem_usage(), (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_FALSE(cache->disk()->clearing());
    EXPECT_EQ(cache->disk()->scan().size(), 2u);
    // A job built before finds and stores nothing; the new generation reads the old files.
    EXPECT_FALSE(cache->get_at(0, key(1)));
    // Generation 0 is over, so this picture reaches neither store and the file count stays at 2.
    cache->put_at(0, key(3), shared(picture(8, 8)));
    EXPECT_EQ(cache->disk()->scan().size(), 2u);
    EXPECT_TRUE(cache->get(key(1)));
    EXPECT_TRUE(cache->get(key(2)));
    // Keys 1 and 2, brought back into memory by the two lookups; key 3 was refused.
    EXPECT_EQ(cache->mem_usage().first, 2u);

    cache->retire();
    cache->clear_memory();
    EXPECT_EQ(cache->generation(), RETIRED);
}

// A thumbnail of an earlier version is renamed before it is decoded: once its new name shows,
// the read is decoding a large picture, which takes a while.
TEST_F(PreviewCacheTest, AClearDoesNotWaitForADiskReadUnderWay) {
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    const auto legacy = cache->disk()->named(key(1), "jpg");
    // The picture is large so that its decoding outlasts the clear() below, and it has the legacy
    // extension so that the rename shows when the read has begun.
    test::write_file(legacy, *disk::DiskCache::encode_jpeg(picture(6000, 4000)));
    std::atomic<bool> read{false};
    SharedImage got;
    std::thread reader([&] {
        got = cache->get_at(0, key(1));
        read = true;
    });
    const bool decoding = zorva_test::wait_until([&] { return fs::exists(cache->disk()->named(key(1), "bnthumb")); },
                                                 std::chrono::seconds(60), std::chrono::milliseconds(1));
    cache->clear();
    // Sampled before the join, after which `read` is true in any case.
    const bool before_the_read = !read;
    reader.join();
    // Checked after the join: an ASSERT returns from the test at once, and destroying a
    // std::thread that is still joinable ends the program.
    ASSERT_TRUE(decoding);
    EXPECT_TRUE(before_the_read) << "the clear waited for the disk read";
    // What the read found was of the generation before: neither answered nor kept.
    EXPECT_FALSE(got);
    EXPECT_EQ(cache->mem_usage().first, 0u);
    EXPECT_FALSE(cache->get(key(1)));
    cleared(*cache);
    EXPECT_TRUE(cache->disk()->scan().empty());
}

// A disk read under way (a large thumbnail of an earlier version being decoded) holds up no
// memory hit, fill or clear on other threads.
TEST_F(PreviewCacheTest, ADiskReadUnderWayHoldsUpNoHitNorFill) {
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    const auto small = shared(picture(8, 8));
    cache->put_at(0, key(2), small);
    test::write_file(cache->disk()->named(key(1), "jpg"), *disk::DiskCache::encode_jpeg(picture(6000, 4000)));
    std::atomic<bool> read{false};
    SharedImage got;
    // Keeps one thread decoding while this one does a hit, a fill and another hit; if any of them
    // waited for the read, `read` would be true by the time it is sampled.
    std::thread reader([&] {
        got = cache->get_at(0, key(1));
        read = true;
    });
    const bool decoding = zorva_test::wait_until([&] { return fs::exists(cache->disk()->named(key(1), "bnthumb")); },
                                                 std::chrono::seconds(60), std::chrono::milliseconds(1));
    const auto hit = cache->get_at(0, key(2));
    cache->put_at(0, key(3), shared(picture(8, 8)));
    const auto filled = cache->get_at(0, key(3));
    const bool before_the_read = !read;
    reader.join();
    ASSERT_TRUE(decoding);
    EXPECT_TRUE(before_the_read) << "the hit or the fill waited for the disk read";
    EXPECT_EQ(hit, small) << "a hit is the stored picture itself";
    EXPECT_TRUE(filled);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width(), 6000u);
    // Compares the pointers, so a second decoding with equal pixels would fail here.
    EXPECT_EQ(cache->get_at(0, key(1)), got) << "a disk hit is shared from memory after";
}

// 100 * 100 * 4 + 64 = 40,064 bytes against a budget of 1000: the older entry goes, but the newest
// is kept, however large it is.
TEST_F(PreviewCacheTest, AnEntryOverTheWholeBudgetStaysAsTheOnlyOne) {
    const auto cache = PreviewCache::memory(1000);
    cache->put_at(0, key(1), shared(picture(4, 4)));
    cache->put_at(0, key(2), shared(picture(100, 100)));
    EXPECT_EQ(cache->mem_usage(), (std::pair<std::size_t, std::size_t>{1, 40'064}));
    EXPECT_TRUE(cache->get(key(2)));
}

TEST_F(PreviewCacheTest, MemoryBudgetEvictsTheLeastRecentlyUsed) {
    const auto cache = PreviewCache::memory(LARGE);
    for (std::uint64_t k = 1; k <= 4; ++k) cache->put_at(0, key(k), shared(picture(4, 4)));
    // Using key 2 makes it the newest, so the order of eviction becomes 1, 3, 4, 2.
    ASSERT_TRUE(cache->get(key(2)));
    const auto oldest = cache->oldest_tick();
    ASSERT_TRUE(oldest);
    // A 4 x 4 picture costs 64 + 64 bytes; the call returns the cost it freed.
    EXPECT_EQ(cache->evict_oldest(), 128u);  // key 1
    EXPECT_FALSE(cache->get(key(1)));
    EXPECT_GT(*cache->oldest_tick(), *oldest);
    // Even a budget of zero leaves one entry, the most recently used.
    cache->set_mem_budget(0);
    EXPECT_EQ(cache->mem_usage().first, 1u);
    EXPECT_TRUE(cache->get(key(2)));  // the most recently used one stays
}

TEST_F(PreviewCacheTest, DiskHitIsPromotedToMemory) {
    {
        // This cache is gone at the end of the block, so the next one starts with empty memory and
        // has just the file to read from.
        const auto writer = PreviewCache::with_disk(LARGE, folder, LARGE);
        writer->put_at(0, key(1), shared(picture(30, 20)));
    }
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    const auto first = cache->get(key(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 30u);
    EXPECT_EQ(cache->disk()->hits(), 1u);
    EXPECT_EQ(cache->mem_usage(), (std::pair<std::size_t, std::size_t>{1, 30 * 20 * 4 + 64}));
    const auto second = cache->get(key(1));
    EXPECT_EQ(second, first);  // the same shared picture, from memory
    // Still 1: the second lookup did not reach the disk.
    EXPECT_EQ(cache->disk()->hits(), 1u);
    EXPECT_FALSE(cache->get(key(2)));
    EXPECT_EQ(cache->disk()->misses(), 1u);
}

TEST_F(PreviewCacheTest, DeferredWritesLandInPutOrder) {
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    const raster::Rgba8 colours[] = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}, {200, 200, 0, 255}};
    for (int round = 0; round < 20; ++round) {
        // Four writes to one key in a row; if the writer took them out of order, another colour
        // than the last would stay on disk.
        for (const auto& c : colours) cache->put_deferred_at(0, key(1), shared(test::flat(16, 16, c)));
        cache->put_deferred_at(0, key(100 + static_cast<std::uint64_t>(round)), shared(picture(16, 16)));
    }
    // Memory has the last picture at once.
    EXPECT_EQ(cache->get(key(1))->pixels()[0], colours[3]);
    drain(*cache);
    // A separate object reads the file, so the answer cannot come from the first cache's memory.
    const auto on_disk = disk::DiskCache(folder, LARGE).get(key(1));
    ASSERT_TRUE(on_disk);
    // JPEG is lossy, so the colours are compared with a tolerance.
    EXPECT_LT(test::rgb_difference(*on_disk, test::flat(16, 16, colours[3])), 3.0);
    // Key 1 and the twenty keys from 100 to 119. The write counter also includes the overwritten
    // ones: 20 rounds of 4 + 1.
    EXPECT_EQ(cache->disk()->scan().size(), 21u);
    EXPECT_EQ(cache->disk()->writes(), 20u * 5);
}

TEST_F(PreviewCacheTest, WritesOverTheBacklogCapStayInMemoryOnly) {
    const auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
    // 6,000 x 6,000 pixels cost more than the whole backlog allows.
    cache->put_deferred_at(0, key(1), shared(raster::Rgba8Image::zeroed(6000, 6000)));
    EXPECT_EQ(cache->pending(), 0u);
    EXPECT_TRUE(cache->get(key(1)));
    // Since nothing was written, not even the root was made.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PreviewCacheTest, MemoryOnlyCacheNeverStartsAWriter) {
    const auto cache = PreviewCache::memory(LARGE);
    cache->put_deferred_at(0, key(1), shared(picture(8, 8)));
    EXPECT_EQ(cache->pending(), 0u);
    EXPECT_TRUE(cache->get(key(1)));
}

// The cache goes when its owners let go, with writes still queued: it waits for them, so
// every one lands whole and no writer thread is left (a writer outliving the process's
// statics once aborted test programs at their exit).
TEST_F(PreviewCacheTest, DroppingTheCacheWithWritesQueuedFinishesThem) {
    for (int round = 0; round < 20; ++round) {
        auto cache = PreviewCache::with_disk(LARGE, folder, LARGE);
        for (std::uint64_t k = 0; k < 8; ++k) cache->put_deferred_at(0, key(k), shared(picture(64, 64)));
        // Drops the only owner while writes may still be queued.
        cache.reset();
        // Linux keeps at most 15 characters of a thread name, which is the length of this one.
        EXPECT_EQ(zorva_test::threads_named("zorva-preview-w"), 0) << "round " << round;
    }
    disk::DiskCache check(folder, LARGE);
    // Each round writes the same eight keys, so the files are replaced and do not add up.
    EXPECT_EQ(check.scan().size(), 8u);
    for (const auto& f : check.scan()) {
        EXPECT_EQ(f.path.extension(), ".bnthumb");
        EXPECT_TRUE(check.get(*disk::DiskCache::key_of(f.path)));
    }
}

TEST_F(PreviewCacheTest, ConcurrentReadersWritersAndClears) {
    // The budget of 131,072 bytes holds seven of these pictures at 16,448 each, fewer than the ten
    // keys in use, so eviction happens along with the clears.
    const auto cache = PreviewCache::with_disk(64 * 64 * 4 * 8, folder, LARGE);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::uint64_t i = 0; i < 40; ++i) {
                // Read once and used for both the lookup and the write: if a clear comes in
                // between, the write is refused as stale.
                const std::uint64_t g = cache->generation();
                const Hash128 k = key(i % 10);
                if (!cache->get_at(g, k)) {
                    if (t % 2 == 0) cache->put_at(g, k, shared(picture(64, 64, static_cast<std::uint8_t>(i))));
                    else cache->put_deferred_at(g, k, shared(picture(64, 64, static_cast<std::uint8_t>(i))));
                }
                if (t == 0 && i % 13 == 0) cache->clear();
                if (t == 1 && i % 7 == 0) cache->evict_oldest();
            }
        });
    }
    // Destroying the jthreads joins them, so no further write is queued when drain() begins.
    threads.clear();
    drain(*cache);
    // The outcome depends on timing, so just a bound is checked: there are ten different keys.
    EXPECT_LE(cache->mem_usage().first, 10u);
}

}  // namespace
}  // namespace zorva::preview
