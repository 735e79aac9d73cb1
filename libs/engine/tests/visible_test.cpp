/*
 * Checks the list of visible photos that a Session works out from its catalog, source, filter bar,
 * sort and hold setting, and what hangs on it: the active photo, the totals and the targets of
 * commands. The list is cached in s.library.view next to the held photos; after a catalog change
 * it can be brought up to date from the change log. The tests therefore change the catalog or the
 * view directly and ask again. The random ones compare the result with a list worked out from
 * nothing by full_recomputation, which puts the view's cache back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zq = zorva::catalog::query;
using nlohmann::json;
using zorva::engine::Availability;
using zorva::engine::EngineError;
using zorva::engine::Session;
using zorva::engine::view::Browse;
using zorva::engine::view::LibrarySource;
using Kind = LibrarySource::Kind;

std::vector<std::uint64_t> ids(const std::vector<zm::PhotoId>& list) {
    std::vector<std::uint64_t> out;
    for (auto id : list) out.push_back(id.value);
    return out;
}

zm::Photo photo_at(std::uint64_t id, std::string path, std::string captured, std::string imported) {
    auto p = samples::photo(id);
    p.source = zm::Source::file(path);
    // The name is the part after the last slash. Without a slash find_last_of gives npos, and npos
    // + 1 is 0, so the whole path is taken.
    p.file_name = path.substr(path.find_last_of('/') + 1);
    p.captured = std::move(captured);
    p.imported = std::move(imported);
    return p;
}

// Photos 1..n in /lib/a (odd) and /lib/b (even), captured a minute apart, imported a day apart.
Session library_of(std::uint64_t n) {
    Session s;
    for (std::uint64_t id = 1; id <= n; ++id) {
        char captured[32], imported[32];
        // Minutes repeat after 60 photos, so in a library of 3000 there are 50 photos to each
        // capture time and the sort has ties to break. Import days run from 1 to 28, valid in
        // June.
        std::snprintf(captured, sizeof captured, "2024-05-01T10:%02d:00", static_cast<int>(id % 60));
        std::snprintf(imported, sizeof imported, "2024-06-%02dT08:00:00", static_cast<int>(1 + id % 28));
        samples::add(s, photo_at(id, (id % 2 ? "/lib/a/" : "/lib/b/") + std::to_string(id) + ".jpg", captured, imported));
    }
    return s;
}

// The list recomputed by a full query from the held photos the computation started with.
std::vector<zm::PhotoId> full_recomputation(Session& s, std::optional<zorva::engine::HeldSnapshot> before) {
    // The cache and the held photos, which the full query would overwrite, are kept aside and put
    // back at the end, so that the next step goes on from the incremental list and not from this
    // one.
    const auto incremental_cache = s.library.view.cached;
    auto after = s.library.view.held;
    s.library.view.cached.reset();
    // The held photos must be those from before the incremental call, as that call may have
    // replaced them with its own. Starting from the new ones would in part compare the result with
    // itself.
    s.library.view.held = std::move(before);
    if (s.library.view.held) s.library.view.held->stamp = {};  // a stamp of no catalog: the change log cannot answer
    auto full = s.visible_cloned();
    s.library.view.cached = incremental_cache;
    s.library.view.held = std::move(after);
    return full;
}

// Nine sources, with hold and the rating filter on and off, give 36 sessions with up to 120 random
// edits each. After each edit the incremental list must equal the full one, order included.
TEST(Visible, IncrementalListEqualsAFullQueryAfterRandomEdits) {
    zorva::catalog::query::Filter rated;
    rated.rating = 3;
    const LibrarySource sources[] = {
        LibrarySource::of(Kind::All),     LibrarySource::of(Kind::RecentlyAdded), LibrarySource::of_album(zm::AlbumId{1}),
        LibrarySource::of_album(zm::AlbumId{2}), LibrarySource::of(Kind::RecentlyDeleted),
        LibrarySource::of(Kind::Picks),   LibrarySource::of(Kind::Folder),        LibrarySource::of(Kind::Missing),
        LibrarySource::of(Kind::LibraryFolder),
    };
    for (const auto& source : sources) {
        for (const bool hold : {false, true}) {
            for (const bool bar : {false, true}) {
                const std::string name = debug_text(source) + (hold ? " held" : "") + (bar ? " rated" : "");
                auto s = library_of(60);
                zm::Album plain{zm::AlbumId{1}, "Trip", std::nullopt, false, {}, std::nullopt, std::nullopt, false, std::nullopt};
                // Every third photo from 60 down to 3. The unsigned counter meets 0 exactly
                // because 60 is a multiple of 3; from a start that is not, it would wrap round and
                // run on.
                for (std::uint64_t id = 60; id > 0; id -= 3) plain.photos.push_back(zm::PhotoId{id});
                // The smart album lists no photos of its own but has a filter, so a changed rating
                // can move a photo in or out of it.
                zm::Album smart{zm::AlbumId{2}, "Best", std::nullopt, false, {}, std::nullopt, rated, false, std::nullopt};
                ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{plain}));
                ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{smart}));
                // Photos in /lib/b, the even ones of the first 60, count as absent. The check is
                // answered on the spot here, without a worker.
                s.media.availability() = Availability([](std::string_view path) { return path.find("/lib/b/") == std::string_view::npos; });
                s.library.view.source = source;
                s.library.view.hold = hold;
                if (bar) s.library.view.filter = rated;
                s.library.view.browse = Browse{"/lib/a", false};
                s.library.view.library_folder = "/lib/b";
                s.library.view.sort.key = zq::SortKey::CaptureDate;

                // The fixed seed gives the same numbers in each session and each run, so a failure
                // named by source and step can be repeated.
                std::mt19937 rng(1234);
                std::uint64_t next = 61;
                for (int step = 0; step < 120; ++step) {
                    const std::uint64_t id = 1 + rng() % (next - 1);
                    const auto pid = zm::PhotoId{id};
                    zo::Op op;
                    switch (rng() % 8) {
                        case 0: op = zo::SetRating{pid, static_cast<std::uint8_t>(rng() % 6)}; break;
                        case 1: op = zo::SetFlag{pid, rng() % 2 ? zm::Flag::Pick : zm::Flag::None}; break;
                        case 2: op = zo::SetDeleted{pid, rng() % 4 == 0}; break;
                        case 3: op = zo::SetCaptured{pid, "2024-05-0" + std::to_string(1 + rng() % 9) + "T09:00:00"}; break;
                        case 4: {
                            const auto fresh = next++;
                            op = zo::AddPhoto{photo_at(fresh, "/lib/a/n" + std::to_string(fresh) + ".jpg", "2024-05-02T10:00:00",
                                                       "2024-07-0" + std::to_string(1 + rng() % 9) + "T08:00:00")};
                            break;
                        }
                        case 5: op = zo::RemovePhoto{pid}; break;
                        case 6: {
                            zo::Batch many;
                            for (std::uint64_t k = 1; k < next; k += 1 + rng() % 3)
                                many.ops.push_back(zo::SetRating{zm::PhotoId{k}, static_cast<std::uint8_t>(rng() % 6)});
                            op = std::move(many);
                            break;
                        }
                        default: op = zo::SetLabel{pid, zm::ColorLabel::Red}; break;
                    }
                    (void)s.library.catalog.apply(std::move(op));  // removing a missing photo is refused: fine
                    const auto before = s.library.view.held;
                    const auto incremental = s.visible_cloned();
                    ASSERT_EQ(ids(incremental), ids(full_recomputation(s, before))) << name << " step " << step;
                    if (s.library.view.source != source) break;  // an emptied library folder fell back to All Photos
                }
            }
        }
    }
}

TEST(Visible, LargeBatchesAreFollowedToTheFullQuery) {
    // Batches of hundreds to thousands of photos, as one command changes a large selection:
    // the list follows the change log, and comes out as a full query would have it.
    zorva::catalog::query::Filter rated;
    rated.rating = 3;
    struct Case {
        const char* name;
        LibrarySource source;
        bool hold;
        bool bar;
    };
    const Case cases[] = {
        {"all photos", LibrarySource::of(Kind::All), false, false},
        {"all photos, rated", LibrarySource::of(Kind::All), false, true},
        {"all photos, rated and held", LibrarySource::of(Kind::All), true, true},
        {"recently deleted", LibrarySource::of(Kind::RecentlyDeleted), false, false},
        {"picks, held", LibrarySource::of(Kind::Picks), true, false},
    };
    for (const Case& k : cases) {
        // The list is worked out once before the first batch, so that even step 0 has something to
        // follow.
        auto s = library_of(3000);
        s.library.view.source = k.source;
        s.library.view.hold = k.hold;
        if (k.bar) s.library.view.filter = rated;
        (void)s.visible();
        std::mt19937 rng(99);
        for (int step = 0; step < 8; ++step) {
            zo::Batch batch;
            // Every first to sixth photo from a random start: a batch has between 500 and 3000
            // changes, all of one kind.
            const std::uint64_t every = 1 + rng() % 6;
            const std::uint64_t kind = rng() % 4;
            for (std::uint64_t id = 1 + rng() % every; id <= 3000; id += every) {
                const zm::PhotoId pid{id};
                switch (kind) {
                    case 0: batch.ops.push_back(zo::SetRating{pid, static_cast<std::uint8_t>(rng() % 6)}); break;
                    case 1: batch.ops.push_back(zo::SetDeleted{pid, rng() % 2 == 0}); break;
                    case 2: batch.ops.push_back(zo::SetFlag{pid, rng() % 2 ? zm::Flag::Pick : zm::Flag::None}); break;
                    default:
                        batch.ops.push_back(zo::SetCaptured{pid, "2024-05-0" + std::to_string(1 + rng() % 9) + "T09:00:00"});
                }
            }
            const std::size_t changed = batch.ops.size();
            ASSERT_TRUE(s.library.catalog.apply(std::move(batch)));
            // Read here and not before the loop, since full_recomputation runs the list as well.
            // The counter must rise by exactly one: an equal list alone would not show that the
            // change log was used.
            const auto followed = s.library.view.followed;
            const auto before = s.library.view.held;
            const auto incremental = s.visible_cloned();
            EXPECT_EQ(s.library.view.followed, followed + 1) << k.name << " step " << step;
            ASSERT_EQ(ids(incremental), ids(full_recomputation(s, before)))
                << k.name << " step " << step << ", " << changed << " photos changed";
        }
    }
}

TEST(Visible, DeletingALargeSelectionFollowsTheList) {
    auto s = library_of(3000);
    std::vector<std::uint64_t> chosen;
    for (std::uint64_t id = 2; id <= 3000; id += 3) {
        s.library.view.selection.push_back(zm::PhotoId{id});
        chosen.push_back(id);
    }
    s.library.view.active = zm::PhotoId{2};
    const auto shown_before = s.visible_cloned();
    // The deletion changes 1000 photos and still must not raise this counter, so the command
    // repairs the selection without working the list out anew.
    const auto worked_out = s.library.view.worked_out;
    ASSERT_TRUE(s.execute("photo.delete", json::object()));
    EXPECT_EQ(s.library.view.worked_out, worked_out);
    const auto before = s.library.view.held;
    const auto shown = s.visible_cloned();
    EXPECT_EQ(ids(shown), ids(full_recomputation(s, before)));
    EXPECT_EQ(shown.size(), 3000 - chosen.size());
    for (const auto id : chosen) EXPECT_EQ(std::count(shown.begin(), shown.end(), zm::PhotoId{id}), 0) << id;
    // The selection is repaired from the new list: the photo after the one looked at.
    const auto at = std::find(shown_before.begin(), shown_before.end(), zm::PhotoId{2});
    ASSERT_NE(at, shown_before.end());
    // Deleted ids leave remainder 2 when divided by 3, photo 2 included. The first id after it in
    // the old list with another remainder is the next photo still there, and it ends up active and
    // selected alone.
    std::optional<zm::PhotoId> next;
    for (auto it = at; it != shown_before.end() && !next; ++it)
        if (it->value % 3 != 2) next = *it;
    ASSERT_TRUE(next);
    EXPECT_EQ(s.library.view.active, next);
    EXPECT_EQ(ids(s.library.view.selection), (std::vector<std::uint64_t>{next->value}));
}

TEST(Visible, SameListAndGenerationUntilTheCatalogChanges) {
    auto s = library_of(5);
    const auto [gen1, list1] = s.visible_shared();
    const auto [gen2, list2] = s.visible_shared();
    EXPECT_EQ(gen1, gen2);
    EXPECT_EQ(list1, list2);
    ASSERT_TRUE(s.library.catalog.apply(zo::SetLabel{zm::PhotoId{1}, zm::ColorLabel::Red}));
    const auto [gen3, list3] = s.visible_shared();
    // A color label does not alter which photos are shown here or their order, so the contents are
    // equal, but a changed catalog gets a new generation all the same.
    EXPECT_GT(gen3, gen2);
    EXPECT_EQ(*list3, *list1);
    // Another library's catalog at the same count is never taken for this one.
    Session other = library_of(5);
    std::swap(s.library.catalog, other.library.catalog);
    EXPECT_GT(s.visible_shared().first, gen3);
}

TEST(Visible, HeldPhotosStayUntilTheViewChanges) {
    auto s = library_of(4);
    for (std::uint64_t id = 1; id <= 4; ++id) ASSERT_TRUE(s.library.catalog.apply(zo::SetRating{zm::PhotoId{id}, 4}));
    s.library.view.filter.rating = 3;
    // With hold on, a photo that no longer meets the bar stays in the list. Photo 2 drops to one
    // star and the count stays 4; flipping the sort is a change of view, builds the list anew and
    // leaves 3.
    s.library.view.hold = true;
    ASSERT_EQ(s.visible().size(), 4u);
    ASSERT_TRUE(s.library.catalog.apply(zo::SetRating{zm::PhotoId{2}, 1}));
    EXPECT_EQ(s.visible().size(), 4u);
    s.library.view.sort.ascending = !s.library.view.sort.ascending;
    EXPECT_EQ(s.visible().size(), 3u);

    ASSERT_TRUE(s.library.catalog.apply(zo::SetRating{zm::PhotoId{3}, 1}));
    EXPECT_EQ(s.visible().size(), 3u);
    // Photo 3 was held until now; forgetting the lists drops it and leaves photos 1 and 4.
    s.library.view.forget_lists();  // what the refresh command does
    EXPECT_EQ(s.visible().size(), 2u);

    // A deleted photo leaves at once: it is no longer one of the source's.
    ASSERT_TRUE(s.library.catalog.apply(zo::SetRating{zm::PhotoId{4}, 1}));
    // Photo 4 fails the rating just before and would be held for that, but hold does not keep a
    // deleted photo, so photo 1 is left alone.
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDeleted{zm::PhotoId{4}, true}));
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{1}));
}

TEST(Visible, PicksHeldOnlyWithHoldOn) {
    for (const bool hold : {true, false}) {
        auto s = library_of(3);
        for (std::uint64_t id = 1; id <= 3; ++id)
            ASSERT_TRUE(s.library.catalog.apply(zo::SetFlag{zm::PhotoId{id}, zm::Flag::Pick}));
        s.library.view.source = LibrarySource::of(Kind::Picks);
        s.library.view.hold = hold;
        ASSERT_EQ(s.visible().size(), 3u);
        // The flag is the source's own condition here, not one of the bar, and hold keeps the
        // photo for it too.
        ASSERT_TRUE(s.library.catalog.apply(zo::SetFlag{zm::PhotoId{2}, zm::Flag::None}));
        EXPECT_EQ(s.visible().size(), hold ? 3u : 2u) << hold;
    }
}

TEST(Visible, AlbumInCaptureOrderKeepsTheAlbumsOwnOrder) {
    auto s = library_of(5);
    zm::Album album{zm::AlbumId{1}, "Trip", std::nullopt, false,
                    {zm::PhotoId{4}, zm::PhotoId{2}, zm::PhotoId{5}, zm::PhotoId{2}}, std::nullopt, std::nullopt, false, std::nullopt};
    // Photo 2 is in the album twice and is listed once, at its first place: 4, 2, 5. Descending
    // turns that order round to 5, 2, 4.
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{album}));
    s.library.view.source = LibrarySource::of_album(zm::AlbumId{1});
    s.library.view.sort.key = zq::SortKey::CaptureDate;
    s.library.view.sort.ascending = true;
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{4, 2, 5}));
    s.library.view.sort.ascending = false;
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{5, 2, 4}));
    // Any filter-bar criterion or another key: the normal sort.
    s.library.view.filter.rating_op = zq::RatingOp::AtMost;
    s.library.view.filter.rating = 5;
    // All three photos pass this filter, yet its mere presence switches to the sort by capture
    // time, newest first: 5, 4, 2.
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{5, 4, 2}));
    s.library.view.filter = {};
    s.library.view.sort.key = zq::SortKey::FileName;
    s.library.view.sort.ascending = true;
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{2, 4, 5}));
}

TEST(Visible, RecentlyAddedNewestImportFirstThenNameThenId) {
    Session s;
    samples::add(s, photo_at(1, "/x/b.jpg", "2024-01-01T00:00:00", "2024-06-01T08:00:00"));
    samples::add(s, photo_at(2, "/x/c.jpg", "2024-01-01T00:00:00", "2024-06-03T08:00:00"));
    samples::add(s, photo_at(3, "/y/a.jpg", "2024-01-01T00:00:00", "2024-06-01T08:00:00"));
    samples::add(s, photo_at(4, "/z/B.jpg", "2024-01-01T00:00:00", "2024-06-01T08:00:00"));
    // The newest import is 3 June, so the limit is 4 May at 08:00 and this photo of 1 April falls
    // out.
    samples::add(s, photo_at(5, "/x/old.jpg", "2024-01-01T00:00:00", "2024-04-01T08:00:00"));
    s.library.view.source = LibrarySource::of(Kind::RecentlyAdded);
    for (const bool ascending : {true, false}) {
        s.library.view.sort.ascending = ascending;
        s.library.view.sort.key = zq::SortKey::Rating;
        // Neither the sort key nor the direction matters for this source. Photo 2 has the newest
        // import; the other three share a time and go by name, a.jpg first. b.jpg and B.jpg count
        // as equal, so id 1 comes before id 4.
        EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{2, 3, 1, 4})) << ascending;
    }
}

TEST(Visible, MissingListsOnlyWhatIsKnownToBeAbsent) {
    auto s = library_of(4);
    auto local = photo_at(5, "/lib/b/5.jpg", "2024-01-01T00:00:00", "2024-06-01T08:00:00");
    local.local = true;
    samples::add(s, local);
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDeleted{zm::PhotoId{4}, true}));
    s.library.view.source = LibrarySource::of(Kind::Missing);

    // Checked on the spot: the photos in /lib/b are gone, except the deleted and the local one.
    s.media.availability() = Availability([](std::string_view path) { return !path.starts_with("/lib/b/"); });
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{2}));
    // This source gives no total at all, rather than 0 or the number listed.
    EXPECT_EQ(s.source_total(), std::nullopt);

    // Answers from the worker: unknown at first (not listed), then the list follows each new answer.
    // The worker may answer more paths after the wait ends, past this test's end: what it
    // notifies is shared with it.
    struct Notes {
        std::mutex lock;
        std::condition_variable changed;
        int notified = 0;
    };
    auto notes = std::make_shared<Notes>();
    Availability background([](std::string_view path) { return !path.starts_with("/lib/b/"); });
    background.run_in_background([notes] {
        std::lock_guard g(notes->lock);
        ++notes->notified;
        notes->changed.notify_all();
    });
    s.media.availability() = background;
    // This call asks for the answers; until they are in, a photo counts as unknown and is not
    // listed.
    EXPECT_TRUE(s.visible().empty());
    {
        std::unique_lock g(notes->lock);
        // The count is checked under the lock, so answers that arrive before the wait are not
        // missed.
        notes->changed.wait(g, [&] { return notes->notified >= 2; });  // photos 1 and 2 answered
    }
    // The catalog has not changed in between; the new answers alone must renew the list.
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{2}));
}

TEST(Visible, LibraryFolderFallsBackToAllPhotosOnlyWhenTheFolderIsEmpty) {
    auto s = library_of(4);
    s.library.view.source = LibrarySource::of(Kind::LibraryFolder);
    s.library.view.library_folder = "/lib/a";
    EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{3, 1}));
    s.library.view.filter.rating = 5;  // only the bar empties it: the view stays
    EXPECT_TRUE(s.visible().empty());
    EXPECT_EQ(s.library.view.source, LibrarySource::of(Kind::LibraryFolder));

    s.library.view.filter = {};
    s.library.view.library_folder = "/lib/none";
    // No photo lies in this folder, whatever the bar says, so asking for the list changes the view
    // itself: the source becomes All and the folder is cleared.
    EXPECT_EQ(s.visible().size(), 4u);
    EXPECT_EQ(s.library.view.source, LibrarySource::of(Kind::All));
    EXPECT_EQ(s.library.view.library_folder, std::nullopt);

    s.library.view.source = LibrarySource::of(Kind::LibraryFolder);  // no folder set
    EXPECT_EQ(s.visible().size(), 4u);
    EXPECT_EQ(s.library.view.source, LibrarySource::of(Kind::All));
}

TEST(Visible, ViewFilterAddsTheFoldersOfTheView) {
    auto s = library_of(1);
    auto lib = s.view_filter(LibrarySource::of(Kind::LibraryFolder), {});
    // A library folder that is not set still gives a condition, ".", and an unset browse folder
    // gives an empty path without subfolders. With the source All the folder stays out of the
    // filter even when the view has one, as the last check shows.
    EXPECT_EQ(lib.library_folder, ".");
    auto folder = s.view_filter(LibrarySource::of(Kind::Folder), {});
    EXPECT_EQ(folder.folder, "");
    EXPECT_FALSE(folder.subfolders);
    s.library.view.browse = Browse{"/card/DCIM", true};
    s.library.view.library_folder = "/lib/a";
    folder = s.view_filter(LibrarySource::of(Kind::Folder), {});
    EXPECT_EQ(folder.folder, "/card/DCIM");
    EXPECT_TRUE(folder.subfolders);
    EXPECT_EQ(s.view_filter(LibrarySource::of(Kind::LibraryFolder), {}).library_folder, "/lib/a");
    EXPECT_EQ(s.view_filter(LibrarySource::of(Kind::All), {}).folder, std::nullopt);
}

TEST(Visible, KeepActiveInViewAndSourceTotal) {
    auto s = library_of(4);
    s.library.view.sort.key = zq::SortKey::FileName;
    s.library.view.sort.ascending = true;
    s.library.view.active = zm::PhotoId{3};
    s.library.view.selection = {zm::PhotoId{3}, zm::PhotoId{2}};
    s.keep_active_in_view();
    EXPECT_EQ(s.library.view.active, zm::PhotoId{3});
    EXPECT_EQ(s.library.view.selection.size(), 2u);
    s.library.view.filter.rating = 1;
    ASSERT_TRUE(s.library.catalog.apply(zo::SetRating{zm::PhotoId{2}, 1}));
    ASSERT_TRUE(s.library.catalog.apply(zo::SetRating{zm::PhotoId{4}, 1}));
    // At least one star leaves photos 2 and 4. The active photo 3 is not among them, so the first
    // one listed, 2, becomes active and is selected alone.
    s.keep_active_in_view();
    EXPECT_EQ(s.library.view.active, zm::PhotoId{2});
    EXPECT_EQ(ids(s.library.view.selection), (std::vector<std::uint64_t>{2}));
    // The total counts the source without the bar: 4 photos, though 2 are listed.
    EXPECT_EQ(s.source_total(), 4u);
    s.library.view.filter.rating = 5;
    s.keep_active_in_view();
    EXPECT_EQ(s.library.view.active, std::nullopt);
    EXPECT_TRUE(s.library.view.selection.empty());

    s.library.view.filter = {};
    EXPECT_EQ(s.source_total(), 4u);
    s.library.view.hold = true;
    s.library.view.source = LibrarySource::of(Kind::Folder);
    s.library.view.browse = Browse{"/lib/b", false};
    EXPECT_EQ(s.source_total(), 2u);
    // Photos 2 and 4 are in this folder. A removed photo goes from the total even with hold on.
    ASSERT_TRUE(s.library.catalog.apply(zo::RemovePhoto{zm::PhotoId{2}}));
    EXPECT_EQ(s.source_total(), 1u);
}

TEST(Targets, FromParametersSelectionOrActivePhoto) {
    struct Case {
        const char* name;
        const char* params;
        std::vector<std::uint64_t> selection;
        std::optional<std::uint64_t> active;
        std::vector<std::uint64_t> want;
    };
    // The parameters are tried in order: ids, then id, then the selection, then the active photo.
    // null counts as not given, but an empty list is an answer and means no photos. Repeats are
    // dropped at their later places, so 3, 1, 3, 99, 1 becomes 3, 1, 99; ids the catalog does not
    // know are kept.
    const Case cases[] = {
        {"EmptyIds", R"({"ids":[]})", {1}, 1, {}},
        {"IdsInOrderEachOnce", R"({"ids":[3,1,3,99,1]})", {1}, 1, {3, 1, 99}},
        {"NullIdsThenId", R"({"ids":null,"id":5})", {1}, 1, {5}},
        {"NullIdFallsToSelection", R"({"id":null})", {2, 1}, 1, {2, 1}},
        {"NoParametersActiveAlone", R"({})", {}, 7, {7}},
        {"NotAnObject", R"(null)", {}, std::nullopt, {}},
        {"LargestId", R"({"id":18446744073709551615})", {}, std::nullopt, {18446744073709551615ull}},
    };
    // The library holds three photos: a list may name three, whichever they are.
    const auto three = [] {
        Session s;
        for (std::uint64_t id = 1; id <= 3; ++id) samples::add(s, samples::photo(id));
        return s;
    };
    for (const auto& c : cases) {
        Session s = three();
        for (auto id : c.selection) s.library.view.selection.push_back(zm::PhotoId{id});
        if (c.active) s.library.view.active = zm::PhotoId{*c.active};
        auto got = s.targets(zorva::json::parse_text(c.params));
        ASSERT_TRUE(got) << c.name << ": " << got.error().message();
        EXPECT_EQ(ids(*got), c.want) << c.name;
    }
    // Ids have to be written as whole numbers from 0 up. 1.0 is refused although its value is
    // whole, and so are text, objects and negative numbers. One bad entry refuses the whole list,
    // and the message names the parameter at fault.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"ids":[1,-2]})", "ids"}, {R"({"ids":[1.0]})", "ids"}, {R"({"ids":"1"})", "ids"},
        {R"({"ids":{"a":1}})", "ids"}, {R"({"id":1.5})", "id"},   {R"({"id":-1})", "id"},
        {R"({"id":"5"})", "id"},       {R"({"id":[5]})", "id"},
    };
    for (const auto& [params, name] : refused) {
        Session s = three();
        auto got = s.targets(zorva::json::parse_text(params));
        ASSERT_FALSE(got) << params;
        EXPECT_EQ(got.error(), EngineError(EngineError::BadParams{"", "`" + std::string(name) +
                                                                         "` must be photo ids (whole numbers)"}))
            << params;
    }
}

TEST(Targets, NoMorePhotosThanTheLibraryHolds) {
    Session s;
    for (std::uint64_t id = 1; id <= 3; ++id) samples::add(s, samples::photo(id));
    // The limit counts ids after repeats are dropped: 9, 8, 7, 9 is three and fits a library of
    // three, though none of them exists. Four different ids are refused.
    const auto named = s.targets(json{{"ids", {9, 8, 7, 9}}});
    ASSERT_TRUE(named);
    EXPECT_EQ(ids(*named), (std::vector<std::uint64_t>{9, 8, 7}));
    EXPECT_EQ(s.targets(json{{"ids", {1, 2, 3, 4}}}).error(),
              EngineError(EngineError::BadParams{"", "`ids` names more photos than the library holds (3)"}));
}

TEST(Selected, SelectionElseActiveElseNothing) {
    Session s;
    EXPECT_TRUE(s.selected().empty());
    s.library.view.active = zm::PhotoId{4};
    // selected takes the active photo as it is, without looking it up, while active at the end
    // checks the catalog and finds nothing.
    EXPECT_EQ(ids(s.selected()), (std::vector<std::uint64_t>{4}));
    s.library.view.selection = {zm::PhotoId{2}, zm::PhotoId{4}};
    EXPECT_EQ(ids(s.selected()), (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(s.active(), std::nullopt);  // the catalog has no photo 4
}

}  // namespace
