#include <gtest/gtest.h>

#include "shared_tools.h"
#include "zorva/engine/media.h"
#include "zorva/engine/memory.h"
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
    EXPECT_EQ(media.cache_budget(), memory::budget() / 2);
    EXPECT_FALSE(media.smart_previews_dir);
}

TEST(MediaCache, AttachingADiskCacheRetiresTheOneJobsStillHold) {
    const zorva_test::TempDir temp;
    MediaCache media;
    const auto first = media.preview_cache();
    media.attach_disk_cache(temp / "thumbs", 1 << 20);
    EXPECT_EQ(first->generation(), zorva::preview::RETIRED);
    const auto second = media.preview_cache();
    ASSERT_NE(second->disk(), nullptr);
    EXPECT_EQ(second->disk()->root(), temp / "thumbs");
    EXPECT_EQ(second->disk()->budget(), 1u << 20);
    EXPECT_EQ(second->generation(), 0u);

    // The same folder: only the disk budget changes.
    media.set_disk_cache_bytes(temp / "thumbs", 2 << 20);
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
