// A catalog applied to a library in memory, case by case: importing again (edits kept or
// replaced), records made again, virtual copies, one original twice, the row's fields over
// the XMP packet's, refused originals and the deleted mark, an empty catalog, albums on a
// second import, a library photo with its own virtual copy, local photos, duplicates, new
// records from their rows, settings that do not convert, and refused imports.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "lightroom_apply_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/migrate/lightroom_develop.h"
#include "zorva/json/value_dump.h"

namespace lightroom_apply_cases {
namespace {

namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::Session;
using namespace zorva_test::apply_samples;

// The sessions' fixed clock. An import stamps this time on the records it makes or edits, so the
// tests compare `imported` and `edited` with it.
constexpr std::string_view CLOCK = Session::FIXED_TIME;

// Throws when the photo is missing, as a reference cannot stand for nothing; GoogleTest reports
// the exception as a failure of that test. The reference points into the session's catalog, so the
// tests call this again after a commit, or copy the photo when they need its earlier state.
const zm::Photo& record(const Session& s, std::uint64_t id) {
    const auto* p = s.library.catalog.find_photo(zm::PhotoId{id});
    if (!p) throw std::runtime_error("no photo " + std::to_string(id));
    return *p;
}

// The report's mapping is keyed by the catalog's photo id as text and gives the library's photo
// id. at() throws for a photo that was not mapped, such as a refused one, which fails the test.
std::uint64_t mapped(const lc::AppliedImport& r, std::int64_t id_local) {
    return r.report->at("mapping").at(std::to_string(id_local)).get<std::uint64_t>();
}

// The attributes go into a single self-closed rdf:Description. Only the `xmp` and `crs` prefixes
// are declared for them, so an attribute with another prefix would need its own declaration.
std::string xmp_packet(const std::string& attributes) {
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
           R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" )"
           R"(xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/" )" +
           attributes + "/></rdf:RDF></x:xmpmeta>";
}

// Takes the photo by value and returns it, so that calls nest: a photo can get its packet first
// and its settings around that.
lc::CatalogPhoto with_settings(lc::CatalogPhoto p, std::string lua) {
    p.develop_settings = std::move(lua);
    return p;
}

// The text is not checked here, which lets a test pass a packet that is cut short.
lc::CatalogPhoto with_xmp(lc::CatalogPhoto p, std::string xmp) {
    p.xmp = std::move(xmp);
    return p;
}

// Runs the same story twice, once keeping the user's edits and once replacing them. Either way the
// second import has to find both photos through the index of the first and add none.
TEST(CatalogApply, ASecondImportFindsEveryPhoto) {
    for (const bool update_existing : {false, true}) {
        SCOPED_TRACE(update_existing);
        Session s;
        // Builds the catalog anew for each import. Only photo 1's rating varies; its settings stay
        // at exposure 0.5, so the exposure tells the catalog's edit from the user's 1.25.
        const auto catalog = [](std::int64_t rating) {
            return catalog_of({with_settings(catalog_photo(1, "/o/a.jpg", {{"rating", rating}}), "s = { Exposure2012 = 0.5 }"),
                               catalog_photo(2, "/o/b.jpg", {{"rating", std::int64_t{1}}})});
        };
        const auto first = applied(s, catalog(3));
        const std::uint64_t a = mapped(first, 1), b = mapped(first, 2);
        EXPECT_EQ((*first.report)["imported"], 2);
        EXPECT_DOUBLE_EQ(record(s, a).develop->light.exposure, 0.5);
        // Applying develop settings marks the photo as edited at the session's clock.
        EXPECT_EQ(record(s, a).edited, std::string(CLOCK));

        // The user edits the photo in the library; the catalog's rating changes meanwhile.
        auto mine = *record(s, a).develop;
        mine.light.exposure = 1.25;
        // The edit carries a time of its own, so `edited` later tells whose settings the photo
        // holds.
        ASSERT_TRUE(s.commit("Exposure", zo::SetDevelop{zm::PhotoId{a}, zm::SharedSettings(mine), "Exposure",
                                                        "2026-10-02T00:00:00"}));
        lc::ApplyInput again;
        // The index carries the earlier mapping from catalog photos to library photos into this
        // import.
        again.index = first.index;
        again.update_existing = update_existing;
        const std::size_t photos = s.library.catalog.photos().size();
        const auto second = applied(s, catalog(4), std::move(again));

        EXPECT_EQ(s.library.catalog.photos().size(), photos);
        // The photo count alone would miss an add paired with a removal, so the operations are
        // looked at as well.
        const auto kinds = op_kinds(s);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "addPhoto"), 0);
        EXPECT_EQ(mapped(second, 1), a);
        EXPECT_EQ(mapped(second, 2), b);
        EXPECT_EQ(second.index, first.index);
        // The rating follows the catalog in both runs; the choice to keep edits covers the develop
        // settings only.
        EXPECT_EQ(record(s, a).rating, 4);
        EXPECT_EQ((*second.report)["imported"], 0);
        // One photo, not two: photo 2 was never edited, so there was nothing to keep on it.
        EXPECT_EQ((*second.report)["preservedExistingEdits"], update_existing ? 0 : 1);
        EXPECT_DOUBLE_EQ(record(s, a).develop->light.exposure, update_existing ? 0.5 : 1.25);
        // The edit time goes with the settings: the user's where they are kept, the import's where
        // they are replaced.
        EXPECT_EQ(record(s, a).edited, update_existing ? std::string(CLOCK) : "2026-10-02T00:00:00");
    }
}

// An index entry may name a photo the library no longer holds. It is then treated as not imported
// yet, and the entry moves to the new record.
TEST(CatalogApply, ARecordRemovedSinceTheFirstImportIsMadeAgain) {
    Session s;
    const auto catalog = [] { return catalog_of({catalog_photo(1, "/o/a.jpg", {{"rating", std::int64_t{2}}})}); };
    const auto first = applied(s, catalog());
    const std::uint64_t gone = mapped(first, 1);
    ASSERT_TRUE(s.commit("Remove", zo::RemovePhoto{zm::PhotoId{gone}}));

    lc::ApplyInput again;
    // This index still points at the removed photo.
    again.index = first.index;
    const auto second = applied(s, catalog(), std::move(again));
    const std::uint64_t made = mapped(second, 1);
    // The removed photo's id is not used again.
    EXPECT_NE(made, gone);
    EXPECT_EQ(second.index.photos.at("G-1").value, made);
    EXPECT_EQ(record(s, made).rating, 2);
    // The rating comes in with the new record itself, so no separate rating operation follows.
    EXPECT_EQ(op_kinds(s), std::vector<std::string>{"addPhoto"});
}

// Masters are made before their copies whatever the catalog's order. A copy takes over its
// master's source and develop settings, while rating and name come from its own row. A master id
// given as 1.0 is read as 1.
TEST(CatalogApply, VirtualCopiesStartFromTheirMasters) {
    Session s;
    // The copies come first in the catalog; one names its copy with a number.
    const auto r = applied(s, catalog_of({
                                  catalog_photo(2, "/o/a.jpg", {{"masterImage", std::int64_t{1}}, {"copyName", "B&W"},
                                                                {"rating", std::int64_t{1}}}),
                                  catalog_photo(3, "/o/a.jpg", {{"masterImage", 1.0}, {"copyName", std::int64_t{7}}}),
                                  with_settings(catalog_photo(1, "/o/a.jpg", {{"rating", std::int64_t{4}}}),
                                                "s = { Exposure2012 = 0.5 }"),
                              }));
    const std::uint64_t master = mapped(r, 1);
    // Copy 3 has no rating on its row and gets 0, not the master's 4. Its copy name is the number
    // 7, which is no text, so the name is empty.
    for (const auto& [id_local, name, rating] : {std::tuple{2, "B&W", 1}, std::tuple{3, "", 0}}) {
        SCOPED_TRACE(id_local);
        const auto& copy = record(s, mapped(r, id_local));
        EXPECT_EQ(copy.copy_of, zm::PhotoId{master});
        EXPECT_EQ(copy.copy_name, std::string(name));
        EXPECT_EQ(copy.rating, rating);
        // Neither copy has settings of its own, so 0.5 can only come from the master.
        EXPECT_DOUBLE_EQ(copy.develop->light.exposure, 0.5);
        EXPECT_EQ(copy.source, record(s, master).source);
        // The master is last in the catalog, yet its id is the lowest, so it was made first.
        EXPECT_GT(copy.id.value, master);
    }
    EXPECT_EQ((*r.report)["photos"], 3);
    EXPECT_EQ((*r.report)["imported"], 3);
}

// When the library already holds the file, both catalog photos land on that one record. When it
// does not, each gets a record of its own, and the second is not folded into the first.
TEST(CatalogApply, OneOriginalTwice) {
    struct Case {
        const char* what;
        bool in_library;
        std::size_t records;  // that the two catalog photos point at
    };
    for (const Case& c : {Case{"already in the library", true, 1}, Case{"new", false, 2}}) {
        SCOPED_TRACE(c.what);
        Session s;
        if (c.in_library) samples::add(s, samples::photo(1));
        const auto r = applied(s, catalog_of({catalog_photo(10, "/p/1.jpg", {{"rating", std::int64_t{2}}}),
                                              catalog_photo(11, "/p/1.jpg", {{"rating", std::int64_t{5}}})}));
        EXPECT_EQ((*r.report)["photos"], 2);
        EXPECT_EQ(mapped(r, 10) == mapped(r, 11), c.records == 1);
        // On a shared record the ratings are applied in catalog order, 2 and then 5, so the last
        // one stays. With two records, 5 is simply photo 11's own.
        EXPECT_EQ(record(s, mapped(r, 11)).rating, 5);
        if (c.in_library) EXPECT_EQ(mapped(r, 10), 1u);
        EXPECT_EQ(s.library.catalog.photos().size(), c.records);
    }
}

// Rating, flag and label follow the row even where it is silent: with an empty row the packet's
// rating 4 and label Blue are both gone. Only the capture time falls back to the packet, when the
// row has none or an empty one.
TEST(CatalogApply, TheRowsFieldsOverrideTheXmpPacket) {
    // The packet sets rating, label and date, so each expected value shows which side it came
    // from.
    const std::string packet = xmp_packet(R"(xmp:Rating="4" xmp:Label="Blue" xmp:CreateDate="2020-01-01T00:00:00")");
    struct Case {
        const char* what;
        Row row;
        // Fractions are cut off and the result is kept within 0 to 5: 3.9 gives 3, 9 gives 5 and
        // -2 gives 0.
        std::uint8_t rating;
        // 1 is a pick and -1 a reject, also when stored as -1.0; 2 gives no flag.
        zm::Flag flag;
        // A label matches a built-in colour name or a name the library gave to a colour. Other
        // text, or a value that is no text, gives none.
        std::optional<zm::ColorLabel> label;
        std::optional<std::string> captured;
    };
    const std::vector<Case> cases{
        {"nothing on the row", {}, 0, zm::Flag::None, std::nullopt, "2020-01-01T00:00:00"},
        {"an empty capture time", {{"captureTime", ""}}, 0, zm::Flag::None, std::nullopt, "2020-01-01T00:00:00"},
        {"a capture time", {{"captureTime", "2024-06-01T10:00:00.25"}}, 0, zm::Flag::None, std::nullopt,
         "2024-06-01T10:00:00.25"},
        {"a pick", {{"pick", std::int64_t{1}}, {"rating", 3.9}}, 3, zm::Flag::Pick, std::nullopt, "2020-01-01T00:00:00"},
        {"a reject", {{"pick", -1.0}, {"rating", std::int64_t{9}}}, 5, zm::Flag::Reject, std::nullopt,
         "2020-01-01T00:00:00"},
        {"another pick value", {{"pick", std::int64_t{2}}, {"rating", std::int64_t{-2}}}, 0, zm::Flag::None, std::nullopt,
         "2020-01-01T00:00:00"},
        {"a built-in label", {{"colorLabels", "Green"}}, 0, zm::Flag::None, zm::ColorLabel::Green, "2020-01-01T00:00:00"},
        {"the library's own name", {{"colorLabels", "Client"}}, 0, zm::Flag::None, zm::ColorLabel::Purple,
         "2020-01-01T00:00:00"},
        {"an unknown label", {{"colorLabels", "Mauve"}}, 0, zm::Flag::None, std::nullopt, "2020-01-01T00:00:00"},
        {"a label that is no text", {{"colorLabels", std::int64_t{3}}}, 0, zm::Flag::None, std::nullopt,
         "2020-01-01T00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        // Has to be in place before the import, because "Client" can only be matched to purple
        // through the library's own names.
        ASSERT_TRUE(s.commit("Name", zo::SetLabelName{zm::ColorLabel::Purple, "Client"}));
        const auto r = applied(s, catalog_of({with_xmp(catalog_photo(1, "/o/a.jpg", c.row), packet)}));
        const auto& p = record(s, mapped(r, 1));
        EXPECT_EQ(p.rating, c.rating);
        EXPECT_EQ(p.flag, c.flag);
        EXPECT_EQ(p.label, c.label);
        EXPECT_EQ(p.captured, c.captured);
    }
}

// An empty keyword list in the catalog means nothing to say, not a wish to clear, so the record
// keeps "mine".
TEST(CatalogApply, KeywordsReplaceTheRecordsOnlyWhenTheCatalogHasSome) {
    for (const bool listed : {false, true}) {
        Session s;
        auto mine = samples::photo(1);
        mine.meta.keywords = {"mine"};
        samples::add(s, mine);
        auto p = catalog_photo(1, "/p/1.jpg");
        // The repeated keyword is expected twice: the list is taken as it stands, without dropping
        // repeats or splitting at the bar.
        if (listed) p.keywords = {"Places|France", "Places|France"};
        applied(s, catalog_of({p}));
        const std::vector<std::string> want =
            listed ? std::vector<std::string>{"Places|France", "Places|France"} : std::vector<std::string>{"mine"};
        EXPECT_EQ(record(s, 1).meta.keywords, want);
    }
}

// A refused original is left out and reported as missing, together with any virtual copy of it. An
// unresolved one still gets a record, although it is reported as missing too. A photo marked
// deleted is matched and updated, but the mark stays.
TEST(CatalogApply, RefusedOriginalsAndTheDeletedMark) {
    Session s;
    auto deleted = samples::photo(1);
    deleted.deleted = true;
    samples::add(s, deleted);
    auto refused = catalog_photo(2, "//nas/p/b.jpg");
    refused.original_access = lc::OriginalAccess::refused("the path is on another computer");
    auto unresolved = catalog_photo(3, R"(C:\p\c.jpg)");
    unresolved.original_access = lc::OriginalAccess::unresolved();
    lc::ApplyInput input;
    // The paths are given here with forward slashes, while the report has to show them as the
    // catalog spells them, so `C:/p/c.jpg` must match the one with backslashes.
    input.unavailable = {"//nas/p/b.jpg", "C:/p/c.jpg"};
    const auto r = applied(s, catalog_of({catalog_photo(1, "/p/1.jpg", {{"rating", std::int64_t{3}}}), refused,
                                          catalog_photo(4, "//nas/p/b.jpg", {{"masterImage", std::int64_t{2}}}),
                                          unresolved}),
                           std::move(input));
    // The path shared by photos 2 and 4 is listed once.
    EXPECT_EQ((*r.report)["missing"], json({"//nas/p/b.jpg", R"(C:\p\c.jpg)"}));
    // Photo 2 was refused and photo 4 is its copy, so only 1 and 3 are mapped; photo 3 gets the
    // next free library id, 2.
    EXPECT_EQ((*r.report)["mapping"], json({{"1", 1}, {"3", 2}}));
    EXPECT_FALSE(r.index.photos.contains("G-2"));
    EXPECT_FALSE(r.index.photos.contains("G-4"));
    EXPECT_TRUE(record(s, 1).deleted);
    EXPECT_EQ(record(s, 1).rating, 3);
    EXPECT_EQ(record(s, 2).source, zm::Source::file(R"(C:\p\c.jpg)"));
    // The whole path serves as the file name, since the backslashes are not taken as separators.
    EXPECT_EQ(record(s, 2).file_name, R"(C:\p\c.jpg)");
}

// With no photos or albums to apply there is no step to commit, so a step taken after the undo
// mark has to stay on the stack under its own label.
TEST(CatalogApply, AnEmptyCatalogCommitsNothingAndLeavesTheEarlierStep) {
    Session s;
    // Taken before the photo is added, so that step lies after the mark.
    const std::size_t mark = s.library.stacks.undo.size();
    ASSERT_TRUE(s.commit("Add 1 Photo", zo::AddPhoto{samples::photo(1)}));
    lc::ApplyInput input;
    input.undo_mark = mark;
    auto r = lc::apply_prepared(s, catalog_of({}), std::move(input));
    ASSERT_TRUE(r) << r.error().message();
    // An ASSERT, since the next check reads the last entry of the stack.
    ASSERT_EQ(s.library.stacks.undo.size(), mark + 1);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Add 1 Photo");
    // The one queued entry belongs to the added photo; the import put nothing in the queue.
    EXPECT_EQ(s.library.queued.size(), 1u);
    for (const char* key : {"photos", "imported", "collections"}) EXPECT_EQ((*r->report)[key], 0) << key;
}

// A group becomes an album folder, and a smart collection becomes a plain album with a warning. On
// a second import the albums are found again, the user's order is kept and only new members are
// appended.
TEST(CatalogApply, AlbumsOfASecondImport) {
    Session s;
    const auto catalog = [](std::vector<zorva::foreign::catalog_rows::CatalogRow> members) {
        auto import = catalog_of({catalog_photo(1, "/o/a.jpg"), catalog_photo(2, "/o/b.jpg"), catalog_photo(3, "/o/c.jpg")});
        // The creation id decides what a collection becomes. Paris (12) is listed ahead of its
        // parent Trips (11), so a parent has to be found even when it comes later in the list.
        const auto collection = [](std::int64_t id, const char* name, std::int64_t parent, const char* creation) {
            return zorva::foreign::catalog_rows::CatalogRow::of({{"id_local", id}, {"name", name}, {"parent", parent}, {"creationId", creation}});
        };
        import.collections = {collection(12, "Paris", 11, "com.adobe.ag.library.collection"),
                              collection(11, "Trips", 0, "com.adobe.ag.library.group"),
                              collection(13, "Best", 0, "com.adobe.ag.library.smart_collection")};
        import.collection_images = std::move(members);
        return import;
    };
    // The position is text and decides the order: photo 2 at "b" is listed before photo 1 at "a",
    // yet the album holds 1 and then 2.
    const auto member = [](std::int64_t collection, std::int64_t image, const char* position) {
        return zorva::foreign::catalog_rows::CatalogRow::of({{"collection", collection}, {"image", image}, {"positionInCollection", position}});
    };
    // Counted first, so that albums a new session may already have do not matter.
    const std::size_t albums = s.library.catalog.albums().size();
    const auto first = applied(s, catalog({member(12, 2, "b"), member(12, 1, "a"), member(11, 3, "a")}));
    EXPECT_EQ((*first.report)["collections"], 3);
    EXPECT_EQ((*first.report)["warnings"], json({"Best: smart rules preserved in archive; imported current membership"}));
    // The index keys a collection by the catalog's path and the collection's id, joined by a
    // colon.
    const auto paris = first.index.collections.at("/cat/Main.lrcat:12");
    const auto trips = first.index.collections.at("/cat/Main.lrcat:11");
    EXPECT_EQ(s.library.catalog.album(paris)->parent, trips);
    EXPECT_TRUE(s.library.catalog.album(trips)->folder);
    // The catalog lists photo 3 as a member of the group, but a folder takes no photos.
    EXPECT_TRUE(s.library.catalog.album(trips)->photos.empty());
    const zm::PhotoId a{mapped(first, 1)}, b{mapped(first, 2)}, c{mapped(first, 3)};
    EXPECT_EQ(s.library.catalog.album(paris)->photos, (std::vector<zm::PhotoId>{a, b}));

    // The user puts b first; the catalog's collection gains c.
    ASSERT_TRUE(s.commit("Order", zo::SetAlbumPhotos{paris, {b, a}}));
    lc::ApplyInput again;
    again.index = first.index;
    const auto second = applied(s, catalog({member(12, 2, "b"), member(12, 3, "c"), member(12, 1, "a")}), std::move(again));
    EXPECT_EQ(second.index.collections, first.index.collections);
    // The catalog's own order would be a, b, c. The user's b, a stays as it is and c goes to the
    // end.
    EXPECT_EQ(s.library.catalog.album(paris)->photos, (std::vector<zm::PhotoId>{b, a, c}));
    // Still three more than at the start: the second import made no albums of its own.
    EXPECT_EQ(s.library.catalog.albums().size(), albums + 3);
}

// A library virtual copy shares its master's file and has the higher id; the catalog's photo
// of that file is the master.
TEST(CatalogApply, ALibraryPhotosOwnVirtualCopyIsLeftAlone) {
    Session s;
    samples::add(s, samples::photo(1));
    auto copy = samples::photo(2);
    copy.source = samples::photo(1).source;
    copy.copy_of = zm::PhotoId{1};
    copy.copy_name = "Copy 1";
    samples::add(s, copy);
    // A copy by value, because a reference would show the photo as it is after the import.
    const zm::Photo copy_before = record(s, 2);
    const auto r = applied(s, catalog_of({with_settings(catalog_photo(5, "/p/1.jpg", {{"rating", std::int64_t{5}}}),
                                                        "s = { Exposure2012 = 0.5 }")}));
    // Photos 1 and 2 share this file, and the match has to be the master, not the copy.
    EXPECT_EQ(mapped(r, 5), 1u);
    EXPECT_EQ(record(s, 1).rating, 5);
    EXPECT_DOUBLE_EQ(record(s, 1).develop->light.exposure, 0.5);
    // Compares the whole record, so neither the new rating nor the new settings reached the copy.
    EXPECT_EQ(record(s, 2), copy_before);
}

// Two catalog photos name the same local photo. Only the first of them turns it into a library
// photo, so it counts as imported once.
TEST(CatalogApply, ALocalPhotoBecomesALibraryPhotoOnce) {
    Session s;
    auto local = samples::photo(1);
    local.local = true;
    samples::add(s, local);
    const auto r = applied(s, catalog_of({catalog_photo(1, "/p/1.jpg"), catalog_photo(2, "/p/1.jpg")}));
    EXPECT_FALSE(record(s, 1).local);
    EXPECT_EQ((*r.report)["imported"], 1);
    // One `setLocal`, then the same six operations for each of the two catalog photos, 13 in all.
    // The list is compared in order, so changing a photo's local state after its fields would
    // fail.
    EXPECT_EQ(op_kinds(s), (std::vector<std::string>{"setLocal", "setRating", "setFlag", "setLabel", "setMeta",
                                                     "setCaptured", "setDevelop", "setRating", "setFlag", "setLabel",
                                                     "setMeta", "setCaptured", "setDevelop"}));
}

// The catalog's file was reported as having the same content as photo 7. It still gets a record of
// its own that points at the catalog's file, with the rest, such as the title, taken from photo 7.
TEST(CatalogApply, ADuplicateOfALibraryPhotoIsCopiedToTheCatalogsFile) {
    Session s;
    auto held = samples::photo(7);
    held.meta.title = "held";
    samples::add(s, held);
    lc::ApplyInput input;
    // The first entry names no existing photo, so there is nothing to copy from and that catalog
    // photo ends up with an empty title.
    input.report.duplicates = json::array({{{"path", R"(\in\x.jpg)"}, {"existing", nullptr}, {"reason", "content"}},
                                           {{"path", "/in/y.jpg"}, {"existing", 7}, {"reason", "content"}}});
    input.report.imported = {zm::PhotoId{7}};
    const auto r = applied(s, catalog_of({catalog_photo(1, "/in/y.jpg"), catalog_photo(2, "/in/x.jpg")}), std::move(input));
    const auto& copy = record(s, mapped(r, 1));
    EXPECT_NE(copy.id.value, 7u);
    EXPECT_EQ(copy.source, zm::Source::file("/in/y.jpg"));
    EXPECT_EQ(copy.file_name, "y.jpg");
    EXPECT_EQ(copy.meta.title, "held");
    // An independent record: sharing the content does not make it a virtual copy of photo 7.
    EXPECT_FALSE(copy.copy_of);
    EXPECT_EQ(record(s, mapped(r, 2)).meta.title, "");
    // One from the photo import, two made here.
    EXPECT_EQ((*r.report)["imported"], 3);
}

// The format decides between raw and image without regard to case, as "nef" and "Dng" show.
// Formats outside the raw list, among them RWL, VIDEO and an empty one, count as images.
TEST(CatalogApply, NewRecordsComeFromTheirRows) {
    struct Case {
        const char* format;
        zm::MediaKind kind;
    };
    std::vector<Case> cases;
    for (const char* raw : {"RAW", "DNG", "ARW", "CR2", "CR3", "NEF", "NRW", "RAF", "ORF", "RW2", "PEF", "nef", "Dng"})
        cases.push_back({raw, zm::MediaKind::Raw});
    for (const char* other : {"JPG", "TIFF", "PSD", "VIDEO", "RWL", "HEIC", ""}) cases.push_back({other, zm::MediaKind::Image});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Session s;
        const auto r = applied(s, catalog_of({catalog_photo(
                                      1, "/o/Day 1/IMG_1.jpg",
                                      {{"fileFormat", c.format}, {"fileWidth", 6000.7}, {"fileHeight", std::int64_t{-4}}})}));
        const auto& p = record(s, mapped(r, 1));
        EXPECT_EQ(p.kind, c.kind);
        // Stored as the row writes it; ignoring case applies to the choice of kind only.
        EXPECT_EQ(p.format, c.format);
        // The fraction of 6000.7 is cut off, and the negative height becomes 0 instead of wrapping
        // to a huge unsigned number.
        EXPECT_EQ(p.width, 6000u);
        EXPECT_EQ(p.height, 0u);
        EXPECT_EQ(p.file_name, "IMG_1.jpg");
        EXPECT_EQ(p.imported, std::string(CLOCK));
        // There were no develop settings to apply, so the record does not count as edited.
        EXPECT_FALSE(p.edited);
    }
}

// The packet is applied first and the catalog's settings go over it. Settings that cannot be read
// cost one warning and leave the packet's exposure of 0.70; settings that can be read replace it
// with 0.25.
TEST(CatalogApply, SettingsThatDoNotConvertKeepTheEarlierOnes) {
    // A value of -999999 is a marker, not a real setting, and must not reach the photo.
    const std::string packet = xmp_packet(R"(crs:Exposure2012="+0.70" crs:Contrast2012="-999999")");
    struct Case {
        const char* what;
        std::string settings;
        std::string warning;  // its start
        json unmapped;
    };
    // "return 5" runs as Lua but yields no settings, so it gets a different message from text that
    // is not Lua. Only a marker in the settings is listed under the photo's id as unmapped; the
    // packet's own marker leaves that list empty in the first two cases.
    const std::vector<Case> cases{
        {"not Lua", "this is not { Lua", "image 1 settings: ", json::object()},
        {"no develop settings", "return 5", "image 1 settings: no develop settings in this template", json::object()},
        {"deferred markers", "s = { Exposure2012 = 0.25, Shadows2012 = -999999 }", "",
         {{"1", {std::string(lc::DEFERRED_ADJUSTMENTS)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        const auto r = applied(s, catalog_of({with_settings(with_xmp(catalog_photo(1, "/o/a.jpg"), packet), c.settings)}));
        const auto& p = record(s, mapped(r, 1));
        const auto& warnings = (*r.report)["warnings"];
        // An empty expected warning marks the case whose settings convert.
        if (c.warning.empty()) {
            EXPECT_EQ(warnings, json::array());
            EXPECT_DOUBLE_EQ(p.develop->light.exposure, 0.25);
        } else {
            // Checked with ASSERT so that the first warning can be read below.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(warnings[0].get<std::string>().starts_with(c.warning)) << warnings[0];
            EXPECT_DOUBLE_EQ(p.develop->light.exposure, 0.7);
        }
        // The packet's marker is dropped too.
        EXPECT_EQ(p.develop->light.contrast, zm::Photo{}.develop->light.contrast);
        // Stamped in all three cases, as the packet alone already brings develop settings.
        EXPECT_EQ(p.edited, std::string(CLOCK));
        EXPECT_EQ((*r.report)["unmapped"], c.unmapped);
    }
}

// A packet cut off in its first tag is skipped with a warning. The photo is still imported, and
// its rating comes from the row.
TEST(CatalogApply, AnXmpPacketThatDoesNotParseCostsAWarning) {
    Session s;
    const auto r = applied(s, catalog_of({with_xmp(catalog_photo(1, "/o/a.jpg", {{"rating", std::int64_t{2}}}), "<x:xmpmeta")}));
    const auto& warnings = (*r.report)["warnings"];
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].get<std::string>().starts_with("image 1 XMP: ")) << warnings[0];
    EXPECT_EQ(record(s, mapped(r, 1)).rating, 2);
}

// The catalog is checked as a whole before anything is committed, so one bad photo refuses the
// good ones with it.
TEST(CatalogApply, RefusedImportsChangeNothing) {
    struct Case {
        const char* what;
        lc::CatalogImport import;
        std::string message;
    };
    // A copy's master must be a real photo, not another copy: photo 3 names photo 2, which is
    // itself a copy of photo 1.
    const std::vector<Case> cases{
        {"two photos with one id", catalog_of({catalog_photo(1, "/o/a.jpg"), catalog_photo(1, "/o/b.jpg")}),
         "duplicate source photo ids"},
        {"a copy of a copy",
         catalog_of({catalog_photo(1, "/o/a.jpg"), catalog_photo(2, "/o/a.jpg", {{"masterImage", std::int64_t{1}}}),
                     catalog_photo(3, "/o/a.jpg", {{"masterImage", std::int64_t{2}}})}),
         "invalid virtual copy master for 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        // Gives the library some content to compare, so that the check does not rest on an empty
        // catalog.
        samples::add(s, samples::photo(1));
        // Copied by value, to compare the whole catalog after the refusal.
        const auto before = s.library.catalog;
        auto r = lc::apply_prepared(s, c.import, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid parameters for `library.importLightroom`: " + c.message);
        EXPECT_TRUE(s.library.catalog == before);
        // Not even an empty step may be left for the user to undo.
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
}

// Values that the import only hands on, namely the archive path, the failed files and the warnings
// from reading the catalog, must reach the report unchanged even when there is nothing to apply.
TEST(CatalogApply, TheReportsPassedOnValues) {
    Session s;
    lc::ApplyInput input;
    input.staged_archive = "/lib/Interop/lightroom-import-3.bna";
    input.report.failed = json::array({json::array({"/o/z.jpg", "not a photo"})});
    auto import = catalog_of({});
    import.warnings = {"from the read"};
    const auto r = applied(s, std::move(import), std::move(input));
    // Comparing the dumped text is stricter than comparing the json values, which would accept 0.0
    // for 0.
    EXPECT_EQ(zorva::json::dump_text(*r.report),
              zorva::json::dump_text(json({{"archive", "/lib/Interop/lightroom-import-3.bna"},
                    {"collections", 0},
                    {"failed", json::array({json::array({"/o/z.jpg", "not a photo"})})},
                    {"imported", 0},
                    {"library", nullptr},
                    {"mapping", json::object()},
                    {"missing", json::array()},
                    {"photos", 0},
                    {"preservedExistingEdits", 0},
                    {"source", std::string(CATALOG)},
                    {"unmapped", json::object()},
                    {"warnings", {"from the read"}}})));
}

}  // namespace
}  // namespace lightroom_apply_cases
