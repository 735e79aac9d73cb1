// Matching and rule checks reading the real in-memory catalog.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "query_fixture.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/catalog_reader.h"

namespace {

using namespace zorva_test;
namespace zc = zorva::catalog;
namespace zr = zorva::catalog::rules;

TEST(CatalogReader, AnswersFromTheCatalog) {
    zc::Catalog catalog;
    ASSERT_TRUE(catalog.apply(zc::ops::AddPhoto{zm::Photo(photo(1))}));
    zm::Album trips;
    // The id comes from the catalog's own counter, and the later checks use trips.id instead of
    // assuming a number.
    trips.id = zm::AlbumId{catalog.next_album()};
    trips.name = "Trips";
    trips.photos = {zm::PhotoId{1}};
    ASSERT_TRUE(catalog.apply(zc::ops::AddAlbum{trips}));
    ASSERT_TRUE(catalog.apply(zc::ops::SetLabelName{zm::ColorLabel::Green, "Client"}));

    const zq::CatalogReader reader(catalog);
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(reader.album(trips.id), nullptr);
    EXPECT_EQ(reader.album(trips.id)->name, "Trips");
    EXPECT_EQ(reader.album(zm::AlbumId{99}), nullptr);
    EXPECT_TRUE(reader.album_contains(trips.id, photo(1)));
    EXPECT_FALSE(reader.album_contains(trips.id, photo(2)));
    EXPECT_FALSE(reader.in_stack(zm::PhotoId{1}));
    // The custom name is found despite the surrounding spaces and different case.
    EXPECT_EQ(reader.label_from_name(" client "), zm::ColorLabel::Green);
    EXPECT_EQ(reader.label_name(zm::ColorLabel::Green), "Client");
    // Red was never renamed, so there is no custom name to return, not even a built-in one.
    EXPECT_FALSE(reader.label_name(zm::ColorLabel::Red));

    zq::Filter f;
    // The album rule carries the id's number, while the label rule uses the custom name given
    // above.
    f.rule_set = zr::RuleSet{zr::Match::All, {zr::Rule::field_of("album", "is", trips.id.value),
                                              zr::Rule::field_of("label", "isNot", "client")}};
    EXPECT_TRUE(f.matches_in(photo(1), reader, f.prepare()));
    EXPECT_TRUE(f.rule_set->check_for(reader, std::nullopt).empty());
    // The album is described by its name, the label by the text typed in the rule.
    EXPECT_EQ(f.describe_in(reader), "album is \u201cTrips\u201d and color label isn't client");
}

}  // namespace
