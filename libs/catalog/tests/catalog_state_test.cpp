// The catalog's state, its snapshot object, id counters, label names and sharing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "catalog_samples.h"
#include "wait_until.h"

namespace zorva_test {
namespace {

TEST(CatalogState, NewCatalogWritesTheEmptyObject) {
    zc::Catalog c;
    // The counters start at 1, and the optional maps, such as stacks and label names, are absent
    // while photos and albums are written even when empty.
    EXPECT_EQ(c.to_snapshot(), R"({"photos":{},"albums":{},"next_photo":1,"next_album":1,"next_stack":1})");
    EXPECT_EQ(c.op_count(), 0u);
}

TEST(CatalogState, OptionalMapsAreWrittenInTheirPlaceOnlyWhenNotEmpty) {
    zc::Catalog c = catalog_with_photos({1, 2});
    must_apply(c, zo::AddStack{zm::Stack{zm::StackId{4}, {zm::PhotoId{2}, zm::PhotoId{1}}, false}});
    // The photo text comes from the same writer the snapshot is expected to match, so this test
    // pins where records are placed and not how a photo's fields look.
    const std::string photos = "{\"1\":" + zj::to_text(*c.photo(zm::PhotoId{1})) +
                               ",\"2\":" + zj::to_text(*c.photo(zm::PhotoId{2})) + "}";
    EXPECT_EQ(c.to_snapshot(), R"({"photos":)" + photos +
                                   R"(,"albums":{},"next_photo":3,"next_album":1,"stacks":{"4":{"id":4,"photos":[2,1],"collapsed":false}},"next_stack":5})");

    zc::Catalog d;
    // Blue is named before Red but red is written first, so the order in the text doesn't follow
    // the order of the calls. The folder loses its closing slash, and the keyword is filed under a
    // lower-case key while its path keeps its case.
    must_apply(d, zo::SetLabelName{zm::ColorLabel::Blue, "Sea"});
    must_apply(d, zo::SetLabelName{zm::ColorLabel::Red, "Hot"});
    must_apply(d, zo::SetBrowsed{"/a/b/", "2026-01-01T00:00:00"});
    must_apply(d, zo::SetKeyword{"Places", zorva::catalog::keywords::KeywordInfo{}});
    must_apply(d, zo::SetFolderRecord{"/a", zorva::catalog::folders::FolderRecord{}});
    EXPECT_EQ(d.to_snapshot(),
              R"({"photos":{},"albums":{},"next_photo":1,"next_album":1,"next_stack":1,)"
              R"("label_names":{"red":"Hot","blue":"Sea"},"browsed":{"/a/b":"2026-01-01T00:00:00"},)"
              R"("keyword_list":{"places":{"path":"Places","info":{"includeOnExport":true,"exportContaining":true,"exportSynonyms":true,"person":false}}},)"
              R"("folder_records":{"/a":{}}})");
}

TEST(CatalogState, SnapshotReadsBackEqual) {
    // The fixed seed gives the same catalog on each run, so a failure can be repeated.
    RandomCatalog r(7);
    const zc::Catalog c = r.make();
    auto back = zc::Catalog::from_snapshot(c.to_snapshot());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, c);
    EXPECT_EQ(back->to_snapshot(), c.to_snapshot());
    EXPECT_EQ(back->op_count(), 0u);
    // The two compare equal above although their generations differ, so equality doesn't look at
    // the generation. A catalog that was read starts with no ops counted and no changed aspects.
    EXPECT_NE(back->generation(), c.generation());
    EXPECT_EQ(back->aspects_since(0), std::optional(zc::Aspects{}));
}

TEST(CatalogState, ReadingTakesWhatIsThereAndChecksNoInvariant) {
    struct Case {
        std::string text;
        bool ok;
        // Left empty where only the refusal matters and the wording of the error is not pinned.
        std::string error_part;
    };
    // An unknown field is skipped along with its nested value, but a repeated known one is
    // refused. The first case must stay an accepted text without "next_stack", since it is read
    // again below and used without a check.
    const std::vector<Case> cases = {
        {R"({"photos":{},"albums":{},"next_photo":1,"next_album":1})", true, ""},
        {R"({"albums":{},"next_photo":1,"next_album":1})", false, "missing field `photos`"},
        {R"({"photos":{},"albums":{},"next_photo":1})", false, "missing field `next_album`"},
        {R"({"photos":{},"albums":{},"next_photo":1,"next_album":1,"extra":[1,{"x":2}]})", true, ""},
        {R"({"photos":{},"albums":{},"next_photo":1,"next_album":1,"albums":{}})", false, "duplicate field `albums`"},
        {R"({"photos":{"x":{}},"albums":{},"next_photo":1,"next_album":1})", false, ""},
        {R"({"photos":{},"albums":{},"next_photo":-1,"next_album":1})", false, ""},
        {R"([])", false, ""},
    };
    for (const auto& k : cases) {
        auto c = zc::Catalog::from_snapshot(k.text);
        EXPECT_EQ(c.has_value(), k.ok) << k.text;
        if (!c && !k.error_part.empty()) {
            EXPECT_NE(c.error().message().find(k.error_part), std::string::npos) << c.error().message();
        }
    }
    // A missing "next_stack" reads as 0; the first stack id is then 1.
    auto c = zc::Catalog::from_snapshot(cases[0].text);
    EXPECT_EQ(c->next_stack(), 0u);
    EXPECT_EQ(c->alloc_stack_id(), zm::StackId{1});
    EXPECT_EQ(c->next_stack(), 2u);

    // A record filed under another id reads as it stands.
    const std::string photo = zj::to_text(photo_with_id(9));
    auto misfiled = zc::Catalog::from_snapshot(R"({"photos":{"7":)" + photo + R"(},"albums":{},"next_photo":1,"next_album":1})");
    ASSERT_TRUE(misfiled);
    // The lookup goes by the key 7 and the record inside still says 9: reading neither refuses the
    // mismatch nor repairs it.
    EXPECT_EQ(misfiled->photo(zm::PhotoId{7})->id, zm::PhotoId{9});
}

TEST(CatalogState, IdCountersNeverHandOutZeroAndSaturate) {
    // The two counters start at the extremes: 0, which must not be handed out as an id, and the
    // largest 64-bit value, which has no successor.
    auto c = zc::Catalog::from_snapshot(R"({"photos":{},"albums":{},"next_photo":0,"next_album":18446744073709551615})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->alloc_photo_id(), zm::PhotoId{1});
    EXPECT_EQ(c->next_photo(), 2u);
    EXPECT_EQ(c->alloc_album_id(), zm::AlbumId{U64_MAX});
    // The counter stays at the maximum after handing it out; adding one would wrap it round to 0.
    EXPECT_EQ(c->next_album(), U64_MAX);
}

TEST(CatalogState, LabelNames) {
    zc::Catalog c;
    EXPECT_EQ(c.label_name(zm::ColorLabel::Blue), "Blue");
    // The lookup ignores case and the blanks around the name.
    EXPECT_EQ(c.label_from_name("  PURPLE \t"), zm::ColorLabel::Purple);
    EXPECT_EQ(c.label_from_name("orange"), std::nullopt);
    must_apply(c, zo::SetLabelName{zm::ColorLabel::Green, "Client"});
    // Gives Yellow the built-in name of another label, so that "red" has two candidates below.
    must_apply(c, zo::SetLabelName{zm::ColorLabel::Yellow, "Red"});
    EXPECT_EQ(c.label_from_name("client"), zm::ColorLabel::Green);
    EXPECT_EQ(c.label_from_name("red"), zm::ColorLabel::Yellow);  // a custom name wins
    EXPECT_EQ(c.label_name(zm::ColorLabel::Green), "Client");
    // Tells only of names that were set, whereas label_name falls back to the built-in one.
    EXPECT_EQ(c.custom_label_name(zm::ColorLabel::Blue), std::nullopt);
}

TEST(CatalogState, CopiesShareRecordsUntilOneChanges) {
    zc::Catalog c = catalog_with_photos({1, 2, 3});
    const zc::Catalog copy = c;
    for (const auto& [id, p] : c.photos()) EXPECT_EQ(copy.photo(id).get(), p.get());
    // Taken before the change, so that the record c holds afterwards can be compared with the one
    // both catalogs shared.
    const zc::PhotoPtr before = copy.photo(zm::PhotoId{2});
    must_apply(c, zo::SetRating{zm::PhotoId{2}, 4});
    EXPECT_EQ(copy.photo(zm::PhotoId{2})->rating, 0);
    EXPECT_EQ(c.photo(zm::PhotoId{2})->rating, 4);
    // The copy still uses the old record, so the change has to go into a new one; photo 1 was not
    // touched and stays shared.
    EXPECT_NE(c.photo(zm::PhotoId{2}).get(), before.get());
    EXPECT_EQ(c.photo(zm::PhotoId{2})->develop.handle(), before->develop.handle());  // settings stay shared
    EXPECT_EQ(c.photo(zm::PhotoId{1}).get(), copy.photo(zm::PhotoId{1}).get());
    // A change leaves the generation as it was, and a copy carries it along, unlike a catalog read
    // from a snapshot.
    EXPECT_EQ(copy.generation(), c.generation());
}

// A copy read on another thread (a background snapshot) and let go there: the next change
// writes the record that thread read in place, sound only when its letting go is ordered before
// the write. The thread says it is done through a flag that orders nothing, so only the
// record's own count can; under the thread sanitizer a write ordered by nothing is reported.
TEST(CatalogState, AChangeAfterAnotherThreadLetGoOfItsCopyIsOrderedAfterItsReads) {
    zc::Catalog c = catalog_with_photos({1, 2});
    must_apply(c, zo::SetRating{zm::PhotoId{1}, 3});
    // A plain pointer doesn't count as a holder, so keeping it here doesn't stop the catalog from
    // writing the record in place.
    const zm::Photo* const record = c.find_photo(zm::PhotoId{1});
    std::atomic<bool> let_go{false};
    int seen = -1;
    // The copy is made on this thread, while the lambda is being set up. Owning it through a
    // unique_ptr lets the thread destroy it at a chosen point, and the lambda is mutable because
    // reset changes its capture.
    std::thread reader([copy = std::make_unique<const zc::Catalog>(c), &let_go, &seen]() mutable {
        seen = copy->find_photo(zm::PhotoId{1})->rating;
        // The copy must be gone before the flag is raised, or the change below could still find
        // the record shared and write a new one.
        copy.reset();
        let_go.store(true, std::memory_order_relaxed);
    });
    // An acquire load that reads a relaxed store orders nothing between the threads, which is what
    // the test relies on. EXPECT is used because an early return would destroy a thread that is
    // still joinable and end the program.
    EXPECT_TRUE(zorva_test::wait_until([&] { return let_go.load(std::memory_order_acquire); }, std::chrono::minutes(1),
                                       std::chrono::milliseconds(1)));
    // The change comes before the join on purpose: joining would itself order the reader's work
    // before this write and hide a missing order in the record's count.
    must_apply(c, zo::SetRating{zm::PhotoId{1}, 5});
    reader.join();
    // A plain int written by the other thread, so it may be read only after the join.
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(c.find_photo(zm::PhotoId{1}), record);  // ours alone again: written in place
    EXPECT_EQ(c.find_photo(zm::PhotoId{1})->rating, 5);
}

TEST(CatalogState, ErrorTexts) {
    using E = zc::CatalogError;
    // The messages are compared whole, so any change of wording shows up here. The first three are
    // built from an id and print its type with it; the others, apart from that, place the caller's
    // text inside a fixed sentence.
    const std::vector<std::pair<E, std::string>> cases = {
        {E::no_such_photo(zm::PhotoId{12}), "no such photo PhotoId(12)"},
        {E::no_such_album(zm::AlbumId{7}), "no such album AlbumId(7)"},
        {E::no_such_stack(zm::StackId{3}), "no such stack StackId(3)"},
        {E::invalid("empty file name"), "invalid: empty file name"},
        {E::keyword_exists("A|B"), "there is a keyword \u201cA|B\u201d already"},
        {E::corrupt("x"), "corrupt catalog data: x"},
        {E::storage("disk full"), "catalog storage: disk full"},
        {E::newer_version("format 10"),
         "this library was written by a newer version of Kelvara Zorva (format 10); update Kelvara Zorva to open "
         "it. The library was left unchanged."},
    };
    for (const auto& [e, text] : cases) EXPECT_EQ(e.message(), text);
}

}  // namespace
}  // namespace zorva_test
