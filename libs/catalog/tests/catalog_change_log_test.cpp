// The change log and the photo queries that follow it, across batches of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include "catalog_samples.h"
#include "zorva/catalog/model/photo_id_set.h"

namespace zorva_test {
namespace {

using zc::Aspects;
namespace zq = zorva::catalog::query;

TEST(CatalogChangeLog, AnswersForTheCountersItKnows) {
    zc::Catalog fresh;
    // Asking from the present counter is a known answer, namely that nothing changed. An empty
    // optional means that the log can't tell, as for counter 1, which lies ahead of the catalog.
    EXPECT_EQ(fresh.aspects_since(0), std::optional(Aspects{}));
    EXPECT_EQ(fresh.touched_since(0), std::optional(std::vector<zm::PhotoId>{}));
    EXPECT_EQ(fresh.aspects_since(1), std::nullopt);

    // Going through a snapshot gives a catalog whose counter starts at 0 and whose log does not
    // hold the five additions. The rating below is thus change 1 and the flag change 2.
    auto c = *zc::Catalog::from_snapshot(catalog_with_photos({1, 2, 3, 4, 5}).to_snapshot());
    must_apply(c, zo::SetRating{zm::PhotoId{5}, 2});
    must_apply(c, zo::SetFlag{zm::PhotoId{3}, zm::Flag::Pick});
    EXPECT_EQ(c.aspects_since(0), std::optional(Aspects{Aspects::RATING | Aspects::FLAG}));
    EXPECT_EQ(c.aspects_since(1), std::optional(Aspects{Aspects::FLAG}));
    EXPECT_EQ(c.aspects_since(2), std::optional(Aspects{}));
    // The ids come back in ascending order, not in the order of the changes: photo 5 was touched
    // first.
    EXPECT_EQ(c.touched_since(0), std::optional(std::vector{zm::PhotoId{3}, zm::PhotoId{5}}));

    must_apply(c, zo::SetLabel{zm::PhotoId{1}, zm::ColorLabel::Red});
    must_apply(c, zo::AddAlbum{plain_album(1, "a")});
    // Adding the album was change 4 and can't be put down to particular photos. Any question from
    // before it has no answer, while from 4 onwards the log knows again.
    EXPECT_EQ(c.aspects_since(3), std::nullopt);
    EXPECT_EQ(c.aspects_since(0), std::nullopt);
    EXPECT_EQ(c.aspects_since(4), std::optional(Aspects{}));
    must_apply(c, zo::SetDeleted{zm::PhotoId{2}, true});
    // Deleting counts as a change to every aspect.
    EXPECT_EQ(c.aspects_since(4), std::optional(Aspects{Aspects::ALL}));
}

TEST(CatalogChangeLog, RefusedOperationsStillLeaveTheirTouch) {
    zc::Catalog c = catalog_with_photos({1});
    const std::uint64_t at = c.op_count();
    // The touch is logged before the operation is found to fail. It carries the counter the
    // operation would have had, and as the count does not move, the next successful change gets
    // the same one.
    ASSERT_FALSE(c.apply(zo::SetLabel{zm::PhotoId{9}, zm::ColorLabel::Red}));
    must_apply(c, zo::SetRating{zm::PhotoId{1}, 1});
    ASSERT_GE(c.changes().size(), 2u);
    const auto& last = c.changes()[c.changes().size() - 1];
    const auto& refused = c.changes()[c.changes().size() - 2];
    EXPECT_EQ(refused.photo, zm::PhotoId{9});
    EXPECT_EQ(refused.counter, last.counter);
    // Photo 9 is reported although no such photo exists, so users of this list must allow for ids
    // they can't find.
    EXPECT_EQ(c.touched_since(at), std::optional(std::vector{zm::PhotoId{1}, zm::PhotoId{9}}));
}

TEST(CatalogChangeLog, TheLimitDropsTheOldestEntries) {
    zc::Catalog c = *zc::Catalog::from_snapshot(catalog_with_photos({1}).to_snapshot());
    // One change more than the log holds: the entry of change 1 falls out. A question from 0 would
    // need it and gets no answer, while a question from 1 is still fully covered.
    for (std::size_t i = 0; i < zc::Catalog::CHANGE_LOG_LIMIT + 1; ++i)
        must_apply(c, zo::SetRating{zm::PhotoId{1}, static_cast<std::uint8_t>(i % 6)});
    EXPECT_EQ(c.changes().size(), zc::Catalog::CHANGE_LOG_LIMIT);
    EXPECT_EQ(c.touched_since(0), std::nullopt);
    EXPECT_EQ(c.touched_since(1), std::optional(std::vector{zm::PhotoId{1}}));
    EXPECT_EQ(c.aspects_since(1), std::optional(Aspects{Aspects::RATING}));

    // One batch larger than the limit: all its entries share one counter.
    zo::Batch big;
    // All entries carry the counter at + 1, and the oldest of them don't fit. What remains is only
    // part of that change, so nothing can be said from before it. From at + 1 there is nothing
    // left to report.
    for (std::size_t i = 0; i < zc::Catalog::CHANGE_LOG_LIMIT + 10; ++i) big.ops.push_back(zo::SetFlag{zm::PhotoId{1}, zm::Flag::Pick});
    const std::uint64_t at = c.op_count();
    must_apply(c, big);
    EXPECT_EQ(c.touched_since(at), std::nullopt);
    EXPECT_EQ(c.touched_since(at + 1), std::optional(std::vector<zm::PhotoId>{}));
}

TEST(CatalogChangeLog, AfterOpeningTheLogAnswersNothingUntilTheNextChange) {
    zc::Catalog c = catalog_with_photos({1, 2});
    c.set_op_count(0);  // as the journal does after replaying
    // Even the present counter gets no answer here, unlike in a newly made catalog, until a change
    // has been logged.
    EXPECT_EQ(c.aspects_since(0), std::nullopt);
    must_apply(c, zo::SetRating{zm::PhotoId{2}, 5});
    EXPECT_EQ(c.op_count(), 1u);
    EXPECT_EQ(c.touched_since(0), std::optional(std::vector{zm::PhotoId{2}}));
}

TEST(CatalogChangeLog, ACounterSetBackNeverRepeatsAStamp) {
    // Views and caches keyed by the stamp would answer from the state it named before.
    zc::Catalog c = catalog_with_photos({1, 2});
    // A stamp pairs the counter with a generation, so two stamps can differ while their counters
    // are equal.
    std::vector<zc::ViewStamp> seen{c.stamp()};
    must_apply(c, zo::SetRating{zm::PhotoId{1}, 4});
    seen.push_back(c.stamp());
    // The counter is set back to one seen at the start, to the latest one and to 0. The values are
    // copied when the list is built, so adding to the stamps inside the loop does not disturb
    // them.
    for (const std::uint64_t count : {seen.front().counter, seen.back().counter, std::uint64_t{0}}) {
        c.set_op_count(count);
        EXPECT_EQ(c.op_count(), count);
        EXPECT_EQ(std::ranges::find(seen, c.stamp()), seen.end()) << "set to " << count;
        for (const auto& before : seen) EXPECT_EQ(c.aspects_since(before), std::nullopt) << "set to " << count;
        // The new stamp joins the list, so later rounds are checked against the ones made by
        // earlier rounds too.
        seen.push_back(c.stamp());
    }
}

TEST(CatalogChangeLog, AStampOfAnotherCatalogIsNeverAnswered) {
    zc::Catalog first = catalog_with_photos({1, 2});
    const zc::ViewStamp stamp = first.stamp();
    zc::Catalog second = catalog_with_photos({1, 2});  // same counter, another library
    ASSERT_EQ(second.op_count(), stamp.counter);
    // Asked by the bare counter, the second catalog says that nothing changed, because it can't
    // know where the number came from. Only the stamp tells the two libraries apart.
    EXPECT_EQ(second.touched_since(stamp.counter), std::optional(std::vector<zm::PhotoId>{}));
    EXPECT_EQ(second.touched_since(stamp), std::nullopt);
    EXPECT_EQ(second.aspects_since(stamp), std::nullopt);
    EXPECT_EQ(first.aspects_since(stamp), std::optional(Aspects{}));
    const zc::Catalog copy = first;  // a copy carries the log, and follows
    EXPECT_EQ(copy.touched_since(stamp), std::optional(std::vector<zm::PhotoId>{}));
}

// What the log should say, worked out from the operations themselves.
struct Reference {
    struct Touch {
        std::uint64_t counter;
        zm::PhotoId photo;
        std::uint16_t bits;
    };
    std::vector<Touch> touches;
    // The counter of the latest operation that can't be put down to a photo. Questions from before
    // it have no answer.
    std::uint64_t floor = 0;

    // The keys are positions in the variant behind Op. A kind missing from the table counts as one
    // the log can't tie to a photo, so a new photo operation needs an entry here.
    static std::optional<std::uint16_t> bits_of(const zo::Op& op) {
        static const std::map<std::size_t, std::uint16_t> table = {
            {0, Aspects::ALL},      {1, Aspects::ALL},       {2, Aspects::RATING},  {3, Aspects::FLAG},
            {4, Aspects::LABEL},    {5, Aspects::DEVELOP},   {6, Aspects::META},    {7, Aspects::ALL},
            {8, Aspects::ALL},      {9, Aspects::DEVELOP},   {10, Aspects::DEVELOP}, {11, Aspects::DEVELOP},
            {12, Aspects::DEVELOP}, {24, Aspects::CAPTURED}, {25, Aspects::ANALYSIS}, {26, Aspects::FILE},
            {27, Aspects::FILE},    {28, Aspects::ALL},      {29, Aspects::ALL},    {30, Aspects::ALL}};
        auto it = table.find(op.index());
        if (it == table.end()) return std::nullopt;
        return it->second;
    }

    void note(const zo::Op& op, std::uint64_t counter) {
        if (const auto* batch = std::get_if<zo::Batch>(&op.value)) {
            // The members of a batch, nested ones included, all get the counter of the whole
            // batch.
            for (const auto& m : batch->ops) note(m, counter);
            return;
        }
        if (auto bits = bits_of(op)) {
            zm::PhotoId id;
            // The callback keeps the last id it is given, so this suits kinds that name a single
            // photo.
            op.photo_ids([&](zm::PhotoId p) { id = p; });
            touches.push_back({counter, id, *bits});
        } else {
            floor = counter;
        }
    }

    std::optional<std::pair<std::uint16_t, std::set<zm::PhotoId>>> since(std::uint64_t c) const {
        // The floor itself can still be asked about: if change 4 added an album, 3 has no answer,
        // but 4 does, since that change is already behind it.
        if (c < floor) return std::nullopt;
        std::uint16_t bits = 0;
        std::set<zm::PhotoId> ids;
        for (const auto& t : touches)
            if (t.counter > c) {
                bits |= t.bits;
                ids.insert(t.photo);
            }
        return std::pair{bits, ids};
    }
};

// Rating descending, then id: a total order, so following and querying agree exactly.
const auto by_rating = [](const zm::Photo& a, const zm::Photo& b) -> std::weak_ordering {
    // The operands are swapped to put the higher rating first.
    if (a.rating != b.rating) return b.rating <=> a.rating;
    return a.id <=> b.id;
};

TEST(CatalogChangeLog, LogAndFollowingAgreeWithAFullRecount) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        RandomCatalog r(seed);
        zc::Catalog c = *zc::Catalog::from_snapshot(r.make().to_snapshot());
        zq::Filter filter;
        filter.rating = 3;
        zq::Filter keep;
        // The second filter lets photos already in view stay. A photo falling from rating 4 to 2
        // leaves the plain view but remains in the kept one, and at 0 it leaves both.
        keep.rating = 1;

        const zc::ViewStamp start = c.stamp();
        std::vector<zm::PhotoId> view = c.query(filter, by_rating);
        std::vector<zm::PhotoId> kept_view = view;
        Reference ref;
        // Ratings appear three times because they decide who is in view. Kinds 17 and 31 are
        // missing from the reference table, so they lead to the path where the views are rebuilt.
        static constexpr std::size_t KINDS[] = {0, 1, 2, 2, 2, 3, 4, 5, 7, 8, 11, 24, 26, 28, 35, 17, 31};
        for (int step = 0; step < 120; ++step) {
            const zc::ViewStamp before = c.stamp();
            zo::Op op = r.op_of_kind(KINDS[r.below(std::size(KINDS))], c);
            if (!c.apply(op)) continue;
            // This must follow the apply, as the count then equals the counter under which the
            // operation was logged.
            ref.note(op, c.op_count());

            // Every seventh counter since the start is asked again after each step, so older
            // answers are checked as the log grows, also across changes that cut it off.
            for (std::uint64_t at = start.counter; at <= c.op_count(); at += 7) {
                auto expected = ref.since(at);
                auto aspects = c.aspects_since(zc::ViewStamp{start.generation, at});
                auto touched = c.touched_since(zc::ViewStamp{start.generation, at});
                ASSERT_EQ(aspects.has_value(), expected.has_value()) << seed << "/" << step << " at " << at;
                if (!expected) continue;
                EXPECT_EQ(aspects->bits, expected->first);
                EXPECT_EQ(std::set(touched->begin(), touched->end()), expected->second);
            }

            auto touched = c.touched_since(before);
            if (!touched) {
                // The log can't tell (an album or name changed): views rebuild.
                view = c.query(filter, by_rating);
                // The list as it was tells which photos were in view, and only those may stay on
                // the weaker filter.
                kept_view = c.query_keeping(filter, by_rating, {kept_view.begin(), kept_view.end()}, keep);
                continue;
            }
            // Taken before the kept view is replaced below, since the full query has to work from
            // the same earlier view as the following does.
            const std::unordered_set<zm::PhotoId> held(kept_view.begin(), kept_view.end());
            view = c.follow(view, *touched, filter, by_rating);
            // The followed list becomes the input of the next step, so the test stops at the first
            // difference instead of reporting everything that comes after it.
            ASSERT_EQ(view, c.query(filter, by_rating)) << seed << "/" << step;
            kept_view = c.follow(kept_view, *touched, filter, by_rating, &keep);
            ASSERT_EQ(kept_view, c.query_keeping(filter, by_rating, held, keep)) << seed << "/" << step;
            // The browser's sort, on compact keys, gives what sorting by its order gives.
            for (auto key : {zq::SortKey::CaptureDate, zq::SortKey::FileName, zq::SortKey::Random}) {
                const zq::Sort sort{key, step % 2 == 0, {}, seed};
                // Wrapping the sort in a function makes the catalog compare photos directly, which
                // gives an independent result to hold against the one sorted by keys.
                const auto order = [&](const zm::Photo& a, const zm::Photo& b) -> std::weak_ordering {
                    return sort.order(a, b);
                };
                ASSERT_EQ(c.query_keeping(filter, sort, held, keep), c.query_keeping(filter, order, held, keep))
                    << seed << "/" << step << " key " << static_cast<int>(key);
            }
        }
        EXPECT_EQ(c.count(filter), c.query(filter, by_rating).size());
    }
}

TEST(CatalogQueries, OrderTiesAndFollowing) {
    zc::Catalog c = catalog_with_photos({4, 2, 9, 7});
    const auto same = [](const zm::Photo&, const zm::Photo&) { return std::weak_ordering::equivalent; };
    // When the order calls all photos equal, a full query falls back to ascending ids.
    EXPECT_EQ(c.query(zq::Filter{}, same), (std::vector{zm::PhotoId{2}, zm::PhotoId{4}, zm::PhotoId{7}, zm::PhotoId{9}}));
    EXPECT_TRUE(zc::Catalog().query(zq::Filter{}, same).empty());

    zq::Filter picks;
    picks.flag = zm::Flag::Pick;
    must_apply(c, zo::SetFlag{zm::PhotoId{4}, zm::Flag::Pick});
    must_apply(c, zo::SetFlag{zm::PhotoId{9}, zm::Flag::Pick});
    std::vector<zm::PhotoId> view = c.query(picks, same);
    const zc::ViewStamp at = c.stamp();
    must_apply(c, zo::SetFlag{zm::PhotoId{7}, zm::Flag::Pick});  // newly matches
    must_apply(c, zo::RemovePhoto{zm::PhotoId{9}});              // gone
    // The earlier view was 4 and 9. Photo 9 is dropped because it is gone, and 7 goes in front of
    // 4. A full query would give 4 then 7, so the two agree exactly only for an order without
    // ties.
    view = c.follow(view, *c.touched_since(at), picks, same);
    // A followed photo goes in front of the photos it ties with.
    EXPECT_EQ(view, (std::vector{zm::PhotoId{7}, zm::PhotoId{4}}));

    zq::Filter rated;
    rated.rating = 1;
    const zc::ViewStamp at2 = c.stamp();
    must_apply(c, zo::SetFlag{zm::PhotoId{4}, zm::Flag::None});
    // The result is not stored, so the view is still 7 and 4 for the call below.
    EXPECT_EQ(c.follow(view, *c.touched_since(at2), picks, same), std::vector{zm::PhotoId{7}});
    must_apply(c, zo::SetRating{zm::PhotoId{4}, 1});
    zq::Filter keep = picks;
    // Without the flag this filter accepts photo 4 again. It stays because it was already in view,
    // and being touched it is put back in front of 7, with which it ties.
    keep.flag.reset();
    EXPECT_EQ(c.follow(view, *c.touched_since(at2), picks, same, &keep), (std::vector{zm::PhotoId{4}, zm::PhotoId{7}}));
}

// The photos of a large library: ids with gaps, capture dates and file names that often
// tie, so that the order falls through to its tie-breaks.
zc::Catalog tied_catalog(RandomCatalog& r, std::uint64_t photos) {
    zc::Catalog c;
    for (std::uint64_t id = 1; id <= photos; ++id) {
        // Leaves gaps in the ids, so nothing may take an id for a position.
        if (id % 11 == 0) continue;
        zm::Photo p = photo_with_id(id);
        // With a third as many names as ids, a name is shared by about three photos.
        p.file_name = "IMG_" + std::to_string(r.below(photos / 3)) + ".CR3";
        p.captured = "2026-09-2" + std::to_string(r.below(3)) + "T09:30:00";
        p.rating = static_cast<std::uint8_t>(r.below(6));
        p.flag = static_cast<zm::Flag>(r.below(3));
        p.deleted = r.below(10) == 0;
        must_apply(c, zo::AddPhoto{std::move(p)});
    }
    return c;
}

// One change to a photo of the library, or a photo added or taken away.
zo::Op random_change(RandomCatalog& r, const std::vector<zm::PhotoId>& ids, std::uint64_t& next_new) {
    const zm::PhotoId p = ids[r.below(ids.size())];
    switch (r.below(8)) {
        case 0: return zo::SetRating{p, static_cast<std::uint8_t>(r.below(6))};
        case 1: return zo::SetFlag{p, static_cast<zm::Flag>(r.below(3))};
        case 2: return zo::SetDeleted{p, r.coin()};
        case 3: return zo::SetCaptured{p, "2026-09-2" + std::to_string(r.below(3)) + "T09:30:00"};
        case 4: return zo::SetCaptured{p, std::nullopt};
        case 5: {
            zm::Photo added = photo_with_id(next_new++);
            added.rating = static_cast<std::uint8_t>(r.below(6));
            return zo::AddPhoto{std::move(added)};
        }
        case 6: return zo::RemovePhoto{p};
        // A second case for ratings, at 5, brings photos into the filters that ask for a minimum
        // rating.
        default: return zo::SetRating{p, 5};
    }
}

// The batch's changes, each photo changed at most once so that the batch applies whatever
// its order.
zo::Batch random_batch(RandomCatalog& r, const zc::Catalog& c, std::size_t size, std::uint64_t& next_new) {
    std::vector<zm::PhotoId> ids;
    // The ids are read once, before any change of the batch takes effect. Together with the rule
    // of one change per photo, no operation can meet a photo that an earlier one removed.
    for (const auto& entry : c.photos()) ids.push_back(entry.first);
    zo::Batch batch;
    std::unordered_set<zm::PhotoId> used;
    // A size beyond the number of photos could run out of unused ids, so the tries are limited to
    // four per change asked for. The batch may then be smaller than requested.
    for (std::size_t tries = 0; batch.ops.size() < size && tries < 4 * size; ++tries) {
        zo::Op op = random_change(r, ids, next_new);
        zm::PhotoId id;
        op.photo_ids([&](zm::PhotoId p) { id = p; });
        if (used.insert(id).second) batch.ops.push_back(std::move(op));
    }
    return batch;
}

TEST(CatalogFollowBatch, AnyBatchFollowsToTheFullQuery) {
    // The id settles equal ratings, so no two photos tie and the followed list can be compared
    // with a full query.
    const auto rating_first = [](const zm::Photo& a, const zm::Photo& b) -> std::weak_ordering {
        if (a.rating != b.rating) return b.rating <=> a.rating;
        return a.id <=> b.id;
    };
    struct Case {
        const char* name;
        zq::Sort sort;
        zq::Filter filter;
        std::optional<zq::Filter> keep;
    };
    zq::Filter rated;
    rated.rating = 3;
    zq::Filter picks;
    picks.flag = zm::Flag::Pick;
    const Case cases[] = {
        {"every photo, newest first", {zq::SortKey::CaptureDate, false, {}, 0}, {}, std::nullopt},
        {"rated, by name", {zq::SortKey::FileName, true, {}, 0}, rated, std::nullopt},
        {"picks by rating, rated kept", {zq::SortKey::Rating, false, {}, 0}, picks, rated},
        {"shuffled", {zq::SortKey::Random, true, {}, 77}, {}, std::nullopt},
        {"every photo kept while rated", {zq::SortKey::CaptureDate, true, {}, 0}, rated, zq::Filter{}},
    };
    // Sizes up to past the library's size, and within the change log.
    static constexpr std::size_t SIZES[] = {1, 3, 200, 257, 1500, 4000, 9000};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The same seed for each case gives the same library and the same batches. A failure in
        // one case alone thus points to its sort or filter.
        RandomCatalog r(7);
        zc::Catalog c = tied_catalog(r, 6000);
        std::uint64_t next_new = 100'000;
        // A null pointer means that nothing is kept beyond the filter. The pointer refers into the
        // case, which outlives the loop below.
        const zq::Filter* keep = k.keep ? &*k.keep : nullptr;
        std::vector<zm::PhotoId> by_sort = c.query(k.filter, k.sort);
        std::vector<zm::PhotoId> by_order = c.query(k.filter, rating_first);
        for (int step = 0; step < 14; ++step) {
            const std::size_t size = SIZES[r.below(std::size(SIZES))];
            const zc::ViewStamp before = c.stamp();
            must_apply(c, random_batch(r, c, size, next_new));
            const auto touched = c.touched_since(before);
            ASSERT_TRUE(touched) << step;
            const std::unordered_set<zm::PhotoId> held(by_sort.begin(), by_sort.end());
            // Worked out from the old view before following replaces it.
            const auto expected = keep ? c.query_keeping(k.filter, k.sort, held, *keep) : c.query(k.filter, k.sort);
            by_sort = c.follow(by_sort, *touched, k.filter, k.sort, keep);
            ASSERT_EQ(by_sort, expected) << "step " << step << ", " << size << " changes";
            // The list in the other order gets its own set of held photos, so each list is checked
            // against its own past.
            const std::unordered_set<zm::PhotoId> held_by_order(by_order.begin(), by_order.end());
            const auto expected_by_order = keep ? c.query_keeping(k.filter, rating_first, held_by_order, *keep)
                                                : c.query(k.filter, rating_first);
            by_order = c.follow(by_order, *touched, k.filter, rating_first, keep);
            ASSERT_EQ(by_order, expected_by_order) << "step " << step << ", " << size << " changes";
        }
    }
}

// Photos inserted one at a time, each before the first photo that does not sort strictly
// before it: the order a followed list keeps for photos that tie.
std::vector<zm::PhotoId> one_at_a_time(const zc::Catalog& c, const std::vector<zm::PhotoId>& previous,
                                       const std::vector<zm::PhotoId>& touched, const zq::Filter& filter,
                                       zc::PhotoOrder order) {
    const auto shown = c.query(filter, order);
    const std::unordered_set<zm::PhotoId> belongs(shown.begin(), shown.end());
    std::vector<zm::PhotoId> result;
    // Touched photos are taken out even if they still belong, because their place may have
    // changed. The binary search needs the touched ids in ascending order, which is how the
    // catalog returns them.
    for (const zm::PhotoId id : previous)
        if (!std::binary_search(touched.begin(), touched.end(), id)) result.push_back(id);
    for (const zm::PhotoId t : touched) {
        if (!belongs.contains(t)) continue;
        // The photo is sure to exist, as the query above returned its id.
        const zm::Photo& photo = *c.find_photo(t);
        // The search relies on the list being in order, which holds because the touched photos
        // were removed first and each insertion keeps it so.
        const auto at = std::partition_point(result.begin(), result.end(), [&](zm::PhotoId e) {
            const zm::Photo* other = c.find_photo(e);
            return other && order(*other, photo) < 0;
        });
        result.insert(at, t);
    }
    return result;
}

TEST(CatalogFollowBatch, TiesLandWhereOneAtATimeInsertionPutsThem) {
    // Rating alone: most photos tie, and a batch brings in many that tie with each other.
    const auto by_rating = [](const zm::Photo& a, const zm::Photo& b) -> std::weak_ordering {
        // There is no fallback to the id here, unlike in the order of the same name above, so
        // equal ratings really tie.
        return b.rating <=> a.rating;
    };
    RandomCatalog r(11);
    zc::Catalog c = tied_catalog(r, 400);
    std::uint64_t next_new = 10'000;
    zq::Filter rated;
    rated.rating = 2;
    std::vector<zm::PhotoId> view = c.query(rated, by_rating);
    // The sizes run from a single change to most of the library, which has 364 photos once the
    // gaps are taken out of 400 ids.
    for (const std::size_t size : {1, 5, 60, 300}) {
        const zc::ViewStamp before = c.stamp();
        must_apply(c, random_batch(r, c, size, next_new));
        const auto touched = c.touched_since(before);
        ASSERT_TRUE(touched);
        const auto expected = one_at_a_time(c, view, *touched, rated, by_rating);
        view = c.follow(view, *touched, rated, by_rating);
        ASSERT_EQ(view, expected) << size << " changes";
    }
}

TEST(CatalogFollowBatch, ABatchWithinTheLogIsAnswered) {
    // The log holds a whole 10,000-photo batch, so a view follows it instead of querying again.
    zc::Catalog c;
    zo::Batch adds;
    for (std::uint64_t id = 1; id <= 12'000; ++id) adds.ops.push_back(zo::AddPhoto{photo_with_id(id)});
    must_apply(c, adds);
    const zq::Sort sort;
    const auto before_view = c.query(zq::Filter{}, sort);
    // Taken after the additions, so that only the deletions count as touched.
    const zc::ViewStamp before = c.stamp();
    zo::Batch deletes;
    for (std::uint64_t id = 1; id <= 10'000; ++id) deletes.ops.push_back(zo::SetDeleted{zm::PhotoId{id}, true});
    must_apply(c, deletes);
    const auto touched = c.touched_since(before);
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->size(), 10'000u);
    const auto followed = c.follow(before_view, *touched, zq::Filter{}, sort);
    // A filter with nothing set still leaves out deleted photos, so 2,000 of the 12,000 remain.
    EXPECT_EQ(followed.size(), 2'000u);
    EXPECT_EQ(followed, c.query(zq::Filter{}, sort));
}

TEST(PhotoIdSet, DenseAndSparseIdsAnswerAlike) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> in;
        std::vector<std::uint64_t> out;
    };
    // The edges lie around multiples of 64, where a slip in a table of 64-bit words would show.
    // The ids near the 64-bit maximum would need an impossibly large table, so they call for the
    // sparse form. Ids beyond the largest member must be answered with false as well.
    const Case cases[] = {
        {"none", {}, {0, 1, 64}},
        {"dense, word edges", {1, 63, 64, 65, 127, 128}, {0, 2, 62, 66, 126, 129, 100'000}},
        {"dense, unsorted with repeats", {9, 3, 9, 5000, 3}, {4, 8, 10, 4999, 5001}},
        {"sparse: ids far above the count", {7, 1ull << 40, UINT64_MAX}, {0, 8, (1ull << 40) + 1, UINT64_MAX - 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<zm::PhotoId> ids;
        for (const auto v : k.in) ids.push_back(zm::PhotoId{v});
        // The ids go in as listed, unsorted and with repeats, so the set can't depend on their
        // order.
        const zm::PhotoIdSet set(ids);
        for (const auto v : k.in) EXPECT_TRUE(set.contains(zm::PhotoId{v})) << v;
        for (const auto v : k.out) EXPECT_FALSE(set.contains(zm::PhotoId{v})) << v;
    }
}

}  // namespace
}  // namespace zorva_test
