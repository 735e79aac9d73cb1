// The render bridge's memory rules: stage caches trimmed against the budget, variant and
// thumbnail eviction, idle release, thumbnail notes.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "fixtures/render_harness.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session/memory.h"
#include "zorva/pipeline/stage_cache.h"
#include "zorva/preview/cache.h"
#include "renderer_probe.h"

namespace zorva::ui::render {
namespace {

using testing::Harness;
using testing::job;
using testing::quick_job;

// Sizes of the stage-cache cases in units of 12 KiB: the trimming arithmetic is the same for
// any unit, and 1,000 units stand for the 1,000 MB budget.
constexpr std::uint64_t UNIT = 12 * 1024;

// A cache of the given size, made of one entry with a single-row image at 12 bytes a pixel: 1 unit
// is 1,024 pixels, or 12,288 bytes. Zero units give a cache without an entry, for the case of an
// empty one.
std::shared_ptr<pipeline::StageCache> cache_of(std::uint64_t units) {
    auto cache = std::make_shared<pipeline::StageCache>();
    if (units == 0) return cache;
    const std::size_t pixels = units * UNIT / 12;
    pipeline::CacheEntry e;
    e.sampled = std::make_shared<const raster::RgbImage>(pixels, 1, raster::PixelVec<raster::Rgb>(pixels));
    cache->store(std::move(e));
    return cache;
}

// Sets the process-wide budget for one test and puts the old one back on leaving the scope, also
// when an ASSERT returns early, so later tests see the budget they expect.
class BudgetScope {
public:
    explicit BudgetScope(std::uint64_t bytes) : before_(engine::memory::BUDGET.exchange(bytes)) {}
    ~BudgetScope() { engine::memory::BUDGET.store(before_); }

private:
    std::uint64_t before_;
};

// `cleared` names the slots whose caches must end up empty, in any order, as both lists are sorted
// before they are compared.
struct TrimCase {
    std::string name;
    std::vector<std::pair<Slot, std::uint64_t>> caches;  // units
    std::vector<Slot> cleared;
};

TEST(RenderMemory, StageCachesAreTrimmedInPassesAgainstTheBudget) {
    const BudgetScope budget(1000 * UNIT);
    // 450 units besides the region. Clearing hover and the HDR histogram leaves 200 + region: 500
    // for a region of 300, exactly 1,000 for 800, and 1,100 for 900, where the region has to go
    // too.
    const auto with_region = [](std::uint64_t region) {
        return std::vector<std::pair<Slot, std::uint64_t>>{
            {Slot::main(), 200}, {Slot::hover(), 150}, {Slot::hdr_histogram(), 100}, {Slot::region(), region}};
    };
    // In the last case 1,200 units become 1,100 without region_before and 800 without before, so
    // the region stays although it is the largest. In the empty-cache case 600 + 500 is over the
    // budget, and only `before` can give way.
    const std::vector<TrimCase> cases = {
        {"first_pass_stops_with_nothing_left", with_region(300), {Slot::hover(), Slot::hdr_histogram()}},
        {"second_pass_clears_the_region_above_the_budget", with_region(900),
         {Slot::hover(), Slot::hdr_histogram(), Slot::region()}},
        {"exactly_the_budget_keeps_the_region", with_region(800), {Slot::hover(), Slot::hdr_histogram()}},
        {"empty_caches_are_never_chosen", {{Slot::main(), 600}, {Slot::hover(), 0}, {Slot::before(), 500}}, {Slot::before()}},
        {"main_is_never_trimmed", {{Slot::main(), 5000}}, {}},
        {"second_pass_order_region_before_then_before",
         {{Slot::region_before(), 100}, {Slot::before(), 300}, {Slot::region(), 800}},
         {Slot::region_before(), Slot::before()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // Planted directly, without a render; the single poll below does the trimming.
        for (const auto& [slot, units] : c.caches) probe(h.r).stages[slot] = cache_of(units);
        h.r.poll(h.ctx, h.session);
        std::vector<Slot> cleared;
        for (const auto& [slot, units] : c.caches) {
            ASSERT_TRUE(probe(h.r).stages.contains(slot)) << "trimming clears, never removes";
            // A cache that began with 0 units is skipped, since its size cannot show whether it
            // was cleared.
            if (units > 0 && probe(h.r).stages.at(slot)->bytes() == 0) cleared.push_back(slot);
        }
        std::vector<Slot> expected = c.cleared;
        std::sort(cleared.begin(), cleared.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(cleared, expected);
        EXPECT_EQ(probe(h.r).stage_trims, expected.size());
    }
}

// The number kept is demand × 5/4 within bounds: 200 gives 250, 10 would give 12 but is raised to
// 96, and 1,000 would give 1,250 but is held to 800. The 900 textures exceed all three results, so
// each round evicts.
TEST(RenderMemory, VariantTexturesKeepAQuarterMoreThanTheDemand) {
    for (const auto& [demand, keep] : std::vector<std::pair<std::uint64_t, std::size_t>>{{10, 96}, {200, 250}, {1000, 800}}) {
        SCOPED_TRACE(demand);
        Harness h;
        for (std::uint64_t k = 1; k <= 900; ++k) {
            probe(h.r).textures.emplace(Slot::variant(k), Tex{});
            probe(h.r).variant_use[k] = k;  // key 1 the least recently used
        }
        probe(h.r).variant_demand = demand;
        h.r.poll(h.ctx, h.session);
        EXPECT_EQ(probe(h.r).textures.size(), keep);
        EXPECT_TRUE(probe(h.r).textures.contains(Slot::variant(900)));
        // The edge of the eviction, for 250 kept: keys 1 to 650 go, 651 to 900 stay.
        EXPECT_FALSE(probe(h.r).textures.contains(Slot::variant(900 - keep)));
        EXPECT_TRUE(probe(h.r).textures.contains(Slot::variant(901 - keep)));
        // The poll uses up the demand, so the next one counts from zero.
        EXPECT_EQ(probe(h.r).variant_demand, 0u);
    }
}

TEST(RenderMemory, WaitingVariantJobsLastUsedThreePollsAgoAreDropped) {
    Harness h;
    // With the only worker busy, the variant's job stays in the queue, where it can be dropped.
    h.hold_worker();
    EXPECT_EQ(h.r.variant(job(50)), nullptr);
    h.r.poll(h.ctx, h.session);
    h.r.poll(h.ctx, h.session);
    EXPECT_TRUE(probe(h.r).pool->is_queued(Slot::variant(50))) << "used two polls ago";
    h.r.poll(h.ctx, h.session);
    EXPECT_FALSE(probe(h.r).pool->is_queued(Slot::variant(50))) << "used three polls ago";
    // The request and its stamp go together with the queued job, so nothing still marks the slot
    // as being rendered.
    EXPECT_FALSE(probe(h.r).requested.contains(Slot::variant(50)));
    EXPECT_FALSE(probe(h.r).stamps.contains(Slot::variant(50)));
}

// 600 textures are exactly at the limit and all stay. With 601 everything outside the keep set
// goes, down to its 100, and not just the one in excess. Notes and waiting jobs outside the set
// are dropped in both rounds.
TEST(RenderMemory, ThumbnailEvictionDropsOutsideNotesAndJobsAndTexturesOnlyAboveTheLimit) {
    for (const std::size_t textures : {600u, 601u}) {
        SCOPED_TRACE(textures);
        Harness h;
        std::set<PhotoId> keep;
        for (std::uint64_t p = 1; p <= textures; ++p) {
            // Odd ids get a normal and even ids a quick thumbnail, so both kinds count towards the
            // limit.
            probe(h.r).textures.emplace(p % 2 ? Slot::thumb(PhotoId{p}) : Slot::thumb_quick(PhotoId{p}), Tex{});
            if (p <= 100) keep.insert(PhotoId{p});
        }
        probe(h.r).thumbs[PhotoId{1}] = ThumbNote{};
        probe(h.r).thumbs[PhotoId{500}] = ThumbNote{};
        // Keeps the three requests below waiting. They differ in what saves them: 700 has neither
        // the priority nor a place in the set, 701 has the priority, and 2 has the place in spite
        // of its low priority.
        h.hold_worker();
        h.r.request(Slot::thumb(PhotoId{700}), job(700, 700), 10);
        h.r.request(Slot::thumb(PhotoId{701}), job(701, 701), 12);
        h.r.request(Slot::thumb(PhotoId{2}), job(2, 2), 5);
        h.r.evict_thumbs(keep, 600);
        EXPECT_TRUE(probe(h.r).thumbs.contains(PhotoId{1}));
        EXPECT_FALSE(probe(h.r).thumbs.contains(PhotoId{500}));
        EXPECT_FALSE(probe(h.r).pool->is_queued(Slot::thumb(PhotoId{700})));
        EXPECT_FALSE(probe(h.r).requested.contains(Slot::thumb(PhotoId{700})));
        EXPECT_TRUE(probe(h.r).pool->is_queued(Slot::thumb(PhotoId{701}))) << "priority 12 survives";
        EXPECT_TRUE(probe(h.r).pool->is_queued(Slot::thumb(PhotoId{2}))) << "inside the keep set";
        EXPECT_EQ(probe(h.r).textures.size(), textures == 600 ? 600u : 100u);
    }
}

TEST(RenderMemory, IdleReleaseHappensOnceThreeSecondsIntoAnIdlePeriod) {
    // Static because the hook stays set after this test ends and must not count into a dead local.
    // The count may therefore start above zero, which is why `before` is subtracted.
    static std::atomic<int> releases{0};
    engine::memory::set_release_hook([] { ++releases; });
    Harness h;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock reads `now` by reference, so the test moves time by assigning to it and never
    // sleeps.
    h.r.use_clock([&] { return now; });
    const int before = releases.load();
    // Moves the clock to this many seconds after the start, polls once and gives the releases so
    // far. The times are absolute, not steps.
    const auto at = [&](double seconds) {
        now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1) +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        h.r.poll(h.ctx, h.session);
        return releases.load() - before;
    };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(2.9), 0);
    EXPECT_EQ(at(3.0), 1);
    EXPECT_EQ(at(10), 1) << "once per idle period";
    // A shown region keeps the bridge busy.
    probe(h.r).textures.emplace(Slot::region(), Tex{});
    // Nine seconds pass between these two polls without a release, as the region is still shown.
    EXPECT_EQ(at(11), 1);
    EXPECT_EQ(at(20), 1);
    h.r.release(Slot::region());
    // The new idle period begins at this poll, so its three seconds are over at 24. Counted from
    // the poll at 10, the release would already have come here.
    EXPECT_EQ(at(21), 1);
    EXPECT_EQ(at(24), 2);
}

TEST(RenderMemory, ForgetAllDropsPicturesNotesAndWaitingJobs) {
    Harness h;
    probe(h.r).embedded[PhotoId{3}] = EmbeddedNote{};
    probe(h.r).thumbs[PhotoId{3}] = ThumbNote{};
    probe(h.r).stages[Slot::main()] = cache_of(1);
    probe(h.r).textures.emplace(Slot::main(), Tex{});
    probe(h.r).variant_use[9] = 1;
    // Keeps the compare job in the queue. The holding job itself is running, not waiting, so
    // queued() can reach 0 while it still blocks.
    h.hold_worker();
    h.r.request(Slot::compare(0), job(5), 60);
    // Links the preview cache, so that forget_all() has a link to drop.
    h.r.poll(h.ctx, h.session);
    const auto stamp = probe(h.r).stamps.at(Slot::compare(0));
    h.r.forget_all();
    EXPECT_EQ(probe(h.r).pool->queued(), 0u);
    EXPECT_TRUE(probe(h.r).textures.empty() && probe(h.r).stages.empty() && probe(h.r).thumbs.empty() && probe(h.r).requested.empty() &&
                probe(h.r).stamps.empty() && !probe(h.r).cache_link);
    // The floor now lies above a stamp given out before, which sets results of that time apart
    // from those of later requests.
    EXPECT_GT(probe(h.r).stamp_floor, stamp);
    // Notes on embedded pictures and the use of variants outlast the forgetting.
    EXPECT_TRUE(probe(h.r).embedded.contains(PhotoId{3}));
    EXPECT_TRUE(probe(h.r).variant_use.contains(9));
}

TEST(RenderMemory, ANewPreviewCacheGenerationForgetsEverything) {
    Harness h;
    probe(h.r).textures.emplace(Slot::main(), Tex{});
    h.r.poll(h.ctx, h.session);
    EXPECT_TRUE(probe(h.r).textures.contains(Slot::main())) << "the first poll only links";
    // Fatal, because the next line dereferences the pointer.
    ASSERT_TRUE(h.session.media.preview_cache());
    h.session.media.preview_cache()->clear();
    h.r.poll(h.ctx, h.session);
    EXPECT_TRUE(probe(h.r).textures.empty());
}

// Stage caches get a quarter of the whole budget, 250 of 1,000 units. The two caches add up to 10
// + 5 units, and nothing is trimmed because no poll has run.
TEST(RenderMemory, TheMemoryReportCountsCachesAndTextures) {
    const BudgetScope budget(1000 * UNIT);
    Harness h;
    probe(h.r).stages[Slot::main()] = cache_of(10);
    probe(h.r).stages[Slot::hover()] = cache_of(5);
    const auto report = h.r.memory();
    EXPECT_EQ(report["stageCaches"]["budgetBytes"], 250 * UNIT);
    EXPECT_EQ(report["stageCaches"]["count"], 2);
    EXPECT_EQ(report["stageCaches"]["cpuBytes"], 15 * UNIT);
    EXPECT_EQ(report["stageCaches"]["gpuBytes"], 0);
    EXPECT_EQ(report["stageCaches"]["sharedSourceBytes"], 0);
    EXPECT_EQ(report["stageCaches"]["trimmed"], 0);
    EXPECT_EQ(report["textures"], (nlohmann::json{{"bytes", 0}, {"count", 0}, {"cpuCopyBytes", 0}}));
}

// Returns the record as the catalog holds it, looked up again after the add, because the notes are
// compared with that record. The check is an EXPECT since ASSERT cannot be used in a function that
// returns a value.
catalog::PhotoPtr add_photo(engine::Session& session, std::uint64_t id) {
    auto photo = catalog::model::Photo::create(catalog::PhotoId{id}, catalog::model::Source::demo(1), "p.jpg", "JPEG", 10,
                                               10, "2026-01-01T00:00:00");
    EXPECT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(photo)}));
    return session.library.catalog.photo(catalog::PhotoId{id});
}

TEST(RenderMemory, AThumbnailNoteGoesStaleWhenThePhotoIsEdited) {
    Harness h;
    h.latches->let_all();
    const auto photo = add_photo(h.session, 1);
    // Notes the record, the size bucket 256 and the key 70. The request below uses the same key,
    // which ties the job to the note.
    h.r.remember_thumb(h.session.library.catalog, photo, 256, 70, false);
    h.r.request(Slot::thumb(PhotoId{1}), job(70, 1), 10);
    EXPECT_TRUE(h.r.thumb_current(photo, 256, 10)) << "on its way";
    EXPECT_FALSE(h.r.thumb_current(photo, 384, 10)) << "another bucket";
    h.take_until(1);
    EXPECT_TRUE(h.r.thumb_current(photo, 256, 10)) << "shown";
    // With the note holding the record, the catalog copies it on write.
    ASSERT_TRUE(h.session.apply_system(catalog::ops::SetRating{PhotoId{1}, 3}));
    const auto edited = h.session.library.catalog.photo(PhotoId{1});
    EXPECT_NE(edited, photo);
    EXPECT_EQ(photo->rating, 0) << "the noted record never changes";
    // The id is the same but the record is a new one, so the note no longer matches, though the
    // old picture is still there.
    EXPECT_FALSE(h.r.thumb_current(edited, 256, 10));
}

TEST(RenderMemory, QuickNotesTellPendingAndFinalEmbeddedThumbnails) {
    Harness h;
    const auto photo = add_photo(h.session, 2);
    // Quick jobs stay waiting for the whole test, so every answer below comes from notes and
    // requests, not from a shown picture.
    h.hold_worker();
    h.r.remember_thumb(h.session.library.catalog, photo, 128, 80, true);
    // The note alone is not enough; the thumbnail is pending only once its job has been requested.
    EXPECT_FALSE(h.r.thumb_quick_pending(photo, 128));
    h.r.request_quick(Slot::thumb_quick(PhotoId{2}), quick_job(80, 2), 11);
    EXPECT_TRUE(h.r.thumb_quick_pending(photo, 128));
    EXPECT_TRUE(h.r.thumb_current(photo, 128, 10)) << "the quick one is on its way";

    const auto other = add_photo(h.session, 3);
    h.r.remember_embedded_thumb(h.session.library.catalog, other, 128, 90);
    EXPECT_TRUE(h.r.thumb_quick_is_final(other, 128, 11) == false) << "neither shown nor asked for";
    h.r.request_quick(Slot::thumb_quick(PhotoId{3}), quick_job(90, 3), 11);
    EXPECT_TRUE(h.r.thumb_quick_is_final(other, 128, 11));
    // The note was made for 128, so it says nothing about 256.
    EXPECT_FALSE(h.r.thumb_quick_is_final(other, 256, 11));
}

// Up to 1,024 notes nothing is removed. The ratings replace the records of photos 10 and 20, so
// adding note 1,025 drops those two and leaves 1,023.
TEST(RenderMemory, The1025thNoteRemovesNotesOfRecordsTheCatalogDropped) {
    Harness h;
    for (std::uint64_t id = 1; id <= 1024; ++id) {
        const auto photo = add_photo(h.session, id);
        h.r.remember_thumb(h.session.library.catalog, photo, 128, id, false);
    }
    ASSERT_TRUE(h.session.apply_system(catalog::ops::SetRating{PhotoId{10}, 2}));
    ASSERT_TRUE(h.session.apply_system(catalog::ops::SetRating{PhotoId{20}, 2}));
    h.r.remember_thumb(h.session.library.catalog, add_photo(h.session, 1025), 128, 1025, false);
    EXPECT_EQ(probe(h.r).thumbs.size(), 1023u);
    EXPECT_FALSE(probe(h.r).thumbs.contains(PhotoId{10}));
    EXPECT_FALSE(probe(h.r).thumbs.contains(PhotoId{20}));
    EXPECT_TRUE(probe(h.r).thumbs.contains(PhotoId{1025}));
    // None dropped: one note goes, whichever comes first.
    h.r.remember_thumb(h.session.library.catalog, add_photo(h.session, 1026), 128, 1026, false);
    h.r.remember_thumb(h.session.library.catalog, add_photo(h.session, 1027), 128, 1027, false);
    EXPECT_EQ(probe(h.r).thumbs.size(), 1024u);
    EXPECT_FALSE(probe(h.r).thumbs.contains(PhotoId{1}));
}

}  // namespace
}  // namespace zorva::ui::render
