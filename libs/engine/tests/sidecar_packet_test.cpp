/*
 * Turns photos into XMP packets and parses them again, to check that rating, flag, texts and
 * keywords survive the way out and back. The first test reads a fresh packet directly. The other
 * two put an older packet on disk and let sidecar_contents merge the new one into it, then parse
 * the merged text: what the photo no longer has must be gone, including keywords that came from
 * another program's hierarchy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/meta/xmp.h"

namespace sidecar_packet {
namespace {

namespace fs = std::filesystem;
namespace sc = zorva::engine::sidecar;
namespace zm = zorva::catalog::model;

zm::Photo plain() {
    return zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/p/IMG_1.CR3"), "IMG_1.CR3", "CR3", 10, 10,
                             "2026-01-01T00:00:00");
}

// What our own reader finds in the packet of a photo.
zorva::meta::xmp::XmpData read(const zm::Photo& photo) {
    // An empty catalog, so no label has a name of the library's own and Green goes out as Green.
    const zorva::catalog::Catalog catalog;
    auto got = zorva::meta::xmp::parse_xmp(sc::sidecar_packet_with(photo, catalog, false));
    EXPECT_TRUE(got);
    return got ? std::move(*got) : zorva::meta::xmp::XmpData{};
}

// Gives nullopt both for a property that isn't there and for one that isn't plain text, so a test
// comparing with a string fails in either case without following a null pointer.
std::optional<std::string> own(const zorva::meta::xmp::XmpData& d, const char* name) {
    const auto found = d.values.find(name);
    if (found == d.values.end() || found->second.as_text() == nullptr) return std::nullopt;
    return *found->second.as_text();
}

TEST(SidecarPacket, RatingFlagAndTexts) {
    struct Row {
        const char* name;
        std::function<void(zm::Photo&)> edit;
        int rating;
        const char* flag;
        std::optional<std::string> title = std::nullopt;
        std::optional<std::string> label = std::nullopt;
    };
    // A reject without stars goes out as rating -1. With 3 stars the rating stays 3 and only
    // bn:flag tells of the reject. Stars stop at 5, so 7 comes back as 5. A title of white space
    // alone comes back as no title.
    const std::vector<Row> rows{
        {"plain", [](zm::Photo&) {}, 0, "none"},
        {"starless_reject", [](zm::Photo& p) { p.flag = zm::Flag::Reject; }, -1, "reject"},
        {"reject_with_stars",
         [](zm::Photo& p) {
             p.flag = zm::Flag::Reject;
             p.rating = 3;
         },
         3, "reject"},
        {"pick_capped",
         [](zm::Photo& p) {
             p.flag = zm::Flag::Pick;
             p.rating = 7;
         },
         5, "pick"},
        {"blank_title", [](zm::Photo& p) { p.meta.title = " \t "; }, 0, "none"},
        {"title", [](zm::Photo& p) { p.meta.title = " Dusk "; }, 0, "none", "Dusk"},
        {"label", [](zm::Photo& p) { p.label = zm::ColorLabel::Green; }, 0, "none", std::nullopt, "Green"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new photo for each row, so one row's edit can't leak into the next.
        zm::Photo p = plain();
        row.edit(p);
        const auto d = read(p);
        EXPECT_EQ(d.meta.rating, row.rating);
        EXPECT_EQ(own(d, "bn:flag"), row.flag);
        EXPECT_EQ(d.meta.title, row.title);
        EXPECT_EQ(d.meta.label, row.label);
        EXPECT_EQ(d.meta.software, "Kelvara Zorva");
        EXPECT_TRUE(d.settings.has_value());
    }
    // Written as stored, white space and all (our reader trims it).
    zm::Photo p = plain();
    p.meta.title = " Dusk ";
    EXPECT_NE(sc::sidecar_packet_with(p, zorva::catalog::Catalog{}, false).find("> Dusk </rdf:li>"), std::string::npos);
}

// A merge takes away what the photo no longer has: a title of spaces, a label.
TEST(SidecarPacket, MergeRemovesWhatThePhotoDropped) {
    zorva_test::TempDir tmp;
    const fs::path sidecar = tmp / "IMG_1.xmp";
    zm::Photo before = plain();
    before.meta.title = "Old title";
    before.label = zm::ColorLabel::Red;
    const zorva::catalog::Catalog catalog;
    zorva_test::write_text(sidecar, sc::sidecar_packet_with(before, catalog, false));

    zm::Photo now = plain();
    now.meta.title = "   ";
    // The old packet is still on disk with its title and red label; the new one has neither. A
    // merge that only added properties would bring both back.
    const auto contents = sc::sidecar_contents(sidecar, sc::sidecar_packet_with(now, catalog, false), "t");
    ASSERT_TRUE(contents) << contents.error().message();
    EXPECT_TRUE(contents->merged);
    const auto d = zorva::meta::xmp::parse_xmp(contents->text);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->meta.title, std::nullopt);
    EXPECT_EQ(d->meta.label, std::nullopt);
    // The property itself has to be gone; an empty one left in the packet would fail here.
    EXPECT_FALSE(d->props.contains("dc:title"));
    EXPECT_FALSE(d->props.contains("xmp:Label"));
}

// Keyword paths go out as the hierarchical list too, and a merge replaces another program's
// hierarchy: else a keyword taken off the photo came back from the old list on reading.
TEST(SidecarPacket, KeywordsReadBackAsThePhotoHasThem) {
    zorva_test::TempDir tmp;
    const fs::path sidecar = tmp / "IMG_1.xmp";
    zorva_test::write_text(sidecar, R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF
 xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
 xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:lr="http://ns.adobe.com/lightroom/1.0/">
 <dc:subject><rdf:Bag><rdf:li>Travel</rdf:li><rdf:li>Spain</rdf:li></rdf:Bag></dc:subject>
 <lr:hierarchicalSubject><rdf:Bag><rdf:li>Travel|Spain</rdf:li></rdf:Bag></lr:hierarchicalSubject>
</rdf:Description></rdf:RDF></x:xmpmeta>)");
    zm::Photo p = plain();
    // Travel is in the old hierarchy and in the new one, Spain only in the old, so a union of the
    // two lists would show up as Travel|Spain.
    p.meta.keywords = {"Travel|France", "Dogs"};
    const zorva::catalog::Catalog catalog;
    const auto fresh = zorva::meta::xmp::parse_xmp(sc::sidecar_packet_with(p, catalog, false));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->meta.hierarchical_keywords, p.meta.keywords);

    const auto contents = sc::sidecar_contents(sidecar, sc::sidecar_packet_with(p, catalog, false), "t");
    ASSERT_TRUE(contents) << contents.error().message();
    // If the old packet had simply been replaced, the keyword check after this would say nothing
    // about merging.
    ASSERT_TRUE(contents->merged);
    const auto back = sc::parse_sidecar(contents->text, {});
    ASSERT_TRUE(back);
    // The whole list is compared, so a leftover Spain or a Travel standing on its own fails too.
    EXPECT_EQ(back->keywords, p.meta.keywords);
}

}  // namespace
}  // namespace sidecar_packet
