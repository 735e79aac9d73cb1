// The photo and album objects of the command interface, and which photo a command with an
// optional "id" means.

#include <gtest/gtest.h>

#include <variant>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/query.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace query_objects {
namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace query = zorva::engine::cmd::query;
using nlohmann::json;
using zorva::engine::Session;

// photo_summary is checked by whole-object equality on two extremes, so a key that is added, lost
// or renamed fails one of them. Both give the same 18 keys: a missing optional such as captured,
// copyOf or label comes out as null and is not left out, while an unset camera or title is an
// empty string.
TEST(PhotoSummary, EveryKeyWithAndWithoutTheOptionalFields) {
    const auto bare = samples::photo(3);
    EXPECT_EQ(query::photo_summary(bare),
              zorva::json::parse_text(R"({"camera":"","captured":null,"copyName":null,"copyOf":null,"deleted":false,
                  "edited":false,"fileName":"3.jpg","flag":"none","format":"JPG","height":4000,"id":3,"keywords":[],
                  "kind":"image","label":null,"previewOnly":null,"rating":0,"title":"","width":6000})"));

    auto full = samples::edited_photo(9);
    full.kind = zm::MediaKind::Raw;
    full.captured = "2024-03-05T10:00:00";
    full.rating = 4;
    full.flag = zm::Flag::Reject;
    full.label = zm::ColorLabel::Purple;
    full.meta.title = "Harbour";
    full.meta.keywords = {"sea", "Places|Genoa"};
    full.meta.camera = "Sony ILCE-7M4";
    full.deleted = true;
    full.copy_of = zm::PhotoId{3};
    full.copy_name = "Copy 1";
    full.preview_only = "the decoder failed";
    const json summary = query::photo_summary(full);
    EXPECT_EQ(summary.size(), 18u);
    EXPECT_EQ(summary, zorva::json::parse_text(R"({"camera":"Sony ILCE-7M4","captured":"2024-03-05T10:00:00",
                  "copyName":"Copy 1","copyOf":3,"deleted":true,"edited":true,"fileName":"9.jpg","flag":"reject","format":"JPG",
                  "height":4000,"id":9,"keywords":["sea","Places|Genoa"],"kind":"raw","label":"purple",
                  "previewOnly":"the decoder failed","rating":4,"title":"Harbour","width":6000})"));
    // Keys print in ascending order, whatever order the object was built in.
    const std::string text = zorva::json::dump_text(summary);
    // The object keeps its keys sorted, so "camera" has to open the text and "width" has to close
    // it.
    EXPECT_TRUE(text.starts_with(R"({"camera":)")) << text;
    EXPECT_TRUE(text.ends_with(R"("width":6000})")) << text;
}

// The summary's "edited" is worked out from the develop settings. A photo with an edit time but
// default settings gives false, and one with changed settings but no edit time gives true, so
// neither the stamp nor its absence may decide it.
TEST(PhotoSummary, EditedFollowsTheSettingsNotTheStoredField) {
    auto edited_back = samples::photo(1);
    edited_back.edited = "2026-09-29T10:00:00";  // edited once, then back to the defaults
    EXPECT_EQ(query::photo_summary(edited_back)["edited"], false);

    auto never_stamped = samples::edited_photo(2);
    never_stamped.edited.reset();
    EXPECT_EQ(query::photo_summary(never_stamped)["edited"], true);
}

// Without a parent the album stands at the top level. The remaining fields keep their defaults,
// and callers set folder, smart, photos or cover afterwards.
zm::Album album(std::uint64_t id, std::string name, std::optional<std::uint64_t> parent = std::nullopt) {
    zm::Album a;
    a.id = zm::AlbumId{id};
    a.name = std::move(name);
    if (parent) a.parent = zm::AlbumId{*parent};
    return a;
}

// The list holds pointers to the catalog's albums, not copies, so both tests take it after the
// last album has been added and leave the catalog alone while they use it.
std::vector<const zm::Album*> all_albums(const zorva::catalog::Catalog& c) {
    std::vector<const zm::Album*> out;
    for (const auto& [id, a] : c.albums()) out.push_back(&a);
    return out;
}

// Four albums cover the shapes album_json can give: a folder with two children, a plain album with
// a cover, a smart album, and a smart album whose filter names itself. The photos are rated 1 to 4
// by their id, which fixes the smart count below.
TEST(AlbumJson, PlainFolderAndSmartAlbums) {
    Session s;
    for (std::uint64_t id = 1; id <= 4; ++id) {
        auto p = samples::photo(id);
        p.rating = static_cast<std::uint8_t>(id);
        samples::add(s, p);
    }
    auto& c = s.library.catalog;
    auto folder = album(1, "Trips");
    folder.folder = true;
    auto plain = album(2, "Rome", 1);
    plain.photos = {zm::PhotoId{1}, zm::PhotoId{2}};
    plain.cover = zm::PhotoId{2};
    // A rating filter of 3 takes that rating and higher ones: photos 3 and 4 match, so the
    // expected count is 2 although the album lists no photos of its own.
    auto sound = album(3, "Best", 1);
    sound.smart = zorva::catalog::query::Filter{};
    sound.smart->rating = 3;
    auto looping = album(4, "Self");
    looping.smart = zorva::catalog::query::Filter{};
    // Album 4 filters on album 4. The result has to name this as a problem in words, and the call
    // has to return in spite of the loop.
    looping.smart->album = zm::AlbumId{4};
    // The braces copy the albums, so sound.smart can still be compared with the output after the
    // catalog has taken its own. The folder goes in ahead of the two albums that name it as their
    // parent.
    for (const auto& a : {folder, plain, sound, looping}) ASSERT_TRUE(c.apply(zo::AddAlbum{a}));
    const auto all = all_albums(c);

    // The last argument is the depth of the album asked for, 0 at the start. Its children are
    // found in the list through their parent field and nested in the result.
    const json trips = query::album_json(*c.album(zm::AlbumId{1}), all, c, 0);
    EXPECT_EQ(trips["folder"], true);
    EXPECT_FALSE(trips.contains("smart"));
    ASSERT_EQ(trips["children"].size(), 2u);
    const json& rome = trips["children"][0];
    // Equality with the whole object also shows that a plain album carries none of the keys smart,
    // rules, rulesText and problems.
    EXPECT_EQ(rome, zorva::json::parse_text(R"({"children":[],"count":2,"cover":2,"folder":false,"id":2,"name":"Rome"})"));
    const json& best = trips["children"][1];
    EXPECT_EQ(best["id"], 3);
    EXPECT_EQ(best["count"], 2);  // ratings 3 and 4
    // No cover was set, so it is null; the matching photos do not supply one.
    EXPECT_EQ(best["cover"], nullptr);
    EXPECT_EQ(best["smart"], true);
    EXPECT_EQ(best["rules"], zorva::json::to_value(*sound.smart));
    EXPECT_EQ(best["rulesText"], sound.smart->describe_with(zorva::catalog::query::CatalogReader(c)));
    // A smart album without problems still has the key, holding an empty array, so a reader need
    // not test for it.
    EXPECT_EQ(best["problems"], json::array());

    const json self = query::album_json(*c.album(zm::AlbumId{4}), all, c, 0);
    EXPECT_EQ(self["problems"], json::array({"its album filter (album 4) would make this album include itself"}));
}

// A chain of 70 albums, each the parent of the next, is longer than album_json follows. Album n is
// named "level n-1", so an album's name equals its depth below the first one.
TEST(AlbumJson, ChildrenStopAtDepth64) {
    zorva::catalog::Catalog c;
    for (std::uint64_t id = 1; id <= 70; ++id) {
        auto a = album(id, "level " + std::to_string(id - 1), id > 1 ? std::optional(id - 1) : std::nullopt);
        a.folder = id < 70;
        ASSERT_TRUE(c.apply(zo::AddAlbum{a}));
    }
    const auto all = all_albums(c);
    json node = query::album_json(*c.album(zm::AlbumId{1}), all, c, 0);
    std::uint32_t depth = 0;
    // The non-const operator[] would add null for a missing "children", and null counts as empty
    // too. The loop would then end in the same way, so the last check of the test asks for a real
    // empty array.
    while (!node["children"].empty()) {
        ASSERT_EQ(node["children"].size(), 1u);
        // The child is copied out first, because the assignment replaces the tree that holds it.
        node = json(node["children"][0]);
        ++depth;
    }
    // Level 64 is album 65. It is still in the output but with no children, so albums 66 to 70 are
    // cut off.
    EXPECT_EQ(depth, query::ALBUM_DEPTH);
    EXPECT_EQ(node["name"], "level 64");
    EXPECT_EQ(node["children"], json::array());
}

// The photo comes from an integer "id" or else from the active photo. Only photos 1 and 2 exist,
// which makes 7 and 5 the numbers of missing ones.
TEST(PhotoArg, WhichPhotoACommandMeans) {
    Session s;
    samples::add(s, samples::photo(1));
    samples::add(s, samples::photo(2));
    struct Case {
        const char* name;
        json params;
        std::optional<std::uint64_t> active;
        // The type held here picks the branch in the loop: a number expects success, a text
        // expects failure.
        std::variant<std::uint64_t, const char*> expected;  // the photo, or the error's message
    };
    // An id that is a whole, non-negative number is taken at its word: 7 fails with its own
    // message and does not fall back to active photo 1. Values of another kind, such as -1, 2.5,
    // 2.0, "2" or null, count as no id, so the active photo is used, or "no photo" is reported
    // when there is none. An active id whose photo is not in the library counts as none as well.
    const Case cases[] = {
        {"id names a photo", {{"id", 2}}, 1, 2u},
        {"id names a photo without an active one", {{"id", 1}}, std::nullopt, 1u},
        {"id names no photo", {{"id", 7}}, 1, "no such photo 7"},
        {"no id", json::object(), 1, 1u},
        {"negative id", {{"id", -1}}, 1, 1u},
        {"fractional id", {{"id", 2.5}}, 1, 1u},
        {"whole float is no integer", {{"id", 2.0}}, 1, 1u},
        {"text id", {{"id", "2"}}, 1, 1u},
        {"null id", {{"id", nullptr}}, 1, 1u},
        {"parameters not an object", json::array({2}), 1, 1u},
        {"no id and no active photo", json::object(), std::nullopt, "no photo"},
        {"text id and no active photo", {{"id", "7"}}, std::nullopt, "no photo"},
        {"active photo gone", json::object(), 5, "no photo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, null included, so no case sees the active photo of the one before.
        s.library.view.active = c.active ? std::optional(zm::PhotoId{*c.active}) : std::nullopt;
        const auto got = query::photo_arg(s, c.params, "photo.inspect");
        if (const auto* id = std::get_if<std::uint64_t>(&c.expected)) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, zm::PhotoId{*id});
        } else {
            ASSERT_FALSE(got);
            // The whole error is compared, so the command name given to photo_arg must appear in
            // it just as bad() puts it there.
            EXPECT_EQ(got.error(), zorva::engine::cmd::bad("photo.inspect", std::get<const char*>(c.expected)));
        }
    }
}

}  // namespace
}  // namespace query_objects
