/*
 * Checks the small value types of the view: the JSON form of LibrarySource, Selection and Browse,
 * their debug text, and how a source turns into a Filter. Reading goes through from_text,
 * from_value or from_content, which return either a value or an error whose message is compared by
 * a fragment. Accepted and refused inputs are kept in tables, so a new form is a new row. The last
 * tests build a Catalog of their own, because the threshold for recently added photos depends on
 * the import times in it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/view/browse.h"
#include "zorva/engine/view/selection.h"
#include "zorva/engine/view/source.h"
#include "zorva/json/json.h"

namespace {

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::catalog::Catalog;
using zorva::catalog::query::Filter;
using zorva::engine::view::Browse;
using zorva::engine::view::LibrarySource;
using zorva::engine::view::Selection;
using Kind = LibrarySource::Kind;

// One source of each kind. The order matters: the first JSON test pairs the entries with its
// written texts by index, and the debug text test reads entries 0, 2 and 7.
const LibrarySource EVERY_SOURCE[] = {
    LibrarySource::of(Kind::All),     LibrarySource::of(Kind::RecentlyAdded),  LibrarySource::of_album(zm::AlbumId{7}),
    LibrarySource::of(Kind::RecentlyDeleted), LibrarySource::of(Kind::Picks), LibrarySource::of(Kind::Folder),
    LibrarySource::of(Kind::Missing), LibrarySource::of(Kind::LibraryFolder),
};

template <class T>
std::string error_of(std::string_view text) {
    // Input that is wrongly accepted gives "read fine", which contains none of the expected
    // messages, so the test fails and prints it.
    auto r = zj::from_text<T>(text);
    return r ? std::string("read fine") : r.error().message();
}

TEST(LibrarySourceJson, WritesKindThenAlbumIdAndReadsItBack) {
    const char* const written[] = {
        R"({"kind":"all"})",   R"({"kind":"recentlyAdded"})", R"({"kind":"album","id":7})",
        R"({"kind":"recentlyDeleted"})", R"({"kind":"picks"})", R"({"kind":"folder"})",
        R"({"kind":"missing"})", R"({"kind":"libraryFolder"})",
    };
    for (std::size_t i = 0; i < std::size(EVERY_SOURCE); ++i) {
        EXPECT_EQ(zj::to_text(EVERY_SOURCE[i]), written[i]);
        EXPECT_EQ(zj::from_text<LibrarySource>(written[i]).value(), EVERY_SOURCE[i]) << written[i];
        EXPECT_EQ(zj::from_value<LibrarySource>(zj::to_value(EVERY_SOURCE[i])).value(), EVERY_SOURCE[i]);
    }
}

TEST(LibrarySourceJson, AcceptedForms) {
    struct Case {
        const char* text;
        LibrarySource expected;
    };
    // Key order is free, unknown keys are skipped with whatever they hold, and a null id is fine
    // for a kind without one. The array form gives kind and id by position and needs both, so a
    // source of kind missing is ["missing",null]. 18446744073709551615 is the largest 64-bit
    // unsigned number and has to be read without rounding.
    const Case cases[] = {
        {R"({"id":12,"kind":"album"})", LibrarySource::of_album(zm::AlbumId{12})},
        {R"({"kind":"all","id":null})", LibrarySource::of(Kind::All)},
        {R"({"kind":"all","extra":[1,{"x":2}]})", LibrarySource::of(Kind::All)},
        {R"({"name":"x","kind":"picks"})", LibrarySource::of(Kind::Picks)},
        {R"({"kind":"album","id":18446744073709551615})", LibrarySource::of_album(zm::AlbumId{18446744073709551615ull})},
        {R"(["album",3])", LibrarySource::of_album(zm::AlbumId{3})},
        {R"(["missing",null])", LibrarySource::of(Kind::Missing)},
    };
    for (const auto& c : cases) {
        auto read = zj::from_text<LibrarySource>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
        auto content = zj::from_content<LibrarySource>(zj::parse_content(c.text).value());
        ASSERT_TRUE(content) << c.text << ": " << content.error().message();
        EXPECT_EQ(*content, c.expected) << c.text;
    }
}

TEST(LibrarySourceJson, RefusedForms) {
    struct Case {
        const char* text;
        const char* message;
    };
    // An album needs its id, while a kind such as all takes none but null. The id has to be a
    // whole number from 0 up: -1, 1.5 and "4" are refused. Repeated keys are refused even when
    // their values agree, and kind names are case-sensitive.
    const Case cases[] = {
        {R"({"kind":"album"})", "missing field `id`"},
        {R"({"id":3})", "missing field `kind`"},
        {R"({})", "missing field `kind`"},
        {R"({"kind":"everything"})",
         "unknown variant `everything`, expected one of `all`, `recentlyAdded`, `album`, `recentlyDeleted`, `picks`, "
         "`folder`, `missing`, `libraryFolder`"},
        {R"({"kind":"All"})", "unknown variant `All`"},
        {R"({"kind":"all","kind":"all"})", "duplicate field `kind`"},
        {R"({"kind":"album","id":1,"id":1})", "duplicate field `id`"},
        {R"({"kind":"album","id":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"kind":"album","id":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"kind":"album","id":"4"})", "expected u64"},
        {R"({"kind":"all","id":4})", "invalid type: integer `4`, expected unit"},
        {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier"},
        {R"(["album"])", "invalid length 1, expected adjacently tagged enum LibrarySource"},
        {R"([])", "invalid length 0, expected adjacently tagged enum LibrarySource"},
        {R"(["all",null,null])", "trailing characters"},
        {R"("all")", R"(invalid type: string "all", expected adjacently tagged enum LibrarySource)"},
        {R"(3)", "invalid type: integer `3`, expected adjacently tagged enum LibrarySource"},
        {R"(null)", "expected adjacently tagged enum LibrarySource"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(error_of<LibrarySource>(c.text).find(c.message), std::string::npos)
            << c.text << ": " << error_of<LibrarySource>(c.text);
    }
}

TEST(LibrarySourceJson, AlbumIdComparesOnlyForAlbums) {
    // The stray album id 3 on a source of kind All does not count. Between albums the id decides,
    // and album 0 is still an album, not the same as All.
    EXPECT_EQ((LibrarySource{Kind::All, zm::AlbumId{3}}), LibrarySource::of(Kind::All));
    EXPECT_NE(LibrarySource::of_album(zm::AlbumId{3}), LibrarySource::of_album(zm::AlbumId{4}));
    EXPECT_NE(LibrarySource::of_album(zm::AlbumId{0}), LibrarySource::of(Kind::All));
}

TEST(ViewDebugText, DiffersWheneverTheValueDoes) {
    std::vector<std::string> texts;
    for (const auto& s : EVERY_SOURCE) texts.push_back(debug_text(s));
    texts.push_back(debug_text(LibrarySource::of_album(zm::AlbumId{70})));
    // One path contains a quote followed by text that looks like the next field; it must not come
    // out the same as a real Browse with subfolders on.
    for (const Browse& b : {Browse{}, Browse{"", true}, Browse{"/a", false}, Browse{"/a\", subfolders: true", false},
                            Browse{"/a", true}})
        texts.push_back(debug_text(b));
    auto sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    // unique finds equal neighbours, which is why the copy is sorted first; it returns the end
    // when all 14 texts differ. The unsorted list keeps its order for the index checks below.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(texts[0], "All");
    EXPECT_EQ(texts[2], "Album(AlbumId(7))");
    EXPECT_EQ(texts[7], "LibraryFolder");
    EXPECT_EQ(debug_text(Browse{"/p", true}), R"(Browse { path: "/p", subfolders: true })");
}

TEST(SelectionJson, WrittenAndReadForms) {
    EXPECT_EQ(zj::to_text(Selection{}), R"({"ids":[],"active":null})");
    const Selection two{{zm::PhotoId{5}, zm::PhotoId{2}}, zm::PhotoId{2}};
    EXPECT_EQ(zj::to_text(two), R"({"ids":[5,2],"active":2})");
    struct Case {
        const char* text;
        Selection expected;
    };
    // In an object the active photo may be left out and is then unset. The array form has no such
    // default: [[1]] is refused below for having one element instead of two.
    const Case cases[] = {
        {R"({"ids":[5,2],"active":2})", two},
        {R"({"active":2,"ids":[5,2],"other":true})", two},
        {R"({"ids":[3]})", Selection{{zm::PhotoId{3}}, std::nullopt}},
        {R"({"ids":[],"active":null})", Selection{}},
        {R"([[5,2],2])", two},
        {R"([[],null])", Selection{}},
    };
    for (const auto& c : cases) {
        auto read = zj::from_text<Selection>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
    const std::pair<const char*, const char*> refused[] = {
        {R"({"active":2})", "missing field `ids`"},
        {R"({"ids":[1],"ids":[1]})", "duplicate field `ids`"},
        {R"({"ids":[1,-2]})", "invalid value: integer `-2`, expected u64"},
        {R"({"ids":[1],"active":"x"})", "expected u64"},
        {R"([[1]])", "invalid length 1, expected struct Selection with 2 elements"},
        {R"(7)", "invalid type: integer `7`, expected struct Selection"},
    };
    for (const auto& [text, message] : refused)
        EXPECT_NE(error_of<Selection>(text).find(message), std::string::npos) << text << ": " << error_of<Selection>(text);
}

TEST(BrowseJson, WrittenAndReadForms) {
    EXPECT_EQ(zj::to_text(Browse{"/Volumes/Card", true}), R"({"path":"/Volumes/Card","subfolders":true})");
    struct Case {
        const char* text;
        Browse expected;
    };
    // Both fields have defaults, an empty path and no subfolders. This also holds for the array
    // form, so [] and ["/x"] are accepted, while a Selection refuses an array that is too short.
    const Case cases[] = {
        {R"({})", Browse{}},
        {R"({"subfolders":true})", Browse{"", true}},
        {R"({"path":"/x","skip":1})", Browse{"/x", false}},
        {R"(["/x"])", Browse{"/x", false}},
        {R"([])", Browse{}},
        {R"(["/x",true])", Browse{"/x", true}},
    };
    for (const auto& c : cases) {
        auto read = zj::from_text<Browse>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
    const std::pair<const char*, const char*> refused[] = {
        {R"({"path":"/a","path":"/a"})", "duplicate field `path`"},
        {R"({"subfolders":1})", "expected a boolean"},
        {R"("x")", R"(invalid type: string "x", expected struct Browse)"},
    };
    for (const auto& [text, message] : refused)
        EXPECT_NE(error_of<Browse>(text).find(message), std::string::npos) << text << ": " << error_of<Browse>(text);
}

// A photo imported at `imported`, deleted or local when asked.
void add(Catalog& c, std::uint64_t id, std::string imported, bool deleted = false, bool local = false) {
    auto p = samples::photo(id);
    p.imported = std::move(imported);
    p.deleted = deleted;
    p.local = local;
    // ASSERT_TRUE returns from this helper only, which is why it returns void; the calling test
    // runs on after a failure.
    ASSERT_TRUE(c.apply(zo::AddPhoto{std::move(p)}));
}

TEST(SourceFilter, EachSourceWritesItsConditionOverTheBar) {
    Catalog c;
    add(c, 1, "2024-03-31T10:00:00");
    Filter bar;
    // The bar already has an album and a flag, so the checks below show who wins: the source
    // replaces the one it sets, and the other stays. Picks turns Reject into Pick but leaves album
    // 9.
    bar.rating = 3;
    bar.album = zm::AlbumId{9};
    bar.flag = zorva::catalog::model::Flag::Reject;

    auto expect = [&](LibrarySource s, auto change) {
        Filter want = bar;
        change(want);
        EXPECT_EQ(s.to_filter(bar, c), want) << debug_text(s);
    };
    expect(LibrarySource::of(Kind::All), [](Filter&) {});
    expect(LibrarySource::of(Kind::Folder), [](Filter&) {});
    expect(LibrarySource::of(Kind::Missing), [](Filter&) {});
    expect(LibrarySource::of(Kind::LibraryFolder), [](Filter&) {});
    expect(LibrarySource::of_album(zm::AlbumId{4}), [](Filter& f) { f.album = zm::AlbumId{4}; });
    expect(LibrarySource::of(Kind::RecentlyDeleted), [](Filter& f) { f.deleted = true; });
    expect(LibrarySource::of(Kind::Picks), [](Filter& f) { f.flag = zm::Flag::Pick; });
    expect(LibrarySource::of(Kind::RecentlyAdded), [](Filter& f) { f.imported_from = "2024-03-01T10:00:00"; });
}

TEST(SourceFilter, RecentlyAddedThreshold) {
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, bool, bool>> photos;  // imported, deleted, local
        std::string expected;
    };
    // The threshold is the newest import less 30 days, counting photos that are neither deleted
    // nor local. With none left it is empty. A time that cannot be read falls back to its first
    // ten bytes, and to empty text when it is shorter or when the cut would split a character: é
    // takes bytes 10 and 11 of "2024-13-0é". From 5 January 1970 the count goes back over the
    // start of the epoch to 6 December 1969.
    const Case cases[] = {
        {"NoPhotos", {}, ""},
        {"ThirtyDaysBeforeNewest", {{"2024-01-01T00:00:00", false, false}, {"2024-03-31T10:00:00", false, false}},
         "2024-03-01T10:00:00"},
        {"DeletedAndLocalNeverCount",
         {{"2024-03-31T10:00:00", false, false}, {"2025-01-01T00:00:00", true, false},
          {"2026-01-01T00:00:00", false, true}},
         "2024-03-01T10:00:00"},
        {"OnlyDeletedOrLocal", {{"2025-01-01T00:00:00", true, false}, {"2026-01-01T00:00:00", false, true}}, ""},
        {"UnreadableTakesItsFirstTenBytes", {{"2024-13-xx garbage", false, false}}, "2024-13-xx"},
        {"UnreadableAndShort", {{"someday", false, false}}, ""},
        {"TenthByteInsideACharacter", {{"2024-13-0\xc3\xa9", false, false}}, ""},
        {"BeforeTheEpoch", {{"1970-01-05T00:00:00", false, false}}, "1969-12-06T00:00:00"},
    };
    for (const auto& c : cases) {
        Catalog cat;
        std::uint64_t id = 1;
        for (const auto& [imported, deleted, local] : c.photos) add(cat, id++, imported, deleted, local);
        EXPECT_EQ(zorva::engine::view::recently_added_from(cat), c.expected) << c.name;
    }
}

}  // namespace
