// Applying operations: every kind undone by its inverse, refusals that change nothing,
// and the cases where the change itself has rules.
#include <gtest/gtest.h>

#include "catalog_samples.h"

namespace zorva_test {
namespace {

// Each kind of operation is applied, undone and redone on eight random catalogs. The state is
// compared after undoing and after redoing, so an inverse that forgets a field shows up here.
TEST(CatalogApply, EveryKindIsUndoneByItsInverse) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        RandomCatalog r(seed);
        const zc::Catalog start = r.make();
        const std::string before = start.to_snapshot();
        for (std::size_t kind = 0; kind < zo::Op::TAGS.size(); ++kind) {
            // Every kind starts from the same state, so a fault in one kind does not spread to the
            // next.
            zc::Catalog c = start;
            const zc::Catalog untouched = c;  // shares records with c
            zo::Op op = r.op_of_kind(kind, c);
            // The kinds are positions in the variant behind Op. Moving an alternative shifts the
            // numbers used in this test and in the change log tests.
            ASSERT_EQ(op.index(), kind);
            const std::string op_text = zj::to_text(op);
            auto inverse = c.apply(op);
            ASSERT_TRUE(inverse) << op_text << ": " << inverse.error().message();
            // Each applied operation raises the count by one, whatever its kind, batches included.
            EXPECT_EQ(c.op_count(), start.op_count() + 1);
            // The text is taken now because the next line moves the inverse away, and the failure
            // message still needs it.
            const std::string inverse_text = zj::to_text(*inverse);
            auto again = c.apply(std::move(*inverse));
            ASSERT_TRUE(again) << inverse_text << ": " << again.error().message();
            // Adding raises an id counter, and undoing leaves it raised.
            zc::Catalog expected = start;
            // These kinds raise an id counter. The loops below advance the same counters in the
            // expected catalog until they match. Another kind that adds records has to be listed
            // here, or the comparison fails on its counter alone.
            const bool adds = kind == 0 || kind == 13 || kind == 21;
            while (adds && expected.next_photo() < c.next_photo()) expected.alloc_photo_id();
            while (adds && expected.next_album() < c.next_album()) expected.alloc_album_id();
            while (adds && expected.next_stack() < c.next_stack()) expected.alloc_stack_id();
            // Equality looks at the content and the id counters but not at the operation count: c
            // has had two operations by now and the expected catalog none.
            EXPECT_EQ(c, expected) << op_text << "\nundone by " << inverse_text;
            // The snapshot holds the id counters too, so after an adding kind its text differs
            // from the one taken at the start.
            if (!adds) {
                EXPECT_EQ(c.to_snapshot(), before) << op_text;
            }
            // The copy taken before never saw a change.
            EXPECT_EQ(untouched.to_snapshot(), before) << op_text;
            // Redoing with the inverse's inverse gives the state after the operation.
            zc::Catalog redo = start;
            // The operation was passed by copy above, so it is still whole and can be applied to a
            // second catalog.
            ASSERT_TRUE(redo.apply(op));
            EXPECT_EQ(c.apply(std::move(*again)).has_value(), true);
            EXPECT_EQ(c, redo) << op_text;
        }
    }
}

// One operation that must be refused, with the exact message expected. The name is printed when
// the case fails.
struct Refusal {
    std::string name;
    zo::Op op;
    std::string message;
};

// Photos 1 to 4; folder 1 holding plain album 2; smart album 3; plain album 4 at the top;
// stack 1 = [1, 2].
zc::Catalog refusal_catalog() {
    // The steps depend on each other: the folder must exist before album 2 names it as parent, and
    // photos 1 and 2 before the stack lists them.
    zc::Catalog c = catalog_with_photos({1, 2, 3, 4});
    must_apply(c, zo::AddAlbum{folder_album(1, "Folder")});
    must_apply(c, zo::AddAlbum{plain_album(2, "Inside", {zm::PhotoId{1}}, 1)});
    must_apply(c, zo::AddAlbum{smart_album(3, "Smart", 3)});
    must_apply(c, zo::AddAlbum{plain_album(4, "Top")});
    must_apply(c, zo::AddStack{zm::Stack{zm::StackId{1}, {zm::PhotoId{1}, zm::PhotoId{2}}, false}});
    return c;
}

TEST(CatalogApply, RefusalsChangeNothingAndSayWhy) {
    const zm::PhotoId p1{1}, p3{3}, missing{9};
    zorva::catalog::query::Filter deleted_rules;
    // These rules break two conditions at once and are set on album 77, which does not exist. The
    // message about deleted photos shows that this check comes before the other two.
    deleted_rules.deleted = true;
    deleted_rules.album = zm::AlbumId{3};
    zorva::catalog::query::Filter smart_ref;
    smart_ref.album = zm::AlbumId{3};
    // Id 8 is free and each of these two albums has a single fault, so nothing else can cause the
    // refusal.
    zm::Album smart_folder = smart_album(8, "x", 1);
    smart_folder.folder = true;
    zm::Album smart_listing = smart_album(8, "x", 1);
    smart_listing.photos = {p1};

    // Where a case has several faults, the message fixes the order of the checks. Values come
    // before lookups: rating 6 on missing photo 9 complains about the rating, rating 5 about the
    // photo. In the failing batches earlier members have already been applied, so they test that
    // those are taken back, including the photo removed by the inner batch.
    const std::vector<Refusal> cases = {
        {"rating above 5, photo exists", zo::SetRating{p1, 6}, "invalid: rating must be 0..=5"},
        {"rating above 5, no photo", zo::SetRating{missing, 6}, "invalid: rating must be 0..=5"},
        {"rating on no photo", zo::SetRating{missing, 5}, "no such photo PhotoId(9)"},
        {"flag on no photo", zo::SetFlag{missing, zm::Flag::Pick}, "no such photo PhotoId(9)"},
        {"remove no photo", zo::RemovePhoto{missing}, "no such photo PhotoId(9)"},
        {"add an existing photo", zo::AddPhoto{photo_with_id(3)}, "invalid: photo PhotoId(3) exists"},
        {"capture date that is no date", zo::SetCaptured{missing, "yesterday"}, "invalid: not a date: yesterday"},
        {"blank file name", zo::SetFile{p1, " \t", zm::Source::file("/a")}, "invalid: empty file name"},
        {"white balance not a number", zo::SetAsShotWb{missing, std::pair{5000.0, std::numeric_limits<double>::infinity()}},
         "invalid: as-shot white balance is not a number"},
        {"add an existing album", zo::AddAlbum{plain_album(4, "again")}, "invalid: album AlbumId(4) exists"},
        {"parent is no folder", zo::AddAlbum{plain_album(8, "x", {}, 4)}, "invalid: parent must be an existing folder"},
        {"parent is missing", zo::AddAlbum{plain_album(8, "x", {}, 77)}, "invalid: parent must be an existing folder"},
        {"smart folder", zo::AddAlbum{smart_folder}, "invalid: a smart album holds rules, not photos"},
        {"smart album listing photos", zo::AddAlbum{smart_listing}, "invalid: a smart album holds rules, not photos"},
        {"remove a folder with albums", zo::RemoveAlbum{zm::AlbumId{1}}, "invalid: folder is not empty"},
        {"remove no album", zo::RemoveAlbum{zm::AlbumId{77}}, "no such album AlbumId(77)"},
        {"rename no album", zo::RenameAlbum{zm::AlbumId{77}, "x"}, "no such album AlbumId(77)"},
        {"move into itself", zo::MoveAlbum{zm::AlbumId{1}, zm::AlbumId{1}}, "invalid: parent must be another folder"},
        {"move into no folder", zo::MoveAlbum{zm::AlbumId{2}, zm::AlbumId{4}}, "invalid: parent must be another folder"},
        {"move no album", zo::MoveAlbum{zm::AlbumId{77}, std::nullopt}, "no such album AlbumId(77)"},
        {"photos into a folder", zo::SetAlbumPhotos{zm::AlbumId{1}, {p1}}, "invalid: folders can't hold photos"},
        {"photos into a smart album", zo::SetAlbumPhotos{zm::AlbumId{3}, {p1}}, "invalid: smart albums update automatically"},
        {"rules on a plain album", zo::SetAlbumRules{zm::AlbumId{4}, zorva::catalog::query::Filter{}}, "invalid: not a smart album"},
        {"rules selecting deleted photos", zo::SetAlbumRules{zm::AlbumId{77}, deleted_rules},
         "invalid: smart album rules can't select deleted photos"},
        {"rules naming a smart album", zo::SetAlbumRules{zm::AlbumId{3}, smart_ref},
         "invalid: smart album rules can't reference another smart album"},
        {"add an existing stack", zo::AddStack{zm::Stack{zm::StackId{1}, {p3, zm::PhotoId{4}}, false}}, "invalid: stack StackId(1) exists"},
        {"stack of one", zo::AddStack{zm::Stack{zm::StackId{5}, {p3}, false}}, "invalid: a stack needs at least two photos"},
        {"photo twice in a stack", zo::AddStack{zm::Stack{zm::StackId{5}, {p3, p3}, false}}, "invalid: photo PhotoId(3) twice in a stack"},
        {"repeat found before a missing photo", zo::AddStack{zm::Stack{zm::StackId{5}, {p3, p3, missing}, false}},
         "invalid: photo PhotoId(3) twice in a stack"},
        {"missing photo in a stack", zo::AddStack{zm::Stack{zm::StackId{5}, {p3, missing, missing}, false}}, "no such photo PhotoId(9)"},
        {"photo of another stack", zo::AddStack{zm::Stack{zm::StackId{5}, {p3, p1}, false}}, "invalid: a photo can be in only one stack"},
        {"set no stack", zo::SetStack{zm::StackId{5}, {p3, p1}, false}, "no such stack StackId(5)"},
        {"remove no stack", zo::RemoveStack{zm::StackId{5}}, "no such stack StackId(5)"},
        {"blank keyword", zo::SetKeyword{" | |", std::nullopt}, "invalid: keyword names can't be empty"},
        {"relative folder record", zo::SetFolderRecord{"photos/a", std::nullopt}, "invalid: not a folder: photos/a"},
        {"batch failing in its second member",
         zo::Batch{{zo::SetRating{p1, 3}, zo::SetRating{p1, 9}, zo::SetRating{p3, 1}}}, "invalid: rating must be 0..=5"},
        {"batch whose inner batch fails",
         zo::Batch{{zo::SetFlag{p1, zm::Flag::Pick}, zo::Batch{{zo::RemovePhoto{p3}, zo::RemovePhoto{missing}}}}},
         "no such photo PhotoId(9)"},
    };
    for (const auto& k : cases) {
        // Each case gets a fresh catalog, so a change that slips through can't affect the cases
        // after it.
        zc::Catalog c = refusal_catalog();
        const std::string before = c.to_snapshot();
        const std::uint64_t count = c.op_count();
        auto r = c.apply(k.op);
        ASSERT_FALSE(r) << k.name;
        EXPECT_EQ(r.error().message(), k.message) << k.name;
        EXPECT_EQ(c.to_snapshot(), before) << k.name;
        // The snapshot does not hold the operation count, so it needs a check of its own.
        EXPECT_EQ(c.op_count(), count) << k.name;
    }
}

TEST(CatalogApply, AddingRaisesTheCounterAndRemovingLeavesIt) {
    zc::Catalog c;
    auto inverse = must_apply(c, zo::AddPhoto{photo_with_id(40)});
    // The counter goes to one above the highest id added, here 40 + 1. Removing the photo leaves
    // it there, so id 40 is not handed out again.
    EXPECT_EQ(c.next_photo(), 41u);
    must_apply(c, std::move(inverse));
    EXPECT_EQ(c.next_photo(), 41u);
    must_apply(c, zo::AddPhoto{photo_with_id(U64_MAX)});
    // One more than the largest id would wrap round to 0, so the counter stops at the maximum
    // instead.
    EXPECT_EQ(c.next_photo(), U64_MAX);
}

// Removing a photo leaves its id behind in album lists and stacks. The inverse then only has to
// put the photo back, but whoever reads those lists must expect ids without a photo.
TEST(CatalogApply, RemovingAPhotoLeavesAlbumsAndStacksAsTheyAre) {
    zc::Catalog c = refusal_catalog();
    must_apply(c, zo::RemovePhoto{zm::PhotoId{1}});
    EXPECT_EQ(c.album(zm::AlbumId{2})->photos, std::vector{zm::PhotoId{1}});
    EXPECT_EQ(c.stack(zm::StackId{1})->photos, (std::vector{zm::PhotoId{1}, zm::PhotoId{2}}));
}

TEST(CatalogApply, PushingHistory) {
    struct Case {
        std::size_t steps;
        std::optional<std::uint64_t> cursor;
        std::size_t steps_after;
        std::string first_label_after;
    };
    // The cursor is the position of a step. At 3 of ten steps, 0 to 3 stay and the new one makes
    // five. At 9, the last of ten, nothing is cut and there are eleven. With 200 steps the new one
    // would make 201, so step "0" is dropped and "1" becomes the first.
    const std::vector<Case> cases = {
        {200, std::nullopt, 200, "1"},  // the oldest step goes
        {10, 3, 5, "0"},                // steps after the cursor go
        {10, 9, 11, "0"},
        {2, U64_MAX, 3, "0"},           // a cursor past the end cuts nothing
        {0, std::nullopt, 1, "new"},
    };
    for (const auto& k : cases) {
        zc::Catalog c = catalog_with_photos({1});
        std::vector<zm::HistoryStep> history;
        for (std::size_t i = 0; i < k.steps; ++i) history.push_back({std::to_string(i), edited_document(1.0)});
        must_apply(c, zo::SetHistory{zm::PhotoId{1}, history});
        // A cursor beyond the last step is stored without complaint, so the push has to handle it.
        // Adding one to the largest value would wrap to 0.
        must_apply(c, zo::SetHistoryCursor{zm::PhotoId{1}, k.cursor});
        const zc::Catalog before = c;
        zo::Op inverse = must_apply(c, zo::PushHistory{zm::PhotoId{1}, {"new", edited_document(2.0)}});
        const zm::Photo& p = *c.photo(zm::PhotoId{1});
        EXPECT_EQ(p.history.size(), k.steps_after) << k.steps;
        EXPECT_EQ(p.history.front().label, k.first_label_after) << k.steps;
        EXPECT_EQ(p.history.back().label, "new");
        // Pushing clears the cursor, as the new step is now the latest.
        EXPECT_EQ(p.history_cursor, std::nullopt);
        // Without a cursor beforehand there is nothing to restore but the list, and a single
        // operation does that.
        EXPECT_EQ(inverse.index(), k.cursor ? 35u : 10u);  // a batch restores the cursor too
        must_apply(c, std::move(inverse));
        // The comparison covers the steps that were cut or dropped as well as the cursor, so the
        // inverse must carry the whole earlier list.
        EXPECT_EQ(c, before);
    }
}

TEST(CatalogApply, MovingAlbums) {
    zc::Catalog c;
    must_apply(c, zo::AddAlbum{folder_album(1, "A")});
    must_apply(c, zo::AddAlbum{folder_album(2, "B", 1)});
    must_apply(c, zo::AddAlbum{folder_album(3, "C")});
    zm::Album placed = plain_album(4, "Placed", {}, 1);
    // The position among its siblings is set so that the moves below can show when it is kept and
    // when it is lost.
    placed.order = 4;
    must_apply(c, zo::AddAlbum{placed});

    // Folder 2 lies inside folder 1, so this move would cut both off from the top level. The check
    // has to walk up the parents of the target, not just compare the two ids.
    auto into_own = c.apply(zo::MoveAlbum{zm::AlbumId{1}, zm::AlbumId{2}});
    ASSERT_FALSE(into_own);
    EXPECT_EQ(into_own.error().message(), "invalid: cannot move a folder into itself");

    // To the present parent: nothing changes and the operation is its own inverse.
    const zo::Op same = zo::MoveAlbum{zm::AlbumId{4}, zm::AlbumId{1}};
    EXPECT_EQ(must_apply(c, same), same);

    const zc::Catalog before = c;
    // A move to another parent drops the position, which was a place among the old siblings. The
    // inverse therefore has to restore both the parent and the position.
    zo::Op inverse = must_apply(c, zo::MoveAlbum{zm::AlbumId{4}, zm::AlbumId{3}});
    EXPECT_EQ(c.album(zm::AlbumId{4})->order, std::nullopt);
    EXPECT_EQ(c.album(zm::AlbumId{4})->parent, zm::AlbumId{3});
    must_apply(c, std::move(inverse));
    EXPECT_EQ(c, before);
    // The state compared with was taken after the move to the present parent, so this also shows
    // that such a move keeps the position.
    EXPECT_EQ(c.album(zm::AlbumId{4})->order, 4u);
}

TEST(CatalogApply, MovingInATreeThatLoopsIsRefused) {
    // Folders 1 and 2 are each other's parent, as a damaged file might hold them.
    std::string albums = "{\"1\":" + zj::to_text(folder_album(1, "a", 2)) + ",\"2\":" +
                         zj::to_text(folder_album(2, "b", 1)) + ",\"3\":" + zj::to_text(folder_album(3, "c")) + "}";
    // Reading a snapshot accepts folders that loop, so later operations can't rely on the tree
    // having a top.
    auto c = zc::Catalog::from_snapshot(R"({"photos":{},"albums":)" + albums + R"(,"next_photo":1,"next_album":4})");
    ASSERT_TRUE(c);
    // Walking up from folder 1 leads to 2 and back to 1 without meeting folder 3 or the top level.
    // The walk must notice this, or it would not end.
    auto r = c->apply(zo::MoveAlbum{zm::AlbumId{3}, zm::AlbumId{1}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid: the folder tree loops; move the folders to the top level first");
}

TEST(CatalogApply, EmptyPhotoListsAreAcceptedEverywhere) {
    zc::Catalog c = refusal_catalog();
    // Album 1 is a folder and 3 is smart. Both refuse a list with a photo in it, as the refusal
    // cases show, but an empty list asks for nothing they can't hold.
    for (std::uint64_t id : {1, 3, 4}) EXPECT_TRUE(c.apply(zo::SetAlbumPhotos{zm::AlbumId{id}, {}})) << id;
}

TEST(CatalogApply, NamesKeywordsAndStampsAreStoredUnderTheirKeys) {
    zc::Catalog c;
    // Spaces around the name are trimmed before it is stored, and a name of nothing but spaces
    // removes the entry.
    zo::Op inverse = must_apply(c, zo::SetLabelName{zm::ColorLabel::Red, "  Hot  "});
    EXPECT_EQ(c.custom_label_name(zm::ColorLabel::Red), "Hot");
    must_apply(c, zo::SetLabelName{zm::ColorLabel::Red, "   "});
    EXPECT_EQ(c.custom_label_name(zm::ColorLabel::Red), std::nullopt);
    // This is still the inverse of the first change, made when red had no name of its own. The
    // second change's inverse was not kept.
    EXPECT_EQ(inverse, zo::Op(zo::SetLabelName{zm::ColorLabel::Red, std::nullopt}));

    // Each part of the path is trimmed. The lower-case form becomes the key, while the spelling is
    // kept beside it for display.
    must_apply(c, zo::SetKeyword{"  Places | Paris ", zorva::catalog::keywords::KeywordInfo{}});
    ASSERT_TRUE(c.keyword_list().contains("places|paris"));
    EXPECT_EQ(c.keyword_list().at("places|paris").path, "Places|Paris");
    inverse = must_apply(c, zo::SetKeyword{"places|paris", std::nullopt});
    EXPECT_TRUE(c.keyword_list().empty());
    // The keyword was removed by its lower-case key, yet the inverse carries the stored spelling.
    // Undoing would otherwise lose the capitals.
    EXPECT_EQ(inverse, zo::Op(zo::SetKeyword{"Places|Paris", zorva::catalog::keywords::KeywordInfo{}}));

    // The dot segment and the trailing slash are dropped, so different spellings of a folder share
    // one entry. The inverse names the cleaned path.
    inverse = must_apply(c, zo::SetBrowsed{"/a/./b/", "2026-01-01T00:00:00"});
    EXPECT_EQ(c.browsed().at("/a/b"), "2026-01-01T00:00:00");
    EXPECT_EQ(inverse, zo::Op(zo::SetBrowsed{"/a/b", std::nullopt}));

    inverse = must_apply(c, zo::SetFolderRecord{"/a/b/", zorva::catalog::folders::FolderRecord{zm::ColorLabel::Blue}});
    EXPECT_TRUE(c.folder_records().contains("/a/b"));
    EXPECT_EQ(inverse, zo::Op(zo::SetFolderRecord{"/a/b", std::nullopt}));
}

TEST(CatalogApply, DevelopSettingsPassThroughShared) {
    zc::Catalog c = catalog_with_photos({1});
    const zm::SharedSettings doc = edited_document(2.0);
    const zm::SharedSettings old = c.photo(zm::PhotoId{1})->develop;
    zo::Op inverse = must_apply(c, zo::SetDevelop{zm::PhotoId{1}, doc, "Exposure", "2026-01-01T00:00:00"});
    // Comparing handles shows that the catalog holds the very same settings object and not an
    // equal copy. The same goes for the old settings in the inverse.
    EXPECT_EQ(c.photo(zm::PhotoId{1})->develop.handle(), doc.handle());
    const auto& back = std::get<zo::SetDevelop>(inverse.value);
    EXPECT_EQ(back.settings.handle(), old.handle());
    // The inverse keeps the label of the change it undoes, but brings back the earlier edit time,
    // which was empty.
    EXPECT_EQ(back.label, "Exposure");
    EXPECT_EQ(back.edited, std::nullopt);
}

TEST(CatalogApply, BatchesCountOnceAndRollBack) {
    zc::Catalog c = catalog_with_photos({1});
    const std::uint64_t n = c.op_count();
    // The first member succeeds before the second fails, so the rating has to go from 3 back to 0.
    auto failed = c.apply(zo::Batch{{zo::SetRating{zm::PhotoId{1}, 3}, zo::SetRating{zm::PhotoId{1}, 9}}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(c.photo(zm::PhotoId{1})->rating, 0);
    EXPECT_EQ(c.op_count(), n);

    zo::Op inverse = must_apply(c, zo::Batch{{zo::Batch{{zo::SetRating{zm::PhotoId{1}, 2}}}, zo::SetFlag{zm::PhotoId{1}, zm::Flag::Pick}}});
    EXPECT_EQ(c.op_count(), n + 1);
    // The members are undone in reverse order, and the inner batch stays a batch of its own. The
    // nesting does not add to the count, which rose by one.
    EXPECT_EQ(inverse, zo::Op(zo::Batch{{zo::SetFlag{zm::PhotoId{1}, zm::Flag::None},
                                         zo::Batch{{zo::SetRating{zm::PhotoId{1}, 0}}}}}));
    // An empty batch is valid, and its inverse is empty too.
    EXPECT_EQ(must_apply(c, zo::Batch{}), zo::Op(zo::Batch{}));
}

TEST(CatalogApply, StacksMayBeRewrittenWithTheirOwnPhotos) {
    zc::Catalog c = refusal_catalog();
    // Photos 1 and 2 are already in a stack, but it is the one being rewritten, so the rule of one
    // stack per photo does not refuse them.
    must_apply(c, zo::SetStack{zm::StackId{1}, {zm::PhotoId{2}, zm::PhotoId{1}, zm::PhotoId{3}}, true});
    EXPECT_EQ(c.stack_id_of(zm::PhotoId{3}), zm::StackId{1});
    must_apply(c, zo::SetStack{zm::StackId{1}, {zm::PhotoId{2}, zm::PhotoId{3}}, true});
    // The lookup from photo to stack must follow each rewrite: photo 3 joins, photo 1 leaves, and
    // removing the stack clears the rest.
    EXPECT_EQ(c.stack_id_of(zm::PhotoId{1}), std::nullopt);
    must_apply(c, zo::RemoveStack{zm::StackId{1}});
    EXPECT_EQ(c.stack_id_of(zm::PhotoId{2}), std::nullopt);
}

}  // namespace
}  // namespace zorva_test
