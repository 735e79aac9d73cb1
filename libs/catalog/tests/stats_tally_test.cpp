// The library statistics kept current from the change log: after every kind of edit they
// equal a fresh count of the whole catalog.
#include <gtest/gtest.h>

#include "catalog_samples.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/tally/stats_tally.h"

namespace zorva_test {
namespace {

using zorva::catalog::tally::LibraryStats;
using zorva::catalog::tally::StatsTally;

// The order here is the one Case::want is written in, so a single comparison checks all six
// counters and a failure prints both lists.
std::vector<std::uint64_t> counts(const LibraryStats& s) {
    return {s.photos, s.edited, s.picks, s.rejects, s.deleted, s.albums};
}

zm::Photo captured_on(std::uint64_t id, std::optional<std::string> when) {
    auto p = photo_with_id(id);
    p.captured = std::move(when);
    return p;
}

// The raised exposure makes the document differ from a default one, which is what makes the photo
// count as edited.
zo::Op edited(std::uint64_t id) {
    auto doc = zorva::develop::settings::DevelopSettings{};
    doc.light.exposure = 1.0;
    return zo::SetDevelop{zm::PhotoId{id}, zm::SharedSettings(doc), "Exposure", std::nullopt};
}

// One catalog and one tally run through all the cases, so each row's expected counts include the
// effect of the rows before it. Moving or removing a row means working out the later ones again.
TEST(StatsTally, FollowsEveryEditAsAFreshCountWould) {
    zc::Catalog c;
    must_apply(c, zo::AddPhoto{captured_on(1, "2026-09-28T09:30:00")});
    must_apply(c, zo::AddPhoto{captured_on(2, "2026-09-28T10:00:00")});
    must_apply(c, zo::AddPhoto{captured_on(3, "2025-01-02T08:00:00")});
    must_apply(c, zo::AddPhoto{captured_on(4, std::nullopt)});
    StatsTally t = StatsTally::of(c);
    EXPECT_EQ(counts(t.stats()), (std::vector<std::uint64_t>{4, 0, 0, 0, 0, 0}));

    struct Case {
        const char* name;
        zo::Op op;
        std::vector<std::uint64_t> want;  // photos, edited, picks, rejects, deleted, albums
        bool caught_up = true;  // from the change log; an album's arrival the log does not follow
    };
    // A deleted or local photo takes its flag and edit out of the counts. Photo 2, a reject, goes
    // to Recently Deleted: photos 4 to 3, rejects 2 to 1, deleted 0 to 1; brought back, it is a
    // reject again. Photo 3, edited, becomes local: photos 3 to 2, edited 1 to 0. The batch then
    // counts the edits of photos 5 and 2 but not photo 3's, giving 2.
    const Case cases[] = {
        {"pick", zo::SetFlag{zm::PhotoId{1}, zm::Flag::Pick}, {4, 0, 1, 0, 0, 0}},
        {"reject", zo::SetFlag{zm::PhotoId{2}, zm::Flag::Reject}, {4, 0, 1, 1, 0, 0}},
        {"flag changed", zo::SetFlag{zm::PhotoId{1}, zm::Flag::Reject}, {4, 0, 0, 2, 0, 0}},
        {"edit", edited(3), {4, 1, 0, 2, 0, 0}},
        {"another day", zo::SetCaptured{zm::PhotoId{4}, "2024-12-31T23:59:59"}, {4, 1, 0, 2, 0, 0}},
        {"day gone", zo::SetCaptured{zm::PhotoId{3}, std::nullopt}, {4, 1, 0, 2, 0, 0}},
        {"to Recently Deleted", zo::SetDeleted{zm::PhotoId{2}, true}, {3, 1, 0, 1, 1, 0}},
        {"local", zo::SetLocal{zm::PhotoId{3}, true}, {2, 0, 0, 1, 1, 0}},
        {"back from Recently Deleted", zo::SetDeleted{zm::PhotoId{2}, false}, {3, 0, 0, 2, 0, 0}},
        {"added", zo::AddPhoto{captured_on(5, "2026-09-28T11:00:00")}, {4, 0, 0, 2, 0, 0}},
        {"removed", zo::RemovePhoto{zm::PhotoId{1}}, {3, 0, 0, 1, 0, 0}},
        {"album", zo::AddAlbum{plain_album(1, "a", {zm::PhotoId{2}})}, {3, 0, 0, 1, 0, 1}, false},
        {"folder album", zo::AddAlbum{folder_album(2, "f")}, {3, 0, 0, 1, 0, 1}, false},
        {"a batch of edits", zo::Op(zo::Batch{{zo::SetFlag{zm::PhotoId{5}, zm::Flag::Pick}, edited(5), edited(2)}}),
         {3, 2, 1, 1, 0, 1}},
    };
    for (const auto& c_ : cases) {
        must_apply(c, c_.op);
        // A false return still leaves the tally right: the checks after it hold for the album rows
        // too.
        EXPECT_EQ(t.update(c), c_.caught_up) << c_.name;
        EXPECT_EQ(counts(t.stats()), c_.want) << c_.name;
        EXPECT_EQ(counts(t.stats()), counts(StatsTally::of(c).stats())) << c_.name;
        EXPECT_EQ(t.date_groups(), zorva::catalog::dates::date_groups(c)) << c_.name;
    }
    // Years newest first, each day once with its photos.
    const auto groups = t.date_groups();
    // Photos 2 and 5 share the day in 2026 and photo 4 holds 2024; 2025 went with photo 3's date.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].year, "2026");
    EXPECT_EQ(groups[0].days, (std::vector<std::pair<std::string, std::uint64_t>>{{"2026-09-28", 2}}));
    EXPECT_EQ(groups[1].year, "2024");
}

TEST(StatsTally, RebuildsWhenTheChangeLogCannotTell) {
    zc::Catalog c = catalog_with_photos({1, 2, 3});
    StatsTally t = StatsTally::of(c);
    zo::Batch many;
    // One photo more than MAX_TOUCHED in a single batch, with ids from 10 up to stay clear of
    // photos 1 to 3.
    for (std::uint64_t id = 10; id < 10 + StatsTally::MAX_TOUCHED + 1; ++id) many.ops.push_back(zo::AddPhoto{photo_with_id(id)});
    must_apply(c, many);
    EXPECT_FALSE(t.update(c));
    EXPECT_EQ(t.stats().photos, 3 + StatsTally::MAX_TOUCHED + 1);

    // A tally of one library is never brought forward from another.
    zc::Catalog fresh = catalog_with_photos({1});
    must_apply(fresh, zo::SetFlag{zm::PhotoId{1}, zm::Flag::Pick});
    // The tally takes on the other catalog's numbers, with nothing left of the large library.
    EXPECT_FALSE(t.update(fresh));
    EXPECT_EQ(counts(t.stats()), (std::vector<std::uint64_t>{1, 0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace zorva_test
